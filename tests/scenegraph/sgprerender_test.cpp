// Render commands and the pre-render manager, run pass by pass in pump
// mode: order, coalescing, flushes, the destroy hand-shake and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording_window.h"
#include "scenegraph/jx_prerendermanager.h"

namespace {

// Drives the shared pre-render manager by hand and checks which commands run, in which order and
// who deletes them. Test commands write their names to a log as they run, and a count of living
// commands shows at the end of a test that none leaked. In pump mode queued commands wait until
// the test calls a pump, which returns how many it took, including those it dropped unrun. Tests
// in which a caller must block put that caller on a second thread while the test thread pumps.
std::mutex g_LogMutex;
// Log writes under the mutex; the tests read without it, at points where the pump has returned,
// the helper thread is joined or a flush has waited.
std::vector<std::string> g_Log;
// Atomic because commands are created on producer threads and deleted on whichever thread runs the
// passes.
std::atomic<int> g_Alive{0};

void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_Log.push_back(s);
}

// Logs its name when it runs; counts the commands alive.
class RecordingCommand : public Jx_SGCommand {
 public:
  RecordingCommand(Jx_SGWindowLink* window, std::string name, int kind = JX_SGCMD_DELAY_NONE)
      : Jx_SGCommand(window, 0), m_Name(std::move(name)), m_nKind(kind) {
    ++g_Alive;
  }
  ~RecordingCommand() override { --g_Alive; }
  // A command that runs deletes itself, so the name is logged first and no member may be touched
  // after the delete. Commands taken but not run are deleted by the manager.
  int Execute() override {
    Log(m_Name);
    delete this;
    return 0;
  }
  int DelayType() override { return m_nKind; }

 private:
  std::string m_Name;
  int m_nKind;
};

class SGPreRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Log.clear();
    m = Jx_PreRenderManager::GetManager();
    // Set before Start, so that no thread of the manager's own takes commands behind the test's
    // back.
    m->SetPumpMode(1);
    m->Init();
    ASSERT_EQ(m->Start(), 0);
  }
  void TearDown() override {
    m->Stop();
    // The lock switch is static and one test turns it off; putting it back keeps later tests
    // waiting as they expect.
    Jx_SGCMD_Flush::SetUseLock(1);
    // Checked after Stop, because stopping is what deletes commands still queued.
    EXPECT_EQ(g_Alive, 0);  // every command was run or deleted
  }
  void Queue(Jx_SGWindowLink* w, const std::string& name, int kind = JX_SGCMD_DELAY_NONE) {
    // An accepted request passes the command to the manager; the caller must not use or delete it
    // afterwards.
    ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new RecordingCommand(w, name, kind)), 0);
  }
  // Pumps until `n` commands were taken, waiting for requests between.
  void PumpUntil(int n) {
    // One pass may take fewer than n, when a helper thread has not made its request yet. The wait
    // has no time limit, so an n larger than the number of requests hangs the test.
    for (int taken = 0; taken < n;) taken += m->WaitAndPump(JX_INFINITE);
  }
  static int Frames(RecordingWindow& w) {
    int n = 0;
    for (const auto& p : w.m_Posted) n += p.id == JX_WM_FRAME_RENDERED;
    return n;
  }

  Jx_PreRenderManager* m = nullptr;
};

TEST_F(SGPreRenderTest, CommandsFromManyThreadsRunOnceInTheirOrder) {
  RecordingWindow window;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) Queue(&window, std::to_string(t) + ":" + std::to_string(i));
    });
  for (auto& p : producers) p.join();
  EXPECT_EQ(m->Pump(), 100);
  ASSERT_EQ(g_Log.size(), 100u);
  int next[4] = {};
  // Threads may interleave freely, but each one's own commands keep their order. Comparing with
  // the next expected number finds gaps and repeats too. The thread is read from one digit, which
  // holds for up to ten threads.
  for (const std::string& s : g_Log) {
    const int t = s[0] - '0';
    EXPECT_EQ(s, std::to_string(t) + ":" + std::to_string(next[t]++));
  }
  EXPECT_EQ(m->Pump(), 0);  // nothing left
}

