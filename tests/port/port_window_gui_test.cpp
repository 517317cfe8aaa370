// A real toolkit window: created, shown, moved, resized and destroyed, with
// its messages recorded and its pixels read back from the display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/test_hang_limit.h"
#include "port/jx_port_endsignal.h"
#include "port/jx_port_present.h"
#include "port/jx_port_window.h"
#include "port/jx_port_window_backend.h"
#include "port_gui_loop.h"

namespace {

std::vector<Jx_PortMsg> g_seen;
int g_paints = 0;

int64_t Proc(JX_HWND hwnd, uint32_t msg, uint64_t w, int64_t l) {
  Jx_PortMsg m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  g_seen.push_back(m);
  if (msg == JX_WM_PAINT) ++g_paints;
  return JxPortDefWindowProc(hwnd, msg, w, l);
}

bool Seen(uint32_t msg, int64_t lParam) {
  for (auto& m : g_seen)
    if (m.message == msg && m.lParam == lParam) return true;
  return false;
}

const uint32_t kColour = 0xFF2080C0;

// Runs the loop until the window's pixels pass `check`. A timer keeps the
// loop turning while the display catches up; the bound only stops a broken
// run.
template <class Check>
bool WaitForPixels(JX_HWND hwnd, std::vector<uint32_t>* pixels, Check check) {
  JxPortSetTimer(hwnd, 1, 20, nullptr);
  bool ok = false;
  Jx_PortMsg m;
  for (const JxTestHangLimit limit; !limit.Passed() && !ok;) {
    if (JxPortGetMessage(&m, nullptr, 0, 0) <= 0) break;
    JxPortDispatchMessage(&m);
    if (g_paints == 0) continue;
    JxPortFlushWindows();
    int w = 0, h = 0;
    ok = JxPortCaptureWindow(hwnd, pixels, &w, &h) && check(*pixels, w, h);
  }
  JxPortKillTimer(hwnd, 1);
  return ok;
}

// Until the window shows the wanted size with its colour.
bool WaitForShown(JX_HWND hwnd, int width, int height, std::vector<uint32_t>* pixels) {
  return WaitForPixels(hwnd, pixels, [&](const std::vector<uint32_t>& p, int w, int h) {
    return w == width && h == height && p[static_cast<size_t>(h / 2) * w + w / 2] == kColour;
  });
}

// The toolkit's windows, and a class of the test's procedure and colour.
bool UseToolkitWithClass(const char16_t* name) {
  if (!JxPortWndSetBackend(JX_PORT_WND_GTK)) return false;
  Jx_PortWndClass cls;
  cls.name = name;
  cls.proc = Proc;
  cls.hasBackground = true;
  cls.background = kColour;
  return JxPortRegisterClass(cls);
}

TEST(PortWindowGui, ShownMovedResizedAndDestroyed) {
  // Core pointer and key events, so that the toolkit takes the events this
  // test sends to the display.
  setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiTestClass"));

  JX_HWND hwnd = JxPortCreateWindow(0, u"PortGuiTestClass", u"gui test", 0, 50, 60, 160, 120, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].message, JX_WM_CREATE);

  Jx_PortMsg m;
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  EXPECT_TRUE(Seen(JX_WM_SHOWWINDOW, 0));
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(WaitForShown(hwnd, 160, 120, &pixels));
  EXPECT_EQ(pixels.size(), 160u * 120u);
  EXPECT_EQ(pixels[0], kColour);
  EXPECT_EQ(pixels.back(), kColour);

