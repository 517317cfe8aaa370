// A windowed NPAPI plug-in on a real display: its own X window plugs into
// the XEmbed socket of the component window and shows at its node's place
// in the form, clipped by a scrolled container, takes a click made with
// xdotool, and its instance is destroyed when its element is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_gui_loop.h"
#include "common/test_isolate.h"
#include "npapi/npapi_test_setup.h"
#include "plugins/jx_npapicomponent.h"
#include "plugins/jx_npapiinstance.h"
#include "plugins/jx_pluginhosting.h"
#include "port/jx_port_xembed.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

bool Shows(JX_HWND window, int x, int y, uint32_t colour) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!JxPortCaptureWindow(window, &pixels, &w, &h) || x >= w || y >= h) return false;
  return pixels[static_cast<size_t>(y) * w + x] == colour;
}

bool Clicked(const JxTestNpState* state) {
  for (const std::string& call : state->calls)
    if (call.rfind("click", 0) == 0) return true;
  return false;
}

class NpapiGui : public JxTestScriptSuite {
 protected:
  static void SetUpTestSuite() {
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    m_Home = JxTestNpapiHome();
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK) || JxPortWndGetBackend() == JX_PORT_WND_GTK);
    Jx_PluginHosting::Install();
    JxTestScriptSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    JxTestScriptSuite::TearDownTestSuite();
    std::filesystem::remove_all(m_Home);
  }
  void SetUp() override {
    EnterIsolate();
    EnterContext();
  }
  void TearDown() override { LeaveScript(); }
  static inline std::string m_Home;
};

TEST_F(NpapiGui, WindowedPlugInShowsAtItsNodeTakesClicksAndGoesWithItsElement) {
  JxTestNpState* state = JxTestNpapiPluginState();
  ASSERT_NE(state, nullptr);
  auto* host = new Jx_Window;
  Jx_Object::AddRef(host);
  ASSERT_EQ(host->Create(0, 40, 40, 240, 160, nullptr, 0), 1);
  host->ShowWindow(JX_SW_SHOW);

  // In a scrollable container at (20, 30) sized 120 x 70, unscrolled.
  auto* outer = new Jx_SGScrollableContainerNode();
  auto* node = new Jx_SGWrapperNode();
  outer->SetWindow(host);
  node->SetWindow(host);
  outer->AddChildNode(node);
  outer->m_rcBound = {20, 30, 140, 100};
  node->m_rcBound = {10, 10, 90, 60};
  Jx_WrapperObject& wrapper = node->m_WrapperObject;
  wrapper.SetHostWnd(host->m_hWnd);
  wrapper.SetPluginMIMEType(u"application/x-jx-test");
  wrapper.SetWindowed(1);
  wrapper.SetAttribute(u"xembed", Run("'1'"));
  host->AddWrapperNode(node);
  ASSERT_EQ(wrapper.CreateWrapperComponent(), 0);
  auto* component = dynamic_cast<Jx_NpapiComponent*>(wrapper.GetComponent());
  ASSERT_NE(component, nullptr);
  // The window record names the socket, with the display's facts.
  EXPECT_EQ(state->window.type, NPWindowTypeWindow);
  EXPECT_NE(state->windowInfo.display, nullptr);
  EXPECT_GT(state->windowInfo.depth, 0u);
  ASSERT_TRUE(state->plugged);
  NPNetscapeFuncs* b = state->browser;
  void* display = nullptr;
  EXPECT_EQ(b->getvalue(state->lastInstance, NPNVxDisplay, &display), NPERR_NO_ERROR);
  EXPECT_EQ(display, state->windowInfo.display);

  component->UpdatePosition();
  ASSERT_TRUE(JxTestRunUntil(host->m_hWnd, [&] {
    return Shows(host->m_hWnd, 40, 60, kRed) && Shows(host->m_hWnd, 100, 60, kBlue);
  }));
  EXPECT_EQ(state->window.width, 80u);
  EXPECT_EQ(state->window.height, 50u);

  // Scrolled by 30: it moves up and the part above the container is
  // clipped away.
  outer->SetScrollOffset(Jx_Point{0, 30});
  component->UpdatePosition();
  ASSERT_TRUE(JxTestRunUntil(host->m_hWnd, [&] {
    return Shows(host->m_hWnd, 40, 45, kRed) && Shows(host->m_hWnd, 100, 45, kBlue) &&
           !Shows(host->m_hWnd, 40, 20, kRed) && !Shows(host->m_hWnd, 100, 20, kBlue) &&
           !Shows(host->m_hWnd, 40, 70, kRed);
  }));

  // A real click at the plug-in's place reaches the plug-in's window.
  Jx_PortWndRect screen;
  ASSERT_TRUE(JxPortGetWindowRect(host->m_hWnd, &screen));
  const std::string click = "xdotool mousemove " + std::to_string(screen.left + 45) + " " +
                            std::to_string(screen.top + 45) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  EXPECT_TRUE(JxTestRunUntil(host->m_hWnd, [&] { return Clicked(state); }));

  // The element goes: its instance is destroyed on the window's thread.
  outer->OnDestroy(0);
  outer->Destroy();
  ASSERT_TRUE(JxTestRunUntil(host->m_hWnd, [&] { return state->live == 0; }));
  EXPECT_EQ(state->calls.back(), "destroy");
  EXPECT_EQ(Jx_NpapiInstance::GetLiveCount(), 0);
  host->Destroy();
  Jx_Object::Release(host);
}

}  // namespace
