// A frameless window that behaves like a framed one, driven by real input
// through the display server's test extension on the toolkit with no
// window manager: its caption element moves it, its border element sizes
// it, a double click on the caption asks script for the system command,
// element styles choose the cursor, the right button and the Menu key open
// the context menu, and the quick-view menu's commands reach script.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <v8.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "element_window.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "window/jx_tooltipwindow.h"
#include "window/jx_window.h"

namespace {

// Window at screen (60, 60), 300 x 200. Elements (window coordinates):
// a caption (0, 0)-(300, 30) holding a button (250, 5)-(290, 25); a body
// (10, 40)-(290, 180) holding a panel (20, 50)-(120, 150); a bottom-right
// grip (285, 185)-(300, 200).
constexpr int kLeft = 60, kTop = 60, kWidth = 300, kHeight = 200;

class WindowNonClient : public ElementWindowTest {
 protected:
  void SetUp() override {
    OpenWindow(kLeft, kTop, kWidth, kHeight);
    m_Caption = AddControl(nullptr, Jx_Rect{0, 0, 300, 30}, "caption");
    m_Button = AddControl(m_Caption, Jx_Rect{250, 5, 290, 25}, "button");
    m_Body = AddControl(nullptr, Jx_Rect{10, 40, 290, 180}, "body");
    m_Panel = AddControl(m_Body, Jx_Rect{10, 10, 110, 110}, "panel");
    m_Grip = AddControl(nullptr, Jx_Rect{285, 185, 300, 200}, "grip");
    m_Caption->m_nNCHitTestType = 2;
    m_Button->m_nNCHitTestType = 1;  // a client island inside the caption
    m_Grip->m_nNCHitTestType = 80;
    ShowWindow();
  }

  // Runs xdotool with the arguments, then the window's messages until
  // `done` holds.
  template <class Done>
  bool Drive(const std::string& xdotool, Done done) {
    if (!xdotool.empty() && std::system(("xdotool " + xdotool).c_str()) != 0) return false;
    return RunUntil(m_Window->m_hWnd, done);
  }
  bool DriveScript(const std::string& xdotool, const char* condition) {
    return Drive(xdotool, [&] { return Run(condition)->BooleanValue(m_Isolate); });
  }
  Jx_PortWndRect Rect() {
    Jx_PortWndRect r;
    JxPortGetWindowRect(m_Window->m_hWnd, &r);
    return r;
  }
  static std::string At(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }

