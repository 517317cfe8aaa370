// Each transition kind in a real 1280 x 720 window, driven by the timer
// thread on a clock the test moves: part way through, the screen shows a
// frame between the old content and the new; at the end it shows the new
// content, and no effect is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "gui_loop.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "surface_window.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;
constexpr int kWidth = 1280, kHeight = 720, kDuration = 500;

// The transition clock: it moves only when the test moves it, so what a
// frame shows does not depend on how fast the machine runs.
std::atomic<uint64_t> g_Now{1000};
uint64_t TestClock() { return g_Now.load(); }

// Whether every point of a 3 x 3 grid over the window shows the colour.
bool Uniform(const Screen& s, uint32_t colour) {
  for (int x : {5, kWidth / 2, kWidth - 5})
    for (int y : {5, kHeight / 2, kHeight - 5})
      if (s.At(x, y) != colour) return false;
  return true;
}

std::string Samples(const Screen& s) {
  std::string out;
  char text[16];
  for (int x : {5, kWidth / 2, kWidth - 5})
    for (int y : {5, kHeight / 2, kHeight - 5}) {
      std::snprintf(text, sizeof text, "%08x ", s.At(x, y));
      out += text;
    }
  return out;
}

class TransitionGui : public GuiWindowTest<PaintedWindow> {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    Jx_TransitionTimer::SetClock(TestClock);
    ASSERT_EQ(Jx_TransitionTimer::Get().StartThread(), 0);
    window = new PaintedWindow;
    Jx_Object::AddRef(window);
    ASSERT_EQ(window->Create(0x1, 0, 0, kWidth, kHeight, nullptr, 1), 1);
    window->SetVisible(1);
    window->WaitForFirstPaint();
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    box = AddBackgroundBox(window, {0, 0, kWidth, kHeight}, kRed);
    handle = Jx_ElementHandleManager::CreateHandle(box);
    box->SetElementHandle(handle);
  }
  void TearDown() override {
    Jx_ElementHandleManager::RemoveHandle(handle);
    GuiWindowTest::TearDown();
    Jx_TransitionTimer::Get().StopThread();
    Jx_TransitionTimer::SetClock(nullptr);
  }
  void Colour(uint32_t colour) {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    box->m_pBackground->color = colour;
    box->ResetSkPicture();
  }
  bool Queue(Jx_SGCommand* command) { return Jx_SGCommand::RequestToPreRander(command) == 0; }
  // The whole window painted again with the control as it is now.
  bool Repaint() {
    window->GetSceneGraph()->ExpendDirtyRect(Jx_Rect{0, 0, kWidth, kHeight});
    return Queue(new Jx_SGCMD_RefreshDirtyRect(window, 1, 0));
  }
  bool Running() {
    Jx_AutoLock lock(window->GetSceneGraph()->GetLock());
    return box->GetTransitionEffector() != nullptr;
  }

  Jx_SGControlNode* box = nullptr;
  uint32_t handle = 0;
};

TEST_F(TransitionGui, EveryKindAnimatesAndEndsOnTheNewContent) {
  const struct {
    const char* type;
    const char* direction;
  } kKinds[] = {{"fade", "left"}, {"slide", "right"}, {"slide", "up"}, {"flip", "left"},
                {"cube", "down"},  {"wipe", "left"},  {"wipe", "down"}};
  uint32_t from = kRed, to = kBlue;
  for (const auto& k : kKinds) {
    SCOPED_TRACE(std::string(k.type) + " " + k.direction);
    Screen screen;
    ASSERT_TRUE(Repaint());
    ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) { return Uniform(s, from); }));
    const int kind = Jx_SGTransitionEffector::ConvertStringToTypeIdx(k.type);
    const int direction = Jx_SGTransitionEffector::ConvertStringToDirectionIdx(k.direction);
    const int easing = Jx_SGTransitionEffector::ConvertStringToEasingIdx("easeInOutQuad");
    ASSERT_TRUE(Queue(new Jx_SGCMD_BeginTransitionEffect(window, static_cast<int32_t>(handle), kind, kDuration,
                                                         easing, direction)));
    // The before-snapshot is taken when the begin runs: change the
    // control only after that.
    ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Running(); }));
    Colour(to);
    const uint64_t start = g_Now.load();
    ASSERT_TRUE(Queue(new Jx_SGCMD_ApplyTransitionEffect(window, static_cast<int32_t>(handle))));
    // Three fifths of the way (past the middle, where a flip or a cube
    // shows the new side): neither the old content nor the new fills the
    // window.
    ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Jx_TransitionTimer::Get().GetRunningCount() == 1; }));
    g_Now = start + kDuration * 3 / 5;
    EXPECT_TRUE(WaitForScreen(window->m_hWnd, &screen,
                              [&](const Screen& s) { return !Uniform(s, from) && !Uniform(s, to); }))
        << "no frame between the two: " << Samples(screen);
    EXPECT_TRUE(Running());
    g_Now = start + kDuration + 1;
    ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return !Running(); })) << "the effect never ended";
    ASSERT_TRUE(Repaint());
    ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) { return Uniform(s, to); }));
    EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
    std::swap(from, to);
  }
}

}  // namespace
