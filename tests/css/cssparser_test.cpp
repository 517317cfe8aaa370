/*
 * Checks the style sheet parser from text to finished sheet: result codes, blanks and comments,
 * selectors with their states and specificity, block kinds and property names. Most tests call
 * Parse, which gives back an owned sheet or null, and then read the rules, selectors and
 * declarations from it. A second group of helpers prints a sheet as CSS text, so that a theme
 * loaded through the store can be printed, parsed again and compared with itself. The store test
 * shares a global pointer and a resolver with the process and must reset both before its local
 * store goes away.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <map>
#include <sstream>
#include <string>

#include "common/test_files.h"
#include "css/jx_cssalign.h"
#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "css/jx_cssparser.h"
#include "css/jx_cssshadow.h"
#include "css/jx_cssstatus.h"
#include "css/jx_cssstore.h"
#include "css/jx_csstextbox.h"
#include "css_test_util.h"

namespace {

// Sheets are released through Jx_CSSData::Destroy and not by a plain delete. unique_ptr skips the
// deleter for null, so a refused parse needs no special handling.
struct SheetDeleter {
  void operator()(Jx_CSSData* sheet) const { Jx_CSSData::Destroy(sheet); }
};
using SheetPtr = std::unique_ptr<Jx_CSSData, SheetDeleter>;

// The length is passed along with the pointer, so a NUL inside the text reaches the parser instead
// of ending it.
SheetPtr Parse(const std::u16string& text, int* code = nullptr) {
  return SheetPtr(Jx_CSSParser::CreateSheet(text.data(), static_cast<int>(text.size()), 0, code));
}

// View() refers to the local string's characters, so they are copied into a new string before that
// local is destroyed.
std::u16string U(const std::string& utf8) {
  Jx_XString s = Jx_XString::FromUtf8(utf8);
  return std::u16string(s.View());
}

// The sheet returned by Parse is a temporary and is freed at the end of the statement; only the
// code is kept.
int Code(const std::string& text) {
  int code = 0;
  Parse(U(text), &code);
  return code;
}

TEST(CSSParser, ErrorResults) {
  // JX_CSS_PARSE_END is the good outcome: the text ended between rules. The other codes tell where
  // parsing stopped, so cutting one rule at different points gives different codes: "A" lacks a
  // block, "A{color" a colon, "A{color:red" the end of its value and "A{color:red;" the closing
  // brace. A doubled opening brace is still accepted, while a doubled closing brace is read as the
  // start of a bad selector.
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"A{color:red}", JX_CSS_PARSE_END},
      {"A{color:red}\n", JX_CSS_PARSE_END},
      {"{color:red}", JX_CSS_PARSE_ERR_SELECTOR},
      {"A{color:red;", JX_CSS_PARSE_ERR_BLOCK},
      {"A{color:red", JX_CSS_PARSE_ERR_VALUE},
      {"A{color}", JX_CSS_PARSE_ERR_NO_COLON},
      {"A{color", JX_CSS_PARSE_ERR_NO_COLON},
      {"A", JX_CSS_PARSE_ERR_NO_BLOCK},
      {"A B", JX_CSS_PARSE_ERR_NO_BLOCK},
      {"A>B{color:red}", JX_CSS_PARSE_ERR_SELECTOR},
      {"A + B{color:red}", JX_CSS_PARSE_ERR_AFTER_BLANK},
      {"A ]{color:red}", JX_CSS_PARSE_ERR_AFTER_BLANK},
      {"A$B{color:red}", JX_CSS_PARSE_ERR_NAME},
      {"$A{color:red}", JX_CSS_PARSE_ERR_SELECTOR},
      {"A[status=focused{color:red}", JX_CSS_PARSE_ERR_ATTRIBUTE},
      {"A:{color:red}", JX_CSS_PARSE_ERR_PSEUDO},
      {"/", JX_CSS_PARSE_ERR_SLASH},
      {"/x", JX_CSS_PARSE_ERR_SLASH},
      {"/* open", JX_CSS_PARSE_ERR_COMMENT},
      {"/* open *", JX_CSS_PARSE_ERR_COMMENT_STAR},
      {"/* 'a' ", JX_CSS_PARSE_ERR_COMMENT},
      {"/* 'a", JX_CSS_PARSE_ERR_COMMENT_SQ},
      {"/* \"a", JX_CSS_PARSE_ERR_COMMENT_DQ},
      {"A{color:red}}", JX_CSS_PARSE_ERR_SELECTOR},
      {"A{{color:red}", JX_CSS_PARSE_END},
      {"A , B {color:red}", JX_CSS_PARSE_END},  // a blank before the comma of a list
      {"A{color:red;;}", JX_CSS_PARSE_ERR_NO_COLON},
      {"A{color:red} /* x */ B{", JX_CSS_PARSE_ERR_BLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Code(c.text), c.code);
  }
}

