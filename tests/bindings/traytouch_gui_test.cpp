// Under the display: the tray's popup menu shown by the toolkit and chosen
// with keys (xdotool) reaching script's "ontray" as "menuclick", its check
// mark and item picture on the screen; and a real window fed touch events
// of the toolkit (the display has no touch device: the test dispatches them
// itself) reaching script's "ontouchstart" with scale-divided points.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_gui_loop.h"
#include "common/test_prerender.h"
#include "common/test_sessionbus.h"
#include "framework_fixture.h"
#include "port/jx_port_tray.h"
#include "port/jx_port_window_backend.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "sysutil/jx_touchapihandler.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

constexpr uint32_t kHandle = 95;
TestSessionBus* g_bus = nullptr;

class TrayTouchGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    g_bus = new TestSessionBus;
    ASSERT_TRUE(g_bus->ok());
    ASSERT_TRUE(g_bus->StartMock({"-t", TestSessionBus::SourceFile("port/sni_watcher_template.py")},
                                 "org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(false), 0);
    Jx_TouchApiHandler::Load();
  }
  static void TearDownTestSuite() {
    Jx_TouchApiHandler::Release();
    Jx_PreRenderManager::GetManager()->Stop();
    delete g_bus;
    g_bus = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(std::system("xdotool mousemove 40 40"), 0);
    m_W = new Jx_Window;
    ASSERT_EQ(m_W->Create(0x80000000u, 40, 30, 300, 200, nullptr, 1), 1);  // hidden
    Jx_Window::WindowHandleMap().SetHandle(kHandle, m_W);
    m_W->SetWindowHandle(kHandle);
    Script(u"var win = {name: 'win'}; var log = [];");
    framework_fixture::BindWindowObject(m_W, u"win");
  }
  void TearDown() override {
    m_W->Destroy();
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  }
  template <class F>
  bool Pump(F done) {
    return JxTestRunUntil(m_W->m_hWnd, done, true, true);
  }
  Jx_Window* m_W = nullptr;
};

// The pixels of a screen rectangle (0xRRGGBB each).
std::vector<uint32_t> Screen(int x, int y, int width, int height) {
  std::vector<uint32_t> out;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (!shot) return out;
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const guchar* p = pixels + row * stride + col * channels;
      out.push_back((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
    }
  g_object_unref(shot);
  return out;
}

TEST_F(TrayTouchGui, TheShownTrayMenuIsChosenWithKeys) {
  // The window stays hidden, as a tray application's usually is.
  Script(u"drovana.__observeSysEvent(95, 'x', 'ontray', function(w, kind, id) { log.push(kind + ':' + id); });"
         u"var tray = drovana.__createTrayHandle(95, 'error', 'tip');"
         u"var menu = drovana.__createTrayPopupMenuHandle(95, tray);"
         u"drovana.__setTrayPopupMenuItemHandle(95, tray, menu, 'checked', 5, 'Checked item', '');"
         u"drovana.__setTrayPopupMenuItemHandle(95, tray, menu, 'string', 6, 'Six', '');"
         u"drovana.__setTrayPopupMenuItemHandle(95, tray, menu, 'bitmap', 7, 'Picture item', '');");
  ASSERT_NE(Script(u"String(tray)"), "undefined");
  // The item's picture: a red square, as the image load would hand it.
  const uint32_t portMenu = static_cast<uint32_t>(std::stoul(Script(u"String(menu)")));
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
  ASSERT_TRUE(JxPortSetMenuItemPicture(portMenu, 50007, red.data(), 16, 16));
  EXPECT_FALSE(JxPortIsWindowVisible(m_W->m_hWnd));

  EXPECT_EQ(Script(u"drovana.__displayTrayPopupMenuHandle(95, tray)"), "true");
  EXPECT_FALSE(JxPortIsWindowVisible(m_W->m_hWnd)) << "the menu shows without its window";
  // The menu opens at the pointer (40, 40), down and to the right.
  std::vector<uint32_t> shot;
  int checkDark = 0, redPixels = 0;
  ASSERT_TRUE(Pump([&] {
    shot = Screen(40, 40, 200, 120);
    checkDark = redPixels = 0;
    for (int row = 0; row < 120; ++row)
      for (int col = 0; col < 40; ++col) {
        const uint32_t p = shot[static_cast<size_t>(row) * 200 + col];
        if (p == 0xFF0000u) ++redPixels;
        // The check mark: dark pixels in the first row, left of its text.
        if (row < 30 && col < 24 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++checkDark;
      }
    return redPixels > 100 && checkDark > 4;
  })) << "red " << redPixels << " check " << checkDark;

  // Down to the third item (the picture item, id 7) and choose it.
  ASSERT_EQ(std::system("xdotool key Down Down Down Return"), 0);
  ASSERT_TRUE(Pump([] { return Script(u"log.join()") != ""; }));
  EXPECT_EQ(Script(u"log.join()"), "menuclick:7");
  Script(u"drovana.__removeTrayHandle(95, tray)");
}

TEST_F(TrayTouchGui, ToolkitTouchReachesScript) {
  Script(u"drovana.__observeSysEvent(95, 'x', 'ontouchstart', function(w, target, touches, changed) {"
         u"  log.push(changed.map(t => t.id + '@' + t.clientX + ',' + t.clientY).join(' ')); });");
  m_W->SetInputScalePercent(200);
  JxPortShowWindow(m_W->m_hWnd, JX_SW_SHOW);
  ASSERT_TRUE(Pump([&] { return m_W->m_bPainted != 0; }));
  auto* widget = static_cast<GtkWidget*>(JxPortWndToolkitWindow(m_W->m_hWnd));
  ASSERT_NE(widget, nullptr);
  GdkWindow* window = gtk_widget_get_window(widget);
  ASSERT_NE(window, nullptr);
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(m_W->m_hWnd, &r));
  GdkEvent* e = gdk_event_new(GDK_TOUCH_BEGIN);
  e->touch.window = GDK_WINDOW(g_object_ref(window));
  e->touch.sequence = reinterpret_cast<GdkEventSequence*>(uintptr_t{3});
  e->touch.x_root = r.left + 100;
  e->touch.y_root = r.top + 60;
  e->touch.time = 7;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window)))
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  gtk_main_do_event(e);
  gdk_event_free(e);
  ASSERT_TRUE(Pump([] { return Script(u"log.join()") != ""; }));
  // 100, 60 on the window at input scale 200 %: 50, 30 for script (the
  // port numbers the contacts itself).
  EXPECT_EQ(Script(u"log.join()"), "1@50,30");
}

}  // namespace
