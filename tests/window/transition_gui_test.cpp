// Each transition kind in a real 1280 x 720 window, driven by the timer
// thread: frames reach the screen while it runs, the screen ends on the
// new content, and no effect is left behind.
#include <gtest/gtest.h>

#include <atomic>

#include "gui_loop.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "surface_window.h"

namespace {

constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;
constexpr int kWidth = 1280, kHeight = 720;

// Counts the repaints that reach the screen.
class PresentingWindow : public PaintedWindow {
 public:
  void RepaintWindow_InThread(const Jx_Rect& rect, bool present) override {
    Jx_Window::RepaintWindow_InThread(rect, present);
    ++m_nRepaints;
  }
  std::atomic<int> m_nRepaints{0};
};

class TransitionGui : public GuiWindowTest<PresentingWindow> {
 protected:
  void SetUp() override {
    GuiWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Jx_TransitionTimer::Get().StartThread(), 0);
    window = new PresentingWindow;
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
    ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) { return s.At(640, 360) == from; }));
    const int kind = Jx_SGTransitionEffector::ConvertStringToTypeIdx(k.type);
    const int direction = Jx_SGTransitionEffector::ConvertStringToDirectionIdx(k.direction);
    const int easing = Jx_SGTransitionEffector::ConvertStringToEasingIdx("easeInOutQuad");
    ASSERT_TRUE(Queue(new Jx_SGCMD_BeginTransitionEffect(window, static_cast<int32_t>(handle), kind, 500, easing,
                                                         direction)));
    // The before-snapshot is taken when the begin runs: change the
    // control only after that.
    ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return Running(); }));
    Colour(to);
    const int before = window->m_nRepaints;
    ASSERT_TRUE(Queue(new Jx_SGCMD_ApplyTransitionEffect(window, static_cast<int32_t>(handle))));
    ASSERT_TRUE(RunUntil(window->m_hWnd, [&] { return !Running(); })) << "the effect never ended";
    // Half a second of frames: far more than one repaint, however busy
    // the machine is.
    EXPECT_GT(window->m_nRepaints - before, 3);
    ASSERT_TRUE(Repaint());
    ASSERT_TRUE(WaitForScreen(window->m_hWnd, &screen, [&](const Screen& s) {
      return s.At(640, 360) == to && s.At(5, 5) == to && s.At(kWidth - 5, kHeight - 5) == to;
    }));
    EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
    std::swap(from, to);
  }
}

}  // namespace