  // Moving and sizing report at once, in the usual packing.
  g_seen.clear();
  g_paints = 0;
  ASSERT_TRUE(JxPortMoveWindow(hwnd, 80, 90, 200, 100, true));
  EXPECT_TRUE(Seen(JX_WM_MOVE, 80 | (90 << 16)));
  EXPECT_TRUE(Seen(JX_WM_SIZE, 200 | (100 << 16)));
  ASSERT_TRUE(WaitForShown(hwnd, 200, 100, &pixels));
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(hwnd, &r));
  EXPECT_EQ(r.left, 80);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);

  // A presented picture smaller than the window is drawn as it is; the
  // background shows only around it.
  const uint32_t kPicture = 0xFFE04010;
  const std::vector<uint32_t> picture(40 * 30, kPicture);
  ASSERT_TRUE(JxPortPresentWindow(hwnd, Jx_PortPixels{reinterpret_cast<const uint8_t*>(picture.data()), 40, 30, 160},
                                  Jx_PortWndRect{0, 0, 40, 30}));
  ASSERT_TRUE(WaitForPixels(hwnd, &pixels, [&](const std::vector<uint32_t>& p, int w, int h) {
    return w == 200 && h == 100 && p[5 * 200 + 5] == kPicture;
  }));
  EXPECT_EQ(pixels[29 * 200 + 39], kPicture);
  EXPECT_EQ(pixels[5 * 200 + 40], kColour);
  EXPECT_EQ(pixels[30 * 200 + 5], kColour);
  EXPECT_EQ(pixels[99 * 200 + 199], kColour);

  // A click and a key from the display arrive as queued messages with
  // the usual packing; the key's character follows it.
  GdkWindow* native = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "gui test") == 0)
      native = gtk_widget_get_window(GTK_WIDGET(l->data));
  g_list_free(tops);
  ASSERT_NE(native, nullptr);
  g_seen.clear();
  ASSERT_TRUE(gdk_test_simulate_button(native, 12, 34, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
  ASSERT_TRUE(gdk_test_simulate_key(native, 5, 5, GDK_KEY_a, GdkModifierType(0), GDK_KEY_PRESS));
  bool sawButton = false, sawChar = false;
  // The timer bounds the wait in a broken run.
  JxPortSetTimer(hwnd, 2, 20, nullptr);
  for (const JxTestHangLimit limit; !limit.Passed() && !(sawButton && sawChar) && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    JxPortDispatchMessage(&m);
    sawButton = sawButton || Seen(JX_WM_LBUTTONDOWN, 12 | (34 << 16));
    sawChar = sawChar || (!g_seen.empty() && g_seen.back().message == JX_WM_CHAR && g_seen.back().wParam == 'a');
  }
  JxPortKillTimer(hwnd, 2);
  std::vector<uint32_t> input;
  for (auto& s : g_seen)
    if (s.message == JX_WM_LBUTTONDOWN || s.message == JX_WM_KEYDOWN || s.message == JX_WM_CHAR)
      input.push_back(s.message);
  EXPECT_EQ(input, (std::vector<uint32_t>{JX_WM_LBUTTONDOWN, JX_WM_KEYDOWN, JX_WM_CHAR}));
  // Delete and the keypad's navigation type no character: only their keys
  // arrive before the next key's.
  g_seen.clear();
  for (guint keyval : {GDK_KEY_Delete, GDK_KEY_KP_Home, GDK_KEY_b})
    ASSERT_TRUE(gdk_test_simulate_key(native, 5, 5, keyval, GdkModifierType(0), GDK_KEY_PRESS));
  ASSERT_TRUE(JxPortRunUntil(hwnd, [] {
    return std::any_of(g_seen.begin(), g_seen.end(), [](const Jx_PortMsg& s) {
      return s.message == JX_WM_CHAR && s.wParam == 'b';
    });
  }));
  std::vector<std::pair<uint32_t, uint64_t>> keys;
  for (auto& s : g_seen)
    if (s.message == JX_WM_KEYDOWN || s.message == JX_WM_CHAR) keys.emplace_back(s.message, s.wParam);
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uint64_t>>{
                      {JX_WM_KEYDOWN, 0x2E}, {JX_WM_KEYDOWN, 0x24}, {JX_WM_KEYDOWN, 'B'}, {JX_WM_CHAR, 'b'}}));

  // Cursor and shape reach the toolkit window.
  EXPECT_EQ(JxPortSetCursor(hwnd, JX_IDC_IBEAM), JX_IDC_ARROW);
  const Jx_PortWndRect shape[] = {{0, 0, 100, 100}};
  EXPECT_TRUE(JxPortSetWindowRgn(hwnd, shape, 1));
  EXPECT_TRUE(JxPortSetWindowRgn(hwnd, nullptr, 0));

  // The close box asks through WM_CLOSE; the default destroys.
  g_seen.clear();
  ASSERT_TRUE(JxPortPostMessage(hwnd, JX_WM_CLOSE, 0, 0));
  while (JxPortIsWindow(hwnd) && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  // Paints the display asked for may come in between.
  std::vector<uint32_t> order;
  for (auto& s : g_seen)
    if (s.message != JX_WM_PAINT) order.push_back(s.message);
  EXPECT_EQ(order, (std::vector<uint32_t>{JX_WM_CLOSE, JX_WM_DESTROY, JX_WM_NCDESTROY}));
  int w = 0, h = 0;
  EXPECT_FALSE(JxPortCaptureWindow(hwnd, &pixels, &w, &h));
}

