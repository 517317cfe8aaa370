// The engine's side of window messages: which message reaches which
// handler (and what a block or a disabled engine stops), the mouse
// (caret placement, drag, word and Shift selection, the context menu), the
// focus, and compositions reported by a scripted input method.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "input_test_host.h"
#include "port/jx_port_ime.h"
#include "port/jx_port_window.h"

namespace {

int64_t Point(int x, int y) { return static_cast<int64_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x)); }

std::string Joined(const std::vector<std::string>& events) {
  std::string out;
  for (const std::string& e : events) out += (out.empty() ? "" : "|") + e;
  return out;
}

class InputEventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    Jx_PortWndClass cls;
    cls.name = u"JxInputEventsTest";
    cls.proc = [](JX_HWND h, uint32_t m, uint64_t w, int64_t l) { return JxPortDefWindowProc(h, m, w, l); };
    JxPortRegisterClass(cls);
  }
  void TearDown() override {
    m_Engine.reset();
    if (m_Hwnd) JxPortDestroyWindow(m_Hwnd);
  }
  Jx_InputContext& Make(const char16_t* value, bool multiline = false) {
    m_Engine = std::make_unique<Jx_InputContext>();
    m_Engine->Create(&m_Host);
    m_Engine->SetFontInfo(Mono());
    m_Engine->SetClientRect(400, 200);
    m_Engine->SetUseMultiline(multiline ? 1 : 0);
    m_Engine->SetValue(Jx_XString(value), 0);
    m_Engine->RecalcLineInfo(JX_IDI_ALL, 0);
    m_Host.events.clear();
    return *m_Engine;
  }
  // Gives the engine a window with an input method.
  void WithWindow() {
    m_Hwnd = JxPortCreateWindow(0, u"JxInputEventsTest", u"", 0, 0, 0, 300, 100, nullptr);
    ASSERT_NE(m_Hwnd, nullptr);
    m_Host.nativeWindow = m_Hwnd;
    m_Engine->InitIMEController();
  }
  // The client point just right of the boundary before display index i on
  // the first line.
  int64_t At(int i, int line = 0) {
    const int x = static_cast<int>(m_Engine->GetIndexX(i)) + 1;
    return Point(x, line * m_Engine->GetLineHeight() + 2);
  }
  // Hands the window's queued input-method messages to the engine.
  void Deliver() {
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, m_Hwnd, 0, 0, JX_PM_REMOVE)) m_Engine->PreTranslateMessage(m);
  }
  int Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    Jx_PortMsg m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return m_Engine->PreTranslateMessage(m);
  }
  std::pair<int, int> Selection() {
    int s = -1, e = -1;
    m_Engine->GetSelect(s, e);
    return {s, e};
  }
  RecordingHost m_Host;
  std::unique_ptr<Jx_InputContext> m_Engine;
  JX_HWND m_Hwnd = nullptr;
};

