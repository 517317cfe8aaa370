// Transitions in the pre-render manager's pump mode, under a replaced
// clock: the timer's passes queue the commands, the test pumps them and
// paints the window.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "recording_window.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "common/test_prerender.h"

namespace {

// Runs transition effects on one red or blue control step by step, with no real time passing.
// Begin and Apply queue a command and pump it; Tick lets the timer make one pass, which queues
// further commands, and pumps those. An effect must be begun before it is applied, and time moves
// only when a test adds to this counter. Paint then draws the whole scene into an image surface so
// that single pixels show which snapshot is visible.
std::atomic<uint64_t> g_Now{1000};
// The counter is not reset between tests, so only differences between two readings mean anything.
uint64_t TestClock() { return g_Now.load(); }

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

class SGTransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Jx_TransitionTimer::SetClock(TestClock);
    // In pump mode queued commands wait until the test calls JxTestPumpPreRender, which makes
    // their order predictable.
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    w.m_bLayered = 1;
    surface = Jx_RenderSurface::MakeImage(400, 300);
    canvas = std::make_unique<Jx_RenderCanvas>(surface);
    // The window gets a plain pointer; the fixture's unique_ptr remains the owner.
    w.m_pCanvas = canvas.get();
    w.m_Graph.SetSceneSize(400, 300);
    box = new Jx_SGControlNode();
    // Commands name their node by handle, so the control needs one before anything is queued for
    // it.
    box->SetElementHandle(Jx_ElementHandleManager::CreateHandle(box));
    box->SetWindow(&w);
    box->SetBoundRect({100, 100, 300, 200});
    w.m_Graph.AddNode(w.m_Graph.GetRootNode(), box);
    // Red is the look that the first snapshot captures; tests switch to blue afterwards to tell
    // the two apart.
    Colour(kRed);
    handle = static_cast<int32_t>(box->GetElementHandle());
  }
  void TearDown() override {
    // The manager stops before the graph is destroyed, so no queued command can run against
    // deleted nodes.
    Jx_PreRenderManager::GetManager()->Stop();
    w.m_Graph.Destroy();
    // Destroying the graph must have taken still-running effects off the timer; the tests rely on
    // this check when they leave effects unfinished.
    EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
    Jx_TransitionTimer::SetClock(nullptr);
  }
  void Colour(uint32_t colour) {
    if (!box->m_pBackground) box->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    box->m_pBackground->color = colour;
    box->m_pBackground->bColorPresent = 1;
    box->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
    // Without this the control could go on drawing its recorded picture in the previous colour.
    box->ResetSkPicture();
  }
  // Only queues: nothing happens until the next pump. The command is handed over and not deleted
  // here.
  void Queue(Jx_SGCommand* command) { ASSERT_EQ(Jx_SGCommand::RequestToPreRander(command), 0); }
  void Begin(int kind, int duration, int easing = 0, int direction = 0) {
    Queue(new Jx_SGCMD_BeginTransitionEffect(&w, handle, kind, duration, easing, direction));
    JxTestPumpPreRender();
  }
  void Apply() {
    Queue(new Jx_SGCMD_ApplyTransitionEffect(&w, handle));
    JxTestPumpPreRender();
  }
  // One timer pass, its commands run.
  void Tick() {
    // The pass comes first because it only queues updates and ends; the pump then carries them
    // out.
    Jx_TransitionTimer::Get().RunPass();
    JxTestPumpPreRender();
  }
  uint32_t Paint(int x, int y) {
    g_PreRenderThread.AssertCurrent();
    // Wipes the previous picture, so that a pixel read below comes from this paint.
    Jx_SkCanvasUtil::Clear(*canvas, 1);
    EXPECT_EQ(w.m_Graph.RenderRect({0, 0, 400, 300}, true), 0);
    return surface.PixelAt(x, y);
  }

  RecordingWindow w{{0, 0, 400, 300}};
  // Declared before the canvas that draws on it, so it is destroyed after it.
  Jx_RenderSurface surface;
  std::unique_ptr<Jx_RenderCanvas> canvas;
  Jx_SGControlNode* box = nullptr;
  int32_t handle = 0;
};

