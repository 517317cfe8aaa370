// Windows and message queues on the headless back end: order and delivery
// across threads, sends, WM_QUIT, timers, nested loops, window life cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "port/jx_port_error.h"
#include "port/jx_port_oleacc.h"
#include "port/jx_port_systemwait.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"
#include "port/jx_port_windowsubclass.h"

namespace {

struct Seen {
  JX_HWND hwnd;
  uint32_t msg;
  uint64_t w;
  int64_t l;
  bool operator==(const Seen& o) const { return hwnd == o.hwnd && msg == o.msg && w == o.w && l == o.l; }
};

std::mutex g_seenMu;
std::vector<Seen> g_seen;
// A hook a test sets to run code inside the procedure.
int64_t (*g_hook)(JX_HWND, uint32_t, uint64_t, int64_t) = nullptr;

int64_t RecordingProc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  {
    std::lock_guard<std::mutex> g(g_seenMu);
    g_seen.push_back({hwnd, msg, w, l});
  }
  if (g_hook) return g_hook(hwnd, msg, w, l);
  if (msg == JX_WM_USER + 50) return static_cast<int64_t>(w) * 2;  // a reply for sends
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

std::vector<Seen> Take() {
  std::lock_guard<std::mutex> g(g_seenMu);
  std::vector<Seen> out;
  out.swap(g_seen);
  return out;
}

// Messages of one number, in order.
std::vector<Seen> Only(const std::vector<Seen>& all, uint32_t msg) {
  std::vector<Seen> out;
  for (auto& s : all)
    if (s.msg == msg) out.push_back(s);
  return out;
}

class PortWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    static bool registered = false;
    if (!registered) {
      Jx_PortWndClass cls;
      cls.name = u"PortTestClass";
      cls.proc = RecordingProc;
      cls.extraBytes = 24;
      ASSERT_TRUE(JxPortRegisterClass(cls));
      registered = true;
    }
    g_hook = nullptr;
    Take();
  }
  void TearDown() override {
    for (JX_HWND h : m_Made) JxPortDestroyWindow(h);
    // Leave no message for the next test.
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) {
    }
    g_hook = nullptr;
  }
  JX_HWND Make(uint32_t style = 0, JX_HWND parent = nullptr) {
    JX_HWND h = JxPortCreateWindow(0, u"PortTestClass", u"t", style, 10, 20, 100, 50, parent);
    m_Made.push_back(h);
    return h;
  }
  // Runs the loop until `n` messages of number `msg` were dispatched.
  void PumpUntil(uint32_t msg, size_t n) {
    size_t got = 0;
    Jx_PortMsg m;
    while (got < n && JxPortGetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.message == msg) ++got;
      JxPortDispatchMessage(&m);
    }
  }
  std::vector<JX_HWND> m_Made;
};

TEST_F(PortWindowTest, LifeCycleMessagesAndHandles) {
  JX_HWND parent = Make();
  ASSERT_NE(parent, nullptr);
  JX_HWND child = Make(JX_WS_CHILD | JX_WS_VISIBLE, parent);
  ASSERT_NE(child, nullptr);
  std::vector<Seen> s = Take();
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[0], (Seen{parent, JX_WM_CREATE, 0, 0}));
  EXPECT_EQ(s[1], (Seen{child, JX_WM_CREATE, 0, 0}));
  EXPECT_EQ(s[2], (Seen{child, JX_WM_SHOWWINDOW, 1, 0}));

  // Moves and sizes are sent at once, only for what changed; a shown window
  // is painted once the queue is otherwise empty.
  EXPECT_TRUE(JxPortMoveWindow(parent, 30, 40, 100, 50, true));
  EXPECT_TRUE(JxPortSetWindowPos(parent, nullptr, 0, 0, 200, 60, JX_SWP_NOMOVE | JX_SWP_SHOWWINDOW));
  s = Take();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (Seen{parent, JX_WM_MOVE, 0, 30 | (40 << 16)}));
  EXPECT_EQ(s[1], (Seen{parent, JX_WM_SIZE, 0, 200 | (60 << 16)}));
  EXPECT_EQ(s[2], (Seen{parent, JX_WM_SHOWWINDOW, 1, 0}));
  Jx_PortMsg m;
  ASSERT_TRUE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE));
  EXPECT_EQ(m.message, JX_WM_PAINT);
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(child, &r));
  EXPECT_EQ(r.left, 40);  // child at (10, 20) inside the parent at (30, 40)
  EXPECT_EQ(r.top, 60);

  // Extra words and styles.
  EXPECT_EQ(JxPortSetWindowLongPtr(parent, 16, 0x1234), 0);
  EXPECT_EQ(JxPortGetWindowLongPtr(parent, 16), 0x1234);
  EXPECT_EQ(JxPortGetWindowLongPtr(parent, 24), 0);
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(JxPortGetWindowLongPtr(parent, JX_GWL_STYLE) & JX_WS_VISIBLE);

  // A posted message waits; destroying the window drops it, destroys the
  // child after the parent's WM_DESTROY, and the handle is no window.
  ASSERT_TRUE(JxPortPostMessage(parent, JX_WM_USER + 1, 0, 0));
  Take();
  ASSERT_TRUE(JxPortDestroyWindow(parent));
  s = Take();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], (Seen{parent, JX_WM_DESTROY, 0, 0}));
  EXPECT_EQ(s[1], (Seen{child, JX_WM_DESTROY, 0, 0}));
  EXPECT_EQ(s[2], (Seen{child, JX_WM_NCDESTROY, 0, 0}));
  EXPECT_EQ(s[3], (Seen{parent, JX_WM_NCDESTROY, 0, 0}));
  EXPECT_FALSE(JxPortIsWindow(parent));
  EXPECT_FALSE(JxPortIsWindow(child));
  EXPECT_FALSE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE));
  EXPECT_FALSE(JxPortPostMessage(parent, JX_WM_USER, 0, 0));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(JxPortSendMessage(parent, JX_WM_USER + 50, 1, 0), 0);
  EXPECT_EQ(JxPortSetTimer(parent, 1, 10, nullptr), 0u);

  // Bad input: unknown class, dead parent, a create refused by the window.
  EXPECT_EQ(JxPortCreateWindow(0, u"NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr), nullptr);
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(JxPortCreateWindow(0, u"PortTestClass", nullptr, 0, 0, 0, 1, 1, parent), nullptr);
  g_hook = [](JX_HWND, uint32_t msg, uint64_t, int64_t) -> int64_t { return msg == JX_WM_CREATE ? -1 : 0; };
  EXPECT_EQ(JxPortCreateWindow(0, u"PortTestClass", nullptr, 0, 0, 0, 1, 1, nullptr), nullptr);
  m_Made.clear();
}

// A procedure put in place of the class's: sees each message first and
// passes it on.
std::vector<uint32_t> g_watched;
Jx_PortWndProc g_previous = nullptr;
int64_t WatchingProc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  g_watched.push_back(msg);
  if (msg == JX_WM_USER + 51) return 7;  // answered here, never passed on
  return JxPortCallWindowProc(g_previous, hwnd, msg, w, l);
}

