// An input element of a real window built by script, driven by the X
// server's test input: typed text reaches the value, clicks place the caret
// and drags and Shift+clicks select, the clipboard goes both ways (a paste
// of no text changes nothing), a password shows masked and composes dead
// keys and Compose sequences under the display's layouts, keys reach script
// named by their unshifted symbol, and the toolkit's own input method
// composes a character (its Unicode entry) with the composition events in
// order.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/test_hang_limit.h"
#include "common/test_prerender.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sginputnode.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// The window at screen (60, 60); the input at (20, 20)-(220, 50) in it.
constexpr int kLeft = 60, kTop = 60, kInputX = 20, kInputY = 20;

class InputElementGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit's built-in input method, whatever the machine has.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }

  void SetUp() override {
    Script(u"var d = drovana, log = [];"
           u"var h = d.__createWindowHandle(0, {}, 0, 60, 60, 260, 80, 0, false, true);"
           u"var inp = d.__createInputElementHandle({}, h, 20, 20, 200, 30, '', '', 0, false);"
           u"d.__appendElementHandle(0, inp);"
           u"d.__setElementHandleFontObject(inp, {value: '16px DejaVu Sans Mono'});"
           u"['oninput', 'oncompositionstart', 'oncompositionupdate', 'oncompositionend', 'onfocus', 'onblur',"
           u" 'oncopy', 'oncut', 'onpaste'].forEach(function (n) {"
           u"  d.__observeInputEvent(inp, '', n, function (a, b) {"
           u"    log.push(n.substr(2) + (n.indexOf('composition') > 0 ? ':' + a : '')); });"
           u"});"
           u"d.__setElementHandleFocus(inp); d.__refresh(h);");
    m_Window = Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(u"h")));
    ASSERT_NE(m_Window, nullptr);
    // Held by the test as well: tear-down reads it after the close.
    Jx_Object::AddRef(m_Window);
    m_Window->m_bPainted = 0;  // set again by the first paint
    m_Node = static_cast<Jx_SGInputNode*>(
        Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(u"inp")))));
    ASSERT_NE(m_Node, nullptr);
    // Keys go where the pointer is: over the window.
    // Input goes where the display shows the window: after its first
    // paint.
    ASSERT_TRUE(Pump("log.join() == 'focus'", "mousemove " + At(240, 70), [this] { return m_Window->m_bPainted != 0; }));
    Script(u"log = []");
  }
  void TearDown() override {
    Script(u"d.__closeWindowHandle(h)");
    EXPECT_TRUE(Pump("!d.__isWindowHandlePrepared(h)", ""));
    if (m_Window) Jx_Object::Release(m_Window);
    m_Window = nullptr;
  }

  // Runs xdotool with the arguments, if any, then the messages as the
  // launcher's loop runs them (the focused element first) until the
  // script condition holds; the bound only stops a broken run.
  bool Pump(const char* condition, const std::string& xdotool, const std::function<bool()>& also = [] { return true; }) {
    if (!xdotool.empty() && std::system(("xdotool " + xdotool).c_str()) != 0) return false;
    const std::u16string test(Jx_XString::FromUtf8(condition).View());
    JxPortSetTimer(m_Window ? m_Window->m_hWnd : nullptr, 1, 20, nullptr);
    Jx_PortMsg m;
    bool ok = also() && Script(test) == "true";
    for (const JxTestHangLimit limit; !limit.Passed() && !ok && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
      Jx_Window* target = Jx_Window::GetWindowObject(m.hwnd);
      if (!target || !target->WalkPreTranslateTree(m)) {
        JxPortTranslateMessage(&m);
        JxPortDispatchMessage(&m);
      }
      ok = also() && Script(test) == "true";
    }
    if (m_Window && m_Window->m_hWnd) JxPortKillTimer(m_Window->m_hWnd, 1);
    return ok;
  }
  static std::string At(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }
  // The screen point of the boundary before display index i.
  std::string AtIndex(int i) {
    Jx_InputContext& e = m_Node->m_InputContext;
    const int x = kInputX + e.m_rcClient.left + e.m_nPaddingLeft + static_cast<int>(e.GetIndexX(i)) + 1;
    return At(x, kInputY + 10);
  }
  std::string Value() { return Script(u"d.__getElementHandleValue(inp)"); }
  // Puts a layout in force on the display (setxkbmap's arguments); the
  // window's keymap has followed, by the probe, before a key goes out.
  bool UseLayout(const std::string& args, const std::function<bool()>& probe) {
    if (std::system(("setxkbmap -option '' " + args).c_str()) != 0) return false;
    return Pump("true", "", probe);
  }
  // Whether a key types the symbol unshifted in the first group.
  static bool Unshifted(guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    bool found = false;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count))
      for (gint i = 0; i < count; ++i) found = found || (keys[i].group == 0 && keys[i].level == 0);
    g_free(keys);
    return found;
  }
  bool UsePlainLayout() {
    return UseLayout("-layout us", [] {
      return Unshifted(GDK_KEY_apostrophe) && !Unshifted(GDK_KEY_ssharp) && !Unshifted(GDK_KEY_Multi_key) &&
             !Unshifted(GDK_KEY_dead_acute);
    });
  }
  // Presses the keys, then runs the loop until the value is the one given
  // (which holds no double quote).
  bool KeysGive(const std::string& keys, const std::string& value) {
    return Pump(("d.__getElementHandleValue(inp) == \"" + value + "\"").c_str(), "key " + keys);
  }

  Jx_Window* m_Window = nullptr;
  Jx_SGInputNode* m_Node = nullptr;
};

