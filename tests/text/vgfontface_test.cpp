/*
 * Checks font faces and the text layouts they build against two references, HarfBuzz for advances
 * and FreeType for coverage bitmaps. Most tests take a face from the shared table, ask it for a
 * layout, then go from a character through the character map to its item, and from the item to its
 * run and glyph image. The face table outlives a single test, so tests that count layouts tag them
 * with the address of a local variable as owner and remove them by that tag. Tearing down the
 * table invalidates earlier face pointers, so a face has to be fetched again afterwards.
 */
#include "text/jx_vgfontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "text/jx_fontmanager.h"
#include "text/jx_skiafontface.h"
#include "text_test_util.h"

namespace {

// HarfBuzz and FreeType open this file directly, while the faces look the font up by family name.
// The width and bitmap comparisons hold only if both ways lead to the same font.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A negative height is the em size in pixels, so the default of -16 matches the em of 16 given to
// HarfBuzz and FreeType below.
Jx_VGFontFace* Face(const char16_t* names, int height = -16, int flags = 0) {
  return Jx_VGFontFace::GetFontFace(Jx_VGFontInfo(Jx_XString(names), height, flags));
}

Jx_VGFontFace* Sans() { return Face(u"DejaVu Sans"); }

// The length is passed explicitly, so a text with an embedded NUL reaches the layout whole. The
// result is null for empty text or a face without a font.
Jx_TextLayoutPtr Layout(Jx_VGFontFace* face, std::u16string_view text, int letter = 0, int word = 0, int tab = 0,
                        int rtl = 0, const void* owner = nullptr) {
  return face->GetTextLayout(text.data(), static_cast<int>(text.size()), letter, word, tab, rtl, owner);
}

int Width(const Jx_GlyphItem& item) { return item.m_Rect.right - item.m_Rect.left; }

// HarfBuzz's own whole-pixel advances of the text in a font file at an em
// size, independent of the code under test.
std::vector<int> HbAdvances(const char* file, int em, std::u16string_view text) {
  // Each create call returns a reference that this function owns and gives back at the end.
  hb_blob_t* blob = hb_blob_create_from_file(file);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_ot_font_set_funcs(font);
  // Positions come out in the units of this scale. With 64 units to a pixel, an advance of 627 is
  // 9.8 pixels and rounds to 10 below.
  hb_font_set_scale(font, em * 64, em * 64);
  hb_buffer_t* buf = hb_buffer_create();
  // An item length of -1 means up to the end of the text.
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0, -1);
  // Shaping needs a direction and a script, and this derives them from the buffer's contents.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<int> out;
  // Each glyph is rounded on its own, not the running sum, because the layout is expected to give
  // every item a whole-pixel width.
  for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<int>(std::lround(pos[i].x_advance / 64.0)));
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// Every item covers the characters the map gives it, and every character
// has an item.
void ExpectConsistent(const TextLayout& layout) {
  const Jx_TextLayoutItems& items = layout.m_Items;
  // A failed ASSERT leaves only this function, and the calling test goes on. The bounds are
  // asserted rather than expected because the lines after them index with the checked values.
  ASSERT_EQ(items.m_aCharItems.size(), static_cast<size_t>(layout.m_strText.GetLength()));
  for (size_t i = 0; i < items.m_aCharItems.size(); ++i) {
    const int32_t k = items.m_aCharItems[i];
    ASSERT_GE(k, 0) << i;
    ASSERT_LT(static_cast<size_t>(k), items.m_aItems.size());
    const Jx_GlyphItem& item = items.m_aItems[static_cast<size_t>(k)];
    EXPECT_LE(item.m_nFirstChar, static_cast<int32_t>(i));
    EXPECT_GE(item.m_nLastChar, static_cast<int32_t>(i));
  }
  for (size_t k = 0; k < items.m_aItems.size(); ++k) {
    const Jx_GlyphItem& item = items.m_aItems[k];
    EXPECT_LE(item.m_Rect.left, item.m_Rect.right);
    EXPECT_LE(item.m_Rect.top, item.m_Rect.bottom);
    // Blank items such as spaces need an image record too; only its bits may be null.
    EXPECT_NE(layout.GetGlyphImage(static_cast<int>(k)), nullptr);
  }
  for (const Jx_TextLayoutRun& run : layout.m_aRuns) {
    // The limit keeps each glyph index within a run representable in 16 bits. The log clusters
    // have one entry per character of the run, however many glyphs it has.
    EXPECT_LE(run.m_aGlyphs.size(), 0xFFFFu);
    EXPECT_EQ(run.m_aLogClusters.size(), static_cast<size_t>(run.m_nLength));
  }
}

