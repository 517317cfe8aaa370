// The screen as script sees it on a real X server: the monitor against
// what the server reports, the pointer after xdotool moved it, element
// positions in a real window, and a real message box answered by a key.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "common/test_prerender.h"
#include "framework_gui_fixture.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }


using SystemInfoGui = JxFrameworkGuiTest;

TEST_F(SystemInfoGui, MonitorAndPointerAsTheServerReportsThem) {
  // "dimensions:    1280x1024 pixels (...)"
  const std::string dims = JxTestCommandOutput("xdpyinfo | awk '/dimensions:/ {print $2}'");
  ASSERT_FALSE(dims.empty());
  const std::string width = dims.substr(0, dims.find('x')), height = dims.substr(dims.find('x') + 1);
  EXPECT_EQ(Script(u"drovana.__getMonitorCount()"), "1");
  EXPECT_EQ(Script(u"drovana.__getScreenRect(1).join()"), "0,0," + width + "," + height);
  EXPECT_EQ(Script(u"drovana.__getScreenRect().join()"), "0,0," + width + "," + height);
  EXPECT_EQ(Script(u"drovana.__getScreenWidth() + 'x' + drovana.__getScreenHeight(1)"), dims);
  EXPECT_EQ(Script(u"drovana.__isPrimaryMonitor(1)"), "true");
  // Without panels the work area is the whole monitor.
  EXPECT_EQ(Script(u"drovana.__getScreenAvailWidth() + 'x' + drovana.__getScreenAvailHeight(1)"), dims);

  const struct {
    int x, y;
  } points[] = {{17, 33}, {200, 5}};
  for (const auto& p : points) {
    const std::string x = std::to_string(p.x), y = std::to_string(p.y);
    ASSERT_EQ(system(("xdotool mousemove --sync " + x + " " + y).c_str()), 0);
    EXPECT_EQ(Script(u"drovana.__getCursorX() + ',' + drovana.__getCursorY()"), x + "," + y);
    EXPECT_EQ(Script(u"drovana.__getMonitorIndex(drovana.__getCursorX(), drovana.__getCursorY())"), "1");
  }
}

// A control at (100, 50), 80 x 40, in a window whose client area starts at
// screen (40, 30); the rows set the control's scale (which stretches its
// size from its corner) and the window's base scroll position and read
// every position form.
TEST_F(SystemInfoGui, ElementPositionsUnderScaleAndScroll) {
  Script(u"var d = drovana, h = d.__createWindowHandle(0, {}, 0, 40, 30, 300, 200, 0, false, true);"
         u"var c = d.__createControlElementHandle({}, h, 100, 50, 80, 40, '', '', 0, false);"
         u"d.__appendElementHandle(0, c); d.__refresh(h);");
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(u"h")));
  ASSERT_NE(window, nullptr);
  int originX = 0, originY = 0;
  JxPortClientToScreen(window->m_hWnd, &originX, &originY);
  const struct {
    int scale, scrollX, scrollY;
    int screenX, screenY;    // before the origin is added (scale 100)
    const char* frame;       // __getElementPositionInFrame
    const char* popup;       // __getPopupElementPositionInFrame
  } rows[] = {
      {100, 0, 0, 100, 50, "100,50", "100,50,90"},
      {100, 7, 9, 100, 50, "100,50", "100,50,90"},  // no scroll added at 100%
      {200, 0, 0, 0, 0, "50,25", "50,25,65"},
      {200, 7, 9, 0, 0, "57,34", "57,34,74"},
  };
  for (const auto& row : rows) {
    window->m_ptBaseScroll = Jx_Point{row.scrollX, row.scrollY};
    Script(U16("d.__setElementHandleScale(c, " + std::to_string(row.scale) + ")"));
    const std::string screen = Script(u"d.__getElementScreenPosition(c).join()");
    if (row.scale == 100) {
      EXPECT_EQ(screen, std::to_string(originX + row.screenX) + "," + std::to_string(originY + row.screenY));
    }
    EXPECT_EQ(Script(u"d.__getElementPositionInFrame(c, true).join()"), row.frame) << row.scale;
    EXPECT_EQ(Script(u"d.__getElementXYInWindow(c, false).join()"), row.frame) << row.scale;
    EXPECT_EQ(Script(u"d.__getPopupElementPositionInFrame(c, true).join()"), row.popup) << row.scale;
  }
  window->m_ptBaseScroll = Jx_Point{};
  // Screen positions under a scale divide the whole screen point.
  const std::string scaled = Script(u"d.__getElementScreenPosition(c).join()");
  EXPECT_EQ(scaled, std::to_string((originX + 100) / 2) + "," + std::to_string((originY + 50) / 2));

  // A control without a window has no position.
  Script(u"var lone = d.__createControlElementHandle({}, 0, 1, 1, 5, 5, '', '', 0, false);");
  EXPECT_EQ(Script(u"String(d.__getElementScreenPosition(lone))"), "undefined");
  EXPECT_EQ(Script(u"var a = d.__getPopupElementPositionInFrame(lone, true); a.length + ':' + (0 in a)"), "2:false");
  Script(u"d.__destroyElementHandle(0, lone)");
  JxTestCloseWindow(u"h");
}

}  // namespace