TEST_F(InputEventsTest, MessagesReachTheirHandlersUnlessBlockedOrDisabled) {
  const struct {
    const char* name;
    int blockBits, enabled, accessible;
    uint32_t message;
    uint64_t wParam;
    int result;
    const char* events;
    const char16_t* value;
  } cases[] = {
      {"key down", 0, 1, 0, JX_WM_KEYDOWN, 8, 0, "onkeydown 8|oninput 8", u"a"},
      {"system key down is a key down", 0, 1, 0, JX_WM_SYSKEYDOWN, 37, 0, "onkeydown 37", u"ab"},
      {"character", 0, 1, 0, JX_WM_CHAR, 'x', 0, "onkeypress 120|oninput 120", u"abx"},
      {"key up", 0, 1, 0, JX_WM_KEYUP, 8, 0, "onkeyup 8", u"ab"},
      {"blocked keys are eaten", 1, 1, 0, JX_WM_CHAR, 'x', 1, "", u"ab"},
      {"blocked input method leaves keys", 2, 1, 0, JX_WM_KEYUP, 8, 0, "onkeyup 8", u"ab"},
      {"blocked input method is eaten", 2, 1, 0, JX_WM_IME_STARTCOMPOSITION, 0, 1, "", u"ab"},
      {"composition start asks the handler", 0, 1, 0, JX_WM_IME_STARTCOMPOSITION, 0, 1, "oncompositionstart ", u"ab"},
      {"select all command", 0, 1, 0, 0x0111, 40008, 0, "onselect 0 2", u"ab"},
      {"disabled: no characters", 0, 0, 0, JX_WM_CHAR, 'x', 0, "", u"ab"},
      {"disabled: no keys", 0, 0, 0, JX_WM_KEYDOWN, 8, 0, "", u"ab"},
      {"disabled but accessible: keys navigate only", 0, 0, 1, JX_WM_KEYDOWN, 8, 0, "onkeydown 8", u"ab"},
      {"disabled but accessible: still no characters", 0, 0, 1, JX_WM_CHAR, 'x', 0, "", u"ab"},
      {"disabled: no presses", 0, 0, 0, JX_WM_LBUTTONDOWN, 0, 0, "", u"ab"},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"ab");
    e.SetSelect(2, 2, 0, 1, 0);
    e.SetEnable(c.enabled);
    m_Host.events.clear();
    m_Host.blockBits = c.blockBits;
    m_Host.accessible = c.accessible;
    EXPECT_EQ(Send(c.message, c.wParam, 0), c.result) << c.name;
    EXPECT_EQ(Joined(m_Host.events), c.events) << c.name;
    EXPECT_EQ(e.GetValue().ToUtf8(), Jx_XString(c.value).ToUtf8()) << c.name;
  }
}

