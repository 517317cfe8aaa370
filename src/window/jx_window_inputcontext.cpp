// The window's side of its editing engines: the list of linked engines,
// the scroll message and the engines' handler tables.
#include <v8.h>

#include <atomic>
#include <string>

#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "port/jx_port_keyboard.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgnode.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// Connects text-editing engines with script on one side and their window on the other. Static
// initialisers install the handler-table hooks and one shared events object. Key, mouse, text and
// range events reach that object, which asks Hears first, then builds a Call to run the script
// handler and, where an answer is needed, reduces its value to an int. Window messages travel the
// opposite way, through ToFocusedInput into the focused node's engine. Scroll notices take a
// separate path: they fire only while the engine's pointer is still in the list guarded by
// m_InputContextLock.
Jx_EventHandler* NewHandlerTable() { return new Jx_EventHandler(); }
void DeleteHandlerTable(Jx_EventHandler* table) { delete table; }

// Engines get their named-handler tables from the window layer.
const bool g_hooksInstalled = [] {
  // Creation and deletion are handed over as a pair, so a table made with new here is also
  // released with delete here.
  Jx_InputContext::SetHandlerTableHooks(NewHandlerTable, DeleteHandlerTable);
  return true;
}();

// Calls the engine's "onscroll" handler (vertical, horizontal) with its
// node's script object as the receiver; 1.
int FireScrollEvent(Jx_InputContext* engine, int horizontal, int vertical) {
  // An empty table means script registered nothing: no engine to ask.
  if (!engine->m_pHandlers || engine->m_pHandlers->GetCount() == 0) return 1;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 1;
  v8::HandleScope scope(isolate);
  // The cast yields null when the host is absent or is not a scene node; the handler then runs
  // with undefined as its receiver.
  auto* node = dynamic_cast<Jx_SGNode*>(engine->GetHost());
  v8::Local<v8::Value> receiver = v8::Undefined(isolate);
  if (node && node->m_pScriptElement) receiver = v8::Local<v8::Object>::New(isolate, *node->m_pScriptElement);
  // The order flips here: parameters arrive horizontal first, but script gets vertical first. A
  // scroll of horizontal 0, vertical 40 calls the handler with (40, 0).
  v8::Local<v8::Value> argv[2] = {v8::Integer::New(isolate, vertical), v8::Integer::New(isolate, horizontal)};
  Jx_EventHandler::Fire(engine->m_pHandlers, u"onscroll", receiver, 2, argv);
  return 1;
}

enum : int { kInputcontextVkShift = 0x10, kInputcontextVkControl = 0x11, kInputcontextVkMenu = 0x12, kInputcontextVkLWin = 0x5B };

Jx_Window* WindowOfNode(Jx_SGNode* node) { return node ? dynamic_cast<Jx_Window*>(node->GetWindow()) : nullptr; }

// Widens byte by byte without decoding, so event names must be plain ASCII.
std::u16string Name16(const char* event) { return std::u16string(event, event + std::char_traits<char>::length(event)); }

// Whether script could hear the engine: it registered a handler and a
// script engine runs on this thread.
bool Hears(Jx_SGInputNode* node) {
  Jx_EventHandler* table = node->m_InputContext.m_pHandlers;
  if (!table || table->GetCount() == 0) return false;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // An isolate alone is not enough: running a handler needs an entered context, so a thread
  // outside any context counts as not hearing.
  return isolate && isolate->InContext();
}

