// Framework windows on the headless back end: life cycle, cross-thread
// window messages (post, send, send on the window's own thread, purge) and
// the private message table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "host/jx_platformglobal.h"
#include "sysutil/jx_platformlink.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"
#include "window/jx_wndmsgrecord.h"

namespace {

std::atomic<int> g_liveTokens{0};

// A counted payload: tells whether message parameters leak or free it.
class Token : public Jx_Object {
 public:
  explicit Token(int v) : value(v) { ++g_liveTokens; }
  ~Token() override { --g_liveTokens; }
  int value;
};

// A window that records the private messages it handles.
class RecordingWindow : public Jx_Window {
 public:
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id >= 5000 && id < 6000) {
      auto* t = dynamic_cast<Token*>(p1.GetObject());
      seen.push_back({id, t ? t->value : -1, p2.GetString()});
      if (onHandle) onHandle(this, id);
      p1.Clear();
      p2.Clear();
      return 0;
    }
    return Jx_Window::WindowMessageProc(id, p1, p2);
  }
  struct Seen {
    uint32_t id;
    int token;
    Jx_XString text;
  };
  std::vector<Seen> seen;
  void (*onHandle)(RecordingWindow*, uint32_t) = nullptr;
};

// A target that handles messages in place of the window.
class Target : public Jx_WndMsgTarget {
 public:
  int WindowMessageProc(unsigned id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    ids.push_back(id);
    p1.Clear();
    p2.Clear();
    return 0;
  }
  std::vector<unsigned> ids;
};

Jx_WndMsgParam TokenParam(int v) {
  Jx_WndMsgParam p;
  p.SetObject(new Token(v));
  return p;
}

// Runs the calling thread's queue until the predicate holds.
template <class F>
void PumpUntil(F done) {
  Jx_PortMsg m;
  while (!done() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
}

void PumpPending() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

class WindowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS)); }
  void TearDown() override {
    PumpPending();
    EXPECT_EQ(Jx_WndMsgRecordTable::GetCount(), 0);
    EXPECT_EQ(g_liveTokens.load(), 0);
  }
};

TEST_F(WindowMessageTest, CreateLinksTheNativeWindowAndDestroyUnlinksIt) {
  auto* parent = new RecordingWindow;
  Jx_Object::AddRef(parent);
  ASSERT_EQ(parent->Create(0, 0, 0, 300, 200, nullptr, 0), 1);
  EXPECT_EQ(Jx_Window::GetWindowObject(parent->m_hWnd), parent);
  EXPECT_GE(Jx_Window::WM_WINDOW_MESSAGE, 0xC000u);
  EXPECT_EQ(Jx_Window::WM_WINDOW_MESSAGE, JxPortRegisterWindowMessage(u"WM_BRISQUELLV16_CONTROL_MESSAGE"));
  EXPECT_EQ(parent->m_rcWindow.right, 300);
  // The system utilities find a window's platform object.
  auto* host = new Jx_PlatformGlobal;
  parent->SetPlatformGlobal(host);
  ASSERT_NE(Jx_SystemUtil::GetPlatformLink().fromWindow, nullptr);
  EXPECT_EQ(Jx_SystemUtil::GetPlatformLink().fromWindow(parent), host);
  EXPECT_EQ(Jx_SystemUtil::GetPlatformLink().fromWindow(nullptr), nullptr);
  parent->SetPlatformGlobal(nullptr);
  delete host;

  // A visible layered popup: its rectangle is in screen coordinates.
  auto* popup = new RecordingWindow;
  Jx_Object::AddRef(popup);
  ASSERT_EQ(popup->Create(0x90001000u, 40, 30, 50, 60, parent->m_hWnd, 0), 1);
  EXPECT_TRUE(popup->IsVisible());
  EXPECT_EQ(popup->m_bLayered, 1);
  EXPECT_EQ(popup->m_rcWindow.left, 40);
  EXPECT_EQ(popup->m_rcWindow.bottom, 90);
  EXPECT_TRUE(JxPortGetWindowLongPtr(popup->m_hWnd, JX_GWL_EXSTYLE) & JX_WS_EX_LAYERED);
  ASSERT_EQ(parent->m_ChildWindows.GetSize(), 1);
  EXPECT_EQ(parent->m_ChildWindows[0], popup);

  popup->Destroy();
  EXPECT_EQ(parent->m_ChildWindows.GetSize(), 0);
  EXPECT_FALSE(JxPortIsWindow(popup->m_hWnd));
  EXPECT_EQ(popup->PostWindowMessage(5000, Jx_WndMsgParam(), Jx_WndMsgParam()), -1);
  Jx_Object::Release(popup);

  // A script-visible main frame: closing it removes its handle entry and
  // ends the loop with WM_QUIT.
  parent->m_bMainFrame = 1;
  Jx_Window::WindowHandleMap().SetHandle(77, parent);
  parent->SetWindowHandle(77);
  Jx_Object::Release(parent);  // the map holds the last reference now
  JxPortPostMessage(parent->m_hWnd, JX_WM_CLOSE, 0, 0);
  Jx_PortMsg m;
  int r;
  while ((r = JxPortGetMessage(&m, nullptr, 0, 0)) > 0) JxPortDispatchMessage(&m);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Jx_Window::WindowHandleMap().GetCount(), 0);
}

