// Window table, per-thread message queues, timers and dispatch; the native
// side is the back end's (jx_port_window_gtk.cpp, jx_port_window_headless.cpp).
//
// Locks: g_windowMu guards the window table, the classes, the registered names and
// the focus, activation and capture state; each queue's mu guards that
// queue. g_windowMu is taken before a queue's mu, never after. No lock is held
// while a window procedure or timer callback runs.
#include "port/jx_port_window.h"

#include "port/jx_port_oleacc.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "port/jx_port_error.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_window_backend.h"
#include "port/jx_port_webview.h"
#include "port/jx_port_windowsubclass.h"

namespace {

enum : uint32_t { kErrorClassAlreadyExists = 1410 };

struct ThreadQueue;

struct SentItem {
  JX_HWND hwnd = nullptr;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  int64_t result = 0;
  bool done = false;
  bool failed = false;
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  JX_HWND hwnd = nullptr;
  uint64_t id = 0;
  uint32_t interval = 0;
  uint64_t due = 0;
  Jx_PortTimerProc proc = nullptr;
};

struct ThreadQueue {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t threadId = 0;
  bool alive = true;
  bool refuseSends = false;
  std::deque<Jx_PortMsg> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<JX_HWND> dirty;  // windows with a pending paint, in order
  // Producers waiting for room in `posted` (JxPortPostMessageWaiting): woken
  // when a message leaves it, when the queue or a window ends, on a cancel.
  std::condition_variable room;
  int roomWaiters = 0;
};

struct ClassRec {
  std::u16string name;
  Jx_PortWndProc proc = nullptr;
  int extraBytes = 0;
  bool hasBackground = false;
  uint32_t background = 0;
};

// A window's position and size at one moment.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};

struct WndRec {
  JX_HWND handle = nullptr;
  const ClassRec* cls = nullptr;
  std::shared_ptr<ThreadQueue> queue;
  JX_HWND parent = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  std::vector<int64_t> extra;
  std::u16string text;
  void* native = nullptr;
  uint32_t cursor = JX_IDC_ARROW;
  std::vector<Jx_PortWndRect> shape;
  std::shared_ptr<Jx_PortPresented> presented = std::make_shared<Jx_PortPresented>();
  bool iconic = false;
  bool zoomed = false;
  bool topmost = false;
  bool urgent = false;
  // The track sizes the toolkit window was last given, and the rectangle
  // a maximised window goes back to.
  int minWidth = 0, minHeight = 0, maxWidth = JX_PORT_MAX_TRACK, maxHeight = JX_PORT_MAX_TRACK;
  bool hasNormal = false;
  Placement normal;
  // A procedure put in place of the class's (null: the class's), and the
  // window's named values (both changed under g_windowMu).
  std::atomic<Jx_PortWndProc> proc{nullptr};
  std::map<std::u16string, void*> props;
  bool removed = false;  // out of the table (set under queue->mu)
};

std::mutex g_windowMu;
std::unordered_map<uintptr_t, std::shared_ptr<WndRec>> g_windowWindows;
std::vector<std::unique_ptr<ClassRec>> g_classes;
// Made on first use: the core library registers a message while it loads,
// perhaps before this file's other objects are made.
std::map<std::u16string, uint32_t>& MessageNames() {
  static std::map<std::u16string, uint32_t> names;
  return names;
}
std::unordered_map<uint64_t, std::weak_ptr<ThreadQueue>> g_queues;
uintptr_t g_nextHandle = 0x10010;
uint64_t g_nextThreadTimer = 0x7F00;
JX_HWND g_focus = nullptr, g_active = nullptr, g_capture = nullptr;
Jx_PortWndBackend* g_backend = nullptr;
int g_backendKind = -1;
std::atomic<uint64_t> g_nextThreadId{1};

// Moved forward by tests (JxPortAdvanceClock).
std::atomic<uint64_t> g_clockOffsetMs{0};

uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u +
         g_clockOffsetMs.load(std::memory_order_relaxed);
}

// The queue of the calling thread, made on first use; when the thread ends
// its queue ends: later posts fail and waiting senders are released.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder();
};
thread_local QueueHolder t_queue;
thread_local uint64_t t_threadId = 0;

uint64_t ThreadId() {
  if (!t_threadId) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

std::shared_ptr<ThreadQueue> MyQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = ThreadId();
    std::lock_guard<std::mutex> g(g_windowMu);
    g_queues[q->threadId] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

// REQUIRES: q.mu held. Wakes the producers waiting for room to look again.
void WakeRoomWaiters(ThreadQueue& q) {
  if (q.roomWaiters > 0) q.room.notify_all();
}

void Complete(const std::shared_ptr<SentItem>& item, int64_t result, bool failed) {
  std::lock_guard<std::mutex> g(item->sender->mu);
  item->result = result;
  item->failed = failed;
  item->done = true;
  item->sender->cv.notify_all();
}

QueueHolder::~QueueHolder() {
  if (!q) return;
  std::deque<std::shared_ptr<SentItem>> pending;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    g_queues.erase(q->threadId);
    std::lock_guard<std::mutex> lq(q->mu);
    q->alive = false;
    pending.swap(q->sent);
    q->posted.clear();
    q->timers.clear();
    WakeRoomWaiters(*q);
  }
  for (auto& item : pending) Complete(item, 0, true);
}

Jx_PortWndBackend* WindowBackend() {
  // REQUIRES: g_windowMu held.
  if (!g_backend) {
    g_backend = JxPortMakeGtkBackend();
    g_backendKind = JX_PORT_WND_GTK;
    if (!g_backend) {
      g_backend = JxPortMakeHeadlessBackend();
      g_backendKind = JX_PORT_WND_HEADLESS;
    }
  }
  return g_backend;
}

void Wake(ThreadQueue* q) {
  q->cv.notify_all();
  if (g_backend) g_backend->Wake();
}

JX_HWND ToHandle(uintptr_t v) { return reinterpret_cast<JX_HWND>(v); }
uintptr_t WindowKey(JX_HWND h) { return reinterpret_cast<uintptr_t>(h); }