TEST(VGFontFaceTest, FaceTableAndFonts) {
  EXPECT_EQ(Jx_VGFontFace::GetFontFace(Jx_VGFontInfo()), nullptr);
  Jx_VGFontFace* sans = Sans();
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(Sans(), sans);
  EXPECT_NE(Face(u"DejaVu Sans", -17), sans);
  EXPECT_NE(Face(u"DejaVu Sans", -16, JX_FONT_BOLD), sans);
  // A font information still in points finds the face of its pixel height.
  Jx_VGFontInfo points(Jx_XString(u"DejaVu Sans"), -16, 0);
  // Set after construction, so the positive point value reaches the face lookup unconverted.
  points.m_nHeight = 12;
  EXPECT_EQ(Jx_VGFontFace::GetFontFace(points), Face(u"DejaVu Sans", Jx_VGFontInfo::GetFontHeight(12)));

  // An unknown or empty family still gets a usable font. Only the huge height leaves a face
  // without one, and even then the face itself is not null.
  struct Case {
    const char16_t* names;
    int height;
    bool hasFont;
  } cases[] = {
      {u"DejaVu Sans", -16, true},      {u"\"DejaVu Sans\", Arial", -16, true},
      {u"No Such Family 42", -16, true}, {u"", -16, true},
      {u"DejaVu Sans", -1, true},       {u"DejaVu Sans", -100000, false},
  };
  for (const Case& c : cases) {
    Jx_VGFontFace* face = Face(c.names, c.height);
    ASSERT_NE(face, nullptr) << Jx_XString(c.names).ToUtf8();
    EXPECT_EQ(face->HasFont(), c.hasFont) << Jx_XString(c.names).ToUtf8();
    if (!c.hasFont) {
      EXPECT_EQ(Layout(face, u"abc"), nullptr);
      continue;
    }
    EXPECT_EQ(face->m_nHeight, face->m_nAscent + face->m_nDescent);
    // Internal leading is the cell height less the em size. The height is a negative em, so adding
    // it subtracts: a cell of 19 at -16 gives 3.
    EXPECT_EQ(face->m_nInternalLeading, face->m_nHeight + c.height);
    EXPECT_GT(face->m_nMaxCharWidth, 0);
  }
}