// What the clipboard's owner offers, asked of the owner itself. The
// toolkit's own list is kept from one owner change to the next, and it keeps
// the list of the owner before when that one's late answer (on a busy
// machine) arrives after the change was told.
bool ClipboardOffers(const char* target) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                           gdk_atom_intern_static_string("TARGETS"));
  if (!data) return false;
  GdkAtom* targets = nullptr;
  gint count = 0;
  bool found = false;
  if (gtk_selection_data_get_targets(data, &targets, &count))
    for (gint i = 0; i < count; ++i) found = found || targets[i] == gdk_atom_intern(target, FALSE);
  g_free(targets);
  gtk_selection_data_free(data);
  return found;
}

// The clipboard's text, asked of its owner.
std::string ClipboardText() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  const std::string got = text ? text : "";
  g_free(text);
  return got;
}

TEST_F(InputElementGui, TypedTextReachesTheValue) {
  ASSERT_TRUE(Pump("d.__getElementHandleValue(inp) == 'hello world'", "type --delay 20 'hello world'"))
      << Value();
  EXPECT_EQ(Script(u"d.__getInputElementHandleCaretPos(inp).join()"), "11,11");
  ASSERT_TRUE(Pump("d.__getElementHandleValue(inp) == 'hello wor'", "key BackSpace BackSpace")) << Value();
  ASSERT_TRUE(Pump("d.__getElementHandleValue(inp) == 'Xhello wor'", "key Home type X")) << Value();
  EXPECT_EQ(Script(u"log.filter(function (e) { return e == 'input'; }).length"), "14");
}

