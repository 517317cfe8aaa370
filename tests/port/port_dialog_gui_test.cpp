// A dialog on the display: drawn from its template, with a frame, and
// driven by the toolkit's own pointer events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>

#include "common/test_hang_limit.h"
#include "port/jx_port_dialog.h"

namespace {

// Position and size are in dialog units, a quarter of the font's base width across and an eighth
// of its base height down, as the rectangle checks in the test work out. The ids are how the
// procedure and the test address the items. The title's rectangle lies inside the white band's.
const Jx_PortDlgItem kItems[] = {
    {10, JX_DLGITEM_WHITERECT, 0, 0, 150, 20, nullptr},
    {11, JX_DLGITEM_TEXT, 6, 4, 100, 10, u"Dialog title"},
    {12, JX_DLGITEM_CHECKBOX, 6, 30, 80, 10, u"Box"},
    {13, JX_DLGITEM_PROGRESS, 6, 44, 120, 10, nullptr},
    {1, JX_DLGITEM_DEFBUTTON, 100, 70, 44, 14, u"&OK"},
};

// Command ids in order of arrival. The test's second loop stops on the count, so another command
// source would end it early.
std::vector<uint64_t> g_commands;

// Colours, font and the line are set during initialisation, so they are in place before the test
// shows the window. The line's rectangle is in pixels, unlike the template: it covers row 60
// alone, the row the test samples at (5, 60).
int64_t Proc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t, void*) {
  if (msg == JX_WM_INITDIALOG) {
    JxPortSetDlgItemColors(dialog, 11, 0x191919, true, 0xFFFFFF);
    JxPortSetDlgItemFont(dialog, 11, u"DejaVu Sans", 15, true);
    Jx_PortDlgLine line;
    line.rect = Jx_PortWndRect{0, 60, 200, 61};
    line.colour = 0x9D9D9D;
    JxPortSetDlgLines(dialog, {line});
  }
  if (msg == JX_WM_COMMAND) g_commands.push_back(wParam);
  return 0;
}

// Needs a title that no other toplevel has, since the loop runs on and the last match wins.
// Untitled windows are harmless to g_strcmp0. Freeing the list leaves the windows alone, and the
// result is a borrowed pointer, or null when nothing matches.
GtkWindow* Native(const char* title) {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0) found = GTK_WINDOW(l->data);
  g_list_free(tops);
  return found;
}

// Pixels lie row by row, width to a row. The mask drops the top byte so that results compare with
// plain 0xRRGGBB values. There is no bounds check: callers keep x and y inside the capture.
uint32_t At(const std::vector<uint32_t>& pixels, int width, int x, int y) {
  return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
}

TEST(PortDialogGui, DrawnFromItsTemplateAndClickedOnTheDisplay) {
  // GDK reads this when it opens the display, so it has to come before the backend is set. The
  // simulated clicks below are sent as core X events, which GDK would not pick up while listening
  // through XInput2.
  setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  Jx_PortDlgTemplate t;
  t.caption = u"dialog gui test";
  t.cx = 150;
  t.cy = 90;
  t.fontFace = u"DejaVu Sans";
  t.fontPoints = 10;
  t.flags = JX_DLG_TOPMOST;
  t.items = kItems;
  t.itemCount = static_cast<int>(sizeof kItems / sizeof kItems[0]);
  JX_HWND dialog = JxPortCreateDialog(t, nullptr, Proc, nullptr);
  ASSERT_NE(dialog, nullptr);
  GtkWindow* native = Native("dialog gui test");
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(gtk_window_get_decorated(native));
  Jx_PortDlgState state;
  ASSERT_TRUE(JxPortGetDlgState(dialog, &state));
  EXPECT_GT(state.baseX, 3);
  EXPECT_GT(state.baseY, 8);
  Jx_PortWndRect band, title, box, ok;
  JxPortGetDlgItemRect(dialog, 10, &band);
  JxPortGetDlgItemRect(dialog, 11, &title);
  JxPortGetDlgItemRect(dialog, 12, &box);
  JxPortGetDlgItemRect(dialog, 1, &ok);
  // Adding half the divisor rounds to the nearest pixel: with a base height of 16, (20 * 16 + 4) /
  // 8 gives 40.
  EXPECT_EQ(band.bottom, (20 * state.baseY + 4) / 8);
  EXPECT_EQ(ok.left, (100 * state.baseX + 2) / 4);

  JxPortShowWindow(dialog, JX_SW_SHOW);
  JxPortSendDlgItemMessage(dialog, 13, JX_PBM_SETPOS, 50, 0);
  // JxPortGetMessage waits when the queue is empty. A tick every 20 ms keeps both loops below
  // turning, so that they look at their limit and their condition again.
  JxPortSetTimer(dialog, 7, 20, nullptr);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  bool shown = false;
  Jx_PortMsg m;
  for (const JxTestHangLimit limit; !limit.Passed() && !shown && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    JxPortDispatchMessage(&m);
    JxPortFlushWindows();
    // The capture must succeed before w and pixels mean anything, and the width is checked before
    // a pixel near the band's right edge is read. Waiting for both the band's far corner and the
    // line avoids judging a half-drawn window.
    shown = JxPortCaptureWindow(dialog, &pixels, &w, &h) && w > band.right - 1 &&
            At(pixels, w, band.right - 2, band.bottom - 2) == 0xFFFFFF && At(pixels, w, 5, 60) == 0x9D9D9D;
  }
  ASSERT_TRUE(shown);
  // The band is white, the face below it grey, the line where it was set,
  // the title's text dark inside its rectangle, the bar half filled.
  EXPECT_EQ(At(pixels, w, 2, band.bottom + 2), 0xF0F0F0u);
  // An exact match counts just the solid strokes; blended edge pixels have other values. Hence a
  // modest threshold instead of an expected number.
  int dark = 0;
  for (int y = title.top; y < title.bottom; ++y)
    for (int x = title.left; x < title.right; ++x) dark += At(pixels, w, x, y) == 0x191919 ? 1 : 0;
  EXPECT_GT(dark, 20);
  Jx_PortWndRect bar;
  JxPortGetDlgItemRect(dialog, 13, &bar);
  // The position was set to 50 with no range given, so the fill should end midway. Sampling four
  // pixels in from either end keeps clear of the border.
  const int middle = (bar.top + bar.bottom) / 2;
  EXPECT_EQ(At(pixels, w, bar.left + 4, middle), 0x06B025u);
  EXPECT_EQ(At(pixels, w, bar.right - 4, middle), 0xE6E6E6u);

  // Clicks from the display: the check box toggles, OK gives its command.
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(native));
  // The box goes first, which fixes the expected command order of 12, then 1. The release carries
  // the button mask because an event's state tells what was held just before it.
  for (const Jx_PortWndRect& r : {box, ok}) {
    const int x = r.left + 3, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(gdk_test_simulate_button(gw, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(gw, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE));
  }
  // The count is tested before JxPortGetMessage, so the loop does not wait for another message
  // once both commands are in.
  for (const JxTestHangLimit limit; !limit.Passed() && g_commands.size() < 2 && JxPortGetMessage(&m, nullptr, 0, 0) > 0;)
    JxPortDispatchMessage(&m);
  JxPortKillTimer(dialog, 7);
  EXPECT_EQ(g_commands, (std::vector<uint64_t>{12, 1}));
  EXPECT_EQ(JxPortSendDlgItemMessage(dialog, 12, JX_BM_GETCHECK, 0, 0), JX_BST_CHECKED);
  JxPortDestroyWindow(dialog);
}

}  // namespace