// A selector of more parts than one can hold is malformed: the format error,
// not the out-of-memory code. The most it holds still parses.
TEST(CSSParser, RefusesSelectorsLongerThanTheyHold) {
  // Builds one selector of the given number of parts: 3 gives "a a a{color:red}".
  auto descendants = [](int parts) {
    std::string text;
    for (int i = 0; i < parts; ++i) text += i ? " a" : "a";
    return text + "{color:red}";
  };
  // A large count comes first, then both sides of the limit: one part too many is refused, exactly
  // kMaxSelectorParts is accepted.
  EXPECT_EQ(Code(descendants(100000)), JX_CSS_PARSE_ERR_SELECTOR);
  EXPECT_EQ(Code(descendants(Jx_CSSData::kMaxSelectorParts + 1)), JX_CSS_PARSE_ERR_SELECTOR);
  EXPECT_EQ(Code(descendants(Jx_CSSData::kMaxSelectorParts)), JX_CSS_PARSE_END);
}

TEST(CSSParser, KeepsWholeSheetsOnly) {
  // A sheet of blanks and comments has no rules and is not kept.
  int code = 0;
  EXPECT_EQ(Parse(U(" /* a */ \n/* b */"), &code), nullptr);
  EXPECT_EQ(code, JX_CSS_PARSE_COMMENT);  // the last code: a comment ended the text
  EXPECT_EQ(Parse(U(" /* a */ \n"), &code), nullptr);
  EXPECT_EQ(code, JX_CSS_PARSE_END);
  EXPECT_EQ(Parse(u""), nullptr);
  // An error after good rules drops the sheet.
  EXPECT_EQ(Parse(U("A{color:red} B{color:blue} C{")), nullptr);
  // A NUL character is no end of the text: it is refused in a selector and
  // carried inside a value.
  const std::u16string nul1(u"A{color:red}\0B{color:blue}", 26);
  EXPECT_EQ(Parse(nul1), nullptr);
  // The length 26 is spelled out because the constructor would otherwise stop at the NUL: 13 units
  // for the first rule with its NUL and 13 for the second.
  const std::u16string nul2(u"A{color:r\0ed}B{color:blue}", 26);
  SheetPtr sheet = Parse(nul2);
  ASSERT_NE(sheet, nullptr);
  // Both rules must be there; a NUL taken as the end of the text would have cut the first one
  // short.
  EXPECT_EQ(sheet->GetRuleCount(), 2);
}

