// Mouse and keyboard events to script: hit tests on the window's scene
// graph, the pointer state and the named events of the window's table.
#include <v8.h>

#include <cmath>
#include <vector>

#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_keys.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

// The script handles of the pointer state; UI thread only.
struct Jx_WindowPointerState {
  // The element the left button went down on, from OnLButtonDown until OnLButtonUp. It decides
  // whether a release is a click, and while it is set FireMouseEvent reports even where no element
  // lies under the pointer.
  v8::Global<v8::Value> m_Pressed;
  // The element of the last processed move, against which ProcessMouseMove tells enter and leave.
  // It is empty before the first hover and after OnMouseLeave.
  v8::Global<v8::Value> m_Hovered;
};

// A non-zero value in one of these three makes GetAsyncKeyState report the key as held, whatever
// the key messages told.
int Jx_Window::m_bPressedAlt = 0;
int Jx_Window::m_bPressedCtrl = 0;
int Jx_Window::m_bPressedShift = 0;

namespace {

enum : int { kHoverKind = 4 };

// Modifier keys held, as the key messages of this process tell.
int g_nAlt = 0, g_nCtrl = 0, g_nShift = 0, g_nWin = 0;

// Signed on purpose: with the mouse captured, a client point can be negative, and 0xFFFF must read
// as -1, not 65535.
int InputLoX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int InputHiY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }
int64_t InputPack(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Two results name the same element: the same object, or both no object.
bool Same(v8::Local<v8::Value> a, v8::Local<v8::Value> b) {
  const bool ao = !a.IsEmpty() && a->IsObject(), bo = !b.IsEmpty() && b->IsObject();
  if (!ao || !bo) return ao == bo;
  return a->StrictEquals(b);
}

// The engine, when script can hear the window: a window without handlers
// never touches script (it may run where no engine was ever started).
v8::Isolate* InputEngineOf(const Jx_Window* w) { return w->HasHandlers() ? v8::Isolate::GetCurrent() : nullptr; }

bool IsSet(v8::Local<v8::Value> v) { return !v.IsEmpty() && !v->IsNull() && !v->IsUndefined(); }

// Holds a local handle, so a Pointer must not outlive the HandleScope it was filled in.
struct Pointer {
  v8::Local<v8::Value> button;
  Jx_XString buttonText;
  bool alt, ctrl, shift, win;
  int cx, cy;  // scale-divided client point
  int sx, sy;  // screen point
};

}  // namespace

// Reads no keyboard: the answer comes from the override flags first, then from what TrackModifier
// kept. A key outside these four reads as not held.
int Jx_Window::GetAsyncKeyState(int vk) {
  switch (vk) {
    case JX_VK_MENU: return m_bPressedAlt ? 1 : g_nAlt;
    case JX_VK_CONTROL: return m_bPressedCtrl ? 1 : g_nCtrl;
    case JX_VK_SHIFT: return m_bPressedShift ? 1 : g_nShift;
    case JX_VK_LWIN: return g_nWin;
    default: return 0;
  }
}

// Depends on m_nInputKind, which the button-down methods set before they fire and the button-up
// methods put back to -1 afterwards, so a handler of the release still reads its button and a
// later move reads "none".
Jx_XString Jx_Window::GetMouseButtonState() const {
  switch (m_nInputKind) {
    case 1: return Jx_XString(u"lbutton");
    case 2: return Jx_XString(u"rbutton");
    case 4: return Jx_XString(u"mbutton");
    case 5: return Jx_XString(u"xbutton1");
    case 6: return Jx_XString(u"xbutton2");
    default: return Jx_XString(u"none");
  }
}

// FireMouseMoveEvent divides by this scale, so zero, negative, infinite and NaN values are refused
// and the old scale stays. The negated test is what catches NaN, for which each comparison is
// false.
int Jx_Window::SetDeviceScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  m_dDeviceScale = scale;
  return 1;
}

