// Windows and messages.
//
// The runtime's windows are driven the way its code expects of the desktop:
// a window handle with a message procedure and extra window words, one
// message queue per thread that owns windows, posted and sent messages
// across threads, GetMessage / PeekMessage loops that may nest, WM_QUIT,
// thread messages, timers, and input and window events arriving as messages
// with the usual numbers and parameter packing (x in the low 16 bits of
// lParam, y in the next 16, both signed; button and modifier flags MK_* in
// wParam).
//
// Two back ends implement this header. The GTK back end gives every
// top-level or popup window a toolkit window; GetMessage and PeekMessage on
// the thread that started the toolkit run the GLib main context, so that
// toolkit events (turned into posted messages) and posted messages come out
// of the one queue in the order they arrived. The headless back end has no
// display and is fully deterministic: windows have no native side, paint
// messages come from InvalidateRect, and input is whatever the caller posts.
//
// Handles are numbers in a table of live windows, never pointers: a handle
// that was destroyed is simply no window, on any thread.
//
// Threads: every operation may be called from any thread unless it says
// "owner thread" (the thread that created the window). Window procedures
// run on the owner thread only. REQUIRES on the GTK back end: operations
// that change a window with a native side (show, move, size, text, focus,
// cursor, shape, invalidate, capture) run on the toolkit's thread; windows
// made on other threads have no native side.
#ifndef JX_PORT_WINDOW_H
#define JX_PORT_WINDOW_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct Jx_PortWnd;
using JX_HWND = Jx_PortWnd*;

