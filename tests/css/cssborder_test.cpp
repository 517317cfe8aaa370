/*
 * Exercises the parsers and printers for a border line, a border of up to four lines, corner radii
 * and the line-style and box-type keywords. The first three tests parse each table row into a
 * record pre-filled with a byte pattern, compare the fields, and then pass the same record to the
 * matching printer. The printed text is a normalised form, so it can differ from the input in
 * case, spacing or dropped parts. The keyword test skips parsing and hands numeric codes straight
 * to the printers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "css/jx_cssborder.h"
#include "css_test_util.h"

namespace {

struct LineCase {
  const char* text;
  int result;
  // Zero both when no style word was read and for HIDDEN, which parses but prints as nothing: "1px
  // HIDDEN" comes back as "1px".
  int32_t style;
  int32_t width;  // px value when a width was read
  // nullptr skips the printing step; the refused rows use it.
  const char* printed;
};

TEST(CSSBorder, Lines) {
  const LineCase cases[] = {
      {"1px solid red", 1, JX_CSS_LINE_SOLID, 1, "1px solid red"},
      {"0px solid red", 1, JX_CSS_LINE_SOLID, 0, "0px solid red"},
      {"2PX DASHED #00FF00", 1, JX_CSS_LINE_DASHED, 2, "2px dashed #00ff00"},
      {"3px double", 1, JX_CSS_LINE_DOUBLE, 3, "3px double"},
      {"1px HIDDEN", 1, 0, 1, "1px"},
      {"1px none", 1, JX_CSS_LINE_NONE, 1, "1px none"},
      {"4px inset", 1, JX_CSS_LINE_INSET, 4, "4px inset"},
      {"1px red", 1, 0, 1, "1px red"},
      {"1px ridge blue", 1, JX_CSS_LINE_RIDGE, 1, "1px ridge blue"},
      {"solid 1px red", 0, 0, 0, nullptr},     // the width comes first
      {"0 solid red", 0, 0, 0, nullptr},       // and carries a unit
      {"2px dotted solid", 0, JX_CSS_LINE_DOTTED, 2, nullptr},  // "solid" is no colour
      {"1px solid red blue", 1, JX_CSS_LINE_SOLID, 1, "1px solid red"},  // a second colour is ignored
      {"", 0, 0, 0, nullptr},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_LINE_INFO info;
    // The pattern exposes a field the parser does not set: an int32_t would read 0x5A5A5A5A
    // instead of the expected 0. Filling by memset requires the record to stay plain data with no
    // owning members.
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(_ParseCSSValueLine(info, X(c.text), nullptr, -1, 0, 0), c.result);
    // Compared for refused rows too, since a failed parse keeps what it read before the fault:
    // "2px dotted solid" still holds DOTTED and 2.
    EXPECT_EQ(info.style, c.style);
    EXPECT_EQ(info.width.value, c.width);
    if (!c.printed) continue;
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueLine(info, out, nullptr, -1, 0, 0), 1);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSBorder, BordersSpreadOverSides) {
  struct BorderCase {
    const char* text;
    int result;
    // 0x1000 times the number of lines taken, so a fifth line still gives 0x4000, and a failed
    // parse gives 0.
    int32_t layout;
    // Two lines mirror onto the opposite sides and three copy right to left, but a single line
    // fills only the top: {1, 0, 0, 0}.
    int32_t widths[4];  // top, right, bottom, left
    const char* printed;
  };
  const BorderCase cases[] = {
      {"1px solid red", 1, 0x1000, {1, 0, 0, 0}, "1px solid red"},
      {"1px solid red,2px dashed blue", 1, 0x2000, {1, 2, 1, 2}, "1px solid red,2px dashed blue"},
      {"1px solid,2px solid,3px solid", 1, 0x3000, {1, 2, 3, 2}, "1px solid,2px solid,3px solid"},
      {"1px solid,2px solid,3px solid,4px solid,5px solid", 1, 0x4000, {1, 2, 3, 4},
       "1px solid,2px solid,3px solid,4px solid"},
      // A failing line leaves the layout unset; sides read before it stay.
      {"1px solid,solid 2px", 0, 0, {1, 0, 0, 0}, ""},
      {"", 0, 0, {0, 0, 0, 0}, ""},
  };
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_BORDER_INFO info;
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(_ParseCSSValueBorder(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.layout, c.layout);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(info.sides[s].width.value, c.widths[s]) << s;
    Jx_XString out;
    // Printing reports what it printed.
    EXPECT_EQ(_ToStrCSSValueBorder(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSBorder, Radii) {
  struct RadiusCase {
    const char* text;
    int result;
    // The low hex digit counts the radii before the slash and the next digit those after it: "4px
    // 8px / 2px" gives 0x12.
    int32_t flags;
    int32_t h[4];
    // Without a slash these copy the horizontal radii. An empty part after the slash leaves them
    // 0, although "4px" and "4px /  " share the flags 0x01.
    int32_t v[4];
    const char* printed;
  };
  const RadiusCase cases[] = {
      {"4px", 1, 0x01, {4, 4, 4, 4}, {4, 4, 4, 4}, "4px"},
      {"4px 8px / 2px", 1, 0x12, {4, 8, 4, 8}, {2, 2, 2, 2}, "4px 8px/2px"},
      {"1px 2px 3px", 1, 0x03, {1, 2, 3, 2}, {1, 2, 3, 2}, "1px 2px 3px"},
      {"1px 2px 3px 4px/5% 6%", 1, 0x24, {1, 2, 3, 4}, {5, 6, 5, 6}, "1px 2px 3px 4px/5% 6%"},
      {"4px /  ", 1, 0x01, {4, 4, 4, 4}, {0, 0, 0, 0}, "4px"},
      {" / 3px", 1, 0x10, {0, 0, 0, 0}, {3, 3, 3, 3}, "3px"},
      {"4", 0, 0, {4, 4, 4, 4}, {0, 0, 0, 0}, ""},
      {"-4px", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
      {"4px / 2", 0, 0x01, {4, 4, 4, 4}, {0, 0, 0, 0}, nullptr},
      {"normal", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
      {"4px x", 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
  };
  for (const RadiusCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_BORDERROUND_INFO info;
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(_ParseCSSValueBorderRound(info, X(c.text), nullptr, -1, 0, 0), c.result);
    // Only a successful parse has its fields compared, so the numbers in refused rows have no
    // effect.
    if (c.result) {
      EXPECT_EQ(info.flags, c.flags);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.horizontal[i].value, c.h[i]) << i;
        EXPECT_EQ(info.vertical[i].value, c.v[i]) << i;
      }
    }
    if (!c.printed) continue;
    if (!c.result) std::memset(&info, 0, sizeof(info));  // what a refused value leaves unprinted
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueBorderRound(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
  // One fractional value is stored as REAL and reaches the last horizontal corner as well as the
  // vertical set.
  JX_CSS_BORDERROUND_INFO real{};
  ASSERT_EQ(_ParseCSSValueBorderRound(real, X("2.5px"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(real.horizontal[3].type, JX_CSS_NUMTYPE_REAL);
  EXPECT_EQ(real.vertical[0].unit, JX_CSS_UNIT_PX);
}

TEST(CSSBorder, KeywordPrinters) {
  // Codes are matched whole, not as bit sets: 3 and 0x1001 combine two valid codes yet print
  // nothing, while 768, which is 512 + 256, is a keyword of its own.
  const std::pair<unsigned, const char*> styles[] = {
      {1, "solid"},  {2, "double"}, {4, "dotted"}, {32, "dashed"}, {256, "groove"},
      {512, "ridge"}, {768, "inset"}, {1024, "outset"}, {4096, "none"}, {0, ""}, {3, ""}, {0x1001, ""},
  };
  for (const auto& [code, word] : styles) {
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueLineStyle(code, out), word[0] ? 1 : 0) << code;
    EXPECT_EQ(out.ToUtf8(), word);
  }
  const std::pair<unsigned, const char*> boxes[] = {{1, "padding-box"}, {2, "border-box"}, {3, "content-box"},
                                                    {0, ""}, {4, ""}};
  for (const auto& [code, word] : boxes) {
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueBoxType(code, out), word[0] ? 1 : 0) << code;
    EXPECT_EQ(out.ToUtf8(), word);
  }
}

}  // namespace