TEST(VGFontFaceTest, LayoutIdentitySharingAndRemoval) {
  Jx_VGFontFace* face = Sans();
  int ownerA = 0, ownerB = 0;
  Jx_TextLayoutPtr base = Layout(face, u"a\tb", 0, 0, 4, 0, &ownerA);
  ASSERT_NE(base, nullptr);
  // The flag shared tells whether the request must return the very object in base. A different tab
  // size still does, so the tab size of the first request stays in force; direction, spacings,
  // owner and text each make a new layout.
  struct Case {
    const char16_t* text;
    int letter, word, tab, rtl;
    const void* owner;
    bool shared;
  } cases[] = {
      {u"a\tb", 0, 0, 4, 0, &ownerA, true},  {u"a\tb", 0, 0, 8, 0, &ownerA, true},
      {u"a\tb", 0, 0, 4, 1, &ownerA, false}, {u"a\tb", 0, 0, 4, 0, &ownerB, false},
      {u"a\tb", 1, 0, 4, 0, &ownerA, false}, {u"a\tb", 0, 1, 4, 0, &ownerA, false},
      {u"a\tc", 0, 0, 4, 0, &ownerA, false},
  };
  for (const Case& c : cases) {
    Jx_TextLayoutPtr l = Layout(face, c.text, c.letter, c.word, c.tab, c.rtl, c.owner);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l.Get() == base.Get(), c.shared) << c.tab << c.rtl << c.letter << c.word;
  }
  // The identity is the requested characters only.
  EXPECT_EQ(face->GetTextLayout(u"a\tbc", 3, 0, 0, 4, 0, &ownerA).Get(), base.Get());
  // This request also stores a new layout for A, which the removal count further down includes.
  EXPECT_NE(face->GetTextLayout(u"a\tbc", 4, 0, 0, 4, 0, &ownerA).Get(), base.Get());
  EXPECT_EQ(face->GetTextLayoutItems(Jx_XString(u"a\tb"), 0, 0, 4, 0, &ownerA).Get(), base.Get());

  // Removal ignores the tab size; holders keep their layout.
  EXPECT_EQ(face->RemoveTextLayout(Jx_XString(u"a\tb"), 0, 0, 99, 0, &ownerA), 1);
  EXPECT_EQ(face->RemoveTextLayout(Jx_XString(u"a\tb"), 0, 0, 4, 0, &ownerA), 0);
  // The stored text has the TAB already replaced by a space, although lookups still use the text
  // as requested.
  EXPECT_EQ(base->m_strText.ToUtf8(), "a b");
  EXPECT_NE(Layout(face, u"a\tb", 0, 0, 4, 0, &ownerA).Get(), base.Get());
  // Left for A: "a\tb" (new), rtl 1, letter 1, word 1, "a\tc", the prefix.
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&ownerA), 6);
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&ownerB), 1);
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&ownerA), 0);
}

TEST(VGFontFaceTest, ItemWidthsWithSpacingAndTabs) {
  Jx_VGFontFace* face = Sans();
  // Shaped as laid out: the TAB became a space.
  const std::vector<int> adv = HbAdvances(kDejaVuSans, 16, u"ab c d");
  ASSERT_EQ(adv.size(), 6u);
  struct Case {
    int letter, word, tab;
  } cases[] = {{0, 0, 4}, {3, 5, 4}, {-2, 7, 1}, {1, 0, 1000}};
  for (const Case& c : cases) {
    Jx_TextLayoutPtr l = Layout(face, u"ab c\td", c.letter, c.word, c.tab);
    ASSERT_NE(l, nullptr);
    const auto& items = l->m_Items.m_aItems;
    ASSERT_EQ(items.size(), 6u);
    // A TAB is as wide as its count of spaces, plus letter spacing once and no word spacing. With
    // a space of 5 pixels, a tab of 4 and letter spacing of 3, that is 4 * 5 + 3 = 23. A tab size
    // of 1 gives one space.
    const int tabWidth = c.tab > 1 ? c.tab * adv[4] + c.letter : adv[4] + c.letter;
    // Word spacing goes only to the real space at index 2, on top of its letter spacing.
    const int expected[] = {adv[0] + c.letter, adv[1] + c.letter,     adv[2] + c.letter + c.word,
                            adv[3] + c.letter, tabWidth, adv[5] + c.letter};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Width(items[i]), expected[i]) << "letter " << c.letter << " tab " << c.tab << " item " << i;
      EXPECT_EQ(items[i].m_Rect.bottom - items[i].m_Rect.top, face->m_nHeight);
    }
    ExpectConsistent(*l);
  }
}

