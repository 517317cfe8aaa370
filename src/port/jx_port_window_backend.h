// The native side of windows, private to this folder: the queue code of
// jx_port_window.cpp drives one of these back ends.
#ifndef JX_PORT_WINDOW_BACKEND_H
#define JX_PORT_WINDOW_BACKEND_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_lock.h"
#include "port/jx_port_pixelmem.h"
#include "port/jx_port_window.h"

struct Jx_PortNativeInfo {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool hasBackground = false;
  uint32_t background = 0;
  std::u16string title;
};

class Jx_PortWndBackend {
 public:
  virtual ~Jx_PortWndBackend() = default;
  // The calling thread's events are the toolkit's (GetMessage runs them).
  virtual bool RunsToolkitOnThisThread() const = 0;
  // Null when the window has no native side.
  virtual void* CreateNative(JX_HWND hwnd, const Jx_PortNativeInfo& info) = 0;
  virtual void DestroyNative(void* native) = 0;
  virtual void Show(void* native, bool show, bool activate) = 0;
  virtual void SetGeometry(void* native, int x, int y, int width, int height) = 0;
  virtual void SetTitle(void* native, const std::u16string& title) = 0;
  virtual void SetFocus(void* native) = 0;
  // Asks for a paint; the toolkit then calls JxPortWndNativePaint.
  virtual void Invalidate(void* native, const Jx_PortWndRect& rect) = 0;
  // Runs the toolkit's pending paints now.
  virtual void Update(void* native) = 0;
  // Runs toolkit events: without waiting, or waiting at most timeoutMs
  // (negative: no limit) for one to arrive or Wake to be called. False when
  // no toolkit source was ready (a wake by Wake alone, or the time ran
  // out): a look straight after a wait that answered false finds the
  // toolkit as it left it.
  virtual bool Pump(bool wait, int timeoutMs) = 0;
  virtual void Wake() = 0;
  virtual void Flush() = 0;
  virtual bool Capture(void* native, std::vector<uint32_t>* pixels, int* width, int* height) = 0;
  virtual void SetCursor(void* native, uint32_t cursorId) = 0;
  // An empty list gives the whole window back.
  virtual void SetShape(void* native, const std::vector<Jx_PortWndRect>& rects) = 0;
  // -1 when the back end shows no boxes.
  virtual int MessageBox(void* owner, const std::u16string& text, const std::u16string& caption, uint32_t type) = 0;
  // Any thread: the rectangle of the window's presented picture changed;
  // the display shows it with its next frame, without a WM_PAINT.
  virtual void Presented(JX_HWND hwnd, const Jx_PortWndRect& rect) = 0;
  // A layered window draws with per-pixel alpha (before it is shown).
  virtual void SetLayered(void* native, bool layered) = 0;
  // The minimised (JX_SW_MINIMIZE), maximised (JX_SW_MAXIMIZE) or normal
  // (JX_SW_RESTORE) state, and the above-others flag; nothing by default.
  virtual void SetState(void*, int) {}
  // Whether a window manager places the native window when its state
  // changes (the new rectangle then arrives as the toolkit's report);
  // false: the window places itself.
  virtual bool PlacesStates(void*) { return false; }
  // Asks the desktop to make the shown window the active one, above the
  // others, as the user's action at the time a startup id carries (empty:
  // the user's last input); nothing by default.
  virtual void Present(void*, const std::string&) {}
  virtual void SetTopmost(void*, bool) {}
  virtual void SetUrgent(void*, bool) {}
  // What the desktop is told the window is (JX_WNDROLE_*); before it is
  // first shown. Nothing by default.
  virtual void SetRole(void*, int) {}
  // Keeps the window above its owner's (a native side of another
  // top-level); nothing by default.
  virtual void SetOwner(void*, void*) {}
  // The window icon (0xAARRGGBB premultiplied; empty: none); nothing by
  // default.
  virtual void SetIcon(void*, const std::vector<uint32_t>&, int, int) {}
  // Shows the popup menu of the open-menu record at its screen point and
  // owned by the native window; false when it cannot be shown (the record
  // then answers choices by itself). Choosing posts WM_COMMAND to the
  // owner and calls JxPortWndMenuClosed; so does a close without a choice
  // (without the post).
  virtual bool ShowMenu(void*, const Jx_PortOpenMenu&) { return false; }
  // Activates the shown menu's item as a user's choice would; false when no
  // menu of this back end is shown.
  virtual bool ChooseMenuItem(uint32_t) { return false; }
  virtual void CloseMenu() {}
  // The size the user may give the window (what the toolkit's window
  // manager enforces); a maximum of JX_PORT_MAX_TRACK is no limit.
  virtual void SetSizeLimits(void*, int, int, int, int) {}
  // The monitor nearest to the point and its work area; false without one.
  virtual bool MonitorAt(int, int, Jx_PortWndRect*, Jx_PortWndRect*) { return false; }
  // The toolkit's own window object of a native window (a GtkWindow), for
  // dialogs that must be modal to it; null by default.
  virtual void* ToolkitWindow(void*) { return nullptr; }
  // The native side of a child window inside its parent's (client
  // coordinates of the parent); null where the back end has none.
  virtual void* CreateChildNative(JX_HWND, void*, const Jx_PortNativeInfo&) { return nullptr; }
  // The toolkit container a hosted toolkit widget goes into: a child
  // window's own widget, or a top-level's layer of children; null by
  // default.
  virtual void* ToolkitHolder(void*) { return nullptr; }
  // The id of a real display window that a foreign client may embed
  // into; 0 when there is none.
  virtual uint64_t ForeignWindowId(void*) { return 0; }
  // Makes the native window a drop target of files (handler null: no
  // longer one); false when the back end takes no drops.
  virtual bool SetDropTarget(void*, JX_HWND, Jx_PortDropHandler, void*) { return false; }
  // Posts `msg` (wParam, lParam 0) to the window at the display's next
  // frame (once, however often asked before it comes); false when the back
  // end has no display frames.
  virtual bool RequestFrame(void*, uint32_t, uint64_t) { return false; }
  // JxPortWndSettlePicture, on the toolkit's thread.
  virtual void SettlePicture(void*) {}
};

