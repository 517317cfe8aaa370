// Waits that keep the thread's windows alive, and the notices held while
// one runs (told at the thread's next look at its queue).
#include "port/jx_port_systemwait.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "port/jx_port_window_internal.h"

using namespace jx_portwnd;

namespace {

struct HeldNoticeRec {
  JX_HWND hwnd = nullptr;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// Only the thread itself holds and tells its notices.
thread_local int t_waits = 0;
thread_local std::deque<HeldNoticeRec> t_held;
// The thread's windows whose messages run during its waits.
thread_local std::vector<JX_HWND> t_runDuringWaits;

bool RunsDuringWaits(JX_HWND hwnd) {
  return hwnd && std::find(t_runDuringWaits.begin(), t_runDuringWaits.end(), hwnd) != t_runDuringWaits.end();
}

// A toolkit event (a ping, an expose) is run as soon as it arrives; what
// is waited for is looked at this often meanwhile.
constexpr uint32_t kToolkitSliceMs = 4;
// Without the toolkit's events, how often the queue is looked at.
constexpr uint32_t kQueueSliceMs = 10;
// Queued messages run in one go before a look; more wait for the next.
constexpr int kPassingPerLook = 16;

// Notices whose parameters are plain values, which the window may hear of
// later. The rest (a hit test, a cursor, size limits asked for with a
// record on the caller's stack) is answered at once.
bool ToldLater(uint32_t msg) {
  constexpr uint32_t kWmSysCommand = 0x0112;
  switch (msg) {
    case JX_WM_MOVE:
    case JX_WM_SIZE:
    case JX_WM_ACTIVATE:
    case JX_WM_SETFOCUS:
    case JX_WM_KILLFOCUS:
    case JX_WM_ENABLE:
    case JX_WM_SHOWWINDOW:
    case JX_WM_CAPTURECHANGED:
    case kWmSysCommand:
      return true;
    default:
      return false;
  }
}

class Waiting {
 public:
  Waiting() { ++t_waits; }
  ~Waiting() { --t_waits; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
};

void Run(Jx_PortMsg& msg) {
  JxPortTranslateMessage(&msg);
  JxPortDispatchMessage(&msg);
}

// The messages first in the queue while they pass; then the paints, which
// the queue gives only behind everything else, and which input waiting
// for the end of the wait must not hold up; then the messages of the
// windows that run during waits.
void RunPassing(Jx_PortSystemWait& wait) {
  Jx_PortMsg msg;
  for (int i = 0; i < kPassingPerLook; ++i) {
    if (!JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_NOREMOVE | JX_PM_QUEUEONLY)) return;
    const bool passes = msg.message == JX_WM_PAINT || msg.message == JX_WM_SETCURSOR || wait.Passes(msg);
    if (!passes || !JxPortPeekMessage(&msg, msg.hwnd, msg.message, msg.message, JX_PM_REMOVE | JX_PM_QUEUEONLY))
      break;
    Run(msg);
  }
  for (int i = 0; i < kPassingPerLook && JxPortPeekMessage(&msg, nullptr, JX_WM_PAINT, JX_WM_PAINT,
                                                             JX_PM_REMOVE | JX_PM_QUEUEONLY);
       ++i)
    Run(msg);
  // The runtime's own windows that the user may end the run from, in
  // their order, wherever they stand in the queue (a copy: a window may go
  // while its message runs). The thread's quit, which a look at a window's
  // messages would also give, stays for the thread's loop.
  const std::vector<JX_HWND> own = t_runDuringWaits;
  for (JX_HWND hwnd : own)
    for (int i = 0; i < kPassingPerLook && RunsDuringWaits(hwnd) &&
                    (JxPortPeekMessage(&msg, hwnd, 1, JX_WM_QUIT - 1, JX_PM_REMOVE | JX_PM_QUEUEONLY) ||
                     JxPortPeekMessage(&msg, hwnd, JX_WM_QUIT + 1, UINT32_MAX, JX_PM_REMOVE | JX_PM_QUEUEONLY));
         ++i)
      Run(msg);
}

class EventWait final : public Jx_PortSystemWait {
 public:
  explicit EventWait(Jx_EventHandle event) : m_Event(event) {}
  bool Ready(uint32_t ms) override { return JxWaitForEvent(m_Event, ms) == JX_WAIT_OBJECT_0; }

 private:
  Jx_EventHandle m_Event;
};

}  // namespace

namespace jx_portwnd {

bool HoldNotice(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (t_waits == 0 || !ToldLater(msg)) return false;
  t_held.push_back({hwnd, msg, wParam, lParam});
  return true;
}

bool HasHeldNotices() { return !t_held.empty(); }

void TellHeldNotices() {
  // One at a time: a handler may look at the queue again (a nested loop),
  // which tells the rest in order.
  while (t_waits == 0 && !t_held.empty()) {
    const HeldNoticeRec n = t_held.front();
    t_held.pop_front();
    auto w = WindowFind(n.hwnd);
    if (w && !IsDestroying(*w) && OnOwnerThread(*w)) CallProc(w, n.msg, n.wParam, n.lParam);
  }
}

}  // namespace jx_portwnd

bool JxPortWaitKeepingWindows(Jx_PortSystemWait& wait, uint32_t timeoutMs) {
  Waiting waiting;
  const bool toolkit = g_backend && g_backend->RunsToolkitOnThisThread();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    RunPassing(wait);
    uint32_t left = JX_INFINITE;
    if (timeoutMs != JX_INFINITE) {
      using std::chrono::milliseconds;
      const auto spent = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
      left = spent.count() >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(spent.count());
    }
    const uint32_t slice = std::min(left, toolkit ? kToolkitSliceMs : kQueueSliceMs);
    // The toolkit's wait returns as soon as one of its events arrives.
    if (wait.Ready(toolkit ? 0 : slice)) break;
    if (left == 0) return false;
    if (toolkit) g_backend->Pump(true, static_cast<int>(slice));
  }
  RunPassing(wait);
  return true;
}

uint32_t JxPortWaitEventKeepingWindows(Jx_EventHandle event, uint32_t timeoutMs) {
  if (!event) return JX_WAIT_FAILED;
  EventWait wait(event);
  return JxPortWaitKeepingWindows(wait, timeoutMs) ? JX_WAIT_OBJECT_0 : JX_WAIT_TIMEOUT;
}

bool JxPortLeaveAsked() {
  Jx_PortMsg msg;
  return JxPortPeekMessage(&msg, nullptr, JX_WM_QUIT, JX_WM_QUIT, JX_PM_NOREMOVE | JX_PM_QUEUEONLY) ||
         JxPortPeekMessage(&msg, nullptr, JX_WM_CLOSE, JX_WM_CLOSE, JX_PM_NOREMOVE | JX_PM_QUEUEONLY);
}

void JxPortRunDuringWaits(JX_HWND hwnd, bool runs) {
  auto at = std::find(t_runDuringWaits.begin(), t_runDuringWaits.end(), hwnd);
  if (runs && at == t_runDuringWaits.end()) t_runDuringWaits.push_back(hwnd);
  if (!runs && at != t_runDuringWaits.end()) t_runDuringWaits.erase(at);
}