// REQUIRES: g_windowMu held.
std::shared_ptr<WndRec> FindLocked(JX_HWND hwnd) {
  auto it = g_windowWindows.find(WindowKey(hwnd));
  return it == g_windowWindows.end() ? nullptr : it->second;
}

std::shared_ptr<WndRec> WindowFind(JX_HWND hwnd) {
  std::lock_guard<std::mutex> g(g_windowMu);
  return FindLocked(hwnd);
}

std::shared_ptr<WndRec> FindOrError(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (!w) JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

int64_t CallProc(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam) {
  const Jx_PortWndProc replaced = w->proc.load();
  return (replaced ? replaced : w->cls->proc)(w->handle, msg, wParam, lParam);
}

int64_t PackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

bool OnOwnerThread(const WndRec& w) { return w.queue->threadId == ThreadId(); }

// Sends when on the owner thread; otherwise the message is sent across.
int64_t Notify(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (OnOwnerThread(*w)) return CallProc(w, msg, wParam, lParam);
  return JxPortSendMessage(w->handle, msg, wParam, lParam);
}

bool Matches(const Jx_PortMsg& m, JX_HWND hwnd, uint32_t min, uint32_t max) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool InRange(uint32_t msg, uint32_t min, uint32_t max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// Runs one message sent to this thread; false when none waits.
bool RunOneSent(const std::shared_ptr<ThreadQueue>& q) {
  std::shared_ptr<SentItem> item;
  {
    std::lock_guard<std::mutex> g(q->mu);
    if (q->sent.empty()) return false;
    item = q->sent.front();
    q->sent.pop_front();
  }
  auto w = WindowFind(item->hwnd);
  if (!w) {
    Complete(item, 0, true);
    return true;
  }
  Complete(item, CallProc(w, item->msg, item->wParam, item->lParam), false);
  return true;
}

// One pass over the queue. 1: msg filled; 0: nothing; the wait in *waitMs.
int Look(const std::shared_ptr<ThreadQueue>& q, Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max,
         bool remove, int* waitMs) {
  while (RunOneSent(q)) {
  }
  if (g_backend && g_backend->RunsToolkitOnThisThread()) g_backend->Pump(false, 0);
  while (RunOneSent(q)) {
  }
  std::lock_guard<std::mutex> g(q->mu);
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!Matches(*it, hwnd, min, max)) continue;
    *msg = *it;
    if (remove) {
      q->posted.erase(it);
      WakeRoomWaiters(*q);
    }
    return 1;
  }
  if (q->quit && InRange(JX_WM_QUIT, min, max)) {
    *msg = Jx_PortMsg();
    msg->message = JX_WM_QUIT;
    msg->wParam = static_cast<uint64_t>(q->quitCode);
    msg->time = static_cast<uint32_t>(NowMs());
    if (remove) q->quit = false;
    return 1;
  }
  if (InRange(JX_WM_PAINT, min, max)) {
    for (auto it = q->dirty.begin(); it != q->dirty.end(); ++it) {
      if (hwnd && *it != hwnd) continue;
      *msg = Jx_PortMsg();
      msg->hwnd = *it;
      msg->message = JX_WM_PAINT;
      msg->time = static_cast<uint32_t>(NowMs());
      if (remove) q->dirty.erase(it);
      return 1;
    }
  }
  const uint64_t now = NowMs();
  uint64_t next = UINT64_MAX;
  if (InRange(JX_WM_TIMER, min, max)) {
    for (auto& t : q->timers) {
      if (hwnd && t.hwnd != hwnd) continue;
      if (t.due <= now) {
        *msg = Jx_PortMsg();
        msg->hwnd = t.hwnd;
        msg->message = JX_WM_TIMER;
        msg->wParam = t.id;
        msg->lParam = reinterpret_cast<int64_t>(t.proc);
        msg->time = static_cast<uint32_t>(now);
        if (remove) t.due = now + t.interval;
        return 1;
      }
      if (t.due < next) next = t.due;
    }
  }
  *waitMs = next == UINT64_MAX ? -1 : static_cast<int>(next - now);
  return 0;
}

void WaitForMore(const std::shared_ptr<ThreadQueue>& q, int waitMs) {
  if (g_backend && g_backend->RunsToolkitOnThisThread()) {
    {
      std::lock_guard<std::mutex> g(q->mu);
      if (!q->sent.empty() || !q->posted.empty() || q->quit) return;
    }
    g_backend->Pump(true, waitMs);
    return;
  }
  std::unique_lock<std::mutex> g(q->mu);
  auto ready = [&] { return !q->sent.empty() || !q->posted.empty() || q->quit || !q->dirty.empty(); };
  if (waitMs < 0)
    q->cv.wait(g, ready);
  else
    q->cv.wait_for(g, std::chrono::milliseconds(waitMs), ready);
}

