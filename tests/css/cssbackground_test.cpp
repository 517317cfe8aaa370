/*
 * Checks the background values: image, position, size, the shorthand that combines them, repeat
 * words and the edge image. Most tests walk a table, parse each text into a fresh record, compare
 * its fields and print it back. Image URLs have two homes, and both are tested: with a sheet the
 * record holds an index into the sheet's pool, and without one it keeps the string itself, which
 * the caller must allow by passing kOwn.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssbackground.h"
#include "css/jx_cssdata.h"
#include "css_test_util.h"

namespace {

constexpr short kOwn = JX_CSS_SHEETREF_NONE;  // strings kept in the record

// Host and sheet are both null, so only a URL kept in the record itself can be printed.
std::string PrintImage(JX_CSS_IMAGE_INFO& info) {
  Jx_XString out;
  _ToStrCSSValueImage(nullptr, info, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0);
  return out.ToUtf8();
}

TEST(CSSImage, ParsesAndPrintsWithoutSheet) {
  // The keyword matches as "url" or "URL" but not as "Url". Blanks and quotes around the address
  // are dropped, and printing puts single quotes back. An empty quoted address is accepted but
  // prints nothing, while "url()" is refused.
  struct Case {
    const char* text;
    int result;
    uint16_t kind;
    const char* printed;
  } cases[] = {
      {"url(a.png)", 1, JX_CSS_IMAGE_URL, "url('a.png')"},
      {"URL( 'a b.png' )", 1, JX_CSS_IMAGE_URL, "url('a b.png')"},
      {"  image(\"x/y.svg\")", 1, JX_CSS_IMAGE_IMAGE, "image('x/y.svg')"},
      {"none", 1, JX_CSS_IMAGE_NONE, "none"},
      {"url('')", 1, JX_CSS_IMAGE_URL, ""},
      {"url()", 0, 0, ""},
      {"Url(a.png)", 0, 0, ""},
      {"url(a.png", 0, 0, ""},
      {"link(a.png)", 0, 0, ""},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_IMAGE_INFO info{};
    EXPECT_EQ(_ParseCSSValueImage(info, X(c.text), nullptr, kOwn, 0, 0), c.result);
    // For a refused text only the return code is checked.
    if (!c.result) continue;
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(PrintImage(info), c.printed);
  }
  // Without a sheet only the record's own strings are allowed.
  JX_CSS_IMAGE_INFO info{};
  // With reference -1 and no sheet the string has nowhere to go, so the parse fails and the index
  // stays -1.
  EXPECT_EQ(_ParseCSSValueImage(info, X("url(a.png)"), nullptr, -1, 0, 0), 0);
  EXPECT_EQ(info.urlIndex, -1);
}

TEST(CSSImage, PoolsUrlsInTheSheet) {
  // The test owns this sheet and must destroy it at the end, after the last use of a pooled index.
  Jx_CSSData* sheet = Jx_CSSData::CreateParsed();
  ASSERT_NE(sheet, nullptr);
  JX_CSS_IMAGE_INFO a{}, b{}, c{};
  // The 3 is stored as the record's sheet reference. Pool indexes follow first use: "a b.png" gets
  // 0 and "c.png" gets 1.
  EXPECT_EQ(_ParseCSSValueImage(a, X("url( 'a b.png' )"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(_ParseCSSValueImage(b, X("image(c.png)"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(_ParseCSSValueImage(c, X("url(\"a b.png\")"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(a.sheetRef, 3);
  EXPECT_EQ(a.urlIndex, 0);
  EXPECT_EQ(b.urlIndex, 1);
  EXPECT_EQ(c.urlIndex, 0);  // an equal URL is reused
  // A pooled URL is not also kept in the record.
  EXPECT_FALSE(a.url.HasBlock());
  EXPECT_EQ(std::u16string(sheet->GetImageUrl(0)), u"a b.png");
  Jx_XString out;
  EXPECT_EQ(_ToStrCSSValueImage(nullptr, b, out, sheet, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "image('c.png')");
  // Without the sheet and without a host nothing resolves the reference.
  EXPECT_EQ(_ToStrCSSValueImage(nullptr, b, out, nullptr, -1, 0, 0), 0);
  // An image in a background keeps its pooled reference too.
  JX_CSS_BACKGROUND_INFO background{};
  EXPECT_EQ(_ParseCSSValueBackground(background, X("url(d.png) no-repeat"), sheet, 3, 0, 0), 1);
  EXPECT_EQ(background.flags, JX_CSS_BACKGROUND_IMAGE);
  // "d.png" is the third distinct URL in the pool, hence index 2.
  EXPECT_EQ(background.image.urlIndex, 2);
  Jx_CSSData::Destroy(sheet);
}

TEST(CSSBgPos, ParsesKeywordsAndNumbers) {
  // The two low flag bits say that x (1) and y (2) are set, the higher ones which keywords did it.
  // "left top" is 0x20 + 0x10 + 3 = 0x33, "top" alone is 0x10 + 2 = 0x12, and two plain numbers
  // give just 3.
  struct Case {
    const char* text;
    int result;
    int32_t flags;
    const char* printed;
  } cases[] = {
      {"left top", 1, 0x033, "left top"},
      {"30% left", 1, 0x023, "left 30%"},
      {"center", 1, 0x101, "center"},
      {"center center", 1, 0x303, "center center"},
      {"10px 20%", 1, 0x003, "10px 20%"},
      {"right bottom", 1, 0x0C3, "right bottom"},
      {"top", 1, 0x012, "top"},
      {"foo", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row needs an empty record, because the parser adds to the coordinates already set.
    JX_CSS_BGPOS_INFO info{};
    EXPECT_EQ(_ParseCSSValueBgPos(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.flags, c.flags);
    Jx_XString out;
    // The blank passed as separator is what stands between the two printed coordinates.
    _ToStrCSSValueBgPos(info, out, nullptr, -1, u' ', 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
  // "left top" stores 0 % for both; "30% left" moves the number to y.
  JX_CSS_BGPOS_INFO info{};
  _ParseCSSValueBgPos(info, X("30% left"), nullptr, -1, 0, 0);
  EXPECT_EQ(info.x.value, 0);
  EXPECT_EQ(info.y.value, 30);
  EXPECT_EQ(info.y.unit, JX_CSS_UNIT_PERCENT);
  // A record with both coordinates takes no more.
  EXPECT_EQ(_ParseCSSValueBgPos(info, X("right"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(info.flags, 0x023);
}

TEST(CSSBgSize, Kinds) {
  // Width and height arrive as two texts. A negative length is accepted but leaves no size, as
  // does an empty text, while an unknown word or a unit other than px and % is refused.
  struct Case {
    const char* first;
    const char* second;  // null: none
    int result;
    uint32_t kind;
    const char* printed;
  } cases[] = {
      {"Cover", nullptr, 1, JX_CSS_BGSIZE_COVER, "cover"},
      {"auto", nullptr, 1, JX_CSS_BGSIZE_AUTO, "auto"},
      {"contain", nullptr, 1, JX_CSS_BGSIZE_CONTAIN, "contain"},
      {"10px", nullptr, 1, JX_CSS_BGSIZE_W_PX, "10px"},
      {"50%", nullptr, 1, JX_CSS_BGSIZE_W_PCT, "50%"},
      {"50%", "30%", 1, JX_CSS_BGSIZE_PCT_PCT, "50% 30%"},
      {"10px", "30%", 1, JX_CSS_BGSIZE_PX_PCT, "10px 30%"},
      {"50%", "8px", 1, JX_CSS_BGSIZE_PCT_PX, "50% 8px"},
      {"10px", "-3px", 1, JX_CSS_BGSIZE_NONE, ""},
      {"-10px", nullptr, 1, JX_CSS_BGSIZE_NONE, ""},
      {"", nullptr, 1, JX_CSS_BGSIZE_NONE, ""},
      {"10pt", nullptr, 0, JX_CSS_BGSIZE_NONE, ""},
      {"big", nullptr, 0, JX_CSS_BGSIZE_NONE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    JX_CSS_BGSIZE_INFO info{};
    // The string has to live in a named variable, as the parser takes its address and null means
    // that there is no second value.
    Jx_XString second = c.second ? X(c.second) : Jx_XString();
    EXPECT_EQ(_ParseCSSValueBgSize(info, X(c.first), c.second ? &second : nullptr, nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.kind, c.kind);
    Jx_XString out;
    _ToStrCSSValueBackgroundSize(info, out, nullptr, -1, u' ', 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

std::string PrintBackground(JX_CSS_BACKGROUND_INFO& info) {
  Jx_XString out;
  _ToStrCSSValueBackground(nullptr, info, out, nullptr, -1, 0, 0);
  return out.ToUtf8();
}

TEST(CSSBackground, Shorthand) {
  // Flags record only what can be painted: 1 for a colour, 2 for a gradient, 8 for an image, so
  // "red url(a.png)" gives 9. Repeat, position, size and boxes set no flag, which is why
  // "padding-box" succeeds with flags 0. A missing x prints as "center", as in "blue top".
  struct Case {
    const char* text;
    int result;
    uint32_t flags;
    const char* printed;
  } cases[] = {
      {"red url(a.png) no-repeat center top", 1, 0x9, "red url('a.png') no-repeat center top"},
      {"red center/50% 30%", 1, 0x1, "red center 30% /50% 30%"},
      {"linear-gradient(to right, red, blue) #fff", 3, 0x3, "linear-gradient(to right,red,blue) #ffffff"},
      {"url( 'a b.png' ) repeat-x 10px 20px / cover", 1, 0x8, "url('a b.png') repeat-x 10px 20px /cover"},
      {"blue top", 1, 0x1, "blue center top"},
      {"padding-box", 1, 0x0, ""},
      {"no-repeat", 0, 0, ""},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_BACKGROUND_INFO info{};
    // Only zero against non-zero is compared here.
    EXPECT_EQ(_ParseCSSValueBackground(info, X(c.text), nullptr, kOwn, 0, 0) != 0, c.result != 0);
    EXPECT_EQ(info.flags, c.flags);
    // A record without flags has nothing to print, so those rows end here.
    if (info.flags) {
      std::string printed = PrintBackground(info);
      EXPECT_EQ(printed, c.printed);
      // What is printed reads back as the same value.
      JX_CSS_BACKGROUND_INFO again{};
      EXPECT_EQ(_ParseCSSValueBackground(again, X(printed.c_str()), nullptr, kOwn, 0, 0), 1);
      EXPECT_EQ(PrintBackground(again), printed);
    }
  }
  JX_CSS_BACKGROUND_INFO info{};
  _ParseCSSValueBackground(info, X("red url(a.png) no-repeat center top"), nullptr, kOwn, 0, 0);
  EXPECT_EQ(info.repeat, JX_CSS_REPEAT_NO);
  // The value is 0x113: both coordinates set (3), "top" for y (0x10) and "center" for x (0x100).
  EXPECT_EQ(info.position.flags, 0x313 & ~0x200);
  // The record still holds the position of the parse before, so these checks also rely on the
  // shorthand starting over. _ParseCSSValueBgPos on its own would keep the old coordinates.
  _ParseCSSValueBackground(info, X("red center/50% 30%"), nullptr, kOwn, 0, 0);
  EXPECT_EQ(info.position.size.kind, JX_CSS_BGSIZE_PCT_PCT);
  EXPECT_EQ(info.position.y.value, 30);
  // One box keyword stands for both boxes; a second one is the clip box.
  EXPECT_EQ(_ParseCSSValueBackground(info, X("padding-box"), nullptr, kOwn, 0, 0), 1);
  EXPECT_EQ(info.originBox, JX_CSS_BOX_PADDING);
  EXPECT_EQ(info.clipBox, JX_CSS_BOX_PADDING);
  EXPECT_EQ(_ParseCSSValueBackground(info, X("red border-box content-box"), nullptr, kOwn, 0, 0), 1);
  EXPECT_EQ(info.originBox, JX_CSS_BOX_BORDER);
  EXPECT_EQ(info.clipBox, JX_CSS_BOX_CONTENT);
  // A lone "/" at the end gives no size and reads nothing past the end.
  EXPECT_EQ(_ParseCSSValueBackground(info, X("red left /"), nullptr, kOwn, 0, 0), 1);
  EXPECT_EQ(info.position.size.kind, JX_CSS_BGSIZE_NONE);

  Jx_XString sub, name(u"Background-Color");
  _ParseCSSValueBackground(info, X("#0a0b0c url(a.png)"), nullptr, kOwn, 0, 0);
  // The property name picks one part of the shorthand, here in mixed case; the image in the same
  // record must not appear in the output.
  EXPECT_EQ(_ToStrCSSSubValueBackground(nullptr, info, name, sub, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(sub.ToUtf8(), "#0a0b0c");
}

TEST(CSSBackground, RepeatWords) {
  // Codes 1 and 2 are the two directions and 3 is both together, which prints as the plain
  // "repeat".
  const std::pair<unsigned, const char*> words[] = {
      {1, "repeat-x"}, {2, "repeat-y"}, {3, "repeat"}, {4, "no-repeat"}, {0x3000, "stretch"}};
  for (const auto& [code, word] : words) {
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueBackgroundRepeatStyle(code, out), 1);
    EXPECT_EQ(out.ToUtf8(), word);
  }
  Jx_XString out;
  // A code outside the table is reported with 0 instead of being given some default word.
  EXPECT_EQ(_ToStrCSSValueBackgroundRepeatStyle(5, out), 0);
}

TEST(CSSBgEdge, ImageAndStretchPoint) {
  // The image is required and the point after it optional, so "5px,5px" alone is refused. Point
  // values need a unit, and they may be split by a comma or a blank but print with a comma. A null
  // printed text marks a refused row.
  struct Case {
    const char* text;
    int result;
    int32_t flags;
    const char* printed;
  } cases[] = {
      {"url(a.png) 5px,5px", 1, 0x3000, "url('a.png') 5px,5px"},
      {"url(a.png) 5px 6px", 1, 0x3000, "url('a.png') 5px,6px"},
      {"url(a.png)", 1, 0x3000, "url('a.png')"},
      {"none", 1, 0x3000, "none"},  // "none" is an image first
      {"url(a.png) 5,5", 0, 0, nullptr},
      {"url(a.png) bogus", 0, 0, nullptr},
      {"5px,5px", 0, 0, nullptr},
      {"", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_BGEDGE_INFO info{};
    EXPECT_EQ(_ParseCSSValueBgEdge(info, X(c.text), nullptr, kOwn, 0, 0), c.result);
    // After a refusal the record's content is not promised, so neither flags nor text are
    // compared.
    if (!c.printed) continue;
    EXPECT_EQ(info.flags, c.flags);
    Jx_XString out;
    _ToStrCSSValueBgEdge(nullptr, info, out, nullptr, -1, 0, 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
  }
}

}  // namespace