namespace {

// Takes the window's pointer by reference, so the state made on first use is stored in the window;
// DisposePointerState frees it.
Jx_WindowPointerState& StateOf(Jx_WindowPointerState*& p) {
  if (!p) p = new Jx_WindowPointerState;
  return *p;
}

// An unset global gives an empty local, not undefined. Callers test IsEmpty or IsSet before they
// use it.
v8::Local<v8::Value> Get(v8::Isolate* isolate, const v8::Global<v8::Value>& g) {
  return g.IsEmpty() ? v8::Local<v8::Value>() : g.Get(isolate);
}

// The element under the client point (undefined when none).
v8::Local<v8::Value> HitElement(Jx_Window* w, int x, int y) {
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (!graph) return v8::Undefined(v8::Isolate::GetCurrent());
  return graph->HitTest(graph->GetRootNode(), Jx_Point{x, y});
}

// The live node behind an element's "handle" property, or null.
Jx_SGNode* NodeOfElement(v8::Isolate* isolate, v8::Local<v8::Value> element) {
  if (element.IsEmpty() || !element->IsObject()) return nullptr;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::TryCatch tryCatch(isolate);  // a handle that cannot be read names no node
  v8::Local<v8::Value> handle;
  if (!element.As<v8::Object>()->Get(context, v8::String::NewFromUtf8Literal(isolate, "handle")).ToLocal(&handle))
    return nullptr;
  uint32_t h = 0;
  // The conversion can throw for an odd value, and 0 is no handle; both end as no node.
  if (!handle->Uint32Value(context).To(&h) || !h) return nullptr;
  // A node can still be found by its handle after it was marked destroyed, so both are checked.
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(h);
  return node && !node->IsDestroyed() ? node : nullptr;
}

// Script sees undefined for a node without a script element, never an empty handle, which could
// not be passed as an argument.
v8::Local<v8::Value> ScriptOf(v8::Isolate* isolate, Jx_SGNode* node) {
  if (!node || !node->m_pScriptElement) return v8::Undefined(isolate);
  return v8::Local<v8::Object>::New(isolate, *node->m_pScriptElement);
}

}  // namespace

namespace {

// Gathers what script is told about the pointer. x and y are client coordinates when clientPoint
// is true, and only then are they converted to give sx and sy; otherwise sx and sy just repeat
// them.
Pointer ReadPointer(Jx_Window* w, v8::Isolate* isolate, uint64_t wParam, int x, int y, bool clientPoint) {
  Pointer p;
  p.buttonText = w->GetMouseButtonState();
  p.button = p.buttonText.ToV8String(isolate);
  p.alt = Jx_Window::GetAsyncKeyState(JX_VK_MENU) != 0;
  // The message's own flags are added to the tracked state, because a modifier pressed while
  // another window had the keyboard sent no key message here.
  p.ctrl = Jx_Window::GetAsyncKeyState(JX_VK_CONTROL) != 0 || (wParam & JX_MK_CONTROL);
  p.shift = Jx_Window::GetAsyncKeyState(JX_VK_SHIFT) != 0 || (wParam & JX_MK_SHIFT);
  p.win = Jx_Window::GetAsyncKeyState(JX_VK_LWIN) != 0;
  int sx = x, sy = y;
  if (clientPoint && w->m_hWnd) JxPortClientToScreen(w->m_hWnd, &sx, &sy);
  p.sx = sx;
  p.sy = sy;
  const int scale = w->GetInputScalePercent();
  // At 150 percent a client x of 300 becomes 300 * 100 / 150 = 200. The product is taken in 64
  // bits so it cannot overflow, and a scale of zero or less leaves the point as it is.
  p.cx = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(x) * 100 / scale) : x;
  p.cy = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(y) * 100 / scale) : y;
  return p;
}

v8::Local<v8::Value> Bool(v8::Isolate* isolate, bool b) { return v8::Boolean::New(isolate, b); }
v8::Local<v8::Value> Int(v8::Isolate* isolate, int n) { return v8::Integer::New(isolate, n); }

// The enter and leave calls of one node chain (control nodes only).
void FireChain(Jx_Window* w, const char16_t* name, const std::vector<Jx_SGNode*>& nodes,
               v8::Local<v8::Value> related, const Pointer& p) {
  v8::Isolate* isolate = InputEngineOf(w);
  if (!isolate) return;
  Jx_DragInfo info;
  info.button = p.buttonText;
  info.alt = p.alt;
  info.ctrl = p.ctrl;
  info.shift = p.shift;
  info.clientX = p.cx;
  info.clientY = p.cy;
  info.screenX = p.sx;
  info.screenY = p.sy;
  // With both extra flags false each handler gets the 11 basic arguments, so the unset extra
  // fields of info never reach script.
  w->FireEventChain(name, nodes, related, info, false, false, nullptr);
}

}  // namespace

