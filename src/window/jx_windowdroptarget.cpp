/*
 * Turns a native file drag over a window into the script events ondragenter, ondragover,
 * ondragleave and ondrop. OnPortEvent takes in the port's events, filters the file names and
 * passes each on with its button and keys. Enter and over share one path, which hit-tests the
 * point and compares the result with the element remembered from the event before. That element
 * ties the steps together: a leave fires on it, and a drop forgets it. A handler may destroy the
 * window and this object with it, so m_bDestroying is checked after a handler ran and before
 * members are used again.
 */
#include "window/jx_windowdroptarget.h"

#include <v8.h>

#include "basic/jx_debugmsg.h"
#include "basic/jx_utf8.h"
#include "port/jx_port_keys.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

// The element the drag is over, kept between events. The global handle keeps it alive; an empty
// one means that the drag is over no element.
struct Jx_WindowDragState {
  v8::Global<v8::Value> m_Element;
};

namespace {

// Tells whether a handler is set at all; it does not check that the value is a function.
bool Callable(v8::Local<v8::Value> f) { return !f.IsEmpty() && !f->IsNull() && !f->IsUndefined(); }

// Gives an empty handle when the window has no handler table, which Callable takes as not set.
v8::Local<v8::Value> Handler(Jx_Window* w, const char16_t* name) {
  Jx_EventHandler* table = w->GetEventHandler();
  return table ? table->FromHandle(Jx_XString(name)) : v8::Local<v8::Value>();
}

// The drag's pointer at a client point: keys held (forced, seen by this
// process, or reported with the drag), the point scaled by the zoom and
// its screen point.
Jx_DragInfo InfoAt(Jx_Window* w, int x, int y, const Jx_XString& button, uint64_t keys) {
  Jx_DragInfo info;
  info.button = button;
  info.alt = Jx_Window::GetAsyncKeyState(JX_VK_MENU) != 0;
  // Ctrl and Shift may also come from the drag's own key bits, which count even when this process
  // has not seen the key. Alt is read from the key state alone.
  info.ctrl = Jx_Window::GetAsyncKeyState(JX_VK_CONTROL) != 0 || (keys & JX_MK_CONTROL);
  info.shift = Jx_Window::GetAsyncKeyState(JX_VK_SHIFT) != 0 || (keys & JX_MK_SHIFT);
  const int zoom = w->GetZoomPercent();
  // At a zoom of 200 a client x of 300 becomes 150. The product is formed in 64 bits to avoid
  // overflow, and a zoom of zero or less leaves the point as it is.
  info.clientX = zoom != 100 && zoom > 0 ? static_cast<int>(static_cast<int64_t>(x) * 100 / zoom) : x;
  info.clientY = zoom != 100 && zoom > 0 ? static_cast<int>(static_cast<int64_t>(y) * 100 / zoom) : y;
  // The screen point is worked out from the unscaled client point. Without a native window it
  // stays equal to that point.
  info.screenX = x;
  info.screenY = y;
  if (w->m_hWnd) JxPortClientToScreen(w->m_hWnd, &info.screenX, &info.screenY);
  return info;
}

// The arguments of an over or drop event: window, element, button,
// Alt, Ctrl, Shift, client and screen point and the two further numbers;
// the caller adds what follows.
void PointerArgs(v8::Isolate* isolate, v8::Local<v8::Value> self, v8::Local<v8::Value> element,
                 const Jx_DragInfo& info, v8::Local<v8::Value>* argv) {
  // Fills slots 0 to 11, so argv must have room for at least 12. Over adds the Win key in slot 12;
  // drop adds the file names there and the Win key in slot 13.
  argv[0] = self;
  argv[1] = element;
  argv[2] = info.button.ToV8String(isolate);
  argv[3] = v8::Boolean::New(isolate, info.alt);
  argv[4] = v8::Boolean::New(isolate, info.ctrl);
  argv[5] = v8::Boolean::New(isolate, info.shift);
  argv[6] = v8::Integer::New(isolate, info.clientX);
  argv[7] = v8::Integer::New(isolate, info.clientY);
  argv[8] = v8::Integer::New(isolate, info.screenX);
  argv[9] = v8::Integer::New(isolate, info.screenY);
  argv[10] = v8::Integer::New(isolate, 0);
  argv[11] = v8::Integer::New(isolate, 0);
}

}  // namespace

