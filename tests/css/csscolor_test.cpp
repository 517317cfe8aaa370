/*
 * Checks the colour parser and printer over the rgb, hsl, hex and named forms, and the helper that
 * turns a hue into one channel. Table rows go from text to record to normalised text, and that
 * text then goes to a shared round-trip check. Separate tests cover the sheet reference, which
 * changes how a "#" text is judged, and records filled by hand for printer cases the parser does
 * not produce. A refused text may still leave values in the record, so the rows fix those as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_csscolor.h"
#include "css_test_util.h"
#include "sysutil/jx_namedcolor.h"

namespace {

struct ColorCase {
  const char* text;
  int result;
  // The top digit is the form: 1 rgb, 2 hsl, 4 name, 8 hex. 0x0100 marks an alpha. The last digit
  // marks reals (8, 4, 2, 1 for c1, c2, c3, alpha) and the one before it percentages (8, 4, 2 for
  // c1 to c3). So "hsla(120,50%,25%,0.5)" is 0x2000 + 0x0100 + 0x0060 + 0x0001 = 0x2161.
  uint32_t flags;
  int32_t c1, c2, c3, alpha;  // integers; reals are checked by their printed text
  const char* printed;
};

constexpr int32_t kReal = 0x7fffffff;  // component holds a float: not compared

TEST(CSSColor, ParsesAndPrintsEachForm) {
  // Looked up at run time so that the "red" rows follow the name table's order instead of fixing
  // an index here.
  const int red = Jx_SystemUtil::GetNamedColorIndex(u"red");
  const ColorCase cases[] = {
      {"rgb(255,0,0)", 1, 0x1000, 255, 0, 0, 255, "rgb(255,0,0)"},
      {"  rgb(1, 2, 3)", 1, 0x1000, 1, 2, 3, 255, "rgb(1,2,3)"},
      {"RGB(1,2,3)", 1, 0x1000, 1, 2, 3, 255, "rgb(1,2,3)"},
      {"rgba(255,0,0,0.5)", 1, 0x1101, 255, 0, 0, kReal, "rgba(255,0,0,0.50)"},
      {"RGBA(1,2,3,4)", 1, 0x1100, 1, 2, 3, 4, "rgba(1,2,3,4)"},
      {"rgb(50%,0,0)", 1, 0x1080, 50, 0, 0, 255, "rgb(50%,0,0)"},
      {"rgb(-5,0,0)", 1, 0x1000, 0, 0, 0, 255, "rgb(0,0,0)"},
      {"rgb(1.5,0,0)", 1, 0x1008, kReal, 0, 0, 255, "rgb(1.50,0,0)"},
      // A refused number list leaves every component at 255.
      {"rgb(a,b,c)", 1, 0x1000, 255, 255, 255, 255, "rgb(255,255,255)"},
      {"(1,2,3)", 1, 0x1000, 1, 2, 3, 255, "rgb(1,2,3)"},
      {"rgb(1)", 0, 0, -1, 0, 0, 0, ""},  // one argument character: read as a name
      {"#FF8000", 1, 0x8000, 0xff, 0x80, 0x00, 255, "#ff8000"},
      {"#abc", 1, 0x8000, 0xab, 255, 255, 255, "#abffff"},
      {"#12345", 1, 0x8000, 0x12, 0x34, 255, 255, "#1234ff"},
      {"#zz0000", 1, 0x8000, 0, 0, 0, 255, "#000000"},
      {"#FF800080", 0, 0, 0, 0, 0, 0, ""},
      {"red", 1, 0x4000, red, 0, 0, 0, "red"},
      {"RED", 1, 0x4000, red, 0, 0, 0, "red"},
      {"red ", 0, 0, -1, 0, 0, 0, ""},
      {"rebeccapurple", 0, 0, -1, 0, 0, 0, ""},
      {"hsl(120,50%,25%)", 1, 0x2060, 120, kReal, kReal, 255, "hsl(120,50%,25%)"},
      {"hsl(120.6,50%,25%)", 1, 0x2060, 121, kReal, kReal, 255, "hsl(121,50%,25%)"},
      {"hsl(120,0.5,0.25)", 1, 0x2006, 120, kReal, kReal, 255, "hsl(120,0.50,0.25)"},
      {"hsla(120,50%,25%,0.5)", 1, 0x2161, 120, kReal, kReal, kReal, "hsla(120,50%,25%,0.50)"},
      // A refused function name still fills the record.
      {"foo(1,2,3)", 0, 0, 1, 2, 3, 255, ""},
      {"Rgb(1,2,3)", 0, 0, 1, 2, 3, 255, ""},
      {"rgb(1,2,3", 0, 0, -1, 0, 0, 0, ""},
      {"rgb)1,2,3(", 0, 0, -1, 0, 0, 0, ""},
      {"ab", 0, 0, 0, 0, 0, 0, ""},
      {"", 0, 0, 0, 0, 0, 0, ""},
      {"rgb(\xe2\x82\x81,2,3)", 1, 0x1000, 255, 255, 255, 255, "rgb(255,255,255)"},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_COLOR_INFO info{};
    EXPECT_EQ(_ParseCSSValueColor(info, X(c.text), nullptr, -1, 0, 0), c.result);
    // Refused rows have flags 0 but differ in the rest: a failed name lookup leaves -1 in c1, "ab"
    // leaves zeros, and "foo(1,2,3)" leaves its numbers with alpha 255.
    EXPECT_EQ(info.flags, c.flags);
    const int32_t got[4] = {info.c1, info.c2, info.c3, info.alpha};
    const int32_t want[4] = {c.c1, c.c2, c.c3, c.alpha};
    for (int k = 0; k < 4; ++k) {
      if (want[k] != kReal) {
        EXPECT_EQ(got[k], want[k]) << "component " << k;
      }
    }
    // Starting from "old" proves that the printer replaces the output, and empties it when it
    // returns 0.
    Jx_XString out(u"old");
    EXPECT_EQ(_ToStrCSSValueColor(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    // Uses the printed text, not c.text, because the printer drops details of the input such as
    // the capitals in "RGB(1,2,3)".
    ExpectStableRoundTrip<JX_CSS_COLOR_INFO>(_ParseCSSValueColor, _ToStrCSSValueColor, c.printed);
  }
}

TEST(CSSColor, HashNameIsRefusedOnlyWithoutASheet) {
  JX_CSS_COLOR_INFO info{};
  EXPECT_EQ(_ParseCSSValueColor(info, X("#red"), nullptr, JX_CSS_SHEETREF_NONE, 0, 0), 0);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.c1, -1);
  // With a sheet the letters are read as (mostly invalid) hex digits.
  EXPECT_EQ(_ParseCSSValueColor(info, X("#red"), nullptr, -9, 0, 0), 1);
  EXPECT_EQ(info.flags, uint32_t{JX_CSS_COLOR_HEX});
  // Digits are read in pairs: in "re" the r counts as 0 and the e as 14, giving 0x0e. The lone "d"
  // makes no pair, so c2 stays 255.
  EXPECT_EQ(info.c1, 0x0e);
  EXPECT_EQ(info.c2, 255);
  // Real hex digits pass even with the no-sheet reference, so it is the letters of "#red" that get
  // it refused.
  EXPECT_EQ(_ParseCSSValueColor(info, X("#abc"), nullptr, JX_CSS_SHEETREF_NONE, 0, 0), 1);
}

TEST(CSSColor, ZeroUnitInsideANameIsNoName) {
  JX_CSS_COLOR_INFO info{};
  // The explicit length keeps the zero unit and the x in the string; stopping at the zero would
  // leave "red", which is a valid name.
  EXPECT_EQ(_ParseCSSValueColor(info, Jx_XString(u"red\0x", 5), nullptr, -1, 0, 0), 0);
  EXPECT_EQ(info.c1, -1);
}

TEST(CSSColor, PrinterFormsWithoutAParser) {
  struct Case {
    JX_CSS_COLOR_INFO info;
    int result;
    const char* printed;
  };
  // The parser refuses eight hex digits, so the hex form with alpha (0x8000 + 0x0100) can only be
  // reached by hand. 0x3000 sets the rgb and hsl bits together and matches neither form.
  const Case cases[] = {
      {{0x8100, 0x12, 0x34, 0x56, 0x78}, 1, "#12345678"},
      {{0x4000, 142, 0, 0, 0}, 0, ""},  // index outside the table
      {{0x4000, 0, 0, 0, 0}, 1, "aliceblue"},
      {{0x0000, 1, 2, 3, 4}, 0, ""},
      {{0x3000, 1, 2, 3, 4}, 0, ""},
  };
  for (const Case& c : cases) {
    JX_CSS_COLOR_INFO info = c.info;
    Jx_XString out(u"old");
    EXPECT_EQ(_ToStrCSSValueColor(info, out, nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSColor, HueToChannel) {
  struct Case {
    float p, q, t, want;
  };
  // The hue t is a fraction of a turn and wraps, so 1.1 acts as 0.1 and -0.25 as 0.75. The result
  // rises from p to q up to 1/6, holds q until 1/2, falls back until 2/3 and then stays at p. With
  // p = 0 and q = 1, t = 0.1 gives 6 * 0.1 = 0.6 and t = 0.6 gives (2/3 - 0.6) * 6 = 0.4.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f, 0.0f},   {0.0f, 1.0f, 0.1f, 0.6f},   {0.0f, 1.0f, 1.0f / 3, 1.0f},
      {0.0f, 1.0f, 0.6f, 0.4f},   {0.0f, 1.0f, 0.9f, 0.0f},   {0.2f, 0.8f, -0.25f, 0.2f},
      {0.0f, 1.0f, 1.1f, 0.6f},
  };
  for (const Case& c : cases) EXPECT_NEAR(_HUE2RGB(c.p, c.q, c.t), c.want, 1e-5f) << c.t;
}

}  // namespace