// A call of the engine's handlers, with the node's script object as
// receiver, in a handle scope of its own. Only where Hears holds.
struct Call {
  // Reads the current isolate and the engine's table without checking them, so construct it only
  // after Hears has returned true. The receiver is made in the body, once the handle scope is open
  // to hold it.
  explicit Call(Jx_SGInputNode* node)
      : isolate(v8::Isolate::GetCurrent()), scope(isolate), table(node->m_InputContext.m_pHandlers) {
    receiver = v8::Undefined(isolate);
    if (node->m_pScriptElement) receiver = v8::Local<v8::Object>::New(isolate, *node->m_pScriptElement);
  }
  // The handler's value; empty when none ran or it threw.
  v8::Local<v8::Value> Fire(const char* event, int argc, v8::Local<v8::Value>* argv) {
    v8::Local<v8::Value> result;
    const std::u16string name = Name16(event);
    Jx_EventHandler::Fire(table, name.c_str(), receiver, argc, argv, &result);
    return result;
  }
  v8::Local<v8::Value> Bool(bool b) { return v8::Boolean::New(isolate, b); }
  v8::Local<v8::Value> Int(int n) { return v8::Integer::New(isolate, n); }

  v8::Isolate* isolate;
  // Must stay declared after isolate, because members are initialised in declaration order and the
  // scope is built from it. The scope closes with the Call, so callers turn results into plain
  // ints before returning.
  v8::HandleScope scope;
  Jx_EventHandler* table;
  v8::Local<v8::Value> receiver;
};

// A defined value that converts to false cancels.
int Cancels(v8::Isolate* isolate, v8::Local<v8::Value> result) {
  // An empty or undefined result, as from a handler without a return statement, lets the event go
  // on. Returning false, 0, null or an empty string gives 1.
  return !result.IsEmpty() && !result->IsUndefined() && !result->BooleanValue(isolate) ? 1 : 0;
}

class WindowInputEvents final : public Jx_InputNodeEvents {
 public:
  int IsModifierHeld(int virtualKey) override { return Jx_Window::GetAsyncKeyState(virtualKey) ? 1 : 0; }
  int IsPrimaryButtonDown() override { return g_primaryDown; }

  int FireKeyEvent(Jx_SGInputNode* node, const char* event, int keyCode, int charCode, int64_t lParam) override {
    if (!Hears(node)) return 0;
    Call c(node);
    // Modifiers are sampled when the event fires, since the parameters carry no modifier state.
    const bool alt = Jx_Window::GetAsyncKeyState(kInputcontextVkMenu) != 0;
    const bool ctrl = Jx_Window::GetAsyncKeyState(kInputcontextVkControl) != 0;
    const bool shift = Jx_Window::GetAsyncKeyState(kInputcontextVkShift) != 0;
    const bool meta = Jx_Window::GetAsyncKeyState(kInputcontextVkLWin) != 0;
    v8::Local<v8::Value> result;
    // A negative charCode marks an event without a character and passes five arguments. Zero and
    // above pass six, with the character inserted after the key, so handlers see the modifiers one
    // place later.
    if (charCode < 0) {
      v8::Local<v8::Value> argv[5] = {c.Int(keyCode), c.Bool(alt), c.Bool(ctrl), c.Bool(shift), c.Bool(meta)};
      result = c.Fire(event, 5, argv);
    } else {
      // A character names its key by the scan code the key message
      // carried, not by itself: "!" and "1" come from one key.
      const auto key = static_cast<int>(JxPortMapScanToVirtualKey(static_cast<uint32_t>((lParam >> 16) & 0xff)));
      // The scan code sits in bits 16 to 23 of lParam: 0x00020001 gives scan code 2, which was
      // mapped to the key passed first. The character is cut to one UTF-16 unit.
      v8::Local<v8::Value> argv[6] = {c.Int(key), c.Int(charCode & 0xffff), c.Bool(alt),
                                      c.Bool(ctrl), c.Bool(shift), c.Bool(meta)};
      result = c.Fire(event, 6, argv);
    }
    return Cancels(c.isolate, result);
  }

