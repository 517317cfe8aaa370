/*
 * Checks that alignment values parse into the expected record fields and print back as the
 * expected text. Tables of cases drive the keyword and vertical-align tests, with SCOPED_TRACE
 * naming the row that failed, and the printed keywords are parsed once more to show that they are
 * stable. Other tests cover the entry points for text, title and icon alignment and the printers
 * of packed codes. gtest has to be included before css_test_util.h, whose round-trip helper uses
 * EXPECT_EQ without including it.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssalign.h"
#include "css_test_util.h"

namespace {

// One row: the text parsed under a mode, the record expected and its printed form. An empty
// printed form also means that the printer must return 0.
struct AlignCase {
  int mode;
  const char* text;
  int result;
  int32_t alignKinds;
  int16_t horizontal, vertical;
  const char* printed;
};

TEST(CSSAlign, KeywordsOfEachKind) {
  // Mode 1 takes horizontal words, 2 vertical ones, 4 either or both, and 8 both with their order
  // kept: 0x108 is horizontal first, 0x208 vertical first. A missing side stays -1 in mode 4 but
  // becomes left or top in mode 8, so "bottom" prints as "bottom left". Vertical bits add up:
  // "super", 0x3000, is "sub" plus "baseline".
  const AlignCase cases[] = {
      {1, "Center", 1, 0x1, 0x1, 0, "center"},
      {1, "left", 1, 0x1, 0, 0, "left"},
      {1, "right adjust", 1, 0x1, 0x12, 0, "right adjust"},
      {1, "middle", 0, 0, 0, 0, ""},
      {1, "  ", 0, 0, 0, 0, ""},
      {2, "middle", 1, 0x2, 0, 0x100, "middle"},
      {2, "top", 1, 0x2, 0, 0, "top"},
      {2, "texttop textbottom", 1, 0x2, 0, 0xC00, "texttop textbottom"},
      {2, "super", 1, 0x2, 0, 0x3000, "super"},
      {2, "sub", 1, 0x2, 0, 0x2000, "sub"},
      {2, "baseline", 1, 0x2, 0, 0x1000, "baseline"},
      {4, "bottom", 1, 0x4, -1, 0x200, "bottom"},
      {4, "right top", 1, 0x4, 2, 0, "right top"},
      {4, "center", 0, 0, -1, -1, ""},
      {8, "top center", 1, 0x208, 0x1, 0, "top center"},
      {8, "center top", 1, 0x108, 0x1, 0, "center top"},
      {8, "left", 1, 0x108, 0, 0, "left top"},
      {8, "bottom", 1, 0x208, 0, 0x200, "bottom left"},
      {8, "blah MIDDLE blah", 1, 0x208, 0, 0x100, "middle left"},
      {3, "center middle", 1, 0, 0x1, 0x100, ""},  // no kind: nothing printed
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The sevens are leftovers no row expects, so a field the parser fails to set shows up, even
    // where the text is refused.
    JX_CSS_ALIGN_INFO info{7, 7, 7};
    EXPECT_EQ(_ParseCSSValueAlign(info, X(c.text), nullptr, -1, 0, c.mode), c.result);
    EXPECT_EQ(info.alignKinds, c.alignKinds);
    EXPECT_EQ(info.horizontal, c.horizontal);
    EXPECT_EQ(info.vertical, c.vertical);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueAlign(info, out, nullptr, -1, 0, c.mode), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    ExpectStableRoundTrip<JX_CSS_ALIGN_INFO>(_ParseCSSValueAlign, _ToStrCSSValueAlign, c.printed, 0, c.mode);
  }
}

TEST(CSSAlign, EntryPointsFixTheirKind) {
  JX_CSS_TEXTALIGN_INFO text{};
  // Mode 8 is passed on purpose: the text entry point still records kind 1.
  EXPECT_EQ(_ParseCSSValueTextAlign(text, X("right"), nullptr, -1, 0, 8), 1);
  EXPECT_EQ(text.align.alignKinds, 1);
  JX_CSS_TITLALIGN_INFO title{};
  EXPECT_EQ(_ParseCSSValueTitlAlign(title, X("right"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(title.align.alignKinds, 0x108);
  JX_CSS_ICONALIGN_INFO icon{};
  EXPECT_EQ(_ParseCSSValueIconAlign(icon, X("left"), nullptr, -1, 0, 0), 1);
  Jx_XString out;
  EXPECT_EQ(_ToStrCSSValueIconAlign(icon, out, nullptr, -1, 0, 0), 1);
  // The icon form prints only the side it was given, while the title form below adds the missing
  // "top".
  EXPECT_EQ(out.ToUtf8(), "left");
  out.Empty();
  EXPECT_EQ(_ToStrCSSValueTitlAlign(title, out, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "right top");
  // Mode 0 prints nothing.
  out.Empty();
  EXPECT_EQ(_ToStrCSSValueAlign(title.align, out, nullptr, -1, 0, 0), 0);
}

TEST(CSSAlign, VerticalAlignNumbersAndKeywords) {
  struct Case {
    const char* text;
    int result;
    bool number;
    const char* printed;
  };
  // "normal" is accepted as a number yet prints nothing, and "5em" is refused although px, pt and
  // % are taken.
  const Case cases[] = {
      {"5px", 1, true, "5px"}, {"-1.5pt", 1, true, "-1.5pt"}, {"50%", 1, true, "50%"},
      {"normal", 1, true, ""}, {"middle", 1, false, "middle"}, {"5em", 0, false, ""},
      {"", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_VERTALIGN_INFO info{};
    EXPECT_EQ(_ParseCSSValueVertAlign(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.IsNumber(), c.number);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueVertAlign(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
  JX_CSS_VERTALIGN_INFO info{};
  ASSERT_EQ(_ParseCSSValueVertAlign(info, X("5px"), nullptr, -1, 0, 0), 1);
  // The type joins two facts: the value is a number rather than a keyword, and it was written
  // without a fraction.
  EXPECT_EQ(info.number.type, JX_CSS_VERTALIGN_NUMBER | JX_CSS_NUMTYPE_INT);
  EXPECT_EQ(info.number.unit, JX_CSS_UNIT_PX);
  EXPECT_EQ(info.number.value, 5);
}

// The packed-code printers used to report "nothing printed" after printing.
TEST(CSSAlign, PackedCodes) {
  // Each table is indexed by two bits of the code; the last entry is what the unused value 3 falls
  // back to.
  const char* horizontal[4] = {"left", "center", "right", "left"};
  const char* vertical[4] = {"top", "middle", "bottom", "middle"};
  for (unsigned code = 0; code < 16; ++code) {
    // The text already in h must survive, which shows that the printer appends.
    Jx_XString h(u"x "), v;
    EXPECT_EQ(_ToStrCSSValueTextAlignDefault(code, h, nullptr, -1, 0, 0), 1);
    EXPECT_EQ(_ToStrCSSValueVertAlignDefault(code, v, nullptr, -1, 0, 0), 1);
    // Bits 2 and 3 hold the horizontal side and bits 0 and 1 the vertical one: code 9 is "right"
    // and "middle".
    EXPECT_EQ(h.ToUtf8(), std::string("x ") + horizontal[(code >> 2) & 3]);
    EXPECT_EQ(v.ToUtf8(), vertical[code & 3]);
  }
}

}  // namespace