TEST(CSSParser, Comments) {
  const char16_t* p = u"/* a '*/' b */x";
  EXPECT_EQ(Jx_CSSParser::SkipCssComment(p, 1), JX_CSS_PARSE_COMMENT);
  EXPECT_EQ(*p, u'x');
  // The pointer is set anew before each call because the call before may have moved it. With 2 as
  // the second argument, a well-formed comment is answered with the slash error.
  p = u"/* a */";
  EXPECT_EQ(Jx_CSSParser::SkipCssComment(p, 2), JX_CSS_PARSE_ERR_SLASH);
  p = u"x";
  EXPECT_EQ(Jx_CSSParser::SkipCssComment(p, 1), JX_CSS_PARSE_ERR_NULL);
  p = u" \t\r\nx";
  EXPECT_EQ(Jx_CSSParser::SkipCssSpace(p, 1), 0);
  EXPECT_EQ(*p, u'x');
  // Blanks that run to the terminator give the end code instead of 0, and the pointer stays on the
  // terminator.
  p = u"  ";
  EXPECT_EQ(Jx_CSSParser::SkipCssSpace(p, 1), JX_CSS_PARSE_END);
  EXPECT_EQ(*p, 0);
  // The same quoting rule seen through the whole parser: neither the quoted end mark nor the
  // braces in the comment start a rule.
  SheetPtr sheet = Parse(U("/* '*/' {x} */ A{color:red}"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetRuleCount(), 1);
}

// Finds a declaration by property number. The slot depends on the kind of the block, so it is
// looked up for this rule's own block. Callers must allow for null and for a declaration of size
// 0, which holds no accepted value.
JX_CSS_DECL* Decl(Jx_CSSData* sheet, int rule, int property) {
  const Jx_CSSDeclBlock* block = sheet->GetRule(rule)->declBlock;
  const int slot = JxCSSBlockSlotOf(block->kind, property);
  return JxCSSBlockDecl(block, slot);
}

TEST(CSSParser, RulesSelectorsAndDeclarations) {
  SheetPtr sheet = Parse(U("A,B{color:red} Button{-drov-color:blue;COLOR:#123456;margin:4px;bogus:1}"
                           " .Button{font:12px 'x}y' Arial}"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->GetRuleCount(), 3);
  // Two selectors share one block.
  ASSERT_EQ(sheet->GetSelectorCount(0), 2);
  // A selector list makes one rule, and its selectors point to the very same block, so a change
  // made through one shows in the other.
  EXPECT_EQ(sheet->GetSelector(0, 0)->declBlock, sheet->GetSelector(0, 1)->declBlock);
  EXPECT_EQ(sheet->GetSelector(0, 0)->declBlock, sheet->GetRule(0)->declBlock);
  // The prefix and the case do not matter; the later declaration wins;
  // unknown properties and "margin" are ignored.
  JX_CSS_DECL* color = Decl(sheet.get(), 1, JX_CSS_PROP_COLOR);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->result, 1);
  Jx_XString out;
  _ToStrCSSValueColor(*JxCSSDeclValue<JX_CSS_COLOR_INFO>(color), out, nullptr, -1, 0, 0);
  EXPECT_EQ(out.ToUtf8(), "#123456");
  // The class selector keeps the same name; the brace in quotes is the value's.
  EXPECT_EQ(std::u16string(sheet->GetPartFromRight(2, 0, 0)->name), u"Button");
  EXPECT_EQ(std::u16string(sheet->GetPartFromRight(1, 0, 0)->name), u"Button");
  // The dot is kept as the part's type and not in its name; this is what tells ".Button" from
  // "Button".
  EXPECT_EQ(sheet->GetPartFromRight(2, 0, 0)->type, '.');
  JX_CSS_DECL* font = Decl(sheet.get(), 2, JX_CSS_PROP_FONT);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->result, 1);
  ASSERT_NE(sheet->GetFontName(0), nullptr);
  // The font declaration leaves its name in the sheet's pool. Had the brace in quotes closed the
  // block, the name would have been cut after the x.
  EXPECT_NE(std::u16string(sheet->GetFontName(0)).find(u"x}y"), std::u16string::npos);
}