// Delete removes the character after the caret and types none; neither
// does any other key that shows no character. A password (which keeps the
// input method away) is edited the same way.
TEST_F(InputElementGui, KeysWithoutACharacterTypeNothing) {
  Script(u"d.__observeInputEvent(inp, '', 'onkeypress', function (k, c) { log.push('keypress:' + c); });");
  for (const char16_t* password : {u"1", u"0"}) {
    Script(u"d.__setInputElementHandleUsePassword(inp, " + std::u16string(password) + u");"
           u"d.__setElementHandleValue(inp, 'abcde'); d.__setInputElementHandleCaretPos(inp, 1); log = [];");
    const struct {
      const char* keys;
      const char* value;
    } steps[] = {
        {"Delete", "acde"},
        {"KP_Delete", "ade"},
        {"Escape F1 F5 End Page_Up Page_Down Up Down Left KP_End KP_Left KP_Begin KP_Home Delete", "de"},
        {"x", "xde"},
    };
    for (const auto& step : steps) ASSERT_TRUE(KeysGive(step.keys, step.value)) << step.keys << ": " << Value();
    // Only the letter reached the character handler.
    EXPECT_EQ(Script(u"log.filter(function (e) { return e != 'input'; }).join(' ')"), "keypress:120");
  }
}

// A character's handler gets the key that typed it, as the scan code names
// it: a shifted character the key of its unshifted one.
TEST_F(InputElementGui, TheCharacterHandlerGetsTheKeyOfTheScanCode) {
  Script(u"d.__observeInputEvent(inp, '', 'onkeypress', function (k, c) { log.push(k + ':' + c); });");
  const struct {
    const char* keys;
    const char* keyAndChar;
  } kKeys[] = {
      {"a", "65:97"},          {"shift+a", "65:65"},         {"1", "49:49"},           {"shift+1", "49:33"},
      {"semicolon", "186:59"}, {"shift+semicolon", "186:58"}, {"comma", "188:44"},      {"shift+comma", "188:60"},
      {"slash", "191:47"},     {"shift+slash", "191:63"},     {"apostrophe", "222:39"}, {"bracketleft", "219:91"},
      {"minus", "189:45"},     {"shift+equal", "187:43"},     {"grave", "192:96"},      {"space", "32:32"},
  };
  for (const auto& k : kKeys) {
    Script(u"log = []");
    ASSERT_TRUE(Pump("log.some(function (e) { return e != 'input'; })", std::string("key ") + k.keys)) << k.keys;
    EXPECT_EQ(Script(u"log.filter(function (e) { return e != 'input'; }).join()"), k.keyAndChar) << k.keys;
  }
}

TEST_F(InputElementGui, ClicksPlaceTheCaretAndDragsAndShiftSelect) {
  Script(u"d.__setElementHandleValue(inp, 'abcdefgh')");
  // Successive presses stand apart: close ones would make a double click.
  ASSERT_TRUE(Pump("d.__getInputElementHandleCaretPos(inp).join() == '1,1'", "mousemove " + AtIndex(1) + " click 1"));
  ASSERT_TRUE(Pump("d.__getInputElementHandleSelectionRange(inp).join() == '1,7'",
                   "keydown shift mousemove " + AtIndex(7) + " click 1 keyup shift"));
  ASSERT_TRUE(Pump("d.__getInputElementHandleSelectionRange(inp).join() == '2,6'",
                   "mousemove " + AtIndex(2) + " mousedown 1 mousemove " + AtIndex(4) + " mousemove " + AtIndex(6) +
                       " mouseup 1"))
      << Script(u"d.__getInputElementHandleSelectionRange(inp).join()");
  // A zoom of 0 is refused: clicks still place the caret.
  Script(u"d.__setWindowHandleZoom(h, 0)");
  ASSERT_TRUE(Pump("d.__getInputElementHandleCaretPos(inp).join() == '7,7'", "mousemove " + AtIndex(7) + " click 1"));
}