TEST_F(SGTransitionTest, BeginApplyUpdateAndEndUnderTheClock) {
  Begin(8, 100);  // wipe, linear, to the left
  // Sent while the first effect is still waiting for its apply, with every parameter different, to
  // show that a pending effect is not replaced.
  Begin(0, 5000, 3, 4);
  Jx_SGTransitionEffector* e = box->GetTransitionEffector();
  ASSERT_NE(e, nullptr);
  // The second begin kept the first parameters.
  EXPECT_EQ(e->m_nKind, 8);
  EXPECT_EQ(e->m_nDuration, 100);
  EXPECT_EQ(e->m_nEasing, 0);

  // Frozen on the before-snapshot while the control changes beneath.
  Colour(kBlue);
  EXPECT_EQ(Paint(150, 150), kRed);
  EXPECT_FALSE(e->m_bRunning);
  // An effect that has begun but not been applied is not on the timer, so the pass finds nothing
  // to do.
  EXPECT_EQ(Jx_TransitionTimer::Get().RunPass(), 0);  // the timer sleeps

  Apply();
  EXPECT_TRUE(e->m_bRunning);
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 1);
  g_Now += 50;
  // Cleared by hand, so that a 1 afterwards can only come from this tick.
  w.m_bRefreshPending = 0;
  Tick();
  EXPECT_EQ(w.m_bRefreshPending, 1) << "each pass marks the refresh it queued";
  ASSERT_EQ(box->GetTransitionEffector(), e);
  // Half way: the after-snapshot has wiped in from the left.
  EXPECT_EQ(Paint(190, 150), kBlue);
  EXPECT_EQ(Paint(210, 150), kRed);

  // 50 + 51 = 101, just past the duration of 100, so this pass ends the effect.
  g_Now += 51;
  Tick();
  EXPECT_EQ(box->GetTransitionEffector(), nullptr);
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
  EXPECT_FALSE(Jx_TransitionTimer::Get().IsRunning());
  EXPECT_EQ(Paint(250, 150), kBlue);
  // Late end commands find nothing to end.
  Queue(new Jx_SGCMD_EndTransitionEffect(&w, handle));
  JxTestPumpPreRender();
  EXPECT_EQ(box->GetTransitionEffector(), nullptr);
}

TEST_F(SGTransitionTest, DurationsOfZeroAndBelowEndOnTheFirstPass) {
  // The rounds share one control, so each effect must really end, or the next begin would keep the
  // old duration.
  for (int duration : {0, -5, INT32_MIN}) {
    Begin(0, duration);
    Apply();
    // Drawing at such a duration divides nothing by zero.
    EXPECT_EQ(Paint(150, 150) >> 24, 0xFFu) << duration;
    Tick();
    EXPECT_EQ(box->GetTransitionEffector(), nullptr) << duration;
  }
}

TEST_F(SGTransitionTest, FlipAndCubeWidenTheDirtyRectangle) {
  g_PreRenderThread.AssertCurrent();
  const struct {
    int kind;
    // Extra space expected on each side of the control, for kinds that draw outside its bounds.
    int margin;
  } cases[] = {{2, 100}, {4, 100}, {0, 0}, {1, 0}, {8, 0}};
  w.m_Graph.SetPosition(box, 150, 120);
  w.m_Graph.SetSize(box, 100, 60);
  for (const auto& c : cases) {
    Begin(c.kind, 1000);
    // Otherwise the area marked by the begin would be merged into the one measured below.
    w.m_Graph.PreRenderDirtyRect(0, false, 0);  // take the begin's area
    // Called directly, past the queue, so the dirty rectangle can be read at once.
    EXPECT_EQ(Jx_SGCMD_UpdateTransitionEffect::ExecuteCommand(&w, handle), 0);
    // The graph keeps a pixel more on each side of every dirty area.
    const int m = c.margin + 1;
    // For the box from (150,120) to (250,180), a margin of 100 gives m = 101 and {49, 19, 351,
    // 281}; a margin of 0 gives {149, 119, 251, 181}.
    const Jx_Rect expected{150 - m, 120 - m, 250 + m, 180 + m};
    EXPECT_EQ(w.m_Graph.GetDirtyRect(), expected) << c.kind;
    // This effect was never applied, so cancelling removes it altogether, unlike the running one
    // in CancelKeepsTheAfterSnapshotAndStops.
    EXPECT_EQ(Jx_SGCMD_CancelTransitionEffect::ExecuteCommand(&w, handle), 0);
    EXPECT_EQ(box->GetTransitionEffector(), nullptr);
  }
}