TEST(CSSParser, Specificity) {
  // A lone element, class or id counts 10 and a star 1; a class, id or state joined to an element
  // adds 10, so "A.b" is 20. The value is not always a plain sum of tens: "A B.c" has three parts
  // but gives 40. A run of blanks and line breaks counts as one blank, so "A  \n B" equals "A B".
  struct Case {
    const char* selector;
    int specificity;
  } cases[] = {{"A", 10}, {"*", 1}, {"A B", 20}, {"A.b", 20}, {"A B.c", 40}, {"A:focused", 20},
               {"#id", 10}, {"A#id", 20}, {"A  \n B", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    SheetPtr sheet = Parse(U(std::string(c.selector) + "{color:red}"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetSelector(0, 0)->specificity, c.specificity);
  }
}

TEST(CSSParser, States) {
  SheetPtr sheet = Parse(U("A:Focused{color:red} B[status=\"pushed disabled\"]:mouseover{color:red}"
                           " C[userstatus='editedx']{color:red} D:focused:mouseover{color:red}"));
  ASSERT_NE(sheet, nullptr);
  // The state name is matched without regard to case: "Focused" gives the same bit as "focused".
  EXPECT_EQ(sheet->GetSelector(0, 0)->status, JX_CSS_STATUS_FOCUSED);
  EXPECT_EQ(sheet->GetPartFromRight(1, 0, 0)->status, JX_CSS_STATUS_MOUSEOVER);  // a state replaces
  EXPECT_EQ(std::u16string(sheet->GetPartFromRight(1, 0, 0)->name), u"B");
  // The bit of a user state is looked up by name, so the test compares the parser with the lookup
  // function and not with a fixed number.
  const uint32_t user = static_cast<uint32_t>(_GetCSSStatusMask(X("editedx"), 0, nullptr));
  EXPECT_EQ(sheet->GetSelector(2, 0)->status, user);
  // Two pseudo-classes in a row add up, unlike the attribute above, whose two states give way to
  // the pseudo-class behind it.
  EXPECT_EQ(sheet->GetSelector(3, 0)->status, JX_CSS_STATUS_FOCUSED | JX_CSS_STATUS_MOUSEOVER);
}

// The element name at the end of the selector picks the block kind, also when written as a class
// or followed by one. The match is case sensitive: "Drovtextitem" falls back to the general kind,
// as does the unknown "drovother". The kind then decides which properties are kept: a text item
// drops the color but keeps the padding, while the general kind keeps both.
TEST(CSSParser, BlockKinds) {
  struct Case {
    const char* text;
    int kind;
    bool colorKept, paddingKept;
  } cases[] = {
      {"A drovtextitem{color:red;padding:2px}", JX_CSS_BLOCK_TEXTITEM, false, true},
      {"A .drovtextitem{color:red;padding:2px}", JX_CSS_BLOCK_TEXTITEM, false, true},
      {"A drovtextitem.x{color:red;padding:2px}", JX_CSS_BLOCK_TEXTITEM, false, true},
      {"A drovcontentsbox{color:red;padding:2px}", JX_CSS_BLOCK_CONTENTSBOX, false, true},
      {"A droviconitem{color:red;padding:2px}", JX_CSS_BLOCK_ICONITEM, false, false},
      {"A drovinput{color:red;padding:2px}", JX_CSS_BLOCK_INPUT, false, false},
      {"A drovtextarea{color:red}", JX_CSS_BLOCK_INPUT, false, false},
      {"A drovother{color:red;padding:2px}", JX_CSS_BLOCK_GENERAL, true, true},
      {"A Drovtextitem{color:red;padding:2px}", JX_CSS_BLOCK_GENERAL, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SheetPtr sheet = Parse(U(c.text));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetRule(0)->declBlock->kind, c.kind);
    JX_CSS_DECL* color = Decl(sheet.get(), 0, JX_CSS_PROP_COLOR);
    JX_CSS_DECL* padding = Decl(sheet.get(), 0, JX_CSS_PROP_PADDING);
    // A dropped property may show either as no declaration or as one of size 0, so both count as
    // not kept.
    EXPECT_EQ(color && color->size > 0, c.colorKept);
    EXPECT_EQ(padding && padding->size > 0, c.paddingKept);
  }
  // The icon of a contents box is kept under 48 with its URL pooled.
  SheetPtr sheet = Parse(U("X drovcontentsbox{icon:url(a.png);icon-position:left}"));
  ASSERT_NE(sheet, nullptr);
  JX_CSS_DECL* icon = Decl(sheet.get(), 0, JX_CSS_PROP_ICON_IMAGE);
  ASSERT_NE(icon, nullptr);
  // The name table in the next test gives 49 for "icon", so this checks that the stored
  // declaration carries the other number.
  EXPECT_EQ(icon->property, JX_CSS_PROP_ICON_IMAGE);
  // The declaration holds an index into the sheet's pool of image URLs, not the text; 0 is the
  // first entry.
  EXPECT_EQ(JxCSSDeclValue<JX_CSS_IMAGE_INFO>(icon)->urlIndex, 0);
  EXPECT_EQ(std::u16string(sheet->GetImageUrl(0)), u"a.png");
}

TEST(CSSParser, PropertyNames) {
  // Names match in any case, and only the "-drov-" prefix is stripped, so "-x-color" is unknown.
  // Unknown, empty and null names all give 0. Having a number does not mean that a block stores
  // the property: "margin" has 1024 here, yet a sheet ignores it.
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"color", 32},          {"ICON", 49},           {"cursor", 64},          {"font", 80},
               {"background", 256},    {"edge", 288},          {"border", 512},         {"border-radius", 544},
               {"padding", 768},       {"text-padding", 784},  {"margin", 1024},        {"opacity", 1280},
               {"box-shadow", 1552},   {"text-align", 4352},   {"vertical-align", 4608}, {"icon-position", 4864},
               {"word-wrap", 8192},    {"line-height", 0x3000}, {"letter-spacing", 0x3100},
               {"word-spacing", 0x3200}, {"text-decoration", 0x4000}, {"-drov-Color", 32}, {"-x-color", 0},
               {"colour", 0},          {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_GetCSSPropType(X(c.name)), c.number);
  }
  EXPECT_EQ(_GetCSSPropType(Jx_XString()), 0);
}