using Jx_PortWndProc = int64_t (*)(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
// A timer callback gets (window or null, WM_TIMER, timer id, tick count).
using Jx_PortTimerProc = void (*)(JX_HWND hwnd, uint32_t msg, uint64_t id, uint32_t time);

struct Jx_PortMsg {
  JX_HWND hwnd = nullptr;  // null for a thread message
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint32_t time = 0;  // tick count when it was queued
};

struct Jx_PortWndRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum : uint32_t {
  JX_WM_NULL = 0x0000,
  JX_WM_CREATE = 0x0001,
  JX_WM_DESTROY = 0x0002,
  JX_WM_MOVE = 0x0003,
  JX_WM_SIZE = 0x0005,
  JX_WM_ACTIVATE = 0x0006,
  JX_WM_SETFOCUS = 0x0007,
  JX_WM_KILLFOCUS = 0x0008,
  JX_WM_ENABLE = 0x000A,
  JX_WM_SETTEXT = 0x000C,
  JX_WM_PAINT = 0x000F,
  JX_WM_CLOSE = 0x0010,
  JX_WM_QUIT = 0x0012,
  JX_WM_ERASEBKGND = 0x0014,
  JX_WM_SHOWWINDOW = 0x0018,
  JX_WM_SETCURSOR = 0x0020,
  JX_WM_MOUSEACTIVATE = 0x0021,
  JX_WM_CONTEXTMENU = 0x007B,
  JX_WM_NCDESTROY = 0x0082,
  JX_WM_NCHITTEST = 0x0084,
  JX_WM_NCCALCSIZE = 0x0083,
  JX_WM_NCACTIVATE = 0x0086,
  JX_WM_GETDLGCODE = 0x0087,
  JX_WM_NCPAINT = 0x0085,
  JX_WM_KEYDOWN = 0x0100,
  JX_WM_KEYUP = 0x0101,
  JX_WM_CHAR = 0x0102,
  JX_WM_SYSKEYDOWN = 0x0104,
  JX_WM_SYSKEYUP = 0x0105,
  JX_WM_IME_STARTCOMPOSITION = 0x010D,
  JX_WM_IME_ENDCOMPOSITION = 0x010E,
  JX_WM_IME_COMPOSITION = 0x010F,
  JX_WM_TIMER = 0x0113,
  JX_WM_MOUSEMOVE = 0x0200,
  JX_WM_LBUTTONDOWN = 0x0201,
  JX_WM_LBUTTONUP = 0x0202,
  JX_WM_LBUTTONDBLCLK = 0x0203,
  JX_WM_RBUTTONDOWN = 0x0204,
  JX_WM_RBUTTONUP = 0x0205,
  JX_WM_RBUTTONDBLCLK = 0x0206,
  JX_WM_MBUTTONDOWN = 0x0207,
  JX_WM_MBUTTONUP = 0x0208,
  JX_WM_MBUTTONDBLCLK = 0x0209,
  JX_WM_MOUSEWHEEL = 0x020A,
  // X buttons: the high word of wParam holds JX_XBUTTON1 or JX_XBUTTON2.
  JX_WM_XBUTTONDOWN = 0x020B,
  JX_WM_XBUTTONUP = 0x020C,
  JX_WM_XBUTTONDBLCLK = 0x020D,
  JX_WM_CAPTURECHANGED = 0x0215,
  JX_WM_ENTERSIZEMOVE = 0x0231,
  JX_WM_EXITSIZEMOVE = 0x0232,
  JX_WM_TOUCH = 0x0240,
  JX_WM_MOUSELEAVE = 0x02A3,
  JX_WM_USER = 0x0400,
};

// Style bits (the usual values).
enum : uint32_t {
  JX_WS_POPUP = 0x80000000u,
  JX_WS_CHILD = 0x40000000u,
  JX_WS_VISIBLE = 0x10000000u,
  JX_WS_DISABLED = 0x08000000u,
  JX_WS_CLIPSIBLINGS = 0x04000000u,
  JX_WS_CLIPCHILDREN = 0x02000000u,
  JX_WS_OVERLAPPEDWINDOW = 0x00CF0000u,
  JX_WS_SYSMENU = 0x00080000u,
  JX_WS_THICKFRAME = 0x00040000u,
  JX_WS_EX_TOOLWINDOW = 0x00000080u,
  JX_WS_EX_LAYERED = 0x00080000u,
  JX_WS_EX_NOACTIVATE = 0x08000000u,
};

enum : int {
  JX_SW_HIDE = 0,
  JX_SW_SHOWNORMAL = 1,
  JX_SW_MAXIMIZE = 3,
  JX_SW_SHOWNOACTIVATE = 4,
  JX_SW_SHOW = 5,
  JX_SW_MINIMIZE = 6,
  JX_SW_SHOWNA = 8,
  JX_SW_RESTORE = 9,
};

enum : uint32_t {
  JX_SWP_NOSIZE = 0x0001,
  JX_SWP_NOMOVE = 0x0002,
  JX_SWP_NOZORDER = 0x0004,
  JX_SWP_NOACTIVATE = 0x0010,
  JX_SWP_SHOWWINDOW = 0x0040,
  JX_SWP_HIDEWINDOW = 0x0080,
  JX_SWP_NOOWNERZORDER = 0x0200,
};

// JX_PM_QUEUEONLY (with either): look at the thread's own queue (sent and
// posted messages, quit, paints, due timers) without running the toolkit's
// events first, so that a loop that peeks many times in a row pays for the
// toolkit once, not on every look.
enum : uint32_t { JX_PM_NOREMOVE = 0, JX_PM_REMOVE = 1, JX_PM_QUEUEONLY = 0x100 };
enum : uint64_t { JX_MK_LBUTTON = 1, JX_MK_RBUTTON = 2, JX_MK_SHIFT = 4, JX_MK_CONTROL = 8, JX_MK_MBUTTON = 16 };
enum : uint64_t { JX_XBUTTON1 = 1, JX_XBUTTON2 = 2 };
// A second press of a button soon after the first, near it, comes as the
// button's double-click message in place of its down message (down, up,
// double click, up), as the runtime's windows expect.
// Offsets of GetWindowLongPtr besides the extra window bytes.
enum : int { JX_GWL_EXSTYLE = -20, JX_GWL_STYLE = -16 };
// Error numbers these operations leave in JxPortGetLastError.
enum : uint32_t {
  JX_ERROR_INVALID_WINDOW_HANDLE = 1400,
  JX_ERROR_CANNOT_FIND_WND_CLASS = 1407,
  JX_ERROR_NOT_ENOUGH_QUOTA = 1816,
  JX_ERROR_INVALID_THREAD_ID = 1444,
  JX_ERROR_OPERATION_ABORTED = 995,
  JX_ERROR_REQUIRES_INTERACTIVE_WINDOWSTATION = 1459,  // no display: no window can be made
};
// A queue refuses posts beyond this many waiting messages (the caller may
// retry later, or wait with JxPortPostMessageWaiting).
enum : int { JX_PORT_QUEUE_LIMIT = 10000 };

// Back ends. Chosen once per process, before the first window: false when
// windows exist already or the toolkit cannot open a display. Without a
// choice the first window (or JxPortWndGetBackend) picks GTK; when no
// display opens there is no back end (JX_PORT_WND_NONE): no window can be
// made, nothing falls back. The headless back end runs only where it is
// named: JxPortWndSetBackend(JX_PORT_WND_HEADLESS), or, for a program a
// test starts, DROVANA_WINDOW_BACKEND=headless in its environment.
enum : int { JX_PORT_WND_NONE = -1, JX_PORT_WND_GTK = 0, JX_PORT_WND_HEADLESS = 1 };
bool JxPortWndSetBackend(int backend);
int JxPortWndGetBackend();

// Milliseconds of a monotonic clock (the time of messages and timers).
uint32_t JxPortGetTickCount();
// The calling thread's id as the queue functions use it (never 0).
uint64_t JxPortGetCurrentThreadId();

// A process-wide message number for a name: the same name gives the same
// number (0xC000-0xFFFF); 0 for a null or empty name.
uint32_t JxPortRegisterWindowMessage(const char16_t* name);

struct Jx_PortWndClass {
  const char16_t* name = nullptr;
  Jx_PortWndProc proc = nullptr;
  int extraBytes = 0;         // extra window bytes, read and written in 8-byte words
  bool hasBackground = false;  // the toolkit fills each paint with the colour first
  uint32_t background = 0;     // 0xAARRGGBB
};
// false when the name is registered already (error 1410) or the record is
// incomplete (87).
bool JxPortRegisterClass(const Jx_PortWndClass& cls);

// Creates a window on the calling thread, which becomes its owner thread,
// and sends it WM_CREATE; a WM_CREATE result of -1 destroys it again and
// gives null. With WS_VISIBLE the window is shown. Null and error 1407 for
// an unknown class; 1400 for a parent that is no window. Sizes below 0
// count as 0.
JX_HWND JxPortCreateWindow(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int x,
                           int y, int width, int height, JX_HWND parent);
// Owner thread. Sends WM_DESTROY to the window, then to its children, then
// WM_NCDESTROY; the window's timers and its waiting posted messages go with
// it. false (error 5) from another thread, 1400 for no window; a second
// call from inside the window's own WM_DESTROY does nothing and gives true.
bool JxPortDestroyWindow(JX_HWND hwnd);
bool JxPortIsWindow(JX_HWND hwnd);
// Owner thread id; 0 for no window.
uint64_t JxPortGetWindowThreadId(JX_HWND hwnd);
JX_HWND JxPortGetParent(JX_HWND hwnd);
// offset >= 0: the extra word at that byte offset (a multiple of 8 inside
// the class's extra bytes); JX_GWL_STYLE, JX_GWL_EXSTYLE. Set returns the
// old value. 0 with error 1400 or 87 otherwise.
int64_t JxPortGetWindowLongPtr(JX_HWND hwnd, int offset);
int64_t JxPortSetWindowLongPtr(JX_HWND hwnd, int offset, int64_t value);

// --- Messages --------------------------------------------------------------
// Queues a message for the window's owner thread (null: the calling
// thread's own queue, as a thread message) and returns at once. false with
// error 1400 for no window, 1444 when the owner thread's queue ended (the
// thread exited), 1816 when the queue is full.
bool JxPortPostMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
// A producer's way out of JxPortPostMessageWaiting: Cancel ends every wait
// made with it, now and later, until Reset.
class Jx_PortPostCancel {
 public:
  void Cancel();
  void Reset() { m_Canceled.store(false); }
  bool IsCanceled() const { return m_Canceled.load(); }

 private:
  std::atomic<bool> m_Canceled{false};
};
// As JxPortPostMessage, for a producer on another thread that must not lose
// its message: while the window's queue is full the caller waits for room
// (so the owner thread sets the producer's pace) instead of failing. false
// as JxPortPostMessage when the window or its thread goes, also while
// waiting, and with error 995 when `cancel` (may be null) is canceled. On
// the window's own thread it never waits and never fails for a full queue:
// the message goes in beyond the limit.
bool JxPortPostMessageWaiting(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam,
                              const Jx_PortPostCancel* cancel);
// A thread message (hwnd null) for a thread that has a queue.
bool JxPortPostThreadMessage(uint64_t threadId, uint32_t msg, uint64_t wParam, int64_t lParam);
// On the owner thread: the window procedure runs at once. From another
// thread: the message waits for the owner thread's next GetMessage or
// PeekMessage, which runs it before any posted message; the sender blocks
// until it ran (and meanwhile runs messages sent to its own thread). 0 with
// error 1400 for no window (also when it goes before the message runs),
// 1444 when the owner thread's queue ended.
int64_t JxPortSendMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
// While `refuse` is set, messages sent from other threads to the calling
// thread's windows fail at once (0, error 1444), and so do those waiting
// now: for a thread whose loop ended and that is about to join the
// threads that may be sending to it.
void JxPortRefuseSends(bool refuse);
// Marks the calling thread's queue to give WM_QUIT (wParam = code) once no
// posted message is waiting.
void JxPortPostQuitMessage(int code);
// The same for the thread `threadId`, from any thread. false with error
// 1444 when that thread has no queue.
bool JxPortPostThreadQuit(uint64_t threadId, int code);

// Both run the messages sent to this thread first, then look for, in
// order: posted messages (and toolkit events), WM_QUIT, WM_PAINT of an
// invalidated window, WM_TIMER of a due timer. hwnd null means any message
// of the thread; otherwise that window's only (WM_QUIT always passes).
// min = max = 0 means every number, else min..max inclusive.
// GetMessage waits for one: 1, 0 for WM_QUIT (removed), -1 when hwnd is
// given and is no window.
int JxPortGetMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max);
// PeekMessage does not wait: true when msg was filled; JX_PM_REMOVE takes
// the message out of the queue.
bool JxPortPeekMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max, uint32_t remove);
// Keys arrive with their WM_CHAR already queued; this does nothing and
// gives false. Kept so that loops read as the runtime's code expects.
bool JxPortTranslateMessage(const Jx_PortMsg* msg);
// Runs the window procedure (the timer callback for a WM_TIMER whose
// lParam holds one); 0 for a message of no window.
int64_t JxPortDispatchMessage(const Jx_PortMsg* msg);
// The default handling: WM_CLOSE destroys the window; others give 0.
int64_t JxPortDefWindowProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);