// Calls the handler once for each control node, in the order of the list; the caller decides
// whether that runs inner to outer or the other way. The receiver is fetched anew for each call,
// as a handler may change the window in between.
void Jx_Window::FireEventChain(const char16_t* name, const std::vector<Jx_SGNode*>& nodes,
                               v8::Local<v8::Value> related, const Jx_DragInfo& info, bool extraForFirst,
                               bool extraForAll, const Jx_XString* files) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  bool first = true;
  for (Jx_SGNode* node : nodes) {
    // A handler earlier in the chain may have closed the window.
    if (m_bDestroying || !GetEventHandler()) return;
    if (node->GetNodeType() != JX_NODETYPE_CONTROL) continue;
    v8::Local<v8::Value> self = GetScriptReceiver(isolate);
    v8::Local<v8::Value> argv[14] = {self,
                                     ScriptOf(isolate, node),
                                     IsSet(related) ? related : v8::Undefined(isolate).As<v8::Value>(),
                                     info.button.ToV8String(isolate),
                                     Bool(isolate, info.alt),
                                     Bool(isolate, info.ctrl),
                                     Bool(isolate, info.shift),
                                     Int(isolate, info.clientX),
                                     Int(isolate, info.clientY),
                                     Int(isolate, info.screenX),
                                     Int(isolate, info.screenY),
                                     Int(isolate, info.extra1),
                                     Int(isolate, info.extra2),
                                     files ? files->ToV8String(isolate).As<v8::Value>() : v8::Undefined(isolate).As<v8::Value>()};
    // Nodes that are no controls were skipped above, so the first one here is the first that is
    // really told. A call gets 11 arguments, 13 with the two extra numbers, or 14 when files are
    // given as well.
    const bool extra = first ? extraForFirst : extraForAll;
    first = false;
    Jx_EventHandler::Fire(GetEventHandler(), name, self, extra ? (files ? 14 : 13) : 11, argv);
  }
}

// Takes a client point and finds the element itself. True only when the handler ran and returned a
// truthy value; a missing handler, or no element without a press, gives false.
bool Jx_Window::FireMouseEvent(uint64_t wParam, int64_t lParam, const char16_t* handler) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate || !m_pEventHandler || !handler) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = m_pEventHandler->FromHandle(Jx_XString(handler));
  if (function.IsEmpty() || function->IsNull()) return false;
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  const Pointer p = ReadPointer(this, isolate, wParam, x, y, true);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  v8::Local<v8::Value> pressed = m_pPointer ? Get(isolate, m_pPointer->m_Pressed) : v8::Local<v8::Value>();
  // A point over no element is reported only during a left press, so that a drag going past the
  // elements is still heard.
  if (pressed.IsEmpty() && !IsSet(element)) return false;
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  v8::Local<v8::Value> argv[11] = {self,          element,       p.button,      Bool(isolate, p.alt),
                                   Bool(isolate, p.ctrl), Bool(isolate, p.shift), Int(isolate, p.cx),
                                   Int(isolate, p.cy),    Int(isolate, p.sx),     Int(isolate, p.sy),
                                   Bool(isolate, p.win)};
  v8::Local<v8::Value> result;
  Jx_EventHandler::Fire(m_pEventHandler, handler, self, 11, argv, &result);
  return !result.IsEmpty() && result->BooleanValue(isolate);
}

// Unlike FireMouseEvent it trusts the caller's element instead of hit testing again, and it
// reports even when there is none.
bool Jx_Window::FireMouseMoveEvent(uint64_t wParam, int64_t lParam, const char16_t* handler,
                                   v8::Local<v8::Value> element) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate || !m_pEventHandler || !handler) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = m_pEventHandler->FromHandle(Jx_XString(handler));
  if (function.IsEmpty() || function->IsNull()) return false;
  Pointer p = ReadPointer(this, isolate, wParam, InputLoX(lParam), InputHiY(lParam), true);
  // Applied on top of the percent scale ReadPointer already took off, and to the screen point too.
  // At a scale of 2, 301 becomes 150, as the cast drops the fraction.
  const double d = m_dDeviceScale;
  p.cx = static_cast<int>(p.cx / d);
  p.cy = static_cast<int>(p.cy / d);
  p.sx = static_cast<int>(p.sx / d);
  p.sy = static_cast<int>(p.sy / d);
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  v8::Local<v8::Value> el = element.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : element;
  v8::Local<v8::Value> argv[11] = {self,          el,            p.button,      Bool(isolate, p.alt),
                                   Bool(isolate, p.ctrl), Bool(isolate, p.shift), Int(isolate, p.cx),
                                   Int(isolate, p.cy),    Int(isolate, p.sx),     Int(isolate, p.sy),
                                   Bool(isolate, p.win)};
  v8::Local<v8::Value> result;
  Jx_EventHandler::Fire(m_pEventHandler, handler, self, 11, argv, &result);
  return !result.IsEmpty() && result->BooleanValue(isolate);
}

