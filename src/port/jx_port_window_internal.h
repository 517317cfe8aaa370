// What the window files share: the window and queue records, the window
// table, and the helpers that look a window up, call its procedure and
// post to a queue. Internal to this folder: jx_port_window.cpp keeps the
// window table and the windows' attributes, jx_port_window_queue.cpp the
// message queues, sends and timers, jx_port_window_placement.cpp the size
// limits, placement and show state.
//
// Locks: g_windowMu guards the window table, the classes, the registered names,
// the queue table and the focus, activation and capture state; each queue's
// mu guards that queue. g_windowMu is taken before a queue's mu, never
// after. No lock is held while a window procedure or timer callback runs.
#ifndef JX_PORT_WINDOW_INTERNAL_H
#define JX_PORT_WINDOW_INTERNAL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"

namespace jx_portwnd {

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

// ---- the window table (jx_port_window.cpp)
extern std::mutex g_windowMu;
extern std::unordered_map<uintptr_t, std::shared_ptr<WndRec>> g_windowWindows;
extern Jx_PortWndBackend* g_backend;

// The back end, made on first use. REQUIRES: g_windowMu held.
Jx_PortWndBackend* WindowBackend();
uintptr_t WindowKey(JX_HWND h);
// REQUIRES: g_windowMu held.
std::shared_ptr<WndRec> FindLocked(JX_HWND hwnd);
std::shared_ptr<WndRec> WindowFind(JX_HWND hwnd);
// As WindowFind; sets the invalid-handle error when there is none.
std::shared_ptr<WndRec> FindOrError(JX_HWND hwnd);
// Calls the window's procedure (its replacement, else its class's).
int64_t CallProc(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam);
// x and y packed as two 16-bit halves of a message parameter.
int64_t PackPoint(int x, int y);
bool OnOwnerThread(const WndRec& w);
// Sends when on the owner thread; otherwise the message is sent across.
int64_t Notify(const std::shared_ptr<WndRec>& w, uint32_t msg, uint64_t wParam, int64_t lParam);

// ---- queues (jx_port_window_queue.cpp)
uint64_t ThreadId();
// The queue of the calling thread, made on first use.
std::shared_ptr<ThreadQueue> MyQueue();
// REQUIRES: q.mu held. Wakes the producers waiting for room to look again.
void WakeRoomWaiters(ThreadQueue& q);
// Releases the sender of a sent message with its result.
void Complete(const std::shared_ptr<SentItem>& item, int64_t result, bool failed);

// ---- placement (jx_port_window_placement.cpp)
// A top-level window with a sizing frame: it takes size limits.
bool TakesLimits(const WndRec& w);
// Asks a window that takes size limits for them, gives the toolkit window
// the new ones and keeps the size inside them (the minimum wins).
void ApplyLimits(const std::shared_ptr<WndRec>& w, int* width, int* height);
void SetVisible(const std::shared_ptr<WndRec>& w, bool show, bool activate);

}  // namespace jx_portwnd

#endif  // JX_PORT_WINDOW_INTERNAL_H