// REQUIRES: q->mu held.
// `overLimit`: a full queue takes the message all the same.
bool PostLocked(const std::shared_ptr<ThreadQueue>& q, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam,
                bool overLimit = false) {
  if (!q->alive) {
    JxPortSetLastError(JX_ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (!overLimit && static_cast<int>(q->posted.size()) >= JX_PORT_QUEUE_LIMIT) {
    JxPortSetLastError(JX_ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  Jx_PortMsg m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<uint32_t>(NowMs());
  q->posted.push_back(m);
  Wake(q.get());
  return true;
}

bool PostTo(const std::shared_ptr<ThreadQueue>& q, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> g(q->mu);
  return PostLocked(q, hwnd, msg, wParam, lParam);
}

// ---- size limits
Placement PlacementOf(const std::shared_ptr<WndRec>& w) {
  std::lock_guard<std::mutex> g(g_windowMu);
  Placement p;
  p.x = w->x;
  p.y = w->y;
  p.width = w->width;
  p.height = w->height;
  return p;
}

bool TakesLimits(const WndRec& w) { return !(w.style & JX_WS_CHILD) && (w.style & JX_WS_THICKFRAME); }

int ClampTrack(int32_t v) { return v < 0 ? 0 : v > JX_PORT_MAX_TRACK ? JX_PORT_MAX_TRACK : v; }

// The monitor nearest to the rectangle's centre.
bool MonitorOf(int x, int y, int width, int height, Jx_PortWndRect* monitor, Jx_PortWndRect* work) {
  Jx_PortWndBackend* backend;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    backend = g_backend;
  }
  return backend && backend->MonitorAt(x + width / 2, y + height / 2, monitor, work);
}

// The defaults, then what the window procedure made of them; the track
// sizes kept within 0..JX_PORT_MAX_TRACK.
Jx_PortMinMaxInfo AskLimits(const std::shared_ptr<WndRec>& w) {
  const Placement p = PlacementOf(w);
  Jx_PortMinMaxInfo info;
  Jx_PortWndRect monitor, work;
  if (MonitorOf(p.x, p.y, p.width, p.height, &monitor, &work)) {
    info.ptMaxSize = Jx_PortPoint{work.right - work.left, work.bottom - work.top};
    info.ptMaxPosition = Jx_PortPoint{work.left - monitor.left, work.top - monitor.top};
  } else {
    info.ptMaxSize = Jx_PortPoint{p.width, p.height};
  }
  info.ptMaxTrackSize = Jx_PortPoint{JX_PORT_MAX_TRACK, JX_PORT_MAX_TRACK};
  Notify(w, JX_WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  info.ptMinTrackSize = Jx_PortPoint{ClampTrack(info.ptMinTrackSize.x), ClampTrack(info.ptMinTrackSize.y)};
  info.ptMaxTrackSize = Jx_PortPoint{ClampTrack(info.ptMaxTrackSize.x), ClampTrack(info.ptMaxTrackSize.y)};
  return info;
}

// Asks a window that takes size limits for them, gives the toolkit window
// the new ones and keeps the size inside them (the minimum wins).
void ApplyLimits(const std::shared_ptr<WndRec>& w, int* width, int* height) {
  if (!TakesLimits(*w) || w->destroying) return;
  const Jx_PortMinMaxInfo info = AskLimits(w);
  const int minW = info.ptMinTrackSize.x, minH = info.ptMinTrackSize.y;
  const int maxW = info.ptMaxTrackSize.x, maxH = info.ptMaxTrackSize.y;
  void* nat = nullptr;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (w->minWidth != minW || w->minHeight != minH || w->maxWidth != maxW || w->maxHeight != maxH) {
      w->minWidth = minW;
      w->minHeight = minH;
      w->maxWidth = maxW;
      w->maxHeight = maxH;
      nat = w->native;
    }
  }
  if (nat) g_backend->SetSizeLimits(nat, minW, minH, maxW, maxH);
  if (*width > maxW) *width = maxW;
  if (*width < minW) *width = minW;
  if (*height > maxH) *height = maxH;
  if (*height < minH) *height = minH;
}

// `native`: the toolkit window is asked for the rectangle; a size the
// limits corrected is given to it in any case. `forceSize` sends WM_SIZE
// even when the size stayed (a change of the maximised state).
void SetRect(const std::shared_ptr<WndRec>& w, int x, int y, int width, int height, bool native,
             bool forceSize = false) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const int askedWidth = width, askedHeight = height;
  bool maximised;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    maximised = w->zoomed;
  }
  // A maximised window takes the size its limits gave it then.
  if (!maximised) ApplyLimits(w, &width, &height);
  const bool corrected = width != askedWidth || height != askedHeight;
  bool moved, sized, zoomed;
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    moved = w->x != x || w->y != y;
    sized = w->width != width || w->height != height;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    nat = w->native;
    zoomed = w->zoomed;
  }
  if (nat && ((native && (moved || sized)) || corrected)) g_backend->SetGeometry(nat, x, y, width, height);
  if (moved) Notify(w, JX_WM_MOVE, 0, PackPoint(x, y));
  if (sized || forceSize)
    Notify(w, JX_WM_SIZE, zoomed ? JX_SIZE_MAXIMIZED : JX_SIZE_RESTORED, PackPoint(width, height));
}

// Maximising places a top-level window by its size limits; restoring gives
// it the rectangle it had before.
void PlaceMaximised(const std::shared_ptr<WndRec>& w) {
  if (w->style & JX_WS_CHILD) return;
  const Placement p = PlacementOf(w);
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (!w->hasNormal) {
      w->hasNormal = true;
      w->normal = p;
    }
  }
  Jx_PortWndRect monitor, work;
  const bool onMonitor = MonitorOf(p.x, p.y, p.width, p.height, &monitor, &work);
  const Jx_PortMinMaxInfo info = AskLimits(w);
  const int left = onMonitor ? monitor.left + info.ptMaxPosition.x : p.x;
  const int top = onMonitor ? monitor.top + info.ptMaxPosition.y : p.y;
  SetRect(w, left, top, info.ptMaxSize.x > 0 ? info.ptMaxSize.x : p.width,
          info.ptMaxSize.y > 0 ? info.ptMaxSize.y : p.height, true, true);
}

void PlaceRestored(const std::shared_ptr<WndRec>& w) {
  Placement p;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (!w->hasNormal) return;
    w->hasNormal = false;
    p = w->normal;
  }
  SetRect(w, p.x, p.y, p.width, p.height, true, true);
}

void SetVisible(const std::shared_ptr<WndRec>& w, bool show, bool activate) {
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (w->visible == show) return;
    w->visible = show;
    nat = w->native;
  }
  Notify(w, JX_WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (show && TakesLimits(*w)) {
    // The limits as the window has them now, before the user sees it.
    const Placement p = PlacementOf(w);
    SetRect(w, p.x, p.y, p.width, p.height, true);
  }
  if (nat) g_backend->Show(nat, show, activate);
  if (show) JxPortInvalidateRect(w->handle, nullptr);
}

}  // namespace

bool JxPortWndSetBackend(int backend) {
  std::lock_guard<std::mutex> g(g_windowMu);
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
  std::lock_guard<std::mutex> g(g_windowMu);
  WindowBackend();
  return g_backendKind;
}

bool JxPortWndHasToolkit() { return JxPortWndGetBackend() == JX_PORT_WND_GTK; }