bool Jx_Window::FireWheelEvent(uint64_t wParam, int64_t lParam, const char16_t* handler) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate || !m_pEventHandler || !handler) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = m_pEventHandler->FromHandle(Jx_XString(handler));
  if (function.IsEmpty() || function->IsNull()) return false;
  // Wheel messages carry a screen point, unlike the button and move messages, so it is converted
  // for the hit test and kept as it came for script.
  const int sx = InputLoX(lParam), sy = InputHiY(lParam);
  int x = sx, y = sy;
  if (m_hWnd) JxPortScreenToClient(m_hWnd, &x, &y);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  if (!IsSet(element)) return false;
  // The screen fields of p are not used here, as the original sx and sy are passed below; so no
  // conversion back is asked for.
  Pointer p = ReadPointer(this, isolate, wParam, x, y, false);
  // The delta is the signed high word, whatever its size.
  const int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  v8::Local<v8::Value> argv[12] = {self,
                                   element,
                                   Int(isolate, delta),
                                   p.button,
                                   Bool(isolate, p.alt),
                                   Bool(isolate, p.ctrl),
                                   Bool(isolate, p.shift),
                                   Int(isolate, p.cx),
                                   Int(isolate, p.cy),
                                   Int(isolate, sx),
                                   Int(isolate, sy),
                                   Bool(isolate, p.win)};
  Jx_EventHandler::Fire(m_pEventHandler, handler, self, 12, argv);
  // Tells that an element was hit and the handler was called; what the handler returned is not
  // read.
  return true;
}

// Answers 0 only for key 0 with a handler present; a missing handler or engine answers 1, just as
// a delivered key does.
int Jx_Window::FireKeyEvent(uint64_t key, int64_t lParam, const char16_t* handler) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate || !m_pEventHandler || !handler) return 1;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = m_pEventHandler->FromHandle(Jx_XString(handler));
  if (function.IsEmpty() || function->IsNull()) return 1;
  // The key messages themselves keep the modifier state, so the key-down
  // fallback of re-reading the keyboard gives nothing more here.
  const bool alt = GetAsyncKeyState(JX_VK_MENU) != 0;
  const bool ctrl = GetAsyncKeyState(JX_VK_CONTROL) != 0;
  const bool shift = GetAsyncKeyState(JX_VK_SHIFT) != 0;
  const bool win = GetAsyncKeyState(JX_VK_LWIN) != 0;
  // The reload and view-source shortcuts of quick-view mode, on the key's
  // press only (its release would reload a second time); the key event
  // follows them.
  const bool press = (static_cast<uint64_t>(lParam) & (1ULL << 31)) == 0;
  // A window without its own host object falls back to that of the current script context, and the
  // shortcuts are off when neither exists.
  Jx_PlatformGlobal* host = m_pPG ? m_pPG : Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (press && ctrl && host && host->m_nQuickViewMode && (key == JX_VK_F5 || key == JX_VK_F7)) {
    FireMenuCommandEvent(key == JX_VK_F5 ? u"onreload" : u"onviewsource");
    // The menu handler may have closed the window, and then the key event must not follow.
    if (m_bDestroying) return 1;
  }
  // A key the input method consumed (229) maps back to its scan code's key
  // once the input method joins the window; until then it goes as it is.
  if (key == 0) return 0;
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  // Focus is kept as a handle and looked up for each event, so an element destroyed since is given
  // to script as undefined.
  Jx_SGNode* focused = m_nLastFocusedElement ? Jx_ElementHandleManager::FromHandle(m_nLastFocusedElement) : nullptr;
  v8::Local<v8::Value> argv[7] = {self,
                                  ScriptOf(isolate, focused && !focused->IsDestroyed() ? focused : nullptr),
                                  Int(isolate, static_cast<int>(key)),
                                  Bool(isolate, alt),
                                  Bool(isolate, ctrl),
                                  Bool(isolate, shift),
                                  Bool(isolate, win)};
  Jx_EventHandler::Fire(m_pEventHandler, handler, self, 7, argv);
  return 1;
}