TEST(VGFontFaceTest, MixedDirectionsRunsVisualOrderAndCharacterMap) {
  Jx_VGFontFace* face = Sans();
  // Latin, Hebrew, digits, Arabic.
  const std::u16string text = u"ab \u05E9\u05DC\u05D5\u05DD 12 \u0645\u0631\u062D\u0628\u0627";
  // Offsets of each word's first character: "ab " takes 0 to 2, the Hebrew word 3 to 6, the digits
  // 8 and 9, and the Arabic word 11 to 15.
  const size_t hebrew = 3, digits = 8, arabic = 11;
  for (int rtl : {0, 1}) {
    Jx_TextLayoutPtr l = Layout(face, text, 0, 0, 0, rtl);
    ASSERT_NE(l, nullptr);
    ExpectConsistent(*l);
    // Items are stored from left to right as displayed, so comparing two map values compares
    // screen positions.
    const auto& map = l->m_Items.m_aCharItems;
    const auto& items = l->m_Items.m_aItems;
    // Right to left inside the Hebrew and Arabic words, left to right
    // inside the digits and the Latin letters.
    EXPECT_GT(map[hebrew], map[hebrew + 3]);
    EXPECT_GT(map[arabic], map[arabic + 4]);
    EXPECT_LT(map[digits], map[digits + 1]);
    EXPECT_LT(map[0], map[1]);
    // The Arabic word stands left of the digits, which stand left of the
    // Hebrew word; the Latin letters are first (left to right) or last.
    EXPECT_LT(map[arabic + 4], map[digits]);
    EXPECT_LT(map[digits + 1], map[hebrew + 3]);
    if (rtl) EXPECT_GT(map[0], map[hebrew]);
    else EXPECT_LT(map[1], map[arabic + 4]);
    EXPECT_TRUE(items[static_cast<size_t>(map[hebrew])].m_bRtl);
    EXPECT_FALSE(items[static_cast<size_t>(map[digits])].m_bRtl);
    // The Arabic run is shaped with a font that has Arabic.
    const Jx_TextLayoutRun& run = l->m_aRuns[static_cast<size_t>(items[static_cast<size_t>(map[arabic])].m_nRun)];
    // An odd bidi level means right to left.
    EXPECT_EQ(run.m_nLevel & 1, 1);
    ASSERT_NE(run.m_pTypeface, nullptr);
    EXPECT_TRUE(run.m_pTypeface->HasGlyph(0x0645));
    // Glyph 0 is the font's missing-glyph shape, so none may appear here.
    for (uint32_t g : run.m_aGlyphs) EXPECT_NE(g, 0u);
    // Visual order of the runs is a permutation with its inverse.
    for (size_t v = 0; v < l->m_aVisualToLogical.size(); ++v)
      EXPECT_EQ(l->m_aLogicalToVisual[static_cast<size_t>(l->m_aVisualToLogical[v])], static_cast<int32_t>(v));
  }
}

TEST(VGFontFaceTest, ClusterKeys) {
  Jx_VGFontFace* face = Sans();
  // One, two and three glyphs: a letter, and a letter with one and two
  // combining marks that have no precomposed form.
  Jx_TextLayoutPtr l = Layout(face, u"q q\u0301 q\u0301\u0323");
  ASSERT_NE(l, nullptr);
  const auto& items = l->m_Items.m_aItems;
  const auto& map = l->m_Items.m_aCharItems;
  const Jx_GlyphItem& one = items[static_cast<size_t>(map[0])];
  const Jx_GlyphItem& two = items[static_cast<size_t>(map[2])];
  const Jx_GlyphItem& three = items[static_cast<size_t>(map[5])];
  ASSERT_EQ(one.m_nGlyphCount, 1);
  ASSERT_EQ(two.m_nGlyphCount, 2);
  ASSERT_EQ(three.m_nGlyphCount, 3);
  EXPECT_EQ(two.m_nLastChar, 3);
  // First-glyph indices count from the start of the item's run, and all three clusters are looked
  // up in run 0.
  const auto& g = l->m_aRuns[0].m_aGlyphs;
  const uint32_t q = g[static_cast<size_t>(one.m_nFirstGlyph)];
  // A single glyph is keyed by character and glyph: q is 0x71, so with glyph 0x54 the key is
  // 0x00710054.
  EXPECT_EQ(one.m_nClusterKey, (uint32_t{'q'} << 16) | q);
  const uint32_t* g2 = &g[static_cast<size_t>(two.m_nFirstGlyph)];
  EXPECT_EQ(two.m_nClusterKey, (g2[0] << 16) | g2[1]);
  const uint32_t* g3 = &g[static_cast<size_t>(three.m_nFirstGlyph)];
  // Three glyphs keep only their low bytes, and the lowest byte of the key stays zero. Glyphs
  // 0x54, 0x2C1 and 0x2D4 would give 0x54C1D400.
  EXPECT_EQ(three.m_nClusterKey, ((g3[0] & 0xFF) << 24) | ((g3[1] & 0xFF) << 16) | ((g3[2] & 0xFF) << 8));
  // Equal keys share one record, across layouts too.
  Jx_TextLayoutPtr again = Layout(face, u"xq");
  EXPECT_EQ(again->GetGlyphImage(1), l->GetGlyphImage(map[0]));
  EXPECT_EQ(l->GetGlyphImage(-1), nullptr);
  EXPECT_EQ(l->GetGlyphImage(static_cast<int>(items.size())), nullptr);
}