// The window is borrowed. Nothing is registered until Register is called, and that needs the
// native window to exist.
Jx_WindowDropTarget::Jx_WindowDropTarget(Jx_Window* window) : m_pWindow(window) {}

Jx_WindowDropTarget::~Jx_WindowDropTarget() { Destroy(); }

// Returns 0 whether or not it registered; m_bRegistered holds the outcome.
int Jx_WindowDropTarget::Register() {
  if (!m_pWindow || !m_pWindow->m_hWnd) return 0;
  // The port gets this object's bare address, so the registration must be revoked before the
  // object goes, which Destroy does.
  m_bRegistered = JxPortRegisterDropTarget(m_pWindow->m_hWnd, OnPortEvent, this);
  // The handle is kept so that Destroy revokes the one registered, even if the window's m_hWnd has
  // changed since.
  if (m_bRegistered) m_hRegistered = m_pWindow->m_hWnd;
  return 0;
}

// Revokes first, then frees what the events use. The flag and pointers are cleared, so the
// destructor may run it again after an explicit call.
void Jx_WindowDropTarget::Destroy() {
  if (m_bRegistered) JxPortRevokeDropTarget(m_hRegistered);
  m_bRegistered = false;
  m_hRegistered = nullptr;
  m_Files.RemoveAll();
  ForgetElement();
  delete m_pState;
  m_pState = nullptr;
}

void Jx_WindowDropTarget::ForgetElement() {
  if (m_pState) m_pState->m_Element.Reset();
}

// One bad name does not spoil the drag: it is left out and the others are kept in order. The
// result may be empty, which OnPortEvent takes as no files.
Jx_XStrArray Jx_WindowDropTarget::UsableNames(const std::vector<std::string>& paths) {
  Jx_XStrArray names;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    // Script gets the names joined with "|": a name holding one would
    // read as two.
    if (!JxIsValidUtf8(reinterpret_cast<const uint8_t*>(path.data()), path.size()) || path.find('|') != std::string::npos) {
      JxDebugMsg("window: a dropped file name that is not UTF-8 or holds '|' is left out\n");
      continue;
    }
    names.Add(Jx_XString::FromUtf8(path));
  }
  return names;
}

// Two names a.txt and b.txt become a.txt|b.txt; an empty list gives an empty string. The names
// should come from UsableNames, which keeps the separator out of them.
Jx_XString Jx_WindowDropTarget::JoinNames(const Jx_XStrArray& names) {
  Jx_XString joined;
  for (int i = 0; i < names.GetSize(); ++i) {
    if (i) joined.Append(u"|", 1);
    joined.Append(names[i]);
  }
  return joined;
}

// With several buttons held, left wins over middle and middle over right. The caller chooses the
// word for no button: "none" for enter, over and drop, an empty string for leave.
Jx_XString Jx_WindowDropTarget::ButtonOfKeys(uint64_t keys, const char16_t* none) {
  if (keys & JX_MK_LBUTTON) return Jx_XString(u"lbutton");
  if (keys & JX_MK_MBUTTON) return Jx_XString(u"mbutton");
  if (keys & JX_MK_RBUTTON) return Jx_XString(u"rbutton");
  return Jx_XString(none);
}

// The port's callback; user is the drop target given at registration. The result is 1 only for an
// enter with at least one usable name, and 0 for all other events.
int Jx_WindowDropTarget::OnPortEvent(JX_HWND, const Jx_PortDropEvent& e, void* user) {
  auto* self = static_cast<Jx_WindowDropTarget*>(user);
  Jx_Window* w = self->m_pWindow;
  if (!w || w->m_bDestroying) return 0;
  // Script may close the window from a handler: it lives to the end.
  Jx_Window* hold = Jx_Object::GetRefCount(w) > 0 ? w : nullptr;
  // A window with a count of zero is not held, because the Release at the end would bring the
  // count back to zero and destroy it.
  Jx_Object::AddRef(hold);
  int result = 0;
  switch (e.kind) {
    case JX_DROP_ENTER:
      // Kept for the over events that follow, which pass these names on instead of reading their
      // own.
      self->m_Files = UsableNames(e.paths);
      // A drag left with no usable name carries no files.
      result = self->m_Files.GetSize() > 0 ? 1 : 0;
      if (result) self->OnDragEnter(e.x, e.y, ButtonOfKeys(e.keys, u"none"), e.keys, self->m_Files);
      break;
    case JX_DROP_OVER:
      self->OnDragOver(e.x, e.y, ButtonOfKeys(e.keys, u"none"), e.keys, self->m_Files);
      break;
    case JX_DROP_LEAVE:
      self->OnDragLeave(e.x, e.y, ButtonOfKeys(e.keys, u""), e.keys);
      break;
    case JX_DROP_DROP: {
      // The names come from the drop event itself, not from those kept at enter.
      const Jx_XStrArray files = UsableNames(e.paths);
      if (files.GetSize() > 0) self->OnDrop(e.x, e.y, ButtonOfKeys(e.keys, u"none"), e.keys, files);
      break;
    }
    default:
      break;
  }
  // This may free the window and the drop target with it, so nothing after it may use self or w.
  Jx_Object::Release(hold);
  return result;
}

