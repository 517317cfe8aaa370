// Touch messages of a window as a touch screen would post them: the
// points that arrive together become one "ontouchstart", "ontouchmove" or
// "ontouchend" with scale-divided client points; a zoomable form also pans.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "port/jx_port_touch.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "sysutil/jx_touchapihandler.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// Drives a headless window with batches of contacts and compares the lines that script handlers
// append to a shared log. SetUp enters the window under kHandle before it registers the handlers,
// because the script names the window by the literal 93. Post then sends a batch and dispatches
// messages until the queue is empty, so a test can read the log straight afterwards.
constexpr uint32_t kHandle = 93;

class TouchEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    Jx_TouchApiHandler::Load();
  }
  static void TearDownTestSuite() {
    Jx_TouchApiHandler::Release();
    Jx_PreRenderManager::GetManager()->Stop();
  }
  void SetUp() override {
    m_W = new Jx_Window;
    ASSERT_EQ(m_W->Create(0x90000000u, 40, 30, 300, 200, nullptr, 1), 1);
    JxTestPumpPreRender();
    Jx_Window::WindowHandleMap().SetHandle(kHandle, m_W);
    m_W->SetWindowHandle(kHandle);
    Script(u"var win = {name: 'win'}; var log = [];"
           u"function touch(kind) { return function(w, target, touches, changed, stamp) {"
           u"  log.push(kind + ' ' + touches.length + ' ' + changed.map(t => t.id + '@' + t.clientX + ',' + t.clientY +"
           u"  '/' + t.screenX + ',' + t.screenY).join(' ') + ' ' + stamp); }; }"
           u"['ontouchstart', 'ontouchmove', 'ontouchend'].forEach(k => drovana.__observeSysEvent(93, 'x', k, touch(k)));");
    framework_fixture::BindWindowObject(m_W, u"win");
  }
  void TearDown() override {
    m_W->Destroy();
    JxTestPumpPreRender();
  }
  // The assertion here ends only this helper, not the calling test; a refused batch therefore also
  // shows up later as a missing log entry.
  void Post(std::vector<Jx_PortTouchInput> in) {
    ASSERT_TRUE(JxPortPostTouchInput(m_W->m_hWnd, in.data(), static_cast<int>(in.size())));
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  }
  Jx_Window* m_W = nullptr;
};

TEST_F(TouchEvents, FingersDownMoveAndLift) {
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(m_W->m_hWnd, &r));
  const int x0 = r.left * 100, y0 = r.top * 100;
  // Points are in hundredths of a pixel from the screen's origin. The fraction is cut off, not
  // rounded: 1050 gives client x 10 and 2099 gives client y 20.
  Post({{x0 + 1050, y0 + 2099, 1, JX_TOUCHEVENTF_DOWN, 7}, {x0 + 5000, y0 + 5000, 2, JX_TOUCHEVENTF_DOWN, 7}});
  Post({{x0 + 2000, y0 + 2000, 1, JX_TOUCHEVENTF_MOVE, 8}});
  Post({{x0 + 2000, y0 + 2000, 1, JX_TOUCHEVENTF_UP, 9}});
  // Points off the screen and no kind at all.
  Post({{-500000, -500000, 2, JX_TOUCHEVENTF_MOVE, 10}, {0, 0, 3, 0, 11}});
  const std::string sx = std::to_string(r.left), sy = std::to_string(r.top);
  auto at = [&](int cx, int cy) {
    return std::to_string(cx) + "," + std::to_string(cy) + "/" + std::to_string(r.left + cx) + "," +
           std::to_string(r.top + cy);
  };
  // -500000 hundredths are screen pixel -5000, and the client value is that minus the window's
  // edge; negative points are passed on, not clamped.
  const std::string offX = std::to_string(-5000 - r.left), offY = std::to_string(-5000 - r.top);
  // The first number counts the touches of the batch itself: contact 2 is still down during the
  // move and the lift of contact 1, yet they report 1 and 0. Contact 3, which has no kind flag,
  // appears nowhere.
  EXPECT_EQ(Script(u"log.join('|')"),
            "ontouchstart 2 1@" + at(10, 20) + " 2@" + at(50, 50) + " 7|ontouchmove 1 1@" + at(20, 20) +
                " 8|ontouchend 0 1@" + at(20, 20) + " 9|ontouchmove 1 2@" + offX + "," + offY + "/-5000,-5000 10");
  // Unregistered windows get nothing; a handle that was read is closed.
  Jx_PortTouchInput in;
  EXPECT_FALSE(JxPortGetTouchInputInfo(1, 1, &in));
  Jx_TouchApiHandler::UnregisterTouchWindow(m_W->m_hWnd);
  EXPECT_FALSE(JxPortPostTouchInput(m_W->m_hWnd, &in, 1));
}

TEST_F(TouchEvents, ScaledPointsAndAZoomableFormPans) {
  m_W->SetInputScalePercent(200);
  m_W->SetViewportScale(1, 1.0, 1.0, 4.0);
  m_W->ZoomSceneGraph(200);
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(m_W->m_hWnd, &r));
  const int x0 = r.left * 100, y0 = r.top * 100;
  Post({{x0 + 10000, y0 + 10000, 4, JX_TOUCHEVENTF_DOWN, 1}});
  Post({{x0 + 8000, y0 + 10000, 4, JX_TOUCHEVENTF_MOVE, 2}});
  Post({{x0 + 8000, y0 + 10000, 4, JX_TOUCHEVENTF_UP, 3}});
  // 10000 hundredths are 100 pixels, halved by the input scale of 200 to 50. The third word of the
  // entry is the point, and the part before its slash is the client pair.
  EXPECT_EQ(Script(u"log[0].split(' ')[2].split('/')[0]"), "4@50,50");
  // 20 pixels to the left at zoom 200 %: the content moves 10 pixels.
  EXPECT_EQ(m_W->GetSlideX(), 10);
}

}  // namespace
