// What an editing engine asks of the input node that embeds it. The node
// (in the scene graph, above this folder) implements it; tests stand in a
// recording host.
//
// Threads: the UI thread calls everything; the caret thread calls
// CanPublish, Publish and RequestRepaint (under the engine's lock).
#ifndef JX_INPUTHOST_H
#define JX_INPUTHOST_H

#include <cstdint>

#include "render/jx_rect.h"

class Jx_InputContext;
class Jx_XString;
class Jx_InputDrawInfo;

// The second parameter of the scroll message (1555), made with new: the
// new horizontal and vertical offsets. The receiving window deletes it.
struct Jx_ScrollPosRecord {
  int32_t x = 0, y = 0;
};

class Jx_InputHost {
 public:
  // Non-zero when the node has a parent and a window: publication needs
  // both.
  virtual int CanPublish() = 0;
  // Queues a render command that stores the record in the node; takes the
  // record whatever happens. 1 when queued.
  virtual int Publish(Jx_InputDrawInfo* record) = 0;
  // Marks the window's refresh pending and queues a dirty-rectangle
  // refresh; nothing without a window.
  virtual void RequestRepaint() = 0;
  // Adds the engine to (link 1) or removes it from (link 0) its window's
  // input-context list; nothing without a window.
  virtual void LinkInputContext(Jx_InputContext* context, int link) = 0;
  // Posts the scroll message (1555) with the new offsets to the window; 0
  // without a window.
  virtual int PostScrollMessage(Jx_InputContext* context, int horizontal, int vertical) = 0;
  // Non-zero when the node's accessibility is enabled: deletions are then
  // announced.
  virtual int GetAccessibleEnable() { return 0; }
  // Calls the element's script handler of a range event ("onselect") with
  // two display indexes; the handler's result is ignored.
  virtual void FireRangeEvent(const char* /*event*/, int /*start*/, int /*end*/) {}
  // Non-zero while the modifier key (16 Shift, 17 Ctrl, 18 Alt) is held,
  // simulated by script or real.
  virtual int IsModifierHeld(int /*virtualKey*/) { return 0; }
  // Calls a key handler ("onkeydown", "onkeyup": charCode -1) or a
  // character handler ("onkeypress", "oninput", whose key is the one of the
  // scan code in lParam) with the modifiers; 1 when it cancels (returned a
  // defined value that converts to false).
  virtual int FireKeyEvent(const char* /*event*/, int /*keyCode*/, int /*charCode*/, int64_t /*lParam*/) { return 0; }
  // Calls a handler without arguments ("oncopy", "oncut", "onpaste").
  virtual void FirePlainEvent(const char* /*event*/) {}
  // 0 once a handler destroyed the element: the engine then stops.
  virtual int IsElementAlive() { return 1; }
  // Non-zero when the application forbids the clipboard.
  virtual int IsClipboardRestricted() { return 0; }
  // Sets the accessibility label and announces it.
  virtual void Announce(const Jx_XString& /*label*/) {}
  // The text (textChanged) or the caret and selection (caretMoved) changed
  // since the host was last told: assistive tools read them again.
  virtual void AccessibleTextChanged(int /*textChanged*/, int /*caretMoved*/) {}
  // Calls a mouse handler ("onlbuttondown", "onrbuttondown", "onrbuttonup",
  // "oncontextmenu") with the button, modifiers and the point of lParam;
  // the handler's value as a boolean (undefined: 0).
  virtual int FireMouseEvent(const char* /*event*/, uint64_t /*wParam*/, int64_t /*lParam*/) { return 0; }
  // Calls a composition handler with one string: 0 when it returned a
  // defined value that converts to true (a cancel), else 1.
  virtual int FireTextEvent(const char* /*event*/, const Jx_XString& /*text*/) { return 1; }
  // The window's input-block bits: 1 blocks keys, 2 the input method.
  virtual int GetInputBlockBits() { return 0; }
  // A window client point in the node's own coordinates, and back.
  virtual Jx_Point WindowToNode(const Jx_Point& point) { return point; }
  virtual Jx_Point NodeToWindow(const Jx_Point& point) { return point; }
  // Non-zero while the primary mouse button is down.
  virtual int IsPrimaryButtonDown() { return 0; }
  virtual void SetCursor(int /*cursorId*/) {}
  // Shows the edit context menu at the cursor; disabled bits: 1 cut,
  // 2 copy. The chosen command comes back as WM_COMMAND.
  virtual void ShowEditContextMenu(uint32_t /*disabledBits*/) {}
  // Gives the node's native window the keyboard focus when it lacks it.
  virtual void FocusWindow() {}
  // The node's native window (the input method's client), or null.
  virtual void* GetNativeWindow() { return nullptr; }
  // Non-zero while the node hangs in a tree.
  virtual int HasParent() { return 1; }

 protected:
  ~Jx_InputHost() = default;
};

#endif  // JX_INPUTHOST_H