TEST_F(PortWindowTest, ReplacedProcedureAndNamedValues) {
  JX_HWND h = Make();
  ASSERT_NE(h, nullptr);
  g_watched.clear();
  EXPECT_EQ(JxPortGetWindowProc(h), &RecordingProc);
  EXPECT_EQ(JxPortSetWindowProc(h, nullptr), nullptr);
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_PARAMETER);
  g_previous = JxPortSetWindowProc(h, WatchingProc);
  EXPECT_EQ(g_previous, &RecordingProc);
  EXPECT_EQ(JxPortGetWindowProc(h), &WatchingProc);
  Take();
  EXPECT_EQ(JxPortSendMessage(h, JX_WM_USER + 50, 21, 0), 42);  // passed on, the class's answer
  EXPECT_EQ(JxPortSendMessage(h, JX_WM_USER + 51, 0, 0), 7);
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(g_watched, (std::vector<uint32_t>{JX_WM_USER + 50, JX_WM_USER + 51}));
  // Put back: the class's procedure alone again.
  EXPECT_EQ(JxPortSetWindowProc(h, g_previous), &WatchingProc);
  JxPortSendMessage(h, JX_WM_USER + 50, 1, 0);
  EXPECT_EQ(g_watched.size(), 2u);
  EXPECT_EQ(JxPortCallWindowProc(nullptr, h, JX_WM_USER + 52, 0, 0), 0);  // the default procedure

  int a = 0, b = 0;
  EXPECT_TRUE(JxPortSetProp(h, u"PROP_WND", &a));
  EXPECT_TRUE(JxPortSetProp(h, u"prop_wnd", &b));  // names are exact
  EXPECT_EQ(JxPortGetProp(h, u"PROP_WND"), &a);
  EXPECT_TRUE(JxPortSetProp(h, u"PROP_WND", &b));
  EXPECT_EQ(JxPortGetProp(h, u"PROP_WND"), &b);
  EXPECT_FALSE(JxPortSetProp(h, u"", &a));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(JxPortRemoveProp(h, u"PROP_WND"), &b);
  EXPECT_EQ(JxPortRemoveProp(h, u"PROP_WND"), nullptr);
  EXPECT_EQ(JxPortGetProp(h, u"prop_wnd"), &b);

  // Nothing is kept for a window that is gone.
  g_previous = JxPortSetWindowProc(h, WatchingProc);
  EXPECT_TRUE(JxPortDestroyWindow(h));
  EXPECT_EQ(g_watched.back(), static_cast<uint32_t>(JX_WM_NCDESTROY));
  EXPECT_EQ(JxPortGetProp(h, u"prop_wnd"), nullptr);
  EXPECT_FALSE(JxPortSetProp(h, u"x", &a));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(JxPortSetWindowProc(h, WatchingProc), nullptr);
  EXPECT_EQ(JxPortGetWindowProc(h), nullptr);
}

TEST_F(PortWindowTest, PostsFromThreadsKeepTheirOrderAndQuitComesLast) {
  JX_HWND w = Make();
  const uint64_t ui = JxPortGetCurrentThreadId();
  const int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) {
        // Window and thread messages alternate.
        if (i % 2)
          EXPECT_TRUE(JxPortPostMessage(w, JX_WM_USER + 1, static_cast<uint64_t>(t), i));
        else
          EXPECT_TRUE(JxPortPostThreadMessage(ui, JX_WM_USER + 2, static_cast<uint64_t>(t), i));
      }
    });
  }
  for (auto& th : threads) th.join();
  JxPortPostQuitMessage(7);
  std::vector<int> last(kThreads, -1);
  int count = 0;
  Jx_PortMsg m;
  int r;
  while ((r = JxPortGetMessage(&m, nullptr, 0, 0)) > 0) {
    if (m.message == JX_WM_PAINT) {
      JxPortDispatchMessage(&m);
      continue;
    }
    ASSERT_EQ(m.hwnd, m.message == JX_WM_USER + 1 ? w : nullptr);
    EXPECT_GT(m.lParam, last[m.wParam]);
    last[m.wParam] = static_cast<int>(m.lParam);
    ++count;
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.message, JX_WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(count, kThreads * kEach);
  // The quit was taken: the queue is empty.
  EXPECT_FALSE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_NOREMOVE));
}