TEST_F(InputElementGui, CopyAndPasteGoThroughTheClipboard) {
  Script(u"d.__setElementHandleValue(inp, 'copied')");
  ASSERT_TRUE(Pump("log.indexOf('copy') >= 0", "key ctrl+a ctrl+c"));
  // The clipboard is read while this process serves it.
  const JxScratchDir folder("clip");
  const std::string file = folder.path() + "/clip.txt";
  ASSERT_EQ(std::system(("xclip -o -selection clipboard > " + file + " &").c_str()), 0);
  std::string text;
  const auto read = [&] {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return text == "copied";
  };
  EXPECT_TRUE(Pump("true", "", read));
  EXPECT_EQ(text, "copied");
  ASSERT_EQ(std::system("printf 'pasted' | xclip -selection clipboard -i"), 0);
  // xclip takes the clipboard from its child, which may run after the
  // command ended: the paste waits for it.
  ASSERT_TRUE(Pump("true", "", [] { return ClipboardText() == "pasted"; }));
  ASSERT_TRUE(Pump("d.__getElementHandleValue(inp) == 'copiedpasted'", "key End ctrl+v")) << Value();
  EXPECT_EQ(Script(u"log.join(' ')"), "copy paste input");
}

// A clipboard that holds a picture, or nothing, pastes nothing: the
// selected text stays.
TEST_F(InputElementGui, APasteOfNoTextKeepsTheText) {
  Script(u"d.__setElementHandleValue(inp, 'kept')");
  const JxScratchDir folder("clip");
  const std::string picture = folder.path() + "/picture.png";
  std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i '" + picture + "'").c_str()), 0);
  // The picture's owner serves the clipboard before the paste.
  ASSERT_TRUE(Pump("true", "", [] { return ClipboardOffers("image/png"); }));
  for (const char16_t* clear : {u"", u"d.__clearClipboard()"}) {
    Script(std::u16string(u"log = [];") + clear);
    ASSERT_TRUE(Pump("log.indexOf('paste') >= 0", "key ctrl+a ctrl+v"));
    EXPECT_EQ(Value(), "kept");
    EXPECT_EQ(Script(u"log.join(' ')"), "paste");
  }
}

// A password composes dead keys and Compose sequences as a masked entry of
// the toolkit does; the key that completes one types the result.
TEST_F(InputElementGui, APasswordComposesDeadKeysAndComposeSequences) {
  Script(u"d.__setInputElementHandleUsePassword(inp, 1)");
  const struct {
    const char* layout;
    std::function<bool()> probe;
    const char* keys;
    const char* value;
  } kRows[] = {
      {"-layout us -variant intl", [] { return Unshifted(GDK_KEY_dead_acute) && !Unshifted(GDK_KEY_ssharp); },
       "d o n dead_acute space t dead_acute e dead_grave a", "don'téà"},
      {"-layout us -option compose:ralt", [] { return Unshifted(GDK_KEY_Multi_key); },
       "Multi_key o c Multi_key e apostrophe x", "©éx"},
      {"-layout de", [] { return Unshifted(GDK_KEY_ssharp); },
       "p dead_acute e dead_circumflex a dead_acute space dead_circumflex q", "péâ'^q"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.layout);
    ASSERT_TRUE(UseLayout(row.layout, row.probe));
    Script(u"d.__setElementHandleValue(inp, '')");
    EXPECT_TRUE(KeysGive(std::string("--delay 30 ") + row.keys, row.value)) << Value();
  }
  ASSERT_TRUE(UsePlainLayout());
}

// Under a German layout Shift+7 types "/" and Shift+0 "=": script hears the
// keys 7 and 0, as the keys' unshifted symbols name them.
TEST_F(InputElementGui, KeysReachScriptByTheirUnshiftedSymbol) {
  ASSERT_TRUE(UseLayout("-layout de", [] { return Unshifted(GDK_KEY_ssharp); }));
  Script(u"['onkeydown', 'onkeypress'].forEach(function (n) {"
         u"  d.__observeInputEvent(inp, '', n, function (k) { if (k != 16) log.push(n.substr(2) + ':' + k); });"
         u"});");
  EXPECT_TRUE(KeysGive("shift+7 shift+0", "/="));
  EXPECT_EQ(Script(u"log.filter(function (e) { return e != 'input'; }).join(' ')"),
            "keydown:55 keypress:55 keydown:48 keypress:48");
  ASSERT_TRUE(UsePlainLayout());
}