  // The answer has the opposite sense to FireKeyEvent: 1 means the handler returned a true value,
  // while no handler, no result or a false value gives 0.
  int FireMouseEvent(Jx_SGInputNode* node, const char* event, uint64_t wParam, int64_t lParam) override {
    if (!Hears(node)) return 0;
    Call c(node);
    Jx_Window* w = WindowOfNode(node);
    // The 16-bit casts keep the sign, which matters when the pointer is left of or above the
    // client area: a low word of 0xFFFB is -5, not 65531.
    const int x = static_cast<int16_t>(lParam & 0xffff), y = static_cast<int16_t>((lParam >> 16) & 0xffff);
    int sx = x, sy = y;
    // Screen coordinates come from the unscaled client position, so this uses x and y rather than
    // the scaled pair below. Without a native window they stay equal to the client position.
    if (w && w->m_hWnd) JxPortClientToScreen(w->m_hWnd, &sx, &sy);
    // Only a checked scale reaches here: the setters refuse 0 and NaN.
    const int scale = w ? w->GetInputScalePercent() : 100;
    // Undoes the input scale for script: at 150 percent, x = 300 becomes 200. Division truncates
    // toward zero, so -5 becomes -3.
    const int cx = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(x) * 100 / scale) : x;
    const int cy = scale != 100 && scale > 0 ? static_cast<int>(static_cast<int64_t>(y) * 100 / scale) : y;
    const Jx_XString button = w ? w->GetMouseButtonState() : Jx_XString(u"none");
    // Control and Shift count as held if either the key state or the flag in the message's wParam
    // says so; Alt and the last argument rely on key state alone.
    v8::Local<v8::Value> argv[9] = {button.ToV8String(c.isolate),
                                    c.Bool(Jx_Window::GetAsyncKeyState(kInputcontextVkMenu) != 0),
                                    c.Bool(Jx_Window::GetAsyncKeyState(kInputcontextVkControl) != 0 || (wParam & JX_MK_CONTROL)),
                                    c.Bool(Jx_Window::GetAsyncKeyState(kInputcontextVkShift) != 0 || (wParam & JX_MK_SHIFT)),
                                    c.Int(cx),
                                    c.Int(cy),
                                    c.Int(sx),
                                    c.Int(sy),
                                    c.Bool(Jx_Window::GetAsyncKeyState(kInputcontextVkLWin) != 0)};
    v8::Local<v8::Value> result = c.Fire(event, 9, argv);
    return !result.IsEmpty() && result->BooleanValue(c.isolate) ? 1 : 0;
  }

  int FireTextEvent(Jx_SGInputNode* node, const char* event, const Jx_XString& text) override {
    if (!Hears(node)) return 1;
    Call c(node);
    v8::Local<v8::Value> argv[1] = {text.ToV8String(c.isolate)};
    v8::Local<v8::Value> result = c.Fire(event, 1, argv);
    // Inverted on purpose of the contract: a true value from the handler gives 0, and everything
    // else, including no listener at all, gives 1.
    return !result.IsEmpty() && !result->IsUndefined() && result->BooleanValue(c.isolate) ? 0 : 1;
  }

  void FirePlainEvent(Jx_SGInputNode* node, const char* event) override {
    if (!Hears(node)) return;
    Call c(node);
    c.Fire(event, 0, nullptr);
  }

  void FireRangeEvent(Jx_SGInputNode* node, const char* event, int start, int end) override {
    if (!Hears(node)) return;
    Call c(node);
    v8::Local<v8::Value> argv[2] = {c.Int(start), c.Int(end)};
    c.Fire(event, 2, argv);
  }

  int IsClipboardRestricted(Jx_SGInputNode* node) override {
    Jx_Window* w = WindowOfNode(node);
    Jx_PlatformGlobal* host = w ? w->GetPlatformGlobal() : nullptr;
    // A node without a window, or a window without a host, falls back to the host of the current
    // script context. If that is missing too, the clipboard counts as unrestricted.
    if (!host) host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
    return host && host->m_nClipboardDisabled ? 1 : 0;
  }

  int GetInputBlockBits(Jx_SGInputNode* node) override {
    Jx_Window* w = WindowOfNode(node);
    return w ? w->GetBlockWindowMessage() : 0;
  }

  void SetCursor(Jx_SGInputNode* node, int cursorId) override {
    if (Jx_Window* w = WindowOfNode(node)) w->SetCursor(static_cast<uint32_t>(cursorId));
  }

  void ShowEditContextMenu(Jx_SGInputNode* node, uint32_t disabledBits) override {
    Jx_Window* w = WindowOfNode(node);
    if (!w) return;
    int x = 0, y = 0;
    // A failed call may leave either value half written, so both are reset and the menu opens at
    // 0, 0.
    if (!JxPortGetCursorPos(&x, &y)) x = y = 0;
    w->ShowEditContextMenu(x, y, disabledBits);
  }

  void FocusWindow(Jx_SGInputNode* node) override {
    Jx_Window* w = WindowOfNode(node);
    // Focus is requested only when it is elsewhere, which avoids a redundant focus change on the
    // window that already has it.
    if (w && w->m_hWnd && JxPortGetFocus() != w->m_hWnd) JxPortSetFocus(w->m_hWnd);
  }

  void* GetNativeWindow(Jx_SGInputNode* node) override {
    Jx_Window* w = WindowOfNode(node);
    return w ? w->m_hWnd : nullptr;
  }

  // One value for the whole process, shared by all windows; TrackPrimaryButton writes it and
  // IsPrimaryButtonDown reads it.
  static int g_primaryDown;
};