namespace {

// Both Windows keys feed the one flag that GetAsyncKeyState reads under JX_VK_LWIN.
void TrackModifier(uint64_t vk, int down) {
  switch (vk) {
    case JX_VK_MENU: g_nAlt = down; break;
    case JX_VK_CONTROL: g_nCtrl = down; break;
    case JX_VK_SHIFT: g_nShift = down; break;
    case JX_VK_LWIN:
    case JX_VK_RWIN: g_nWin = down; break;
    default: break;
  }
}

// A focus handle of 0 means that nothing has the focus.
bool FocusedIsInput(Jx_Window* w) {
  const int32_t h = w->GetLastFocusedElementHandle();
  Jx_SGNode* node = h ? Jx_ElementHandleManager::FromHandle(h) : nullptr;
  return node && node->GetNodeType() == JX_NODETYPE_INPUT;
}

// A key going down or up: a focused edit control takes it through its edit
// engine and the window's own handlers hear nothing; otherwise script's
// handler of that name hears it.
void RouteKey(Jx_Window* w, uint32_t message, uint64_t wParam, int64_t lParam, const char16_t* handler) {
  // Done before the other tests, so the modifier state stays right even when an edit control takes
  // the key or the window is closing. Otherwise a release lost here would leave the modifier held
  // for later mouse events.
  TrackModifier(wParam, message == JX_WM_KEYDOWN);
  if (w->m_bDestroying) return;
  if (FocusedIsInput(w))
    w->ToFocusedInput(message, wParam, lParam);
  else if (w->HasHandlers())
    w->FireKeyEvent(wParam, lParam, handler);
}

}  // namespace

int64_t Jx_Window::OnKeyDown(uint64_t wParam, int64_t lParam) {
  RouteKey(this, JX_WM_KEYDOWN, wParam, lParam, u"onkeydown");
  return 0;
}

int64_t Jx_Window::HandleChar(uint64_t wParam) {
  // A focused edit control has taken its characters (the window procedure
  // gave them to its edit engine); script hears nothing.
  if (FocusedIsInput(this) || !HasHandlers()) return 0;
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> self = GetScriptReceiver(isolate);
  Jx_SGNode* focused = m_nLastFocusedElement ? Jx_ElementHandleManager::FromHandle(m_nLastFocusedElement) : nullptr;
  // Only the low 16 bits go on, one UTF-16 unit for each call, so a character that needs a
  // surrogate pair cannot arrive in a single call.
  const char16_t ch = static_cast<char16_t>(wParam);
  v8::Local<v8::Value> argv[3] = {self, ScriptOf(isolate, focused && !focused->IsDestroyed() ? focused : nullptr),
                                  Jx_XString(&ch, 1).ToV8String(isolate)};
  Jx_EventHandler::Fire(m_pEventHandler, u"onchar", self, 3, argv);
  return 0;
}

int64_t Jx_Window::OnKeyUp(uint64_t wParam, int64_t lParam) {
  RouteKey(this, JX_WM_KEYUP, wParam, lParam, u"onkeyup");
  return 0;
}

int64_t Jx_Window::OnLButtonDown(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  // A pending composition of a focused edit control is committed.
  if (Jx_SGInputNode* input = FocusedInputNode()) input->m_InputContext.CompleteCompositeChar();
  // Set before any handler runs, because the button name given to script is read from it.
  m_nInputKind = 1;
  // A press ends the wait for a hover, so onmousehover does not arrive in the middle of a click.
  if (m_hWnd) JxPortKillTimer(m_hWnd, JX_TIMER_HOVER);
  // Keeps moves and the release coming when the pointer is dragged out of the window. It is taken
  // even for a window without handlers, and OnLButtonUp gives it back.
  if (m_hWnd) JxPortSetCapture(m_hWnd);
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  v8::Local<v8::Value> before = HitElement(this, m_nLastMouseX, m_nLastMouseY);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  if (!IsSet(element)) return 0;
  Jx_WindowPointerState& st = StateOf(m_pPointer);
  st.m_Pressed.Reset();
  // A double click needs both presses on one element: the last point over A and this one over B
  // drops the pending flag.
  if (!Same(before, element)) m_bDoubleClick = 0;
  // Stored before the event is fired, so FireMouseEvent and whatever its handler triggers already
  // see the press.
  st.m_Pressed.Reset(isolate, element);
  FireMouseEvent(wParam, lParam, u"onlbuttondown");
  m_nLastMouseX = x;
  m_nLastMouseY = y;
  // Comes after the handler, which may have closed the window or given it the focus already; hence
  // the tests.
  if (m_hWnd && !m_bDestroying && JxPortGetFocus() != m_hWnd) JxPortSetFocus(m_hWnd);
  return 0;
}