// A toolkit idle source that counts its runs in *ran; it stays ready after
// each run when `again`.
guint AddCountingIdle(int* ran, bool again) {
  static bool s_again;
  s_again = again;
  return g_idle_add(
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return s_again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      ran);
}

// A queue-only look finds what is posted to the thread but leaves the
// toolkit's events waiting; a plain look runs them.
TEST(PortWindowGui, AQueueOnlyPeekLeavesTheToolkitsEventsWaiting) {
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiQueueOnlyClass"));
  int ran = 0;
  const guint source = AddCountingIdle(&ran, false);
  Jx_PortMsg m;
  EXPECT_FALSE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_NOREMOVE | JX_PM_QUEUEONLY));
  EXPECT_EQ(ran, 0);
  ASSERT_TRUE(JxPortPostThreadMessage(JxPortGetCurrentThreadId(), JX_WM_USER + 7, 0, 0));
  ASSERT_TRUE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE | JX_PM_QUEUEONLY));
  EXPECT_EQ(m.message, JX_WM_USER + 7u);
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_NOREMOVE));
  EXPECT_EQ(ran, 1);
  if (ran == 0) g_source_remove(source);
}

// A wait ends for a toolkit source, a thread timer or a post; what the
// toolkit has ready when the wait ends still runs before the queue's next
// message is taken, and a wait that found nothing of the toolkit's ready
// still hands out the timer that ended it.
TEST(PortWindowGui, AWaitRunsWhatTheToolkitHasReadyBeforeTheNextMessage) {
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiWaitClass"));
  struct Ran {
    int idle = 0;
    bool posted = false;
  } ran;
  // Fires in the wait: posts to the thread and leaves a low-priority source
  // ready behind it.
  g_timeout_add(
      15,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Ran*>(data);
        r->posted = JxPortPostThreadMessage(JxPortGetCurrentThreadId(), JX_WM_USER + 9, 0, 0);
        g_idle_add(
            [](gpointer d) -> gboolean {
              ++static_cast<Ran*>(d)->idle;
              return G_SOURCE_REMOVE;
            },
            r);
        return G_SOURCE_REMOVE;
      },
      &ran);
  Jx_PortMsg m;
  ASSERT_EQ(JxPortGetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_TRUE(ran.posted);
  EXPECT_EQ(m.message, JX_WM_USER + 9u);
  EXPECT_EQ(ran.idle, 1);
  // Nothing of the toolkit's: the thread timer ends the wait.
  const uint64_t timer = JxPortSetTimer(nullptr, 0, 20, nullptr);
  ASSERT_NE(timer, 0u);
  ASSERT_EQ(JxPortGetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<uint32_t>(JX_WM_TIMER));
  EXPECT_EQ(m.wParam, timer);
  JxPortKillTimer(nullptr, timer);
}

