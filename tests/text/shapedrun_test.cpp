#include "text/jx_shapedrun.h"

#include <fribidi.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <cstring>
#include <string>

#include "render/jx_renderglyphrun.h"
#include "basic/jx_utf16.h"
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
      // Right-to-left letters make one run, whatever the base direction.
      {"latin then hebrew", u"ab\u05D0\u05D1", false, {0, 2}},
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
  // Right to left: the Hebrew letter falls back to a face that has it, in
  // a run of its own level.
  ShapedRunArray rtl;
  ItemizeRuns(Jx_XString(u"\u05D0 ab"), Jx_VGFontInfo(Jx_XString(u"Noto Sans CJK KR"), -16, 0), rtl, true);
  ASSERT_GE(rtl.GetSize(), 2);
  EXPECT_EQ(rtl[0].start, 0);
  EXPECT_EQ(rtl[0].level, 1);
  EXPECT_TRUE(rtl[0].face->m_pTypeface->HasGlyph(0x05D0));
  EXPECT_EQ(rtl.GetLast()->start, 2);
  EXPECT_EQ(rtl.GetLast()->level, 2);
  // No face: nothing.
  ShapedRunArray none;
  ItemizeRuns(Jx_XString(u"abc"), Jx_VGFontInfo(), none, false);
  EXPECT_EQ(none.GetSize(), 0);
}

// The glyph ids a text should show, in drawing order: FriBidi's levels
// and visual order on the base direction, each run of one level shaped
// whole by HarfBuzz in its own direction (the whole text as context).
std::vector<uint32_t> ReferenceGlyphs(const std::u16string& text, const Jx_VGFontInfo& font, bool rtl) {
  std::vector<FriBidiChar> cps;
  std::vector<unsigned> unitOf;
  std::vector<FriBidiCharType> types;
  for (size_t p = 0; p < text.size();) {
    int units = 1;
    const uint32_t cp = JxCodePointAt(text, p, &units);
    cps.push_back(cp);
    types.push_back(fribidi_get_bidi_type(cp));
    unitOf.push_back(static_cast<unsigned>(p));
    p += static_cast<size_t>(units);
  }
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(cps.size());
  std::vector<FriBidiBracketType> brackets(cps.size());
  for (size_t k = 0; k < cps.size(); ++k) brackets[k] = fribidi_get_bracket(cps[k]);
  std::vector<FriBidiLevel> levels(cps.size());
  FriBidiParType base = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  EXPECT_GT(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()), 0);
  std::vector<FriBidiLevel> logical = levels;
  std::vector<FriBidiStrIndex> map(cps.size());
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
  EXPECT_GT(fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), nullptr, map.data()),
            0);
  // Runs of one level, in the order their characters first appear
  // visually.
  std::vector<std::pair<size_t, size_t>> runs;
  std::vector<int> runOf(cps.size());
  for (size_t k = 0; k < cps.size(); ++k) {
    if (k == 0 || logical[k] != logical[k - 1]) runs.emplace_back(k, k);
    runs.back().second = k + 1;
    runOf[k] = static_cast<int>(runs.size()) - 1;
  }
  std::vector<int> order;
  for (FriBidiStrIndex v : map)
    if (order.empty() || order.back() != runOf[static_cast<size_t>(v)]) order.push_back(runOf[static_cast<size_t>(v)]);
  const Jx_SkiaFontFace* face = FaceCache::GetFace(font);
  std::vector<uint32_t> glyphs;
  for (int r : order) {
    const auto [from, to] = runs[static_cast<size_t>(r)];
    const unsigned start = unitOf[from];
    const unsigned end = to < cps.size() ? unitOf[to] : static_cast<unsigned>(text.size());
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), start,
                        static_cast<int>(end - start));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, (logical[from] & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(face->m_pTypeface->hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    for (unsigned i = 0; i < count; ++i) glyphs.push_back(info[i].codepoint);
    hb_buffer_destroy(buffer);
  }
  return glyphs;
}

// "In the name of God, the Most Gracious" with its vowel marks (kasra,
// sukun, fatha, shadda, superscript alef): marks on nearly every letter.
const std::u16string kMarkedArabic =
    u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u064E\u0651\u0647\u0650 "
    u"\u0627\u0644\u0631\u064E\u0651\u062D\u0652\u0645\u064E\u0670\u0646\u0650";

