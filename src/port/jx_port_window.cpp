// The window table: the back end, classes, creating and destroying windows,
// styles, procedures, named values, focus, activation and capture; the
// native side is the back end's (jx_port_window_gtk.cpp,
// jx_port_window_headless.cpp). What the desktop shows of a window (title,
// stacking, cursor, shape...) is in jx_port_window_attrs.cpp, queues in
// jx_port_window_queue.cpp, size limits and placement in
// jx_port_window_placement.cpp; the lock rules are in
// jx_port_window_internal.h.
#include "port/jx_port_window.h"

#include "port/jx_port_oleacc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "port/jx_port_error.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_webview.h"
#include "port/jx_port_window_internal.h"
#include "port/jx_port_windowsubclass.h"

using namespace jx_portwnd;

namespace {

enum : uint32_t { kErrorClassAlreadyExists = 1410 };
// Windows keep a raw pointer to their ClassRec (w->cls), so each record has its own allocation:
// growing the vector moves the pointers, not the records. Nothing here removes a class, and a
// removal would leave its windows with a dangling w->cls.
std::vector<std::unique_ptr<ClassRec>> g_classes JX_GUARDED_BY(g_windowMu);

// The next handle to give out. JxPortCreateWindow steps it by 2, so handles run 0x10010, 0x10012,
// 0x10014 and the number of a destroyed window is not handed out again. No window gets 0, which
// stands for no window.
uintptr_t g_nextHandle JX_GUARDED_BY(g_windowMu) = 0x10010;

// These three hold handles, not records, so they keep no window alive. JxPortDestroyWindow clears
// whichever still names the window that goes.
JX_HWND g_focus JX_GUARDED_BY(g_windowMu) = nullptr;
JX_HWND g_active JX_GUARDED_BY(g_windowMu) = nullptr;
JX_HWND g_capture JX_GUARDED_BY(g_windowMu) = nullptr;
// Changes together with g_backend under the lock, so that the kind reported always belongs to the
// back end in use.
int g_backendKind JX_GUARDED_BY(g_windowMu) = JX_PORT_WND_NONE;
// The default choice is made once: a display that did not open is not
// asked for again by every later window.
bool g_defaultTried JX_GUARDED_BY(g_windowMu) = false;
constexpr const char* kBackendVariable = "DROVANA_WINDOW_BACKEND";

JX_HWND ToHandle(uintptr_t v) { return reinterpret_cast<JX_HWND>(v); }

}  // namespace