TEST(VGFontFaceTest, FallbackFontsAndMissingCharacters) {
  Jx_VGFontFace* face = Sans();
  // Hangul is not in the face's font: shaping falls back to one that has it.
  Jx_TextLayoutPtr hangul = Layout(face, u"a\uAC00");
  ASSERT_NE(hangul, nullptr);
  const Jx_GlyphItem& item = hangul->m_Items.m_aItems[1];
  const Jx_TextLayoutRun& run = hangul->m_aRuns[static_cast<size_t>(item.m_nRun)];
  ASSERT_NE(run.m_pTypeface, nullptr);
  EXPECT_TRUE(run.m_pTypeface->HasGlyph(0xAC00));
  // The letter before it stays in a run of its own with a font that lacks Hangul, so fallback
  // applies per run and not to the whole layout.
  EXPECT_FALSE(hangul->m_aRuns[0].m_pTypeface->HasGlyph(0xAC00));
  // The first step takes the family the measuring side offers.
  const std::string offered =
      Jx_SkiaFontFace::GetFallbackFontFaceName(0xAC00, Jx_VGFontInfo(Jx_XString(u"DejaVu Sans"), -16, 0)).ToUtf8();
  EXPECT_NE(std::find(run.m_pTypeface->families.begin(), run.m_pTypeface->families.end(), offered),
            run.m_pTypeface->families.end())
      << offered;
  EXPECT_NE(run.m_aGlyphs[static_cast<size_t>(item.m_nFirstGlyph)], 0u);
  ASSERT_NE(item.m_pImage, nullptr);
  EXPECT_NE(item.m_pImage->m_pBits, nullptr);
  EXPECT_GT(Width(item), 0);

  // No installed font has an unassigned code point: the layout still
  // builds, and its image is the face's missing-glyph shape in 65 levels.
  Jx_TextLayoutPtr none = Layout(face, u"\u0378");
  ASSERT_NE(none, nullptr);
  ExpectConsistent(*none);
  const Jx_GlyphItem& missing = none->m_Items.m_aItems[0];
  EXPECT_EQ(none->m_aRuns[0].m_aGlyphs[0], 0u);
  const Jx_GlyphImage* image = none->GetGlyphImage(0);
  ASSERT_NE(image, nullptr);
  // A missing character takes its width and height from the image record, not from a shaped
  // advance and the face's height.
  EXPECT_EQ(Width(missing), image->m_nCellIncX);
  EXPECT_EQ(missing.m_Rect.bottom, static_cast<int32_t>(image->m_nBlackBoxY));
  ASSERT_NE(image->m_pBits, nullptr);
  for (uint32_t y = 0; y < image->m_nBlackBoxY; ++y)
    for (uint32_t x = 0; x < image->m_nBlackBoxX; ++x) {
      const int v = image->m_pBits[y * static_cast<uint32_t>(image->m_nStride) + x];
      // Both ways of scaling levels 0 to 64 to a byte pass: times four gives multiples of 4, and n
      // * 255 / 64 cut to a whole number gives 4n - 1, so level 1 is 3 and level 64 is 255.
      EXPECT_TRUE(v % 4 == 0 || v % 4 == 3) << v;
    }
}