// A message box lands centred over its owner, each half truncated: the
// box is read where it shows, then closed.
TEST(PortWindowGui, AMessageBoxLandsCentredOverItsOwner) {
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiBoxOwnerClass"));
  // Even sizes: a box of an odd size then shows where plain centring
  // would not put it.
  JX_HWND owner = JxPortCreateWindow(0, u"PortGuiBoxOwnerClass", u"box owner", 0, 180, 120, 240, 180, nullptr);
  ASSERT_NE(owner, nullptr);
  JxPortShowWindow(owner, JX_SW_SHOW);
  g_paints = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(WaitForShown(owner, 240, 180, &pixels));
  Jx_PortWndRect over;
  ASSERT_TRUE(JxPortGetWindowRect(owner, &over));

  struct Shown {
    GdkRectangle box{};
    int turns = 0;
    bool done = false;
  };
  for (const char16_t* text : {u"One line", u"Two\nlines of text", u"Three\nlines\nof text here"}) {
    Shown shown;
    // Reads the box once it shows and answers it; the bound only ends a
    // broken run (closing whatever box there is).
    const guint source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Shown*>(data);
          GtkWidget* box = nullptr;
          GList* tops = gtk_window_list_toplevels();
          for (GList* l = tops; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data)) box = GTK_WIDGET(l->data);
          g_list_free(tops);
          if (!box || (!gtk_widget_get_mapped(box) && ++s->turns < 500)) return G_SOURCE_CONTINUE;
          gdk_window_get_frame_extents(gtk_widget_get_window(box), &s->box);
          gtk_dialog_response(GTK_DIALOG(box), JX_IDOK);
          s->done = true;
          return G_SOURCE_REMOVE;
        },
        &shown);
    EXPECT_EQ(JxPortMessageBox(owner, text, u"Box", JX_MB_OK), JX_IDOK);
    if (!shown.done) g_source_remove(source);
    ASSERT_LT(shown.turns, 500);
    ASSERT_GT(shown.box.width, 0);
    EXPECT_EQ(shown.box.x, over.left + (over.right - over.left) / 2 - shown.box.width / 2) << shown.box.width;
    EXPECT_EQ(shown.box.y, over.top + (over.bottom - over.top) / 2 - shown.box.height / 2) << shown.box.height;
  }
  JxPortDestroyWindow(owner);
}

// A logout while a message box waits for its answer: the box goes as its
// close box closes it, and the quit reaches the loop outside. In a child of its own, since the
// end signal stays asked for the rest of the process.
TEST(PortWindowGuiDeathTest, AnEndSignalEndsAMessageBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!JxPortWatchEndSignals(600000) || !UseToolkitWithClass(u"PortGuiEndBoxClass")) std::_Exit(2);
        JX_HWND owner = JxPortCreateWindow(0, u"PortGuiEndBoxClass", u"box owner", 0, 40, 40, 200, 120, nullptr);
        JxPortShowWindow(owner, JX_SW_SHOW);
        // A box that stays ends the run as broken.
        g_timeout_add_seconds(90, [](gpointer) -> gboolean { std::_Exit(4); }, nullptr);
        // The signal comes once the box shows.
        g_timeout_add(20, [](gpointer) -> gboolean {
          GList* tops = gtk_window_list_toplevels();
          bool shown = false;
          for (GList* l = tops; l; l = l->next)
            shown = shown || (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)));
          g_list_free(tops);
          if (!shown) return G_SOURCE_CONTINUE;
          kill(getpid(), SIGTERM);
          return G_SOURCE_REMOVE;
        }, nullptr);
        // Answered as its close box answers.
        if (JxPortMessageBox(owner, u"Still there?", u"Box", JX_MB_YESNO) != JX_IDNO) std::_Exit(3);
        // The loop outside sees the quit.
        Jx_PortMsg m;
        while (JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
        std::_Exit(m.message == JX_WM_QUIT && JxPortGetEndSignal() == SIGTERM ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The toolkit hands the window an event as the display tells it; `state`
// holds the modifiers the display says were down before it.
void Deliver(GtkWidget* widget, GdkEventType type, guint keyvalOrButton, guint state) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (type == GDK_BUTTON_PRESS) {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.button = keyvalOrButton;
    e->button.state = state;
    e->button.x = e->button.y = 10;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  } else {
    e->key.window = GDK_WINDOW(g_object_ref(window));
    e->key.keyval = keyvalOrButton;
    e->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyvalOrButton,
                                          &keys, &count) &&
        count > 0)
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
  }
  gtk_widget_event(widget, e);
  gdk_event_free(e);
}

