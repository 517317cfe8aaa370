/*
 * Presents a scene node to assistive clients as a COM object: IAccessible with its enumerator, a
 * text interface for edits, and the window's answer when a client asks for an object. NotifyEvent
 * enters the object in a shared handle map before it raises an event; the client then asks the
 * window for that id, and JxSGAnswerGetObject finds the object in the map. Node data is read under
 * Jx_AccessibleGuard, and an edit's text under its engine's lock as well, taken second. The
 * interfaces share one reference count, and the destructor removes the map entry and cuts the
 * pattern providers off.
 */
#include "scenegraph/jx_winaccessible.h"

#include <algorithm>

#include "basic/jx_lock.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_inputcontext.h"

namespace {

BSTR NewBstr(const Jx_XString& text) { return SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength())); }

void SetEmpty(VARIANT* v) {
  if (v) VariantInit(v);
}

}  // namespace

Jx_WinAccessible::Jx_WinAccessible(Jx_SGNode* node) : Jx_Accessible(node) {}

Jx_WinAccessible::Jx_WinAccessible(Jx_WinAccessible* origin, int32_t position)
    : Jx_Accessible(static_cast<Jx_Accessible*>(origin)), m_nPosition(position) {}

Jx_WinAccessible::~Jx_WinAccessible() {
  // An id of -1 means that NotifyEvent never got as far as making one, so there is no map entry.
  // The entry goes first, so a lookup by id cannot find an object whose providers are already
  // released.
  if (m_nObjectId != -1) {
    Jx_SpinLock lock(&Jx_AccessibleHandleManager::s_AccessibleHandleLock);
    Jx_AccessibleHandleManager::s_AccessibleHandleMap.RemoveHandle(static_cast<uint64_t>(m_nObjectId));
    m_nObjectId = -1;
  }
  const std::pair<IUnknown*&, Jx_PatternOwnerLink*&> patterns[] = {{m_pWindowPattern, m_pWindowLink},
                                                                  {m_pValuePattern, m_pValueLink},
                                                                  {m_pTogglePattern, m_pToggleLink},
                                                                  {m_pSelectionItemPattern, m_pSelectionItemLink}};
  for (const auto& [pattern, link] : patterns) {
    if (!pattern) continue;
    // The link lies inside the provider, so it is cleared before the Release that may free it. A
    // client may still hold the provider; from here on its calls find no owner.
    link->Clear();
    pattern->Release();
    pattern = nullptr;
  }
}

long Jx_WinAccessible::GetAccessibleInterface(Jx_PortWnd*, IAccessible** out) {
  if (!out) return 0;
  AddRef();
  *out = this;
  return 0;
}

int Jx_WinAccessible::NotifyEvent(unsigned long event, int child) {
  // The result is -1 when the node is gone or going, else 0, even if no event could be raised. The
  // guard covers only this block and is left before listeners, who may call back into the object,
  // hear the event.
  Jx_PortWnd* hwnd = nullptr;
  {
    Jx_AccessibleGuard g(this, "NotifyEvent", "", false);
    Jx_SGNode* node = g.node();
    if (!node) return -1;
    Jx_SGWindowLink* window = node->GetWindow();
    if (!window) return 0;
    if (window->IsDestroying() && !node->HasScriptElement()) return -1;
    hwnd = window->GetAccessibleHwnd();
    if (!hwnd) return 0;
  }
  // The id is made once, at the first event, and kept for the object's life. With an id of 0 no
  // event is raised.
  if (m_nObjectId == -1) {
    Jx_SpinLock lock(&Jx_AccessibleHandleManager::s_AccessibleHandleLock);
    m_nObjectId = static_cast<int64_t>(Jx_AccessibleHandleManager::s_AccessibleHandleMap.CreateHandleValue());
  }
  if (m_nObjectId == 0) return 0;
  {
    // Registered before the event goes out: a listener asks the window for
    // the object by its id while it hears the very first event.
    Jx_SpinLock lock(&Jx_AccessibleHandleManager::s_AccessibleHandleLock);
    auto& map = Jx_AccessibleHandleManager::s_AccessibleHandleMap;
    if (!map.Contains(static_cast<uint64_t>(m_nObjectId))) map.SetHandle(static_cast<uint64_t>(m_nObjectId), this);
  }
  ::NotifyWinEvent(static_cast<uint32_t>(event), hwnd, static_cast<int32_t>(static_cast<uint32_t>(m_nObjectId)),
                   child);
  return 0;
}