TEST_F(SGTransitionTest, NodesThatCannotRunAnEffect) {
  auto* text = new Jx_SGTextNode();
  text->SetElementHandle(Jx_ElementHandleManager::CreateHandle(text));
  text->SetWindow(&w);
  w.m_Graph.AddNode(box, text);
  const int32_t textHandle = static_cast<int32_t>(text->GetElementHandle());
  // A node that is not a control, the zero handle, and a number that no node here was given: each
  // must answer -1.
  for (int32_t h : {textHandle, 0, 0x7FFFFFF0}) {
    EXPECT_EQ(Jx_SGCMD_BeginTransitionEffect::ExecuteCommand(&w, h, 2, 100, 0, 0), -1);
    EXPECT_EQ(Jx_SGCMD_ApplyTransitionEffect::ExecuteCommand(&w, h), -1);
    EXPECT_EQ(Jx_SGCMD_EndTransitionEffect::ExecuteCommand(&w, h), -1);
  }
  // Apply, cancel and end without an effect change nothing.
  EXPECT_EQ(box->ApplyTransitionEffect(), 0);
  EXPECT_EQ(box->CancelTransitionEffect(), 0);
  EXPECT_EQ(box->EndTransitionEffect(), 0);
  // A control without area takes no snapshot and never starts.
  box->SetBoundRect({100, 100, 100, 100});
  EXPECT_EQ(box->BeginTransitionEffect(2, 100, 0, 0), 0);
  EXPECT_EQ(box->ApplyTransitionEffect(), 0);
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
}

TEST_F(SGTransitionTest, CancelKeepsTheAfterSnapshotAndStops) {
  Begin(0, 1000);
  Apply();
  Jx_SGTransitionEffector* e = box->GetTransitionEffector();
  // A running effect is cancelled in two stages: it leaves the timer and drops its
  // before-snapshot, but the effector stays with the after-snapshot until EndTransitionEffect.
  EXPECT_EQ(box->CancelTransitionEffect(), 1);
  EXPECT_EQ(box->GetTransitionEffector(), e);
  EXPECT_EQ(e->m_pBefore, nullptr);
  EXPECT_NE(e->m_pAfter, nullptr);
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 0);
  EXPECT_EQ(box->EndTransitionEffect(), 1);
}

TEST_F(SGTransitionTest, ControlDestroyedOrWindowClosedMidEffect) {
  // Many effects at once; one control deleted with its handle.
  std::vector<Jx_SGControlNode*> boxes{box};
  for (int i = 0; i < 50; ++i) {
    auto* b = new Jx_SGControlNode();
    b->SetElementHandle(Jx_ElementHandleManager::CreateHandle(b));
    b->SetWindow(&w);
    b->SetBoundRect({i, i, i + 20, i + 20});
    w.m_Graph.AddNode(w.m_Graph.GetRootNode(), b);
    boxes.push_back(b);
  }
  for (Jx_SGControlNode* b : boxes) {
    ASSERT_EQ(b->BeginTransitionEffect(4, 1000, 19, 1), 1);
    ASSERT_EQ(b->ApplyTransitionEffect(), 1);
  }
  // The fixture's control plus the 50 new ones.
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 51);
  Tick();
  // The handle belongs to the fixture's control, so boxes[0] and box point to a deleted node from
  // here on and must not be used.
  ASSERT_EQ(Jx_SGCMD_DelNode::ExecuteCommand(&w, 0, handle), 0);
  EXPECT_EQ(Jx_TransitionTimer::Get().GetRunningCount(), 50);
  Tick();
  // The window closes with the other 50 running: TearDown's graph
  // destruction must leave the timer's list empty.
}

// Needs no window or manager, so it runs without the fixture. Letter case is ignored, and names
// that are not known fall back to a fixed index: an empty type gives 2, the direction "up" gives 0
// and the easing "nope" gives 19.
TEST(TransitionNames, TypeDirectionAndEasing) {
  const struct {
    int (*convert)(std::string_view);
    const char* name;
    int index;
  } cases[] = {
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "Fade", 0},
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "slide", 1},
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "WIPE", 8},
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "cubic", 4},
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "cube", 2},
      {Jx_SGTransitionEffector::ConvertStringToTypeIdx, "", 2},
      {Jx_SGTransitionEffector::ConvertStringToDirectionIdx, "ToRight", 1},
      {Jx_SGTransitionEffector::ConvertStringToDirectionIdx, "totop", 2},
      {Jx_SGTransitionEffector::ConvertStringToDirectionIdx, "tobottom", 4},
      {Jx_SGTransitionEffector::ConvertStringToDirectionIdx, "up", 0},
      {Jx_SGTransitionEffector::ConvertStringToEasingIdx, "EaseOutBounce", 20},
      {Jx_SGTransitionEffector::ConvertStringToEasingIdx, "nope", 19},
  };
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.name), c.index) << c.name;
}

}  // namespace
