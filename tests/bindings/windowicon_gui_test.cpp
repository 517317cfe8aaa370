// A window's icon from an address, through the framework plug-in on the
// toolkit: the window shows at once whatever the icon's server does, the
// icon is set when its load ends, and an icon that arrives after a newer
// one was asked for leaves the newer one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "basic/jx_base64.h"
#include "common/test_prerender.h"
#include "host/jx_platformglobal.h"
#include "port/http_test_server.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "script_loads_fixture.h"
#include "window/gui_loop.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// A 4 x 4 picture (a window's icon is read back by its size).
const char kPng4x4[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAEklEQVR4nGP4z8DwHxkzkC4AADxAH+HggXe0AAAAAElFTkSuQmCC";
// The same as an address: 3 x 2.
const std::u16string kData3x2 =
    u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEElEQVR4nGNgaPj/H46ROQC4Cg71MgUCWAAAAABJRU5ErkJggg==";

std::string Png4x4() {
  const Jx_Buffer bytes = Jx_Buffer::Adopt(Jx_Base64::Decode(kPng4x4));
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
}

// A server that holds each request for the icon until `release` is set.
struct HeldIcon {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  JxTestHttpServer server{[released = released, png = Png4x4()](const std::string&) {
    released.wait_for(std::chrono::seconds(60));  // a failed test does not hold the server for ever
    return JxTestReply{JxTestAnswer("200 OK", "Content-Type: image/png\r\n", png)};
  }};
};

class WindowIcon : public JxScriptLoadsTest {
 protected:
  WindowIcon() : JxScriptLoadsTest(true) {}
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }
  void TearDown() override {
    Script(u"drovana.__closeWindowHandle(h)");
    Jx_PortMsg m;
    while (Script(u"drovana.__isWindowHandlePrepared(h)") == "true" && JxPortGetMessage(&m, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&m);
    JxScriptLoadsTest::TearDown();
  }
  static Jx_Window* Window() { return Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(u"String(h)"))); }
  static int IconSize(Jx_Window* w) {
    int width = 0, height = 0;
    return JxPortGetWindowIconSize(w->m_hWnd, &width, &height) ? width * 10 + height : -1;
  }
};

// The icon's server holds the request unanswered: the window shows before
// the icon's load ends, without it, and takes the icon once the load ends.
TEST_F(WindowIcon, AWindowShowsBeforeItsIconComes) {
  HeldIcon held;
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);"
         u"d.__setWindowHandleIconObject(h, {value: '', _sysurl: '" +
         JxTestU16(held.server.Url("/icon.png")) + u"'});");
  Jx_Window* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return JxPortIsWindowVisible(w->m_hWnd); }));
  EXPECT_EQ(loads->GetPendingLoadCount(), 1) << "the icon's load still runs";
  EXPECT_EQ(IconSize(w), 0);
  held.release.set_value();
  EXPECT_TRUE(RunUntil(w->m_hWnd, [&] { return IconSize(w) == 44; }));
  EXPECT_EQ(held.server.Requests().size(), 1u);
}

TEST_F(WindowIcon, TheIconComesWhenItsLoadEndsAndALateOneReplacesNoNewerOne) {
  HeldIcon held;
  const std::string png = Png4x4();
  JxTestHttpServer quick([png](const std::string&) {
    return JxTestReply{JxTestAnswer("200 OK", "Content-Type: image/png\r\n", png)};
  });
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);");
  Jx_Window* w = Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return JxPortIsWindowVisible(w->m_hWnd); }));

  // A load that ends sets the icon.
  Script(u"d.__setWindowHandleIconObject(h, {value: '', _sysurl: '" + JxTestU16(quick.Url("/a.png")) + u"'})");
  EXPECT_TRUE(RunUntil(w->m_hWnd, [&] { return IconSize(w) == 44; }));

  // Asked for first, arriving last: the newer icon stays.
  Script(u"d.__setWindowHandleIconObject(h, {value: '', _sysurl: '" + JxTestU16(held.server.Url("/b.png")) + u"'})");
  Script(u"d.__setWindowHandleIconObject(h, {value: '', _sysurl: '" + kData3x2 + u"'})");
  EXPECT_EQ(IconSize(w), 32);
  held.release.set_value();
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return held.server.Requests().size() == 1 && loads->GetPendingLoadCount() == 0; }));
  EXPECT_EQ(IconSize(w), 32);
}

}  // namespace
