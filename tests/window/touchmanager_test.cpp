// Touch gestures: recorded contact sequences with a test clock into the
// touch manager (slides, pinches, flings), and the window's answers to
// them (slide clamp, pinch zoom within the viewport, fling steps).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_prerender.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "window/jx_touchmanager.h"
#include "window/jx_window.h"

namespace {

double g_now = 0;
double TestClock() { return g_now; }

struct Recorder : Jx_TouchGestureTarget {
  std::vector<std::string> calls;
  int OnSlide(Jx_Point f, Jx_Point t) override {
    calls.push_back("slide " + std::to_string(f.x) + "," + std::to_string(f.y) + ">" + std::to_string(t.x) + "," +
                    std::to_string(t.y));
    return 0;
  }
  int OnPinch(Jx_Point c, double d1, double d2) override {
    calls.push_back("pinch " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                    std::to_string(static_cast<int>(d1)) + ">" + std::to_string(static_cast<int>(d2)));
    return 0;
  }
  int OnFlingStart(double dx, double dy, double, double, int duration) override {
    calls.push_back("fling " + std::to_string(std::lround(dx)) + "," + std::to_string(std::lround(dy)) + " " +
                    std::to_string(duration));
    return 0;
  }
};

// One step of a recorded sequence: kind 's' start, 'm' move, 'e' end, 't'
// the clock; `want` the manager's answer.
struct Step {
  char kind;
  int id, x, y, multi;
  int want;
};

class TouchManager : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    Jx_TouchManager::SetClock(TestClock);
  }
  void TearDown() override { Jx_TouchManager::SetClock(nullptr); }
  std::vector<std::string> Run(const std::vector<Step>& steps) {
    Recorder r;
    Jx_TouchManager m(&r);
    for (const Step& s : steps) {
      int got = 0;
      switch (s.kind) {
        case 's': got = m.OnTouchStart(s.id, 0, s.x, s.y, 0, 0, 0); break;
        case 'm': got = m.OnTouchMove(s.id, 0, s.x, s.y, 0, 0, s.multi); break;
        case 'e': got = m.OnTouchEnd(s.id); break;
        case 't': g_now += s.x; break;
      }
      EXPECT_EQ(got, s.want) << s.kind << s.id;
    }
    return r.calls;
  }
};

TEST_F(TouchManager, RecordedSequences) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"unknown ids and a reused one",
       {{'s', 1, 5, 5, 0, 0}, {'s', 1, 6, 6, 0, -1}, {'m', 2, 0, 0, 0, -1}, {'e', 2, 0, 0, 0, -1}, {'e', 1, 0, 0, 0, 0},
        {'e', 1, 0, 0, 0, -1}},
       {}},
      {"one finger, 10 pixels right, slow",
       {{'s', 1, 100, 100, 0, 0}, {'t', 0, 500, 0, 0, 0}, {'m', 1, 110, 100, 0, 0}, {'t', 0, 500, 0, 0, 0},
        {'m', 1, 110, 100, 0, 0}, {'e', 1, 0, 0, 0, 0}},
       {"slide 100,100>110,100"}},
      {"two fingers: no slide without multi, then pinch 100 to 200",
       {{'s', 1, 0, 0, 0, 0}, {'s', 2, 100, 0, 0, 0}, {'m', 2, 150, 0, 0, 0}, {'m', 2, 200, 0, 1, 0},
        {'e', 2, 0, 0, 0, 0}, {'e', 1, 0, 0, 0, 0}},
       {"slide 75,0>100,0", "pinch 75,0 150>200"}},
      {"a flick of 1 pixel per millisecond",
       {{'s', 1, 0, 0, 0, 0}, {'t', 0, 10, 0, 0, 0}, {'m', 1, 10, 0, 0, 0}, {'t', 0, 10, 0, 0, 0},
        {'m', 1, 20, 0, 0, 0}, {'e', 1, 0, 0, 0, 0}},
       {"slide 0,0>10,0", "slide 10,0>20,0", "fling 495,0 2300"}},
      {"the last sample 150 ms after the one before still counts",
       {{'s', 1, 0, 0, 0, 0}, {'t', 0, 10, 0, 0, 0}, {'m', 1, 10, 0, 0, 0}, {'t', 0, 150, 0, 0, 0},
        {'m', 1, 160, 0, 0, 0}, {'e', 1, 0, 0, 0, 0}},
       {"slide 0,0>10,0", "slide 10,0>160,0", "fling 495,0 2300"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.steps), c.calls) << c.name;
}