// ---- the edit's caret and selection --------------------------------------------------

namespace {

// Runs f(context) with the edit engine of the object's input node under the
// engine's lock, taken after the guard's (the order of jx_scenegraph.h),
// while the guard holds the node; false when the node is
// gone or no edit. A password's places are those of its mask characters,
// one per unit of the value: they give none of its characters away.
template <class F>
bool WithEdit(Jx_Accessible* acc, const char* method, F f) {
  // Declared before the engine's lock and so destroyed after it: the node, and with it the
  // context, stays held until that lock is released. f runs under both locks and should do no more
  // than move data in or out.
  Jx_AccessibleGuard g(acc, method);
  Jx_SGNode* node = g.node();
  if (!node || node->GetNodeType() != JX_NODETYPE_INPUT) return false;
  Jx_InputContext* context = static_cast<Jx_SGInputNode*>(node)->m_pInputContext;
  if (!context) return false;
  Jx_AutoLock lock(context->m_Lock);
  f(*context);
  return true;
}

}  // namespace

HRESULT Jx_WinAccessible::GetText(BSTR* text) {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  Jx_XString shown;
  // A password shows its mask characters; any other edit its value (line
  // breaks as typed).
  if (!WithEdit(this, "GetText", [&](Jx_InputContext& c) { shown = c.m_bPassword ? c.GetDisplayText() : c.GetValue(); }))
    return S_FALSE;
  *text = NewBstr(shown);
  return S_OK;
}

bool Jx_WinAccessible::IsInput() {
  Jx_AccessibleGuard g(this, "QueryInterface");
  return g.node() && g.node()->GetNodeType() == JX_NODETYPE_INPUT;
}

HRESULT Jx_WinAccessible::GetCaret(int32_t* caret) {
  // The engine's caret is a place in the displayed text; ValueIndex turns it into a place in the
  // value. SetSelection goes the other way with DisplayIndex.
  if (!caret) return E_INVALIDARG;
  *caret = 0;
  return WithEdit(this, "GetCaret", [&](Jx_InputContext& c) { *caret = c.ValueIndex(c.GetCaretPos()); }) ? S_OK
                                                                                                           : S_FALSE;
}

HRESULT Jx_WinAccessible::GetSelection(int32_t* start, int32_t* end) {
  if (!start || !end) return E_INVALIDARG;
  *start = *end = 0;
  int from = 0, to = 0;
  if (!WithEdit(this, "GetSelection", [&](Jx_InputContext& c) { c.GetSelect(from, to); })) return S_FALSE;
  *start = from, *end = to;
  return S_OK;
}

HRESULT Jx_WinAccessible::SetSelection(int32_t start, int32_t end) {
  const bool done = WithEdit(this, "SetSelection", [&](Jx_InputContext& c) {
    // Places arrive as indexes into the value and are clamped before they become display places.
    // With a value of 5 units, a start of -3 and an end of 99 become 0 and 5; -1 means the start,
    // not the end.
    const int32_t size = c.GetValue().GetLength();
    const auto display = [&](int32_t v) { return c.DisplayIndex(std::clamp(v, 0, size)); };
    c.SetSelect(display(start), display(end), 0, 0, 0);
  });
  return done ? S_OK : S_FALSE;
}

// ---- IUnknown ---------------------------------------------------------------------------