// For the other dialogs of this folder: whether a toolkit runs (the GTK
// back end was chosen), whether the calling thread is its thread, and the
// toolkit window of a window with a native side (null otherwise).
bool JxPortWndHasToolkit();
bool JxPortWndOnToolkitThread();
void* JxPortWndToolkitWindow(JX_HWND hwnd);
// The toolkit window a dialog of the window belongs to: the owner's shown
// top-level, else the process's window that has the keyboard; null when
// there is none (toolkit thread).
void* JxPortWndDialogParent(JX_HWND owner);

// The picture a window shows, as last presented (0xAARRGGBB premultiplied):
// a copy of its own, or the pixels its back buffer lends (rows `lentStride`
// bytes apart), read where they are so that the frame is not held twice.
// Everything here is read and written under m_Lock.
struct Jx_PortPresented {
  Jx_Mutex m_Lock;
  Jx_PortPixelVector<uint32_t> pixels JX_GUARDED_BY(m_Lock);
  const uint8_t* lent JX_GUARDED_BY(m_Lock) = nullptr;
  int lentStride JX_GUARDED_BY(m_Lock) = 0;
  int width JX_GUARDED_BY(m_Lock) = 0;
  int height JX_GUARDED_BY(m_Lock) = 0;
  // The colour (0xAARRGGBB) the window shows where no frame was presented
  // yet; none until its drawing side names one.
  bool hasBackdrop JX_GUARDED_BY(m_Lock) = false;
  uint32_t backdrop JX_GUARDED_BY(m_Lock) = 0;
  // Set for a window whose back buffer follows its size: a draw at a size
  // the picture does not have yet may wait a moment for the frame of that
  // size (notified on `changed` with each presentation).
  bool framesFollow JX_GUARDED_BY(m_Lock) = false;
  // Counts the pictures presented, so that a draw can tell which it showed.
  uint64_t serial JX_GUARDED_BY(m_Lock) = 0;
  std::condition_variable changed;
  const uint8_t* Data() const JX_REQUIRES(m_Lock) {
    return lent ? lent : reinterpret_cast<const uint8_t*>(pixels.data());
  }
  int Stride() const JX_REQUIRES(m_Lock) { return lent ? lentStride : width * 4; }
  // Lent pixels become a copy of its own (the lender takes them back).
  void OwnCopy() JX_REQUIRES(m_Lock);
};
// The presented picture of a window (made with it); null for no window.
std::shared_ptr<Jx_PortPresented> JxPortWndPresented(JX_HWND hwnd);
// The native side of a window, or null.
void* JxPortWndNative(JX_HWND hwnd);
// The back end in use (chosen now when none was).
Jx_PortWndBackend* JxPortWndBackendInUse();
// Tells the back end that a rectangle of the presented picture changed.
void JxPortWndPresentedChanged(JX_HWND hwnd, const Jx_PortWndRect& rect);

Jx_PortWndBackend* JxPortMakeHeadlessBackend();
// Null when no display opens.
Jx_PortWndBackend* JxPortMakeGtkBackend();

// Called by a back end on the owner thread.
// A toolkit event that becomes a posted message of the window.
void JxPortWndPostInput(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
// The toolkit reports where the window is now (client area, screen).
void JxPortWndNativeMoved(JX_HWND hwnd, int x, int y, int width, int height);
// The toolkit learned where the client area is on the screen by other
// means than a report of the window's configuration; its size stays.
void JxPortWndNativeOrigin(JX_HWND hwnd, int x, int y);
// The window manager changed the window's state (the user maximised,
// restored or minimised it): the recorded state follows and WM_SIZE tells
// the window of it, as a change through JxPortShowWindow does, and then
// WM_SYSCOMMAND with the command the desktop carried out. A state the
// window already has is ignored; the answer to the window's own request
// is told by WM_SIZE alone. A width and height of 0 or more are the size
// the desktop gave the window with the change: the window takes it with
// the state, and that one WM_SIZE tells both.
void JxPortWndNativeState(JX_HWND hwnd, bool iconic, bool maximised, int width = -1, int height = -1);
// What the native window draws at: toolkit pixels per CSS pixel and the
// toolkit's window scale. Given once when it is made, and again when it
// moved to a screen of another scale (the window then hears WM_SIZE).
void JxPortWndNativeScale(JX_HWND hwnd, double cssScale, int toolkitScale);
// The toolkit paints the window now: WM_PAINT runs at once.
void JxPortWndNativePaint(JX_HWND hwnd);
// The menu the back end showed closed (after posting the chosen item's
// command, if any).
void JxPortWndMenuClosed();

#endif  // JX_PORT_WINDOW_BACKEND_H