TEST_F(PortWindowTest, FiltersAndNoRemove) {
  JX_HWND a = Make(), b = Make();
  for (uint32_t id : {JX_WM_USER + 1, JX_WM_USER + 5, JX_WM_USER + 9}) JxPortPostMessage(a, id, 0, 0);
  JxPortPostMessage(b, JX_WM_USER + 5, 1, 0);
  JxPortPostQuitMessage(0);
  Jx_PortMsg m;
  struct Case {
    JX_HWND hwnd;
    uint32_t min, max;
    uint32_t remove;
    uint32_t want;
    JX_HWND wantHwnd;
  } cases[] = {
      {b, 0, 0, JX_PM_NOREMOVE, JX_WM_USER + 5, b},
      {nullptr, JX_WM_USER + 4, JX_WM_USER + 6, JX_PM_REMOVE, JX_WM_USER + 5, a},
      {nullptr, JX_WM_USER + 4, JX_WM_USER + 6, JX_PM_REMOVE, JX_WM_USER + 5, b},
      {nullptr, JX_WM_USER + 4, JX_WM_USER + 6, JX_PM_REMOVE, 0, nullptr},  // none left in range
      {a, JX_WM_QUIT, JX_WM_QUIT, JX_PM_NOREMOVE, JX_WM_QUIT, nullptr},        // quit passes a window filter
      {nullptr, 0, 0, JX_PM_REMOVE, JX_WM_USER + 1, a},
      {nullptr, 0, 0, JX_PM_REMOVE, JX_WM_USER + 9, a},
      {nullptr, 0, 0, JX_PM_REMOVE, JX_WM_QUIT, nullptr},  // after every posted message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const bool got = JxPortPeekMessage(&m, c.hwnd, c.min, c.max, c.remove);
    ASSERT_EQ(got, c.want != 0);
    if (!got) continue;
    EXPECT_EQ(m.message, c.want);
    EXPECT_EQ(m.hwnd, c.wantHwnd);
  }
}

// One tree notice stands for a burst of changes; a notice that goes unrun
// with its window leaves the next change free to post its own.
TEST_F(PortWindowTest, ATreeNoticeDroppedWithItsWindowLetsTheNextChangeTell) {
  JX_HWND gone = Make(), stays = Make();
  const auto notices = [] {
    int n = 0;
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, JX_WM_ACCESSIBLE_TREE, JX_WM_ACCESSIBLE_TREE, JX_PM_REMOVE)) ++n;
    return n;
  };
  JxPortNoteAccessibleTreeChange(gone);
  JxPortNoteAccessibleTreeChange(stays);  // the same burst
  JxPortDestroyWindow(gone);
  EXPECT_EQ(notices(), 0);
  JxPortNoteAccessibleTreeChange(stays);
  EXPECT_EQ(notices(), 1);
  JxPortAccessibleTreeChanged();  // what the notice would have run
}

TEST_F(PortWindowTest, SendsRunOnTheOwnerThreadAndWaitForTheResult) {
  JX_HWND w = Make();
  // On the owner thread: at once.
  EXPECT_EQ(JxPortSendMessage(w, JX_WM_USER + 50, 21, 0), 42);
  // From workers: each waits for the owner's loop, which runs sends before
  // posted messages.
  std::atomic<int> results{0};
  JxPortPostMessage(w, JX_WM_USER + 1, 0, 0);
  std::thread sender([&] { results += static_cast<int>(JxPortSendMessage(w, JX_WM_USER + 50, 5, 0)); });
  // Wait until the send is queued: PeekMessage runs it when it is there.
  while (results.load() == 0) {
    Jx_PortMsg m;
    JxPortPeekMessage(&m, nullptr, JX_WM_USER + 99, JX_WM_USER + 99, JX_PM_NOREMOVE);
  }
  sender.join();
  EXPECT_EQ(results.load(), 10);
  auto s = Only(Take(), JX_WM_USER + 50);
  EXPECT_EQ(s.size(), 2u);

  // A window destroyed while a send waits: the sender wakes with 0 and
  // error 1400 and the procedure never sees the message.
  JX_HWND doomed = Make();
  std::atomic<int> phase{0};
  int64_t sendResult = -1;
  uint32_t sendError = 0;
  std::thread late([&] {
    phase = 1;
    sendResult = JxPortSendMessage(doomed, JX_WM_USER + 50, 3, 0);
    sendError = JxPortGetLastError();
  });
  // Whether the send was queued before the destroy or not, the sender gets
  // the same answer.
  while (phase.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  JxPortDestroyWindow(doomed);
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  late.join();
  EXPECT_EQ(sendResult, 0);
  EXPECT_EQ(sendError, JX_ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(Only(Take(), JX_WM_USER + 50).empty());
}

TEST_F(PortWindowTest, TwoThreadsSendingToEachOtherDoNotWaitForEver) {
  JX_HWND mine = Make();
  std::atomic<JX_HWND> theirs{nullptr};
  std::atomic<bool> done{false};
  std::thread other([&] {
    JX_HWND h = JxPortCreateWindow(0, u"PortTestClass", nullptr, 0, 0, 0, 1, 1, nullptr);
    theirs = h;
    Jx_PortMsg m;
    while (!done.load()) {
      if (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    }
    JxPortDestroyWindow(h);
  });
  while (!theirs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_hook = [](JX_HWND h, uint32_t msg, uint64_t w, int64_t) -> int64_t {
    // The other thread's window answers by sending back to ours.
    if (msg == JX_WM_USER + 60) return JxPortSendMessage(reinterpret_cast<JX_HWND>(w), JX_WM_USER + 61, 0, 0) + 1;
    if (msg == JX_WM_USER + 61) return 100;
    (void)h;
    return 0;
  };
  EXPECT_EQ(JxPortSendMessage(theirs.load(), JX_WM_USER + 60, reinterpret_cast<uint64_t>(mine), 0), 101);
  g_hook = nullptr;
  done = true;
  other.join();
}

TEST_F(PortWindowTest, PostsToAThreadThatEndedFail) {
  uint64_t id = 0;
  JX_HWND orphan = nullptr;
  std::thread t([&] {
    id = JxPortGetCurrentThreadId();
    orphan = JxPortCreateWindow(0, u"PortTestClass", nullptr, 0, 0, 0, 1, 1, nullptr);
  });
  t.join();
  EXPECT_FALSE(JxPortPostThreadMessage(id, JX_WM_USER, 0, 0));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_THREAD_ID);
  // Its window is still in the table but nobody can run its messages.
  EXPECT_FALSE(JxPortPostMessage(orphan, JX_WM_USER, 0, 0));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_THREAD_ID);
  EXPECT_EQ(JxPortSendMessage(orphan, JX_WM_USER + 50, 1, 0), 0);
}

TEST_F(PortWindowTest, FullQueueRefusesPosts) {
  JX_HWND w = Make();
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) {
  }
  for (int i = 0; i < JX_PORT_QUEUE_LIMIT; ++i) ASSERT_TRUE(JxPortPostMessage(w, JX_WM_USER, 0, i));
  EXPECT_FALSE(JxPortPostMessage(w, JX_WM_USER, 0, 0));
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_NOT_ENOUGH_QUOTA);
  ASSERT_TRUE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE));
  EXPECT_TRUE(JxPortPostMessage(w, JX_WM_USER, 0, 0));
}