HRESULT Jx_WinAccessible::QueryInterface(REFIID iid, void** out) {
  // IUnknown, IDispatch and IAccessible answer with the same pointer, as COM tells objects apart
  // by comparing their IUnknown pointers. The other interfaces need their own casts because the
  // bases lie at different addresses in the object.
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) *out = static_cast<IAccessible*>(this);
  else if (iid == IID_IAccessibleEx) *out = static_cast<IAccessibleEx*>(this);
  else if (iid == IID_IRawElementProviderSimple) *out = static_cast<IRawElementProviderSimple*>(this);
  else if (iid == IID_IServiceProvider) *out = static_cast<IServiceProvider*>(this);
  else if (iid == IID_IEnumVARIANT) *out = static_cast<IEnumVARIANT*>(this);
  else if (iid == IID_IJxAccessibleText && IsInput()) *out = static_cast<IJxAccessibleText*>(this);
  else return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t Jx_WinAccessible::AddRef() { return static_cast<uint32_t>(AddRefAccessible()); }
uint32_t Jx_WinAccessible::Release() { return static_cast<uint32_t>(ReleaseAccessible()); }

// ---- IDispatch ---------------------------------------------------------------------------

HRESULT Jx_WinAccessible::GetTypeInfoCount(uint32_t* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}
HRESULT Jx_WinAccessible::GetTypeInfo(uint32_t, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT Jx_WinAccessible::GetIDsOfNames(REFIID, OLECHAR**, uint32_t, LCID, DISPID* ids) {
  if (ids) ids[0] = 0;
  return E_NOTIMPL;
}
HRESULT Jx_WinAccessible::Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                 uint32_t*) {
  SetEmpty(result);
  return E_NOTIMPL;
}

// ---- IAccessible -------------------------------------------------------------------------

HRESULT Jx_WinAccessible::get_accParent(IDispatch** parent) {
  if (!parent) return E_INVALIDARG;
  *parent = nullptr;
  Jx_Accessible* acc = GetAccessibleParent();
  if (!acc) return S_FALSE;
  *parent = Interface(acc);  // the reference the parent answer carried
  return S_OK;
}

HRESULT Jx_WinAccessible::get_accChildCount(int32_t* count) {
  if (!count) return E_INVALIDARG;
  *count = GetAccessibleChildCount();
  return S_OK;
}

HRESULT Jx_WinAccessible::get_accChild(VARIANT child, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (child.vt != VT_I4) return E_INVALIDARG;
  if (child.lVal == 0) {
    AddRef();
    *out = static_cast<IAccessible*>(this);
    return S_OK;
  }
  Jx_Accessible* acc = GetAccessibleChild(child.lVal);
  // The child answer carries a reference even when it is this object, so it is released here.
  // Returning the object as its own child would send a client that walks the tree round in a
  // circle.
  if (!acc || acc == this) {
    if (acc) acc->ReleaseAccessible();
    return S_FALSE;
  }
  *out = Interface(acc);
  return S_OK;
}

// Shared path of the text properties: method picks the Jx_Accessible getter, child.lVal the
// element. A negative result gives S_FALSE and a null string, while an empty text still gives S_OK
// and an empty string.
HRESULT Jx_WinAccessible::TextAnswer(VARIANT child, BSTR* out, int (Jx_Accessible::*method)(int, Jx_XString&)) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (child.vt != VT_I4) return E_INVALIDARG;
  Jx_XString text;
  if ((this->*method)(child.lVal, text) < 0) return S_FALSE;
  *out = NewBstr(text);
  return S_OK;
}

HRESULT Jx_WinAccessible::get_accName(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleName);
}
HRESULT Jx_WinAccessible::get_accValue(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleValue);
}
HRESULT Jx_WinAccessible::get_accDescription(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleDescription);
}
HRESULT Jx_WinAccessible::get_accHelp(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleHelp);
}
HRESULT Jx_WinAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleKeyboardShortcut);
}
HRESULT Jx_WinAccessible::get_accDefaultAction(VARIANT child, BSTR* out) {
  return TextAnswer(child, out, &Jx_Accessible::GetAccessibleDefaultAction);
}

