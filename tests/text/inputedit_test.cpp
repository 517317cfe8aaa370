// The engine's text model: inserting and deleting at the caret under the
// maximum length, CR LF pairs and masking, the selection and its event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input_test_host.h"

namespace {

// Each test gets its own fixture. m_Host is declared before m_Engine, so it is destroyed after it,
// and the address handed to Create stays valid for the engine's whole life.
class InputEditTest : public ::testing::Test {
 protected:
  // Builds a new engine and destroys the previous one, so a reference from an earlier call
  // dangles. Only the host's event list is reset here: flags such as accessible, restricted, shift
  // or cancel carry over to the next engine in the same test.
  Jx_InputContext& Make(const char16_t* value, bool multiline = false, int maxLength = 0) {
    m_Engine = std::make_unique<Jx_InputContext>();
    m_Engine->Create(&m_Host);
    m_Engine->SetFontInfo(Mono());
    m_Engine->SetClientRect(400, 200);
    m_Engine->SetUseMultiline(multiline ? 1 : 0);
    m_Engine->SetMaxLength(maxLength);
    m_Engine->SetValue(Jx_XString(value), 0);
    // Drops whatever the setup raised, so a test sees only the events of its own steps.
    m_Host.events.clear();
    return *m_Engine;
  }
  RecordingHost m_Host;
  std::unique_ptr<Jx_InputContext> m_Engine;
};

std::string Utf8(const Jx_XString& s) { return s.ToUtf8(); }

// One step: 'i' insert, 'o' overwrite, 'b' Backspace, 'd' Delete, 's'
// select from..to.
struct Op {
  char kind;
  const char16_t* text = u"";
  // Display indexes, in which a CR LF pair counts once. In u"x\r\nyz" the range 0..3 covers x, the
  // break and y, so deleting it leaves "z".
  int from = 0, to = 0;
};

TEST_F(InputEditTest, OperationsLeaveValueCaretAndSelection) {
  const struct {
    const char* name;
    const char16_t* value;
    bool multiline;
    // Counted in UTF-16 units. With "abc" and a maximum of 6, d fills the fourth unit and the
    // emoji the fifth and sixth, so e is left out. Insertion stops at the first piece that does
    // not fit: "ab" with maximum 3 has no room for CR LF, and the z behind it is not taken either.
    int maxLength;
    std::vector<Op> ops;
    const char16_t* expected;
    // The two index kinds differ once a break precedes the caret: after CR LF goes in behind the a
    // of "ab", the caret is 2 but the selection is at 3.
    int caret, selStart, selEnd;  // caret: display; selection: value indexes
  } cases[] = {
      {"max length keeps what fits", u"abcd", false, 5, {{'s', u"", 4, 4}, {'i', u"xyz"}}, u"abcdx", 5, 5, 5},
      {"value over the maximum blocks", u"abcdef", false, 5, {{'s', u"", 6, 6}, {'i', u"xyz"}}, u"abcdef", 6, 6, 6},
      {"maximum 0 is no limit", u"ab", false, 0, {{'s', u"", 1, 1}, {'i', u"xyz"}}, u"axyzb", 4, 4, 4},
      {"negative maximum is no limit", u"ab", false, -3, {{'s', u"", 2, 2}, {'i', u"c"}}, u"abc", 3, 3, 3},
      {"maximum never splits a pair", u"abc", false, 4, {{'s', u"", 3, 3}, {'i', u"\U0001F600"}}, u"abc", 3, 3, 3},
      {"maximum keeps whole pairs", u"abc", false, 6, {{'s', u"", 3, 3}, {'i', u"d\U0001F600e"}}, u"abcd\U0001F600", 6, 6,
       6},
      {"maximum never splits CR LF", u"ab", true, 3, {{'s', u"", 2, 2}, {'i', u"\r\nz"}}, u"ab", 2, 2, 2},
      {"lone surrogate typed", u"a", false, 0, {{'s', u"", 1, 1}, {'i', u"\xd800"}}, u"a\ufffd", 2, 2, 2},
      {"CR LF inserted counts once", u"ab", true, 0, {{'s', u"", 1, 1}, {'i', u"\r\n"}}, u"a\r\nb", 2, 3, 3},
      {"overwrite replaces, caller advances", u"abc", false, 0, {{'s', u"", 1, 1}, {'o', u"X"}}, u"aXc", 1, 1, 1},
      {"typing replaces the selection", u"hello", false, 0, {{'s', u"", 1, 4}, {'i', u"X"}}, u"hXo", 2, 2, 2},
      {"Backspace removes a reversed selection", u"hello", false, 0, {{'s', u"", 5, 2}, {'b'}}, u"he", 2, 2, 2},
      {"Backspace at 0 does nothing", u"ab", false, 0, {{'s', u"", 0, 0}, {'b'}}, u"ab", 0, 0, 0},
      {"Delete at the end does nothing", u"ab", false, 0, {{'s', u"", 2, 2}, {'d'}}, u"ab", 2, 2, 2},
      {"Backspace after a pair", u"a\U0001F600", false, 0, {{'s', u"", 3, 3}, {'b'}}, u"a", 1, 1, 1},
      {"Delete before a pair", u"\U0001F600b", false, 0, {{'s', u"", 0, 0}, {'d'}}, u"b", 0, 0, 0},
      {"Delete before CR LF", u"x\r\ny", true, 0, {{'s', u"", 1, 1}, {'d'}}, u"xy", 1, 1, 1},
      {"Backspace after CR LF", u"x\r\ny", true, 0, {{'s', u"", 2, 2}, {'b'}}, u"xy", 1, 1, 1},
      {"selection after CR LF", u"x\r\nyz", true, 0, {{'s', u"", 2, 4}}, u"x\r\nyz", 4, 3, 5},
      {"selection across CR LF", u"x\r\nyz", true, 0, {{'s', u"", 0, 3}, {'b'}}, u"z", 0, 0, 0},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(c.value, c.multiline, c.maxLength);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case 'i': e.InsertText(Jx_XString(op.text), 1); break;
        // Overwriting leaves the caret where it was: X over the b of "abc" gives "aXc" with the
        // caret still at 1. Whoever calls it with 0 has to move the caret on.
        case 'o': e.InsertText(Jx_XString(op.text), 0); break;
        case 'b': e.DeleteText(1); break;
        case 'd': e.DeleteText(0); break;
        case 's': e.SetSelect(op.from, op.to, 0, 1, 0); break;
      }
    }
    // Starting at -1 makes the comparisons below fail if GetSelect leaves either value unset.
    int start = -1, end = -1;
    e.GetSelect(start, end);
    EXPECT_EQ(Utf8(e.GetValue()), Utf8(Jx_XString(c.expected))) << c.name;
    EXPECT_EQ(e.GetCaretPos(), c.caret) << c.name;
    EXPECT_EQ(start, c.selStart) << c.name;
    EXPECT_EQ(end, c.selEnd) << c.name;
  }
}

