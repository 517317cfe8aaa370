/*
 * Runs the parse and print functions of CSS text-box values: text decoration, word wrap, word and
 * letter spacing, line height, cursor, margin and padding. Most tests walk a table whose rows give
 * an input text, the expected parse result, the field that must then be in the record, and the
 * text the print must give back. Records often start with a value that the refused rows do not
 * expect, or with one they must keep, so the rows also show what a refused text does to the
 * record. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "css/jx_csstextbox.h"
#include "css_test_util.h"
#include "sysutil/jx_namedcursor.h"

namespace {

TEST(CSSTextDecorate, Keywords) {
  struct Case {
    const char* text;
    int result;
    uint32_t flags;
    const char* printed;
  };
  // Bit 0x1 is underline, 0x2 overline and 0x4 line-through, and the print follows that order, not
  // the order of the input: "line-through underline" gives 0x5 and comes back as "underline
  // line-through". A "none" drops the words before it, so "underline none overline" leaves just
  // 0x2.
  const Case cases[] = {
      {"underline", 1, 0x1, "underline"},
      {"UNDERLINE", 1, 0x1, "underline"},
      {"line-through underline", 1, 0x5, "underline line-through"},
      {"overline underline line-through", 1, 0x7, "underline overline line-through"},
      {"underline none overline", 1, 0x2, "overline"},
      {"none", 1, 0, ""},
      {"blink", 0, 0, ""},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 9, so every row proves that the parse writes the flags itself; "blink" and
    // the empty text are refused and must still reset them to 0.
    JX_CSS_TEXTDECORATE_INFO info{9};
    EXPECT_EQ(_ParseCSSValueTextDecorate(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.flags, c.flags);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueTextDecorate(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    // Takes the printed text, not the input, since letter case and word order are not kept by the
    // first print.
    ExpectStableRoundTrip<JX_CSS_TEXTDECORATE_INFO>(_ParseCSSValueTextDecorate, _ToStrCSSValueTextDecorate,
                                                    c.printed);
  }
  // Without an underline the words are appended to what the output held.
  JX_CSS_TEXTDECORATE_INFO over{JX_CSS_TEXTDECORATE_OVERLINE};
  Jx_XString out(u"x ");
  EXPECT_EQ(_ToStrCSSValueTextDecorate(over, out, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "x overline");
}

TEST(CSSWordWrap, Keywords) {
  struct Case {
    const char* text;
    int result;
    int32_t flags;
    const char* printed;
  };
  // Whatever begins with "char" counts as char, hence "charming" passes and "cha" does not.
  // "wordbreak" and "wordwrap" share its flag 0x2 and so print as "char" too. A refused text
  // leaves 0, the same flags as "none"; only the result of the parse tells the two apart.
  const Case cases[] = {
      {"none", 1, 0, "none"},         {"char", 1, 0x2, "char"},
      {"wordbreak", 1, 0x2, "char"},  {"charming", 1, 0x2, "char"},
      {"wordwrap", 1, 0x2, "char"},   {"BOTH", 1, 0x4, "both"},
      {"english", 1, 0x8, "english"}, {"ellipsis", 1, 0x10, "ellipsis"},
      {"english ellipsis", 1, 0x18, ""},  // a combination prints nothing
      {"cha", 0, 0, "none"},          {"", 0, 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_WORDWRAP_INFO info{5};
    EXPECT_EQ(_ParseCSSValueWordWrap(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.wrapFlags, c.flags);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueWordWrap(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSSpacing, NormalAndLengths) {
  struct Case {
    const char* text;
    int result;
    uint32_t isNormal;
    const char* printed;
  };
  const Case cases[] = {
      {"normal", 1, 1, "normal"}, {"2px", 1, 0, "2px"}, {"-0.5pt", 1, 0, "-0.5pt"},
      {"2", 0, 0, "2"},  // no unit: refused, the number is kept
      {"2em", 0, 0, ""},  {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_WORDSPACE_INFO info{};
    EXPECT_EQ(_ParseCSSValueWordSpace(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.isNormal, c.isNormal);
    Jx_XString out;
    // A record filled by the word-spacing parse goes to the letter-spacing print, so the two kinds
    // have to keep a common record and a common text form.
    _ToStrCSSValueLetterSpace(info, out, nullptr, -1, 0, 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
  JX_CSS_LETTERSPACE_INFO normal{};
  ASSERT_EQ(_ParseCSSValueLetterSpace(normal, X("normal"), nullptr, -1, 0, 0), 1);
  // "normal" also fills the length with a whole 0px, so the spacing field holds a defined value
  // and not leftovers.
  EXPECT_EQ(normal.spacing.type, JX_CSS_NUMTYPE_INT);
  EXPECT_EQ(normal.spacing.unit, JX_CSS_UNIT_PX);
  EXPECT_EQ(normal.spacing.value, 0);
}

TEST(CSSLineHeight, NumbersAndNormal) {
  int r = 0;
  // A bare number is a valid line height, unlike a spacing, where "2" is refused for its missing
  // unit.
  EXPECT_EQ(ParsePrint<JX_CSS_LINEHEIGHT_INFO>(_ParseCSSValueLineHeight, _ToStrCSSValueLineHeight, "1.5", &r), "1.5");
  EXPECT_EQ(r, 1);
  JX_CSS_LINEHEIGHT_INFO info{};
  EXPECT_EQ(_ParseCSSValueLineHeight(info, X("normal"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(info.type, JX_CSS_NUMTYPE_NORMAL);
  EXPECT_EQ(info.unit, JX_CSS_UNIT_NORMAL);
  EXPECT_EQ(_ParseCSSValueLineHeight(info, X("1x"), nullptr, -1, 0, 0), 0);
}

TEST(CSSCursor, Names) {
  struct Case {
    const char* text;
    int result;
    int32_t index;
    const char* printed;
  };
  // Letter case and outer blanks do not count. An unknown name such as "hand" still returns 1 but
  // sets index -1, which prints nothing; the empty text returns 0 and leaves the index at the 7 it
  // started with.
  const Case cases[] = {
      {"Pointer", 1, 21, "pointer"}, {" wait ", 1, 29, "wait"}, {"all-scroll", 1, 0, "all-scroll"},
      {"hand", 1, -1, ""},           {"", 0, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_CURSOR_INFO info{3, 7};
    EXPECT_EQ(_ParseCSSValueCursor(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.cursorIndex, c.index);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueCursor(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSCursor, ZeroUnitInsideANameIsUnknown) {
  JX_CSS_CURSOR_INFO info{};
  // The length 6 is passed because the text holds a zero unit: read up to the first zero it would
  // be "wait", a known cursor with index 29.
  EXPECT_EQ(_ParseCSSValueCursor(info, Jx_XString(u"wait\0x", 6), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(info.cursorIndex, -1);
}

TEST(CSSMarginPadding, SidesSpreadAsInCSS) {
  struct Case {
    bool padding;
    const char* text;
    int result;
    uint32_t flags;
    int32_t top, right, bottom, left;
    const char* printed;
  };
  // The flags hold the number of values given, and the print writes that many again: "1px 2px 3px"
  // sets left from right, giving 1, 2, 3, 2, and prints three values. Margin takes bare numbers
  // and accepts "abc" with 0 values. Padding wants a unit on each value, and "5px 6" is refused as
  // a whole, without keeping the 5.
  const Case cases[] = {
      {false, "1px 2px 3px", 1, 3, 1, 2, 3, 2, "1px 2px 3px"},
      {false, "1px", 1, 1, 1, 1, 1, 1, "1px"},
      {false, "1px 2px", 1, 2, 1, 2, 1, 2, "1px 2px"},
      {false, "1 -2 3 4", 1, 4, 1, -2, 3, 4, "1 -2 3 4"},
      {false, "5", 1, 1, 5, 5, 5, 5, "5"},
      {false, "abc", 1, 0, 0, 0, 0, 0, ""},
      {false, "", 0, 0, 0, 0, 0, 0, ""},
      {true, "5", 0, 0, 0, 0, 0, 0, ""},
      {true, "5px 6pt", 1, 2, 5, 6, 5, 6, "5px 6pt"},
      {true, "5px 6", 0, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_MARGIN_INFO info;
    // Junk in every byte gives the zeros of the refused rows a meaning: the parse has to clear the
    // flags and the four sides itself.
    std::memset(&info, 0x5A, sizeof(info));
    auto parse = c.padding ? _ParseCSSValuePadding : _ParseCSSValueMargin;
    auto print = c.padding ? _ToStrCSSValuePadding : _ToStrCSSValueMargin;
    EXPECT_EQ(parse(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.top.value, c.top);
    EXPECT_EQ(info.right.value, c.right);
    EXPECT_EQ(info.bottom.value, c.bottom);
    EXPECT_EQ(info.left.value, c.left);
    Jx_XString out;
    EXPECT_EQ(print(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    ExpectStableRoundTrip<JX_CSS_MARGIN_INFO>(parse, print, c.printed);
  }
  JX_CSS_MARGIN_INFO real{};
  ASSERT_EQ(_ParseCSSValueMargin(real, X("1.5px"), nullptr, -1, 0, 0), 1);
  // A fraction turns the side into a real number, read with GetReal instead of value. 1.5 is exact
  // in binary, so plain equality holds.
  EXPECT_EQ(real.left.type, JX_CSS_NUMTYPE_REAL);
  EXPECT_EQ(real.left.GetReal(), 1.5f);
}

}  // namespace