// Script hears onlbuttonup, then onclick, then ondblclick. The press is forgotten only after the
// last of them, since onclick depends on it.
int64_t Jx_Window::OnLButtonUp(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  m_bTouchMove = 0;
  // Given back before script runs, so a handler that opens another window does not do so with the
  // mouse still captured.
  JxPortReleaseCapture();
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  FireMouseEvent(wParam, lParam, u"onlbuttonup");
  if (!m_hWnd || !JxPortIsWindow(m_hWnd) || m_bDestroying) return 0;
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  // Hit tested after onlbuttonup, as its handler may have changed the scene under the pointer.
  v8::Local<v8::Value> element = HitElement(this, x, y);
  Jx_WindowPointerState& st = StateOf(m_pPointer);
  if (IsSet(element)) {
    v8::Local<v8::Value> pressed = Get(isolate, st.m_Pressed);
    // A press on A released over B is no click.
    if (!pressed.IsEmpty() && Same(pressed, element)) FireMouseEvent(wParam, lParam, u"onclick");
    if (m_bDoubleClick == 1 && m_pEventHandler && !m_bDestroying) {
      // Cleared before firing, so the double click is told once even if the handler handles
      // further input. The left button sends ondblclick in addition to onclick, where FireButtonUp
      // sends one or the other.
      m_bDoubleClick = 0;
      FireMouseEvent(wParam, lParam, u"ondblclick");
    }
  }
  // A handler may have run DisposePointerState, so the member is tested again.
  if (m_pPointer) m_pPointer->m_Pressed.Reset();
  m_nInputKind = -1;
  m_nLastMouseX = x;
  m_nLastMouseY = y;
  return 0;
}

int64_t Jx_Window::OnRButtonDown(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  m_nInputKind = 2;
  FireButtonDown(wParam, lParam, u"onrbuttondown", true);
  return 0;
}

int64_t Jx_Window::OnRButtonUp(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  FireButtonUp(wParam, lParam, u"onrbuttonup", true);
  return 0;
}

// The press of the right, middle and extra buttons. It neither captures the mouse nor sets
// m_Pressed, so FireButtonUp judges the click by the last recorded point instead.
void Jx_Window::FireButtonDown(uint64_t wParam, int64_t lParam, const char16_t* handler, bool needElement) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  v8::Local<v8::Value> before = HitElement(this, m_nLastMouseX, m_nLastMouseY);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  // True for the right button, where a press on nothing is dropped whole. For the others the last
  // point still moves on, though FireMouseEvent stays silent without an element or a left press.
  if (needElement && !IsSet(element)) return;
  if (!Same(before, element)) m_bDoubleClick = 0;
  FireMouseEvent(wParam, lParam, handler);
  m_nLastMouseX = x;
  m_nLastMouseY = y;
}

void Jx_Window::FireButtonUp(uint64_t wParam, int64_t lParam, const char16_t* handler, bool needElement) {
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  FireMouseEvent(wParam, lParam, handler);
  // The handler of the release may have destroyed the window, and the steps below use its graph
  // and state.
  if (!m_hWnd || !JxPortIsWindow(m_hWnd) || m_bDestroying) return;
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  v8::Local<v8::Value> before = HitElement(this, m_nLastMouseX, m_nLastMouseY);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  if (needElement && !IsSet(element)) return;
  // The last recorded point is that of the press, or of a move processed since; a release over a
  // different element is no click.
  if (Same(before, element)) {
    if (m_bDoubleClick) {
      m_bDoubleClick = 0;
      FireMouseEvent(wParam, lParam, u"ondblclick");
    } else {
      FireMouseEvent(wParam, lParam, u"onclick");
    }
  }
  m_nLastMouseX = x;
  m_nLastMouseY = y;
  // Last of all, so that the click handlers above still read the button's name.
  m_nInputKind = -1;
}

int64_t Jx_Window::OnMXButtonDown(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  if (msg == JX_WM_MBUTTONDOWN || msg == JX_WM_MBUTTONDBLCLK)
    m_nInputKind = 4;
  else
    m_nInputKind = ((wParam >> 16) & 0xFFFF) == JX_XBUTTON1 ? 5 : 6;
  FireButtonDown(wParam, lParam, u"onmousedown", false);
  return 0;
}

// Needs no message to tell which button it was, as m_nInputKind still holds it from
// OnMXButtonDown.
int64_t Jx_Window::OnMXButtonUp(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  FireButtonUp(wParam, lParam, u"onmouseup", false);
  return 0;
}

