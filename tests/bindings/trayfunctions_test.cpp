// The tray functions of script against mock desktop services on a private
// session bus: trays of a window and their ids, removal rules, setters,
// balloons, popup menus and the "ontray" event the desktop's answers raise.
#include <gtest/gtest.h>

#include <string>

#include "common/test_sessionbus.h"
#include "framework_fixture.h"
#include "port/jx_port_tray.h"
#include "port/jx_port_window.h"
#include "window/jx_tray.h"
#include "window/jx_trayhandlemanager.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// Calls script's tray functions for two headless windows and reads the outcome back from a private
// session bus: item properties for icons and tooltips, recorded Notify calls for balloons. Answers
// travel the other way: a bus call or signal becomes a posted window message, Drain dispatches it,
// and the script's "ontray" handler writes it to log. The scripts name the windows by the literals
// 91 and 92, so these must equal kHandle and kOther. StartServices has to run before a test can
// create a tray.
constexpr uint32_t kHandle = 91, kOther = 92;
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kNotify[] = "org.freedesktop.Notifications";
constexpr char kNotifyPath[] = "/org/freedesktop/Notifications";

class TrayFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    ASSERT_EQ(framework_fixture::Framework(), 1);
  }
  void SetUp() override {
    ASSERT_TRUE(m_Bus.ok());
    // Both windows are registered by handle, but only the first is bound to a script object; the
    // second is there to show what a window that does not list a tray may do.
    for (auto [handle, w] : {std::pair{kHandle, &m_Window}, std::pair{kOther, &m_Other}}) {
      *w = new Jx_Window;
      ASSERT_EQ((*w)->Create(0, 0, 0, 300, 200, nullptr, 0), 1);
      Jx_Window::WindowHandleMap().SetHandle(handle, *w);
      (*w)->SetWindowHandle(handle);
    }
    Script(u"var win = {name: 'win'}; var log = [];");
    framework_fixture::BindWindowObject(m_Window, u"win");
  }
  // The typeof check covers a test that stopped before it declared trays. Handle 0 names no
  // window, so a tray goes whichever window lists it. The list may still hold handles that a test
  // has already removed, so this relies on a repeated removal being accepted.
  void TearDown() override {
    // Trays outlive their windows until script removes them.
    Script(u"for (var t of (typeof trays == 'object' ? trays : [])) drovana.__removeTrayHandle(0, t);");
    m_Window->Destroy();
    m_Other->Destroy();
    Drain();
  }
  // Kept out of SetUp because one test first needs a bus without a watcher. The second mock is
  // started only if the first came up.
  bool StartServices() {
    return m_Bus.StartMock({"-t", TestSessionBus::SourceFile("port/sni_watcher_template.py")}, kWatcher) &&
           m_Bus.StartMock({"-t", "notification_daemon"}, kNotify);
  }
  // Runs the windows' posted messages (the desktop's answers).
  static void Drain() {
    // Runs until the queue is empty, so messages posted by a handler during the loop are
    // dispatched as well.
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
  }
  // std::stoul throws when the script value is "undefined", so a tray that was not created fails
  // the test here at the latest.
  uint32_t Tray(const std::u16string& var) { return static_cast<uint32_t>(std::stoul(Script(var))); }
  // Gives an empty name for a handle that is no longer known.
  std::string BusName(uint32_t handle) {
    Jx_Tray* t = Jx_TrayHandleManager::FromHandle(handle);
    return t ? JxPortTrayBusName(t->GetPortTray()) : "";
  }
  // The caller owns the returned value and must unref it; it can be null when the property cannot
  // be read.
  GVariant* ItemProp(uint32_t handle, const char* name) {
    return m_Bus.Property(BusName(handle), "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
  }
  // Only the effect of the call matters, so a reply is dropped at once and a missing one is not
  // reported.
  void ItemCall(uint32_t handle, const char* iface, const char* path, const char* method, GVariant* args) {
    GVariant* r = m_Bus.Call(BusName(handle), path, iface, method, args);
    if (r) g_variant_unref(r);
  }
  // The title is the third field of the property. The "&s" format lends a pointer into v, so the
  // text is copied before v is released. "?" keeps a failed read apart from an empty tooltip.
  std::string Tip(uint32_t handle) {
    GVariant* v = ItemProp(handle, "ToolTip");
    if (!v) return "?";
    const gchar* title = nullptr;
    g_variant_get(v, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
    std::string out = title;
    g_variant_unref(v);
    return out;
  }

  TestSessionBus m_Bus;
  Jx_Window* m_Window = nullptr;
  Jx_Window* m_Other = nullptr;
};

TEST_F(TrayFunctions, TraysOfAWindowAndTheirRemoval) {
  // No watcher: the icon cannot be added, and no handle is kept for it.
  EXPECT_EQ(Script(u"String(drovana.__createTrayHandle(91, 'error', 'tip'))"), "undefined");
  // The failed creation must not leave an entry in the window's list either.
  EXPECT_EQ(m_Window->m_Trays.GetSize(), 0);
  ASSERT_TRUE(StartServices());
  EXPECT_EQ(Script(u"String(drovana.__createTrayHandle(0, 'error', 'tip'))"), "undefined");
  Script(u"var trays = [drovana.__createTrayHandle(91, 'error', 'a'), drovana.__createTrayHandle(91, 'Warning', 'b')];");
  const uint32_t first = Tray(u"trays[0]"), second = Tray(u"trays[1]");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_EQ(m_Window->m_Trays.GetSize(), 2);
  EXPECT_EQ(m_Window->m_Trays[0]->GetNotifyIconData().uID, 0u);
  EXPECT_EQ(m_Window->m_Trays[1]->GetNotifyIconData().uID, 1u);
  GVariant* icon = ItemProp(second, "IconName");
  ASSERT_NE(icon, nullptr);
  // Created with 'Warning': the icon name is matched whatever its case.
  EXPECT_STREQ(g_variant_get_string(icon, nullptr), "dialog-warning");
  g_variant_unref(icon);

  // Removing the first and adding another: the new id is the list's count.
  Script(u"drovana.__removeTrayHandle(91, trays[0]); trays.push(drovana.__createTrayHandle(91, 'error', 'c'));");
  EXPECT_EQ(Jx_TrayHandleManager::FromHandle(first), nullptr);
  ASSERT_EQ(m_Window->m_Trays.GetSize(), 2);
  // Only b was listed when c was added, so c gets the count 1, the same uID that b already
  // carries. The handle, not the uID, is what tells trays apart in the script calls.
  EXPECT_EQ(m_Window->m_Trays[1]->GetNotifyIconData().uID, 1u);

  // Another window that does not list the tray leaves it alone; a window
  // handle naming no window removes it, and its own window lets go of it.
  Script(u"drovana.__removeTrayHandle(92, trays[1]);");
  EXPECT_NE(Jx_TrayHandleManager::FromHandle(second), nullptr);
  Script(u"drovana.__removeTrayHandle(12345, trays[1]);");
  EXPECT_EQ(Jx_TrayHandleManager::FromHandle(second), nullptr);
  // Only c is left: the window dropped b from its list although the removal came in under a handle
  // that is not its own.
  EXPECT_EQ(m_Window->m_Trays.GetSize(), 1);
  EXPECT_EQ(JxPortTrayBusName(0), "");
  // Functions on the removed handle.
  EXPECT_EQ(Script(u"[drovana.__setTrayIconHandle(91, trays[1], 'error'),"
                   u" drovana.__setTrayTooltipHandle(91, trays[1], 'x'),"
                   u" drovana.__createTrayPopupMenuHandle(91, trays[1]),"
                   u" drovana.__destroyTrayPopupMenuHandle(91, trays[1]),"
                   u" drovana.__displayTrayPopupMenuHandle(91, trays[1]),"
                   u" drovana.__setTrayPopupMenuItemHandle(91, trays[1], 1, 'string', 1, 'x', ''),"
                   u" String(drovana.__hideTrayBalloonTipHandle(91, trays[1]))].join()"),
            "false,false,0,false,false," + std::to_string(second) + ",undefined");
}

TEST_F(TrayFunctions, SettersAndBalloons) {
  ASSERT_TRUE(StartServices());
  Script(u"var trays = [drovana.__createTrayHandle(91, 'information', 'tip')];");
  const uint32_t tray = Tray(u"trays[0]");
  ASSERT_NE(tray, 0u);
  EXPECT_EQ(Script(u"drovana.__setTrayTooltipHandle(91, trays[0], 'new tip')"), "true");
  EXPECT_EQ(Tip(tray), "new tip");
  // Fixed fields: 127 units, a pair at the cut is left out whole.
  const std::u16string longTip = std::u16string(126, u'a') + u"\\uD83D\\uDE00zz";
  EXPECT_EQ(Script(u"drovana.__setTrayTooltipHandle(91, trays[0], '" + longTip + u"')"), "true");
  // The text is 126 letters, a surrogate pair and "zz", 130 units in all. A cut at 127 would keep
  // just the first half of the pair, so the pair is dropped and 126 letters remain.
  EXPECT_EQ(Tip(tray), std::string(126, 'a'));
  EXPECT_EQ(Script(u"drovana.__setTrayIconHandle(91, trays[0], 'QUESTION')"), "true");
  GVariant* icon = ItemProp(tray, "IconName");
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(g_variant_get_string(icon, nullptr), "dialog-question");
  g_variant_unref(icon);
  // An image that cannot be loaded gives an empty icon.
  EXPECT_EQ(Script(u"drovana.__setTrayIconHandle(91, trays[0], 'file:///no/such/picture.png')"), "true");
  icon = ItemProp(tray, "IconName");
  EXPECT_STREQ(g_variant_get_string(icon, nullptr), "");
  g_variant_unref(icon);
  // This setter hands back its tray argument as it came, even though 777 names no tray, so its
  // result says nothing about success.
  EXPECT_EQ(Script(u"drovana.__setTrayPopupMenuItemHandle(91, 777, 1, 'string', 1, 'x', '')"), "777");

  // args follow the window and the tray in the call; icon and quiet are what the desktop must
  // receive. An unknown kind gives an empty icon name, and leaving out the last argument leaves
  // the sound on.
  struct Case {
    const char16_t* args;
    const char* icon;
    bool quiet;
  };
  const Case cases[] = {
      {u"'error', 'T', 'body', 5, true", "dialog-error", true},
      {u"'warning', 'T', 'body', 5", "dialog-warning", false},
      {u"'other', 'T', 'body'", "", false},
  };
  for (const Case& c : cases) {
    // The function returns undefined in each case, so only the recorded Notify call shows what was
    // sent.
    EXPECT_EQ(Script(u"String(drovana.__showTrayBalloonTipHandle(91, trays[0], " + std::u16string(c.args) + u"))"),
              "undefined");
    auto calls = m_Bus.MockCalls(kNotify, kNotifyPath, "Notify");
    // The mock keeps the calls of earlier rows, so the newest one, at the back, belongs to this
    // row.
    ASSERT_FALSE(calls.empty());
    // Arguments 2 and 6 of Notify are the icon and the hints. The mock records each argument boxed
    // in a variant, so each has to be unwrapped once more.
    GVariant* iconArg = g_variant_get_child_value(calls.back(), 2);
    GVariant* hintsArg = g_variant_get_child_value(calls.back(), 6);
    GVariant* iconName = g_variant_get_variant(iconArg);
    GVariant* hints = g_variant_get_variant(hintsArg);
    EXPECT_STREQ(g_variant_get_string(iconName, nullptr), c.icon);
    // g_variant_lookup leaves this untouched when the hint is missing, so an absent hint counts as
    // sound on.
    gboolean quiet = FALSE;
    g_variant_lookup(hints, "suppress-sound", "b", &quiet);
    EXPECT_EQ(quiet != FALSE, c.quiet);
    // The icon string compared above belongs to iconName, so the values are released only after
    // the checks.
    for (GVariant* v : {iconArg, hintsArg, iconName, hints}) g_variant_unref(v);
    for (GVariant* v : calls) g_variant_unref(v);
  }
}

// Each setter converts its arguments in index order (the icon and tooltip
// setters never read the window handle, argument 0) before it looks the tray
// up: a conversion that removes the tray leaves nothing to call.
TEST_F(TrayFunctions, SettersConvertTheirArgumentsInOrderBeforeTheLookup) {
  ASSERT_TRUE(StartServices());
  // arg makes an object that logs its index whenever it is converted to a number or a text. call
  // creates a tray, builds n arguments and can swap the one at removeAt for an object that removes
  // the tray while being converted. The log is cleared just before the setter runs, so it holds
  // that setter's conversions alone. The result is given as 'handle' when it equals the tray,
  // since the number differs on each run.
  Script(u"var trays = [];"
         u"function arg(i, v) {"
         u"  var f = function () { log.push(i); return v; }; return {valueOf: f, toString: f}; }"
         u"function call(name, n, removeAt) {"
         u"  var t = drovana.__createTrayHandle(91, 'error', 'tip'); trays.push(t);"
         u"  var a = [arg(0, 91), arg(1, t)];"
         u"  for (var i = 2; i < n; ++i) a.push(arg(i, i == 4 ? 3 : 'error'));"
         u"  if (removeAt) a[removeAt] = {toString: function () { drovana.__removeTrayHandle(91, t); return 'x'; }};"
         u"  log = []; var r = drovana[name].apply(null, a);"
         u"  return [String(r === t ? 'handle' : r), log.join(' ')].join(); }");
  // count is the number of arguments passed and converted the indexes the setter must read, in
  // order. The balloon function gets seven but reads only 0 to 5. The menu item setter returns the
  // handle even when its tray vanished on the way, so its two results are equal.
  const struct {
    const char16_t* name;
    int count;
    const char* converted;
    const char* result;
    int removeAt;
    const char* resultWhenRemoved;
  } kSetters[] = {
      {u"__setTrayIconHandle", 3, "1 2", "true", 2, "false"},
      {u"__setTrayTooltipHandle", 3, "1 2", "true", 2, "false"},
      {u"__setTrayPopupMenuItemHandle", 7, "0 1 2 3 4 5 6", "handle", 6, "handle"},
      {u"__showTrayBalloonTipHandle", 7, "0 1 2 3 4 5", "undefined", 4, "undefined"},
  };
  // Gives the number of balloons recorded so far. The total grows over the test, so it is compared
  // before and after a call rather than with a fixed number.
  const auto notices = [this] {
    std::vector<GVariant*> calls = m_Bus.MockCalls(kNotify, kNotifyPath, "Notify");
    for (GVariant* v : calls) g_variant_unref(v);
    return calls.size();
  };
  for (const auto& s : kSetters) {
    const std::string name = Jx_XString(s.name).ToUtf8();
    // The count is appended as a single digit character, so it must stay below 10, as must
    // removeAt.
    const std::u16string call = u"call('" + std::u16string(s.name) + u"', " + static_cast<char16_t>(u'0' + s.count);
    EXPECT_EQ(Script(call + u")"), std::string(s.result) + "," + s.converted) << name;
    const size_t shown = notices();
    // Only the result is compared here, as the swapped argument logs no index of its own.
    EXPECT_EQ(Script(call + u", " + static_cast<char16_t>(u'0' + s.removeAt) + u").split(',')[0]"), s.resultWhenRemoved)
        << name;
    // With the tray gone in mid-call, no balloon may reach the desktop; the text converted at
    // index 4 comes before the lookup.
    EXPECT_EQ(notices(), shown) << name;
  }
  // A window handle whose conversion would throw is never touched.
  Script(u"var t = drovana.__createTrayHandle(91, 'error', 'tip'); trays.push(t);"
         u"var bad = {valueOf: function () { throw new Error('read'); }};");
  // If either setter converted argument 0, the error thrown by valueOf would replace this result.
  EXPECT_EQ(Script(u"[drovana.__setTrayIconHandle(bad, t, 'QUESTION'), drovana.__setTrayTooltipHandle(bad, t, 'x')].join()"),
            "true,true");
}

TEST_F(TrayFunctions, TheDesktopsAnswersReachOntray) {
  ASSERT_TRUE(StartServices());
  Script(u"drovana.__observeSysEvent(91, 'x', 'ontray', function(w, kind, id, button, alt, ctrl, shift, x, y, lwin,"
         u" detail) { log.push(w.name + ':' + kind + ':' + id + ':' + detail + ':' + typeof alt + ':' + typeof x); });"
         u"var trays = [drovana.__createTrayHandle(91, 'error', 'a'), drovana.__createTrayHandle(91, 'error', 'b')];");
  // The second tray is used because its uID is 1, so the id in the log cannot be mistaken for a
  // default 0.
  const uint32_t tray = Tray(u"trays[1]");
  ItemCall(tray, "org.kde.StatusNotifierItem", "/StatusNotifierItem", "Activate", g_variant_new("(ii)", 1, 2));
  ItemCall(tray, "org.kde.StatusNotifierItem", "/StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 1, 2));
  Drain();
  // splice(0) returns the entries and empties the log, so each later check sees only its own
  // events.
  EXPECT_EQ(Script(u"log.splice(0).join()"), "win:lbuttonup:1:0:boolean:number,win:rbuttonup:1:0:boolean:number");

  // Balloon shown, then timed out.
  Script(u"drovana.__showTrayBalloonTipHandle(91, trays[1], 'error', 'T', 'b');");
  // The signal carries two numbers, the notification's id and the reason it closed. The id must be
  // that of the balloon just shown, which is the first one on this test's own bus.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&b, "v", g_variant_new_uint32(1));
  g_variant_builder_add(&b, "v", g_variant_new_uint32(1));
  GVariant* r = m_Bus.Call(kNotify, kNotifyPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                          g_variant_new("(sss@av)", kNotify, "NotificationClosed", "uu", g_variant_builder_end(&b)));
  if (r) g_variant_unref(r);
  Tip(tray);  // everything routed before this call has reached the item
  Drain();
  // The closing event brings detail 2, while showing the balloon brings 0.
  EXPECT_EQ(Script(u"log.splice(0).join()"),
            "win:balloontipshow:1:0:boolean:number,win:balloontiphide:1:2:boolean:number");

  // The registered menu: chosen in the shown menu (recorded without a
  // display) and from the desktop's own copy; ids above 1000 do not reach
  // script.
  Script(u"var menu = drovana.__createTrayPopupMenuHandle(91, trays[1]);"
         u"var sub = drovana.__createTrayPopupMenuHandle(91, trays[1]);"
         u"drovana.__setTrayPopupMenuItemHandle(91, trays[1], sub, 'checked', 9, 'Nine', '');"
         u"drovana.__setTrayPopupMenuItemHandle(91, trays[1], menu, 'string', 7, 'Seven', '');"
         u"drovana.__setTrayPopupMenuItemHandle(91, trays[1], menu, 'string', 1001, 'Far', '');"
         u"drovana.__setTrayPopupMenuItemHandle(91, trays[1], menu, 'popup', sub, 'More', '');"
         u"drovana.__setTrayPopupMenuItemHandle(91, trays[1], menu, 'popup', menu, 'Self', '');");
  EXPECT_EQ(Script(u"drovana.__displayTrayPopupMenuHandle(91, trays[1])"), "true");
  Jx_PortOpenMenu open;
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&open));
  // Menu entries carry 50000 plus the script's id: 7 becomes 50007 and 1001 becomes 51001. 50009
  // comes from the submenu under More. The entry that would place the menu inside itself adds
  // nothing, so the listing ends there.
  EXPECT_EQ(open.ids, (std::vector<uint32_t>{50007, 51001, 50009}));
  EXPECT_TRUE(JxPortChoosePopupMenuItem(50007));
  Drain();
  // The desktop's copy numbers its entries on its own, submenus included, which leaves 3 for More;
  // these are neither the script's ids nor the 50000-based ones.
  for (gint32 id : {1, 2, 4}) {  // Seven, Far, Nine (under More)
    ItemCall(tray, "com.canonical.dbusmenu", "/MenuBar", "Event",
             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  }
  Drain();
  // The first 7 comes from the shown menu, the second 7 and the 9 from the desktop's copy. Far was
  // clicked too, but 1001 is above the limit and leaves no entry.
  EXPECT_EQ(Script(u"log.splice(0).join()"),
            "win:menuclick:7:0:boolean:number,win:menuclick:7:0:boolean:number,win:menuclick:9:0:boolean:number");

  // Destroying works once; after that the tray has no menu, so both a second destroy and a display
  // report false.
  EXPECT_EQ(Script(u"drovana.__destroyTrayPopupMenuHandle(91, trays[1])"), "true");
  EXPECT_EQ(Script(u"drovana.__destroyTrayPopupMenuHandle(91, trays[1])"), "false");
  EXPECT_EQ(Script(u"drovana.__displayTrayPopupMenuHandle(91, trays[1])"), "false");
}

}  // namespace