// After each message and each value script sets, the host hears whether
// the text or the caret and selection changed, and only then.
TEST_F(InputEventsTest, AssistiveToolsHearOfTextAndCaretChanges) {
  Jx_InputContext& e = Make(u"ab");
  e.SetSelect(2, 2, 0, 1, 0);
  e.TellAccessibleText();
  m_Host.told.clear();
  const struct {
    const char* name;
    uint32_t message;
    uint64_t wParam;
    std::pair<int, int> told;  // (0, 0): nothing told
  } cases[] = {
      {"a typed character", JX_WM_CHAR, 'x', {1, 1}},
      {"its key's release", JX_WM_KEYUP, 'X', {0, 0}},
      {"Left", JX_WM_KEYDOWN, 37, {0, 1}},
      {"Backspace", JX_WM_KEYDOWN, 8, {1, 1}},
      {"Backspace again", JX_WM_KEYDOWN, 8, {1, 1}},
      {"select all", 0x0111, 40008, {0, 1}},
  };
  for (const auto& c : cases) {
    m_Host.told.clear();
    Send(c.message, c.wParam, 0);
    const std::vector<std::pair<int, int>> expected =
        c.told == std::pair<int, int>{0, 0} ? std::vector<std::pair<int, int>>{} : std::vector{c.told};
    EXPECT_EQ(m_Host.told, expected) << c.name;
  }
  m_Host.told.clear();
  e.SetValue(Jx_XString(u"new"), 0);
  EXPECT_EQ(m_Host.told, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(InputEventsTest, MousePlacesTheCaretDragsAndSelectsWords) {
  // Each step: a message at a display index (the word text is
  // "abc, def  gh"); then the selection in value indexes.
  struct Step {
    uint32_t message;
    int index;
    int mods;  // 1 Shift, 2 Ctrl
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    int start, end;
  } cases[] = {
      {"a click places the caret", {{JX_WM_LBUTTONDOWN, 2, 0}, {JX_WM_LBUTTONUP, 2, 0}}, 2, 2},
      {"a drag selects from the press",
       {{JX_WM_LBUTTONDOWN, 6, 0}, {JX_WM_MOUSEMOVE, 2, 0}, {JX_WM_LBUTTONUP, 2, 0}},
       2,
       6},
      {"Shift extends from the anchor",
       {{JX_WM_LBUTTONDOWN, 1, 0}, {JX_WM_LBUTTONUP, 1, 0}, {JX_WM_LBUTTONDOWN, 7, 1}, {JX_WM_LBUTTONUP, 7, 1}},
       1,
       7},
      {"a double click selects the word and a comma ends it",
       {{JX_WM_LBUTTONDOWN, 1, 0}, {JX_WM_LBUTTONUP, 1, 0}, {JX_WM_LBUTTONDBLCLK, 1, 0}, {JX_WM_LBUTTONUP, 1, 0}},
       0,
       3},
      {"a word takes one space but not two",
       {{JX_WM_LBUTTONDBLCLK, 6, 0}, {JX_WM_LBUTTONUP, 6, 0}},
       5,
       8},
      {"the last word runs to the end", {{JX_WM_LBUTTONDBLCLK, 11, 0}, {JX_WM_LBUTTONUP, 11, 0}}, 10, 12},
      {"Ctrl+click selects all", {{JX_WM_LBUTTONDOWN, 3, 2}, {JX_WM_LBUTTONUP, 3, 2}}, 0, 12},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"abc, def  gh");
    for (const Step& s : c.steps) {
      m_Host.shift = s.mods & 1;
      m_Host.ctrl = (s.mods >> 1) & 1;
      m_Host.buttonDown = s.message == JX_WM_MOUSEMOVE;
      Send(s.message, s.message == JX_WM_MOUSEMOVE ? 1 : 0, At(s.index));
    }
    m_Host.shift = m_Host.ctrl = m_Host.buttonDown = 0;
    EXPECT_EQ(Selection(), std::make_pair(c.start, c.end)) << c.name;
    EXPECT_EQ(e.m_nMouseState, 0) << c.name;
  }
}

TEST_F(InputEventsTest, ContextMenuGreysCutAndCopyForPasswordsAndClosedClipboards) {
  const struct {
    int password, restricted, wanted;
    std::vector<int> menus;
  } cases[] = {{0, 0, 1, {0}}, {1, 0, 1, {3}}, {0, 1, 1, {3}}, {0, 0, 0, {}}};
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"abc");
    e.SetPassword(c.password);
    m_Host.restricted = c.restricted;
    m_Host.mouseResult = c.wanted;
    m_Host.menus.clear();
    Send(JX_WM_RBUTTONUP, 0, At(1));
    EXPECT_EQ(m_Host.menus, c.menus);
    EXPECT_EQ(Joined(m_Host.events), "onrbuttonup|oncontextmenu");
  }
  m_Host.restricted = m_Host.mouseResult = 0;
}

TEST_F(InputEventsTest, FocusBlinksAndLosingItCollapsesAndCommits) {
  Jx_InputContext& e = Make(u"hello");
  WithWindow();
  e.SetSelect(1, 4, 0, 0, 0);
  e.SetFocus();
  e.SetFocus();  // once only
  EXPECT_EQ(e.IsFocused(), 1);
  EXPECT_EQ(Joined(m_Host.events), "onfocus");
  // A composition cut off by the focus loss is committed.
  m_Host.events.clear();
  e.SetSelect(5, 5, 0, 0, 0);
  JxPortImePreeditStart(m_Hwnd);
  JxPortImePreeditChanged(m_Hwnd, u"x", 1, {});
  JxPortImeCommit(m_Hwnd, u"y");
  // The result arrives with the loss of focus, not through its message.
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, m_Hwnd, 0, 0, JX_PM_REMOVE))
    if (m.message != JX_WM_IME_COMPOSITION || !(m.lParam & JX_GCS_RESULTSTR)) e.PreTranslateMessage(m);
  EXPECT_EQ(e.m_bComposing, 1);
  e.KillFocus();
  EXPECT_EQ(e.IsFocused(), 0);
  EXPECT_EQ(e.m_bComposing, 0);
  EXPECT_EQ(Joined(m_Host.events),
            "oncompositionstart |oncompositionupdate x|oninput 120|oncompositionend y|oninput 0|onblur");
  EXPECT_EQ(Selection().first, Selection().second);
  // Disabling a focused engine takes its focus.
  m_Host.events.clear();
  e.SetFocus();
  e.SetEnable(0);
  EXPECT_EQ(e.IsFocused(), 0);
  EXPECT_EQ(Joined(m_Host.events), "onfocus|onblur");
  e.SetFocus();
  EXPECT_EQ(e.IsFocused(), 0);
}