// A producer on another thread waits out a full queue: room lets it post,
// a cancel or the window's end lets it go without; the owner never waits
// and its message is not lost.
TEST_F(PortWindowTest, AWaitingPostHoldsItsProducerUntilThereIsRoom) {
  JX_HWND w = Make();
  Jx_PortMsg m;
  auto fill = [&] {
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) {
    }
    while (JxPortPostMessage(w, JX_WM_USER, 0, 0)) {
    }
  };
  auto post = [&](uint32_t msg, const Jx_PortPostCancel* cancel, uint32_t& error) {
    return std::thread([=, &error] {
      error = JxPortPostMessageWaiting(w, msg, 0, 0, cancel) ? 0 : JxPortGetLastError();
    });
  };
  fill();
  EXPECT_TRUE(JxPortPostMessageWaiting(w, JX_WM_USER + 4, 0, 0, nullptr));
  EXPECT_TRUE(JxPortPostMessageWaiting(nullptr, JX_WM_USER + 5, 0, 0, nullptr));
  EXPECT_FALSE(JxPortPostMessage(w, JX_WM_USER, 0, 0));
  std::vector<uint32_t> tail;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) tail.push_back(m.message);
  ASSERT_EQ(tail.size(), static_cast<size_t>(JX_PORT_QUEUE_LIMIT) + 2);
  EXPECT_EQ(tail[tail.size() - 2], JX_WM_USER + 4);
  EXPECT_EQ(tail.back(), JX_WM_USER + 5);
  fill();
  Jx_PortPostCancel cancel;
  uint32_t roomError = 1, cancelError = 1, goneError = 1;
  std::thread waits = post(JX_WM_USER + 1, nullptr, roomError), canceled = post(JX_WM_USER + 2, &cancel, cancelError);
  cancel.Cancel();
  canceled.join();
  EXPECT_EQ(cancelError, JX_ERROR_OPERATION_ABORTED);
  ASSERT_TRUE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE));
  waits.join();
  EXPECT_EQ(roomError, 0u);
  std::vector<uint32_t> last;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) last.push_back(m.message);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), JX_WM_USER + 1);
  fill();
  std::thread gone = post(JX_WM_USER + 3, nullptr, goneError);
  JxPortDestroyWindow(w);
  gone.join();
  EXPECT_EQ(goneError, JX_ERROR_INVALID_WINDOW_HANDLE);
}

std::atomic<int> g_callbackTicks{0};
void CountTick(JX_HWND, uint32_t msg, uint64_t id, uint32_t) {
  if (msg == JX_WM_TIMER && id != 0) ++g_callbackTicks;
}