  Jx_SGControlNode *m_Caption = nullptr, *m_Button = nullptr, *m_Body = nullptr, *m_Panel = nullptr, *m_Grip = nullptr;
};

TEST_F(WindowNonClient, HitTestAnswersTheNodeTypes) {
  const struct {
    int x, y;
    int64_t answer;
  } cases[] = {
      {100, 10, JX_HTCAPTION},     // caption
      {260, 10, JX_HTCLIENT},      // client island inside it
      {50, 100, JX_HTCLIENT},      // no type: the default answer
      {290, 190, JX_HTBOTTOMRIGHT},
      {5, 190, JX_HTCLIENT},       // the root's background
  };
  for (const auto& c : cases) {
    const int64_t lParam = ((kTop + c.y) << 16) | (kLeft + c.x);
    EXPECT_EQ(JxPortSendMessage(m_Window->m_hWnd, JX_WM_NCHITTEST, 0, lParam), c.answer) << c.x << "," << c.y;
  }
}

TEST_F(WindowNonClient, CaptionMovesAndBorderSizesTheWindow) {
  // A caption press starts the desktop's move: no button event for script.
  Handle("onlbuttondown", "(function(w, el) { log.push('down:' + el.name); })");
  // The move starts once the pointer went past the drag threshold with the
  // button held (here, with no window manager, the toolkit's own move
  // takes the pointer); it follows the pointer from there.
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  ASSERT_TRUE(Drive("mousemove " + At(100, 10) + " mousedown 1 mousemove " + At(130, 30),
                    [&] { return gdk_display_device_is_grabbed(display, pointer) != FALSE; }));
  ASSERT_TRUE(Drive("mousemove " + At(160, 50) + " mouseup 1",
                    [&] { return Rect().left == kLeft + 60 && Rect().top == kTop + 40; }));
  EXPECT_EQ(Rect().right - Rect().left, kWidth);
  EXPECT_EQ(Log(), "");

  // The grip sizes it from its bottom-right corner; the corner stays put.
  const Jx_PortWndRect before = Rect();
  const std::string grip = std::to_string(before.left + 292) + " " + std::to_string(before.top + 192);
  const std::string to = std::to_string(before.left + 352) + " " + std::to_string(before.top + 222);
  ASSERT_TRUE(Drive("mousemove " + grip + " mousedown 1 mousemove " + to + " mouseup 1",
                    [&] { return Rect().right - Rect().left == kWidth + 60 && Rect().bottom - Rect().top == kHeight + 30; }));
  EXPECT_EQ(Rect().left, before.left);
  EXPECT_EQ(Rect().top, before.top);
  EXPECT_EQ(Log(), "");
}

TEST_F(WindowNonClient, DoubleClickOnCaptionAsksScriptToMaximise) {
  Handle("onsyscommand", "(function(w, el, name) { log.push(w.name + ':' + (el ? el.name : '-') + ':' + name); })");
  // Two clicks are one double click however far apart a busy machine puts
  // them: the toolkit's double-click time is stretched for the test.
  GtkSettings* settings = gtk_settings_get_default();
  gint doubleClickMs = 0;
  g_object_get(settings, "gtk-double-click-time", &doubleClickMs, nullptr);
  g_object_set(settings, "gtk-double-click-time", G_MAXINT / 2, nullptr);
  // The first press starts a move, whose pointer grab ends only once the
  // toolkit has read the release: the second click comes after that.
  ASSERT_EQ(std::system(("xdotool mousemove " + At(100, 10) + " click 1").c_str()), 0);
  for (int i = 0; i < 2; ++i) {
    JxPortFlushWindows();
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  }
  EXPECT_TRUE(DriveScript("click 1", "log.length > 0"));
  g_object_set(settings, "gtk-double-click-time", doubleClickMs, nullptr);
  EXPECT_EQ(Log(), "win:caption:maximize");
  // Unchanged until script asks for state 3.
  EXPECT_FALSE(JxPortIsZoomed(m_Window->m_hWnd));
  EXPECT_EQ(Rect().left, kLeft);
  m_Window->ProcSysCommand(3);
  EXPECT_TRUE(JxPortIsZoomed(m_Window->m_hWnd));
  EXPECT_EQ(m_Window->GetLastSysCommand(), 3);
  // The size it answered with cleared the command's flag.
  EXPECT_EQ(m_Window->IsSysCommandPending(), 0);
}

TEST_F(WindowNonClient, StylesAndBordersChooseTheCursor) {
  m_Body->m_nCursorType = JX_IDC_HAND;  // the panel has none: its parent's
  m_Button->m_nCursorType = 105;        // the core library's copy cursor
  Handle("onmousemove", "(function() {})");
  const struct {
    int x, y;
    uint32_t cursor;
  } cases[] = {
      {100, 100, JX_IDC_HAND},   // panel inside body
      {260, 10, 105},            // client island of the caption
      {292, 192, JX_IDC_SIZENWSE},
      {100, 10, JX_IDC_ARROW},   // caption
      {200, 100, JX_IDC_HAND},   // body itself
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Drive("mousemove " + At(c.x, c.y), [&] { return JxPortGetCursor(m_Window->m_hWnd) == c.cursor; }))
        << c.x << "," << c.y << " gave " << JxPortGetCursor(m_Window->m_hWnd);
  }
  // A disabled node is passed over.
  m_Body->m_bEnable = 0;
  EXPECT_TRUE(Drive("mousemove " + At(101, 101), [&] { return JxPortGetCursor(m_Window->m_hWnd) == JX_IDC_ARROW; }));
}

TEST_F(WindowNonClient, RightButtonAndMenuKeyOpenTheContextMenu) {
  Handle("oncontextmenu",
         "(function(w, el, button, alt, ctrl, shift, x, y, sx, sy, win) {"
         "  log.push([arguments.length, w.name, el.name, x, y, sx, sy].join(',')); })");
  ASSERT_TRUE(DriveScript("mousemove " + At(50, 100) + " click 3", "log.length > 0"));
  EXPECT_EQ(Log(), "11,win,panel,50,100," + std::to_string(kLeft + 50) + "," + std::to_string(kTop + 100));
  ASSERT_TRUE(DriveScript("mousemove " + At(200, 100) + " key shift+F10", "log.length > 0"));
  EXPECT_EQ(Log(), "11,win,body,200,100," + std::to_string(kLeft + 200) + "," + std::to_string(kTop + 100));
  ASSERT_TRUE(DriveScript("key Menu", "log.length > 0"));
  EXPECT_EQ(Log().substr(0, 12), "11,win,body,");
}