// A modifier released while another program held the keyboard (the
// window manager's Alt+F10 or Alt+Tab) never reaches the window: the next
// key or click says it is up, and its release reaches the window first.
TEST(PortWindowGui, AModifierReleasedOutOfHearingIsReleasedByTheNextEvent) {
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiModifierClass"));
  JX_HWND hwnd = JxPortCreateWindow(0, u"PortGuiModifierClass", u"modifiers", 0, 40, 40, 160, 120, nullptr);
  ASSERT_NE(hwnd, nullptr);
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  g_paints = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(WaitForShown(hwnd, 160, 120, &pixels));
  auto* widget = static_cast<GtkWidget*>(JxPortWndToolkitWindow(hwnd));
  ASSERT_NE(widget, nullptr);

  g_seen.clear();
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_Alt_L, 0);
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_a, GDK_MOD1_MASK);  // still held: no release
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_Tab, 0);            // its release was lost
  Deliver(widget, GDK_KEY_RELEASE, GDK_KEY_Tab, 0);
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_Control_L, 0);
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_Shift_L, GDK_CONTROL_MASK);
  Deliver(widget, GDK_BUTTON_PRESS, 1, GDK_SHIFT_MASK);  // Control went up unheard
  const auto keys = [] {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (const Jx_PortMsg& m : g_seen)
      if (m.message == JX_WM_KEYDOWN || m.message == JX_WM_KEYUP || m.message == JX_WM_LBUTTONDOWN)
        out.emplace_back(m.message, m.message == JX_WM_LBUTTONDOWN ? 0 : m.wParam);
    return out;
  };
  ASSERT_TRUE(JxPortRunUntil(hwnd, [&] { return !keys().empty() && keys().back().first == JX_WM_LBUTTONDOWN; }));
  EXPECT_EQ(keys(), (std::vector<std::pair<uint32_t, uint64_t>>{{JX_WM_KEYDOWN, 0x12},
                                                                {JX_WM_KEYDOWN, 'A'},
                                                                {JX_WM_KEYUP, 0x12},
                                                                {JX_WM_KEYDOWN, 0x09},
                                                                {JX_WM_KEYUP, 0x09},
                                                                {JX_WM_KEYDOWN, 0x11},
                                                                {JX_WM_KEYDOWN, 0x10},
                                                                {JX_WM_KEYUP, 0x11},
                                                                {JX_WM_LBUTTONDOWN, 0}}));
  // Shift was the one still held: it goes up once a key says so.
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_b, GDK_SHIFT_MASK);
  Deliver(widget, GDK_KEY_PRESS, GDK_KEY_c, 0);
  g_seen.clear();
  ASSERT_TRUE(JxPortRunUntil(hwnd, [&] { return !keys().empty() && keys().back().second == 'C'; }));
  EXPECT_EQ(keys(), (std::vector<std::pair<uint32_t, uint64_t>>{
                        {JX_WM_KEYDOWN, 'B'}, {JX_WM_KEYUP, 0x10}, {JX_WM_KEYDOWN, 'C'}}));
  JxPortDestroyWindow(hwnd);
}