int Jx_WindowDropTarget::OnDragEnter(int x, int y, const Jx_XString& button, uint64_t keys,
                                     const Jx_XStrArray& files) {
  ProcessDragEnterLeave(x, y, button, keys, files);
  return 0;
}

int Jx_WindowDropTarget::OnDragOver(int x, int y, const Jx_XString& button, uint64_t keys,
                                    const Jx_XStrArray& files) {
  ProcessDragEnterLeave(x, y, button, keys, files);
  return 0;
}

int Jx_WindowDropTarget::OnDragLeave(int, int, const Jx_XString& button, uint64_t keys) {
  ProcessDragLeave(button, keys);
  return 0;
}

// Decides by hit test what the drag did since the last event. The same element gives ondragover;
// another one gives ondragleave for the old nodes, then ondragenter for the new. x and y come in
// as screen coordinates and are client ones after the conversion below.
int Jx_WindowDropTarget::ProcessDragEnterLeave(int x, int y, const Jx_XString& button, uint64_t keys,
                                               const Jx_XStrArray& files) {
  Jx_Window* w = m_pWindow;
  v8::Isolate* isolate = w->HasHandlers() ? v8::Isolate::GetCurrent() : nullptr;
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (!isolate || !graph || !w->m_hWnd || w->m_bDestroying) return 1;
  v8::HandleScope scope(isolate);
  if (!m_pState) m_pState = new Jx_WindowDragState;
  JxPortScreenToClient(w->m_hWnd, &x, &y);
  v8::Local<v8::Value> element = graph->HitTest(graph->GetRootNode(), Jx_Point{x, y});
  v8::Local<v8::Value> previous =
      m_pState->m_Element.IsEmpty() ? v8::Local<v8::Value>() : m_pState->m_Element.Get(isolate);
  const bool isObject = !element.IsEmpty() && element->IsObject();
  if (isObject && !previous.IsEmpty() && element->StrictEquals(previous)) {
    // Staying on one element.
    v8::Local<v8::Value> over = Handler(w, u"ondragover");
    if (Callable(over)) {
      const Jx_DragInfo info = InfoAt(w, x, y, button, keys);
      v8::Local<v8::Value> self = w->GetScriptReceiver(isolate);
      v8::Local<v8::Value> argv[13];
      PointerArgs(isolate, self, element, info, argv);
      argv[12] = v8::Boolean::New(isolate, Jx_Window::GetAsyncKeyState(JX_VK_LWIN) != 0);
      Jx_EventHandler::Fire(w->GetEventHandler(), u"ondragover", self, 13, argv);
    }
  } else if (isObject) {
    Jx_SGNode* oldNode = Jx_Window::NodeOfScriptElement(previous);
    Jx_SGNode* newNode = Jx_Window::NodeOfScriptElement(element);
    // Nodes that hold both elements are neither left nor entered. If the old node is itself the
    // common parent, the drag moved inwards and no leave fires; if the new node is, it moved
    // outwards and no enter fires.
    Jx_SGNode* common = Jx_SceneGraph::FindCommonParent(oldNode, newNode);
    if (oldNode && oldNode != common && Callable(Handler(w, u"ondragleave"))) {
      // Leaves happen where the drag last was.
      const Jx_DragInfo info = InfoAt(w, w->m_nLastMouseX, w->m_nLastMouseY, button, keys);
      // A leave carries the element the drag went to, as an enter carries the one it came from.
      w->FireEventChain(u"ondragleave", JxAncestorChain(oldNode, common), element, info, true, false, nullptr);
    }
    if (newNode && newNode != common && !w->m_bDestroying && Callable(Handler(w, u"ondragenter"))) {
      // Outermost first, each with the element the drag came from.
      const std::vector<Jx_SGNode*> up = JxAncestorChain(newNode, common);
      const Jx_DragInfo info = InfoAt(w, x, y, button, keys);
      const Jx_XString joined = JoinNames(files);
      w->FireEventChain(u"ondragenter", std::vector<Jx_SGNode*>(up.rbegin(), up.rend()), previous, info, true, true,
                        &joined);
    }
  }
  // A handler that destroyed the window took this drop target with it.
  if (w->m_bDestroying) return 1;
  // Over the window's background nothing fires, and the element is
  // forgotten.
  if (m_pState) {
    // Updated only after the events, which needed the previous element. Coming back from the
    // background to the same element therefore counts as a new enter.
    m_pState->m_Element.Reset();
    if (isObject) m_pState->m_Element.Reset(isolate, element);
  }
  // Client coordinates, kept as the place where a later leave is reported.
  w->m_nLastMouseX = x;
  w->m_nLastMouseY = y;
  return 1;
}