TEST_F(PortWindowTest, TimersReplaceByIdAndDieWithTheirWindow) {
  JX_HWND w = Make();
  // The same id set twice is one timer; the second interval holds.
  EXPECT_EQ(JxPortSetTimer(w, 5, 100000, nullptr), 5u);
  EXPECT_EQ(JxPortSetTimer(w, 5, 10, nullptr), 5u);
  EXPECT_EQ(JxPortSetTimer(w, 6, 100000, nullptr), 6u);
  PumpUntil(JX_WM_TIMER, 3);
  auto ticks = Only(Take(), JX_WM_TIMER);
  ASSERT_EQ(ticks.size(), 3u);
  for (auto& t : ticks) EXPECT_EQ(t.w, 5u);
  EXPECT_TRUE(JxPortKillTimer(w, 5));
  EXPECT_FALSE(JxPortKillTimer(w, 5));

  // A thread timer with a callback: the callback runs, not a procedure.
  g_callbackTicks = 0;
  const uint64_t id = JxPortSetTimer(nullptr, 0, 10, CountTick);
  ASSERT_NE(id, 0u);
  Jx_PortMsg m;
  while (g_callbackTicks.load() < 2 && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  EXPECT_TRUE(JxPortKillTimer(nullptr, id));
  EXPECT_TRUE(Only(Take(), JX_WM_TIMER).empty());

  // A destroyed window takes its timers along.
  JxPortDestroyWindow(w);
  EXPECT_FALSE(JxPortKillTimer(w, 6));
  EXPECT_FALSE(JxPortPeekMessage(&m, nullptr, JX_WM_TIMER, JX_WM_TIMER, JX_PM_REMOVE));
}

TEST_F(PortWindowTest, ATimersFirstTickFallsWhenAsked) {
  JX_HWND w = Make();
  Jx_PortMsg m;
  const auto tick = [&] { return JxPortPeekMessage(&m, w, JX_WM_TIMER, JX_WM_TIMER, JX_PM_REMOVE); };
  // A first due time already passed: due at once, then one interval on.
  ASSERT_EQ(JxPortSetTimerFirstDue(w, 7, 100000, nullptr, JxPortGetTickCount() - 5), 7u);
  EXPECT_TRUE(tick());
  EXPECT_FALSE(tick());
  // One ahead: nothing before it, whatever the interval.
  ASSERT_EQ(JxPortSetTimerFirstDue(w, 7, 10, nullptr, JxPortGetTickCount() + 100000), 7u);
  EXPECT_FALSE(tick());
  JxPortAdvanceClock(100000);
  EXPECT_TRUE(tick());
  EXPECT_TRUE(JxPortKillTimer(w, 7));
}

// A modal loop inside a handler runs until its window goes; a WM_QUIT that
// arrives meanwhile ends it and is posted again so that the outer loop ends
// too.
int g_innerRuns = 0;
int64_t NestedHook(JX_HWND hwnd, uint32_t msg, uint64_t, int64_t) {
  if (msg != JX_WM_USER + 70) return 0;
  ++g_innerRuns;
  JxPortPostMessage(hwnd, JX_WM_USER + 71, 0, 0);
  JxPortPostQuitMessage(3);
  JxPortPostMessage(hwnd, JX_WM_USER + 72, 0, 0);  // still before the quit
  Jx_PortMsg m;
  int r;
  while ((r = JxPortGetMessage(&m, nullptr, 0, 0)) > 0) JxPortDispatchMessage(&m);
  if (r == 0) JxPortPostQuitMessage(static_cast<int>(m.wParam));
  return 0;
}

TEST_F(PortWindowTest, NestedLoopsEndInOrderAndKeepTheQuit) {
  JX_HWND w = Make();
  g_innerRuns = 0;
  g_hook = NestedHook;
  JxPortPostMessage(w, JX_WM_USER + 70, 0, 0);
  JxPortPostMessage(w, JX_WM_USER + 73, 0, 0);  // queued before the inner loop starts
  Jx_PortMsg m;
  int r;
  while ((r = JxPortGetMessage(&m, nullptr, 0, 0)) > 0) JxPortDispatchMessage(&m);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(g_innerRuns, 1);
  std::vector<uint32_t> order;
  for (auto& s : Take())
    if (s.msg > JX_WM_USER) order.push_back(s.msg - JX_WM_USER);
  // The inner loop ran what was queued before and after it started.
  EXPECT_EQ(order, (std::vector<uint32_t>{70, 73, 71, 72}));
}

TEST_F(PortWindowTest, RegisteredMessagesAndFocus) {
  const uint32_t a = JxPortRegisterWindowMessage(u"WM_TEST_PRIVATE");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(JxPortRegisterWindowMessage(u"WM_TEST_PRIVATE"), a);
  EXPECT_NE(JxPortRegisterWindowMessage(u"WM_TEST_OTHER"), a);
  EXPECT_EQ(JxPortRegisterWindowMessage(u""), 0u);

  JX_HWND x = Make(), y = Make();
  Take();
  JxPortSetFocus(x);
  EXPECT_EQ(JxPortSetFocus(y), x);
  EXPECT_EQ(JxPortGetFocus(), y);
  auto s = Take();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (Seen{x, JX_WM_SETFOCUS, 0, 0}));
  EXPECT_EQ(s[1], (Seen{x, JX_WM_KILLFOCUS, reinterpret_cast<uint64_t>(y), 0}));
  EXPECT_EQ(s[2], (Seen{y, JX_WM_SETFOCUS, reinterpret_cast<uint64_t>(x), 0}));
  EXPECT_FALSE(JxPortEnableWindow(y, false));
  EXPECT_FALSE(JxPortIsWindowEnabled(y));
  EXPECT_TRUE(JxPortEnableWindow(y, true));
  JxPortDestroyWindow(y);
  EXPECT_EQ(JxPortGetFocus(), nullptr);
}

}  // namespace

namespace {

struct Box {
  JX_HWND owner;
  std::u16string text, caption;
  uint32_t type;
};
std::vector<Box> g_boxes;

TEST_F(PortWindowTest, CursorsRegionsAndMessageBoxes) {
  JX_HWND w = Make();
  EXPECT_EQ(JxPortGetCursor(w), JX_IDC_ARROW);
  EXPECT_EQ(JxPortSetCursor(w, JX_IDC_HAND), JX_IDC_ARROW);
  EXPECT_EQ(JxPortGetCursor(w), JX_IDC_HAND);

  const Jx_PortWndRect shape[] = {{0, 0, 10, 10}, {5, 5, 20, 20}};
  std::vector<Jx_PortWndRect> got;
  EXPECT_TRUE(JxPortSetWindowRgn(w, shape, 2));
  ASSERT_TRUE(JxPortGetWindowRgn(w, &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].right, 20);
  EXPECT_FALSE(JxPortSetWindowRgn(w, nullptr, 3));
  EXPECT_TRUE(JxPortSetWindowRgn(w, nullptr, 0));
  ASSERT_TRUE(JxPortGetWindowRgn(w, &got));
  EXPECT_TRUE(got.empty());

  // Without a display a box answers as if closed.
  struct Case {
    uint32_t type;
    int answer;
  } cases[] = {{JX_MB_OK, JX_IDOK},
               {JX_MB_OKCANCEL, JX_IDCANCEL},
               {JX_MB_YESNO | JX_MB_ICONQUESTION, JX_IDNO},
               {JX_MB_YESNOCANCEL, JX_IDCANCEL}};
  for (const Case& c : cases) EXPECT_EQ(JxPortMessageBox(w, u"t", u"c", c.type), c.answer) << c.type;
  // A recorder sees every box and answers for the user.
  JxPortSetMessageBoxRecorder([](JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    g_boxes.push_back({owner, text, caption, type});
    return static_cast<int>(JX_IDYES);
  });
  EXPECT_EQ(JxPortMessageBox(w, u"Continue?", u"App", JX_MB_YESNO), JX_IDYES);
  JxPortSetMessageBoxRecorder(nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].owner, w);
  EXPECT_EQ(g_boxes[0].text, u"Continue?");
  EXPECT_EQ(g_boxes[0].caption, u"App");
  EXPECT_EQ(g_boxes[0].type, JX_MB_YESNO);
}