// ------------------------------------------------------------ whole sheets

const std::map<int, const char*>& PropertyNames() {
  // PrintSheet reads this map with at(), which throws for a number that is not listed. A property
  // that sheets begin to store needs an entry here and a case in PrintValue.
  static const std::map<int, const char*> names = {
      {JX_CSS_PROP_BACKGROUND, "background"}, {JX_CSS_PROP_EDGE, "edge"}, {JX_CSS_PROP_BORDER, "border"},
      {JX_CSS_PROP_BORDER_RADIUS, "border-radius"}, {JX_CSS_PROP_PADDING, "padding"},
      {JX_CSS_PROP_BOX_SHADOW, "box-shadow"}, {JX_CSS_PROP_OPACITY, "opacity"}, {JX_CSS_PROP_CURSOR, "cursor"},
      {JX_CSS_PROP_TEXT_ALIGN, "text-align"}, {JX_CSS_PROP_VERT_ALIGN, "vertical-align"},
      {JX_CSS_PROP_COLOR, "color"}, {JX_CSS_PROP_FONT, "font"}, {JX_CSS_PROP_TEXT_DECORATION, "text-decoration"},
      {JX_CSS_PROP_LINE_HEIGHT, "line-height"}, {JX_CSS_PROP_LETTER_SPACING, "letter-spacing"},
      {JX_CSS_PROP_WORD_SPACING, "word-spacing"}, {JX_CSS_PROP_WORD_WRAP, "word-wrap"},
      {JX_CSS_PROP_ICON_POSITION, "icon-position"}, {JX_CSS_PROP_ICON_IMAGE, "icon"}};
  return names;
}

// States back to their names: built-in ones as pseudo-classes, the user
// states of the fixture as an attribute.
std::string StateName(uint32_t status) {
  static const char* builtIn[] = {"focused", "mouseover", "disabled", "pushed", "selected", "readonly"};
  static const char* user[] = {"edited", "invalid"};
  std::string out, users;
  for (const char* n : builtIn) {
    const uint32_t m = static_cast<uint32_t>(_GetCSSStatusMask(X(n), 0, nullptr));
    // The test for a nonzero mask matters: an unknown name with mask 0 would otherwise match every
    // status. Bits that were named are cleared, so whatever is left at the end has no name.
    if (m && (status & m) == m) {
      out += std::string(":") + n;
      status &= ~m;
    }
  }
  for (const char* n : user) {
    const uint32_t m = static_cast<uint32_t>(_GetCSSStatusMask(X(n), 0, nullptr));
    if (m && (status & m) == m) {
      users += users.empty() ? n : std::string(" ") + n;
      status &= ~m;
    }
  }
  if (status) users += " ?" + std::to_string(status);  // shows up as a difference
  // User states come first as one attribute and the built-in ones follow: focused with edited
  // gives [userstatus="edited"]:focused.
  return users.empty() ? out : "[userstatus=\"" + users + "\"]" + out;
}