// Ends a drag that left the window. The leave event's own point is not used; the last point seen
// over the window stands for it.
int Jx_WindowDropTarget::ProcessDragLeave(const Jx_XString& button, uint64_t keys) {
  Jx_Window* w = m_pWindow;
  if (!m_pState || m_pState->m_Element.IsEmpty()) return 1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!w->HasHandlers() || !isolate || w->m_bDestroying) {
    // No event can fire, but the element is still let go, so that the next drag does not start
    // with it.
    ForgetElement();
    return 0;
  }
  v8::HandleScope scope(isolate);
  Jx_SGNode* node = Jx_Window::NodeOfScriptElement(m_pState->m_Element.Get(isolate));
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (node && graph && Callable(Handler(w, u"ondragleave"))) {
    const Jx_DragInfo info = InfoAt(w, w->m_nLastMouseX, w->m_nLastMouseY, button, keys);
    // The chain runs up to the scene's root, as the drag leaves the whole window, and the other
    // element is empty because none is entered.
    w->FireEventChain(u"ondragleave", JxAncestorChain(node, graph->GetRootNode()), v8::Local<v8::Value>(), info, true, false,
                      nullptr);
  }
  if (w->m_bDestroying) return 1;  // the drop target went with the window
  ForgetElement();
  return 1;
}

// Fires ondrop once with the element under the point, rather than along a chain of nodes as enter
// and leave do.
int Jx_WindowDropTarget::OnDrop(int x, int y, const Jx_XString& button, uint64_t keys, const Jx_XStrArray& files) {
  Jx_Window* w = m_pWindow;
  v8::Isolate* isolate = w->HasHandlers() ? v8::Isolate::GetCurrent() : nullptr;
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (isolate && graph && w->m_hWnd && !w->m_bDestroying) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> drop = Handler(w, u"ondrop");
    if (Callable(drop)) {
      // Converted in copies, because the screen point in x and y is still needed below.
      int cx = x, cy = y;
      JxPortScreenToClient(w->m_hWnd, &cx, &cy);
      v8::Local<v8::Value> element = graph->HitTest(graph->GetRootNode(), Jx_Point{cx, cy});
      Jx_DragInfo info = InfoAt(w, cx, cy, button, keys);
      // The screen point as the drop gave it.
      info.screenX = x;
      info.screenY = y;
      v8::Local<v8::Value> self = w->GetScriptReceiver(isolate);
      v8::Local<v8::Value> argv[14];
      PointerArgs(isolate, self, element, info, argv);
      argv[12] = JoinNames(files).ToV8String(isolate);
      argv[13] = v8::Boolean::New(isolate, Jx_Window::GetAsyncKeyState(JX_VK_LWIN) != 0);
      Jx_EventHandler::Fire(w->GetEventHandler(), u"ondrop", self, 14, argv);
    }
  }
  if (w->m_bDestroying) return 0;  // the drop target went with the window
  // The drag is over: the next one starts with no element and so begins with an enter. No
  // ondragleave fires for a drop.
  ForgetElement();
  return 0;
}