TEST_F(InputEventsTest, CompositionsFromTheInputMethodEditTheValueInPlace) {
  // The reports of an input method, as it gives them, and what the engine
  // shows after each.
  struct Report {
    char kind;  // s start, p pre-edit, c commit, e end
    const char16_t* text = u"";
  };
  const struct {
    const char* name;
    const char* cancel;
    std::vector<Report> reports;
    const char16_t* value;
    int caret;
    const char* events;
  } cases[] = {
      {"a Korean syllable replaces itself and commits once",
       "",
       {{'s'}, {'p', u"\u314e"}, {'p', u"\ud558"}, {'p', u"\ud55c"}, {'c', u"\ud55c"}, {'e'}},
       u"ab\ud55c",
       3,
       "oncompositionstart |oncompositionupdate \u314e|oninput 12622|oncompositionupdate \ud558|oninput 54616|"
       "oncompositionupdate \ud55c|oninput 54620|oncompositionend \ud55c|oninput 54620|oncompositionend "},
      {"an update handler that cancels leaves the text as it was",
       "oncompositionupdate x",
       {{'s'}, {'p', u"x"}},
       u"ab",
       2,
       "oncompositionstart |oncompositionupdate x|oncompositionend "},
      {"a start handler that cancels turns compositions off",
       "oncompositionstart ",
       {{'s'}, {'p', u"x"}, {'c', u"x"}, {'e'}},
       u"ab",
       2,
       "oncompositionstart |oncompositionend "},
      {"an emptied pre-edit removes the composition",
       "",
       {{'s'}, {'p', u"xy"}, {'p', u""}, {'e'}},
       u"ab",
       2,
       "oncompositionstart |oncompositionupdate xy|oninput 121|oninput 0|oncompositionend "},
      {"text committed outside a composition still arrives as one",
       "",
       {{'c', u"\u00e9"}},
       u"ab\u00e9",
       3,
       "oncompositionstart |oncompositionend \u00e9|oninput 233|oncompositionend "},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"ab");
    WithWindow();
    e.SetSelect(2, 2, 0, 0, 0);
    m_Host.events.clear();
    m_Host.cancel = c.cancel;
    for (const Report& r : c.reports) {
      switch (r.kind) {
        case 's': JxPortImePreeditStart(m_Hwnd); break;
        case 'p':
          JxPortImePreeditChanged(m_Hwnd, r.text, static_cast<int>(std::u16string(r.text).size()), {});
          break;
        case 'c': JxPortImeCommit(m_Hwnd, r.text); break;
        default: JxPortImePreeditEnd(m_Hwnd); break;
      }
      Deliver();
    }
    m_Host.cancel.clear();
    EXPECT_EQ(e.GetValue().ToUtf8(), Jx_XString(c.value).ToUtf8()) << c.name;
    EXPECT_EQ(e.GetCaretPos(), c.caret) << c.name;
    EXPECT_EQ(Joined(m_Host.events), c.events) << c.name;
    EXPECT_EQ(e.m_bComposing, 0) << c.name;
    m_Engine.reset();
    JxPortDestroyWindow(m_Hwnd);
    m_Hwnd = nullptr;
  }
}

