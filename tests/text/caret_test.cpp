// The process caret: ownership, holding and releasing, the blink step, and
// the "dv-caret" thread driven without time limits (blink rate 0, woken by
// the caret's own events).
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "text/jx_caret.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"
#include "text_test_util.h"

namespace {

// Counts what the blink step sends; lets a test wait for it.
struct BlinkHost : Jx_InputHost {
  std::mutex mutex;
  std::condition_variable changed;
  int published = 0;
  int lastVisible = -1;
  int repaints = 0;

  int CanPublish() override { return 1; }
  int Publish(Jx_InputDrawInfo* record) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++published;
    lastVisible = record->m_bCaretVisible;
    delete record;
    changed.notify_all();
    return 1;
  }
  void RequestRepaint() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++repaints;
    changed.notify_all();
  }
  void LinkInputContext(Jx_InputContext*, int) override {}
  int PostScrollMessage(Jx_InputContext*, int, int) override { return 0; }
  // Waits until the repaint count reaches n.
  void WaitRepaints(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return repaints >= n; });
  }
};

class CaretTest : public ::testing::Test {
 protected:
  void TearDown() override { Jx_Caret::Shutdown(); }
};

TEST_F(CaretTest, OnlyTheOwnerChangesTheCaret) {
  Jx_Caret a, b;
  int engineA = 0, engineB = 0;
  const auto idle = [](void*) -> unsigned { return 0; };
  a.CreateCaret(idle, &engineA);
  EXPECT_EQ(a.IsEqualInputContext(&engineA), 1);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 1);
  EXPECT_EQ(a.HoldCaret(&engineA), 1);
  EXPECT_EQ(a.IsVisible(), 1);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 0);
  EXPECT_EQ(a.ReleaseCaret(&engineA), 1);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 1);

  // A second engine takes the caret; the first one's calls do nothing.
  b.CreateCaret(idle, &engineB);
  EXPECT_EQ(b.IsEqualInputContext(&engineB), 1);
  EXPECT_EQ(a.HoldCaret(&engineA), 1);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 1);
  EXPECT_EQ(a.DestroyCaret(&engineA), 1);
  EXPECT_EQ(Jx_Caret::GetOwner(), &engineB);
  b.HideCaret(&engineB);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 0);
  b.ShowCaret(&engineB);
  EXPECT_EQ(Jx_Caret::IsBlinking(), 1);

  // The owner creating it again restarts the phase at hidden.
  b.SetVisible(1);
  b.CreateCaret(idle, &engineB);
  EXPECT_EQ(b.IsVisible(), 0);
  b.DestroyCaret(&engineB);
  EXPECT_EQ(Jx_Caret::GetOwner(), nullptr);
}

TEST_F(CaretTest, BlinkStepTogglesTheFocusedOwnerAndAsksForARepaint) {
  BlinkHost host;
  Jx_InputContext engine;
  engine.Create(&host);
  EXPECT_EQ(Jx_InputContext::BlinkStep(), 0);  // no owner
  engine.m_Caret.SetBlinkRate(0);
  engine.TakeCaret();
  host.WaitRepaints(1);  // the thread's first step
  const struct {
    int visibleAfter;
  } steps[] = {{0}, {1}, {0}};
  for (const auto& s : steps) {
    EXPECT_EQ(Jx_InputContext::BlinkStep(), 1);
    std::lock_guard<std::mutex> lock(host.mutex);
    EXPECT_EQ(host.lastVisible, s.visibleAfter);
  }
  engine.m_bFocused = 0;
  EXPECT_EQ(Jx_InputContext::BlinkStep(), 0);
}

TEST_F(CaretTest, TheCaretThreadBlinksWhenWokenAndNeverUsesAGoneEngine) {
  BlinkHost host;
  {
    auto engine = std::make_unique<Jx_InputContext>();
    engine->Create(&host);
    engine->m_Caret.SetBlinkRate(0);
    engine->TakeCaret();
    EXPECT_EQ(Jx_Caret::IsThreadRunning(), 1);
    host.WaitRepaints(1);
    // Holding shows the caret steadily; releasing resumes the blinking.
    engine->m_Caret.HoldCaret(engine.get());
    EXPECT_EQ(engine->m_Caret.IsVisible(), 1);
    engine->m_Caret.ReleaseCaret(engine.get());
    // Taking it again wakes the thread, which toggles once more.
    engine->TakeCaret();
    host.WaitRepaints(2);
    // Destroyed while the thread runs: the destructor gives the caret up
    // under the step lock, so the thread finds no owner afterwards.
  }
  EXPECT_EQ(Jx_Caret::GetOwner(), nullptr);
  // Many engines taking and losing the caret against the running thread.
  for (int i = 0; i < 50; ++i) {
    Jx_InputContext engine;
    engine.Create(&host);
    engine.m_Caret.SetBlinkRate(1);
    engine.TakeCaret();
  }
  EXPECT_EQ(Jx_Caret::GetOwner(), nullptr);
}

}  // namespace
