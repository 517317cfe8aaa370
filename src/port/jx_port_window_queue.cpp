// Message queues, sends and timers: each thread's queue of posted, sent and
// paint messages, the waits for them, and the timers that fire into them.
// The lock rules are in jx_port_window_internal.h.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "port/jx_port_error.h"
#include "port/jx_port_window_internal.h"

using namespace jx_portwnd;

namespace {

// Made on first use: the core library registers a message while it loads,
// perhaps before this file's other objects are made.
std::map<std::u16string, uint32_t>& MessageNames() JX_REQUIRES(g_windowMu) {
  static std::map<std::u16string, uint32_t> names;
  return names;
}
std::unordered_map<uint64_t, std::weak_ptr<ThreadQueue>> g_queues JX_GUARDED_BY(g_windowMu);

uint64_t g_nextThreadTimer JX_GUARDED_BY(g_windowMu) = 0x7F00;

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

}  // namespace

namespace jx_portwnd {

uint64_t ThreadId() {
  if (!t_threadId) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

const std::shared_ptr<ThreadQueue>& MyQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = ThreadId();
    Jx_MutexLock g(g_windowMu);
    g_queues[q->threadId] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

void WakeRoomWaiters(ThreadQueue& q) {
  q.m_Lock.AssertHeld();
  if (q.roomWaiters > 0) q.room.notify_all();
}

void Complete(const std::shared_ptr<SentItem>& item, int64_t result, bool failed) {
  Jx_MutexLock g(item->sender->m_Lock);
  item->result = result;
  item->failed = failed;
  item->done = true;
  item->sender->cv.notify_all();
}

}  // namespace jx_portwnd

namespace {

QueueHolder::~QueueHolder() {
  if (!q) return;
  std::deque<std::shared_ptr<SentItem>> pending;
  {
    Jx_MutexLock g(g_windowMu);
    g_queues.erase(q->threadId);
    Jx_MutexLock lq(q->m_Lock);
    q->alive = false;
    pending.swap(q->sent);
    q->posted.clear();
    q->timers.clear();
    WakeRoomWaiters(*q);
  }
  for (auto& item : pending) Complete(item, 0, true);
}

// Called with whatever was added to the queue.
void Wake(ThreadQueue* q) {
  q->added.fetch_add(1, std::memory_order_release);
  q->cv.notify_all();
  if (g_backend) g_backend->Wake();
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
    Jx_MutexLock g(q->m_Lock);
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
         bool remove, int* waitMs, bool pump = true) {
  // Notices held during a wait came before anything the toolkit has now.
  TellHeldNotices();
  while (RunOneSent(q)) {
  }
  if (pump && g_backend && g_backend->RunsToolkitOnThisThread()) {
    g_backend->Pump(false, 0);
    while (RunOneSent(q)) {
    }
  }
  Jx_MutexLock g(q->m_Lock);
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
  // The clock is read only when there are timers to compare with it: an
  // idle phase looks at the queue hundreds of times in a row.
  const uint64_t now = q->timers.empty() ? 0 : NowMs();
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
  // A look at everything that found nothing (no send came meanwhile).
  q->foundEmpty = !hwnd && min == 0 && max == 0 && q->sent.empty();
  q->emptyAt = q->added.load(std::memory_order_relaxed);
  q->emptyUntil = next;
  return 0;
}

// Whether a look at the whole queue would find nothing: nothing was added
// since a look found it empty, and no timer fell due since. An idle loop
// looks hundreds of times in a row; this spares it the lock.
bool StillEmpty(ThreadQueue& q) {
  if (!q.foundEmpty || q.added.load(std::memory_order_acquire) != q.emptyAt) return false;
  return q.emptyUntil == UINT64_MAX || NowMs() < q.emptyUntil;
}

// Waits for more to look at. True when the wait ran the toolkit and found
// none of its sources ready: the next look need not ask it again.
bool WaitForMore(const std::shared_ptr<ThreadQueue>& q, int waitMs) {
  if (g_backend && g_backend->RunsToolkitOnThisThread()) {
    {
      Jx_MutexLock g(q->m_Lock);
      if (!q->sent.empty() || !q->posted.empty() || q->quit) return false;
    }
    return !g_backend->Pump(true, waitMs);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  Jx_MutexLock g(q->m_Lock);
  while (q->sent.empty() && q->posted.empty() && !q->quit && q->dirty.empty()) {
    if (waitMs < 0)
      g.Wait(q->cv);
    else if (!g.WaitUntil(q->cv, deadline))
      break;
  }
  return false;
}

// `overLimit`: a full queue takes the message all the same.
bool PostLocked(const std::shared_ptr<ThreadQueue>& q, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam,
                bool overLimit = false) JX_REQUIRES(q->m_Lock) {
  q->m_Lock.AssertHeld();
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
  Jx_MutexLock g(q->m_Lock);
  return PostLocked(q, hwnd, msg, wParam, lParam);
}

}  // namespace

uint32_t JxPortGetTickCount() { return static_cast<uint32_t>(NowMs()); }
uint64_t JxPortGetCurrentThreadId() { return ThreadId(); }

uint32_t JxPortRegisterWindowMessage(const char16_t* name) {
  if (!name || !*name) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return 0;
  }
  Jx_MutexLock g(g_windowMu);
  std::map<std::u16string, uint32_t>& names = MessageNames();
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  const uint32_t id = 0xC000u + static_cast<uint32_t>(names.size());
  if (id > 0xFFFFu) return 0;
  names.emplace(name, id);
  return id;
}

bool JxPortPostMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (!hwnd) return PostTo(MyQueue(), nullptr, msg, wParam, lParam);
  auto w = FindOrError(hwnd);
  if (!w) return false;
  return PostTo(w->queue, hwnd, msg, wParam, lParam);
}

