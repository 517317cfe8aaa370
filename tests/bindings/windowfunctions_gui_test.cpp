// Windows made and driven by script through the framework plug-in on the
// toolkit: created with their callback, sized under zoom, moved,
// minimised and restored, messaged, closed.
#include <gtest/gtest.h>

#include <string>

#include "framework_fixture.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "window/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

class WindowFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    Jx_PreRenderManager::GetManager()->Init();
    ASSERT_EQ(Jx_PreRenderManager::GetManager()->Start(), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }

  // Dispatches messages until the script condition holds.
  static bool PumpUntil(const std::u16string& condition) {
    Jx_PortMsg m;
    while (Script(condition) != "true") {
      if (JxPortGetMessage(&m, nullptr, 0, 0) <= 0) return false;
      JxPortDispatchMessage(&m);
    }
    return true;
  }
  static Jx_Window* Window(const char16_t* variable) {
    return Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(variable)));
  }
  void TearDown() override {
    // Each test's window goes, and its handle names nothing afterwards.
    Script(u"drovana.__closeWindowHandle(h)");
    EXPECT_TRUE(PumpUntil(u"!drovana.__isWindowHandlePrepared(h)"));
  }
};

TEST_F(WindowFunctions, CreatedSizedUnderZoomMovedMinimisedAndRestored) {
  const std::string handle = Script(
      u"var d = drovana, made = [];"
      u"var h = d.__createWindowHandle(0, {name: 'w'}, 0, 30, 40, 20000, 30, "
      u"0, false, true, false,"
      u"  function (o, handle) { made.push(o.name, handle); }, true); h");
  ASSERT_NE(handle, "undefined");
  // Bounded at creation; the callback only once the loop runs.
  EXPECT_EQ(Script(u"d.__getWindowHandleOuterWidth(h) + 'x' + "
                   u"d.__getWindowHandleOuterHeight(h)"),
            "12000x30");
  EXPECT_EQ(Script(u"made.length"), "0");
  ASSERT_TRUE(PumpUntil(u"made.length == 2"));
  EXPECT_EQ(Script(u"made[0] + ',' + (made[1] === h) + ',' + "
                   u"d.__getWindowFromWindowHandle(h).name"),
            "w,true,w");
  EXPECT_EQ(Script(u"d.__isWindowHandlePrepared(h) + ',' + "
                   u"(d.__getWindowHwndHandle(h) > 0)"),
            "true,true");

  // Sizes under zoom; a negative size is no size, never a huge one.
  Script(u"d.__setWindowHandleZoom(h, 150); d.__setWindowHandleSize(h, 200, 100)");
  EXPECT_EQ(Script(u"d.__getWindowHandleOuterWidth(h) + 'x' + "
                   u"d.__getWindowHandleOuterHeight(h)"),
            "300x150");
  Script(u"d.__setWindowHandleSize(h, -200, 100)");
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterWidth(h)")), 1);
  Script(u"d.__setWindowHandleSize(h, 1e9, NaN)");
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterWidth(h)")), 100000);
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterHeight(h)")), 1);

  Script(
      u"d.__setWindowHandleArea(h, 10, 20, 120, 60); "
      u"d.__setWindowHandlePos(h, 70, 80)");
  EXPECT_EQ(Script(u"[d.__getWindowHandlePosX(h), d.__getWindowHandlePosY(h), "
                   u"d.__getWindowHandleOuterWidth(h),"
                   u" d.__getWindowHandleClientHeight(h)].join()"),
            "70,80,120,60");
  Script(u"d.__setWindowHandleViewportScale(h, true, 2.0, 1, 1)");
  EXPECT_EQ(Script(u"d.__getWindowHandleClientWidth(h)"), "60");

  // "minimize" in any case; the other words only as written.
  JX_HWND hwnd = Window(u"h")->m_hWnd;
  Script(u"d.__setWindowHandleStatus(h, 'MiniMize')");
  EXPECT_TRUE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'NORMAL')");
  EXPECT_TRUE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'normal')");
  EXPECT_FALSE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'maximize')");
  EXPECT_TRUE(JxPortIsZoomed(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'normal')");
  EXPECT_FALSE(JxPortIsZoomed(hwnd));
}

