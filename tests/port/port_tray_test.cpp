// Notification-area icons against mock desktop services on a private
// session bus: registration with the watcher (also when it comes back),
// the item's properties, clicks, balloons and their answers, and the
// exported menu; popup menus by number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/test_sessionbus.h"
#include "port/jx_port_dialog.h"
#include "port/jx_port_tray.h"
#include "port/jx_port_window.h"

namespace {

// Exercises the port's tray and menu calls from both sides: the test adds an icon for a headless
// window, then plays the desktop over D-Bus. What the icon reports comes back as window messages,
// which the window procedure records in g_msgs and Drain hands over after pumping the queue. Order
// matters: a watcher must run before an icon can be added, and a signal sent through the mock
// needs Barrier before Drain, or the check may run ahead of the icon. Variants fetched from the
// bus are released by hand.
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kNotify[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";
constexpr char kItem[] = "org.kde.StatusNotifierItem";
// The icon's messages arrive under this number, with the icon's id in w and the event in l.
constexpr uint32_t kCallback = 1799;

struct Msg {
  uint32_t msg;
  uint64_t w;
  int64_t l;
  // Lets whole message lists be compared, so a missing, extra or misplaced message fails a test.
  bool operator==(const Msg& o) const { return msg == o.msg && w == o.w && l == o.l; }
};
// Global because the window procedure has no pointer to the fixture.
std::vector<Msg> g_msgs;

int64_t Proc(JX_HWND h, uint32_t msg, uint64_t w, int64_t l) {
  // Other messages are left out of the record, so the exact comparisons don't depend on what else
  // the window receives.
  if (msg == kCallback || msg == JX_WM_COMMAND) g_msgs.push_back({msg, w, l});
  return JxPortDefWindowProc(h, msg, w, l);
}

class PortTrayTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the class is registered a single time and each test makes its own
  // window of it.
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    Jx_PortWndClass cls;
    cls.name = u"PortTrayTest";
    cls.proc = Proc;
    ASSERT_TRUE(JxPortRegisterClass(cls));
  }
  void SetUp() override {
    // The bus is a fixture member, so mocks and registrations of one test can't reach the next.
    ASSERT_TRUE(m_Bus.ok());
    m_Wnd = JxPortCreateWindow(0, u"PortTrayTest", u"t", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(m_Wnd, nullptr);
    g_msgs.clear();
  }
  void TearDown() override { JxPortDestroyWindow(m_Wnd); }

  // Gives the mock's process id, which Stop needs to take the watcher off the bus again; 0 means
  // it did not start.
  pid_t StartWatcher() {
    // A template, so that the watcher's methods exist before it answers.
    return m_Bus.StartMock({"-t", TestSessionBus::SourceFile("port/sni_watcher_template.py")}, kWatcher);
  }
  // Reads the bus names from the mock's log of calls. Arguments are boxed in variants, so the
  // string lies two levels down and each level is a reference to release.
  std::vector<std::string> Registered() {
    std::vector<std::string> out;
    for (GVariant* args : m_Bus.MockCalls(kWatcher, "/StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
      GVariant* v = g_variant_get_child_value(args, 0);
      GVariant* s = g_variant_get_variant(v);
      out.push_back(g_variant_get_string(s, nullptr));
      g_variant_unref(s);
      g_variant_unref(v);
      g_variant_unref(args);
    }
    return out;
  }
  // Runs the queue of the window (posted answers) into g_msgs.
  std::vector<Msg> Drain() {
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
    std::vector<Msg> out;
    // The swap empties the record too, so the next Drain reports only what came after this one.
    out.swap(g_msgs);
    return out;
  }
  // Everything the bus routed to the item before now has been handled by
  // it once a call of ours, routed after, is answered.
  void Barrier(uint32_t tray) {
    // The value is of no interest; the round trip is. Null is let pass here, as the checks that
    // follow decide the test.
    GVariant* v = m_Bus.Property(JxPortTrayBusName(tray), "/StatusNotifierItem", kItem, "Id");
    if (v) g_variant_unref(v);
  }
  // The caller owns the result and must release it.
  GVariant* ItemProp(uint32_t tray, const char* name) {
    return m_Bus.Property(JxPortTrayBusName(tray), "/StatusNotifierItem", kItem, name);
  }
  void ItemCall(uint32_t tray, const char* method) {
    // Both methods used here take a screen position. 5, 6 is arbitrary, since the expected
    // messages carry only the icon's id and the event.
    GVariant* r = m_Bus.Call(JxPortTrayBusName(tray), "/StatusNotifierItem", kItem, method, g_variant_new("(ii)", 5, 6));
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
  }
  // Has the mock send a signal as if it were the notification service. `sig` must describe the
  // types in `args`; the @ in the format takes over the floating array from Av, so callers release
  // nothing.
  void EmitNotify(const char* name, GVariant* args, const char* sig) {
    GVariant* r = m_Bus.Call(kNotify, kNotifyPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                            g_variant_new("(sss@av)", kNotify, name, sig, args));
    if (r) g_variant_unref(r);
  }
  Jx_PortTrayIcon Theme(const char16_t* name) {
    Jx_PortTrayIcon i;
    i.themeName = name;
    return i;
  }

  TestSessionBus m_Bus;
  JX_HWND m_Wnd = nullptr;
};

// Boxes each value in a variant, the form the mock's EmitSignal takes. The result is floating and
// the builder takes over floating items, so a call can be written inline without any release.
GVariant* Av(std::initializer_list<GVariant*> items) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
  for (GVariant* v : items) g_variant_builder_add(&b, "v", v);
  return g_variant_builder_end(&b);
}

TEST_F(PortTrayTest, RegistersWithTheWatcherAndAgainWhenItReturns) {
  // No watcher on the bus: the add fails.
  EXPECT_EQ(JxPortTrayAdd(m_Wnd, 0, kCallback, Theme(u"dialog-error"), u"tip"), 0u);
  pid_t watcher = StartWatcher();
  ASSERT_NE(watcher, 0);
  // The same add that just failed now works, so the failure left nothing behind that blocks
  // another try.
  const uint32_t tray = JxPortTrayAdd(m_Wnd, 0, kCallback, Theme(u"dialog-error"), u"tip");
  ASSERT_NE(tray, 0u);
  // Kept in a copy, because the name reads as empty once the icon is removed.
  const std::string name = JxPortTrayBusName(tray);
  EXPECT_EQ(Registered(), std::vector<std::string>{name});

  m_Bus.Stop(watcher);
  watcher = StartWatcher();
  ASSERT_NE(watcher, 0);
  // The item notices the new owner and registers; wait for the call.
  while (Registered().empty()) JxPortTrayDispatch(50);
  // The icon keeps its bus name across the change of watcher, and the new one has been told once.
  EXPECT_EQ(Registered(), std::vector<std::string>{name});

  JxPortTrayRemove(tray);
  EXPECT_EQ(JxPortTrayBusName(tray), "");
  // A removed icon's number is refused, not taken for some other icon.
  EXPECT_FALSE(JxPortTraySetTooltip(tray, u"x"));
  m_Bus.WaitForName(kWatcher);  // the bus still runs
}

TEST_F(PortTrayTest, PropertiesClicksAndPictures) {
  ASSERT_NE(StartWatcher(), 0);
  // The first hex escape ends before the t, which is no hex digit, so it is the single unit 1.
  // \xD800 is one 16-bit unit, a high surrogate with no partner.
  const uint32_t tray = JxPortTrayAdd(m_Wnd, 3, kCallback, Theme(u"dialog-warning"), u"a <b>\x01tip\xD800");
  ASSERT_NE(tray, 0u);
  GVariant* v = ItemProp(tray, "IconName");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(g_variant_get_string(v, nullptr), "dialog-warning");
  g_variant_unref(v);
  // Control characters go, a lone surrogate becomes U+FFFD; the title is
  // plain text.
  v = ItemProp(tray, "ToolTip");
  ASSERT_NE(v, nullptr);
  const gchar* title = nullptr;
  // Only the third field, the title, is taken. &s lends a pointer into v, so the comparison has to
  // come before v is released.
  g_variant_get(v, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
  EXPECT_STREQ(title, "a <b>tip\xEF\xBF\xBD");
  g_variant_unref(v);

  // A 300 x 150 picture: scaled to 256 x 128, ARGB bytes unpremultiplied.
  Jx_PortTrayIcon pic;
  pic.width = 300;
  pic.height = 150;
  pic.pixels.assign(300 * 150, 0x80400000u);  // half-transparent, premultiplied red 0x40
  ASSERT_TRUE(JxPortTraySetIcon(tray, pic));
  v = ItemProp(tray, "IconPixmap");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(g_variant_n_children(v), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(v, 0, "(ii@ay)", &w, &h, &bytes);
  // The longer side is brought to 256 and the other follows: 150 * 256 / 300 = 128.
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  gsize len = 0;
  auto* p = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &len, 1));
  ASSERT_EQ(len, 256u * 128u * 4u);
  // Bytes go out as A, R, G, B. Dividing the alpha back out of red gives 0x40 * 255 / 0x80 =
  // 127.5, rounded up to 0x80; truncation would give 0x7F.
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x80, 0x80, 0, 0}));
  g_variant_unref(bytes);
  g_variant_unref(v);

  ItemCall(tray, "Activate");
  ItemCall(tray, "Activate");
  ItemCall(tray, "ContextMenu");
  // 513, 515 and 516 are the Windows left press, left double click and right press: a second
  // Activate straight after the first counts as a double click.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{kCallback, 3, 513}, {kCallback, 3, 515}, {kCallback, 3, 516}}));
  JxPortTrayRemove(tray);
}