// On six characters, -1 stands for the end on either side, while -3 clamps to 0 and 99 to 6.
// Anchor and caret keep the direction of the call, but the event reports the lower index first: 5,
// 2 gives "onselect 2 5".
TEST_F(InputEditTest, SelectClampsAndFiresOnlyForARange) {
  const struct {
    int start, end, fire;
    int anchor, caret;
    const char* event;
  } cases[] = {
      {0, -1, 1, 0, 6, "onselect 0 6"}, {5, 2, 1, 5, 2, "onselect 2 5"}, {-3, 99, 1, 0, 6, "onselect 0 6"},
      {-1, 0, 1, 6, 0, "onselect 0 6"}, {3, 3, 1, 3, 3, nullptr},         {1, 4, 0, 1, 4, nullptr},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(u"abcdef");
    e.SetSelect(c.start, c.end, 0, c.fire, 0);
    EXPECT_EQ(e.m_nAnchor, c.anchor) << c.start << ".." << c.end;
    EXPECT_EQ(e.GetCaretPos(), c.caret) << c.start << ".." << c.end;
    // Comparing the whole list also catches surplus events. A null event means none may fire,
    // either because the range is empty (3, 3) or because the fire argument is 0.
    EXPECT_EQ(m_Host.events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{})
        << c.start << ".." << c.end;
    const Jx_Rect& block = m_Host.Last().m_rcSelectedBlock;
    // The drawn block must have a positive width exactly when something is selected, including a
    // backward selection such as 5 to 2.
    EXPECT_EQ(block.right - block.left > 0, c.anchor != c.caret) << c.start << ".." << c.end;
  }
}