TEST_F(WindowFunctions, PostedMessagesReachOnmessageAfterTheCall) {
  Script(
      u"var d = drovana, got = [];"
      u"var h = d.__createPopupWindowHandle(0, {name: 'p'}, 0, 5, 5, 50, "
      u"50, null);"
      u"function onmessage(o, text) { got.push(o.name, text); }");
  Jx_Window* window = Window(u"h");
  ASSERT_NE(window, nullptr);
  {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    v8::Local<v8::Context> context = v8::Isolate::GetCurrent()->GetCurrentContext();
    window->GetEventHandler()->SetHandle(
        u"onmessage", context->Global()
                          ->Get(context, Jx_XString(u"onmessage").ToV8String(v8::Isolate::GetCurrent()))
                          .ToLocalChecked());
  }
  Script(u"d.__postMessage(h, 'ignored'); d.__postMessage(4242)");
  EXPECT_EQ(Script(u"got.length"), "0");
  ASSERT_TRUE(PumpUntil(u"got.length == 2"));
  EXPECT_EQ(Script(u"got[0] + ',' + (got[1] == h)"), "p,true");
}

TEST_F(WindowFunctions, UnknownHandlesAnswerAsTheFamilySays) {
  Script(
      u"var d = drovana; var h = d.__createModalAsyncWindowHandle(0, null, "
      u"0, 0, 0, 40, 40, false, null)");
  EXPECT_EQ(Script(u"[d.__isWindowHandlePrepared(4242), d.__closeWindowHandle(4242),"
                   u" String(d.__getWindowHwndHandle(4242)), "
                   u"String(d.__getWindowHandlePosX(4242)),"
                   u" String(d.__getWindowFromWindowHandle(h)), "
                   u"String(d.__setWindowHandleSize(4242, 5, 5)),"
                   u" String(d.__setWindowHandleResizingBorderSize(h, 3))].join()"),
            "false,false,undefined,undefined,undefined,undefined,undefined");
  EXPECT_EQ(Script(u"d.__isWindowHandlePrepared(h)"), "true");
}

TEST_F(WindowFunctions, AModalWindowReturnsOnceItIsDestroyed) {
  EXPECT_EQ(Script(u"var d = drovana, order = [];"
                   u"var h = d.__createModalWindowHandle(0, {name: 'm'}, 0, 0, 0, 50, 50, 0, false, 0,"
                   u"  function (o, handle) { order.push(o.name); d.__closeWindowHandle(handle); }, false);"
                   u"order.push(d.__isWindowHandlePrepared(h)); order.join()"),
            "m,false");
}

TEST_F(WindowFunctions, BlockedScriptGoesOnOnceUnblockedOrItsKeyIsClosed) {
  // The creation callback of a second window runs inside the blocking
  // loop and releases it.
  const char16_t* kReleases[] = {u"d.__unblockScript(h, vw)", u"d.__closeVirtualWindowHandle(vw)"};
  for (const char16_t* release : kReleases) {
    EXPECT_EQ(Script(u"var d = drovana, log = [];"
                     u"var h = d.__createPopupWindowHandle(0, {}, 0, 0, 0, 20, 20, null);"
                     u"var vw = d.__createVirtualWindowHandle();"
                     u"d.__createModalAsyncWindowHandle(0, null, 0, 0, 0, 10, 10, 0, false, 0, function (o, handle) {"
                     u"  log.push('released'); " +
                     std::u16string(release) +
                     u"; d.__closeWindowHandle(handle); });"
                     u"log.push('blocked'); d.__blockScript(h, vw); log.push('back'); log.join()"),
              "blocked,released,back")
        << Jx_XString(release).ToUtf8();
    Script(u"d.__closeWindowHandle(h)");
    EXPECT_TRUE(PumpUntil(u"!drovana.__isWindowHandlePrepared(h)"));
  }
  // A key that names nothing any more blocks nothing.
  EXPECT_EQ(Script(u"var h = d.__createPopupWindowHandle(0, {}, 0, 0, 0, 20, 20, null);"
                   u"var v2 = d.__createVirtualWindowHandle(); d.__closeVirtualWindowHandle(v2);"
                   u"String(d.__blockScript(h, v2)) + ',' + d.__closeVirtualWindowHandle(12345)"),
            "undefined,undefined");
}

}  // namespace