// A timer: every `elapse` ms (at least 10) a WM_TIMER with wParam = id
// (lParam = proc when given). Setting an id again on the same window
// replaces the old timer. With hwnd null, id is ignored and a new id is
// returned; the messages go to the calling thread as thread messages.
// Result: the id (non-zero), or 0 with error 1400 for no window.
uint64_t JxPortSetTimer(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc);
// The same, but the first tick falls due at `firstDue` (a time of
// JxPortGetTickCount; at once when it has passed), the next ones every
// `elapse` ms after it.
uint64_t JxPortSetTimerFirstDue(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc,
                                uint32_t firstDue);
// false when the timer does not exist.
bool JxPortKillTimer(JX_HWND hwnd, uint64_t id);
// Tests: moves the clock of the queues and timers forward, so that timers
// fall due without waiting for them.
void JxPortAdvanceClock(uint32_t ms);

// --- Window state ----------------------------------------------------------
// The rectangle of a window is its client area (the runtime's windows draw
// their own frame): screen coordinates for top-level windows, relative to
// the parent's client area for child windows. Moving or sizing a window
// sends WM_MOVE (client position, packed) and WM_SIZE (wParam 0, packed
// width and height) on the owner thread when they changed; showing and
// hiding send WM_SHOWWINDOW (wParam 1 or 0).
bool JxPortShowWindow(JX_HWND hwnd, int cmd);  // the previous visibility
bool JxPortIsWindowVisible(JX_HWND hwnd);
// Minimised and maximised states: JX_SW_MINIMIZE and JX_SW_MAXIMIZE given
// to JxPortShowWindow also show the window in that state, JX_SW_RESTORE
// gives the normal state back; the toolkit is asked to do the same. Where a
// window manager places the states, the window is only asked for: the
// state read here changes when the window manager reports it (it may
// refuse, or never answer).
bool JxPortIsIconic(JX_HWND hwnd);
bool JxPortIsZoomed(JX_HWND hwnd);
// Keeps a window above the others (or not); false for no window.
bool JxPortSetWindowTopmost(JX_HWND hwnd, bool topmost);
bool JxPortIsWindowTopmost(JX_HWND hwnd);
// The urgency hint: while it is set the desktop marks the window (its
// task-bar entry) as asking for the user. false for no window.
bool JxPortSetWindowUrgent(JX_HWND hwnd, bool urgent);
bool JxPortIsWindowUrgent(JX_HWND hwnd);