TEST(VGFontFaceTest, CoverageBitmapIsFreeTypesRendering) {
  Jx_VGFontFace* face = Sans();
  Jx_TextLayoutPtr l = Layout(face, u"g");
  ASSERT_NE(l, nullptr);
  const Jx_GlyphImage* image = l->GetGlyphImage(0);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->m_pBits, nullptr);
  EXPECT_EQ(image->m_nStride % 4, 0);
  // The bitmap is as tall as the whole line cell, not just the ink, with the baseline m_nAscent
  // rows below its top.
  EXPECT_EQ(image->m_nBlackBoxY, static_cast<uint32_t>(face->m_nHeight));
  EXPECT_EQ(image->m_nOriginY, face->m_nAscent);

  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face ft = nullptr;
  ASSERT_EQ(FT_New_Face(lib, kDejaVuSans, 0, &ft), 0);
  FT_Set_Pixel_Sizes(ft, 0, 16);
  // Hinting and embedded bitmaps are off because either would change the coverage values compared
  // below.
  ASSERT_EQ(FT_Load_Char(ft, 'g', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
  const FT_Bitmap& bm = ft->glyph->bitmap;
  const int x0 = ft->glyph->bitmap_left;
  // FreeType's bitmap_top counts up from the baseline while image rows count down from the cell's
  // top. With an ascent of 15 and a top of 9, the ink starts at row 6.
  const int y0 = image->m_nOriginY - ft->glyph->bitmap_top;
  int inked = 0;
  for (int y = 0; y < static_cast<int>(image->m_nBlackBoxY); ++y)
    for (int x = 0; x < static_cast<int>(image->m_nBlackBoxX); ++x) {
      const int fx = x - x0, fy = y - y0;
      const bool inside = fx >= 0 && fy >= 0 && fx < static_cast<int>(bm.width) && fy < static_cast<int>(bm.rows);
      // Pixels outside FreeType's tight box must be zero in the larger image.
      const int expected = inside ? bm.buffer[fy * bm.pitch + fx] : 0;
      EXPECT_EQ(image->m_pBits[y * image->m_nStride + x], expected) << x << "," << y;
      inked += expected > 0;
    }
  // Keeps the comparison from passing on two blank bitmaps.
  EXPECT_GT(inked, 10);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

TEST(VGFontFaceTest, BadInput) {
  Jx_VGFontFace* face = Sans();
  int owner = 0;
  EXPECT_EQ(Layout(face, u""), nullptr);
  EXPECT_EQ(face->GetTextLayout(nullptr, 3, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(face->GetTextLayout(u"abc", -1, 0, 0, 0, 0, nullptr), nullptr);
  // Embedded NUL, control characters, unpaired surrogates and extreme spacings must each still
  // give a layout whose rectangles are not inverted.
  struct Case {
    std::u16string text;
    int letter, word, tab, rtl;
  } cases[] = {
      {std::u16string(u"a\0b", 3), 0, 0, 0, 0},
      {u"\x01\x1F\x7F\x85\r\n\t", 0, 0, 0, 1},
      {u"\xD800x\xDC00\xDBFF", 0, 0, 4, 0},
      {u"a b\tc", INT32_MAX, INT32_MAX, 1000, 0},
      {u"a b\tc", INT32_MIN, INT32_MIN, 1000, 1},
      {u"\u05D0 \t\u05D1", INT32_MAX - 1, 1, 0, 0x1F},
  };
  for (const Case& c : cases) {
    Jx_TextLayoutPtr l = Layout(face, c.text, c.letter, c.word, c.tab, c.rtl, &owner);
    ASSERT_NE(l, nullptr);
    ExpectConsistent(*l);
  }
  // Line breaks take no width.
  Jx_TextLayoutPtr breaks = Layout(face, u"a\r\nb", 5, 5, 0, 0, &owner);
  ASSERT_NE(breaks, nullptr);
  // Zero even though letter and word spacing are both 5, so spacing is not added to CR or LF.
  EXPECT_EQ(Width(breaks->m_Items.m_aItems[1]), 0);
  EXPECT_EQ(Width(breaks->m_Items.m_aItems[2]), 0);

  // A paragraph of a megabyte: runs are cut so that their log clusters
  // hold every glyph.
  std::u16string big;
  while (big.size() < 512 * 1024) big += u"abc \u05E9\u05DC\u05D5\u05DD 123 \u0645\u0631\u062D\u0628\u0627 ";
  Jx_TextLayoutPtr l = Layout(face, big, 1, 1, 4, 1, &owner);
  ASSERT_NE(l, nullptr);
  ExpectConsistent(*l);
  // Six table cases, the line-break text and the big paragraph make 8; the rejected requests at
  // the top stored nothing.
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&owner), 8);
}

// Freeing the font manager destroys every face with its layouts and glyph
// images; faces made afterwards start empty and work.
TEST(VGFontFaceTest, FreeFontManagerEmptiesTheFaceTable) {
  int owner = 0;
  // Mixes Hebrew, Hangul and an unassigned character, so fallback fonts and a missing-glyph image
  // exist when the table is torn down. The returned layout is a temporary, released before that.
  ASSERT_NE(Layout(Sans(), u"a\u05D0\uAC00\u0378", 0, 0, 0, 1, &owner), nullptr);
  ASSERT_NE(Layout(Face(u"DejaVu Serif"), u"x", 0, 0, 0, 0, &owner), nullptr);
  Jx_VGFontFace::FreeFontManager();
  Jx_VGFontFace* face = Sans();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&owner), 0);
  Jx_TextLayoutPtr again = Layout(face, u"a\u05D0", 0, 0, 0, 1, &owner);
  ASSERT_NE(again, nullptr);
  ExpectConsistent(*again);
  EXPECT_EQ(face->RemoveOwnerTextLayouts(&owner), 1);
}