HRESULT Jx_WinAccessible::get_accHelpTopic(BSTR* helpFile, VARIANT child, int32_t*) {
  if (helpFile) *helpFile = nullptr;
  if (child.vt != VT_I4) return E_INVALIDARG;
  Jx_XString topic;
  GetAccessibleHelpTopic(topic, child.lVal);
  return S_FALSE;
}

// The numeric counterpart of TextAnswer: out stays VT_EMPTY unless the getter succeeds, so a
// client can tell no answer from a value of 0.
HRESULT Jx_WinAccessible::NumberAnswer(VARIANT child, VARIANT* out, int (Jx_Accessible::*method)(int, int*)) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  if (child.vt != VT_I4) return E_INVALIDARG;
  int value = 0;
  if ((this->*method)(child.lVal, &value) < 0) return S_FALSE;
  out->vt = VT_I4;
  out->lVal = value;
  return S_OK;
}

HRESULT Jx_WinAccessible::get_accRole(VARIANT child, VARIANT* out) {
  return NumberAnswer(child, out, &Jx_Accessible::GetAccessibleRole);
}
HRESULT Jx_WinAccessible::get_accState(VARIANT child, VARIANT* out) {
  return NumberAnswer(child, out, &Jx_Accessible::GetAccessibleState);
}

HRESULT Jx_WinAccessible::get_accFocus(VARIANT* out) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  int focus = 0;
  if (GetAccessibleFocus(&focus) < 0) return S_FALSE;
  out->vt = VT_I4;
  out->lVal = 0;
  return S_OK;
}

HRESULT Jx_WinAccessible::get_accSelection(VARIANT* out) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  Jx_ArrayT<long> selection;
  return GetAccessibleSelection(selection) < 0 ? S_FALSE : S_OK;
}

HRESULT Jx_WinAccessible::accSelect(int32_t flags, VARIANT child) {
  if (child.vt != VT_I4) return E_INVALIDARG;
  return AccessibleSelect(flags, child.lVal) < 0 ? S_FALSE : S_OK;
}

HRESULT Jx_WinAccessible::accLocation(int32_t* left, int32_t* top, int32_t* width, int32_t* height, VARIANT child) {
  for (int32_t* p : {left, top, width, height})
    if (p) *p = 0;
  if (child.vt != VT_I4) return E_INVALIDARG;
  // The answer lands in locals first, as any of the caller's pointers may be null; after a failure
  // the caller sees the zeros set above.
  int l = 0, t = 0, w = 0, h = 0;
  if (AccessibleLocation(&l, &t, &w, &h, child.lVal) < 0) return S_FALSE;
  if (left) *left = l;
  if (top) *top = t;
  if (width) *width = w;
  if (height) *height = h;
  return S_OK;
}

HRESULT Jx_WinAccessible::accNavigate(int32_t direction, VARIANT start, VARIANT* out) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  if (start.vt != VT_I4) return E_INVALIDARG;
  // Children go by number, counted from 1, and 0 is the object itself. With 3 children, next from
  // 2 gives 3 and next from 3 gives S_FALSE; from 0 the answer is S_OK with an empty VARIANT.
  const int32_t k = start.lVal;
  switch (direction) {
    case NAVDIR_DOWN:
    case NAVDIR_NEXT:
      if (k == 0) return S_OK;
      // Bounded by the real number of children.
      if (k > 0 && k + 1 <= GetAccessibleChildCount()) {
        out->vt = VT_I4;
        out->lVal = k + 1;
        return S_OK;
      }
      return S_FALSE;
    case NAVDIR_FIRSTCHILD:
    case NAVDIR_LASTCHILD:
      if (k != 0) return S_FALSE;
      AddRef();
      out->vt = VT_DISPATCH;
      out->pdispVal = static_cast<IAccessible*>(this);
      return S_OK;
    default: return S_OK;
  }
}

