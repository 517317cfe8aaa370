#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/jx_fontmanager.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text_test_util.h"

namespace {

std::string FileOf(const Jx_SkiaFontFace* face) {
  return face && face->m_pTypeface ? face->m_pTypeface->file : std::string();
}

// Makes a configuration of DejaVu Serif alone the current one; the one it
// replaced (referenced), or null when it could not be made.
FcConfig* UseSerifOnlyConfiguration() {
  FcConfig* system = FcConfigReference(FcConfigGetCurrent());
  FcConfig* serifOnly = FcConfigCreate();
  const auto* serif = reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  const bool made = FcConfigAppFontAddFile(serifOnly, serif) && FcConfigSetCurrent(serifOnly);
  FcConfigDestroy(serifOnly);
  if (made) return system;
  FcConfigDestroy(system);
  return nullptr;
}

Jx_VGFontInfo Font(const char16_t* faces, int height = -16, int flags = 0) {
  return Jx_VGFontInfo(Jx_XString(faces), height, flags);
}

TEST(SkiaFontFaceTest, NormalisedNamesKeepUnknownFamilies) {
  struct Case {
    const char16_t* list;
    const char16_t* expected;
  } cases[] = {
      {u"DejaVu Sans", u"DejaVu Sans"},
      {u"dejavu sans,NoSuchFamilyHere", u"DejaVu Sans,NoSuchFamilyHere"},
      {u"\"DejaVu Serif\", Noto Sans CJK KR", u"DejaVu Serif,Noto Sans CJK KR"},
      {u"NoSuchFamilyHere", u"NoSuchFamilyHere"},
      {u"DejaVu Sans Semibold", u"DejaVu Sans Semibold"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(Jx_XString(c.list), 0).ToUtf8(),
              Jx_XString(c.expected).ToUtf8())
        << Jx_XString(c.list).ToUtf8();
  // The font information carries the normalised list from construction.
  EXPECT_EQ(Font(u"dejavu sans").m_strNormalizedFaceName.ToUtf8(), "DejaVu Sans");
}

// Normalised lists are remembered; a new fontconfig configuration must not
// be answered from what the old one matched.
TEST(SkiaFontFaceTest, NormalisedNamesFollowTheFontconfigConfiguration) {
  const Jx_XString list(u"dejavu sans,dejavu serif");
  ASSERT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(list, 0).ToUtf8(), "DejaVu Sans,DejaVu Serif");
  ASSERT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(list, JX_FONT_BOLD).ToUtf8(), "DejaVu Sans,DejaVu Serif");

  FcConfig* system = UseSerifOnlyConfiguration();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(list, 0).ToUtf8(), "dejavu sans,DejaVu Serif");

  // Fonts added to the configuration in place count as a change too.
  FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  EXPECT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(list, 0).ToUtf8(), "DejaVu Sans,DejaVu Serif");

  FcConfigSetCurrent(system);
  FcConfigDestroy(system);
  EXPECT_EQ(Jx_SkiaFontFace::GetNormalizedFontFaceName(list, 0).ToUtf8(), "DejaVu Sans,DejaVu Serif");
}