// --- What the desktop makes of a top-level window ----------------------------
// Every top-level window with a native side is one the desktop manages: it
// is listed, activated and given the keyboard when clicked, and the window
// manager moves, sizes, maximises, iconifies and closes it (WM_CLOSE); it is
// drawn without the desktop's frame. Only a short-lived helper stays outside
// the desktop's management: a JX_WS_POPUP window made with both
// JX_WS_EX_TOOLWINDOW and JX_WS_EX_NOACTIVATE (a menu, a tooltip) is placed
// and stacked by the program alone and takes no keyboard.
// An owned window (its parent given to JxPortCreateWindow, without
// JX_WS_CHILD) is kept above its owner's top-level from the moment both are
// shown; a helper whose owner is not shown belongs to the window that has
// the keyboard. When a shown owned window that has the keyboard is hidden or
// destroyed, its owner gets the keyboard back.
constexpr bool JxPortIsHelperWindowStyle(uint32_t style, uint32_t exStyle) {
  return (style & JX_WS_POPUP) && (exStyle & JX_WS_EX_TOOLWINDOW) && (exStyle & JX_WS_EX_NOACTIVATE);
}
enum : int { JX_WNDROLE_NORMAL = 0, JX_WNDROLE_DIALOG = 1, JX_WNDROLE_SPLASH = 2 };
// What the desktop is told the window is, given before the window is first
// shown: a dialog is modal for its owner (the desktop keeps it above the
// owner and sends the user to it; the owner's input is the program's to
// refuse, JxPortEnableWindow); a splash is the start-up picture of the
// program. false for no window; nothing more for a window without a native
// side.
bool JxPortSetWindowRole(JX_HWND hwnd, int role);
int JxPortGetWindowRole(JX_HWND hwnd);  // JX_WNDROLE_NORMAL for no window
// The class of the process's windows, with which docks and window lists
// group them and match them to the desktop entry that started them: set
// before the display opens (JxPortWndGetBackend), whose first window (the
// toolkit's client leader) takes it then. Empty names are ignored.
void JxPortSetWindowClass(const std::string& name);
// The class the windows of an application get from its application key:
// "drovana-" and the key, lower case, each character other than a letter,
// digit, '-', '_' or '.' given as '_'.
std::string JxPortWindowClassOfApplication(const std::u16string& key);
bool JxPortMoveWindow(JX_HWND hwnd, int x, int y, int width, int height, bool repaint);
bool JxPortSetWindowPos(JX_HWND hwnd, JX_HWND insertAfter, int x, int y, int width, int height, uint32_t flags);
bool JxPortGetWindowRect(JX_HWND hwnd, Jx_PortWndRect* rect);  // screen coordinates
bool JxPortGetClientRect(JX_HWND hwnd, Jx_PortWndRect* rect);  // (0, 0, width, height)
bool JxPortClientToScreen(JX_HWND hwnd, int* x, int* y);
bool JxPortScreenToClient(JX_HWND hwnd, int* x, int* y);
// Rectangles, sizes and points of windows are CSS pixels
// (port/jx_port_display.h); a window's picture is made of device pixels.
// Both calls answer on any thread, and for the window's current screen: a
// window that moves to a screen of another scale hears WM_SIZE (of its
// unchanged size) and is drawn at the new ratio from then on.
// Device pixels per CSS pixel of the window; 1 for no window or one
// without a native side.
double JxPortWndDevicePixelRatio(JX_HWND hwnd);
// A CSS length of the window (its width or height) in device pixels, as
// its native window has them: rounded once, then whole toolkit pixels.
int JxPortWndDeviceLength(JX_HWND hwnd, int css);
// The previous state: true when the window was disabled. Sends WM_ENABLE.
bool JxPortEnableWindow(JX_HWND hwnd, bool enable);
bool JxPortIsWindowEnabled(JX_HWND hwnd);
bool JxPortSetWindowText(JX_HWND hwnd, const char16_t* text);
// Focus and activation (process-wide): the previous window, or null.
// SetFocus sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new window
// (wParam the other one); SetActiveWindow sends WM_ACTIVATE (1 or 0).
JX_HWND JxPortSetFocus(JX_HWND hwnd);
JX_HWND JxPortGetFocus();
JX_HWND JxPortSetActiveWindow(JX_HWND hwnd);
// Asks the desktop to give a shown top-level window the keyboard and put it
// above the others, as the user's own action would: at the time of the
// startup id the desktop gave a start (a later copy's hand-over), or
// without one at the time of the user's last input to this process. A
// window manager that prevents focus stealing weighs that time. On Wayland
// the startup id is the activation token itself, which the compositor
// checks. False for no window.
bool JxPortPresentWindow(JX_HWND hwnd, const std::string& startupId = std::string());
// The startup id the desktop gave this start (its launch feedback ends
// when a window presents it), or, without one, an id that carries the
// display's time now; on Wayland the activation token the desktop gave
// this start (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), empty without
// one; empty without a display of a toolkit.
std::string JxPortStartupId();
JX_HWND JxPortGetActiveWindow();
// The foreground window when it is one of this process's windows (the
// active one); null when another program's window is in front or none is.
JX_HWND JxPortGetForegroundWindow();
// The window's class name, cut to size - 1 units and terminated; its
// length, 0 for no window (buf then holds "").
int JxPortGetClassName(JX_HWND hwnd, char16_t* buf, int size);
JX_HWND JxPortSetCapture(JX_HWND hwnd);  // WM_CAPTURECHANGED to the window that loses it
bool JxPortReleaseCapture();
JX_HWND JxPortGetCapture();
// Marks the rectangle (null: the whole client area) for painting: the
// window gets one WM_PAINT once the queue has nothing else to give.
bool JxPortInvalidateRect(JX_HWND hwnd, const Jx_PortWndRect* rect);
// Sends the pending WM_PAINT at once; nothing when none is pending.
bool JxPortUpdateWindow(JX_HWND hwnd);

