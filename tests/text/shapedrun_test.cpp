#include "text/jx_shapedrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/jx_renderglyphrun.h"
#include "text/jx_fontmanager.h"
#include "text/jx_skiafontface.h"
#include "text_test_util.h"

namespace {

Jx_VGFontInfo Sans() { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0); }

TEST(ShapedRunTest, BidiClassNames) {
  struct Case {
    uint32_t cp;
    const char* name;
    bool neutral;
  } cases[] = {
      {'a', "LTR", false},    {0x05D0, "RTL", false}, {0x0627, "AL", false},  {'1', "EN", false},
      {0x0661, "AN", false},  {'+', "ES", false},     {'$', "ET", false},     {',', "CS", false},
      {0x0301, "NSM", false}, {0x200D, "BN", false},  {'\n', "B", true},      {'\t', "S", true},
      {' ', "WS", true},      {'!', "ON", true},      {0x202A, "LRE", false}, {0x202B, "RLE", false},
      {0x202C, "PDF", false}, {0x202D, "LRO", false}, {0x202E, "RLO", false}, {0x2066, "LRI", false},
      {0x2067, "RLI", false}, {0x2068, "FSI", false}, {0x2069, "PDI", false},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetBidiClassName(c.cp), c.name) << std::hex << c.cp;
    EXPECT_EQ(IsNeutralBidiClass(GetBidiClassName(c.cp)), c.neutral) << std::hex << c.cp;
  }
}

TEST(ShapedRunTest, ReorderingForRightToLeftParagraphs) {
  std::vector<int32_t> levels{9};
  EXPECT_EQ(ReorderBidiText(Jx_XString(u""), &levels).GetLength(), 0);
  EXPECT_TRUE(levels.empty());

  const Jx_XString hebrew = ReorderBidiText(Jx_XString(u"\u05D0\u05D1\u05D2"), &levels);
  EXPECT_EQ(hebrew.View(), std::u16string_view(u"\u05D2\u05D1\u05D0"));
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 1, 1}));

  // Latin in a right-to-left paragraph keeps its order at level 2; the
  // levels are listed from the last logical character.
  const Jx_XString mixed = ReorderBidiText(Jx_XString(u"ab \u05D0"), &levels);
  EXPECT_EQ(mixed.View(), std::u16string_view(u"\u05D0 ab"));
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 1, 2, 2}));

  // Supplementary characters and lone surrogates keep their units.
  const std::u16string odd = u"a\U0001F600\xD800";
  EXPECT_EQ(ReorderBidiText(Jx_XString(odd), &levels).GetLength(), int(odd.size()));
}