// A message box over the window the user is in: centred with each half
// truncated, then kept inside the work area, left and top edges first.
TEST(PortMessageBoxPlace, CentredOverTheWindowThenInsideTheWorkArea) {
  const Jx_PortWndRect work{0, 0, 1000, 700};
  struct Case {
    Jx_PortWndRect over;
    int width, height, x, y;
  } cases[] = {
      {{100, 100, 500, 400}, 200, 100, 200, 200},  // even sizes
      {{100, 100, 501, 401}, 201, 101, 200, 200},  // odd window and box
      {{100, 100, 500, 400}, 201, 151, 200, 175},  // odd box: 200 - 100, 150 - 75, not 199, 174
      {{0, 0, 101, 51}, 40, 21, 30, 15},           // 50 - 20, 25 - 10
      {{-300, -200, 100, 100}, 200, 100, 0, 0},    // past the left and top edges
      {{900, 600, 1100, 800}, 300, 250, 700, 450},  // past the right and bottom edges
      {{100, 100, 300, 300}, 1200, 100, -200, 150},  // wider than the work area: the right edge wins
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    JxPortPlaceMessageBox(c.over, work, c.width, c.height, &x, &y);
    EXPECT_EQ(x, c.x) << c.over.left << " " << c.width;
    EXPECT_EQ(y, c.y) << c.over.top << " " << c.height;
  }
}

TEST_F(PortWindowTest, PopupMenusAnswerAChoiceOnceAndIconsKeepTheirSize) {
  JX_HWND w = Make();
  const Jx_PortMenuItem items[] = {{7, u"Cut", true}, {8, u"Copy", false}, {0, nullptr, true}, {9, u"All", true}};
  Jx_PortOpenMenu open;
  EXPECT_FALSE(JxPortGetOpenPopupMenu(&open));
  EXPECT_FALSE(JxPortTrackPopupMenu(w, items, 0, 5, 6));
  EXPECT_FALSE(JxPortTrackPopupMenu(nullptr, items, 4, 5, 6));
  ASSERT_TRUE(JxPortTrackPopupMenu(w, items, 4, 5, 6));
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&open));
  EXPECT_EQ(open.owner, w);
  EXPECT_EQ(open.ids, (std::vector<uint32_t>{7, 8, 0, 9}));
  EXPECT_EQ(open.texts[1], u"Copy");
  EXPECT_EQ(open.enabled, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(open.x + open.y, 11);
  // Greyed items, separators and unknown ids are no choice; the menu stays.
  for (uint32_t id : {8u, 0u, 42u}) EXPECT_FALSE(JxPortChoosePopupMenuItem(id)) << id;
  ASSERT_TRUE(JxPortChoosePopupMenuItem(9));
  EXPECT_FALSE(JxPortGetOpenPopupMenu(&open));
  EXPECT_FALSE(JxPortChoosePopupMenuItem(9));
  // The choice arrives later, as a posted command; a closed menu sends none.
  EXPECT_TRUE(Only(Take(), 0x0111).empty());
  ASSERT_TRUE(JxPortTrackPopupMenu(w, items, 4, 0, 0));
  JxPortClosePopupMenu();
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  EXPECT_EQ(Only(Take(), 0x0111), (std::vector<Seen>{{w, 0x0111, 9, 0}}));

  int width = -1, height = -1;
  const uint32_t pixels[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0, 0x80808080, 0xFFFFFFFF};
  ASSERT_TRUE(JxPortGetWindowIconSize(w, &width, &height));
  EXPECT_EQ(width + height, 0);
  EXPECT_TRUE(JxPortSetWindowIcon(w, pixels, 3, 2));
  ASSERT_TRUE(JxPortGetWindowIconSize(w, &width, &height));
  EXPECT_EQ(width * 10 + height, 32);
  EXPECT_TRUE(JxPortSetWindowIcon(w, nullptr, 3, 2));
  ASSERT_TRUE(JxPortGetWindowIconSize(w, &width, &height));
  EXPECT_EQ(width + height, 0);
  EXPECT_FALSE(JxPortSetWindowIcon(reinterpret_cast<JX_HWND>(uintptr_t{0x5}), pixels, 3, 2));
}

}  // namespace