namespace jx_portwnd {

// Guards the table, the records' plain fields and the choice of back end. Window procedures are
// called without it, since they call back into functions that take it. Where a queue's m_Lock is
// needed too, this one is taken first.
Jx_Mutex g_windowMu;
// Keyed by the handle's numeric value. The table shares ownership of a record with whoever looked
// it up, so erasing an entry does not pull the record from under a running call.
std::unordered_map<uintptr_t, std::shared_ptr<WndRec>> g_windowWindows;
Jx_PortWndBackend* g_backend = nullptr;

// The caller holds g_windowMu. Can return null, also on later calls: a default that failed is not
// tried again, though JxPortWndSetBackend can still install one, because it looks only at
// g_backend.
Jx_PortWndBackend* WindowBackend() {
  g_windowMu.AssertHeld();
  // Without a choice: the display, or nothing. A process that silently ran
  // without one would run on unseen; the headless back end is for the one
  // who names it (JxPortWndSetBackend, or the variable for a program a test
  // starts).
  if (!g_backend && !g_defaultTried) {
    g_defaultTried = true;
    const char* named = getenv(kBackendVariable);
    // Only the exact word "headless" selects that back end; an unset variable or any other value
    // leads to the display.
    const bool headless = named && strcmp(named, "headless") == 0;
    g_backend = headless ? JxPortMakeHeadlessBackend() : JxPortMakeGtkBackend();
    g_backendKind = !g_backend ? JX_PORT_WND_NONE : headless ? JX_PORT_WND_HEADLESS : JX_PORT_WND_GTK;
  }
  return g_backend;
}

uintptr_t WindowKey(JX_HWND h) { return reinterpret_cast<uintptr_t>(h); }

// For callers that already hold the lock. An unknown handle, null included, gives null. The shared
// pointer returned keeps the record usable after the lock is dropped, but by then the window
// itself may have been destroyed.
std::shared_ptr<WndRec> FindLocked(JX_HWND hwnd) {
  g_windowMu.AssertHeld();
  auto it = g_windowWindows.find(WindowKey(hwnd));
  return it == g_windowWindows.end() ? nullptr : it->second;
}

std::shared_ptr<WndRec> WindowFind(JX_HWND hwnd) {
  Jx_MutexLock g(g_windowMu);
  return FindLocked(hwnd);
}

// For calls that must report a bad handle: it sets the last error, where WindowFind stays silent.
std::shared_ptr<WndRec> FindOrError(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (!w) JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Takes the lock itself, so it is for callers that do not hold it; code inside a locked block
// reads w.native directly.
void* NativeOf(const WndRec& w) {
  Jx_MutexLock g(g_windowMu);
  return w.native;
}

bool IsDestroying(const WndRec& w) {
  Jx_MutexLock g(g_windowMu);
  return w.destroying;
}

// Calls the procedure directly on the current thread, so callers make sure that it is the window's
// own thread, or go through Notify. A null w->proc means that nobody replaced the class's
// procedure. It is loaded once into a local, so that the test and the call see the same value even
// if another thread swaps it in between.
int64_t CallProc(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam) {
  const Jx_PortWndProc replaced = w->proc.load();
  return (replaced ? replaced : w->cls->proc)(w->handle, msg, wParam, lParam);
}

// Puts x in the low 16 bits and y in the next 16. Each is cut to 16 bits first, or the sign bits
// of a negative x would overwrite y: (-5, 20) becomes 0xFFFB | 0x0014 << 16 = 0x14FFFB. Readers
// get the sign back by casting each half to int16_t, as JxPortDefWindowProc does.
int64_t PackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

bool OnOwnerThread(const WndRec& w) { return w.queue->threadId == ThreadId(); }

// Delivers a notice on the window's own thread. There it calls the procedure at once, unless
// HoldNotice takes the notice over, in which case the result is 0. From another thread it goes
// through JxPortSendMessage. Call it without the window lock, as the procedure may run inside this
// call.
int64_t Notify(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (OnOwnerThread(*w)) return HoldNotice(w->handle, msg, wParam, lParam) ? 0 : CallProc(w, msg, wParam, lParam);
  return JxPortSendMessage(w->handle, msg, wParam, lParam);
}

}  // namespace jx_portwnd

bool JxPortWndSetBackend(int backend) {
  Jx_MutexLock g(g_windowMu);
  // The choice cannot be changed once a back end exists: asking for the same kind succeeds, asking
  // for another fails. This has to run before anything that makes the default choice, such as
  // creating a window or asking for the kind.
  if (g_backend) return g_backendKind == backend;
  Jx_PortWndBackend* b = backend == JX_PORT_WND_GTK ? JxPortMakeGtkBackend()
                         : backend == JX_PORT_WND_HEADLESS ? JxPortMakeHeadlessBackend()
                                                            : nullptr;
  if (!b) return false;
  g_backend = b;
  g_backendKind = backend;
  return true;
}

int JxPortWndGetBackend() {
  Jx_MutexLock g(g_windowMu);
  // Called for its effect: it makes the default choice if none was made yet, so merely asking for
  // the kind can open the display.
  WindowBackend();
  return g_backendKind;
}

bool JxPortWndHasToolkit() { return JxPortWndGetBackend() == JX_PORT_WND_GTK; }

bool JxPortWndOnToolkitThread() {
  Jx_MutexLock g(g_windowMu);
  Jx_PortWndBackend* backend = WindowBackend();
  return backend && backend->RunsToolkitOnThisThread();
}

void* JxPortWndToolkitWindow(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  void* nat = w ? NativeOf(*w) : nullptr;
  if (!nat) return nullptr;
  Jx_MutexLock g(g_windowMu);
  return g_backend ? g_backend->ToolkitWindow(nat) : nullptr;
}

void* JxPortWndToolkitHolder(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  void* nat = w ? NativeOf(*w) : nullptr;
  // The back end is asked only on the thread that runs the toolkit; on any other thread the answer
  // is null, the same as for a window without a native side.
  if (!nat || !g_backend || !g_backend->RunsToolkitOnThisThread()) return nullptr;
  return g_backend->ToolkitHolder(nat);
}

uint64_t JxPortGetForeignWindowId(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  void* nat = w ? NativeOf(*w) : nullptr;
  // 0 means that there is no id: an unknown window, one without a native side, or a call from a
  // thread that does not run the toolkit.
  if (!nat || !g_backend || !g_backend->RunsToolkitOnThisThread()) return 0;
  return g_backend->ForeignWindowId(nat);
}

bool JxPortRegisterClass(const Jx_PortWndClass& cls) {
  if (!cls.name || !*cls.name || !cls.proc || cls.extraBytes < 0) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  Jx_MutexLock g(g_windowMu);
  // Names must be unique, because JxPortCreateWindow finds a class by name alone. A second
  // registration fails and leaves the first as it was.
  for (auto& c : g_classes) {
    if (c->name == cls.name) {
      JxPortSetLastError(kErrorClassAlreadyExists);
      return false;
    }
  }
  auto c = std::make_unique<ClassRec>();
  c->name = cls.name;
  c->proc = cls.proc;
  c->extraBytes = cls.extraBytes;
  c->hasBackground = cls.hasBackground;
  c->background = cls.background;
  g_classes.push_back(std::move(c));
  return true;
}

JX_HWND JxPortCreateWindow(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int x,
                           int y, int width, int height, JX_HWND parent) {
  // The calling thread's queue becomes the window's, which makes this thread its owner:
  // OnOwnerThread compares against it, and only this thread may destroy the window.
  auto q = MyQueue();
  auto w = std::make_shared<WndRec>();
  Jx_PortNativeInfo info;
  {
    Jx_MutexLock g(g_windowMu);
    if (!WindowBackend()) {
      JxPortSetLastError(JX_ERROR_REQUIRES_INTERACTIVE_WINDOWSTATION);
      return nullptr;
    }
    for (auto& c : g_classes) {
      // A null class name matches nothing and ends in the class error below.
      if (className && c->name == className) w->cls = c.get();
    }
    if (!w->cls) {
      JxPortSetLastError(JX_ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent && !FindLocked(parent)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    w->handle = ToHandle(g_nextHandle);
    g_nextHandle += 2;
    w->queue = q;
    w->parent = parent;
    // Visibility is kept in w->visible, not in the style. The window starts hidden and is shown at
    // the very end, once its procedure has handled JX_WM_CREATE.
    w->style = style & ~JX_WS_VISIBLE;
    w->exStyle = exStyle;
    w->x = x;
    w->y = y;
    w->width = width < 0 ? 0 : width;
    w->height = height < 0 ? 0 : height;
    w->enabled = (style & JX_WS_DISABLED) == 0;
    // Extra bytes are kept as zeroed 8-byte slots, rounded up: 12 bytes give (12 + 7) / 8 = 2
    // slots, reached at offsets 0 and 8.
    w->extra.assign(static_cast<size_t>((w->cls->extraBytes + 7) / 8), 0);
    if (title) w->text = title;
    // Entered before any message is sent, so that the procedure can already use the handle while
    // it answers about limits or handles JX_WM_CREATE.
    g_windowWindows[WindowKey(w->handle)] = w;
    // The back end gets the style as the caller passed it, with the visible bit that w->style
    // leaves out.
    info.style = style;
    info.exStyle = exStyle;
    info.x = w->x;
    info.y = w->y;
    info.width = w->width;
    info.height = w->height;
    info.hasBackground = w->cls->hasBackground;
    info.background = w->cls->background;
    info.title = w->text;
  }
  // Asked first, as the desktop does: the size the window is made with is
  // already inside its limits.
  if (TakesLimits(*w)) {
    // Works on copies, since ApplyLimits runs without the lock. The result then goes into both the
    // record and info, so that the native window is made with the size the record states.
    int width = info.width, height = info.height;
    ApplyLimits(w, &width, &height);
    Jx_MutexLock g(g_windowMu);
    w->width = info.width = width;
    w->height = info.height = height;
  }
  // Child windows and windows of other threads than the toolkit's live
  // without a native side.
  if (!(style & JX_WS_CHILD)) {
    void* nat = g_backend->CreateNative(w->handle, info);
    // The limits are copied out under the lock so that the back end can be called after it is
    // released.
    int minW, minH, maxW, maxH;
    {
      Jx_MutexLock g(g_windowMu);
      w->native = nat;
      minW = w->minWidth;
      minH = w->minHeight;
      maxW = w->maxWidth;
      maxH = w->maxHeight;
    }
    if (nat && TakesLimits(*w)) g_backend->SetSizeLimits(nat, minW, minH, maxW, maxH);
  } else if (void* parentNative = JxPortWndNative(parent)) {
    // A child of a window with a native side gets one inside it, so that
    // a hosted component's window is a real window above the form.
    void* nat = g_backend->CreateChildNative(w->handle, parentNative, info);
    Jx_MutexLock g(g_windowMu);
    w->native = nat;
  }
  // Only -1 refuses the window; any other result lets it live. A refused window goes through the
  // full destruction, so its procedure still gets JX_WM_DESTROY and JX_WM_NCDESTROY.
  if (CallProc(w, JX_WM_CREATE, 0, 0) == -1) {
    JxPortDestroyWindow(w->handle);
    return nullptr;
  }
  if (style & JX_WS_VISIBLE) SetVisible(w, true, true);
  return w->handle;
}

// Works from the outside in: hide, JX_WM_DESTROY, the children, JX_WM_NCDESTROY, then out of the
// table and the queue, and the native window last. During both messages the handle is still valid,
// so the procedure can read its properties and extra slots.
bool JxPortDestroyWindow(JX_HWND hwnd) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  if (!OnOwnerThread(*w)) {
    JxPortSetLastError(JX_ERROR_ACCESS_DENIED);
    return false;
  }
  void* nat;
  bool shown;
  {
    Jx_MutexLock g(g_windowMu);
    // A procedure that destroys its window again while handling JX_WM_DESTROY ends here with
    // success, so the messages are not sent twice.
    if (w->destroying) return true;
    // From here JxPortWndNative answers null and JxPortWndNativePaint does nothing, so no new
    // paint, frame or drop target reaches the window while it is taken down.
    w->destroying = true;
    nat = w->native;
    shown = w->visible;
  }
  if (nat && shown) g_backend->Show(nat, false, false);
  CallProc(w, JX_WM_DESTROY, 0, 0);
  // Handles are collected first and destroyed after the lock is released, because each destruction
  // calls procedures and erases from the map walked here. Owned top-level windows are included,
  // since w->parent holds their owner too.
  std::vector<JX_HWND> children;
  {
    Jx_MutexLock g(g_windowMu);
    for (auto& [k, c] : g_windowWindows) {
      if (c->parent == hwnd) children.push_back(c->handle);
    }
  }
  for (JX_HWND c : children) JxPortDestroyWindow(c);
  CallProc(w, JX_WM_NCDESTROY, 0, 0);
  JxPortImeForget(hwnd);
  std::vector<std::shared_ptr<SentItem>> unsent;
  {
    Jx_MutexLock g(g_windowMu);
    g_windowWindows.erase(WindowKey(hwnd));
    // Focus, activation and capture are just dropped: the window has had its last message, so no
    // notice goes out for them.
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_active == hwnd) g_active = nullptr;
    if (g_capture == hwnd) g_capture = nullptr;
    w->native = nullptr;
    Jx_MutexLock lq(w->queue->m_Lock);
    auto& posted = w->queue->posted;
    for (auto it = posted.begin(); it != posted.end();) {
      if (it->hwnd != hwnd) {
        ++it;
        continue;
      }
      // The tree notice goes with the window: the next change posts a new
      // one (cleared under the lock that a new post takes).
      if (it->message == JX_WM_ACCESSIBLE_TREE) JxPortAccessibleTreeNoticeDropped();
      it = posted.erase(it);
    }
    // Producers waiting to post to this window give up.
    w->removed = true;
    // Comes after w->removed is set, so that a woken producer finds the window gone instead of
    // waiting again.
    WakeRoomWaiters(*w->queue);
    auto& timers = w->queue->timers;
    for (auto it = timers.begin(); it != timers.end();) it = it->hwnd == hwnd ? timers.erase(it) : it + 1;
    auto& dirty = w->queue->dirty;
    for (auto it = dirty.begin(); it != dirty.end();) it = *it == hwnd ? dirty.erase(it) : it + 1;
    // Messages sent but not yet handled are moved to a local list here and completed below,
    // outside the locks.
    auto& sent = w->queue->sent;
    for (auto it = sent.begin(); it != sent.end();) {
      if ((*it)->hwnd == hwnd) {
        unsent.push_back(*it);
        it = sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  // With both locks released, each message that the window did not get to handle is completed with
  // the result 0.
  for (auto& item : unsent) Complete(item, 0, true);
  if (nat) g_backend->DestroyNative(nat);
  return true;
}

bool JxPortIsWindow(JX_HWND hwnd) { return WindowFind(hwnd) != nullptr; }

uint64_t JxPortGetWindowThreadId(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->queue->threadId : 0;
}

// For a child window this is its parent, for a top-level window its owner; the record keeps both
// in one field.
JX_HWND JxPortGetParent(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->parent : nullptr;
}

int64_t JxPortGetWindowLongPtr(JX_HWND hwnd, int offset) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The visible bit is added from w->visible, since the stored style is kept without it.
  if (offset == JX_GWL_STYLE)
    return w->style | (w->visible ? uint32_t{JX_WS_VISIBLE} : 0u) | (w->enabled ? 0u : uint32_t{JX_WS_DISABLED});
  if (offset == JX_GWL_EXSTYLE) return w->exStyle;
  // An offset must be a multiple of 8 inside the slots. With two slots, 0 and 8 are valid, 4 is
  // not a multiple, and 16 fails because 16 / 8 = 2 is not below 2.
  if (offset < 0 || offset % 8 || static_cast<size_t>(offset / 8) >= w->extra.size()) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return 0;
  }
  return w->extra[static_cast<size_t>(offset / 8)];
}

// Returns the previous value. A 0 can be a real previous value as well as a failure, so only the
// last error tells them apart.
int64_t JxPortSetWindowLongPtr(JX_HWND hwnd, int offset, int64_t value) {
  std::shared_ptr<WndRec> w;
  int64_t old;
  {
    Jx_MutexLock g(g_windowMu);
    w = FindLocked(hwnd);
    if (!w) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (offset == JX_GWL_STYLE) {
      old = w->style;
      // A window is not shown, hidden, enabled or disabled through its style: both bits are
      // dropped from the new value, and w->visible and w->enabled stay as they are.
      w->style = static_cast<uint32_t>(value) & ~(JX_WS_VISIBLE | JX_WS_DISABLED);
    } else if (offset == JX_GWL_EXSTYLE) {
      old = w->exStyle;
      w->exStyle = static_cast<uint32_t>(value);
      const bool layered = (w->exStyle & JX_WS_EX_LAYERED) != 0;
      // The back end hears of it only when the layered bit flips, not at every write of the
      // extended style. A window without a native side just records it.
      if (w->native && layered != ((old & JX_WS_EX_LAYERED) != 0)) g_backend->SetLayered(w->native, layered);
    } else if (offset < 0 || offset % 8 || static_cast<size_t>(offset / 8) >= w->extra.size()) {
      JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
      return 0;
    } else {
      old = w->extra[static_cast<size_t>(offset / 8)];
      w->extra[static_cast<size_t>(offset / 8)] = value;
    }
  }
  // Made resizable or fixed: the desktop hears of the limits now, before
  // the user sizes the window (outside the lock: the procedure gives them).
  if (offset == JX_GWL_STYLE && ((old ^ value) & JX_WS_THICKFRAME)) RefitLimits(w);
  return old;
}

Jx_PortWndProc JxPortGetWindowProc(JX_HWND hwnd) {
  auto w = FindOrError(hwnd);
  if (!w) return nullptr;
  const Jx_PortWndProc replaced = w->proc.load();
  return replaced ? replaced : w->cls->proc;
}

// Returns the procedure in force until now, which is the class's own at the first replacement, so
// that the new one can pass messages on through JxPortCallWindowProc.
Jx_PortWndProc JxPortSetWindowProc(JX_HWND hwnd, Jx_PortWndProc proc) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Null is refused because a null w->proc already means the class's procedure.
  if (!proc) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // CallProc reads the pointer without the window lock, so the swap is one atomic step: a message
  // arriving meanwhile goes to either the old or the new procedure.
  const Jx_PortWndProc old = w->proc.exchange(proc);
  return old ? old : w->cls->proc;
}

int64_t JxPortCallWindowProc(Jx_PortWndProc proc, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

bool JxPortSetProp(JX_HWND hwnd, const char16_t* name, void* value) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!name || !*name) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  // Replaces an earlier value of the same name. The pointer is only stored: neither replacing it,
  // removing it nor destroying the window frees what it points to, so that stays with the caller.
  w->props[name] = value;
  return true;
}