// --- Cursors, regions, message boxes -----------------------------------------
// Non-client hit-test answers (WM_NCHITTEST). A top-level window of the
// toolkit is asked on every pointer move and press over it (screen point in
// lParam); the answer then goes with WM_SETCURSOR (wParam the window, the
// answer in the low word of lParam, the mouse message in the high word).
// A left press on HTCAPTION moves the window, on a border sizes it, as the
// desktop's own frame would (the press then reaches no window procedure);
// a second press on HTCAPTION sends WM_SYSCOMMAND JX_SC_MAXIMIZE_DBL, or
// JX_SC_RESTORE_DBL when the window is maximised. Without a procedure's
// answer (DefWindowProc) a point is HTCLIENT.
enum : int {
  JX_HTERROR = -2,
  JX_HTNOWHERE = 0,
  JX_HTCLIENT = 1,
  JX_HTCAPTION = 2,
  JX_HTLEFT = 10,
  JX_HTRIGHT = 11,
  JX_HTTOP = 12,
  JX_HTTOPLEFT = 13,
  JX_HTTOPRIGHT = 14,
  JX_HTBOTTOM = 15,
  JX_HTBOTTOMLEFT = 16,
  JX_HTBOTTOMRIGHT = 17,
};
enum : uint64_t { JX_SC_MAXIMIZE_DBL = 0xF032, JX_SC_RESTORE_DBL = 0xF122 };
// The default procedure also turns a right-button release into
// WM_CONTEXTMENU (wParam the window, lParam the screen point), and so do the
// Menu key and Shift+F10 on the toolkit (at the pointer's screen point).