int WindowInputEvents::g_primaryDown = 0;

WindowInputEvents g_inputEvents;

const bool g_eventsInstalled = [] {
  Jx_SGInputNode::SetEvents(&g_inputEvents);
  return true;
}();

}  // namespace

void Jx_Window::TrackPrimaryButton(int down) { WindowInputEvents::g_primaryDown = down; }

// The focused element is kept as a handle and looked up on each call, with 0 meaning none. The
// node type check is what makes the closing static_cast valid.
Jx_SGInputNode* Jx_Window::FocusedInputNode() const {
  if (m_bDestroying || !m_nLastFocusedElement) return nullptr;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(m_nLastFocusedElement));
  if (!node || node->IsDestroyed() || node->GetNodeType() != JX_NODETYPE_INPUT) return nullptr;
  return static_cast<Jx_SGInputNode*>(node);
}

// Returns the engine's own answer, or 0 when no live input node has focus, so callers can't tell
// those two zeros apart.
int Jx_Window::ToFocusedInput(uint32_t message, uint64_t wParam, int64_t lParam) {
  Jx_SGInputNode* node = FocusedInputNode();
  if (!node) return 0;
  Jx_PortMsg msg;
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return node->m_InputContext.PreTranslateMessage(msg);
}

// Only raises an atomic flag; no drawing happens here.
void Jx_Window::SetRefreshPending() { m_bRefreshPending.store(1); }

// Linking is idempotent: an engine linked twice has one entry, so a single unlink removes it. Null
// and unknown pointers change nothing.
void Jx_Window::LinkInputContext(void* context, int link) {
  if (!context) return;
  Jx_AutoLock lock(m_InputContextLock);
  const int at = m_InputContexts.Find(context);
  if (link && at < 0) m_InputContexts.Add(context);
  if (!link && at >= 0) m_InputContexts.Delete(at);
}

// The lock covers only the lookup, so the answer can be outdated by the time the caller uses it.
int Jx_Window::IsInputContextLinked(void* context) {
  Jx_AutoLock lock(m_InputContextLock);
  return m_InputContexts.Find(context) >= 0 ? 1 : 0;
}

void Jx_Window::OnInputContextScrolled(void* context, int x, int y) {
  Jx_AutoLock lock(m_InputContextLock);
  // An engine destroyed before its message arrived has left the list.
  if (m_InputContexts.Find(context) < 0) return;
  // The cast comes only after the lookup, which compares the pointer as an address and never reads
  // through it. Here x is the horizontal position and y the vertical.
  FireScrollEvent(static_cast<Jx_InputContext*>(context), x, y);
}