void* JxPortGetProp(JX_HWND hwnd, const char16_t* name) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  // Null is the answer for an unknown window, an unknown name and a stored null alike, and no
  // error is set.
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

void* JxPortRemoveProp(JX_HWND hwnd, const char16_t* name) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  // Handed back so that the caller can release what the property pointed to.
  void* value = it->second;
  w->props.erase(it);
  return value;
}

int64_t JxPortDefWindowProc(JX_HWND hwnd, uint32_t msg, uint64_t, int64_t lParam) {
  switch (msg) {
    case JX_WM_CLOSE:
      JxPortDestroyWindow(hwnd);
      return 0;
    case JX_WM_ACCESSIBLE_TREE:
      JxPortAccessibleTreeChanged();
      return 0;
    case JX_WM_NCHITTEST:
      return JX_HTCLIENT;
    case JX_WM_RBUTTONUP: {
      // Undoes PackPoint: the casts to int16_t restore the sign, so 0x14FFFB gives x = -5 and y =
      // 20 again.
      int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      if (!JxPortClientToScreen(hwnd, &x, &y)) return 0;
      // Sent to the window rather than handled here, so that its own procedure sees the request
      // with screen coordinates. If that passes it on to this function, it ends in the default
      // branch with 0 and goes no further up.
      return JxPortSendMessage(hwnd, JX_WM_CONTEXTMENU, reinterpret_cast<uint64_t>(hwnd), PackPoint(x, y));
    }
    default:
      return 0;
  }
}