TEST_F(InputEventsTest, ImeWordsAndTheStatusOfTheWindow) {
  Jx_InputContext& e = Make(u"");
  Jx_XString name;
  const struct {
    const char16_t* word;
    int mode;
    const char16_t* back;
  } modes[] = {{u"KATAKANA,FULL", 7, u"katakana,full"}, {u"alpha", 2, u"alpha"}, {u"kana", 0, u"none"},
               {u"direct", 9, u"direct"}};
  for (const auto& m : modes) {
    e.SetImeMode(Jx_XString(m.word), 1);
    EXPECT_EQ(e.GetImeMode(name), m.mode);
    EXPECT_EQ(name, Jx_XString(m.back));
  }
  e.SetImeUse(Jx_XString(u"Local,Keep"), 1);
  EXPECT_EQ(e.GetImeUse(name), 2);
  EXPECT_EQ(name, Jx_XString(u"local,keep"));
  EXPECT_EQ(e.GetImeStatus(), Jx_XString(u"0,0"));  // no window

  // Focused, the element's mode is in force at the window; a password
  // takes the input method away from the window while it has the focus.
  WithWindow();
  e.SetIme(Jx_XString(u"local"), Jx_XString(u"hangul,full"));
  e.SetFocus();
  EXPECT_EQ(JxPortImeGetOpenStatus(m_Hwnd), 1);
  EXPECT_EQ(e.GetImeStatus(), Jx_XString(u"9,4"));
  if (JxPortImeKeyboardLanguage() != 0x0412) {
    e.SetPassword(1);
    EXPECT_EQ(JxPortImeHasContext(m_Hwnd), 0);
    e.SetImeMode(Jx_XString(u"alpha"), 1);
    EXPECT_EQ(JxPortImeHasContext(m_Hwnd), 0);
    e.SetImeUse(Jx_XString(u"local"), 1);
    EXPECT_EQ(JxPortImeHasContext(m_Hwnd), 1);
  }
  e.KillFocus();
}

