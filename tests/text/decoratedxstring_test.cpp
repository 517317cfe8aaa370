// Marked-up text: markup to shown text and range lists, range setting and
// tidying, lookups, slices and line-break normalisation.
#include <gtest/gtest.h>

#include <string>

#include "text/jx_decoratedxstring.h"
#include "text/jx_textcontext.h"
#include "text_test_util.h"

namespace {

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

// A kind's list as "s-e" per range, "s-e=vi:value" for a decorated one;
// boundaries that break the pairing show as "!".
std::string Ranges(const Jx_DecoratedXString& s, int kind) {
  const Jx_DecorateListArray* lists = s.GetLists();
  if (!lists || kind >= lists->GetSize()) return "none";
  const Jx_DecorateDataArray& l = (*lists)[kind].list;
  std::string out;
  for (int i = 0; i < l.GetSize(); i += 2) {
    if (!out.empty()) out += " ";
    if (i + 1 >= l.GetSize() || !l[i].bStart || l[i + 1].bStart) return out + "!";
    out += std::to_string(l[i].nPos) + "-" + std::to_string(l[i + 1].nPos);
    if (l[i + 1].nValueIndex >= 0) out += "=" + std::to_string(l[i + 1].nValueIndex) + ":" + U8(l[i + 1].strValue);
    if (l[i].nValueIndex != l[i + 1].nValueIndex || !(l[i].strValue == l[i + 1].strValue)) out += "(start differs)";
  }
  return out;
}

Jx_DecoratedXString Parse(const char16_t* markup) {
  Jx_DecoratedXString s;
  s.Set(markup, -1, 1);
  return s;
}

TEST(DecoratedXStringTest, MarkupGivesTextAndRanges) {
  const struct {
    const char16_t* markup;
    const char* text;
    int decorated;
    int kind;
    const char* ranges;  // of kind; every other kind is one plain range
  } cases[] = {
      {u"a<fc v='red'>bc</fc>d", "abcd", 1, 1, "0-1 1-3=1:red 3-4"},
      {u"<fc v=\"#00ff00\">g</fc>h", "gh", 1, 1, "0-1=1:#00ff00 1-2"},
      // An opening without an attribute is no tag; its closing is removed.
      {u"<b>x</b>", "<b>x", 1, 5, "0-4"},
      // The second opening of a kind wins; a closing of a kind not open
      // does nothing.
      {u"<b v='1'>a<b v='2'>b</b>c</b>", "abc", 1, 5, "0-1 1-2=5:2 2-3"},
      // Never closed: no range.
      {u"<u v='1'/>ab", "ab", 1, 7, "0-2"},
      // An empty pair leaves an empty range that decorates no character.
      {u"a<u v='1'></u>b", "ab", 1, 7, "0-1 1-1=7:1 1-2"},
      {u"<foc v='k'>x</foc>y", "xy", 1, 3, "0-1=3:k 1-2"},
      {u"x<ds v='z'>y</ds>", "xy", 1, 9, "0-1 1-2=9:z"},
      {u"<l v='http://x/'>go</l>", "go", 1, 4, "0-2=4:http://x/"},
      // Unrecognised tags vanish.
      {u"a<x>b</x>c", "abc", 1, 1, "0-3"},
      // The three references count as the one character that replaces them.
      {u"&lt;<b v='1'>x</b>", "&lt;x", 1, 5, "0-1 1-2=5:1 2-5"},
      {u"&amp;;<b v='1'>x</b>", "&amp;;x", 1, 5, "0-1 1-2=5:1 2-7"},
      {u"&amp;<b v='1'>x</b>", "&amp;x", 1, 5, "0-5 5-6=5:1"},
      // The value runs between the first quote after the tag's start and
      // the next one of its kind; with none closing it, it is empty.
      {u"<b x=\"1\">it's</b>", "it's", 1, 5, "0-4=5:"},
      // Not well-formed: the whole markup, plain.
      {u"a<fc v='red'>b</b>", "a<fc v='red'>b</b>", 0, 1, "none"},
      {u"a < b", "a < b", 0, 1, "none"},
      {u"<fc v=red>x</fc>", "<fc v=red>x</fc>", 0, 1, "none"},
      {u"bad\x01", "bad\x01", 0, 1, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Jx_DecoratedXString s = Parse(c.markup);
    EXPECT_EQ(U8(s.GetText()), c.text);
    EXPECT_EQ(s.GetDecorated(), c.decorated);
    EXPECT_EQ(Ranges(s, c.kind), c.ranges);
    if (!c.decorated) continue;
    const int length = s.GetText().GetLength();
    for (int k = 0; k < JX_DECORATE_KIND_COUNT; ++k) {
      if (k == c.kind) continue;
      EXPECT_EQ(Ranges(s, k), "0-" + std::to_string(length)) << "kind " << k;
    }
  }
}

TEST(DecoratedXStringTest, SettingRangesSplitsReplacesAndPacks) {
  struct Step {
    int start, length, valueIndex;
    const char* value;
    const char* after;
  };
  const Step steps[] = {
      {2, 3, 1, "red", "0-2 2-5=1:red 5-8"},
      // Adjacent equal values become one range.
      {5, 2, 1, "red", "0-2 2-7=1:red 7-8"},
      {3, 2, 1, "blue", "0-2 2-3=1:red 3-5=1:blue 5-7=1:red 7-8"},
      // Empty ranges: after a border, at the start, toggled off again.
      {2, 0, 1, "x", "0-2 2-2=1:x 2-3=1:red 3-5=1:blue 5-7=1:red 7-8"},
      {2, 0, 1, "x", "0-2 2-3=1:red 3-5=1:blue 5-7=1:red 7-8"},
      {0, 0, 1, "y", "0-0=1:y 0-2 2-3=1:red 3-5=1:blue 5-7=1:red 7-8"},
      // Inside a range with the value in force: nothing; another: split.
      {4, 0, 1, "blue", "0-0=1:y 0-2 2-3=1:red 3-5=1:blue 5-7=1:red 7-8"},
      {6, 0, 1, "z", "0-0=1:y 0-2 2-3=1:red 3-5=1:blue 5-6=1:red 6-6=1:z 6-7=1:red 7-8"},
      // The next range removes the empty ones and merges.
      {0, 8, -1, "", "0-8"},
      // A range past the end of the text is cut there; one beyond it is
      // dropped.
      {6, 100, 1, "z", "0-6 6-8=1:z"},
      {50, 2, 1, "q", "0-6 6-8=1:z"},
      {-1, 3, 1, "q", "0-6 6-8=1:z"},
  };
  Jx_DecoratedXString s = Parse(u"abcdefgh");
  for (const Step& st : steps) {
    _JX_DECORATE_DATA v;
    v.nValueIndex = st.valueIndex;
    v.strValue = Jx_XString::FromUtf8(st.value);
    s.SetDecorate(1, st.start, st.length, v);
    EXPECT_EQ(Ranges(s, 1), st.after) << st.start << "+" << st.length << " " << st.value;
  }
  // A plain string takes no ranges.
  Jx_DecoratedXString plain;
  plain.Set(u"abc", 3, 0);
  _JX_DECORATE_DATA v;
  v.nValueIndex = 1;
  plain.SetDecorate(1, 0, 2, v);
  EXPECT_EQ(plain.GetLists(), nullptr);
}

TEST(DecoratedXStringTest, LookupsAnswerTheRangeOfACharacter) {
  const Jx_DecoratedXString s = Parse(u"a<fc v='red'>bc</fc>d");
  const char* expected[] = {"", "red", "red", ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(U8(s.DecorateGetValue(1, i + 1).strValue), expected[i]) << i;
  // Query 0 and a query beyond the last boundary give the first boundary.
  EXPECT_EQ(s.DecorateGetValue(1, 0).bStart, 1);
  EXPECT_EQ(s.DecorateGetValue(1, 99).nPos, 0);

  Jx_DecorateDataArray all;
  s.DecorateGetValue(2, all);
  ASSERT_EQ(all.GetSize(), JX_DECORATE_KIND_COUNT);
  EXPECT_EQ(all[1].nValueIndex, 1);
  EXPECT_EQ(all[0].nValueIndex, -1);
  Jx_DecorateDataArray three;
  for (int i = 0; i < 3; ++i) three.Add(_JX_DECORATE_DATA());
  s.DecorateGetValue(4, three);
  EXPECT_EQ(three.GetSize(), 3);
  EXPECT_EQ(three[1].nValueIndex, -1);
}

TEST(DecoratedXStringTest, SlicesKeepTheirDecorations) {
  const Jx_DecoratedXString s = Parse(u"a<fc v='red'>bc</fc>d");
  const struct {
    int from, to;
    const char* ranges;
  } parts[] = {{0, 2, "0-1 1-2=1:red"}, {2, 4, "0-1=1:red 1-2"}, {1, 3, "0-2=1:red"}, {1, 1, ""},
               {0, 4, "0-1 1-3=1:red 3-4"}};
  for (const auto& p : parts) {
    _JX_DECORATE_LIST out;
    s.GetDecorate(1, p.from, p.to, &out);
    Jx_DecorateListArray* lists = nullptr;
    s.GetDecorate(p.from, p.to, &lists);
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->GetSize(), JX_DECORATE_KIND_COUNT);
    EXPECT_EQ((*lists)[1].list.GetSize(), out.list.GetSize());
    delete lists;
    std::string got;
    for (int i = 0; i + 1 < out.list.GetSize(); i += 2) {
      if (!got.empty()) got += " ";
      got += std::to_string(out.list[i].nPos) + "-" + std::to_string(out.list[i + 1].nPos);
      if (out.list[i].nValueIndex >= 0) got += "=1:" + U8(out.list[i].strValue);
    }
    EXPECT_EQ(got, p.ranges) << p.from << ".." << p.to;
  }

  const struct {
    const char* name;
    Jx_DecoratedXString result;
    const char* text;
    int decorated;
    const char* ranges;
  } slices[] = {
      {"left 2", s.Left(2, 1), "ab", 1, "0-1 1-2=1:red"},
      {"left 0", s.Left(0, 1), "", 0, "none"},
      {"left past the end", s.Left(10, 1), "abcd", 1, "0-1 1-3=1:red 3-4"},
      {"left plain", s.Left(2, 0), "ab", 0, "none"},
      {"mid", s.Mid(1, 2, 1), "bc", 1, "0-2=1:red"},
      {"mid plain", s.Mid(2, 5, 0), "cd", 0, "none"},
  };
  for (const auto& c : slices) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(U8(c.result.GetText()), c.text);
    EXPECT_EQ(c.result.GetDecorated(), c.decorated);
    EXPECT_EQ(Ranges(c.result, 1), c.ranges);
  }

  // Shown characters that look like a tag stay characters in a slice.
  Jx_TextContext context;
  context.SetString(Jx_XString(u"<fc v='red'>x</fc>&lt;b v='1'>y"), 1, 1);
  const Jx_DecoratedXString left = context.Left(4, 1);
  EXPECT_EQ(U8(left.GetText()), "x<b ");
  EXPECT_EQ(left.GetDecorated(), 1);
  EXPECT_EQ(Ranges(left, 1), "0-1=1:red 1-4");

  // Copies own their lists.
  Jx_DecoratedXString copy(s);
  _JX_DECORATE_DATA v;
  v.nValueIndex = 1;
  v.strValue = Jx_XString(u"blue");
  copy.SetDecorate(1, 0, 4, v);
  EXPECT_EQ(Ranges(copy, 1), "0-4=1:blue");
  EXPECT_EQ(Ranges(s, 1), "0-1 1-3=1:red 3-4");
}

TEST(DecoratedXStringTest, LineBreaksAndEscapes) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } breaks[] = {
      {u"", u""},
      {u"a\nb", u"a\r\nb"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\n\rb", u"a\n\rb"},  // equal counts: unchanged
      {u"a\rb\n", u"a\rb\n"},
      {u"a\rb\n\n", u"a\r\nb\r\n\r\n"},
      {u"\n\n\r", u"\r\n\r\n\r\n"},
      {u"x\r\ny\n", u"x\r\ny\r\n"},
  };
  for (const auto& c : breaks)
    EXPECT_EQ(Jx_DecoratedXString::ConvertReturnString(Jx_XString(c.in)), Jx_XString(c.out)) << U8(c.in);

  Jx_DecoratedXString s;
  s.Set(u"\r\n\r\t<>\\q", 8, 0);
  const char* escaped[] = {"\\n", "\n", "", "\\t", "\\<", "\\>", "\\\\", "q"};
  for (int i = 0; i < 8; ++i) {
    Jx_XString out;
    int index = i;
    Jx_DecoratedXString::ParseDXStrString(&s, index, out);
    EXPECT_EQ(U8(out), escaped[i]) << i;
    EXPECT_EQ(index, i);
  }
  // Outside the text the character reads as 0.
  Jx_XString out;
  int index = 40;
  Jx_DecoratedXString::ParseDXStrString(&s, index, out);
  EXPECT_EQ(out.GetLength(), 1);

  EXPECT_EQ(s.GetFixIndex(1), 0);
  EXPECT_EQ(s.GetFixIndex(0), 0);
  EXPECT_EQ(s.GetFixXPos(1, Jx_XString(u"a\n")), 0);
  EXPECT_EQ(s.GetFixXPos(1, Jx_XString(u"")), -1);
}

}  // namespace