TEST_F(WindowNonClient, QuickViewMenuCommandsReachScript) {
  Jx_PlatformGlobal host;
  host.m_nQuickViewMode = 1;
  m_Window->SetPlatformGlobal(&host);
  Handle("onreload", "(function(w, el) { log.push('reload:' + w.name + ':' + el.name); })");
  Handle("onviewsource", "(function(w, el) { log.push('source:' + el.name); })");
  Handle("onkeydown", "(function(w, el, key) { log.push('key:' + key); })");
  // The last pointer place names the element.
  ASSERT_TRUE(Drive("mousemove " + At(50, 100), [&] { return m_Window->m_nLastMouseX == 50; }));

  // Chosen with keys: the first item, then the third (past the separator).
  ASSERT_EQ(m_Window->ShowQuickviewMenu(kLeft + 50, kTop + 100), 1);
  Jx_PortOpenMenu menu;
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&menu));
  EXPECT_EQ(menu.texts[0], u"Reload\tCtrl+F5");
  ASSERT_TRUE(DriveScript("key Down Return", "log.length > 0"));
  EXPECT_EQ(Log(), "reload:win:panel");
  EXPECT_FALSE(JxPortIsWindowTopmost(m_Window->m_hWnd));
  ASSERT_EQ(m_Window->ShowQuickviewMenu(kLeft + 50, kTop + 100), 1);
  ASSERT_TRUE(Drive("key Down Down Down Return", [&] { return JxPortIsWindowTopmost(m_Window->m_hWnd); }));
  // Checked now: the next choice takes it away again.
  ASSERT_EQ(m_Window->ShowQuickviewMenu(kLeft + 50, kTop + 100), 1);
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&menu));
  EXPECT_TRUE(menu.checked[3]);
  ASSERT_TRUE(JxPortChoosePopupMenuItem(40003));
  ASSERT_TRUE(Drive("", [&] { return !JxPortIsWindowTopmost(m_Window->m_hWnd); }));

  // The shortcuts: the event, then the key itself; once per press.
  ASSERT_TRUE(DriveScript("key ctrl+F5", "log.length >= 3"));
  EXPECT_EQ(Log(), "key:17 reload:win:panel key:116");
  ASSERT_TRUE(DriveScript("key ctrl+F7", "log.length >= 3"));
  EXPECT_EQ(Log(), "key:17 source:panel key:118");
  m_Window->SetPlatformGlobal(nullptr);
}

TEST_F(WindowNonClient, TooltipGoesWhenThePointerLeavesItsElement) {
  Handle("onmousemove", "(function() {})");
  {
    Jx_AutoLock lock(m_Window->GetSceneGraph()->GetLock());
    m_Body->SetTooltip(u"Body", 2);
  }
  ASSERT_TRUE(Drive("mousemove " + At(50, 100), [&] { return m_Window->HasHoveredElement(); }));
  ASSERT_EQ(m_Window->ShowTooltipWnd(m_Panel, 0, 0), 1);
  ASSERT_NE(m_Window->m_pTooltipWnd, nullptr);
  EXPECT_TRUE(JxPortIsWindowVisible(m_Window->m_pTooltipWnd->m_hWnd));
  // Below the pointer by the desktop's pointer height, less 14.
  Jx_PortWndRect tip;
  JxPortGetWindowRect(m_Window->m_pTooltipWnd->m_hWnd, &tip);
  EXPECT_EQ(tip.top, kTop + 100 + JxPortGetCursorHeight() - 14);
  // Still inside the body: it stays; on the caption's button: it goes.
  ASSERT_TRUE(Drive("mousemove " + At(150, 150), [&] { return m_Window->m_nLastMouseX == 150; }));
  EXPECT_TRUE(JxPortIsWindowVisible(m_Window->m_pTooltipWnd->m_hWnd));
  ASSERT_TRUE(Drive("mousemove " + At(260, 10), [&] { return m_Window->m_nLastMouseX == 260; }));
  EXPECT_FALSE(JxPortIsWindowVisible(m_Window->m_pTooltipWnd->m_hWnd));
  EXPECT_EQ(m_Window->m_pTooltipNode, nullptr);
}

}  // namespace
