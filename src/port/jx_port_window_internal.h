// What the window files share: the window and queue records, the window
// table, and the helpers that look a window up, call its procedure and
// post to a queue. Internal to this folder: jx_port_window.cpp keeps the
// window table and the windows' attributes, jx_port_window_queue.cpp the
// message queues, sends and timers, jx_port_window_placement.cpp the size
// limits, placement and show state.
//
// Locks: g_windowMu guards the window table, the windows' records, the
// classes, the registered names, the queue table and the focus, activation
// and capture state; each queue's m_Lock guards that queue. g_windowMu is taken
// before a queue's m_Lock, never after. No lock is held while a window procedure
// or timer callback runs. The members say which lock guards them, and clang
// checks it (jx_threadannotations.h).
#ifndef JX_PORT_WINDOW_INTERNAL_H
#define JX_PORT_WINDOW_INTERNAL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/jx_lock.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"

namespace jx_portwnd {

extern Jx_Mutex g_windowMu;

struct ThreadQueue;

// A message sent across threads. The fields up to `sender` are set before
// the item is queued; the answer (result, done, failed) is written under
// the sender's queue lock, and the sender reads `done` under it and the
// rest once done (not annotated: the analysis cannot tell that the
// sender's queue is the calling thread's).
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
  Jx_Mutex m_Lock JX_ACQUIRED_AFTER(g_windowMu);
  std::condition_variable cv;
  uint64_t threadId = 0;  // set before the queue is shared
  bool alive JX_GUARDED_BY(m_Lock) = true;
  bool refuseSends JX_GUARDED_BY(m_Lock) = false;
  std::deque<Jx_PortMsg> posted JX_GUARDED_BY(m_Lock);
  std::deque<std::shared_ptr<SentItem>> sent JX_GUARDED_BY(m_Lock);
  bool quit JX_GUARDED_BY(m_Lock) = false;
  int quitCode JX_GUARDED_BY(m_Lock) = 0;
  std::vector<Timer> timers JX_GUARDED_BY(m_Lock);
  std::vector<JX_HWND> dirty JX_GUARDED_BY(m_Lock);  // windows with a pending paint, in order
  // Producers waiting for room in `posted` (JxPortPostMessageWaiting): woken
  // when a message leaves it, when the queue or a window ends, on a cancel.
  std::condition_variable room;
  int roomWaiters JX_GUARDED_BY(m_Lock) = 0;
  // Counts what was added (posted, sent, quit, painted, a timer set), so
  // that the owner can tell without the lock that nothing came since it
  // last found the queue empty. The owner's own record of that look (no
  // lock: only the owner looks at its queue): the count then, and when
  // its first timer falls due (UINT64_MAX: none).
  std::atomic<uint64_t> added{0};
  bool foundEmpty = false;
  uint64_t emptyAt = 0;
  uint64_t emptyUntil = 0;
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

// The handle, class, queue, parent and presented record are set before the
// window enters the table and never change; the rest is read and written
// under g_windowMu.
struct WndRec {
  JX_HWND handle = nullptr;
  const ClassRec* cls = nullptr;
  std::shared_ptr<ThreadQueue> queue;
  JX_HWND parent = nullptr;
  uint32_t style JX_GUARDED_BY(g_windowMu) = 0;
  uint32_t exStyle JX_GUARDED_BY(g_windowMu) = 0;
  int x JX_GUARDED_BY(g_windowMu) = 0;
  int y JX_GUARDED_BY(g_windowMu) = 0;
  int width JX_GUARDED_BY(g_windowMu) = 0;
  int height JX_GUARDED_BY(g_windowMu) = 0;
  bool visible JX_GUARDED_BY(g_windowMu) = false;
  bool enabled JX_GUARDED_BY(g_windowMu) = true;
  bool destroying JX_GUARDED_BY(g_windowMu) = false;
  std::vector<int64_t> extra JX_GUARDED_BY(g_windowMu);
  std::u16string text JX_GUARDED_BY(g_windowMu);
  void* native JX_GUARDED_BY(g_windowMu) = nullptr;
  uint32_t cursor JX_GUARDED_BY(g_windowMu) = JX_IDC_ARROW;
  std::vector<Jx_PortWndRect> shape JX_GUARDED_BY(g_windowMu);
  std::shared_ptr<Jx_PortPresented> presented = std::make_shared<Jx_PortPresented>();
  // What the native side draws at (JxPortWndNativeScale): toolkit pixels
  // per CSS pixel and the toolkit window's scale. Read on any thread.
  std::atomic<double> cssScale{1.0};
  std::atomic<int> toolkitScale{1};
  bool iconic JX_GUARDED_BY(g_windowMu) = false;
  bool zoomed JX_GUARDED_BY(g_windowMu) = false;
  bool topmost JX_GUARDED_BY(g_windowMu) = false;
  bool urgent JX_GUARDED_BY(g_windowMu) = false;
  int role JX_GUARDED_BY(g_windowMu) = JX_WNDROLE_NORMAL;
  // The states asked of a window manager and not seen yet, one bit for
  // each size type (1 << JX_SIZE_RESTORED and so on). The recorded state
  // is the one the window manager reports, not the one asked: it may
  // refuse a request or never answer it.
  uint32_t statesAsked JX_GUARDED_BY(g_windowMu) = 0;
  // The track sizes the toolkit window was last given, and the rectangle
  // a maximised window goes back to where no window manager keeps it.
  int minWidth JX_GUARDED_BY(g_windowMu) = 0;
  int minHeight JX_GUARDED_BY(g_windowMu) = 0;
  int maxWidth JX_GUARDED_BY(g_windowMu) = JX_PORT_MAX_TRACK;
  int maxHeight JX_GUARDED_BY(g_windowMu) = JX_PORT_MAX_TRACK;
  bool hasNormal JX_GUARDED_BY(g_windowMu) = false;
  Placement normal JX_GUARDED_BY(g_windowMu);
  // A procedure put in place of the class's (null: the class's; swapped
  // under g_windowMu), and the window's named values.
  std::atomic<Jx_PortWndProc> proc{nullptr};
  std::map<std::u16string, void*> props JX_GUARDED_BY(g_windowMu);
  bool removed JX_GUARDED_BY(queue->m_Lock) = false;  // out of the table
};

// ---- the window table (jx_port_window.cpp)
extern std::unordered_map<uintptr_t, std::shared_ptr<WndRec>> g_windowWindows JX_GUARDED_BY(g_windowMu);
extern Jx_PortWndBackend* g_backend;

// The back end, made on first use.
Jx_PortWndBackend* WindowBackend() JX_REQUIRES(g_windowMu);
uintptr_t WindowKey(JX_HWND h);
std::shared_ptr<WndRec> FindLocked(JX_HWND hwnd) JX_REQUIRES(g_windowMu);
std::shared_ptr<WndRec> WindowFind(JX_HWND hwnd) JX_EXCLUDES(g_windowMu);
// As WindowFind; sets the invalid-handle error when there is none.
std::shared_ptr<WndRec> FindOrError(JX_HWND hwnd) JX_EXCLUDES(g_windowMu);
// The toolkit window (null: none).
void* NativeOf(const WndRec& w) JX_EXCLUDES(g_windowMu);
bool IsDestroying(const WndRec& w) JX_EXCLUDES(g_windowMu);
// Calls the window's procedure (its replacement, else its class's).
int64_t CallProc(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam);
// x and y packed as two 16-bit halves of a message parameter.
int64_t PackPoint(int x, int y);
bool OnOwnerThread(const WndRec& w);
// Sends when on the owner thread (or holds it there, below); otherwise the
// message is sent across.
int64_t Notify(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam);

// ---- notices held while the thread waits keeping its windows
// (jx_port_systemwait.cpp; the calling thread's own)
// True when the notice was held: the thread waits, and the message is one
// that the window may hear of later.
bool HoldNotice(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
bool HasHeldNotices();
// Tells the held notices in order, unless the thread waits again.
void TellHeldNotices();

// ---- queues (jx_port_window_queue.cpp)
uint64_t ThreadId();
// The queue of the calling thread, made on first use; the reference lasts
// as long as the thread.
const std::shared_ptr<ThreadQueue>& MyQueue();
// Wakes the producers waiting for room to look again.
void WakeRoomWaiters(ThreadQueue& q) JX_REQUIRES(q.m_Lock);
// Releases the sender of a sent message with its result.
void Complete(const std::shared_ptr<SentItem>& item, int64_t result, bool failed);

// ---- placement (jx_port_window_placement.cpp)
Placement PlacementOf(const std::shared_ptr<WndRec>& w) JX_EXCLUDES(g_windowMu);
// A top-level window with a sizing frame: it takes size limits.
bool TakesLimits(const WndRec& w) JX_EXCLUDES(g_windowMu);
// Asks a window that takes size limits for them, gives the toolkit window
// the new ones and keeps the size inside them (the minimum wins).
void ApplyLimits(const std::shared_ptr<WndRec>& w, int* width, int* height);
// The window took or lost its sizing frame: the toolkit window gets the
// limits it has now (none without the frame), and the size keeps to them.
void RefitLimits(const std::shared_ptr<WndRec>& w);
void SetVisible(const std::shared_ptr<WndRec>& w, bool show, bool activate);
// Before a top-level window is shown: ties its native side to its owner's
// (jx_port_window.cpp).
void TieToOwner(const std::shared_ptr<WndRec>& w);

}  // namespace jx_portwnd

#endif  // JX_PORT_WINDOW_INTERNAL_H