TEST_F(WindowMessageTest, PostsFromThreadsArriveInOrderAndFreeTheirParameters) {
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  const int kThreads = 3, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) {
        Jx_WndMsgParam p1 = TokenParam(t * 1000 + i), p2;
        p2.SetString(Jx_XString(u"text"));
        // The caller keeps and clears its own parameters.
        EXPECT_EQ(w->PostWindowMessage(5000 + t, p1, p2), 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each record holds its own reference: the callers' are gone already.
  EXPECT_EQ(g_liveTokens.load(), kThreads * kEach);
  PumpUntil([&] { return w->seen.size() == static_cast<size_t>(kThreads * kEach); });
  std::vector<int> last(kThreads, -1);
  for (auto& s : w->seen) {
    const int t = static_cast<int>(s.id) - 5000;
    EXPECT_GT(s.token, last[t]);
    last[t] = s.token;
    EXPECT_EQ(s.text.View(), u"text");
  }
  EXPECT_EQ(g_liveTokens.load(), 0);

  // A target handles the record in place of the window.
  auto* target = new Target;
  Jx_Object::AddRef(target);
  EXPECT_EQ(w->PostWindowMessage(2816, TokenParam(1), Jx_WndMsgParam(), target), 0);
  PumpPending();
  EXPECT_EQ(target->ids, (std::vector<unsigned>{2816}));
  Jx_Object::Release(target);
  w->Destroy();
  Jx_Object::Release(w);
}

TEST_F(WindowMessageTest, SendsWaitForTheHandlerAndPurgedSendsFailDistinctly) {
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  // On the window's own thread: handled before the call returns.
  EXPECT_EQ(w->SendWindowMessage(5001, TokenParam(7), Jx_WndMsgParam()), 0);
  ASSERT_EQ(w->seen.size(), 1u);
  EXPECT_EQ(w->seen[0].token, 7);
  EXPECT_EQ(Jx_WndMsgRecordTable::GetCount(), 0);

  // From a worker: waits until the window's thread ran it.
  std::atomic<int> result{1};
  std::thread sender([&] { result = w->SendWindowMessage(5002, TokenParam(8), Jx_WndMsgParam()); });
  PumpUntil([&] { return w->seen.size() == 2; });
  sender.join();
  EXPECT_EQ(result.load(), 0);

  // A worker's send whose window goes before it runs: the handler never
  // runs, the record's references are released, the sender learns it.
  std::atomic<bool> queued{false};
  std::thread late([&] {
    Jx_WndMsgParam p = TokenParam(9);
    queued = true;
    result = w->SendWindowMessage(5003, p, Jx_WndMsgParam());
  });
  // The record is in the table once the send is on its way.
  while (!queued.load() || Jx_WndMsgRecordTable::GetCount() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  w->Destroy();
  late.join();
  EXPECT_EQ(result.load(), JX_WNDMSG_PURGED);
  EXPECT_EQ(w->seen.size(), 2u);
  // After the window went, sends and posts are refused at once.
  EXPECT_EQ(w->SendWindowMessage(5004, Jx_WndMsgParam(), Jx_WndMsgParam()), -1);
  Jx_Object::Release(w);
}

TEST_F(WindowMessageTest, RefusedPostsLeaveNothingBehind) {
  // No native window yet: a post with a target would have no queue to go
  // to; it is refused and the caller's parameters are untouched.
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  auto* target = new Target;
  Jx_Object::AddRef(target);
  Jx_WndMsgParam p = TokenParam(1);
  EXPECT_EQ(w->PostWindowMessage(5000, p, Jx_WndMsgParam(), target), -1);
  EXPECT_EQ(w->SendWindowMessage(5000, p, Jx_WndMsgParam(), target), -1);
  EXPECT_EQ(Jx_Object::GetRefCount(p.GetObject()), 1);
  EXPECT_EQ(Jx_Object::GetRefCount(target), 1);
  p.Clear();

  // A handle that is no live record (forged, or delivered twice) is dropped.
  ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  JxPortPostMessage(w->m_hWnd, Jx_Window::WM_WINDOW_MESSAGE, 0, 0x12345);
  PumpPending();
  EXPECT_TRUE(w->seen.empty());

  // The pass-through drain: mouse ids dropped (their records released),
  // everything else run.
  JxPortPostMessage(w->m_hWnd, JX_WM_MOUSEMOVE, 0, 0);
  w->PostWindowMessage(5005, TokenParam(2), Jx_WndMsgParam());
  JxPortPostMessage(w->m_hWnd, JX_WM_LBUTTONDOWN, 0, 0);
  const uint32_t ranges[] = {512, 526};
  w->PeekMessageQueuePassing(2, ranges);
  ASSERT_EQ(w->seen.size(), 1u);
  EXPECT_EQ(w->m_nLeftButtonSeq, 0);  // the mouse messages never ran
  const uint32_t windowMessage[] = {Jx_Window::WM_WINDOW_MESSAGE, Jx_Window::WM_WINDOW_MESSAGE};
  w->PostWindowMessage(5006, TokenParam(3), Jx_WndMsgParam());
  w->PeekMessageQueuePassing(2, windowMessage);
  EXPECT_EQ(w->seen.size(), 1u);
  EXPECT_EQ(g_liveTokens.load(), 0);

  w->Destroy();
  Jx_Object::Release(w);
  Jx_Object::Release(target);
}

// A handed-over post keeps no reference with the caller once queued (the
// record's is the only one, let go of on the window's thread whether the
// message runs or is purged); refused, the parameters stay with the caller.
TEST_F(WindowMessageTest, HandedOverPostsLeaveTheCallerNothing) {
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  Jx_WndMsgParam p1 = TokenParam(1), p2;
  p2.SetString(Jx_XString(u"text"));
  EXPECT_EQ(w->HandOverWindowMessage(5000, std::move(p1), std::move(p2)), -1);  // no native window yet
  ASSERT_EQ(p1.m_nKind, JX_WMP_OBJECT);
  EXPECT_EQ(Jx_Object::GetRefCount(p1.GetObject()), 1);
  EXPECT_EQ(p2.GetString().View(), u"text");
  ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  for (bool run : {true, false}) {
    Jx_Object* token = p1.GetObject();
    Jx_SGWindowLink* link = w;
    EXPECT_EQ(link->HandOverWindowMessage(5001, std::move(p1), std::move(p2)), 0);
    EXPECT_EQ(p1.m_nKind, JX_WMP_EMPTY);
    EXPECT_EQ(p2.m_nKind, JX_WMP_EMPTY);
    EXPECT_EQ(Jx_Object::GetRefCount(token), 1);
    if (run) {
      PumpPending();
      EXPECT_EQ(w->seen.size(), 1u);
      p1 = TokenParam(2);
    } else {
      w->Destroy();  // purged with the message queued
    }
    EXPECT_EQ(g_liveTokens.load(), run ? 1 : 0);
  }
  Jx_Object::Release(w);
}

// Posts from another thread racing the window's destruction: each is run,
// purged with the window, or refused; none waits in the table for the
// window object's end (they did when added just after the purge).
TEST_F(WindowMessageTest, PostsRacingTheDestructionGoWithTheWindow) {
  for (int round = 0; round < 200; ++round) {
    auto* w = new RecordingWindow;
    Jx_Object::AddRef(w);
    ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
    std::atomic<bool> started{false};
    std::thread poster([&] {
      for (int i = 0;; ++i) {
        started = true;
        if (w->HandOverWindowMessage(5000, TokenParam(i), Jx_WndMsgParam()) != 0) break;
      }
    });
    while (!started) std::this_thread::yield();
    PumpPending();
    w->Destroy();
    poster.join();
    ASSERT_EQ(Jx_WndMsgRecordTable::GetCount(), 0) << round;
    ASSERT_EQ(g_liveTokens.load(), 0) << round;
    Jx_Object::Release(w);
  }
}

int g_deleted = 0;
class Info : public Jx_DeveiceAPIEventInfo {
 public:
  ~Info() override { ++g_deleted; }
};
int g_deviceCalls = 0;

TEST_F(WindowMessageTest, PrivateTableReleasesOwnedRecords) {
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  Jx_WindowMessageLinks links;
  links.deviceResult = [](void*, Jx_DeveiceAPIEventInfo*) {
    ++g_deviceCalls;
    return 5;
  };
  Jx_WindowLinks::SetMessageLinks(links);
  struct Case {
    bool device;
    int calls;
    int result;
  } cases[] = {{false, 0, 0}, {true, 1, 5}};
  for (const Case& c : cases) {
    g_deleted = g_deviceCalls = 0;
    Jx_WndMsgParam p1, p2;
    int device = 0;
    p1.SetValue(c.device ? reinterpret_cast<int64_t>(&device) : 0);
    p2.SetValue(reinterpret_cast<int64_t>(new Info));
    EXPECT_EQ(w->WindowMessageProc(1794, p1, p2), c.result);
    EXPECT_EQ(g_deviceCalls, c.calls);
    EXPECT_EQ(g_deleted, 1);  // deleted with or without a call
  }
  Jx_WindowLinks::SetMessageLinks(Jx_WindowMessageLinks());
  // Unknown ids and 1802 change nothing; 3329 destroys the window.
  for (uint32_t id : {1802u, 4000u, 1u}) EXPECT_EQ(w->WindowMessageProc(id, TokenParam(1), Jx_WndMsgParam()), 0);
  EXPECT_EQ(g_liveTokens.load(), 0);
  EXPECT_EQ(w->PostWindowMessage(JX_WINMSG_DESTROY, Jx_WndMsgParam(), Jx_WndMsgParam()), 0);
  PumpUntil([&] { return !JxPortIsWindow(w->m_hWnd); });
  EXPECT_EQ(w->m_bDestroying, 1);
  Jx_Object::Release(w);
}

// The heap records of the window's own messages, posted and then dropped
// unrun (drained past, or purged with the window), are freed as their
// handlers free them; the leak checker sees the plain ones.
TEST_F(WindowMessageTest, DroppedPrivateMessagesFreeTheirRecords) {
  for (bool drained : {true, false}) {
    SCOPED_TRACE(drained);
    auto* w = new RecordingWindow;
    Jx_Object::AddRef(w);
    ASSERT_EQ(w->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
    g_deleted = 0;
    int node = 0;
    const auto post = [&](uint32_t id, void* first, void* second) {
      Jx_WndMsgParam p1, p2;
      p1.SetValue(reinterpret_cast<int64_t>(first));
      p2.SetValue(reinterpret_cast<int64_t>(second));
      EXPECT_EQ(w->PostWindowMessage(id, p1, p2, nullptr), 0) << id;
    };
    post(1794, &node, new Info);
    post(1795, &node, new Jx_NotifyEventRecord{5, 0});
    post(1555, &node, new Jx_ScrollPosRecord{1, 2});
    post(1808, new Jx_DeviceEventRecord, nullptr);
    if (drained) {
      const uint32_t windowMessage[] = {Jx_Window::WM_WINDOW_MESSAGE, Jx_Window::WM_WINDOW_MESSAGE};
      w->PeekMessageQueuePassing(2, windowMessage);
      EXPECT_EQ(Jx_WndMsgRecordTable::GetCount(), 0);
    }
    w->Destroy();
    EXPECT_EQ(g_deleted, 1);
    Jx_Object::Release(w);
  }
}

TEST_F(WindowMessageTest, MessageBodyAnswers) {
  auto* w = new RecordingWindow;
  Jx_Object::AddRef(w);
  ASSERT_EQ(w->Create(0x800, 0, 0, 10, 10, nullptr, 0), 1);  // never activated
  w->SetBlockWindowMessage(3);
  struct Case {
    uint32_t msg;
    int64_t lParam;
    int64_t result;
  } cases[] = {
      {JX_WM_NCCALCSIZE, 0, 0},  {JX_WM_NCACTIVATE, 0, 1},        {JX_WM_GETDLGCODE, 0, 4},
      {JX_WM_ERASEBKGND, 0, 0},  {JX_WM_MOUSEACTIVATE, 0, 3},     {JX_WM_SETCURSOR, 1, 1},
      {JX_WM_SETCURSOR, 2, 0},   {JX_WM_KEYDOWN, 0, 1},           {JX_WM_KEYUP, 0, 1},
      {JX_WM_CHAR, 0, 1},        {JX_WM_IME_COMPOSITION, 0, 1},   {JX_WM_IME_STARTCOMPOSITION, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(JxPortSendMessage(w->m_hWnd, c.msg, 0, c.lParam), c.result) << c.msg;
  w->SetBlockWindowMessage(0);
  EXPECT_EQ(JxPortSendMessage(w->m_hWnd, JX_WM_KEYDOWN, 0, 0), 0);
  // The left button's sequence.
  const struct {
    uint32_t msg;
    int seq;
  } steps[] = {{JX_WM_LBUTTONDOWN, 1}, {JX_WM_MOUSEMOVE, 2}, {JX_WM_LBUTTONUP, 3}, {JX_WM_MOUSEMOVE, 4}};
  for (auto& s : steps) {
    JxPortSendMessage(w->m_hWnd, s.msg, 0, 0);
    EXPECT_EQ(w->m_nLeftButtonSeq, s.seq) << s.msg;
  }
  w->Destroy();
  Jx_Object::Release(w);
}

TEST_F(WindowMessageTest, ViewportScaleRefusesWhatItCannotDivideBy) {
  auto* w = new Jx_Window;
  Jx_Object::AddRef(w);
  struct Case {
    double scale;
    int ok;
    int zoom;
  } cases[] = {{1.5, 1, 150}, {0.0, 0, 150}, {-2.0, 0, 150}, {std::nan(""), 0, 150}, {0.5, 1, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(w->SetViewportScale(1, c.scale, 0.5, 3.0), c.ok) << c.scale;
    EXPECT_EQ(w->GetZoomPercent(), c.zoom) << c.scale;
    EXPECT_GT(w->GetViewportScale(), 0.0);
  }
  Jx_Object::Release(w);
}

}  // namespace

