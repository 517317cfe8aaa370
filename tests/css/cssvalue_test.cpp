/*
 * Checks the parts that CSS value parsing and printing rest on: text appending, real-number text,
 * sheet references and the keyword table. It then gives a null text to the parsers of many kinds
 * and a zeroed record to their printers. That last test passes one byte buffer, AnyRecord, through
 * the Parse and Print templates as each record type in turn, so what one call writes is still
 * there for the next until the buffer is cleared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "css/jx_cssalign.h"
#include "css/jx_csscolor.h"
#include "css/jx_csskeyword.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssshadow.h"
#include "css/jx_csstextbox.h"
#include "css/jx_cssvalue.h"
#include "css_test_util.h"

namespace {

TEST(CSSValueFrame, StringHelpers) {
  Jx_XString out;
  _StrAdd(out, u"a", u", ");  // no separator before the first text
  _StrAdd(out, u"b", u", ");
  _StrAdd(out, nullptr, u", ");  // nothing, not even the separator
  _StrAdd(out, u"c", nullptr);
  // The casts select the overload whose separator is a single unit; a bare 0 could just as well be
  // a null separator text. Unit 0 means no separator, so "a, bc d" followed by "e" ends as "a, bc
  // de".
  _StrAdd(out, u"d", static_cast<unsigned short>(u' '));
  _StrAdd(out, u"e", static_cast<unsigned short>(0));
  EXPECT_EQ(out.ToUtf8(), "a, bc de");
  Jx_XString empty;
  _StrAdd(empty, u"x", static_cast<unsigned short>(u' '));
  EXPECT_EQ(empty.ToUtf8(), "x");

  // A shared output gets a block of its own.
  Jx_XString shared(u"s");
  Jx_XString copy(shared);
  // _StrSet appends, whatever its name suggests: "s" becomes "st", and the null text after it adds
  // nothing.
  _StrSet(copy, u"t");
  _StrSet(copy, nullptr);
  EXPECT_EQ(shared.ToUtf8(), "s");
  EXPECT_EQ(copy.ToUtf8(), "st");
}

TEST(CSSValueFrame, RealNumberText) {
  struct Case {
    float value;
    const char* text;
  };
  // Whole values keep a ".0", and neither tiny nor huge values switch to an exponent. 1e20f cannot
  // hold 10^20 exactly; the nearest float is 100000002004087734272, and all of its digits are
  // written.
  const Case cases[] = {
      {1.5f, "1.5"}, {0.1f, "0.1"}, {3.0f, "3.0"}, {-0.25f, "-0.25"}, {1e-7f, "0.0000001"}, {1e20f, "100000002004087734272.0"},
  };
  for (const Case& c : cases) {
    Jx_XString out;
    JxCSSAppendReal(out, c.value);
    EXPECT_EQ(out.ToUtf8(), c.text);
  }
}

TEST(CSSValueFrame, SheetReferences) {
  // Inline sheet n is kept as -9 - n: 3 gives -12, and -12 turns back into 3. That makes -9 the
  // highest inline reference, with -8 already outside, while 0 is an index reference.
  EXPECT_EQ(JxCSSInlineSheetRef(0), -9);
  EXPECT_EQ(JxCSSInlineSheetRef(3), -12);
  EXPECT_EQ(JxCSSInlineSheetIndex(-12), 3);
  EXPECT_TRUE(JxCSSIsInlineSheetRef(-9));
  EXPECT_FALSE(JxCSSIsInlineSheetRef(-8));
  EXPECT_TRUE(JxCSSIsIndexSheetRef(0));
  EXPECT_FALSE(JxCSSIsIndexSheetRef(JX_CSS_SHEETREF_NONE));
  EXPECT_FALSE(JxCSSIsIndexSheetRef(JX_CSS_SHEETREF_NOSHEET));
}

TEST(CSSValueFrame, KeywordTable) {
  // Indexes and table entries must stay in step. An entry added or dropped in the middle shifts
  // those after it, which the count and the anchors below are there to catch.
  EXPECT_EQ(JX_CSSKW_COUNT, 104);
  const struct {
    int index;
    const char16_t* text;
  } anchors[] = {
      {JX_CSSKW_RGB_U, u"RGB"},        {JX_CSSKW_THEME, u"theme://"},   {JX_CSSKW_W900, u"900"},
      {JX_CSSKW_TO, u"to"},            {JX_CSSKW_TEXTBOTTOM, u"textbottom"}, {JX_CSSKW_CORNER, u"corner"},
      {JX_CSSKW_CONTENT_BOX, u"content-box"}, {JX_CSSKW_OUTSET, u"outset"}, {JX_CSSKW_NONE_WRAP, u"none"},
      {JX_CSSKW_LINE_THROUGH, u"line-through"}, {JX_CSSKW_NORMAL_U, u"NORMAL"}, {JX_CSSKW_RAD_U, u"RAD"},
  };
  // Wrapping both sides in Jx_XString compares the texts; the bare pointers would be compared by
  // address.
  for (const auto& a : anchors) EXPECT_EQ(Jx_XString(_CSSKeywords[a.index]), Jx_XString(a.text)) << a.index;

  // Pairs accept exactly their two spellings; lone entries only themselves.
  EXPECT_TRUE(_CSSKeywordIsPair(u"rgb", 3, JX_CSSKW_RGB_U));
  // Either index of a pair accepts both spellings, so the caller need not know which one it holds.
  // Mixed case such as "Rgb" matches neither.
  EXPECT_TRUE(_CSSKeywordIsPair(u"RGB", 3, JX_CSSKW_RGB));
  EXPECT_FALSE(_CSSKeywordIsPair(u"Rgb", 3, JX_CSSKW_RGB));
  EXPECT_TRUE(_CSSKeywordIsPair(u"ITALIC", 6, JX_CSSKW_ITALIC));
  EXPECT_FALSE(_CSSKeywordIsPair(u"ADJUST", 6, JX_CSSKW_ADJUST));
  EXPECT_FALSE(_CSSKeywordIsPair(u"MIDDLE", 6, JX_CSSKW_ADJUST));
  EXPECT_FALSE(_CSSKeywordIs(u"rgbx", 4, JX_CSSKW_RGB));
  EXPECT_FALSE(_CSSKeywordIs(u"rg", 2, JX_CSSKW_RGB));
  // JX_CSSKW_COUNT is one past the last entry and must give false, not a read beyond the table.
  EXPECT_FALSE(_CSSKeywordIs(u"rgb", 3, JX_CSSKW_COUNT));
}

// Every parser of these kinds, run on one text with every mode that matters.
struct AnyRecord {
  unsigned char bytes[64];
};

template <class Info>
int Parse(JxCSSParseFn<Info> fn, AnyRecord& r, const Jx_XString& text, int mode = 0) {
  // Stops the build when a record outgrows the buffer, since the cast below would let the parser
  // write past its end.
  static_assert(sizeof(Info) <= sizeof(AnyRecord));
  return fn(*reinterpret_cast<Info*>(r.bytes), text, nullptr, -1, u' ', mode);
}

template <class Info>
int Print(JxCSSPrintFn<Info> fn, AnyRecord& r, Jx_XString& out, int mode = 0) {
  return fn(*reinterpret_cast<Info*>(r.bytes), out, nullptr, -1, u' ', mode);
}

TEST(CSSValueFrame, NullTextIsRefusedAndUnsetRecordsPrintNothing) {
  Jx_XString null;
  // A byte array alone has an alignment of 1; the 8 is for the record types laid over it.
  alignas(8) AnyRecord r{};
  // The results are joined with |, so one parser that accepts the null text is enough to fail the
  // single check at the end.
  int results = 0;
  results |= Parse<JX_CSS_NUMBER_INFO>(_ParseCSSValueNumber, r, null);
  results |= Parse<JX_CSS_POINT_INFO>(_ParseCSSValuePoint, r, null);
  results |= Parse<JX_CSS_COLOR_INFO>(_ParseCSSValueColor, r, null);
  // The parsers above leave their record untouched.
  for (unsigned char b : r.bytes) EXPECT_EQ(b, 0);
  // The parsers from here on may write to the record even when they refuse the text, so the buffer
  // is cleared once more before the prints.
  results |= Parse<JX_CSS_SHADOW_INFO>(_ParseCSSValueShadow, r, null);
  results |= Parse<JX_CSS_BOXSHADOW_INFO>(_ParseCSSValueBoxShadow, r, null);
  for (int mode : {0, 1, 2, 4, 8}) results |= Parse<JX_CSS_ALIGN_INFO>(_ParseCSSValueAlign, r, null, mode);
  results |= Parse<JX_CSS_VERTALIGN_INFO>(_ParseCSSValueVertAlign, r, null);
  results |= Parse<JX_CSS_TEXTDECORATE_INFO>(_ParseCSSValueTextDecorate, r, null);
  results |= Parse<JX_CSS_WORDWRAP_INFO>(_ParseCSSValueWordWrap, r, null);
  results |= Parse<JX_CSS_WORDSPACE_INFO>(_ParseCSSValueWordSpace, r, null);
  results |= Parse<JX_CSS_LINEHEIGHT_INFO>(_ParseCSSValueLineHeight, r, null);
  results |= Parse<JX_CSS_CURSOR_INFO>(_ParseCSSValueCursor, r, null);
  results |= Parse<JX_CSS_MARGIN_INFO>(_ParseCSSValueMargin, r, null);
  results |= Parse<JX_CSS_PADDING_INFO>(_ParseCSSValuePadding, r, null);
  EXPECT_EQ(results, 0);

  // Records that were never set. (A zero word wrap is "none", and a zero
  // cursor is the first named cursor: both are values.)
  std::memset(&r, 0, sizeof(r));
  Jx_XString out;
  int printed = 0;
  printed |= Print<JX_CSS_NUMBER_INFO>(_ToStrCSSValueNumber, r, out);
  printed |= Print<JX_CSS_POINT_INFO>(_ToStrCSSValuePoint, r, out);
  printed |= Print<JX_CSS_COLOR_INFO>(_ToStrCSSValueColor, r, out);
  printed |= Print<JX_CSS_SHADOW_INFO>(_ToStrCSSValueShadow, r, out);
  for (int mode : {0, 1, 2, 4, 8}) printed |= Print<JX_CSS_ALIGN_INFO>(_ToStrCSSValueAlign, r, out, mode);
  printed |= Print<JX_CSS_VERTALIGN_INFO>(_ToStrCSSValueVertAlign, r, out);
  printed |= Print<JX_CSS_TEXTDECORATE_INFO>(_ToStrCSSValueTextDecorate, r, out);
  printed |= Print<JX_CSS_WORDSPACE_INFO>(_ToStrCSSValueWordSpace, r, out);
  printed |= Print<JX_CSS_MARGIN_INFO>(_ToStrCSSValueMargin, r, out);
  EXPECT_EQ(printed, 0);
  // The prints all share this string, so it also catches one that returns 0 after writing
  // something.
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