// The value is untyped storage, and the property number alone decides which structure it is read
// as. Each line of the switch must therefore pair a property with the structure its parser filled;
// a property without a case prints as an empty string.
std::string PrintValue(Jx_CSSData* sheet, JX_CSS_DECL* decl) {
  Jx_XString out;
  void* value = JxCSSDeclValue<uint8_t>(decl);
  switch (decl->property) {
// For printers that take the value as their first argument.
#define PRINT(PROP, INFO, FN) \
  case PROP: FN(*static_cast<INFO*>(value), out, sheet, -1, 0, 0); break;
// For printers with one more argument in front, which is passed as null here.
#define PRINT_HOST(PROP, INFO, FN) \
  case PROP: FN(nullptr, *static_cast<INFO*>(value), out, sheet, -1, 0, 0); break;
    PRINT_HOST(JX_CSS_PROP_BACKGROUND, JX_CSS_BACKGROUND_INFO, _ToStrCSSValueBackground)
    PRINT_HOST(JX_CSS_PROP_EDGE, JX_CSS_BGEDGE_INFO, _ToStrCSSValueBgEdge)
    PRINT_HOST(JX_CSS_PROP_FONT, JX_CSS_FONT_INFO, _ToStrCSSValueFont)
    PRINT_HOST(JX_CSS_PROP_ICON_IMAGE, JX_CSS_IMAGE_INFO, _ToStrCSSValueImage)
    PRINT(JX_CSS_PROP_BORDER, JX_CSS_BORDER_INFO, _ToStrCSSValueBorder)
    PRINT(JX_CSS_PROP_BORDER_RADIUS, JX_CSS_BORDERROUND_INFO, _ToStrCSSValueBorderRound)
    PRINT(JX_CSS_PROP_PADDING, JX_CSS_PADDING_INFO, _ToStrCSSValuePadding)
    PRINT(JX_CSS_PROP_BOX_SHADOW, JX_CSS_BOXSHADOW_INFO, _ToStrCSSValueBoxShadow)
    PRINT(JX_CSS_PROP_OPACITY, JX_CSS_OPACITY_INFO, _ToStrCSSValueOpacity)
    PRINT(JX_CSS_PROP_CURSOR, JX_CSS_CURSOR_INFO, _ToStrCSSValueCursor)
    PRINT(JX_CSS_PROP_TEXT_ALIGN, JX_CSS_TEXTALIGN_INFO, _ToStrCSSValueTextAlign)
    PRINT(JX_CSS_PROP_VERT_ALIGN, JX_CSS_VERTALIGN_INFO, _ToStrCSSValueVertAlign)
    PRINT(JX_CSS_PROP_COLOR, JX_CSS_COLOR_INFO, _ToStrCSSValueColor)
    PRINT(JX_CSS_PROP_TEXT_DECORATION, JX_CSS_TEXTDECORATE_INFO, _ToStrCSSValueTextDecorate)
    PRINT(JX_CSS_PROP_LINE_HEIGHT, JX_CSS_LINEHEIGHT_INFO, _ToStrCSSValueLineHeight)
    PRINT(JX_CSS_PROP_LETTER_SPACING, JX_CSS_LETTERSPACE_INFO, _ToStrCSSValueLetterSpace)
    PRINT(JX_CSS_PROP_WORD_SPACING, JX_CSS_LETTERSPACE_INFO, _ToStrCSSValueLetterSpace)
    PRINT(JX_CSS_PROP_WORD_WRAP, JX_CSS_WORDWRAP_INFO, _ToStrCSSValueWordWrap)
    PRINT(JX_CSS_PROP_ICON_POSITION, JX_CSS_ICONALIGN_INFO, _ToStrCSSValueIconAlign)
#undef PRINT
#undef PRINT_HOST
    default: break;
  }
  return out.ToUtf8();
}

// The sheet as CSS text: one rule a line, declarations in slot order.
// `refused` counts declarations whose value was not accepted.
std::string PrintSheet(Jx_CSSData* sheet, int* refused) {
  std::string text;
  for (int r = 0; r < sheet->GetRuleCount(); ++r) {
    for (int s = 0; s < sheet->GetSelectorCount(r); ++s) {
      if (s) text += ", ";
      const int parts = sheet->GetPartCount(r, s);
      // Parts are numbered from the right, so counting down prints them in the order they were
      // written.
      for (int k = parts - 1; k >= 0; --k) {
        const JX_CSS_SELPART* part = sheet->GetPartFromRight(r, s, k);
        if (part->type == '#' || part->type == '.') text += static_cast<char>(part->type);
        if (part->name) text += Jx_XString(part->name).ToUtf8();
        text += StateName(part->status);
        // Only a descendant step needs a blank. Joined parts follow directly, with the mark of
        // their type in front, so "A B.c" comes out unchanged.
        if (part->combinator == JX_CSS_COMB_DESCENDANT) text += ' ';
      }
    }
    text += " {";
    const Jx_CSSDeclBlock* block = sheet->GetRule(r)->declBlock;
    // A block kind has its own row of slots, and a negative property number marks the end of that
    // row.
    for (int slot = 0; JxCSSBlockSlotProperty(block->kind, slot) >= 0; ++slot) {
      JX_CSS_DECL* decl = JxCSSBlockDecl(block, slot);
      if (!decl) continue;
      if (decl->size == 0) {
        // The counter is only ever raised, so the caller must start it at 0.
        ++*refused;
        continue;
      }
      text += " " + std::string(PropertyNames().at(decl->property)) + ": " + PrintValue(sheet, decl) + ";";
    }
    text += " }\n";
  }
  return text;
}

