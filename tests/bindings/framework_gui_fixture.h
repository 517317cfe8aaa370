// The framework's script object on the toolkit's back end with the
// pre-render thread running, once per test suite, with the output of the
// commands a test runs beside it (xdotool, xprop, xdpyinfo).
#ifndef TESTS_BINDINGS_FRAMEWORK_GUI_FIXTURE_H
#define TESTS_BINDINGS_FRAMEWORK_GUI_FIXTURE_H

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "common/test_hang_limit.h"
#include "common/test_prerender.h"
#include "common/test_shell.h"
#include "framework_fixture.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"

class JxFrameworkGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }
};

// Closes the window whose handle the script variable holds and runs the
// messages until it is gone, so that nothing posted to it stays queued.
inline void JxTestCloseWindow(const std::u16string& variable) {
  framework_fixture::Script(u"drovana.__closeWindowHandle(" + variable + u")");
  const std::u16string gone = u"!drovana.__isWindowHandlePrepared(" + variable + u")";
  for (const JxTestHangLimit limit; !limit.Passed() && framework_fixture::Script(gone) != "true";) {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
    poll(nullptr, 0, 10);
  }
  Jx_PortMsg msg;
  while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
}

#endif  // TESTS_BINDINGS_FRAMEWORK_GUI_FIXTURE_H
