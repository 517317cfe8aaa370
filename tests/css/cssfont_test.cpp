#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssstore.h"
#include "css_test_util.h"

namespace {

// Parses without a sheet, keeping the family in the record.
JX_CSS_FONT_INFO ParseFree(const char* text, int* result) {
  JX_CSS_FONT_INFO info{};
  *result = _ParseCSSValueFont(info, X(text), nullptr, JX_CSS_SHEETREF_NONE, 0, 0);
  return info;
}

struct FontCase {
  const char* text;
  int result;
  uint32_t weightFlags;
  uint16_t styleMask;
  const char* size;        // printed by the number printer, "" for none
  const char* lineHeight;  // "normal" or a number
  const char* face;
  const char* printed;     // nullptr: not printed
};

TEST(CSSFont, ParsesTheShorthand) {
  const FontCase cases[] = {
      {"bold 12px Arial", 1, 0x1040, 0x0080, "12px", "normal", "Arial", "normal bold 12px/normal \"Arial\""},
      {"italic bold 12px/1.5 Arial", 1, 0x1240, 0x0480, "12px", "1.5", "Arial",
       "italic bold 12px/1.5 \"Arial\""},
      {"12px / 20px Arial, Gulim", 1, 0, 0, "12px", "20px", "Gulim", "normal 12px/20px \"Arial,Gulim\""},
      {"ITALIC 300 9pt Dotum", 1, 0x204, 0x0408, "9pt", "normal", "Dotum", nullptr},
      // The first "normal" closes the style, the second is the weight, 400
      // is then the size and 12px the family.
      {"normal normal 400 12px Arial", 1, 0x1008, 0x0010, "400", "normal", "12px", nullptr},
      // Before a style keyword every later token replaces the family.
      {"12px Arial Gulim", 1, 0, 0, "12px", "normal", "Gulim", nullptr},
      {"12px/normal Arial", 1, 0, 0, "12px", "normal", "Arial", nullptr},
      {"12px Arial bold", 0, 0x1040, 0x0080, "12px", "normal", "Arial", nullptr},
      {"Arial", 0, 0, 0, "", "normal", "Arial", nullptr},
      {"NORMAL 12px Arial", 0, 0, 0, "", "normal", "NORMAL", nullptr},
      {"Bold 12px Arial", 0, 0, 0, "", "normal", "Bold", nullptr},
      {"bold", 0, 0x1040, 0x0080, "", "normal", "", nullptr},
      // A family name in single quotes is one name, as in double quotes; an
      // apostrophe inside a name is no quote.
      {"bold 14px 'DejaVu Sans'", 1, 0x1040, 0x0080, "14px", "normal", "DejaVu Sans",
       "normal bold 14px/normal \"DejaVu Sans\""},
      {"12px 'Noto Sans' , Arial", 1, 0, 0, "12px", "normal", "Arial", "normal 12px/normal \"Noto Sans,Arial\""},
      {"12px \"Noto Sans\",'Noto Serif'", 1, 0, 0, "12px", "normal", "Noto Serif",
       "normal 12px/normal \"Noto Sans,Noto Serif\""},
      {"12px O'Brien", 1, 0, 0, "12px", "normal", "O'Brien", "normal 12px/normal \"O'Brien\""},
      {"", 0, 0, 0, "", "normal", "", nullptr},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.text);
    int r = 0;
    JX_CSS_FONT_INFO info = ParseFree(c.text, &r);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(info.sheetRef, c.result ? JX_CSS_SHEETREF_NONE : (c.text[0] ? -1 : 0));
    EXPECT_EQ(info.familyIndex, -1);
    if (!c.text[0]) continue;
    EXPECT_EQ(info.weightFlags, c.weightFlags);
    EXPECT_EQ(info.styleMask, c.styleMask);
    Jx_XString size;
    _ToStrCSSValueNumber(info.size, size, nullptr, -1, 0, 0);
    EXPECT_EQ(size.ToUtf8(), c.size);
    Jx_XString lineHeight;
    EXPECT_EQ(_ToStrCSSValueFontLineHeight(info, lineHeight), 1);
    EXPECT_EQ(lineHeight.ToUtf8(), c.lineHeight);
    EXPECT_EQ(info.faceName.ToUtf8(), c.face);
    if (!c.printed) continue;
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueFont(nullptr, info, out, nullptr, -1, 0, 0), 1);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

TEST(CSSFont, FamilyListWithoutSheetIsQuoted) {
  int r = 0;
  JX_CSS_FONT_INFO info = ParseFree("12px Arial,Gulim", &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(info.familyList.ToUtf8(), "\"Arial\",\"Gulim\"");
  EXPECT_EQ(info.faceName.ToUtf8(), "Gulim");
  // Without a sheet only the no-sheet reference is taken; below -9 never.
  JX_CSS_FONT_INFO refused{};
  EXPECT_EQ(_ParseCSSValueFont(refused, X("12px Arial"), nullptr, 5, 0, 0), 0);
  EXPECT_EQ(refused.sheetRef, 0);
  EXPECT_FALSE(refused.faceName.HasBlock());
}

TEST(CSSFont, SheetPoolKeepsFamiliesOnce) {
  Jx_CSSData* sheet = Jx_CSSData::CreateParsed();
  ASSERT_NE(sheet, nullptr);
  JX_CSS_FONT_INFO a{}, b{}, c{};
  EXPECT_EQ(_ParseCSSValueFont(a, X("12px / 20px Arial, Gulim"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(a.sheetRef, 3);
  EXPECT_EQ(a.familyIndex, 0);
  EXPECT_FALSE(a.familyList.HasBlock());
  EXPECT_EQ(Jx_XString(sheet->GetFontName(0)).ToUtf8(), "Arial,Gulim");
  // Interning compares without regard to case, over the whole text.
  EXPECT_EQ(_ParseCSSValueFont(b, X("10px ARIAL,gulim"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(b.familyIndex, 0);
  EXPECT_EQ(sheet->AddFontName(u"Arial", 5), 1);
  EXPECT_EQ(sheet->AddFontName(u"Arial Black", 11), 2);
  EXPECT_EQ(sheet->AddFontName(u"ARIAL", 5), 1);
  // A failed parse has already pooled its family.
  EXPECT_EQ(_ParseCSSValueFont(c, X("Verdana"), sheet, 3, 0, 0), 0);
  EXPECT_EQ(c.familyIndex, -1);
  EXPECT_EQ(sheet->GetFontNameCount(), 4);

  // Printing with the sheet reads the pool.
  Jx_XString out;
  EXPECT_EQ(_ToStrCSSValueFont(nullptr, a, out, sheet, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "normal 12px/20px \"Arial,Gulim\"");
  a.familyIndex = 9;
  out.Empty();
  EXPECT_EQ(_ToStrCSSValueFont(nullptr, a, out, sheet, -1, 0, 0), 0);
  EXPECT_TRUE(out.IsEmpty());
  Jx_CSSData::Destroy(sheet);
}

Jx_CSSStore* g_store = nullptr;
Jx_CSSStore* TestResolver(Jx_PlatformGlobal*) { return g_store; }

TEST(CSSFont, PrintsThroughTheHostPools) {
  Jx_CSSStore store;
  Jx_CSSData* inlineSheet = store.GetInlineCssData(0);
  ASSERT_NE(inlineSheet, nullptr);
  JX_CSS_FONT_INFO info{};
  ASSERT_EQ(_ParseCSSValueFont(info, X("bold 12px \"My Font\""), inlineSheet, JX_CSS_SHEETREF_INLINE0, 0, 0), 1);

  // No host to ask: nothing printed.
  Jx_XString out;
  EXPECT_EQ(_ToStrCSSValueFont(nullptr, info, out, nullptr, -1, 0, 0), 0);
  Jx_CSSStore::SetResolver(TestResolver);
  g_store = &store;
  EXPECT_EQ(_ToStrCSSValueFont(nullptr, info, out, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "normal bold 12px/normal \"My Font\"");
  Jx_CSSStore::SetResolver(nullptr);
  g_store = nullptr;
}

TEST(CSSFont, SubValuePrinters) {
  int r = 0;
  JX_CSS_FONT_INFO info = ParseFree("italic 700 12px Arial", &r);
  Jx_XString style, weight, lineHeight(u"x");
  EXPECT_EQ(_ToStrCSSValueFontStyle(info, style), 1);
  EXPECT_EQ(_ToStrCSSValueFontWeight(info, weight), 1);
  EXPECT_EQ(style.ToUtf8(), "italic");
  EXPECT_EQ(weight.ToUtf8(), "700");
  info.lineHeight = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 18};
  EXPECT_EQ(_ToStrCSSValueFontLineHeight(info, lineHeight), 1);
  EXPECT_EQ(lineHeight.ToUtf8(), "18px");  // a number replaces the output
  info.lineHeight.type = JX_CSS_NUMTYPE_NONE;
  EXPECT_EQ(_ToStrCSSValueFontLineHeight(info, lineHeight), 0);
  JX_CSS_FONT_INFO none{};
  weight.Empty();
  EXPECT_EQ(_ToStrCSSValueFontWeight(none, weight), 1);
  EXPECT_TRUE(weight.IsEmpty());
}

}  // namespace
