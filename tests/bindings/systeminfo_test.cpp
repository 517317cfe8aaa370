// What script asks of the machine and the screen through the object
// "drovana": the error-code text, the navigator names from the run mode,
// the argument forms that tell no argument from an explicit undefined,
// and the monitor rules over a stand-in display of two monitors.
#include <gtest/gtest.h>

#include <string>

#include "framework_fixture.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "port/jx_port_window.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class SystemInfo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(framework_fixture::Framework(), 1); }
  void TearDown() override {
    JxPortSetDisplayStandIn(nullptr, 0);
    engine_fixture::Platform()->m_nRunFlags = 1;
    engine_fixture::Platform()->m_strScreenId.Empty();
  }
};

TEST_F(SystemInfo, HResultTextOfErrorCodes) {
  const struct {
    const char* argument;
    const char* text;
  } rows[] = {
      {"5", "80070005"},       {"0", "0"},          {"-1", "ffffffff"},      {"70000", "80071170"},
      {"-2147024891", "80070005"},  // the negative number whose bits are 0x80070005
      {"2147483647", "8007ffff"},   {"1.5", "undefined"}, {"'5'", "undefined"}, {"", "undefined"},
      {"NaN", "undefined"},         {"2147483648", "undefined"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Script(u"String(drovana.__getHResultFromWin32(" + U16(row.argument) + u"))"), row.text) << row.argument;
}

TEST_F(SystemInfo, NavigatorNameAndPluginModeFollowTheRunMode) {
  const struct {
    int word;
    const char* name;
    const char* pluginMode;
  } rows[] = {
      {1, "drovana", "false"},
      {2, "drovana ActiveX", "true"},
      {4, "drovana Plugin", "true"},
      {8, "drovana DesignMode", "true"},
      {3, "drovana", "true"},
      {0x102, "drovana ActiveX", "true"},
      {0x100, "drovana EmbedRuntime", "false"},
      {0x200, "drovana EmbedPlugin", "true"},
      {0x120, "drovana EmbedRuntime", "false"},  // the "file://" start bit is the host's own
      {0x300, "drovana", "true"},
  };
  for (const auto& row : rows) {
    engine_fixture::Platform()->m_nRunFlags = row.word;
    EXPECT_EQ(Script(u"drovana.__getNavigatorName()"), row.name) << row.word;
    EXPECT_EQ(Script(u"String(drovana.__isPluginMode())"), row.pluginMode) << row.word;
  }
}

TEST_F(SystemInfo, IdentityTextsAndMachineFacts) {
  EXPECT_EQ(Script(u"drovana.__getOSType()"), "Windows");
  EXPECT_EQ(Script(u"drovana.__getSystemType()"), "Win64");
  EXPECT_EQ(Script(u"drovana.__getNavigatorFullName()"), "Drovana N Engine (x64)");
  EXPECT_EQ(Script(u"drovana.__getTaskbarSize()"), "0");
  EXPECT_EQ(Script(u"String(drovana.__isPhone())"), "false");
  EXPECT_EQ(Script(u"String(drovana.__getSupportTouch())"), "false");
  EXPECT_EQ(Script(u"drovana.__getCPUCount() >= 1"), "true");
  EXPECT_EQ(Script(u"drovana.__getSystemLanguage().length >= 2"), "true");
  EXPECT_EQ(Script(u"typeof drovana.__getLoginUser()"), "string");
  EXPECT_EQ(Script(u"typeof drovana.__getOSVersion()"), "string");
  EXPECT_EQ(Script(u"var r = drovana.__getRandomValue(); typeof r == 'number' && r >= 0 && r < 1"), "true");
  // The screen id: undefined until the host chose a screen definition.
  EXPECT_EQ(Script(u"String(drovana.__getCurrentScreenID())"), "undefined");
  engine_fixture::Platform()->m_strScreenId = Jx_XString(u"desktop");
  EXPECT_EQ(Script(u"drovana.__getCurrentScreenID()"), "desktop");
}

// Two monitors side by side, the second the primary one, each with a panel
// that takes some of its height.
TEST_F(SystemInfo, MonitorRulesOverTwoMonitors) {
  const Jx_PortStandInMonitor monitors[] = {
      {{0, 0, 1280, 1024}, {0, 0, 1280, 1000}, false},
      {{1280, 0, 3200, 1080}, {1280, 30, 3200, 1080}, true},
  };
  JxPortSetDisplayStandIn(monitors, 2);
  const struct {
    const char16_t* call;
    const char* value;
  } rows[] = {
      {u"__getMonitorCount()", "2"},
      // Numbered from 1 in the display's order; a point off every screen
      // takes the nearest monitor.
      {u"__getMonitorIndex()", "0"},
      {u"__getMonitorIndex(10, 10)", "1"},
      {u"__getMonitorIndex(1280, 0)", "2"},
      {u"__getMonitorIndex(100000, -5000)", "2"},
      {u"__getMonitorIndex(-100000, 500)", "1"},
      {u"__getMonitorIndex(1300)", "2"},
      {u"__isPrimaryMonitor()", "false"},
      {u"__isPrimaryMonitor(1)", "false"},
      {u"__isPrimaryMonitor(2)", "true"},
      {u"__isPrimaryMonitor(3)", "false"},
      {u"__isPrimaryMonitor('2')", "true"},
      // Without a number: the primary monitor; numbers that name none give 0.
      {u"__getScreenWidth()", "1920"},
      {u"__getScreenHeight(undefined)", "1080"},
      {u"__getScreenWidth(1)", "1280"},
      {u"__getScreenHeight(1)", "1024"},
      {u"__getScreenWidth(null)", "0"},
      {u"__getScreenWidth(0)", "0"},
      {u"__getScreenWidth(-1)", "0"},
      {u"__getScreenWidth(3)", "0"},
      {u"__getScreenRect()", "0,0,1920,1080"},
      {u"__getScreenRect(2)", "1280,0,1920,1080"},
      {u"__getScreenRect(undefined)", "0,0,0,0"},
      {u"__getScreenRect(3)", "0,0,0,0"},
      {u"__getScreenRect(1.9)", "0,0,1280,1024"},
      {u"__getScreenRect('x')", "0,0,0,0"},
      // Work areas; undefined means the monitor under the pointer, which
      // stands at the desktop's corner here.
      {u"__getScreenAvailHeight(2)", "1050"},
      {u"__getScreenAvailWidth(2)", "1920"},
      {u"__getScreenAvailHeight()", "1000"},
      {u"__getScreenAvailWidth(7)", "0"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Script(u"String(drovana." + std::u16string(row.call) + u")"), row.value)
        << std::string(row.call, row.call + std::char_traits<char16_t>::length(row.call));
}

// An element handle that names nothing: undefined from the screen form, an
// array of two empty places from the frame forms.
TEST_F(SystemInfo, PositionsOfMissingElements) {
  EXPECT_EQ(Script(u"String(drovana.__getElementScreenPosition(987654))"), "undefined");
  for (const char16_t* name : {u"__getElementPositionInFrame", u"__getElementXYInWindow",
                               u"__getPopupElementPositionInFrame"}) {
    EXPECT_EQ(Script(u"var a = drovana." + std::u16string(name) + u"(987654, true); a.length + ':' + (0 in a)"),
              "2:false");
  }
}

}  // namespace