// What the desktop is told of each kind of window: every top-level is one
// it manages, but for the short-lived helpers; an owned window is kept over
// its owner, a helper without a shown owner over the window with the
// keyboard; dialogs are modal, splashes splashes. Dialogs of a window
// belong to its top-level while it shows.
TEST(PortWindowGui, WhatTheDesktopIsToldOfEachKindOfWindow) {
  ASSERT_TRUE(UseToolkitWithClass(u"PortGuiKindsClass"));
  JX_HWND owner = JxPortCreateWindow(0, u"PortGuiKindsClass", u"owner", JX_WS_POPUP, 10, 10, 200, 150, nullptr);
  ASSERT_NE(owner, nullptr);
  JxPortShowWindow(owner, JX_SW_SHOW);
  JxPortSetFocus(owner);
  auto* ownerTop = static_cast<GtkWindow*>(JxPortWndToolkitWindow(owner));
  ASSERT_NE(ownerTop, nullptr);
  EXPECT_EQ(JxPortWndDialogParent(owner), ownerTop);

  constexpr uint32_t kHelper = JX_WS_EX_TOOLWINDOW | JX_WS_EX_NOACTIVATE;
  const struct {
    const char* what;
    uint32_t exStyle;
    bool owned;
    int role;
    GtkWindowType type;
    GdkWindowTypeHint hint;
    bool modal;
  } kinds[] = {
      {"a form", 0, false, JX_WNDROLE_NORMAL, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL, false},
      {"an owned form", 0, true, JX_WNDROLE_NORMAL, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_NORMAL, false},
      {"a form that takes no activation", JX_WS_EX_NOACTIVATE, true, JX_WNDROLE_NORMAL, GTK_WINDOW_TOPLEVEL,
       GDK_WINDOW_TYPE_HINT_NORMAL, false},
      {"a modal dialog", 0, true, JX_WNDROLE_DIALOG, GTK_WINDOW_TOPLEVEL, GDK_WINDOW_TYPE_HINT_DIALOG, true},
      {"a splash", JX_WS_EX_TOOLWINDOW, false, JX_WNDROLE_SPLASH, GTK_WINDOW_TOPLEVEL,
       GDK_WINDOW_TYPE_HINT_SPLASHSCREEN, false},
      {"a menu or tooltip", kHelper, true, JX_WNDROLE_NORMAL, GTK_WINDOW_POPUP, GDK_WINDOW_TYPE_HINT_NORMAL, false},
      {"a menu without an owner", kHelper, false, JX_WNDROLE_NORMAL, GTK_WINDOW_POPUP, GDK_WINDOW_TYPE_HINT_NORMAL,
       false},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    JX_HWND w = JxPortCreateWindow(k.exStyle, u"PortGuiKindsClass", u"kind", JX_WS_POPUP, 40, 40, 60, 40,
                                   k.owned ? owner : nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(JxPortSetWindowRole(w, k.role));
    EXPECT_EQ(JxPortGetWindowRole(w), k.role);
    JxPortShowWindow(w, JX_SW_SHOWNA);
    auto* top = static_cast<GtkWindow*>(JxPortWndToolkitWindow(w));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(gtk_window_get_window_type(top), k.type);
    EXPECT_EQ(gtk_window_get_type_hint(top), k.hint);
    ASSERT_TRUE(gtk_widget_get_realized(GTK_WIDGET(top)));
    EXPECT_EQ(gdk_window_get_modal_hint(gtk_widget_get_window(GTK_WIDGET(top))), k.modal ? TRUE : FALSE);
    // A helper goes with the window that has the keyboard when it has no
    // owner of its own.
    const bool kept = k.owned || k.type == GTK_WINDOW_POPUP;
    EXPECT_EQ(gtk_window_get_transient_for(top), kept ? ownerTop : nullptr);
    JxPortDestroyWindow(w);
  }
  // A hidden window has no dialogs of its own.
  JxPortShowWindow(owner, JX_SW_HIDE);
  EXPECT_NE(JxPortWndDialogParent(owner), ownerTop);
  JxPortDestroyWindow(owner);
}

}  // namespace
