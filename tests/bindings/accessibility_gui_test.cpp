// A running form read by an assistive tool over a private accessibility
// bus: a session bus of the test's own (the accessibility bus and its
// registry start from it on demand), the window's frame and its elements
// with roles, names, states and extents matching the window, a hit test,
// the default actions' names and an edit's text set and read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_gui_loop.h"
#include "common/test_prerender.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "window/jx_window.h"

extern char** environ;

namespace {

using framework_fixture::Script;

pid_t g_bus = 0;

class AccessibilityGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The bus is started before the toolkit, which finds the accessibility
    // bus through it.
    FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(bus, nullptr);
    char address[512] = {}, pid[32] = {};
    ASSERT_NE(fgets(address, sizeof address, bus), nullptr);
    ASSERT_NE(fgets(pid, sizeof pid, bus), nullptr);
    pclose(bus);
    address[std::strcspn(address, "\n")] = 0;
    g_bus = static_cast<pid_t>(std::atoi(pid));
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    unsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  static void TearDownTestSuite() {
    Jx_PreRenderManager::GetManager()->Stop();
    // The bus (not a child: it forked away) writes below the scratch home
    // until it ends, so the test waits for that before the home goes.
    if (g_bus > 0 && kill(g_bus, SIGTERM) == 0)
      for (int turn = 0; turn < 500 && kill(g_bus, 0) == 0; ++turn) usleep(10000);
  }

  // Runs the window's messages until `done` holds; the bound only stops a
  // broken run.
  template <class F>
  bool Pump(Jx_Window* window, F done) {
    return JxTestRunUntil(window->m_hWnd, done);
  }
};

TEST_F(AccessibilityGui, AnAssistiveToolReadsTheForm) {
  Script(
      u"var d = drovana;"
      u"var h = d.__createWindowHandle(0, {}, 0, 60, 60, 300, 200, 0, false, true);"
      u"function make(f, object, parent, x, y, w, hh) {"
      u"  var e = d[f](object, h, x, y, w, hh, '', '', 0, false); d.__appendElementHandle(parent, e); return e; }"
      u"var frm = make('__createControlElementHandle', {linkedcontrol: {_type_name: 'Form'}}, 0, 0, 0, 300, 200);"
      u"var btn = make('__createControlElementHandle', {name: 'ok', linkedcontrol: {_type_name: 'Button', text: 'OK'}},"
      u"  frm, 10, 10, 80, 30);"
      u"var chk = make('__createControlElementHandle', {linkedcontrol: {_type_name: 'CheckBox', text: 'Agree',"
      u"  selected: true}}, frm, 10, 50, 80, 30);"
      u"var inp = make('__createInputElementHandle', {get value() { return d.__getElementHandleValue(inp); }},"
      u"  frm, 10, 90, 200, 30);"
      u"var pwd = make('__createInputElementHandle', {value: '12345'}, frm, 10, 130, 200, 30);"
      u"d.__setInputElementHandleUsePassword(pwd, 1);"
      u"var box = make('__createControlElementHandle', {linkedcontrol: {_type_name: 'GroupBox'}}, frm, 220, 10, 70, 70);"
      u"var mov = make('__createControlElementHandle', {linkedcontrol: {_type_name: 'Button', text: 'moved'}},"
      u"  frm, 220, 100, 60, 30);"
      u"d.__refresh(h);");
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(u"h")));
  ASSERT_NE(window, nullptr);
  Jx_Object::AddRef(window);
  ASSERT_TRUE(Pump(window, [&] { return window->m_bPainted != 0; }));

  const std::string out = JxTestProgramScratch() + "/a11y_reader.txt";
  std::remove(out.c_str());
  const std::string reader = std::string(std::getenv("DROVANA_SOURCE_DIR")) + "/tests/bindings/a11y_reader.py";
  const std::string pid = std::to_string(getpid());
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"/usr/bin/python3", reader.c_str(), pid.c_str(), "80", "80", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &files, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  int status = -1;
  bool exited = false;
  const auto read = [&out] {
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The reader's requests are answered by this thread's loop while it runs.
  ASSERT_TRUE(Pump(window, [&] {
    exited = exited || waitpid(child, &status, WNOHANG) == child;
    return exited || read().find("ready") != std::string::npos;
  }));
  ASSERT_FALSE(exited) << read();

  // Events: a label change and a focus notice with the switch on; the same
  // with the switch off go unheard; a removed element leaves the tree.
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  platform->m_nAccessibilityEnabled = 1;
  Script(u"d.__setElementHandleAccessibilityLabel(btn, 'Okay'); d.__notifyAccessibility(btn, '', 'focus');");
  // Heard before the switch goes off (the reader asks the name back).
  ASSERT_TRUE(Pump(window, [&] { return read().find("focus|") != std::string::npos; })) << read();
  // An element moved to another parent leaves the first and joins the second.
  Script(u"d.__unlinkElementHandle(frm, mov); d.__appendElementHandle(box, mov); d.__refresh(h);");
  ASSERT_TRUE(Pump(window, [&] { return read().find("children|add|grouping") != std::string::npos; })) << read();
  platform->m_nAccessibilityEnabled = 0;
  Script(u"d.__setElementHandleAccessibilityLabel(chk, 'quiet'); d.__notifyAccessibility(chk, '', 'focus');"
         u"d.__destroyElementHandle(0, chk); d.__refresh(h);");
  ASSERT_TRUE(Pump(window, [&] { return read().find("defunct") != std::string::npos; })) << read();
  platform->m_nAccessibilityEnabled = 1;
  Script(u"d.__setElementHandleAccessibilityLabel(btn, 'end')");
  ASSERT_TRUE(Pump(window, [&] { return exited || waitpid(child, &status, WNOHANG) == child; })) << read();
  platform->m_nAccessibilityEnabled = 0;
  const std::string lines = read();
  EXPECT_EQ(WEXITSTATUS(status), 0) << lines;
  EXPECT_EQ(lines.find("quiet"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("focus|Agree"), std::string::npos) << lines;

  // Frame, then the form (a pane) and its elements, at their screen places.
  for (const char* line : {
           "node|1|frame|",
           "node|2|panel||enabled,showing|60,60,300,200",
           "node|3|push button|OK|enabled,showing|70,70,80,30",
           // The switch off reports the composed status: hidden,
           // unavailable and focused only.
           "node|3|check box|Agree|enabled,showing|70,110,80,30",
           "node|3|entry||editable,enabled,showing|70,150,200,30",
           "actions|OK|Press",
           "actions|Agree|Check,toggle",
           "edit|typed",
           // Characters 1..3 selected, then the caret at 2 and no selection.
           "sel|1|1|3",
           "caret|2|0",
           "word|typed|0|5",
           // A password reaches the bus as a password text that reads empty.
           "node|3|password text||editable,enabled,showing|70,190,200,30",
           "password||False",
           "children|remove|panel|moved",
           "children|add|grouping|moved",
           "hit|push button|OK",
           "name|Okay",
           "focus|Okay",
           "children|remove|panel|-",
           "name|end",
       }) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
  }
  EXPECT_EQ(Script(u"d.__getElementHandleValue(inp)"), "typed");

  Script(u"d.__closeWindowHandle(h)");
  EXPECT_TRUE(Pump(window, [&] { return Script(u"d.__isWindowHandlePrepared(h)") != "true"; }));
  Jx_Object::Release(window);
}

}  // namespace