namespace {

// What the procedure answers to WM_GETMINMAXINFO, and what it was offered.
Jx_PortMinMaxInfo g_limits, g_offered;
bool g_answerLimits = false;

int64_t LimitsHook(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  if (msg != JX_WM_GETMINMAXINFO) return JxPortDefWindowProc(hwnd, msg, w, l);
  auto* info = reinterpret_cast<Jx_PortMinMaxInfo*>(l);
  g_offered = *info;
  if (g_answerLimits) {
    info->ptMinTrackSize = g_limits.ptMinTrackSize;
    info->ptMaxTrackSize = g_limits.ptMaxTrackSize;
    if (g_limits.ptMaxSize.x) info->ptMaxSize = g_limits.ptMaxSize;
    if (g_limits.ptMaxSize.x) info->ptMaxPosition = g_limits.ptMaxPosition;
  }
  return 0;
}

class PortSizeLimitsTest : public PortWindowTest {
 protected:
  void SetUp() override {
    PortWindowTest::SetUp();
    g_hook = LimitsHook;
    g_answerLimits = false;
    g_limits = Jx_PortMinMaxInfo();
  }
  void TearDown() override {
    JxPortSetHeadlessMonitor(nullptr, nullptr);
    PortWindowTest::TearDown();
  }
  static Jx_PortWndRect Rect(JX_HWND h) {
    Jx_PortWndRect r;
    JxPortGetWindowRect(h, &r);
    return r;
  }
};

TEST_F(PortSizeLimitsTest, AResizableWindowStaysInsideTheTrackSizes) {
  g_answerLimits = true;
  g_limits.ptMinTrackSize = Jx_PortPoint{120, 80};
  g_limits.ptMaxTrackSize = Jx_PortPoint{400, 300};
  // Asked before WM_CREATE: the window is made at its minimum.
  JX_HWND h = Make(JX_WS_THICKFRAME);
  auto s = Take();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0].msg, JX_WM_GETMINMAXINFO);
  EXPECT_EQ(s[1].msg, JX_WM_CREATE);
  EXPECT_EQ(Rect(h).right - Rect(h).left, 120);
  EXPECT_EQ(Rect(h).bottom - Rect(h).top, 80);
  // Without a monitor the defaults keep the window as it is.
  EXPECT_EQ(g_offered.ptMaxSize.x, 100);
  EXPECT_EQ(g_offered.ptMaxSize.y, 50);
  EXPECT_EQ(g_offered.ptMinTrackSize.x, 0);
  EXPECT_EQ(g_offered.ptMaxTrackSize.x, JX_PORT_MAX_TRACK);

  struct Case {
    int width, height, wantWidth, wantHeight;
  } cases[] = {{50, 40, 120, 80}, {500, 500, 400, 300}, {200, 100, 200, 100}, {-5, 301, 120, 300}};
  for (const Case& c : cases) {
    Take();
    ASSERT_TRUE(JxPortMoveWindow(h, 10, 20, c.width, c.height, true));
    const Jx_PortWndRect r = Rect(h);
    EXPECT_EQ(r.right - r.left, c.wantWidth) << c.width;
    EXPECT_EQ(r.bottom - r.top, c.wantHeight) << c.height;
    s = Take();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].msg, JX_WM_GETMINMAXINFO) << "asked before the size changes";
  }

  // A minimum above the maximum wins; answers outside 0..32767 are kept in.
  g_limits.ptMinTrackSize = Jx_PortPoint{500, -7};
  g_limits.ptMaxTrackSize = Jx_PortPoint{300, 1 << 30};
  ASSERT_TRUE(JxPortMoveWindow(h, 10, 20, 100, 40000, true));
  EXPECT_EQ(Rect(h).right - Rect(h).left, 500);
  EXPECT_EQ(Rect(h).bottom - Rect(h).top, JX_PORT_MAX_TRACK);

  // A window the user cannot resize is not asked and not held.
  JX_HWND plain = Make();
  Take();
  ASSERT_TRUE(JxPortMoveWindow(plain, 10, 20, 30, 20, true));
  EXPECT_TRUE(Only(Take(), JX_WM_GETMINMAXINFO).empty());
  EXPECT_EQ(Rect(plain).right - Rect(plain).left, 30);

  // Made resizable, it is asked at once and held, before anyone sizes it;
  // made fixed again, it is no longer.
  g_limits.ptMinTrackSize = Jx_PortPoint{120, 80};
  g_limits.ptMaxTrackSize = Jx_PortPoint{400, 300};
  const int64_t style = JxPortGetWindowLongPtr(plain, JX_GWL_STYLE);
  JxPortSetWindowLongPtr(plain, JX_GWL_STYLE, style | JX_WS_THICKFRAME);
  EXPECT_EQ(Only(Take(), JX_WM_GETMINMAXINFO).size(), 1u);
  EXPECT_EQ(Rect(plain).right - Rect(plain).left, 120);
  EXPECT_EQ(Rect(plain).bottom - Rect(plain).top, 80);
  JxPortSetWindowLongPtr(plain, JX_GWL_STYLE, style);
  ASSERT_TRUE(JxPortMoveWindow(plain, 10, 20, 30, 20, true));
  EXPECT_TRUE(Only(Take(), JX_WM_GETMINMAXINFO).empty());
  EXPECT_EQ(Rect(plain).right - Rect(plain).left, 30);
}