namespace jx_portwnd {

// Looks for the native window that this one should stay with. Hidden windows, child windows, those
// without a native side and the window itself are skipped on the way up the parent chain. If
// nothing suitable is found, the back end is not called and any earlier tie stays.
void TieToOwner(const std::shared_ptr<WndRec>& w) {
  void* nat = nullptr;
  void* owner = nullptr;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->style & JX_WS_CHILD) return;
    nat = w->native;
    // The owner's top-level: the nearest window up the chain that is one
    // and is shown.
    for (auto o = FindLocked(w->parent); o && !owner; o = FindLocked(o->parent))
      if (!(o->style & JX_WS_CHILD) && o->native && o->visible && o.get() != w.get()) owner = o->native;
    if (!owner && JxPortIsHelperWindowStyle(w->style, w->exStyle)) {
      // A helper without a shown owner goes with the window that has the
      // keyboard (some desktops show no parentless helper at all).
      for (auto o = FindLocked(g_focus); o && !owner; o = FindLocked(o->parent))
        if (!(o->style & JX_WS_CHILD) && o->native && o->visible && o.get() != w.get()) owner = o->native;
    }
  }
  if (nat && owner) g_backend->SetOwner(nat, owner);
}

}  // namespace jx_portwnd

// Moves the focus and tells both sides: the old window first, then the native focus, then the new
// window. Null takes the focus away, so only the old window is told. A null result means either
// that nothing had the focus or that the handle was bad.
JX_HWND JxPortSetFocus(JX_HWND hwnd) {
  std::shared_ptr<WndRec> w, old;
  JX_HWND prev;
  {
    Jx_MutexLock g(g_windowMu);
    if (hwnd) {
      w = FindLocked(hwnd);
      if (!w) {
        JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    prev = g_focus;
    if (prev == hwnd) return prev;
    old = FindLocked(prev);
    // Set before the notices go out, so a procedure that asks JxPortGetFocus while handling
    // JX_WM_KILLFOCUS already sees the new window.
    g_focus = hwnd;
  }
  if (old) Notify(old, JX_WM_KILLFOCUS, WindowKey(hwnd), 0);
  if (w) {
    if (void* nat = NativeOf(*w)) g_backend->SetFocus(nat);
    Notify(w, JX_WM_SETFOCUS, WindowKey(prev), 0);
  }
  return prev;
}

JX_HWND JxPortGetFocus() {
  Jx_MutexLock g(g_windowMu);
  return g_focus;
}

JX_HWND JxPortSetActiveWindow(JX_HWND hwnd) {
  std::shared_ptr<WndRec> w, old;
  JX_HWND prev;
  {
    Jx_MutexLock g(g_windowMu);
    // Unlike JxPortSetFocus, null is an error here, because no window is found for it.
    w = FindLocked(hwnd);
    if (!w) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    prev = g_active;
    if (prev == hwnd) return prev;
    old = FindLocked(prev);
    g_active = hwnd;
  }
  // The first argument says whether the window loses (0) or gains (1) activation, the second names
  // the other window. The loser hears first.
  if (old) Notify(old, JX_WM_ACTIVATE, 0, static_cast<int64_t>(WindowKey(hwnd)));
  Notify(w, JX_WM_ACTIVATE, 1, static_cast<int64_t>(WindowKey(prev)));
  return prev;
}

JX_HWND JxPortGetActiveWindow() {
  Jx_MutexLock g(g_windowMu);
  return g_active;
}

// Knows only the windows of this table, so it is null when none of them is active, whatever else
// the desktop has in front.
JX_HWND JxPortGetForegroundWindow() { return JxPortGetActiveWindow(); }

int JxPortGetClassName(JX_HWND hwnd, char16_t* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  Jx_MutexLock g(g_windowMu);
  std::shared_ptr<WndRec> w = FindLocked(hwnd);
  if (!w || !w->cls) return 0;
  // Cuts a long name to leave room for the terminator: with a size of 4, "Button" gives "But" and
  // the result 3. The count returned leaves the terminator out.
  const int n = static_cast<int>(std::min<size_t>(w->cls->name.size(), static_cast<size_t>(size - 1)));
  std::copy_n(w->cls->name.data(), n, buf);
  buf[n] = 0;
  return n;
}

JX_HWND JxPortSetCapture(JX_HWND hwnd) {
  std::shared_ptr<WndRec> old;
  JX_HWND prev;
  {
    Jx_MutexLock g(g_windowMu);
    // Null is refused here; giving up the capture is done with JxPortReleaseCapture.
    if (!FindLocked(hwnd)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    prev = g_capture;
    if (prev == hwnd) return prev;
    old = FindLocked(prev);
    g_capture = hwnd;
  }
  // Only the window that loses the capture is told; the new holder gets no notice.
  if (old) Notify(old, JX_WM_CAPTURECHANGED, 0, static_cast<int64_t>(WindowKey(hwnd)));
  return prev;
}

bool JxPortReleaseCapture() {
  std::shared_ptr<WndRec> old;
  {
    Jx_MutexLock g(g_windowMu);
    old = FindLocked(g_capture);
    g_capture = nullptr;
  }
  if (old) Notify(old, JX_WM_CAPTURECHANGED, 0, 0);
  return true;
}

JX_HWND JxPortGetCapture() {
  Jx_MutexLock g(g_windowMu);
  return g_capture;
}

void JxPortFlushWindows() {
  Jx_MutexLock g(g_windowMu);
  // Makes the default choice of back end if there is none yet.
  if (Jx_PortWndBackend* backend = WindowBackend()) backend->Flush();
}

bool JxPortWndRequestFrame(JX_HWND hwnd, uint32_t msg, uint64_t wParam) {
  void* native = JxPortWndNative(hwnd);
  Jx_PortWndBackend* backend = native ? JxPortWndBackendInUse() : nullptr;
  return backend && backend->RunsToolkitOnThisThread() && backend->RequestFrame(native, msg, wParam);
}

// --- Called by the back ends ------------------------------------------------

std::shared_ptr<Jx_PortPresented> JxPortWndPresented(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->presented : nullptr;
}

Jx_PortWndBackend* JxPortWndBackendInUse() {
  Jx_MutexLock g(g_windowMu);
  return WindowBackend();
}

void* JxPortWndNative(JX_HWND hwnd) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  // Null as soon as destruction has begun, although the native window still exists then.
  return w && !w->destroying ? w->native : nullptr;
}

void JxPortWndPresentedChanged(JX_HWND hwnd, const Jx_PortWndRect& rect) {
  Jx_PortWndBackend* backend;
  {
    Jx_MutexLock g(g_windowMu);
    // Only reads the current back end: unlike JxPortWndBackendInUse it does not make one. The
    // pointer is copied so that Presented runs without the window lock.
    backend = g_backend;
  }
  if (backend) backend->Presented(hwnd, rect);
}

void JxPortWndNativePaint(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  // Goes straight to the procedure rather than through the queue, hence the thread test: a paint
  // request on any thread but the owner's is ignored.
  if (w && !IsDestroying(*w) && OnOwnerThread(*w)) CallProc(w, JX_WM_PAINT, 0, 0);
}

bool JxPortRegisterDropTarget(JX_HWND hwnd, Jx_PortDropHandler handler, void* user) {
  void* native = JxPortWndNative(hwnd);
  // A window without a native side cannot take drops. A native side also proves that a back end
  // exists, so g_backend needs no test of its own.
  if (!native || !handler) return false;
  return g_backend->SetDropTarget(native, hwnd, handler, user);
}

void JxPortRevokeDropTarget(JX_HWND hwnd) {
  // A null handler is how the back end is told to remove the target.
  if (void* native = JxPortWndNative(hwnd)) g_backend->SetDropTarget(native, hwnd, nullptr, nullptr);
}

uint32_t JxPortDropEffectOfKeys(uint64_t keys) {
  // Both keys are tested first, as the test for Ctrl alone would also match and turn a link into a
  // copy. Shift alone, or no key, means move.
  if ((keys & JX_MK_CONTROL) && (keys & JX_MK_SHIFT)) return JX_DROPEFFECT_LINK;
  if (keys & JX_MK_CONTROL) return JX_DROPEFFECT_COPY;
  return JX_DROPEFFECT_MOVE;
}