// System cursors by their usual ids.
enum : uint32_t {
  JX_IDC_ARROW = 32512,
  JX_IDC_IBEAM = 32513,
  JX_IDC_WAIT = 32514,
  JX_IDC_CROSS = 32515,
  JX_IDC_SIZENWSE = 32642,
  JX_IDC_SIZENESW = 32643,
  JX_IDC_SIZEWE = 32644,
  JX_IDC_SIZENS = 32645,
  JX_IDC_SIZEALL = 32646,
  JX_IDC_NO = 32648,
  JX_IDC_HAND = 32649,
  JX_IDC_APPSTARTING = 32650,
  JX_IDC_HELP = 32651,
};
// The core library's own cursors (ids 100 to 200) show the desktop's named
// cursors where one matches: 105 copy, 106 no-drop, 121 column and 124 row
// resize; the other ids of that range show the arrow.
// The cursor shown over the window; an unknown id shows the arrow. The
// previous id (JX_IDC_ARROW at first), 0 for no window.
uint32_t JxPortSetCursor(JX_HWND hwnd, uint32_t cursorId);
uint32_t JxPortGetCursor(JX_HWND hwnd);

// The window's shape: the union of the rectangles (client coordinates);
// count 0 gives the whole window back. Outside the shape the window is
// neither drawn nor hit.
bool JxPortSetWindowRgn(JX_HWND hwnd, const Jx_PortWndRect* rects, int count);
// The rectangles of the shape; empty for the whole window.
bool JxPortGetWindowRgn(JX_HWND hwnd, std::vector<Jx_PortWndRect>* rects);
// The id of a real display window inside the window that a foreign client
// may embed into (a child window made on the toolkit's thread); 0 when the
// window has no such native side. Toolkit thread only.
uint64_t JxPortGetForeignWindowId(JX_HWND hwnd);