TEST_F(PortSizeLimitsTest, AMaximisedWindowTakesTheWorkAreaAndComesBack) {
  // A second monitor right of the first, with a panel along its top.
  const Jx_PortWndRect monitor{1920, 0, 3840, 1080}, work{1920, 30, 3840, 1080};
  JxPortSetHeadlessMonitor(&monitor, &work);
  JX_HWND h = JxPortCreateWindow(0, u"PortTestClass", u"t", JX_WS_THICKFRAME, 2000, 100, 300, 200, nullptr);
  m_Made.push_back(h);
  Jx_PortWndRect m, wa;
  ASSERT_TRUE(JxPortGetWindowMonitor(h, &m, &wa));
  EXPECT_EQ(wa.top, 30);
  Take();

  struct Case {
    bool answer;  // the procedure moves the maximised window to the monitor's corner
    int left, top, width, height;
  } cases[] = {{false, 1920, 30, 1920, 1050}, {true, 1920, 0, 1000, 800}};
  for (const Case& c : cases) {
    g_answerLimits = c.answer;
    g_limits.ptMaxTrackSize = Jx_PortPoint{JX_PORT_MAX_TRACK, JX_PORT_MAX_TRACK};
    g_limits.ptMaxSize = Jx_PortPoint{1000, 800};
    g_limits.ptMaxPosition = Jx_PortPoint{0, 0};
    JxPortShowWindow(h, JX_SW_MAXIMIZE);
    EXPECT_TRUE(JxPortIsZoomed(h));
    EXPECT_EQ(g_offered.ptMaxPosition.y, 30) << "the work area's corner inside the monitor";
    Jx_PortWndRect r = Rect(h);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    auto sizes = Only(Take(), JX_WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].w, JX_SIZE_MAXIMIZED);
    EXPECT_EQ(sizes[0].l, c.width | (c.height << 16));

    JxPortShowWindow(h, JX_SW_RESTORE);
    r = Rect(h);
    EXPECT_EQ(r.left, 2000);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 300);
    sizes = Only(Take(), JX_WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].w, JX_SIZE_RESTORED);
  }

  // The window manager maximises and restores the window itself (the
  // title bar's button): the state follows, the window hears of it once, and
  // the state it already has (the answer to its own change) is no news. The
  // command the desktop carried out comes at once, after the size, while it
  // is still the window's state.
  constexpr uint32_t kSysCommand = 0x0112;
  JxPortWndNativeState(h, false, true);
  EXPECT_TRUE(JxPortIsZoomed(h));
  const std::vector<Seen> told = Take();
  auto states = Only(told, JX_WM_SIZE);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].w, JX_SIZE_MAXIMIZED);
  EXPECT_EQ(Only(told, kSysCommand), (std::vector<Seen>{{h, kSysCommand, 0xF030, 0}}));
  EXPECT_EQ(told.back().msg, kSysCommand);
  JxPortWndNativeState(h, false, true);
  EXPECT_TRUE(Take().empty());
  JxPortWndNativeState(h, true, false);
  EXPECT_TRUE(JxPortIsIconic(h));
  EXPECT_FALSE(JxPortIsZoomed(h));
  states = Only(Take(), JX_WM_SIZE);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].w, JX_SIZE_MINIMIZED);
  JxPortWndNativeState(h, false, false);
  EXPECT_FALSE(JxPortIsIconic(h));
  states = Only(Take(), JX_WM_SIZE);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].w, JX_SIZE_RESTORED);

  // Without a monitor a maximised window keeps its place and size, and is
  // still told it is maximised.
  JxPortSetHeadlessMonitor(nullptr, nullptr);
  g_answerLimits = false;
  EXPECT_FALSE(JxPortGetWindowMonitor(h, &m, &wa));
  JxPortShowWindow(h, JX_SW_MAXIMIZE);
  EXPECT_EQ(Rect(h).left, 2000);
  auto sizes = Only(Take(), JX_WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].w, JX_SIZE_MAXIMIZED);
  EXPECT_EQ(sizes[0].l, 300 | (200 << 16));
}

}  // namespace

namespace {

// A wait that keeps the windows alive: while the thread waits, the window
// system moves a window, gives it the focus, the user presses a key and a
// part of it must be painted again. Only the paint runs during the wait;
// the notices are told at the next look at the queue, in order and before
// the key, which waits for the loop.
TEST_F(PortWindowTest, AWaitKeepingWindowsPaintsAndHoldsTheRestInOrder) {
  JX_HWND x = Make(), y = Make();
  JxPortSetFocus(y);
  Take();
  class Steps final : public Jx_PortSystemWait {
   public:
    explicit Steps(JX_HWND window) : m_Window(window) {}
    bool Ready(uint32_t) override {
      if (m_nLooks++ == 0) {
        JxPortWndPostInput(m_Window, JX_WM_KEYDOWN, 65, 0);
        JxPortWndNativeMoved(m_Window, 30, 40, 120, 60);
        JxPortSetFocus(m_Window);
        JxPortInvalidateRect(m_Window, nullptr);
        return false;
      }
      m_During = Take();
      return true;
    }
    std::vector<Seen> m_During;

   private:
    JX_HWND m_Window;
    int m_nLooks = 0;
  } steps(x);
  EXPECT_TRUE(JxPortWaitKeepingWindows(steps, JX_INFINITE));
  EXPECT_EQ(steps.m_During, (std::vector<Seen>{{x, JX_WM_PAINT, 0, 0}}));
  EXPECT_TRUE(Take().empty());
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  const std::vector<Seen> after = Take();
  const std::vector<uint32_t> order = {JX_WM_MOVE, JX_WM_SIZE, JX_WM_KILLFOCUS, JX_WM_SETFOCUS, JX_WM_KEYDOWN};
  ASSERT_EQ(after.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(after[i].msg, order[i]) << i;
  EXPECT_EQ(after[2].hwnd, y);
  EXPECT_EQ(after[3], (Seen{x, JX_WM_SETFOCUS, reinterpret_cast<uint64_t>(y), 0}));

  // An event: signalled or not, with no time to wait.
  Jx_SingleEvent event;
  ASSERT_TRUE(event.Create(true, false));
  EXPECT_EQ(JxPortWaitEventKeepingWindows(event.GetHandle(), 0), JX_WAIT_TIMEOUT);
  event.Set();
  EXPECT_EQ(JxPortWaitEventKeepingWindows(event.GetHandle(), JX_INFINITE), JX_WAIT_OBJECT_0);
}

}  // namespace