void Jx_PortPostCancel::Cancel() {
  m_Canceled.store(true);
  // The flag is read under a queue's lock before its producers wait: taking
  // each lock after setting it and then waking cannot miss a waiter.
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    Jx_MutexLock g(g_windowMu);
    for (auto& [id, weak] : g_queues)
      if (auto q = weak.lock()) queues.push_back(std::move(q));
  }
  for (auto& q : queues) {
    Jx_MutexLock lq(q->m_Lock);
    WakeRoomWaiters(*q);
  }
}

bool JxPortPostMessageWaiting(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam,
                              const Jx_PortPostCancel* cancel) {
  if (!hwnd) {
    const std::shared_ptr<ThreadQueue> mine = MyQueue();
    Jx_MutexLock g(mine->m_Lock);
    return PostLocked(mine, nullptr, msg, wParam, lParam, true);
  }
  auto w = FindOrError(hwnd);
  if (!w) return false;
  Jx_MutexLock g(w->queue->m_Lock);
  // The owner thread would wait for itself, and refusing would lose the
  // message: its own posts go in beyond the limit. They come from work the
  // thread does itself, so they cannot outrun it the way another thread's can.
  if (OnOwnerThread(*w)) return PostLocked(w->queue, hwnd, msg, wParam, lParam, true);
  for (;;) {
    if (w->removed) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (cancel && cancel->IsCanceled()) {
      JxPortSetLastError(JX_ERROR_OPERATION_ABORTED);
      return false;
    }
    if (!w->queue->alive || static_cast<int>(w->queue->posted.size()) < JX_PORT_QUEUE_LIMIT)
      return PostLocked(w->queue, hwnd, msg, wParam, lParam);
    ++w->queue->roomWaiters;
    g.Wait(w->queue->room);
    --w->queue->roomWaiters;
  }
}

namespace {

// The queue of a thread; null, with error 1444, when it has none.
std::shared_ptr<ThreadQueue> QueueOf(uint64_t threadId) {
  std::shared_ptr<ThreadQueue> q;
  {
    Jx_MutexLock g(g_windowMu);
    auto it = g_queues.find(threadId);
    if (it != g_queues.end()) q = it->second.lock();
  }
  if (!q) JxPortSetLastError(JX_ERROR_INVALID_THREAD_ID);
  return q;
}

}  // namespace

bool JxPortPostThreadMessage(uint64_t threadId, uint32_t msg, uint64_t wParam, int64_t lParam) {
  std::shared_ptr<ThreadQueue> q = QueueOf(threadId);
  return q && PostTo(q, nullptr, msg, wParam, lParam);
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
    Jx_MutexLock g(g_windowMu);
    Jx_MutexLock lq(w->queue->m_Lock);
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
    Jx_MutexLock g(me->m_Lock);
    if (item->done) break;
    while (!item->done && me->sent.empty()) g.Wait(me->cv);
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
    Jx_MutexLock g(q->m_Lock);
    q->refuseSends = refuse;
    if (refuse) pending.swap(q->sent);
  }
  for (auto& item : pending) Complete(item, 0, true);
}