TEST(ShapedRunTest, ItemisationByFaceAndDirection) {
  struct Case {
    const char* name;
    std::u16string text;
    bool rtl;
    std::vector<int> starts;
  } cases[] = {
      {"empty", u"", false, {}},
      {"latin", u"abc", false, {0}},
      // Every right-to-left character starts a run of its own.
      {"latin then hebrew", u"ab\u05D0\u05D1", false, {0, 2, 3}},
      {"hangul falls back", u"ab\uD55C\uAE00c", false, {0, 2, 4}},
      {"rtl hebrew", u"\u05D0\u05D1 \u05D2", true, {0}},
      // Mixed right-to-left: the Latin run at level 2 starts a new run.
      {"rtl with latin", u"\u05D0 ab", true, {0, 2}},
  };
  for (const Case& c : cases) {
    ShapedRunArray runs;
    ItemizeRuns(Jx_XString(c.text), Sans(), runs, c.rtl);
    std::vector<int> starts;
    for (int i = 0; i < runs.GetSize(); ++i) starts.push_back(runs[i].start);
    EXPECT_EQ(starts, c.starts) << c.name;
  }
  // The Hangul run has a face that has Hangul.
  ShapedRunArray runs;
  ItemizeRuns(Jx_XString(u"ab\uD55C"), Sans(), runs, false);
  ASSERT_EQ(runs.GetSize(), 2);
  EXPECT_NE(runs[0].face, runs[1].face);
  EXPECT_TRUE(runs[1].face->m_pTypeface->HasGlyph(0xD55C));
  // Right to left: a run opened by a space at level 1 takes the face of
  // the first strong character after it, here a fallback face for Hebrew.
  ShapedRunArray rtl;
  ItemizeRuns(Jx_XString(u"\u05D0 ab"), Jx_VGFontInfo(Jx_XString(u"Noto Sans CJK KR"), -16, 0), rtl, true);
  ASSERT_EQ(rtl.GetSize(), 2);
  EXPECT_EQ(rtl[1].start, 2);
  EXPECT_NE(rtl[1].face, rtl[0].face);
  EXPECT_TRUE(rtl[1].face->m_pTypeface->HasGlyph(0x05D0));
  // No face: nothing.
  ShapedRunArray none;
  ItemizeRuns(Jx_XString(u"abc"), Jx_VGFontInfo(), none, false);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(ShapedRunTest, PenRules) {
  struct Case {
    const char* name;
    char16_t unit;
    float w;
    int letter, word, tab;
    float origin;
    bool floorSpaces;
    float pen, expected;
  } cases[] = {
      {"tab to the next stop", u'\t', 4, 0, 0, 8, 0, false, 10, 32},
      {"tab with letter spacing", u'\t', 4, 1, 0, 8, 0, false, 10, 33},
      {"tab on a stop moves a whole stop", u'\t', 4, 0, 0, 8, 0, false, 32, 64},
      {"tab stops measured from the origin", u'\t', 4, 0, 0, 8, 6, false, 10, 26},
      {"tab size 0 advances as a space", u'\t', 4, 0, 0, 0, 0, false, 10, 14},
      {"tab without a space width", u'\t', 0, 0, 0, 8, 0, false, 10, 10},
      {"space with word spacing", u' ', 4.5f, 1, 2, 8, 0, false, 10, 17.5f},
      {"space floored", u' ', 4.5f, 0, 0, 8, 0, true, 10, 14},
      {"line feed does not move", u'\n', 7, 3, 0, 8, 0, false, 10, 10},
      {"letter", u'a', 7, 2, 5, 8, 0, false, 10, 19},
  };
  for (const Case& c : cases) {
    float pen = c.pen;
    JxAdvancePen(c.unit, c.w, c.letter, c.word, c.tab, c.origin, c.floorSpaces, pen);
    EXPECT_FLOAT_EQ(pen, c.expected) << c.name;
  }
}

TEST(ShapedRunTest, ShapingPlacesGlyphsAndSpacing) {
  ShapedRunArray plain, spaced;
  ItemizeRuns(Jx_XString(u"ab\uD55C"), Sans(), plain, false);
  ShapeRuns(Jx_XString(u"ab\uD55C"), Sans(), 0, 0, 8, 0, false, plain);
  ItemizeRuns(Jx_XString(u"ab\uD55C"), Sans(), spaced, false);
  ShapeRuns(Jx_XString(u"ab\uD55C"), Sans(), 3, 0, 8, 0, false, spaced);
  ASSERT_EQ(plain.GetSize(), 2);
  ASSERT_NE(plain[0].blob, nullptr);
  EXPECT_EQ(plain[0].blob->glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(plain[0].size, 16);
  EXPECT_FLOAT_EQ(plain[0].startX, 0);
  // Pens run on from run to run.
  EXPECT_FLOAT_EQ(plain[1].startX, plain[0].endX);
  EXPECT_GT(plain[1].endX, plain[1].startX);
  EXPECT_NEAR(spaced[1].endX - plain[1].endX, 9, 0.01);
  EXPECT_NE(plain[0].blob->glyphs[0].id, 0u);
  FreeShapedRunArray(&plain);
  EXPECT_EQ(plain.GetSize(), 0);
  FreeShapedRunArray(&plain);
}

}  // namespace