// Compares the element under the point with the hovered one and fires leave, move and enter in
// that order where they differ. Returns true only when it got to the end and stored the new
// hovered element and last point. Any handler on the way may close the window, hence the repeated
// tests of m_bDestroying.
bool Jx_Window::ProcessMouseMove(uint64_t wParam, int64_t lParam, int skip) {
  const int x = InputLoX(lParam), y = InputHiY(lParam);
  // The system can send a move without any movement, for instance when windows change under the
  // pointer; with skip set those are ignored.
  if (skip && x == m_nLastMouseX && y == m_nLastMouseY) return false;
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate || m_bDestroying) return false;
  v8::HandleScope scope(isolate);
  Jx_WindowPointerState& st = StateOf(m_pPointer);
  v8::Local<v8::Value> element = HitElement(this, x, y);
  v8::Local<v8::Value> pressed = Get(isolate, st.m_Pressed);
  const bool hasElement = IsSet(element);
  // Nothing is under the pointer and nothing is pressed, so the hovered element and the last point
  // stay as they were.
  if (!hasElement && (pressed.IsEmpty() || pressed->IsNull())) return false;
  v8::Local<v8::Value> hovered = Get(isolate, st.m_Hovered);
  // True for nothing to nothing and for A to A; A to B, A to nothing and nothing to A all count as
  // a change.
  const bool unchanged =
      (!hasElement && hovered.IsEmpty()) || (hasElement && !hovered.IsEmpty() && Same(hovered, element));
  const int hoverTime = m_pPG ? m_pPG->m_nMouseHoverDelay : 500;
  if (unchanged) {
    if (skip) {
      FireMouseMoveEvent(wParam, lParam, u"onmousemove", element);
      Jx_SceneGraph* graph = GetSceneGraph();
      Jx_SGNode* tip = graph ? graph->TooltipHitTest(Jx_Point{m_nLastMouseX, m_nLastMouseY}) : nullptr;
      if (!tip) return false;
      m_nHoverTime = hoverTime;
      const int type = tip->GetTooltipType();
      // While the pointer moves within one element, only these two tooltip types set the hover
      // timer.
      if ((type == 2 || type == 5) && m_hWnd) JxPortSetTimer(m_hWnd, JX_TIMER_HOVER, m_nHoverTime, nullptr);
    }
  } else if (hasElement) {
    Jx_SGNode* oldNode = NodeOfElement(isolate, hovered);
    Jx_SGNode* newNode = NodeOfElement(isolate, element);
    // Bounds both chains, so going from one child to its sibling does not tell the parent that
    // holds both that it was left and entered again.
    Jx_SGNode* common = Jx_SceneGraph::FindCommonParent(oldNode, newNode);
    if (oldNode && oldNode != common) {
      // Read at the last point, not the new one, as that is where the pointer was while still on
      // the old element.
      const Pointer p = ReadPointer(this, isolate, wParam, m_nLastMouseX, m_nLastMouseY, true);
      FireChain(this, u"onmouseleave", JxAncestorChain(oldNode, common), element, p);
    }
    // A pointer that left the shown tooltip's element takes the tooltip
    // with it.
    if (m_rcTooltip.right > m_rcTooltip.left && !JxPortRectHolds(m_rcTooltip, Jx_PortPoint{x, y})) DropTooltip();
    if (m_bDestroying) return false;
    // During a press the move is sent here, hit tested anew; without one it is sent after the
    // enter events below. The two conditions exclude each other, so script never hears the move
    // twice.
    if (IsSet(pressed)) FireMouseEvent(wParam, lParam, u"onmousemove");
    if (newNode && !m_bDestroying) {
      if (newNode != common) {
        std::vector<Jx_SGNode*> down = JxAncestorChain(newNode, common);
        // The ancestor chain runs upward from the node, but entering goes from outside in: button,
        // panel is told as panel, button.
        std::vector<Jx_SGNode*> topDown(down.rbegin(), down.rend());
        const Pointer p = ReadPointer(this, isolate, wParam, x, y, true);
        FireChain(this, u"onmouseenter", topDown, hovered, p);
        if (!IsSet(pressed) && !m_bDestroying) FireMouseMoveEvent(wParam, lParam, u"onmousemove", element);
      }
      m_nHoverTime = hoverTime;
      // Starts the wait that ends in OnMouseHover for the newly entered node.
      if (m_hWnd && !m_bDestroying) JxPortSetTimer(m_hWnd, JX_TIMER_HOVER, m_nHoverTime, nullptr);
    }
  } else if (!m_bMainFrame && (wParam & JX_MK_LBUTTON)) {
    // A drag with the left button off all elements is still told to script, but not in a main
    // frame window.
    FireMouseMoveEvent(wParam, lParam, u"onmousemove", v8::Undefined(isolate));
  }
  // The handlers may have run DisposePointerState, which would leave st dangling; from here on
  // only the member is used.
  if (m_bDestroying || !m_pPointer) return false;
  const bool had = !m_pPointer->m_Hovered.IsEmpty();
  m_pPointer->m_Hovered.Reset();
  if (hasElement) m_pPointer->m_Hovered.Reset(isolate, element);
  // The first hover asks for the cursor again, because OnSetClientCursor does nothing while no
  // element is hovered. The message is posted, so it is handled after this move is done.
  if (!had && m_hWnd) JxPortPostMessage(m_hWnd, JX_WM_SETCURSOR, reinterpret_cast<uint64_t>(m_hWnd), 1);
  m_nLastMouseX = x;
  m_nLastMouseY = y;
  return true;
}