enum : uint32_t {
  JX_MB_OK = 0x0,
  JX_MB_OKCANCEL = 0x1,
  JX_MB_YESNOCANCEL = 0x3,
  JX_MB_YESNO = 0x4,
  JX_MB_ICONERROR = 0x10,
  JX_MB_ICONQUESTION = 0x20,
  JX_MB_ICONWARNING = 0x30,
  JX_MB_ICONINFORMATION = 0x40,
};
enum : int { JX_IDOK = 1, JX_IDCANCEL = 2, JX_IDYES = 6, JX_IDNO = 7 };
// A modal message box owned by the window (may be null); the button the
// user chose. Messages posted meanwhile wait. Without a display (headless)
// it answers as a closed box would: IDOK for JX_MB_OK, IDNO for
// JX_MB_YESNO, IDCANCEL otherwise.
int JxPortMessageBox(JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);
// Where a message box of `width` x `height` goes over the window the user
// is in (`over`, its frame on the desktop): centred on it, each half
// truncated (over.left + over width / 2 - width / 2, and so for y), then
// kept inside `work` (the work area of the monitor nearest that window):
// at least its left and top edges, then, where the box would pass its
// right or bottom edge, against that edge.
void JxPortPlaceMessageBox(const Jx_PortWndRect& over, const Jx_PortWndRect& work, int width, int height, int* x,
                           int* y);
// Tests record message boxes: while a recorder is set, every box goes to
// it (and shows nothing) and its answer is the result. Null removes it.
using Jx_PortMessageBoxRecorder = int (*)(JX_HWND owner, const char16_t* text, const char16_t* caption,
                                          uint32_t type);
void JxPortSetMessageBoxRecorder(Jx_PortMessageBoxRecorder recorder);