TEST_F(InputEditTest, MaskedPasswordShowsAsterisksButEditsRealText) {
  Jx_InputContext& e = Make(u"ab");
  e.SetPassword(1);
  EXPECT_EQ(e.GetDisplayText(), Jx_XString(u"**"));
  e.SetSelect(0, -1, 0, 1, 0);
  EXPECT_EQ(e.GetSelectedString(), Jx_XString(u"ab"));
  EXPECT_EQ(e.GetSelectSize(), 2);

  // Deletions are announced masked: the characters never leave the engine.
  m_Host.accessible = 1;
  // With the caret behind "ab", Backspace removes the b, and the announcement is one asterisk
  // instead of that letter.
  e.SetSelect(2, 2, 0, 1, 0);
  e.DeleteText(1);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a"));
  EXPECT_EQ(e.m_strAnnouncement, Jx_XString(u"*"));
  // The same kind of deletion without masking announces the real character, which shows that the
  // asterisk came from the password mode.
  e.SetPassword(0);
  e.SetValue(Jx_XString(u"xy"), 0);
  e.SetSelect(0, 0, 0, 1, 0);
  e.DeleteText(0);
  EXPECT_EQ(e.m_strAnnouncement, Jx_XString(u"x"));

  e.SetPassword(1);
  // A second argument of 1 shows the new value in plain text although password mode is on.
  e.SetValue(Jx_XString(u"pw"), 1);
  EXPECT_EQ(e.GetDisplayText(), Jx_XString(u"pw"));
}

TEST_F(InputEditTest, IndexesConvertBetweenValueAndDisplay) {
  Jx_InputContext& e = Make(u"x\r\ny\r\nz", true);
  ASSERT_EQ(e.GetDisplayText(), Jx_XString(u"x\ny\nz"));
  const int display[] = {0, 1, 2, 3, 4, 5};
  // Each CR LF puts the value index one further ahead: display 2 is y at value 3, and display 5 is
  // the end at value 7. Value indexes 2 and 5, between CR and LF, have no display index of their
  // own and are not tried.
  const int value[] = {0, 1, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(e.ValueIndex(display[i]), value[i]) << i;
    EXPECT_EQ(e.DisplayIndex(value[i]), display[i]) << i;
  }
  e.SetSelect(2, 3, 0, 1, 0);
  EXPECT_EQ(e.GetSelectedString(), Jx_XString(u"y"));
  // Lines count from 1: the caret stands behind y, on the second line.
  EXPECT_EQ(e.GetCaretLine(), 2);
}

TEST_F(InputEditTest, TabAndDirectionMarksInsertAtTheCaret) {
  Jx_InputContext& e = Make(u"abc");
  e.SetSelect(1, 2, 0, 1, 0);
  EXPECT_EQ(e.PasteTab(), 1);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\tc"));
  e.InsertControlChar(40102);
  // Command 40102 inserts U+200F, while 40999 inserts nothing, so the caret ends at 3: a, tab,
  // mark.
  e.InsertControlChar(40999);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\t\u200fc"));
  EXPECT_EQ(e.GetCaretPos(), 3);

  e.SetReadOnly(1);
  EXPECT_EQ(e.PasteTab(), 0);
  EXPECT_EQ(e.DeleteText(1), 0);
  // Read-only is lifted before disabling, so the refusal that follows can come only from the
  // disabled state.
  e.SetReadOnly(0);
  e.SetEnable(0);
  EXPECT_EQ(e.PasteTab(), 0);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\t\u200fc"));
}

}  // namespace

// Key presses and characters: k = key down, c = character; mods 1 Shift,
// 2 Ctrl, 4 Alt.
struct Key {
  char kind;
  // A key code for 'k'. For 'c' it is a whole code point or one UTF-16 unit: a first half such as
  // 0xD83D waits for its second half, and is dropped if another character follows.
  uint32_t code;
  int mods = 0;
};