// Tells the whole chain that the pointer is gone, with no related element since it went to none in
// this window.
int64_t Jx_Window::OnMouseLeave(uint64_t wParam) {
  if (m_bDestroying || !m_pPointer) return 0;
  v8::Isolate* isolate = InputEngineOf(this);
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> hovered = Get(isolate, m_pPointer->m_Hovered);
  if (IsSet(hovered)) {
    Jx_SGNode* node = NodeOfElement(isolate, hovered);
    if (node && HasHandlers()) {
      Jx_SceneGraph* graph = GetSceneGraph();
      const Pointer p = ReadPointer(this, isolate, wParam, m_nLastMouseX, m_nLastMouseY, true);
      FireChain(this, u"onmouseleave", JxAncestorChain(node, graph ? graph->GetRootNode() : nullptr),
                v8::Local<v8::Value>(), p);
    }
    // A pointer that left over the tooltip gets a moment to come back
    // while the window has the input; otherwise the tooltip goes now.
    if (m_hWnd && JxPortIsWindow(m_hWnd) && !m_bDestroying && m_rcTooltip.right > m_rcTooltip.left) {
      // The leave message carries no point, so the cursor is read now and brought to client
      // coordinates, in which m_rcTooltip is kept.
      Jx_PortPoint cursor = CursorOrOrigin();
      JxPortScreenToClient(m_hWnd, &cursor.x, &cursor.y);
      const bool hasInput = JxPortGetFocus() == m_hWnd || JxPortGetActiveWindow() == m_hWnd;
      if (JxPortRectHolds(m_rcTooltip, cursor) && hasInput) JxPortSetTimer(m_hWnd, JX_TIMER_TOOLTIP_LEAVE, 100, nullptr);
      else DropTooltip();
    }
  }
  // Tested again after the handlers. With the hovered element forgotten, coming back to the same
  // element fires its enter events anew.
  if (m_pPointer) m_pPointer->m_Hovered.Reset();
  return 0;
}

Jx_SGNode* Jx_Window::NodeOfScriptElement(v8::Local<v8::Value> element) {
  return NodeOfElement(v8::Isolate::GetCurrent(), element);
}

bool Jx_Window::HasHoveredElement() const {
  return m_pPointer && !m_pPointer->m_Hovered.IsEmpty();
}

// The port call may have written part of the point before it failed, so both coordinates are set
// back to 0.
Jx_PortPoint Jx_Window::CursorOrOrigin() {
  Jx_PortPoint p{0, 0};
  if (!JxPortGetCursorPos(&p.x, &p.y)) p = Jx_PortPoint{0, 0};
  return p;
}

// The node is forgotten together with the tooltip, so no pointer to it is kept that could outlive
// it.
void Jx_Window::DropTooltip() {
  HideTooltipWnd(m_hWnd);
  m_pTooltipNode = nullptr;
}

void Jx_Window::OnMouseHover() {
  // The timer would repeat, so it is stopped on its first tick: one hover for each time it was
  // set.
  if (m_hWnd) JxPortKillTimer(m_hWnd, JX_TIMER_HOVER);
  if (m_bDestroying) return;
  // A timer has no mouse flags or point, so wParam is 0 and modifiers come from the tracked keys
  // alone. The stored point is already in client coordinates, as FireMouseEvent needs.
  FireMouseEvent(0, InputPack(m_nLastMouseX, m_nLastMouseY), u"onmousehover");
}

// Deleting the state releases its two script handles, so it must run while the engine is still
// alive. A second call does nothing, and StateOf would make a new state if input came later.
void Jx_Window::DisposePointerState() {
  delete m_pPointer;
  m_pPointer = nullptr;
}
