// The engine's text model: inserting and deleting at the caret under the
// maximum length, CR LF pairs and masking, the selection and its event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input_test_host.h"

namespace {

class InputEditTest : public ::testing::Test {
 protected:
  Jx_InputContext& Make(const char16_t* value, bool multiline = false, int maxLength = 0) {
    engine_ = std::make_unique<Jx_InputContext>();
    engine_->Create(&host_);
    engine_->SetFontInfo(Mono());
    engine_->SetClientRect(400, 200);
    engine_->SetUseMultiline(multiline ? 1 : 0);
    engine_->SetMaxLength(maxLength);
    engine_->SetValue(Jx_XString(value), 0);
    host_.events.clear();
    return *engine_;
  }
  RecordingHost host_;
  std::unique_ptr<Jx_InputContext> engine_;
};

std::string Utf8(const Jx_XString& s) { return s.ToUtf8(); }

// One step: 'i' insert, 'o' overwrite, 'b' Backspace, 'd' Delete, 's'
// select from..to.
struct Op {
  char kind;
  const char16_t* text = u"";
  int from = 0, to = 0;
};

TEST_F(InputEditTest, OperationsLeaveValueCaretAndSelection) {
  const struct {
    const char* name;
    const char16_t* value;
    bool multiline;
    int maxLength;
    std::vector<Op> ops;
    const char16_t* expected;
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
        case 'o': e.InsertText(Jx_XString(op.text), 0); break;
        case 'b': e.DeleteText(1); break;
        case 'd': e.DeleteText(0); break;
        case 's': e.SetSelect(op.from, op.to, 0, 1, 0); break;
      }
    }
    int start = -1, end = -1;
    e.GetSelect(start, end);
    EXPECT_EQ(Utf8(e.GetValue()), Utf8(Jx_XString(c.expected))) << c.name;
    EXPECT_EQ(e.GetCaretPos(), c.caret) << c.name;
    EXPECT_EQ(start, c.selStart) << c.name;
    EXPECT_EQ(end, c.selEnd) << c.name;
  }
}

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
    EXPECT_EQ(host_.events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{})
        << c.start << ".." << c.end;
    const Jx_Rect& block = host_.Last().m_rcSelectedBlock;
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
  host_.accessible = 1;
  e.SetSelect(2, 2, 0, 1, 0);
  e.DeleteText(1);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a"));
  EXPECT_EQ(e.m_strAnnouncement, Jx_XString(u"*"));
  e.SetPassword(0);
  e.SetValue(Jx_XString(u"xy"), 0);
  e.SetSelect(0, 0, 0, 1, 0);
  e.DeleteText(0);
  EXPECT_EQ(e.m_strAnnouncement, Jx_XString(u"x"));

  e.SetPassword(1);
  e.SetValue(Jx_XString(u"pw"), 1);
  EXPECT_EQ(e.GetDisplayText(), Jx_XString(u"pw"));
}

TEST_F(InputEditTest, IndexesConvertBetweenValueAndDisplay) {
  Jx_InputContext& e = Make(u"x\r\ny\r\nz", true);
  ASSERT_EQ(e.GetDisplayText(), Jx_XString(u"x\ny\nz"));
  const int display[] = {0, 1, 2, 3, 4, 5};
  const int value[] = {0, 1, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(e.ValueIndex(display[i]), value[i]) << i;
    EXPECT_EQ(e.DisplayIndex(value[i]), display[i]) << i;
  }
  e.SetSelect(2, 3, 0, 1, 0);
  EXPECT_EQ(e.GetSelectedString(), Jx_XString(u"y"));
  EXPECT_EQ(e.GetCaretLine(), 2);
}

TEST_F(InputEditTest, TabAndDirectionMarksInsertAtTheCaret) {
  Jx_InputContext& e = Make(u"abc");
  e.SetSelect(1, 2, 0, 1, 0);
  EXPECT_EQ(e.PasteTab(), 1);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\tc"));
  e.InsertControlChar(40102);
  e.InsertControlChar(40999);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\t\u200fc"));
  EXPECT_EQ(e.GetCaretPos(), 3);

  e.SetReadOnly(1);
  EXPECT_EQ(e.PasteTab(), 0);
  EXPECT_EQ(e.DeleteText(1), 0);
  e.SetReadOnly(0);
  e.SetEnable(0);
  EXPECT_EQ(e.PasteTab(), 0);
  EXPECT_EQ(e.GetValue(), Jx_XString(u"a\t\u200fc"));
}

}  // namespace