bool JxPortWndOnToolkitThread() {
  std::lock_guard<std::mutex> g(g_windowMu);
  return WindowBackend()->RunsToolkitOnThisThread();
}

void* JxPortWndToolkitWindow(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (!w || !w->native) return nullptr;
  std::lock_guard<std::mutex> g(g_windowMu);
  return g_backend ? g_backend->ToolkitWindow(w->native) : nullptr;
}

void* JxPortWndToolkitHolder(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (!w || !w->native || !g_backend || !g_backend->RunsToolkitOnThisThread()) return nullptr;
  return g_backend->ToolkitHolder(w->native);
}

uint64_t JxPortGetForeignWindowId(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (!w || !w->native || !g_backend || !g_backend->RunsToolkitOnThisThread()) return 0;
  return g_backend->ForeignWindowId(w->native);
}

uint32_t JxPortGetTickCount() { return static_cast<uint32_t>(NowMs()); }
uint64_t JxPortGetCurrentThreadId() { return ThreadId(); }

uint32_t JxPortRegisterWindowMessage(const char16_t* name) {
  if (!name || !*name) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(g_windowMu);
  std::map<std::u16string, uint32_t>& names = MessageNames();
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  const uint32_t id = 0xC000u + static_cast<uint32_t>(names.size());
  if (id > 0xFFFFu) return 0;
  names.emplace(name, id);
  return id;
}

bool JxPortRegisterClass(const Jx_PortWndClass& cls) {
  if (!cls.name || !*cls.name || !cls.proc || cls.extraBytes < 0) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> g(g_windowMu);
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
  auto q = MyQueue();
  auto w = std::make_shared<WndRec>();
  Jx_PortNativeInfo info;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    WindowBackend();
    for (auto& c : g_classes) {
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
    w->style = style & ~JX_WS_VISIBLE;
    w->exStyle = exStyle;
    w->x = x;
    w->y = y;
    w->width = width < 0 ? 0 : width;
    w->height = height < 0 ? 0 : height;
    w->enabled = (style & JX_WS_DISABLED) == 0;
    w->extra.assign(static_cast<size_t>((w->cls->extraBytes + 7) / 8), 0);
    if (title) w->text = title;
    g_windowWindows[WindowKey(w->handle)] = w;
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
    int width = info.width, height = info.height;
    ApplyLimits(w, &width, &height);
    std::lock_guard<std::mutex> g(g_windowMu);
    w->width = info.width = width;
    w->height = info.height = height;
  }
  // Child windows and windows of other threads than the toolkit's live
  // without a native side.
  if (!(style & JX_WS_CHILD)) {
    void* nat = g_backend->CreateNative(w->handle, info);
    int minW, minH, maxW, maxH;
    {
      std::lock_guard<std::mutex> g(g_windowMu);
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
    std::lock_guard<std::mutex> g(g_windowMu);
    w->native = nat;
  }
  if (CallProc(w, JX_WM_CREATE, 0, 0) == -1) {
    JxPortDestroyWindow(w->handle);
    return nullptr;
  }
  if (style & JX_WS_VISIBLE) SetVisible(w, true, true);
  return w->handle;
}

bool JxPortDestroyWindow(JX_HWND hwnd) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  if (!OnOwnerThread(*w)) {
    JxPortSetLastError(JX_ERROR_ACCESS_DENIED);
    return false;
  }
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (w->destroying) return true;
    w->destroying = true;
  }
  void* nat = w->native;
  if (nat && w->visible) g_backend->Show(nat, false, false);
  CallProc(w, JX_WM_DESTROY, 0, 0);
  std::vector<JX_HWND> children;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    for (auto& [k, c] : g_windowWindows) {
      if (c->parent == hwnd) children.push_back(c->handle);
    }
  }
  for (JX_HWND c : children) JxPortDestroyWindow(c);
  CallProc(w, JX_WM_NCDESTROY, 0, 0);
  JxPortImeForget(hwnd);
  std::vector<std::shared_ptr<SentItem>> unsent;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    g_windowWindows.erase(WindowKey(hwnd));
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_active == hwnd) g_active = nullptr;
    if (g_capture == hwnd) g_capture = nullptr;
    w->native = nullptr;
    std::lock_guard<std::mutex> lq(w->queue->mu);
    auto& posted = w->queue->posted;
    for (auto it = posted.begin(); it != posted.end();) it = it->hwnd == hwnd ? posted.erase(it) : it + 1;
    // Producers waiting to post to this window give up.
    w->removed = true;
    WakeRoomWaiters(*w->queue);
    auto& timers = w->queue->timers;
    for (auto it = timers.begin(); it != timers.end();) it = it->hwnd == hwnd ? timers.erase(it) : it + 1;
    auto& dirty = w->queue->dirty;
    for (auto it = dirty.begin(); it != dirty.end();) it = *it == hwnd ? dirty.erase(it) : it + 1;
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
  for (auto& item : unsent) Complete(item, 0, true);
  if (nat) g_backend->DestroyNative(nat);
  return true;
}

bool JxPortIsWindow(JX_HWND hwnd) { return WindowFind(hwnd) != nullptr; }

uint64_t JxPortGetWindowThreadId(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->queue->threadId : 0;
}

JX_HWND JxPortGetParent(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->parent : nullptr;
}

int64_t JxPortGetWindowLongPtr(JX_HWND hwnd, int offset) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (offset == JX_GWL_STYLE)
    return w->style | (w->visible ? uint32_t{JX_WS_VISIBLE} : 0u) | (w->enabled ? 0u : uint32_t{JX_WS_DISABLED});
  if (offset == JX_GWL_EXSTYLE) return w->exStyle;
  if (offset < 0 || offset % 8 || static_cast<size_t>(offset / 8) >= w->extra.size()) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return 0;
  }
  return w->extra[static_cast<size_t>(offset / 8)];
}