std::string ReadFixture(const char* name) { return JxTestFixture(std::string("tests/css/fixtures/") + name); }

// The resolver lambda below captures nothing, so it reaches the test's local store through this
// pointer.
Jx_CSSStore* g_store = nullptr;

TEST(CSSParser, ThemeThroughTheStore) {
  const std::string theme = ReadFixture("theme.css");
  // Stops early when the fixture is missing or cut short, before the rule count below fails for a
  // less obvious reason.
  ASSERT_GT(theme.size(), 10000u);
  Jx_CSSStore store;
  g_store = &store;
  Jx_CSSStore::SetResolver([](Jx_PlatformGlobal*) { return g_store; });

  ASSERT_EQ(store.AddCss(X("http://app/css/theme.css"), X(theme.c_str()), 10), 1);
  Jx_CSSData* sheet = store.GetList(0).GetSheet(0);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetRuleCount(), 428);

  int refused = 0;
  const std::string printed = PrintSheet(sheet, &refused);
  EXPECT_EQ(refused, 0);
  // Relative image URLs come back resolved against the sheet's URL.
  EXPECT_NE(printed.find("url('http://app/css/img/2.png')"), std::string::npos);
  EXPECT_NE(printed.find("linear-gradient(45deg,"), std::string::npos);
  EXPECT_NE(printed.find("radial-gradient(circle at center,"), std::string::npos);

  // What is printed parses again into the same sheet.
  int code = 0;
  // This parse bypasses the store, so the printed text, with its URLs already absolute, is all the
  // second sheet has to go by.
  SheetPtr again = Parse(U(printed), &code);
  ASSERT_NE(again, nullptr) << code;
  int refusedAgain = 0;
  // The reparsed sheet has no URL of its own: print its pool directly.
  EXPECT_EQ(again->GetRuleCount(), sheet->GetRuleCount());
  const std::string printedAgain = PrintSheet(again.get(), &refusedAgain);
  EXPECT_EQ(refusedAgain, 0);
  // Each line holds one rule, so a difference is reported as the rule it is in. The loop ends with
  // the shorter text; the rule counts compared above cover missing lines.
  std::stringstream a(printed), b(printedAgain);
  for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);) EXPECT_EQ(la, lb);

  // A text that does not parse leaves the store as it was.
  EXPECT_EQ(store.AddCss(X("http://app/css/broken.css"), X("A{color:red} B{"), 10), 0);
  EXPECT_EQ(store.GetList(0).GetCount(), 1);
  // Both are reset while the store still exists; a later lookup would otherwise reach a destroyed
  // object.
  Jx_CSSStore::SetResolver(nullptr);
  g_store = nullptr;
}

TEST(CSSParser, HostileInput) {
  // Deep nesting of braces, long runs and every code unit: errors or
  // sheets, never a crash; a megabyte sheet parses whole.
  std::u16string braces(100000, u'{');
  EXPECT_EQ(Parse(braces), nullptr);
  std::u16string closes = u"A" + std::u16string(100000, u'}');
  EXPECT_EQ(Parse(closes), nullptr);
  std::u16string all;
  // The counter is an int because a char16_t would wrap to 0 before reaching 0x10000 and the loop
  // would not end.
  for (int c = 0; c < 0x10000; ++c) all.push_back(static_cast<char16_t>(c));
  EXPECT_EQ(Parse(all), nullptr);

  std::u16string big;
  const std::u16string rule = u"Grid.row:mouseover GridCell { background: linear-gradient(to right, #fff, #eee); "
                              u"color: #333; font: 12px Arial; }\n";
  while (big.size() < (1u << 20)) big += rule;
  int code = 0;
  SheetPtr sheet = Parse(big, &code);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(code, JX_CSS_PARSE_END);
  // Only whole rules were appended, so the size is an exact multiple of the rule's length and the
  // quotient is the number of copies.
  EXPECT_EQ(static_cast<size_t>(sheet->GetRuleCount()), big.size() / rule.size());
}

}  // namespace