TEST_F(PortTrayTest, BalloonsAndTheirAnswers) {
  ASSERT_NE(StartWatcher(), 0);
  ASSERT_NE(m_Bus.StartMock({"-t", "notification_daemon"}, kNotify), 0);
  const uint32_t tray = JxPortTrayAdd(m_Wnd, 1, kCallback, Theme(u"dialog-information"), u"t");
  ASSERT_NE(tray, 0u);

  ASSERT_TRUE(JxPortTrayShowBalloon(tray, JX_NIIF_ERROR | JX_NIIF_NOSOUND, u"Title", u"a < b & <i>c</i>"));
  // The show is answered with 1026 at once, before any signal from the service.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{kCallback, 1, 1026}}));
  auto calls = m_Bus.MockCalls(kNotify, kNotifyPath, "Notify");
  ASSERT_EQ(calls.size(), 1u);
  {
    // Unboxes argument i of the recorded Notify call; the caller releases the result.
    auto arg = [&](int i) {
      GVariant* v = g_variant_get_child_value(calls[0], i);
      GVariant* inner = g_variant_get_variant(v);
      g_variant_unref(v);
      return inner;
    };
    GVariant* icon = arg(2);
    GVariant* summary = arg(3);
    GVariant* body = arg(4);
    GVariant* hints = arg(6);
    // The balloon's error flag picks this picture, not the icon's own dialog-information.
    EXPECT_STREQ(g_variant_get_string(icon, nullptr), "dialog-error");
    EXPECT_STREQ(g_variant_get_string(summary, nullptr), "Title");
    // The service reads the body as markup, so the text is escaped to show as typed.
    EXPECT_STREQ(g_variant_get_string(body, nullptr), "a &lt; b &amp; &lt;i&gt;c&lt;/i&gt;");
    gboolean quiet = FALSE;
    EXPECT_TRUE(g_variant_lookup(hints, "suppress-sound", "b", &quiet));
    EXPECT_TRUE(quiet);
    for (GVariant* x : {icon, summary, body, hints}) g_variant_unref(x);
    g_variant_unref(calls[0]);
  }

  // A click answers 1029 and its close is swallowed; then the balloon of a
  // new show answers by the close reason.
  EmitNotify("ActionInvoked", Av({g_variant_new_uint32(1), g_variant_new_string("default")}), "us");
  // Reason 2 alone would answer 1028, as the table below shows; after the click it must add
  // nothing.
  EmitNotify("NotificationClosed", Av({g_variant_new_uint32(1), g_variant_new_uint32(2)}), "uu");
  Barrier(tray);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{kCallback, 1, 1029}}));

  struct Case {
    uint32_t reason;
    int64_t answer;
  };
  for (const Case& c : {Case{1, 1028}, Case{2, 1028}, Case{3, 1027}, Case{4, 1027}}) {
    ASSERT_TRUE(JxPortTrayShowBalloon(tray, JX_NIIF_NONE, u"t", u"b"));
    calls = m_Bus.MockCalls(kNotify, kNotifyPath, "Notify");
    // The log also holds the earlier shows, so the last entry is this round's. Argument 1 is the
    // id of the notification to replace, 0 for a new one.
    GVariant* last = g_variant_get_child_value(calls.back(), 1);
    GVariant* replaces = g_variant_get_variant(last);
    const uint32_t id = g_variant_get_uint32(replaces);
    for (GVariant* x : calls) g_variant_unref(x);
    g_variant_unref(replaces);
    g_variant_unref(last);
    // Another id, a garbled signal and the right one.
    EmitNotify("NotificationClosed", Av({g_variant_new_uint32(999), g_variant_new_uint32(1)}), "uu");
    EmitNotify("NotificationClosed", Av({g_variant_new_string("x")}), "s");
    // The mock numbers new notifications from 1, and the first balloon took that. Reasons run 1 to
    // 4 in loop order, so the rounds get 2, 3, 4 and 5; reordering the cases would break this sum.
    const uint32_t shownId = id ? id : 2 + (c.reason - 1);
    EmitNotify("NotificationClosed", Av({g_variant_new_uint32(shownId), g_variant_new_uint32(c.reason)}), "uu");
    Barrier(tray);
    // Just two messages: the foreign id and the garbled signal left no trace.
    EXPECT_EQ(Drain(), (std::vector<Msg>{{kCallback, 1, 1026}, {kCallback, 1, c.answer}})) << c.reason;
  }
  JxPortTrayRemove(tray);
  EXPECT_FALSE(JxPortTrayShowBalloon(tray, 0, u"t", u"b"));
}