int64_t JxPortSetWindowLongPtr(JX_HWND hwnd, int offset, int64_t value) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  int64_t old;
  if (offset == JX_GWL_STYLE) {
    old = w->style;
    w->style = static_cast<uint32_t>(value) & ~(JX_WS_VISIBLE | JX_WS_DISABLED);
  } else if (offset == JX_GWL_EXSTYLE) {
    old = w->exStyle;
    w->exStyle = static_cast<uint32_t>(value);
    const bool layered = (w->exStyle & JX_WS_EX_LAYERED) != 0;
    if (w->native && layered != ((old & JX_WS_EX_LAYERED) != 0)) g_backend->SetLayered(w->native, layered);
  } else if (offset < 0 || offset % 8 || static_cast<size_t>(offset / 8) >= w->extra.size()) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return 0;
  } else {
    old = w->extra[static_cast<size_t>(offset / 8)];
    w->extra[static_cast<size_t>(offset / 8)] = value;
  }
  return old;
}

Jx_PortWndProc JxPortGetWindowProc(JX_HWND hwnd) {
  auto w = FindOrError(hwnd);
  if (!w) return nullptr;
  const Jx_PortWndProc replaced = w->proc.load();
  return replaced ? replaced : w->cls->proc;
}

Jx_PortWndProc JxPortSetWindowProc(JX_HWND hwnd, Jx_PortWndProc proc) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!proc) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Jx_PortWndProc old = w->proc.exchange(proc);
  return old ? old : w->cls->proc;
}

int64_t JxPortCallWindowProc(Jx_PortWndProc proc, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

bool JxPortSetProp(JX_HWND hwnd, const char16_t* name, void* value) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!name || !*name) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  w->props[name] = value;
  return true;
}

void* JxPortGetProp(JX_HWND hwnd, const char16_t* name) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

void* JxPortRemoveProp(JX_HWND hwnd, const char16_t* name) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  void* value = it->second;
  w->props.erase(it);
  return value;
}

bool JxPortPostMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (!hwnd) return PostTo(MyQueue(), nullptr, msg, wParam, lParam);
  auto w = FindOrError(hwnd);
  if (!w) return false;
  return PostTo(w->queue, hwnd, msg, wParam, lParam);
}

void Jx_PortPostCancel::Cancel() {
  m_canceled.store(true);
  // The flag is read under a queue's lock before its producers wait: taking
  // each lock after setting it and then waking cannot miss a waiter.
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    for (auto& [id, weak] : g_queues)
      if (auto q = weak.lock()) queues.push_back(std::move(q));
  }
  for (auto& q : queues) {
    std::lock_guard<std::mutex> lq(q->mu);
    WakeRoomWaiters(*q);
  }
}

bool JxPortPostMessageWaiting(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam,
                              const Jx_PortPostCancel* cancel) {
  if (!hwnd) {
    const std::shared_ptr<ThreadQueue> mine = MyQueue();
    std::lock_guard<std::mutex> g(mine->mu);
    return PostLocked(mine, nullptr, msg, wParam, lParam, true);
  }
  auto w = FindOrError(hwnd);
  if (!w) return false;
  const std::shared_ptr<ThreadQueue>& q = w->queue;
  std::unique_lock<std::mutex> g(q->mu);
  // The owner thread would wait for itself, and refusing would lose the
  // message: its own posts go in beyond the limit. They come from work the
  // thread does itself, so they cannot outrun it the way another thread's can.
  if (OnOwnerThread(*w)) return PostLocked(q, hwnd, msg, wParam, lParam, true);
  for (;;) {
    if (w->removed) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (cancel && cancel->IsCanceled()) {
      JxPortSetLastError(JX_ERROR_OPERATION_ABORTED);
      return false;
    }
    if (!q->alive || static_cast<int>(q->posted.size()) < JX_PORT_QUEUE_LIMIT)
      return PostLocked(q, hwnd, msg, wParam, lParam);
    ++q->roomWaiters;
    q->room.wait(g);
    --q->roomWaiters;
  }
}

bool JxPortPostThreadMessage(uint64_t threadId, uint32_t msg, uint64_t wParam, int64_t lParam) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    auto it = g_queues.find(threadId);
    if (it != g_queues.end()) q = it->second.lock();
  }
  if (!q) {
    JxPortSetLastError(JX_ERROR_INVALID_THREAD_ID);
    return false;
  }
  return PostTo(q, nullptr, msg, wParam, lParam);
}

int64_t JxPortSendMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  auto w = FindOrError(hwnd);
  if (!w) return 0;
  if (OnOwnerThread(*w)) return CallProc(w, msg, wParam, lParam);
  auto me = MyQueue();
  auto item = std::make_shared<SentItem>();
  item->hwnd = hwnd;
  item->msg = msg;
  item->wParam = wParam;
  item->lParam = lParam;
  item->sender = me;
  {
    // The window is looked up again under the queue's lock, so that a send
    // is either queued before the window goes (and then released by
    // DestroyWindow) or refused.
    std::lock_guard<std::mutex> g(g_windowMu);
    std::lock_guard<std::mutex> lq(w->queue->mu);
    if (!FindLocked(hwnd)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!w->queue->alive || w->queue->refuseSends) {
      JxPortSetLastError(JX_ERROR_INVALID_THREAD_ID);
      return 0;
    }
    w->queue->sent.push_back(item);
    Wake(w->queue.get());
  }
  for (;;) {
    // Messages sent to this thread meanwhile run here, so that two threads
    // sending to each other do not wait for ever.
    while (RunOneSent(me)) {
    }
    std::unique_lock<std::mutex> g(me->mu);
    if (item->done) break;
    me->cv.wait(g, [&] { return item->done || !me->sent.empty(); });
    if (item->done) break;
  }
  if (item->failed) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return item->result;
}

void JxPortRefuseSends(bool refuse) {
  auto q = MyQueue();
  std::deque<std::shared_ptr<SentItem>> pending;
  {
    std::lock_guard<std::mutex> g(q->mu);
    q->refuseSends = refuse;
    if (refuse) pending.swap(q->sent);
  }
  for (auto& item : pending) Complete(item, 0, true);
}

void JxPortPostQuitMessage(int code) {
  auto q = MyQueue();
  std::lock_guard<std::mutex> g(q->mu);
  q->quit = true;
  q->quitCode = code;
  Wake(q.get());
}

int JxPortGetMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max) {
  if (hwnd && !FindOrError(hwnd)) return -1;
  auto q = MyQueue();
  for (;;) {
    int waitMs = -1;
    if (Look(q, msg, hwnd, min, max, true, &waitMs)) return msg->message == JX_WM_QUIT ? 0 : 1;
    if (hwnd && !JxPortIsWindow(hwnd)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    WaitForMore(q, waitMs);
  }
}

bool JxPortPeekMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max, uint32_t remove) {
  int waitMs = 0;
  return Look(MyQueue(), msg, hwnd, min, max, (remove & JX_PM_REMOVE) != 0, &waitMs) != 0;
}

bool JxPortTranslateMessage(const Jx_PortMsg*) { return false; }

int64_t JxPortDispatchMessage(const Jx_PortMsg* msg) {
  if (!msg) return 0;
  if (msg->message == JX_WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<Jx_PortTimerProc>(msg->lParam);
    // A callback of a timer killed since runs no more.
    auto q = MyQueue();
    bool live = false;
    {
      std::lock_guard<std::mutex> g(q->mu);
      for (auto& t : q->timers) live = live || (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc);
    }
    if (live) proc(msg->hwnd, JX_WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto w = WindowFind(msg->hwnd);
  if (!w || !OnOwnerThread(*w)) return 0;
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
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
      int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      if (!JxPortClientToScreen(hwnd, &x, &y)) return 0;
      return JxPortSendMessage(hwnd, JX_WM_CONTEXTMENU, reinterpret_cast<uint64_t>(hwnd), PackPoint(x, y));
    }
    default:
      return 0;
  }
}

void JxPortAdvanceClock(uint32_t ms) { g_clockOffsetMs.fetch_add(ms, std::memory_order_relaxed); }

uint64_t JxPortSetTimer(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = FindOrError(hwnd);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = MyQueue();
    std::lock_guard<std::mutex> g(g_windowMu);
    id = g_nextThreadTimer++;
  }
  if (elapse < 10) elapse = 10;
  std::lock_guard<std::mutex> g(q->mu);
  Timer t;
  t.hwnd = hwnd;
  t.id = id;
  t.interval = elapse;
  t.due = NowMs() + elapse;
  t.proc = proc;
  bool replaced = false;
  for (auto& old : q->timers) {
    if (old.hwnd == hwnd && old.id == id) {
      old = t;
      replaced = true;
    }
  }
  if (!replaced) q->timers.push_back(t);
  Wake(q.get());
  return id;
}

bool JxPortKillTimer(JX_HWND hwnd, uint64_t id) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = FindOrError(hwnd);
    if (!w) return false;
    q = w->queue;
  } else {
    q = MyQueue();
  }
  std::lock_guard<std::mutex> g(q->mu);
  for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      q->timers.erase(it);
      return true;
    }
  }
  return false;
}

bool JxPortShowWindow(JX_HWND hwnd, int cmd) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  const bool was = w->visible;
  SetVisible(w, cmd != JX_SW_HIDE,
             cmd != JX_SW_SHOWNA && cmd != JX_SW_HIDE && cmd != JX_SW_SHOWNOACTIVATE && cmd != JX_SW_MINIMIZE);
  if (cmd == JX_SW_MINIMIZE || cmd == JX_SW_MAXIMIZE || cmd == JX_SW_RESTORE) {
    void* nat;
    bool wasZoomed;
    {
      std::lock_guard<std::mutex> g(g_windowMu);
      wasZoomed = w->zoomed;
      w->iconic = cmd == JX_SW_MINIMIZE;
      w->zoomed = cmd == JX_SW_MAXIMIZE;
      nat = w->native;
    }
    if (cmd == JX_SW_MAXIMIZE && !wasZoomed) PlaceMaximised(w);
    if (cmd == JX_SW_RESTORE) PlaceRestored(w);
    if (nat) g_backend->SetState(nat, cmd);
  }
  return was;
}

bool JxPortIsIconic(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  std::lock_guard<std::mutex> g(g_windowMu);
  return w && w->iconic;
}

bool JxPortIsZoomed(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  std::lock_guard<std::mutex> g(g_windowMu);
  return w && w->zoomed;
}

bool JxPortSetWindowTopmost(JX_HWND hwnd, bool topmost) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    w->topmost = topmost;
    nat = w->native;
  }
  if (nat) g_backend->SetTopmost(nat, topmost);
  return true;
}

bool JxPortSetWindowUrgent(JX_HWND hwnd, bool urgent) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    w->urgent = urgent;
    nat = w->native;
  }
  if (nat) g_backend->SetUrgent(nat, urgent);
  return true;
}

bool JxPortIsWindowUrgent(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  std::lock_guard<std::mutex> g(g_windowMu);
  return w && w->urgent;
}

bool JxPortIsWindowTopmost(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  std::lock_guard<std::mutex> g(g_windowMu);
  return w && w->topmost;
}

bool JxPortIsWindowVisible(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w && w->visible;
}

bool JxPortMoveWindow(JX_HWND hwnd, int x, int y, int width, int height, bool) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  SetRect(w, x, y, width, height, true);
  return true;
}

bool JxPortSetWindowPos(JX_HWND hwnd, JX_HWND, int x, int y, int width, int height, uint32_t flags) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  if (flags & JX_SWP_NOMOVE) {
    x = w->x;
    y = w->y;
  }
  if (flags & JX_SWP_NOSIZE) {
    width = w->width;
    height = w->height;
  }
  SetRect(w, x, y, width, height, true);
  if (flags & JX_SWP_SHOWWINDOW) SetVisible(w, true, !(flags & JX_SWP_NOACTIVATE));
  if (flags & JX_SWP_HIDEWINDOW) SetVisible(w, false, false);
  return true;
}

bool JxPortGetWindowRect(JX_HWND hwnd, Jx_PortWndRect* rect) {
  int x = 0, y = 0;
  if (!rect || !JxPortClientToScreen(hwnd, &x, &y)) return false;
  auto w = WindowFind(hwnd);
  if (!w) return false;
  rect->left = x;
  rect->top = y;
  rect->right = x + w->width;
  rect->bottom = y + w->height;
  return true;
}