// --- Size limits and the maximised window ------------------------------------
// A resizable top-level window (JX_WS_THICKFRAME without JX_WS_CHILD) is
// asked for its size limits with WM_GETMINMAXINFO, lParam pointing at a
// Jx_PortMinMaxInfo the procedure may change: before WM_CREATE, when it is
// shown, before every size change asked of it and after the toolkit (the
// user) changed its size. Its size then stays inside the track sizes (the
// minimum wins over the maximum) and the toolkit window gets them as its
// limits: a size from the toolkit outside them is put back. Every
// top-level window is asked when it is maximised.
// JX_SW_MAXIMIZE places the window at the monitor's corner plus
// ptMaxPosition with ptMaxSize (its size is kept where ptMaxSize is not
// positive) and sends WM_SIZE with JX_SIZE_MAXIMIZED; JX_SW_RESTORE puts
// the rectangle it had before back (WM_SIZE with JX_SIZE_RESTORED).
enum : uint32_t { JX_WM_GETMINMAXINFO = 0x0024 };
enum : uint64_t { JX_SIZE_RESTORED = 0, JX_SIZE_MINIMIZED = 1, JX_SIZE_MAXIMIZED = 2 };
struct Jx_PortPoint {
  int32_t x = 0, y = 0;
};
// Left and top edges belong to the rectangle, right and bottom do not.
inline bool JxPortRectHolds(const Jx_PortWndRect& r, const Jx_PortPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Defaults: ptMaxSize the work area's size of the window's monitor (the
// window's size without a monitor), ptMaxPosition the work area's corner
// relative to the monitor's, ptMinTrackSize (0, 0), ptMaxTrackSize
// (JX_PORT_MAX_TRACK, JX_PORT_MAX_TRACK). Sizes travel in 16 bits: every
// track size is kept within 0..JX_PORT_MAX_TRACK.
enum : int32_t { JX_PORT_MAX_TRACK = 32767 };
struct Jx_PortMinMaxInfo {
  Jx_PortPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};
// The monitor nearest to the window (screen coordinates) and its work area
// (without panels). false without a monitor (always on the headless back
// end unless a test gave it one) or for no window.
bool JxPortGetWindowMonitor(JX_HWND hwnd, Jx_PortWndRect* monitor, Jx_PortWndRect* work);
// Tests of the headless back end: its one monitor and work area; null
// takes the monitor away again.
void JxPortSetHeadlessMonitor(const Jx_PortWndRect* monitor, const Jx_PortWndRect* work);

// Makes what was asked of the display visible there (a round trip to the
// display server); nothing on the headless back end.
void JxPortFlushWindows();
// Window's thread: `msg` (wParam, lParam 0) is posted to the window at the
// display's next frame, once however often asked before it comes (a window
// the display does not draw gets it at the display's usual rate). false
// when the back end has no display frames (no display).
bool JxPortWndRequestFrame(JX_HWND hwnd, uint32_t msg, uint64_t wParam);
// The window's pixels as the display shows them, 0xAARRGGBB rows top down.
// false for no window or no display.
bool JxPortCaptureWindow(JX_HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);

// --- Window icon and popup menus ---------------------------------------------
// The picture the desktop shows for the window (task bar, window switcher),
// large and small alike: width x height pixels 0xAARRGGBB premultiplied,
// rows top down. Null pixels or an empty size takes the icon away. false for
// no window.
bool JxPortSetWindowIcon(JX_HWND hwnd, const uint32_t* pixels, int width, int height);
// The icon's size (0 x 0 without one); false for no window.
bool JxPortGetWindowIconSize(JX_HWND hwnd, int* width, int* height);

// One line of a popup menu: id 0 is a separator (text and state unused).
struct Jx_PortMenuItem {
  uint32_t id = 0;
  const char16_t* text = nullptr;
  bool enabled = true;
  bool checked = false;  // shown with a check mark
};
// Opens a popup menu owned by the window with its top-left corner at a
// screen point, and returns at once. The item the user chooses reaches the
// owner later as a posted WM_COMMAND (0x0111) with the item's id as wParam
// and lParam 0; a menu closed without a choice sends nothing. One menu is
// open at a time: a new one closes the last. Owner thread. true when the
// menu is shown. Without a display (headless back end, or a window of
// another thread than the toolkit's) the menu is only recorded as open, for
// JxPortChoosePopupMenuItem to answer.
bool JxPortTrackPopupMenu(JX_HWND owner, const Jx_PortMenuItem* items, int count, int x, int y);
// The open menu: its owner, item ids (0 separators), texts and states, and
// the screen point. false when none is open.
struct Jx_PortOpenMenu {
  JX_HWND owner = nullptr;
  std::vector<uint32_t> ids;
  std::vector<std::u16string> texts;
  std::vector<bool> enabled;
  std::vector<bool> checked;
  int x = 0, y = 0;
};
bool JxPortGetOpenPopupMenu(Jx_PortOpenMenu* menu);
// Chooses an item of the open menu as the user would: the menu closes and
// the owner gets the item's WM_COMMAND. false (menu left open) when no menu
// is open or the id names no enabled item of it. Owner thread.
bool JxPortChoosePopupMenuItem(uint32_t id);
// Closes the open menu without a choice.
void JxPortClosePopupMenu();

// --- Files dragged from the desktop --------------------------------------------
// A window registered as a drop target hears of drags that come over it,
// on its owner thread: enter (the drag reached the window), over (it moved
// on it), leave (it left or was cancelled) and drop. Only drags that offer
// a list of files (text/uri-list) carry paths: the local paths of their
// file: URIs, as the bytes the desktop gave, in the order it gave them;
// other URIs are left out. The handler's answer to enter tells whether the
// drag has files; over a window the drag then shows the effect the keys
// choose (Ctrl+Shift link, Ctrl copy, otherwise move) where the source
// offers it, and without files the drop is refused. A drop follows a
// pending leave without it. Only windows with a native side take drops.
enum : int { JX_DROP_ENTER = 0, JX_DROP_OVER = 1, JX_DROP_LEAVE = 2, JX_DROP_DROP = 3 };
enum : uint32_t { JX_DROPEFFECT_NONE = 0, JX_DROPEFFECT_COPY = 1, JX_DROPEFFECT_MOVE = 2, JX_DROPEFFECT_LINK = 4 };
struct Jx_PortDropEvent {
  int kind = JX_DROP_ENTER;
  int x = 0, y = 0;   // screen point
  uint64_t keys = 0;  // JX_MK_* buttons and modifier keys held
  std::vector<std::string> paths;
};
using Jx_PortDropHandler = int (*)(JX_HWND hwnd, const Jx_PortDropEvent& event, void* user);
// false for no window or one without a native side; a second call
// replaces the handler.
bool JxPortRegisterDropTarget(JX_HWND hwnd, Jx_PortDropHandler handler, void* user);
void JxPortRevokeDropTarget(JX_HWND hwnd);
// The effect the keys choose for a drag with files (before the source's
// offer is looked at).
uint32_t JxPortDropEffectOfKeys(uint64_t keys);

#endif  // JX_PORT_WINDOW_H