namespace {

void PostQuitTo(ThreadQueue* q, int code) {
  Jx_MutexLock g(q->m_Lock);
  q->quit = true;
  q->quitCode = code;
  Wake(q);
}

}  // namespace

void JxPortPostQuitMessage(int code) { PostQuitTo(MyQueue().get(), code); }

bool JxPortPostThreadQuit(uint64_t threadId, int code) {
  std::shared_ptr<ThreadQueue> q = QueueOf(threadId);
  if (q) PostQuitTo(q.get(), code);
  return q != nullptr;
}

int JxPortGetMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max) {
  if (hwnd && !FindOrError(hwnd)) return -1;
  const std::shared_ptr<ThreadQueue>& q = MyQueue();
  bool pump = true;
  for (;;) {
    int waitMs = -1;
    if (Look(q, msg, hwnd, min, max, true, &waitMs, pump)) return msg->message == JX_WM_QUIT ? 0 : 1;
    if (hwnd && !JxPortIsWindow(hwnd)) {
      JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    // A wait that found the toolkit with nothing to run (its time ran out,
    // or a post woke it) leaves nothing for the next look to pump.
    pump = !WaitForMore(q, waitMs);
  }
}

bool JxPortPeekMessage(Jx_PortMsg* msg, JX_HWND hwnd, uint32_t min, uint32_t max, uint32_t remove) {
  const std::shared_ptr<ThreadQueue>& q = MyQueue();
  const bool queueOnly = (remove & JX_PM_QUEUEONLY) != 0;
  if (queueOnly && !hwnd && min == 0 && max == 0 && !HasHeldNotices() && StillEmpty(*q)) return false;
  int waitMs = 0;
  return Look(q, msg, hwnd, min, max, (remove & JX_PM_REMOVE) != 0, &waitMs, !queueOnly) != 0;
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
      Jx_MutexLock g(q->m_Lock);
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

void JxPortAdvanceClock(uint32_t ms) { g_clockOffsetMs.fetch_add(ms, std::memory_order_relaxed); }

namespace {

// `firstDue` null: one interval from now.
uint64_t SetTimerDue(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc, const uint32_t* firstDue) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = FindOrError(hwnd);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = MyQueue();
    Jx_MutexLock g(g_windowMu);
    id = g_nextThreadTimer++;
  }
  if (elapse < 10) elapse = 10;
  Jx_MutexLock g(q->m_Lock);
  Timer t;
  t.hwnd = hwnd;
  t.id = id;
  t.interval = elapse;
  const uint64_t now = NowMs();
  t.due = now + elapse;
  if (firstDue) {
    // The tick count is the low 32 bits of this clock: the signed distance
    // places a due time just before or after the wrap.
    const int64_t ahead = static_cast<int32_t>(*firstDue - static_cast<uint32_t>(now));
    t.due = ahead > 0 ? now + static_cast<uint64_t>(ahead) : now;
  }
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

}  // namespace

uint64_t JxPortSetTimer(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc) {
  return SetTimerDue(hwnd, id, elapse, proc, nullptr);
}

uint64_t JxPortSetTimerFirstDue(JX_HWND hwnd, uint64_t id, uint32_t elapse, Jx_PortTimerProc proc,
                                uint32_t firstDue) {
  return SetTimerDue(hwnd, id, elapse, proc, &firstDue);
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
  Jx_MutexLock g(q->m_Lock);
  for (auto it = q->timers.begin(); it != q->timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      q->timers.erase(it);
      return true;
    }
  }
  return false;
}

bool JxPortInvalidateRect(JX_HWND hwnd, const Jx_PortWndRect* rect) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  Jx_PortWndRect r;
  if (rect) {
    r = *rect;
  } else {
    const Placement p = PlacementOf(w);
    r.right = p.width;
    r.bottom = p.height;
  }
  if (void* nat = NativeOf(*w)) {
    g_backend->Invalidate(nat, r);
    return true;
  }
  Jx_MutexLock g(w->queue->m_Lock);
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
  if (void* nat = NativeOf(*w)) {
    if (OnOwnerThread(*w)) g_backend->Update(nat);
    return true;
  }
  bool pending = false;
  {
    Jx_MutexLock g(w->queue->m_Lock);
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

void JxPortWndPostInput(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  auto w = WindowFind(hwnd);
  if (w) PostTo(w->queue, hwnd, msg, wParam, lParam);
}