TEST_F(InputElementGui, APasswordShowsMasked) {
  Script(u"d.__setInputElementHandleUsePassword(inp, 1)");
  ASSERT_TRUE(Pump("d.__getElementHandleValue(inp) == 'abc'", "type abc")) << Value();
  EXPECT_EQ(m_Node->m_InputContext.GetDrawInfo().m_strText.ToUtf8(), "***");
  // Neither copy path gives a password away.
  ASSERT_TRUE(Pump("d.__getInputElementHandleSelectionRange(inp).join() == '0,3'", "key ctrl+a ctrl+c"));
  EXPECT_EQ(Script(u"log.indexOf('copy')"), "-1");
}

TEST_F(InputElementGui, TheInputMethodComposesACharacter) {
  Script(u"d.__setElementHandleValue(inp, 'x'); d.__setInputElementHandleCaretPos(inp, 1)");
  // Key by key: each update shows in the value before the next key.
  const struct {
    const char* keys;
    const char* value;
  } steps[] = {{"ctrl+shift+u", "xu"}, {"e", "xue"}, {"9", "xue9"}, {"space", "x\u00e9"}};
  for (const auto& step : steps) ASSERT_TRUE(KeysGive(step.keys, step.value)) << step.keys << ": " << Value();
  ASSERT_TRUE(Pump("log.indexOf('compositionend:') >= 0", ""));
  EXPECT_EQ(Script(u"log.filter(function (e) { return e != 'input'; }).join(' ')"),
            "compositionstart: compositionupdate:u compositionupdate:ue compositionupdate:ue9 "
            "compositionend:\u00e9 compositionend:");
  EXPECT_EQ(Script(u"d.__getInputElementHandleCaretPos(inp).join()"), "2,2");
}

// A right click on the focused input opens the edit menu (its handler for
// "oncontextmenu" allows it); an item chosen with the keys comes back as a
// command that the input carries out.
TEST_F(InputElementGui, TheContextMenuCommandsEditTheValue) {
  Script(u"d.__observeInputEvent(inp, '', 'oncontextmenu', function () { log.push('menu'); return true; });"
         u"d.__setElementHandleValue(inp, 'menu text')");
  // Down selects the first item: Cut, Copy, Paste, Delete, then (past the
  // separator) Select All.
  const struct {
    int downs;
    const char* condition;
  } steps[] = {
      {5, "d.__getInputElementHandleSelectionRange(inp).join() == '0,9'"},
      {2, "log.indexOf('copy') >= 0"},
      {1, "d.__getElementHandleValue(inp) == '' && log.indexOf('cut') >= 0"},
      {3, "d.__getElementHandleValue(inp) == 'menu text'"},
      {3, "d.__getElementHandleValue(inp) == 'menu textmenu text'"},
      {5, "d.__getInputElementHandleSelectionRange(inp).join() == '0,18'"},
      {4, "d.__getElementHandleValue(inp) == ''"},
  };
  for (const auto& step : steps) {
    Jx_PortOpenMenu open;
    ASSERT_TRUE(Pump("true", "mousemove " + At(kInputX + 100, kInputY + 10) + " click 3",
                     [&] { return JxPortGetOpenPopupMenu(&open); }))
        << step.condition;
    // The keys go to the menu once it holds the keyboard.
    EXPECT_TRUE(Pump("true", "", [] {
      GdkDisplay* display = gdk_display_get_default();
      return gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    }));
    std::string keys = "key";
    for (int i = 0; i < step.downs; ++i) keys += " Down";
    ASSERT_TRUE(Pump(step.condition, keys + " Return")) << step.condition << ": " << Value() << " "
                                                          << Script(u"log.join(' ')");
  }
  EXPECT_EQ(Script(u"log.filter(function (e) { return e != 'input'; }).join(' ')"),
            "menu menu copy menu cut menu paste menu paste menu menu");
}

}  // namespace