TEST_F(InputEditTest, KeySequencesEditMoveAndAskTheHandlers) {
  const char* any = "*";
  const struct {
    const char* name;
    const char16_t* value;
    int multiline, password, enabled, caret;
    const char* cancel;
    std::vector<Key> keys;
    const char16_t* expected;
    int selStart, selEnd;
    // The expected events in order, joined with "|". A surrogate pair reports once, under the code
    // of its second half (0xDE00 is 56832). LF on one line still fires onkeypress but no oninput,
    // as nothing was inserted.
    const char* events;  // "*": not checked
  } cases[] = {
      {"Backspace edits", u"ab", 0, 0, 1, 2, "", {{'k', 8}}, u"a", 1, 1, "onkeydown 8|oninput 8"},
      {"onkeydown cancels Backspace", u"ab", 0, 0, 1, 2, "onkeydown 8", {{'k', 8}}, u"ab", 2, 2, "onkeydown 8"},
      {"typing fires keypress and input", u"ac", 0, 0, 1, 1, "", {{'c', 'b'}}, u"abc", 2, 2, "onkeypress 98|oninput 98"},
      {"onkeypress cancels the character", u"ab", 0, 0, 1, 2, "onkeypress 120", {{'c', 'x'}}, u"ab", 2, 2,
       "onkeypress 120"},
      {"Enter on one line inserts nothing", u"ab", 0, 0, 1, 2, "", {{'c', 13}}, u"ab", 2, 2, any},
      {"Enter on many lines inserts LF", u"ab", 1, 0, 1, 2, "", {{'c', 13}}, u"ab\n", 3, 3, any},
      {"Shift+Right steps over whole pairs", u"\U0001F600a", 0, 0, 1, 0, "", {{'k', 39, 1}, {'k', 39, 1}},
       u"\U0001F600a", 0, 3, "onkeydown 39|onselect 0 2|onkeydown 39|onselect 0 3"},
      {"Left collapses the selection", u"abc", 0, 0, 1, 3, "", {{'k', 65, 2}, {'k', 37}}, u"abc", 2, 2, any},
      {"Right skips a hidden break", u"a\r\nb", 0, 0, 1, 1, "", {{'k', 39}}, u"a\r\nb", 4, 4, any},
      {"Home, then Shift+End", u"abc", 0, 0, 1, 1, "", {{'k', 36}, {'k', 35, 1}}, u"abc", 0, 3, any},
      {"Down, Ctrl+End, Up", u"ab\ncd\nef", 1, 0, 1, 1, "", {{'k', 40}, {'k', 35, 2}, {'k', 38}}, u"ab\ncd\nef", 5, 5,
       any},
      {"Ctrl+Home", u"ab\ncd", 1, 0, 1, 4, "", {{'k', 36, 2}}, u"ab\ncd", 0, 0, any},
      {"Ctrl+A selects all", u"abc", 0, 0, 1, 1, "", {{'k', 65, 2}}, u"abc", 0, 3, "onkeydown 65|onselect 0 3"},
      {"Ctrl+C on a password copies nothing", u"pw", 0, 1, 1, 0, "", {{'k', 65, 2}, {'k', 67, 2}}, u"pw", 0, 2,
       "onkeydown 65|onselect 0 2|onkeydown 67"},
      {"Ctrl+X on a password cuts nothing", u"pw", 0, 1, 1, 0, "", {{'k', 65, 2}, {'k', 88, 2}}, u"pw", 0, 2, any},
      {"Ctrl with a letter types nothing", u"ab", 0, 0, 1, 2, "", {{'c', 'v', 2}, {'c', 22}}, u"ab", 2, 2, ""},
      {"Insert turns on overwrite", u"abc", 0, 0, 1, 1, "", {{'k', 45}, {'c', 'X'}}, u"aXc", 2, 2, any},
      {"a character beyond the first plane", u"a", 0, 0, 1, 1, "", {{'c', 0x1F600}}, u"a\U0001F600", 3, 3, any},
      {"two halves make one character", u"", 0, 0, 1, 0, "", {{'c', 0xD83D}, {'c', 0xDE00}}, u"\U0001F600", 2, 2,
       "onkeypress 56832|oninput 56832"},
      {"a lone half is dropped", u"", 0, 0, 1, 0, "", {{'c', 0xD83D}, {'c', 'x'}}, u"x", 1, 1, any},
      {"a character 0 inserts nothing", u"a", 0, 0, 1, 1, "", {{'c', 0}}, u"a", 1, 1, any},
      {"control characters are no text", u"a", 0, 0, 1, 1, "", {{'c', 0x7F}, {'c', 0x01F}, {'c', 0x0B}, {'c', 2}},
       u"a", 1, 1, ""},
      {"a password takes no DEL either", u"pw", 0, 1, 1, 2, "", {{'c', 0x7F}}, u"pw", 2, 2, ""},
      {"LF on one line inserts nothing", u"ab", 0, 0, 1, 2, "", {{'c', 10}}, u"ab", 2, 2, "onkeypress 10"},
      {"LF on many lines is a break", u"ab", 1, 0, 1, 2, "", {{'c', 10}}, u"ab\n", 3, 3, "onkeypress 10|oninput 10"},
      {"disabled: Backspace and Delete edit nothing", u"ab", 0, 0, 0, 1, "", {{'k', 8}, {'k', 46}}, u"ab", 1, 1,
       "onkeydown 8|onkeydown 46"},
      {"disabled: arrows still move", u"ab", 0, 0, 0, 1, "", {{'k', 37}}, u"ab", 0, 0, any},
  };
  for (const auto& c : cases) {
    Jx_InputContext& e = Make(c.value, c.multiline);
    e.SetPassword(c.password);
    // The caret is a display index, whereas selStart and selEnd are value indexes. In the "Down,
    // Ctrl+End, Up" case it goes from 1 to 4, to the end at 8, then to 5, the end of the middle
    // line.
    e.SetSelect(c.caret, c.caret, 0, 1, 0);
    e.SetEnable(c.enabled);
    m_Host.events.clear();
    m_Host.cancel = c.cancel;
    for (const Key& k : c.keys) {
      // Modifiers are set on the host before each key, because OnKeyDown and OnChar are not given
      // them here. A mods value of 2 yields shift 0, ctrl 1, alt 0.
      m_Host.shift = k.mods & 1;
      m_Host.ctrl = (k.mods >> 1) & 1;
      m_Host.alt = (k.mods >> 2) & 1;
      if (k.kind == 'k')
        e.OnKeyDown(static_cast<int>(k.code), 0);
      else
        e.OnChar(k.code, 0);
    }
    m_Host.shift = m_Host.ctrl = m_Host.alt = 0;
    int start = -1, end = -1;
    e.GetSelect(start, end);
    EXPECT_EQ(Utf8(e.GetValue()), Utf8(Jx_XString(c.expected))) << c.name;
    EXPECT_EQ(start, c.selStart) << c.name;
    EXPECT_EQ(end, c.selEnd) << c.name;
    // The std::string makes this a comparison of text, not of pointers.
    if (std::string(c.events) != any) {
      std::string joined;
      for (const std::string& ev : m_Host.events) joined += (joined.empty() ? "" : "|") + ev;
      EXPECT_EQ(joined, c.events) << c.name;
    }
  }
}