TEST_F(SGPreRenderTest, RefreshesCoalescePerWindowAndKind) {
  RecordingWindow one, two;
  Jx_ThreadMutex* none = nullptr;
  for (int i = 0; i < 10; ++i) Queue(&one, "one-refresh" + std::to_string(i), JX_SGCMD_DELAY_REFRESH);
  Queue(&two, "two-refresh", JX_SGCMD_DELAY_REFRESH);
  Queue(&one, "one-resize", JX_SGCMD_DELAY_RESIZE);
  Queue(&one, "one-plain");
  Queue(&two, "two-unknown-kind", 7);
  EXPECT_EQ(one.m_Graph.GetDelayCnt(1, none), 10);
  // Taken are 10 + 1 + 1 + 1 + 1 = 14, but just four run: the last of the ten refreshes stands for
  // the others, and the command of unknown kind is dropped.
  EXPECT_EQ(m->Pump(), 14);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"one-refresh9", "two-refresh", "one-resize", "one-plain"}));
  // The refresh and the resize each post a frame; the plain command posts none.
  EXPECT_EQ(Frames(one), 2);  // one per kind that ran
  EXPECT_EQ(Frames(two), 1);
  EXPECT_EQ(one.m_Graph.GetDelayCnt(1, none), 0);
  EXPECT_EQ(one.m_Graph.GetDelayCnt(2, none), 0);
}

TEST_F(SGPreRenderTest, ASupersededCallbackRunsAfterTheRefreshThatRuns) {
  RecordingWindow window;
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRectWithCallBack(&window)), 0);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRect2(&window, 0, 0)), 0);
  EXPECT_EQ(m->Pump(), 2);
  // The first refresh is replaced by the second, yet its callback still happens: one copy and one
  // message, with a single frame for both.
  EXPECT_EQ(window.m_nDesignCopies, 1);
  ASSERT_EQ(window.m_Native.size(), 1u);
  EXPECT_EQ(window.m_Native[0].id, JX_WM_DESIGN_IMAGE_UPDATED);
  EXPECT_EQ(Frames(window), 1);
  // Alone it runs itself.
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_RefreshDirtyRectWithCallBack(&window)), 0);
  m->Pump();
  EXPECT_EQ(window.m_nDesignCopies, 2);
  EXPECT_EQ(window.m_Native.size(), 2u);
}

TEST_F(SGPreRenderTest, RefusedAndDestroyingWindowCommands) {
  // May live on the stack because the request is refused for want of a window, so neither Execute
  // nor the manager deletes it.
  RecordingCommand orphan(nullptr, "orphan");  // stays its creator's
  EXPECT_EQ(Jx_SGCommand::RequestToPreRander(&orphan), -1);
  RecordingWindow window;
  window.m_bDestroying = 1;
  Queue(&window, "plain");
  Queue(&window, "refresh", JX_SGCMD_DELAY_REFRESH);
  ASSERT_EQ(Jx_SGCommand::RequestToPreRander(new Jx_SGCMD_Flush(&window, 0)), 0);  // runs anyway
  // Three are taken, but the two recording commands are deleted unrun.
  EXPECT_EQ(m->Pump(), 3);
  EXPECT_TRUE(g_Log.empty());
  EXPECT_EQ(Frames(window), 0);
}

TEST_F(SGPreRenderTest, FlushReturnsAfterEverythingQueuedBeforeIt) {
  RecordingWindow window;
  Queue(&window, "before");
  // The flush blocks its caller until a pass reaches it, so it needs a thread of its own while
  // this one pumps.
  std::thread creator([&] {
    EXPECT_EQ(FlushRenderCommands(&window), 0);
    Log("flushed");
  });
  PumpUntil(2);
  creator.join();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"before", "flushed"}));
  // Without the lock the caller does not wait; the thread deletes the flush.
  Jx_SGCMD_Flush::SetUseLock(0);
  EXPECT_EQ(FlushRenderCommands(&window), 0);
  EXPECT_EQ(m->Pump(), 1);
}