TEST_F(TouchManager, FlingLimitsAndContactCap) {
  struct Case {
    std::vector<Jx_TouchManager::Sample> samples;
    bool fling;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 200}}, false},          // 0.005 px/ms: no fling
      {{{0, 0, 5}, {9, 9, 5}}, false},            // no time between the samples
      {{{0, 0, 0}, {2000000000, 0, 1}}, true},  // huge, yet finite
  };
  for (const Case& c : cases) {
    const auto f = Jx_TouchManager::ComputeFling(c.samples);
    EXPECT_TRUE(std::isfinite(f.distanceX) && std::isfinite(f.velocityX));
    EXPECT_EQ(f.duration > 0, c.fling);
  }

  Recorder r;
  Jx_TouchManager m(&r);
  for (int i = 0; i < Jx_TouchManager::kMaxContacts; ++i) EXPECT_EQ(m.OnTouchStart(i, 0, i, i, 0, 0, 0), 0);
  EXPECT_EQ(m.OnTouchStart(1000, 0, 0, 0, 0, 0, 0), -1);
}

// The window's side, on a window whose root is 300 x 200.
class WindowGestures : public TouchManager {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    ASSERT_EQ(JxTestStartPreRender(true), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }
  void SetUp() override {
    TouchManager::SetUp();
    m_W = new Jx_Window;
    Jx_Object::AddRef(m_W);
    ASSERT_EQ(m_W->Create(0x90000000u, 0, 0, 300, 200, nullptr, 1), 1);
    JxTestPumpPreRender();
    Jx_SGNode* root = m_W->GetSceneGraph()->GetRootNode();
    ASSERT_EQ(root->GetBoundRect().right - root->GetBoundRect().left, 300);
  }
  void TearDown() override {
    m_W->Destroy();
    JxTestPumpPreRender();
    Jx_Object::Release(m_W);
    TouchManager::TearDown();
  }
  Jx_Window* m_W = nullptr;
};

TEST_F(WindowGestures, SlidePinchAndFling) {
  // Unzoomed there is nothing to pan.
  m_W->OnSlide(Jx_Point{0, 0}, Jx_Point{-10, 0});
  EXPECT_EQ(m_W->GetSlideX(), 0);
  // A pinch from 100 to 200 asks for 200 %, capped by the viewport.
  struct Case {
    double maximum;
    int zoom;
  };
  for (const Case& c : {Case{1.5, 150}, Case{4, 200}}) {
    m_W->ZoomSceneGraph(100);
    m_W->SetViewportScale(1, 1.0, 1.0, c.maximum);
    EXPECT_EQ(m_W->OnPinch(Jx_Point{0, 0}, 100, 200), 0);
    EXPECT_EQ(m_W->GetZoomPercent(), c.zoom);
  }
  // Bounds that are not positive numbers are refused: the zoom keeps off 0.
  m_W->SetViewportScale(1, 1.0, 0.0, -3);
  m_W->SetViewportScale(1, 1.0, NAN, 0);
  EXPECT_EQ(m_W->OnPinch(Jx_Point{0, 0}, 200, 1), 0);
  EXPECT_EQ(m_W->GetZoomPercent(), 100);  // the old minimum, 1.0
  EXPECT_EQ(m_W->OnPinch(Jx_Point{0, 0}, 0.5, 100), -1);
  m_W->SetViewportScale(1, 1.0, 1.0, 4);
  ASSERT_EQ(m_W->OnPinch(Jx_Point{0, 0}, 100, 200), 0);
  // At 200 % the content is 150 x 100 pixels wider: slides stay inside.
  m_W->OnSlide(Jx_Point{0, 0}, Jx_Point{-20, -1000});
  EXPECT_EQ(m_W->GetSlideX(), 10);
  EXPECT_EQ(m_W->GetSlideY(), 100);
  EXPECT_EQ(m_W->GetBaseScrollPositionY(), 100);
  m_W->OnSlide(Jx_Point{0, 0}, Jx_Point{10, 0});
  EXPECT_EQ(m_W->GetSlideX(), 5);

  // A fling runs out over its duration; a huge one stays in range.
  EXPECT_EQ(m_W->OnFling(), -1);
  m_W->OnFlingStart(-200, 0, -1, 0, 1000);
  g_now += 1000;
  EXPECT_EQ(m_W->OnFling(), 0);
  EXPECT_EQ(m_W->GetSlideX(), 105);  // 200 pixels at 200 %
  m_W->OnFlingStart(-1e300, 1e300, 0, 0, 10);
  g_now += 10;
  EXPECT_EQ(m_W->OnFling(), 0);
  EXPECT_EQ(m_W->GetSlideX(), 150);
  EXPECT_EQ(m_W->GetSlideY(), 0);
  EXPECT_EQ(m_W->OnFlingEnd(), 0);
  EXPECT_EQ(m_W->OnFling(), -1);
  // A narrower window: the slide comes back to the new farthest point.
  m_W->ClampSlideToSize(200, 200);
  EXPECT_EQ(m_W->GetSlideX(), 100);
  EXPECT_EQ(m_W->GetBaseScrollPositionX(), 100);
}

}  // namespace