HRESULT Jx_WinAccessible::accHitTest(int32_t x, int32_t y, VARIANT* out) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  int child = 0;
  Jx_Accessible* found = AccessibleHitTest(x, y, &child);
  // No hit and a hit on the object itself both answer child 0; in the second case the reference
  // that came with the result is dropped. Another object's reference is handed on to the caller.
  if (!found || found == this) {
    if (found) found->ReleaseAccessible();
    out->vt = VT_I4;
    out->lVal = 0;
    return S_OK;
  }
  out->vt = VT_DISPATCH;
  out->pdispVal = Interface(found);
  return S_OK;
}

HRESULT Jx_WinAccessible::accDoDefaultAction(VARIANT child) {
  if (child.vt != VT_I4) return E_INVALIDARG;
  return AccessibleDoDefaultAction(child.lVal) < 0 ? S_FALSE : S_OK;
}

HRESULT Jx_WinAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT Jx_WinAccessible::put_accValue(VARIANT, BSTR value) {
  const Jx_XString text = value ? Jx_XString(value, static_cast<int>(SysStringLen(value))) : Jx_XString();
  PutValue(text);
  return S_OK;
}

// Each node type takes the value its own way: an edit at once under the guard, a text node through
// a queued command, a control through SetControlValue after the guard and its lock are left. Other
// types ignore it.
void Jx_Accessible::PutValue(const Jx_XString& text) {
  bool control = false;
  {
    Jx_AccessibleGuard g(this, "put_accValue");
    Jx_SGNode* node = g.node();
    if (!node) return;
    switch (node->GetNodeType()) {
      case JX_NODETYPE_INPUT:
        // The value itself changes (the engine's SetText alone would only
        // redraw the shown text, and the edit would still report the old
        // value).
        if (Jx_InputContext* context = static_cast<Jx_SGInputNode*>(node)->m_pInputContext)
          context->SetValue(text, context->m_bShowAsIs);
        return;
      case JX_NODETYPE_TEXT:
      case JX_NODETYPE_ICONTEXT:
        // The pre-render thread changes the text under the graph lock and
        // repaints it, as for script's own text changes.
        if (node->GetWindow() && node->GetElementHandle()) {
          // The command names the element by handle, not by node pointer, since it runs later and
          // the node may be gone by then.
          auto* command = new Jx_SGCMD_SetText(node->GetWindow(), static_cast<int32_t>(node->GetElementHandle()), text, 0);
          // 0 means the command was taken over; on any other result it is still ours to delete.
          if (Jx_SGCommand::RequestToPreRander(command) != 0) delete command;
        }
        return;
      case JX_NODETYPE_CONTROL: control = true; break;
      default: return;
    }
  }
  if (control) SetControlValue(text);
}

// ---- IEnumVARIANT ---------------------------------------------------------------------

HRESULT Jx_WinAccessible::Next(uint32_t count, VARIANT* out, uint32_t* fetched) {
  // Hands out child numbers, not interfaces. With 3 children and position 0, a call for 2 gives 1
  // and 2 with S_OK; the next call for 2 gives 3 alone, with fetched 1 and S_FALSE.
  const int32_t total = GetAccessibleChildCount();
  if (fetched) *fetched = 0;
  if (!out) return E_INVALIDARG;
  uint32_t filled = 0;
  while (filled < count) {
    const int32_t position = ++m_nPosition;
    if (position > total) break;
    VariantInit(&out[filled]);
    out[filled].vt = VT_I4;
    out[filled].lVal = position;
    ++filled;
  }
  if (fetched) *fetched = filled;
  return filled < count ? S_FALSE : S_OK;
}