// The pre-render thread draws from a layout while its owner, on another
// thread, removes and rebuilds its layouts.
TEST(VGFontFaceTest, DrawingWhileTheOwnerRemoves) {
  Jx_VGFontFace* face = Sans();
  int owner = 0;
  const std::u16string text = u"abc \u05E9\u05DC\u05D5\u05DD 123";
  Jx_TextLayoutPtr held = Layout(face, text, 0, 0, 0, 1, &owner);
  ASSERT_NE(held, nullptr);
  // Counts the owner's finished rounds; the drawer stops once it reads 200.
  std::atomic<int> round{0};
  // The thread's own reference, taken before it starts.
  std::thread drawer([&, mine = held]() mutable {
    int64_t sum = 0;
    while (round.load() < 200) {
      for (size_t i = 0; i < mine->m_Items.m_aItems.size(); ++i) {
        const Jx_GlyphImage* image = mine->GetGlyphImage(static_cast<int>(i));
        if (image && image->m_pBits) sum += image->m_pBits[0] + image->m_nCellIncX;
      }
      // Asks under the same owner, so it may get the layout the owner just rebuilt or store one
      // itself. Assigning it drops the previous reference, which may be the last.
      Jx_TextLayoutPtr fresh = face->GetTextLayoutItems(Jx_XString(text.c_str()), 0, 0, 0, 1, &owner);
      if (fresh) mine = fresh;
    }
    EXPECT_GE(sum, 0);
  });
  // Without this reference, a removed layout lives only as long as the drawer holds it.
  held = nullptr;
  for (int i = 0; i < 200; ++i) {
    face->RemoveOwnerTextLayouts(&owner);
    Layout(face, text, 0, 0, 0, 1, &owner);
    round.fetch_add(1);
  }
  // Join first: the drawer uses these locals by reference and may store a layout after the loop's
  // last removal, which the next line then clears.
  drawer.join();
  face->RemoveOwnerTextLayouts(&owner);
}

}  // namespace