bool JxPortGetClientRect(JX_HWND hwnd, Jx_PortWndRect* rect) {
  auto w = FindOrError(hwnd);
  if (!w || !rect) return false;
  *rect = Jx_PortWndRect();
  rect->right = w->width;
  rect->bottom = w->height;
  return true;
}

bool JxPortClientToScreen(JX_HWND hwnd, int* x, int* y) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  for (int depth = 0; w && depth < 64; ++depth) {
    *x += w->x;
    *y += w->y;
    w = (w->style & JX_WS_CHILD) && w->parent ? FindLocked(w->parent) : nullptr;
  }
  return true;
}

bool JxPortScreenToClient(JX_HWND hwnd, int* x, int* y) {
  int ox = 0, oy = 0;
  if (!JxPortClientToScreen(hwnd, &ox, &oy)) return false;
  *x -= ox;
  *y -= oy;
  return true;
}

bool JxPortEnableWindow(JX_HWND hwnd, bool enable) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    wasDisabled = !w->enabled;
    w->enabled = enable;
  }
  if (wasDisabled == enable) Notify(w, JX_WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool JxPortIsWindowEnabled(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w && w->enabled;
}

bool JxPortSetWindowText(JX_HWND hwnd, const char16_t* text) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  std::u16string t = text ? text : u"";
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    w->text = t;
    nat = w->native;
  }
  if (nat) g_backend->SetTitle(nat, t);
  return true;
}

JX_HWND JxPortSetFocus(JX_HWND hwnd) {
  std::shared_ptr<WndRec> w, old;
  JX_HWND prev;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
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
    g_focus = hwnd;
  }
  if (old) Notify(old, JX_WM_KILLFOCUS, WindowKey(hwnd), 0);
  if (w) {
    if (w->native) g_backend->SetFocus(w->native);
    Notify(w, JX_WM_SETFOCUS, WindowKey(prev), 0);
  }
  return prev;
}

JX_HWND JxPortGetFocus() {
  std::lock_guard<std::mutex> g(g_windowMu);
  return g_focus;
}

JX_HWND JxPortSetActiveWindow(JX_HWND hwnd) {
  std::shared_ptr<WndRec> w, old;
  JX_HWND prev;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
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
  if (old) Notify(old, JX_WM_ACTIVATE, 0, static_cast<int64_t>(WindowKey(hwnd)));
  Notify(w, JX_WM_ACTIVATE, 1, static_cast<int64_t>(WindowKey(prev)));
  return prev;
}

JX_HWND JxPortGetActiveWindow() {
  std::lock_guard<std::mutex> g(g_windowMu);
  return g_active;
}

JX_HWND JxPortGetForegroundWindow() { return JxPortGetActiveWindow(); }

int JxPortGetClassName(JX_HWND hwnd, char16_t* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  std::lock_guard<std::mutex> g(g_windowMu);
  std::shared_ptr<WndRec> w = FindLocked(hwnd);
  if (!w || !w->cls) return 0;
  const int n = static_cast<int>(std::min<size_t>(w->cls->name.size(), static_cast<size_t>(size - 1)));
  std::copy_n(w->cls->name.data(), n, buf);
  buf[n] = 0;
  return n;
}

JX_HWND JxPortSetCapture(JX_HWND hwnd) {
  std::shared_ptr<WndRec> old;
  JX_HWND prev;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (!FindLocked(hwnd)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    prev = g_capture;
    if (prev == hwnd) return prev;
    old = FindLocked(prev);
    g_capture = hwnd;
  }
  if (old) Notify(old, JX_WM_CAPTURECHANGED, 0, static_cast<int64_t>(WindowKey(hwnd)));
  return prev;
}

bool JxPortReleaseCapture() {
  std::shared_ptr<WndRec> old;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    old = FindLocked(g_capture);
    g_capture = nullptr;
  }
  if (old) Notify(old, JX_WM_CAPTURECHANGED, 0, 0);
  return true;
}

JX_HWND JxPortGetCapture() {
  std::lock_guard<std::mutex> g(g_windowMu);
  return g_capture;
}

bool JxPortInvalidateRect(JX_HWND hwnd, const Jx_PortWndRect* rect) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  Jx_PortWndRect r;
  if (rect) {
    r = *rect;
  } else {
    r.right = w->width;
    r.bottom = w->height;
  }
  if (w->native) {
    g_backend->Invalidate(w->native, r);
    return true;
  }
  std::lock_guard<std::mutex> g(w->queue->mu);
  for (JX_HWND d : w->queue->dirty) {
    if (d == hwnd) return true;
  }
  w->queue->dirty.push_back(hwnd);
  Wake(w->queue.get());
  return true;
}

bool JxPortUpdateWindow(JX_HWND hwnd) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  if (w->native) {
    if (OnOwnerThread(*w)) g_backend->Update(w->native);
    return true;
  }
  bool pending = false;
  {
    std::lock_guard<std::mutex> g(w->queue->mu);
    auto& dirty = w->queue->dirty;
    for (auto it = dirty.begin(); it != dirty.end(); ++it) {
      if (*it == hwnd) {
        dirty.erase(it);
        pending = true;
        break;
      }
    }
  }
  if (pending) Notify(w, JX_WM_PAINT, 0, 0);
  return true;
}

uint32_t JxPortSetCursor(JX_HWND hwnd, uint32_t cursorId) {
  auto w = FindOrError(hwnd);
  if (!w) return 0;
  uint32_t old;
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    old = w->cursor;
    w->cursor = cursorId;
    nat = w->native;
  }
  if (nat && old != cursorId) g_backend->SetCursor(nat, cursorId);
  return old;
}

uint32_t JxPortGetCursor(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->cursor : 0;
}

bool JxPortSetWindowRgn(JX_HWND hwnd, const Jx_PortWndRect* rects, int count) {
  auto w = FindOrError(hwnd);
  if (!w || count < 0 || (count > 0 && !rects)) {
    if (w) JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<Jx_PortWndRect> shape(rects, rects + count);
  void* nat;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    w->shape = shape;
    nat = w->native;
  }
  if (nat) g_backend->SetShape(nat, shape);
  return true;
}