TEST_F(PortTrayTest, MenusByNumber) {
  const uint32_t menu = JxPortCreatePopupMenu();
  const uint32_t sub = JxPortCreatePopupMenu();
  ASSERT_NE(menu, 0u);
  ASSERT_NE(sub, menu);
  struct Append {
    uint32_t menu, flags;
    // For JX_MF_POPUP this is the number of the submenu to attach, otherwise the command's id.
    uint64_t id;
    const char16_t* text;
    bool ok;
  };
  // The order of rows counts: sub is already attached to menu when the Cycle row tries the
  // reverse, which is what makes it a cycle.
  const Append table[] = {
      {menu, JX_MF_STRING, 50007, u"Open_it", true},
      {menu, JX_MF_SEPARATOR, 0, u"", true},
      {menu, JX_MF_CHECKED, 50002, u"Checked", true},
      {menu, JX_MF_DISABLED, 50003, u"Off", true},
      {sub, JX_MF_STRING, 50004, u"Inner", true},
      {menu, JX_MF_POPUP, sub, u"More", true},
      {sub, JX_MF_POPUP, menu, u"Cycle", false},   // the submenu would hold its parent
      {menu, JX_MF_POPUP, menu, u"Self", false},   // a menu in itself
      {menu, JX_MF_POPUP, 0xFFFFFF, u"Forged", false},
      {0xFFFFFF, JX_MF_STRING, 1, u"x", false},  // a forged menu number
  };
  for (const Append& a : table) EXPECT_EQ(JxPortAppendMenu(a.menu, a.flags, a.id, a.text), a.ok) << a.id;
  const uint32_t px[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  EXPECT_TRUE(JxPortSetMenuItemPicture(menu, 50007, px, 2, 2));
  EXPECT_FALSE(JxPortSetMenuItemPicture(menu, 424242, px, 2, 2));

  // Without a display the menu's items are recorded open; a choice in the
  // submenu reaches the owner.
  ASSERT_TRUE(JxPortTrackMenu(menu, m_Wnd, 10, 20));
  Jx_PortOpenMenu open;
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&open));
  // The separator shows as 0. The More entry has no id of its own in the list; the submenu's 50004
  // stands in its place.
  EXPECT_EQ(open.ids, (std::vector<uint32_t>{50007, 0, 50002, 50003, 50004}));
  // A refused choice leaves the menu open, so the next one still works.
  EXPECT_FALSE(JxPortChoosePopupMenuItem(50003));  // disabled
  EXPECT_TRUE(JxPortChoosePopupMenuItem(50004));
  EXPECT_EQ(Drain(), (std::vector<Msg>{{JX_WM_COMMAND, 50004, 0}}));

  // Exported to the desktop: walk the layout and click.
  ASSERT_NE(StartWatcher(), 0);
  const uint32_t tray = JxPortTrayAdd(m_Wnd, 0, kCallback, Theme(u"x"), u"t");
  ASSERT_NE(tray, 0u);
  ASSERT_TRUE(JxPortTraySetMenu(tray, menu));
  EXPECT_FALSE(JxPortTraySetMenu(tray, 0xFFFFFF));
  // Asks for everything: parent 0 is the root, depth -1 all levels, and an empty name list all
  // properties.
  GVariant* r = m_Bus.Call(JxPortTrayBusName(tray), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(r, nullptr);
  GVariant* root = g_variant_get_child_value(r, 1);
  GVariant* kids = g_variant_get_child_value(root, 2);
  // The four plain entries and the submenu; the refused rows left nothing.
  ASSERT_EQ(g_variant_n_children(kids), 5u);
  struct Row {
    const char* label;
    const char* toggle;
    bool enabled;
    bool picture;
  };
  // A null means the property must be absent. The underscore is doubled because a single one marks
  // the access key in a dbusmenu label.
  const Row rows[] = {{"Open__it", nullptr, true, true},
                      {nullptr, nullptr, true, false},
                      {"Checked", "checkmark", true, false},
                      {"Off", nullptr, false, false},
                      {"More", nullptr, true, false}};
  std::vector<gint32> ids;
  for (gsize i = 0; i < 5; ++i) {
    GVariant* boxed = g_variant_get_child_value(kids, i);
    GVariant* node = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(node, 0, "i", &id);
    props = g_variant_get_child_value(node, 1);
    // The export numbers its entries itself, so the clicks below use the ids read here, not the
    // command ids.
    ids.push_back(id);
    const gchar* label = nullptr;
    g_variant_lookup(props, "label", "&s", &label);
    EXPECT_STREQ(label, rows[i].label) << i;
    const gchar* toggle = nullptr;
    g_variant_lookup(props, "toggle-type", "&s", &toggle);
    EXPECT_STREQ(toggle, rows[i].toggle) << i;
    // A lookup that finds nothing leaves the variable alone, so the starting value stands for an
    // absent property: enabled unless told otherwise.
    gboolean enabled = TRUE;
    g_variant_lookup(props, "enabled", "b", &enabled);
    EXPECT_EQ(enabled != FALSE, rows[i].enabled) << i;
    GVariant* icon = g_variant_lookup_value(props, "icon-data", nullptr);
    EXPECT_EQ(icon != nullptr, rows[i].picture) << i;
    if (icon) g_variant_unref(icon);
    g_variant_unref(props);
    g_variant_unref(node);
    g_variant_unref(boxed);
  }
  g_variant_unref(kids);
  g_variant_unref(root);
  g_variant_unref(r);
  // Clicking the first item and the disabled one; a forged id is an error.
  for (gint32 id : {ids[0], ids[3], 999}) {
    r = m_Bus.Call(JxPortTrayBusName(tray), "/MenuBar", "com.canonical.dbusmenu", "Event",
                  g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (r) g_variant_unref(r);
  }
  // Only the first click gives a command; the disabled entry and the forged id give none.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{JX_WM_COMMAND, 50007, 0}}));

  // A submenu can be destroyed while its parent still holds it and is exported; its number is dead
  // from then on.
  EXPECT_TRUE(JxPortDestroyMenu(sub));
  EXPECT_FALSE(JxPortDestroyMenu(sub));
  EXPECT_FALSE(JxPortAppendMenu(sub, JX_MF_STRING, 1, u"x"));
  JxPortTrayRemove(tray);
  // Removing the icon did not destroy the menu it showed, so this still succeeds.
  EXPECT_TRUE(JxPortDestroyMenu(menu));
  EXPECT_FALSE(JxPortTrackMenu(menu, m_Wnd, 0, 0));
}

}  // namespace