TEST_F(InputEditTest, ClipboardCommandsRefuseMaskedAndForbiddenText) {
  // Neither path reaches the clipboard, so no display is needed.
  Jx_InputContext& e = Make(u"secret");
  // Everything is selected first, so an empty selection cannot be the reason for the refusals
  // below.
  e.SetSelect(0, -1, 0, 1, 0);
  e.SetPassword(1);
  EXPECT_EQ(e.OnCommand(40004, 0), 0);
  EXPECT_EQ(e.OnCommand(40005, 0), 0);
  e.SetPassword(0);
  // Masking is off again, so now the host's restriction alone has to stop copy and cut.
  m_Host.restricted = 1;
  EXPECT_EQ(e.OnCopy(), 0);
  EXPECT_EQ(e.OnCut(), 0);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"secret"));

  m_Host.events.clear();
  // The 0 returned here is no refusal, as it was above: the selected text does go, even with the
  // restriction still set. The value and the event, which carries the command number, tell the two
  // apart.
  EXPECT_EQ(e.OnCommand(40007, 0), 0);  // delete
  EXPECT_EQ(e.GetValue(), Jx_XString(u""));
  EXPECT_EQ(m_Host.events, std::vector<std::string>({"oninput 40007"}));
}

TEST_F(InputEditTest, AccessibleMovesAnnounceWhatTheyPassAndEditsNothing) {
  Jx_InputContext& e = Make(u"ab\ncd", true);
  m_Host.accessible = 1;
  e.SetSelect(1, 1, 0, 1, 0);
  e.OnKeyDown(40, 0);  // Down: the new line's text
  m_Host.shift = 1;
  // Down took the caret from 1 to 4, so this selects the c.
  e.OnKeyDown(37, 0);  // Shift+Left: arrow with nothing to say stays quiet
  m_Host.shift = 0;
  // Delete, Backspace and a typed letter: their text changes tell them; an
  // announcement would rename the field.
  e.OnKeyDown(46, 0);
  e.OnKeyDown(8, 0);
  e.OnKeyDown('X', 0);
  e.OnChar('x', 0);
  m_Host.ctrl = 1;
  e.OnKeyDown(9, 0);  // Ctrl+Tab: the whole text
  // Exactly two entries: the line reached by Down and the full text after the edits. Any
  // announcement from the steps between would lengthen the list and fail the test.
  EXPECT_EQ(m_Host.announced, std::vector<std::string>({"cd", "abxd"}));
}