// Family and character answers are remembered too, and likewise only for
// the configuration that gave them.
TEST(SkiaFontFaceTest, FamilyAndCharacterAnswersFollowTheFontconfigConfiguration) {
  const Jx_FontStyle regular;
  const auto fileOf = [](const Jx_FontMatch& m) { return m.typeface ? m.typeface->file : std::string(); };
  const Jx_FontMatch sans = JxFontMatchFamilyStyle("DejaVu Sans", regular);
  ASSERT_NE(fileOf(sans).find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_EQ(JxFontMatchFamilyStyle("DejaVu Sans", regular).typeface, sans.typeface);
  EXPECT_EQ(JxFontMatchFamilyStyle("DejaVu Sans", Jx_FontStyle{700, 5, 0}).family, "DejaVu Sans");
  ASSERT_NE(fileOf(JxFontMatchFamilyStyleCharacter("DejaVu Sans", regular, 'A')).find("DejaVuSans"), std::string::npos);

  FcConfig* system = UseSerifOnlyConfiguration();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(JxFontMatchFamilyStyle("DejaVu Sans", regular).typeface, nullptr);
  EXPECT_NE(fileOf(JxFontMatchAny("DejaVu Sans", regular)).find("DejaVuSerif.ttf"), std::string::npos);
  EXPECT_NE(fileOf(JxFontMatchFamilyStyleCharacter("DejaVu Sans", regular, 'A')).find("DejaVuSerif"),
            std::string::npos);

  // Fonts added in place count as a change too.
  FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  EXPECT_EQ(JxFontMatchFamilyStyle("DejaVu Sans", regular).typeface, sans.typeface);

  FcConfigSetCurrent(system);
  FcConfigDestroy(system);
  EXPECT_EQ(JxFontMatchFamilyStyle("DejaVu Sans", regular).typeface, sans.typeface);
}

TEST(SkiaFontFaceTest, FamiliesResolveThroughNamesSuffixesAndLastResort) {
  struct Case {
    const char16_t* list;
    int flags;
    const char* fileHas;  // empty: any typeface
    int minWeight;
  } cases[] = {
      {u"DejaVu Sans", 0, "DejaVuSans.ttf", 400},
      {u"DejaVu Sans", JX_FONT_BOLD, "DejaVuSans-Bold", 700},
      {u"DejaVu Serif", JX_FONT_ITALIC, "DejaVuSerif-Italic", 400},
      {u"Noto Sans CJK KR", 0, "NotoSansCJK", 400},
      // Unknown to the manager: retried without the suffix, in its style.
      {u"DejaVu Sans Semibold", 0, "DejaVuSans-Bold", 600},
      {u"DejaVu Serif Bold", 0, "DejaVuSerif-Bold", 700},
      // Weight and width words both count; the name is cut before the first.
      {u"DejaVu Serif Semibold Condensed", 0, "DejaVuSerifCondensed-Bold", 600},
      // Suffix styles carry on to the following names.
      {u"NoSuchFamily Bold,DejaVu Serif", 0, "DejaVuSerif-Bold", 700},
      // Nothing matches: the last-resort family, whatever stands for it.
      {u"NoSuchFamilyHere,AnotherMissingOne", 0, "", 0},
      {u"", 0, "", 0},
  };
  for (const Case& c : cases) {
    Jx_SkiaFontFace* face = FaceCache::GetFace(Font(c.list, -16, c.flags));
    ASSERT_NE(face, nullptr) << Jx_XString(c.list).ToUtf8();
    ASSERT_NE(face->m_pTypeface, nullptr) << Jx_XString(c.list).ToUtf8();
    EXPECT_NE(FileOf(face).find(c.fileHas), std::string::npos) << Jx_XString(c.list).ToUtf8() << " " << FileOf(face);
    EXPECT_GE(face->m_pTypeface->style.weight, c.minWeight) << Jx_XString(c.list).ToUtf8();
  }
}

TEST(SkiaFontFaceTest, LegacyFamiliesAreCaseSensitive) {
  EXPECT_NE(dynamic_cast<Jx_SkiaLegacyFontFace*>(FaceCache::GetFace(Font(u"Gulim"))), nullptr);
  EXPECT_NE(dynamic_cast<Jx_SkiaLegacyFontFace*>(FaceCache::GetFace(Font(u"\"New Gulim\""))), nullptr);
  EXPECT_NE(dynamic_cast<Jx_SkiaShapingFontFace*>(FaceCache::GetFace(Font(u"gulim"))), nullptr);
  // A legacy face still has a typeface to draw with.
  EXPECT_NE(FaceCache::GetFace(Font(u"Gulim"))->m_pTypeface, nullptr);
}

TEST(SkiaFontFaceTest, CacheKeysOnFaceListHeightAndFlags) {
  Jx_SkiaFontFace* a = FaceCache::GetFace(Font(u"DejaVu Sans", -20));
  EXPECT_EQ(FaceCache::GetFace(Font(u"DejaVu Sans", -20)), a);
  EXPECT_NE(FaceCache::GetFace(Font(u"DejaVu Sans", -21)), a);
  EXPECT_NE(FaceCache::GetFace(Font(u"DejaVu Sans", -20, JX_FONT_ITALIC)), a);
  // No face list at all: no face.
  EXPECT_EQ(FaceCache::GetFace(Jx_VGFontInfo()), nullptr);
  // An equal key keeps its face; the offered one stays the caller's.
  auto* offered = new Jx_SkiaShapingFontFace;
  EXPECT_FALSE(FaceCache::Insert(Font(u"DejaVu Sans", -20), offered));
  delete offered;
}

TEST(SkiaFontFaceTest, WeightPrecedenceOfFlags) {
  struct Case {
    uint32_t flags;
    int weight;
    int slant;
  } cases[] = {
      {0, 400, 0},           {JX_FONT_BOLD, 700, 0},          {0x0080 | 0x0200, 700, 0},
      {0x0200 | 0x0020, 900, 0}, {0x0020 | 0x0008, 500, 0},   {0x0008 | 0x0002, 300, 0},
      {0x0002 | 0x0100, 100, 0}, {0x0100 | 0x0040, 800, 0},   {0x0040 | 0x0004, 600, 0},
      {0x0004, 200, 0},      {0x0010, 400, 0},                {JX_FONT_ITALIC, 400, 2},
  };
  for (const Case& c : cases) {
    const Jx_FontStyle style = JxFontStyleFromFlags(c.flags);
    EXPECT_EQ(style.weight, c.weight) << std::hex << c.flags;
    EXPECT_EQ(style.slant, c.slant) << std::hex << c.flags;
    EXPECT_EQ(style.width, 5);
  }
}

TEST(SkiaFontFaceTest, MetricsScaleWithHeight) {
  Jx_SkiaFontFace* small = FaceCache::GetFace(Font(u"DejaVu Sans", -10));
  Jx_SkiaFontFace* large = FaceCache::GetFace(Font(u"DejaVu Sans", -40));
  ASSERT_TRUE(small && large);
  EXPECT_LT(small->m_Metrics.ascent, 0);
  EXPECT_GT(small->m_Metrics.descent, 0);
  EXPECT_GT(small->m_Metrics.capHeight, 0);
  EXPECT_NEAR(large->m_Metrics.ascent, 4 * small->m_Metrics.ascent, 0.01);
  int height = 0, ascent = 0, descent = 0, leading = -1;
  EXPECT_EQ(Jx_SkTextUtil::GetTextMetrics(Font(u"DejaVu Sans", -40), &height, &ascent, &descent, &leading), 1);
  EXPECT_EQ(ascent, static_cast<int>(-large->m_Metrics.ascent + 0.5f));
  EXPECT_EQ(height, ascent + descent);
  EXPECT_EQ(leading, static_cast<int>(ascent - large->m_Metrics.capHeight + 0.5f));
  // Size 0 and sizes past the table still open, without a value that is
  // not a number.
  for (int h : {0, -400})
    EXPECT_FALSE(std::isnan(FaceCache::GetFace(Font(u"DejaVu Sans", h))->m_Metrics.ascent));
  // No face: the outputs stay as they were.
  height = 77;
  Jx_SkTextUtil::GetTextMetrics(Jx_VGFontInfo(), &height, nullptr, nullptr, nullptr);
  EXPECT_EQ(height, 77);
}

TEST(SkiaFontFaceTest, FallbackFamilyForACharacter) {
  const Jx_VGFontInfo font = Font(u"DejaVu Sans");
  EXPECT_NE(Jx_SkiaFontFace::GetFallbackFontFaceName(0xD55C, font).ToUtf8().find("CJK"), std::string::npos);
  EXPECT_FALSE(Jx_SkiaFontFace::GetFallbackFontFaceName(0x10FFFD, font).HasBlock());
}

TEST(SkiaFontFaceTest, AFontWithAPositiveHeightFindsItsFaceAgain) {
  // Heights as stored in a font record, positive ones included (a canvas
  // font's pixel size): the second lookup answers the first face.
  for (int height : {13, -13, 0}) {
    Jx_VGFontInfo font;
    font.SetFontFaceName(Jx_XString(u"DejaVu Sans"));
    font.m_nHeight = height;
    Jx_SkiaFontFace* first = FaceCache::GetFace(font);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FaceCache::GetFace(font), first) << height;
  }
}

}  // namespace