// The input-method state a focused engine puts in force, by keyboard and
// IME use, and what it leaves behind when it loses the focus.
TEST_F(InputEventsTest, FocusPutsTheImeStateInForceAndRestoresIt) {
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved ? saved : "";
  const struct {
    const char* name;
    const char* locale;
    const char16_t *use, *mode;
    int focusedContext, focusedOpen;
    uint32_t focusedConversion;
    int keepEnglish;
  } cases[] = {
      {"local hangul on a Korean keyboard", "ko_KR.UTF-8", u"local", u"hangul", 1, 1, 0x01, 0},
      {"none on a Korean keyboard: closed, kept in English", "ko_KR.UTF-8", u"none", u"hangul", 1, 0, 0, 1},
      {"none on a Japanese keyboard: taken from the window", "ja_JP.UTF-8", u"none", u"katakana", 0, 0, 0, 1},
      {"global without a mode shares the global state", "en_US.UTF-8", u"global", u"none", 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    Jx_InputContext& e = Make(u"");
    WithWindow();
    // What the user had before the element took the focus.
    JxPortImeSetOpenStatus(m_Hwnd, 1);
    JxPortImeSetConversionStatus(m_Hwnd, 0x09, 0x04);
    e.SetIme(Jx_XString(c.use), Jx_XString(c.mode));
    e.SetFocus();
    uint32_t conversion = 0, sentence = 0;
    JxPortImeGetConversionStatus(m_Hwnd, &conversion, &sentence);
    EXPECT_EQ(JxPortImeHasContext(m_Hwnd), c.focusedContext) << c.name;
    if (c.focusedContext) {
      EXPECT_EQ(JxPortImeGetOpenStatus(m_Hwnd), c.focusedOpen) << c.name;
      if (std::u16string(c.use) != u"global") {
        EXPECT_EQ(conversion, c.focusedConversion) << c.name;
      }
    }
    EXPECT_EQ(Jx_ImeContext::GlobalState().keepEnglish, c.keepEnglish) << c.name;
    if (c.keepEnglish && c.focusedContext) {
      // Switching to Hangul is switched back.
      JxPortImeSetConversionStatus(m_Hwnd, 0x01, 0);
      EXPECT_EQ(e.OnImeNotify(6), 1) << c.name;
      Jx_PortMsg m;
      ASSERT_TRUE(JxPortPeekMessage(&m, m_Hwnd, 1554, 1554, JX_PM_REMOVE)) << c.name;
      e.PreTranslateMessage(m);
      JxPortImeGetConversionStatus(m_Hwnd, &conversion, &sentence);
      EXPECT_EQ(conversion, 0u) << c.name;
    }
    e.KillFocus();
    // Gone with the focus: the window's input method is back, and a Korean
    // one open again as the user had it.
    EXPECT_EQ(JxPortImeHasContext(m_Hwnd), 1) << c.name;
    if (c.keepEnglish && c.focusedContext) {
      EXPECT_EQ(JxPortImeGetOpenStatus(m_Hwnd), 1) << c.name;
    }
    EXPECT_EQ(Jx_ImeContext::GlobalState().keepEnglish, 0) << c.name;
    m_Engine.reset();
    JxPortDestroyWindow(m_Hwnd);
    m_Hwnd = nullptr;
  }
  if (saved)
    setenv("LC_ALL", before.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// "local,keep" brings back what the user chose while focused; "local" puts
// the element's own mode in force again.
TEST_F(InputEventsTest, LocalKeepRemembersTheUsersChoice) {
  const struct {
    const char16_t* use;
    uint32_t again;
  } cases[] = {{u"local,keep", 0x03}, {u"local", 0x09}};
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"");
    WithWindow();
    e.SetIme(Jx_XString(c.use), Jx_XString(u"hangul,full"));
    e.SetFocus();
    JxPortImeSetConversionStatus(m_Hwnd, 0x03, 0x04);  // the user switches
    e.KillFocus();
    JxPortImeSetConversionStatus(m_Hwnd, 0, 0);
    e.SetFocus();
    uint32_t conversion = 0, sentence = 0;
    JxPortImeGetConversionStatus(m_Hwnd, &conversion, &sentence);
    EXPECT_EQ(conversion, c.again);
    e.KillFocus();
    m_Engine.reset();
    JxPortDestroyWindow(m_Hwnd);
    m_Hwnd = nullptr;
  }
}

TEST_F(InputEventsTest, TargetClauseIsTheFirstRunOfTargetAttributes) {
  Make(u"");
  WithWindow();
  const struct {
    std::vector<uint8_t> attrs;
    int start, end;
  } cases[] = {{{0, 0, 0}, 3, 3}, {{0, 1, 1, 0}, 1, 3}, {{3, 3, 1}, 0, 2}, {{}, 0, 0}};
  for (const auto& c : cases) {
    JxPortImePreeditChanged(m_Hwnd, std::u16string(c.attrs.size(), u'x'), 0, c.attrs);
    int start = -1, end = -1;
    Jx_ImeController::GetCompAttr(m_Hwnd, start, end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}


// What a scripted toolkit's input method is asked to do.
struct ToolkitRecord {
  int resets = 0;
  // Committed by the toolkit while it resets.
  std::u16string commitOnReset;
  std::vector<Jx_Rect> cursors;
  std::vector<std::pair<bool, bool>> enables;  // (keys to the input method, password)
};
ToolkitRecord g_toolkit;

class ToolkitImeTest : public InputEventsTest {
 protected:
  void SetUp() override {
    g_toolkit = ToolkitRecord();
    Jx_PortImeHooks hooks;
    hooks.reset = [](JX_HWND hwnd) {
      ++g_toolkit.resets;
      if (!g_toolkit.commitOnReset.empty()) JxPortImeCommit(hwnd, g_toolkit.commitOnReset);
    };
    hooks.cursor = [](JX_HWND, int x, int y, int w, int h) { g_toolkit.cursors.push_back(Jx_Rect{x, y, x + w, y + h}); };
    hooks.enable = [](JX_HWND, bool on, bool password) { g_toolkit.enables.emplace_back(on, password); };
    JxPortImeSetHooks(hooks);
  }
  void TearDown() override {
    JxPortImeSetHooks(Jx_PortImeHooks());
    InputEventsTest::TearDown();
  }
};

// A Korean engine reports each syllable as the next one begins: its
// pre-edit emptied, the syllable committed, the next syllable's pre-edit.
// Every step is handled before the next report arrives, or all at once.
TEST_F(ToolkitImeTest, TheEnginesCommitOrderKeepsEverySyllable) {
  struct Report {
    char kind;  // s start, p pre-edit, c commit, e end, k a plain character
    const char16_t* text = u"";
  };
  // "한글 대" on the 2-set keys g k s r m f, space, e o.
  const std::vector<Report> reports = {
      {'s'}, {'p', u"\u314e"}, {'p', u"\ud558"}, {'p', u"\ud55c"},
      {'p'}, {'e'}, {'c', u"\ud55c"}, {'s'}, {'p', u"\u3131"}, {'p', u"\uadf8"}, {'p', u"\uae00"},
      {'p'}, {'e'}, {'c', u"\uae00"}, {'k', u" "},
      {'s'}, {'p', u"\u3137"}, {'p', u"\ub300"},
      {'p'}, {'e'}, {'c', u"\ub300"}};
  for (const bool eachStep : {true, false}) {
    Jx_InputContext& e = Make(u"");
    WithWindow();
    e.SetFocus();
    g_toolkit.resets = 0;
    for (const Report& r : reports) {
      switch (r.kind) {
        case 's': JxPortImePreeditStart(m_Hwnd); break;
        case 'p': JxPortImePreeditChanged(m_Hwnd, r.text, static_cast<int>(std::u16string(r.text).size()), {}); break;
        case 'c': JxPortImeCommit(m_Hwnd, r.text); break;
        case 'e': JxPortImePreeditEnd(m_Hwnd); break;
        default:
          Deliver();
          Send(JX_WM_CHAR, r.text[0], 0);
          break;
      }
      if (eachStep) Deliver();
    }
    Deliver();
    EXPECT_EQ(e.GetValue().ToUtf8(), Jx_XString(u"\ud55c\uae00 \ub300").ToUtf8()) << eachStep;
    EXPECT_EQ(e.GetCaretPos(), 4) << eachStep;
    EXPECT_EQ(e.m_bComposing, 0) << eachStep;
    // The input method was never told to end a composition it had moved
    // past.
    EXPECT_EQ(g_toolkit.resets, 0) << eachStep;
    m_Engine.reset();
    JxPortDestroyWindow(m_Hwnd);
    m_Hwnd = nullptr;
  }
}

// Ending a composition from the runtime (a click elsewhere): the shown text
// stays once; text the input method commits while it resets is kept, and a
// late copy of the ended composition is not added again.
TEST_F(ToolkitImeTest, AResetKeepsWhatTheInputMethodCommits) {
  const struct {
    const char* name;
    const char16_t* onReset;  // committed during the reset
    const char16_t* after;    // committed afterwards (on focus loss, say)
    const char16_t* value;
  } cases[] = {
      {"nothing committed", u"", u"", u"ab\ud55c"},
      {"its own text during the reset", u"\ud55c", u"", u"ab\ud55c"},
      {"its own text afterwards", u"", u"\ud55c", u"ab\ud55c"},
      {"the start of the next one", u"\ud55c\u3131", u"", u"ab\ud55c\u3131"},
      {"other text afterwards", u"", u"x", u"ab\ud55cx"},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"ab");
    WithWindow();
    e.SetFocus();
    e.SetSelect(2, 2, 0, 0, 0);
    JxPortImePreeditStart(m_Hwnd);
    JxPortImePreeditChanged(m_Hwnd, u"\ud55c", 1, {});
    Deliver();
    g_toolkit.commitOnReset = c.onReset;
    e.CompleteCompositeChar();
    g_toolkit.commitOnReset.clear();
    EXPECT_EQ(g_toolkit.resets, 1) << c.name;
    if (*c.after) JxPortImeCommit(m_Hwnd, c.after);
    Deliver();
    EXPECT_EQ(e.GetValue().ToUtf8(), Jx_XString(c.value).ToUtf8()) << c.name;
    EXPECT_EQ(e.m_bComposing, 0) << c.name;
    m_Engine.reset();
    JxPortDestroyWindow(m_Hwnd);
    m_Hwnd = nullptr;
    g_toolkit.resets = 0;
  }
}

// A password field takes the input method out of the keys' way at the
// toolkit, and what the toolkit still commits arrives as typed text.
TEST_F(ToolkitImeTest, APasswordFieldTurnsTheToolkitsInputMethodAway) {
  Jx_InputContext& e = Make(u"");
  WithWindow();
  e.SetPassword(1);
  e.SetFocus();
  ASSERT_FALSE(g_toolkit.enables.empty());
  EXPECT_EQ(g_toolkit.enables.back(), std::make_pair(false, true));
  EXPECT_EQ(JxPortImeIsAssociated(m_Hwnd), 0);
  JxPortImeCommit(m_Hwnd, u"pw");
  Deliver();
  EXPECT_EQ(e.GetValue().ToUtf8(), "pw");
  e.KillFocus();
  EXPECT_EQ(g_toolkit.enables.back(), std::make_pair(true, false));
  EXPECT_EQ(JxPortImeIsAssociated(m_Hwnd), 1);
  // A plain field keeps the input method.
  g_toolkit.enables.clear();
  e.SetPassword(0);
  e.SetFocus();
  EXPECT_TRUE(g_toolkit.enables.empty());
  EXPECT_EQ(JxPortImeIsAssociated(m_Hwnd), 1);
}

// The toolkit hears where the caret is whenever it moves in the focused
// field and while a composition grows, always inside the field.
TEST_F(ToolkitImeTest, TheCaretRectangleReachesTheToolkitInsideTheField) {
  m_Host.origin = Jx_Point{100, 40};
  Jx_InputContext& e = Make(u"abc");
  WithWindow();
  e.SetSelect(0, 0, 0, 1, 0);
  EXPECT_TRUE(g_toolkit.cursors.empty()) << "not focused";
  e.SetFocus();
  ASSERT_FALSE(g_toolkit.cursors.empty());
  const Jx_Rect field{100, 40, 100 + 400, 40 + 200};
  const auto inside = [&](const Jx_Rect& r) {
    return r.left >= field.left && r.right <= field.right && r.top >= field.top && r.bottom <= field.bottom &&
           r.right > r.left && r.bottom > r.top;
  };
  Send(JX_WM_KEYDOWN, 35, 0);  // End
  const Jx_Rect atEnd = g_toolkit.cursors.back();
  EXPECT_GT(atEnd.left, g_toolkit.cursors.front().left) << "the caret moved right";
  const size_t before = g_toolkit.cursors.size();
  JxPortImePreeditStart(m_Hwnd);
  JxPortImePreeditChanged(m_Hwnd, u"\ud55c", 1, {});
  Deliver();
  JxPortImePreeditChanged(m_Hwnd, u"\ud55c\u3131", 2, {});
  Deliver();
  // While composing the window opens at the composition's start, and does
  // not wander while each update is put in place.
  ASSERT_GT(g_toolkit.cursors.size(), before);
  for (size_t i = before; i < g_toolkit.cursors.size(); ++i) EXPECT_NEAR(g_toolkit.cursors[i].left, atEnd.left, 1) << i;
  for (const Jx_Rect& r : g_toolkit.cursors)
    EXPECT_TRUE(inside(r)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
}

}  // namespace