TEST(ShapedRunTest, BidiTextDrawsInFribidiOrderWithHarfBuzzGlyphs) {
  struct Case {
    const char* name;
    std::u16string text;
    bool rtl;  // the element's direction: the base level only
  } cases[] = {
      {"Arabic", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", false},
      {"Arabic, right to left", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", true},
      {"Arabic with a number", u"\u0639\u062F\u062F 123 \u0643\u062A\u0628", false},
      {"Arabic with a number, right to left", u"\u0639\u062F\u062F 123 \u0643\u062A\u0628", true},
      {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", false},
      {"Hebrew, right to left", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true},
      {"Arabic with vowel marks", kMarkedArabic, false},
      {"mixed", u"Hello \u05E9\u05DC\u05D5\u05DD world", false},
      {"mixed, right to left", u"abc \u0645\u0631\u062D\u0628\u0627 42!", true},
      {"mixed with brackets", u"name (\u0627\u0633\u0645) done", false},
      {"Latin, right to left", u"Hello world!", true},
  };
  for (const Case& c : cases) {
    ShapedRunArray runs;
    ItemizeRuns(Jx_XString(c.text), Sans(), runs, c.rtl);
    ShapeRuns(Jx_XString(c.text), Sans(), 0, 0, 8, 0, c.rtl, runs);
    std::vector<uint32_t> drawn;
    float pen = 0;
    for (int i = 0; i < runs.GetSize(); ++i) {
      // Pens run on from left to right in drawing order.
      EXPECT_FLOAT_EQ(runs[i].startX, pen) << c.name;
      pen = runs[i].endX;
      if (runs[i].blob)
        for (const Jx_RenderGlyph& g : runs[i].blob->glyphs) drawn.push_back(g.id);
    }
    EXPECT_TRUE(runs.m_bBidi) << c.name;
    EXPECT_EQ(drawn, ReferenceGlyphs(c.text, Sans(), c.rtl)) << c.name;
  }
  // Marks sit where a right-to-left base puts them whatever the base, and
  // letter spacing comes once per cluster, after a base and its marks:
  // every glyph keeps its offset from the first glyph of its cluster.
  const auto glyphsOf = [](bool rtl, int letterSpacing) {
    ShapedRunArray runs;
    ItemizeRuns(Jx_XString(kMarkedArabic), Sans(), runs, rtl);
    ShapeRuns(Jx_XString(kMarkedArabic), Sans(), letterSpacing, 0, 8, 0, rtl, runs);
    std::vector<std::pair<int, Jx_RenderGlyph>> glyphs;  // cluster, glyph
    for (int i = 0; i < runs.GetSize(); ++i)
      if (runs[i].blob)
        for (size_t g = 0; g < runs[i].blob->glyphs.size(); ++g)
          glyphs.emplace_back(runs[i].clusters[g], runs[i].blob->glyphs[g]);
    return glyphs;
  };
  const auto unset = glyphsOf(false, 0), set = glyphsOf(true, 0), spaced = glyphsOf(false, 3);
  ASSERT_EQ(unset.size(), set.size());
  ASSERT_EQ(unset.size(), spaced.size());
  int clusters = 0;
  for (size_t g = 0; g < unset.size(); ++g) {
    EXPECT_EQ(unset[g].first, set[g].first) << g;
    EXPECT_EQ(unset[g].second.id, set[g].second.id) << g;
    EXPECT_FLOAT_EQ(unset[g].second.x, set[g].second.x) << g;
    EXPECT_FLOAT_EQ(unset[g].second.y, set[g].second.y) << g;
    size_t first = g;
    while (first > 0 && unset[first - 1].first == unset[g].first) --first;
    if (first == g) ++clusters;
    EXPECT_NEAR(spaced[g].second.x - spaced[first].second.x, unset[g].second.x - unset[first].second.x, 1e-3) << g;
    EXPECT_FLOAT_EQ(spaced[g].second.y, unset[g].second.y) << g;
  }
  // Fifteen characters with their marks: fifteen clusters.
  EXPECT_EQ(clusters, 15);

  // Without a right-to-left character or base, no bidirectional pass.
  ShapedRunArray latin;
  ItemizeRuns(Jx_XString(u"Hello world, 123 \u4E16\u754C"), Sans(), latin, false);
  EXPECT_FALSE(latin.m_bBidi);
  EXPECT_FALSE(JxTextHasRtl(u"Hello \u4E16\u0E01", 8));
  EXPECT_TRUE(JxTextHasRtl(u"a\u200Fb", 3));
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

// Latin letters with marks that have no precomposed form (x with acute, q
// with dot below): letter spacing comes once per letter, after its mark,
// and the marks keep their places on either base (the text alone, or at
// level 2 of a right-to-left paragraph).
TEST(ShapedRunTest, LatinMarksKeepTheirBaseUnderSpacingOnEitherBase) {
  const Jx_XString text(u"x\u0301q\u0323y");
  const auto glyphsOf = [&](bool rtl, int letterSpacing, float* end) {
    ShapedRunArray runs;
    ItemizeRuns(text, Sans(), runs, rtl);
    ShapeRuns(text, Sans(), letterSpacing, 0, 8, 0, rtl, runs);
    std::vector<Jx_RenderGlyph> glyphs;
    for (int i = 0; i < runs.GetSize(); ++i)
      if (runs[i].blob) glyphs.insert(glyphs.end(), runs[i].blob->glyphs.begin(), runs[i].blob->glyphs.end());
    *end = runs.GetSize() ? runs.GetLast()->endX : 0;
    return glyphs;
  };
  float plainEnd = 0, spacedEnd = 0, rtlEnd = 0;
  const auto plain = glyphsOf(false, 0, &plainEnd), spaced = glyphsOf(false, 3, &spacedEnd),
             rtl = glyphsOf(true, 3, &rtlEnd);
  ASSERT_EQ(plain.size(), 5u);
  ASSERT_EQ(spaced.size(), 5u);
  ASSERT_EQ(rtl.size(), 5u);
  // Three letters, three spacings.
  EXPECT_NEAR(spacedEnd - plainEnd, 9, 1e-3);
  EXPECT_FLOAT_EQ(rtlEnd, spacedEnd);
  for (size_t mark : {1u, 3u}) {
    EXPECT_NEAR(spaced[mark].x - spaced[mark - 1].x, plain[mark].x - plain[mark - 1].x, 1e-3) << mark;
    EXPECT_FLOAT_EQ(spaced[mark].y, plain[mark].y) << mark;
  }
  for (size_t g = 0; g < spaced.size(); ++g) {
    EXPECT_EQ(rtl[g].id, spaced[g].id) << g;
    EXPECT_FLOAT_EQ(rtl[g].x, spaced[g].x) << g;
    EXPECT_FLOAT_EQ(rtl[g].y, spaced[g].y) << g;
  }
}

}  // namespace