bool JxPortGetWindowRgn(JX_HWND hwnd, std::vector<Jx_PortWndRect>* rects) {
  std::lock_guard<std::mutex> g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w || !rects) return false;
  *rects = w->shape;
  return true;
}

namespace {
std::atomic<Jx_PortMessageBoxRecorder> g_boxRecorder{nullptr};
}  // namespace

void JxPortSetMessageBoxRecorder(Jx_PortMessageBoxRecorder recorder) { g_boxRecorder = recorder; }

void JxPortPlaceMessageBox(const Jx_PortWndRect& over, const Jx_PortWndRect& work, int width, int height, int* x,
                           int* y) {
  int left = over.left + (over.right - over.left) / 2 - width / 2;
  int top = over.top + (over.bottom - over.top) / 2 - height / 2;
  left = std::max(left, work.left);
  top = std::max(top, work.top);
  if (left + width > work.right) left = work.right - width;
  if (top + height > work.bottom) top = work.bottom - height;
  *x = left;
  *y = top;
}

int JxPortMessageBox(JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  if (Jx_PortMessageBoxRecorder recorder = g_boxRecorder.load()) return recorder(owner, text, caption, type);
  auto w = WindowFind(owner);
  Jx_PortWndBackend* backend;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    backend = WindowBackend();
  }
  int answer = -1;
  if (backend->RunsToolkitOnThisThread())
    answer = backend->MessageBox(w ? w->native : nullptr, text ? text : u"", caption ? caption : u"", type);
  if (answer > 0) return answer;
  switch (type & 0xF) {
    case JX_MB_OK: return JX_IDOK;
    case JX_MB_YESNO: return JX_IDNO;
    default: return JX_IDCANCEL;
  }
}

void JxPortFlushWindows() {
  std::lock_guard<std::mutex> g(g_windowMu);
  WindowBackend()->Flush();
}

bool JxPortCaptureWindow(JX_HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
  auto w = FindOrError(hwnd);
  if (!w || !w->native || !pixels || !width || !height) return false;
  return g_backend->Capture(w->native, pixels, width, height);
}

// --- Called by the back ends ------------------------------------------------

void JxPortWndPostInput(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  auto w = WindowFind(hwnd);
  if (w) PostTo(w->queue, hwnd, msg, wParam, lParam);
}

void JxPortWndNativeMoved(JX_HWND hwnd, int x, int y, int width, int height) {
  auto w = WindowFind(hwnd);
  if (!w || w->destroying) return;
  if (w->x == x && w->y == y && w->width == width && w->height == height) return;
  SetRect(w, x, y, width, height, false);
}

void JxPortWndNativeState(JX_HWND hwnd, bool iconic, bool maximised) {
  auto w = WindowFind(hwnd);
  if (!w || w->destroying) return;
  int width, height;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    if (w->iconic == iconic && w->zoomed == maximised) return;
    // Restored by the window manager, which puts the old rectangle back
    // itself: a rectangle kept by an earlier maximise is stale now.
    if (w->zoomed && !maximised && !iconic) w->hasNormal = false;
    w->iconic = iconic;
    w->zoomed = maximised;
    width = w->width;
    height = w->height;
  }
  Notify(w, JX_WM_SIZE, iconic ? JX_SIZE_MINIMIZED : maximised ? JX_SIZE_MAXIMIZED : JX_SIZE_RESTORED,
         PackPoint(width, height));
  // The desktop changed the state on its own, which cannot be refused
  // here: the window hears of the command afterwards, as a system command.
  constexpr uint32_t kWmSysCommand = 0x0112;
  constexpr uint64_t kScMinimize = 0xF020, kScMaximize = 0xF030, kScRestore = 0xF120;
  JxPortPostMessage(hwnd, kWmSysCommand, iconic ? kScMinimize : maximised ? kScMaximize : kScRestore, 0);
}

bool JxPortGetWindowMonitor(JX_HWND hwnd, Jx_PortWndRect* monitor, Jx_PortWndRect* work) {
  Jx_PortWndRect r;
  if (!monitor || !work || !JxPortGetWindowRect(hwnd, &r)) return false;
  return MonitorOf(r.left, r.top, r.right - r.left, r.bottom - r.top, monitor, work);
}

std::shared_ptr<Jx_PortPresented> JxPortWndPresented(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->presented : nullptr;
}

Jx_PortWndBackend* JxPortWndBackendInUse() {
  std::lock_guard<std::mutex> g(g_windowMu);
  return WindowBackend();
}

void* JxPortWndNative(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w && !w->destroying ? w->native : nullptr;
}

void JxPortWndPresentedChanged(JX_HWND hwnd, const Jx_PortWndRect& rect) {
  Jx_PortWndBackend* backend;
  {
    std::lock_guard<std::mutex> g(g_windowMu);
    backend = g_backend;
  }
  if (backend) backend->Presented(hwnd, rect);
}

void JxPortWndNativePaint(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  if (w && !w->destroying && OnOwnerThread(*w)) CallProc(w, JX_WM_PAINT, 0, 0);
}

bool JxPortRegisterDropTarget(JX_HWND hwnd, Jx_PortDropHandler handler, void* user) {
  void* native = JxPortWndNative(hwnd);
  if (!native || !handler) return false;
  return g_backend->SetDropTarget(native, hwnd, handler, user);
}

void JxPortRevokeDropTarget(JX_HWND hwnd) {
  if (void* native = JxPortWndNative(hwnd)) g_backend->SetDropTarget(native, hwnd, nullptr, nullptr);
}

uint32_t JxPortDropEffectOfKeys(uint64_t keys) {
  if ((keys & JX_MK_CONTROL) && (keys & JX_MK_SHIFT)) return JX_DROPEFFECT_LINK;
  if (keys & JX_MK_CONTROL) return JX_DROPEFFECT_COPY;
  return JX_DROPEFFECT_MOVE;
}