TEST_F(SGPreRenderTest, AFlushNothingWouldReachDoesNotWait) {
  RecordingWindow window;
  // The owner of the passes flushing itself, then nobody running passes at
  // all: each returns at once and its flush waits for the next pass.
  Queue(&window, "before");
  // This thread runs the passes, so waiting here would wait for itself.
  EXPECT_EQ(FlushRenderCommands(&window), 0);
  EXPECT_TRUE(g_Log.empty());
  EXPECT_EQ(m->Pump(), 2);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"before"}));
  m->Stop();
  m->SetPumpMode(0);
  EXPECT_EQ(FlushRenderCommands(&window), 0);
  m->SetPumpMode(1);
  ASSERT_EQ(m->Start(), 0);
  // The flush requested while stopped stayed in the queue over the restart and is taken now.
  EXPECT_EQ(m->Pump(), 1);
}

TEST_F(SGPreRenderTest, DestroyRemovesTheWindowsCommands) {
  RecordingWindow doomed, other;
  Queue(&other, "other");
  std::thread ui([&] {
    auto* destroy = new Jx_SGCMD_DestroyWindow(&doomed);
    ASSERT_EQ(Jx_SGCommand::RequestToPreRander(destroy), 0);
    // Unlike the recording commands, a destroy command is deleted by its requester, and not before
    // the event says the manager is done with it.
    destroy->GetDestroyEvent()->Wait();
    delete destroy;
    Log("destroyed");
  });
  while (m->GetIncomingCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Queued behind the destroy command: removed unrun when it is reached.
  Queue(&doomed, "late-plain");
  Queue(&doomed, "late-refresh", JX_SGCMD_DELAY_REFRESH);
  // A refresh counts as waiting from its request on. It is dropped later without running, and the
  // count must still return to 0.
  EXPECT_EQ(doomed.m_Graph.GetDelayCnt(1, nullptr), 1);
  PumpUntil(4);
  ui.join();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"other", "destroyed"}));
  EXPECT_EQ(doomed.m_Graph.GetDelayCnt(1, nullptr), 0);
  EXPECT_EQ(Frames(doomed), 0);
}

TEST_F(SGPreRenderTest, StopDropsQueuedCommandsAndReleasesWaiters) {
  RecordingWindow window;
  Queue(&window, "never");
  std::atomic<int> requested{0};
  std::thread creator([&] {
    auto* flush = new Jx_SGCMD_Flush(&window, 1);
    ASSERT_EQ(Jx_SGCommand::RequestToPreRander(flush), 0);
    ++requested;
    flush->Wait();
    delete flush;
  });
  while (m->GetIncomingCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Has to wake the thread blocked in Wait, otherwise the join below never returns.
  m->Stop();
  creator.join();
  EXPECT_TRUE(g_Log.empty());
  EXPECT_EQ(requested, 1);
}

TEST_F(SGPreRenderTest, TheThreadRunsCommandsUntilStopped) {
  m->Stop();
  // The mode is changed between Stop and Start, here and when going back.
  m->SetPumpMode(0);
  ASSERT_EQ(m->Start(), 0);
  RecordingWindow window;
  for (int i = 0; i < 5; ++i) Queue(&window, "cmd" + std::to_string(i));
  EXPECT_EQ(FlushRenderCommands(&window), 0);  // waits for the thread
  EXPECT_EQ(g_Log.size(), 5u);
  m->Stop();
  // Hands the shared manager back in pump mode and running, as TearDown and the next test find it
  // elsewhere.
  m->SetPumpMode(1);
  ASSERT_EQ(m->Start(), 0);
}

}  // namespace