HRESULT Jx_WinAccessible::Skip(uint32_t count) {
  const int32_t total = GetAccessibleChildCount();
  // Summed in 64 bits, because a count near the top of uint32_t would overflow a 32-bit sum; the
  // result is then cut back to the number of children, so the cast below fits.
  int64_t position = static_cast<int64_t>(m_nPosition.load()) + count;
  if (position > total) position = total;
  m_nPosition = static_cast<int32_t>(position);
  return position >= total ? S_FALSE : S_OK;
}

HRESULT Jx_WinAccessible::Reset() {
  // 0 lies before the first child, as Next steps forward before it reads.
  m_nPosition = 0;
  return S_OK;
}

HRESULT Jx_WinAccessible::Clone(IEnumVARIANT** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The copy starts at the current position and then moves on its own: cloned at 2, both give 3
  // next. Its first reference belongs to the caller.
  auto* clone = new Jx_WinAccessible(static_cast<Jx_WinAccessible*>(m_pNodeOwner), m_nPosition.load());
  if (!clone) return E_OUTOFMEMORY;
  *out = clone;
  return S_OK;
}

// ---- IServiceProvider ---------------------------------------------------------------

HRESULT Jx_WinAccessible::QueryService(REFIID service, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The way from IAccessible to the UI Automation side: IAccessibleEx is the one service known,
  // and iid may then name any interface that QueryInterface offers.
  if (service != IID_IAccessibleEx) return E_NOINTERFACE;
  return QueryInterface(iid, out);
}

// ---- window answer -------------------------------------------------------------------

int64_t JxSGAnswerGetObject(Jx_SGWindowLink* window, Jx_PortWnd* hwnd, uint64_t wParam, int64_t lParam,
                            bool* useDefault) {
  *useDefault = false;
  // A 0 with useDefault false means there is nothing to give; useDefault turns true only when the
  // client object is asked for and none is found.
  if (!window || window->IsDestroying()) return 0;
  // Only the low 32 bits count: 0xFFFFFFFC arriving in a 64-bit lParam becomes -4, which is
  // OBJID_CLIENT.
  const int32_t id = static_cast<int32_t>(lParam);
  Jx_SceneGraph* graph = window->GetSceneGraph();
  if (id == OBJID_CLIENT) {
    IAccessible* object = nullptr;
    {
      Jx_AutoLock lock(graph->GetLock());
      Jx_SGNode* root = static_cast<Jx_SGNode*>(graph->GetRootNode());
      Jx_SGNodeArray* children = root ? root->GetChildren() : nullptr;
      Jx_SGNode* top = children && children->GetSize() > 0 ? (*children)[0] : nullptr;
      if (Jx_Accessible* acc = top ? top->GetAccessible() : nullptr) acc->GetAccessibleInterface(hwnd, &object);
    }
    if (!object) {
      *useDefault = true;
      return 0;
    }
    return LresultFromObject(IID_IAccessible, wParam, object);
  }
  // Ids from -256 to -1 are kept for the system's own objects, and 0 is the window; other ids are
  // looked up in the handle map further down.
  if (id == OBJID_CURSOR || id == 0 || (id >= -256 && id <= -1)) return 0;
  {
    Jx_AutoLock lock(graph->GetLock());
    Jx_SGNode* root = static_cast<Jx_SGNode*>(graph->GetRootNode());
    Jx_SGNodeArray* children = root ? root->GetChildren() : nullptr;
    Jx_SGNode* top = children && children->GetSize() > 0 ? (*children)[0] : nullptr;
    if (!top || !top->GetWindow()) return 0;
  }
  // The same 32-bit form in which NotifyEvent sent the id. Going through uint32_t keeps the sign
  // out: 0x80000001 held as a negative int32_t would otherwise gain a high half of ones when
  // widened to the map's 64-bit key.
  Jx_WinAccessible* found = Jx_AccessibleHandleManager::FromId(static_cast<uint32_t>(id));
  return found ? LresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(found)) : 0;
}
