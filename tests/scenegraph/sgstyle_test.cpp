// Node style records: class text, sheet and script layers, inheritance and
// conversion of values into drawing fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/jx_cssalign.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssnumber.h"
#include "css/jx_cssstatus.h"
#include "css/jx_csstextbox.h"
#include "scenegraph/jx_sgcssnodeinfo.h"
#include "scenegraph/jx_sgstyle.h"

namespace {

// Checks how a node's class text becomes a list of names, how matching rules and script values
// settle into one effective declaration per property, and how declarations convert to drawing
// values. Style tests insert selectors of a hand-built sheet, collect those that fit a state and
// merge them; only then does the effective layer show the sheet's values. A script change shows at
// once, and inheritance reads an ancestor that is already merged. The conversion tests need no
// sheet and lay out declarations in raw buffers.
std::vector<std::string> Names(const Jx_SGCssNodeInfo& info) {
  std::vector<std::string> out;
  for (int i = 0; i < info.m_Names.GetSize(); ++i) {
    std::string s;
    for (char16_t c : info.m_Names[i].View()) s += static_cast<char>(c);
    out.push_back(s);
  }
  return out;
}

// A null pointer reads as an empty string, which is how the tables below write "no second name"
// and "no class".
std::string Str(const char16_t* p) {
  std::string s;
  for (; p && *p; ++p) s += static_cast<char>(*p);
  return s;
}

// Names holds the type name, the single classes and then the compounds of two different classes in
// both orders, so "Button  a b" ends with "a.b" and "b.a". The count leaves out the type name: a,
// b, a.b, b.a make 4. Of the kinds used here, 0x2001 takes the second word as a second name; it
// joins the compounds but not the single classes, so "Button menuitem c" counts 3. The word
// "dummy" starts no compound and is also extended by the names after it, as in "x.dummy.y".
TEST(SGStyleClass, SplitsNamesAndBuildsCompounds) {
  struct Case {
    uint32_t kind;
    const char16_t* text;
    std::vector<std::string> names;
    const char* second;
    const char* firstClass;
    int classCount;
  } cases[] = {
      {0x1004, u"Button  a b", {"Button", "a", "b", "a.b", "b.a"}, "", "a", 4},
      {0x1004,
       u"T x dummy y",
       {"T", "x", "dummy", "y", "x.dummy", "x.dummy.y", "x.y", "y.x", "y.dummy", "y.dummy.y"},
       "",
       "x",
       9},
      {0x2001, u"Button menuitem c", {"Button", "menuitem", "c", "menuitem.c", "c.menuitem"}, "menuitem", "c", 3},
      {0x2001, u"Button menuitem", {"Button", "menuitem"}, "menuitem", "", 0},
      {0x1004, u"Label", {"Label"}, "", "", 0},
      {0x1004, u"", {}, "", "", 0},
  };
  for (const Case& c : cases) {
    Jx_SGCssNodeInfo info;
    info.kind = c.kind;
    EXPECT_EQ(JxSGSetCssClass(info, Jx_XString(c.text)), 0) << "detached nodes report no change";
    EXPECT_EQ(Names(info), c.names);
    EXPECT_EQ(Str(info.secondName), c.second);
    // The class pointer is null when the text has no classes, so it is tested before its first
    // entry is read.
    EXPECT_EQ(Str(info.classes ? info.classes[0] : nullptr), c.firstClass);
    EXPECT_EQ(info.classCount, c.classCount);
    EXPECT_EQ(info.name != nullptr, !c.names.empty());
  }
}

TEST(SGStyleClass, SameStringBlockTwiceIsNoChangeAndManyNamesStayBounded) {
  Jx_SGCssNodeInfo info;
  int set = 0;
  // With a set attached the node counts as in use, and a changed class text is reported as 1
  // instead of 0.
  info.m_pEffectiveSet = &set;
  Jx_XString text(u"Form a b");
  EXPECT_EQ(JxSGSetCssClass(info, text), 1);
  // The quick exit compares the string block, not the characters: the same Jx_XString again is no
  // change.
  EXPECT_EQ(JxSGSetCssClass(info, text), 0);
  EXPECT_EQ(JxSGSetCssClass(info, Jx_XString(u"Form a b")), 1) << "an equal text in a new block is parsed again";

  std::u16string many = u"Form";
  for (int i = 0; i < 40; ++i) many += u" c" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"x";
  EXPECT_EQ(JxSGSetCssClass(info, Jx_XString(many.c_str())), 1);
  // 40 single names plus 40 x 39 ordered pairs, 1600 in total. The letters start over after 26, so
  // 14 names occur twice; repeats are counted and not merged.
  EXPECT_EQ(info.classCount, 40 + 40 * 39);
  // The pointer list runs parallel to the names, and the next check compares addresses: the
  // pointers must still lead to the stored strings after the list has grown this far.
  EXPECT_EQ(info.m_NamePtrs.GetSize(), info.m_Names.GetSize());
  EXPECT_EQ(info.classes[info.classCount - 1], info.m_Names[info.m_Names.GetSize() - 1].GetData());

  // A "dummy" continues every compound through the later names.
  std::u16string dummy = u"Form dummy";
  // Two letters make all 40 names distinct, from dAA to dBN.
  for (int i = 0; i < 40; ++i)
    dummy += u" d" + std::u16string{static_cast<char16_t>(u'A' + i / 26), static_cast<char16_t>(u'A' + i % 26)};
  EXPECT_EQ(JxSGSetCssClass(info, Jx_XString(dummy.c_str())), 1);
  // 41 single names; 40 names each paired with the 39 others and with "dummy", 1600; and each
  // "name.dummy" extended by the 40 names behind "dummy", another 1600.
  EXPECT_EQ(info.classCount, 41 + 40 * 40 + 40 * 40);
}

// A sheet built rule by rule: each rule one selector with its states and
// specificity and a general declaration block.
class SheetFixture : public ::testing::Test {
 protected:
  void SetUp() override { m_Sheet = Jx_CSSData::CreateParsed(); }
  // The styles are locals of the test bodies, so they are gone before the sheet whose selectors
  // they were given is destroyed.
  void TearDown() override { Jx_CSSData::Destroy(m_Sheet); }

  // The selector stays the sheet's; the caller gets it to add declarations and to insert it into a
  // style. The block is created after the selector, and Decl reaches it through the selector.
  JX_CSS_SELECTOR* Rule(uint32_t status, int16_t specificity, int kind = JX_CSS_BLOCK_GENERAL) {
    JX_CSS_RULE* rule = m_Sheet->AddRule();
    JX_CSS_SELECTOR* sel = m_Sheet->AddSelector(rule);
    sel->status = status;
    sel->specificity = specificity;
    m_Sheet->CreateDeclBlock(rule, kind);
    return sel;
  }
  // Sets the header but no value, which is enough for tests that just ask whether a slot is
  // filled. Color adds a value on top.
  JX_CSS_DECL* Decl(JX_CSS_SELECTOR* sel, int property) {
    JX_CSS_DECL* d = m_Sheet->GetOrCreateDecl(sel->declBlock, property);
    d->size = JxCSSDeclSize(property);
    d->result = 1;
    return d;
  }
  JX_CSS_DECL* Color(JX_CSS_SELECTOR* sel, int r, int g, int b) {
    JX_CSS_DECL* d = Decl(sel, JX_CSS_PROP_COLOR);
    *JxCSSDeclValue<JX_CSS_COLOR_INFO>(d) = {JX_CSS_COLOR_RGB, r, g, b, 1};
    return d;
  }

  Jx_CSSData* m_Sheet = nullptr;
};

Jx_Colorref ColorOf(const JX_CSS_DECL* d) {
  // A start value no test expects: if the conversion leaves the target alone, the comparison fails
  // visibly.
  Jx_Colorref c = 0x12345678;
  JxSGConvertColor(d, c);
  return c;
}

TEST_F(SheetFixture, StateRulesBeatPlainRulesAndUnmatchedStatesAreIgnored) {
  // The plain rule has the highest specificity, 30 against 10 and 5, so a state rule that wins
  // below wins by its state and not by its number.
  JX_CSS_SELECTOR* plain = Rule(0, 30);
  Color(plain, 1, 0, 0);
  Decl(plain, JX_CSS_PROP_OPACITY);
  JX_CSS_SELECTOR* hover = Rule(JX_CSS_STATUS_MOUSEOVER, 10);
  Color(hover, 2, 0, 0);
  JX_CSS_SELECTOR* both = Rule(JX_CSS_STATUS_DISABLED | JX_CSS_STATUS_FOCUSED, 5);
  Color(both, 3, 0, 0);

  Jx_SGStyle style(JX_SG_STYLE_CONTROL);
  EXPECT_EQ(style.Collect(0), -1) << "no matches keep the sheet layer";
  for (JX_CSS_SELECTOR* s : {both, hover, plain}) style.m_List.Insert(s);

  // A state rule fits when all of its states are set: focused alone does not reach the rule for
  // disabled and focused, so red stays 1. With all three states both state rules fit, and 10 beats
  // 5. The last row repeats the first to show that nothing of the earlier states is left behind.
  struct Case {
    uint32_t pseudo;
    uint32_t red;
  } cases[] = {
      {0, 1},
      {JX_CSS_STATUS_MOUSEOVER, 2},
      {JX_CSS_STATUS_FOCUSED, 1},
      {JX_CSS_STATUS_FOCUSED | JX_CSS_STATUS_DISABLED, 3},
      {JX_CSS_STATUS_FOCUSED | JX_CSS_STATUS_DISABLED | JX_CSS_STATUS_MOUSEOVER, 2},  // the more specific state rule
      {0, 1},
  };
  for (const Case& c : cases) {
    // Collect picks the rules for the state, and Merge carries them into the effective layer read
    // below; leaving out the merge would show the previous row.
    style.Collect(c.pseudo);
    style.Merge();
    EXPECT_EQ(ColorOf(style.Effective(JX_CSS_PROP_COLOR)), 0xff000000u | (c.red << 16)) << c.pseudo;
    EXPECT_NE(style.Effective(JX_CSS_PROP_OPACITY), nullptr) << "the plain rule fills what the state rule lacks";
  }
}

TEST_F(SheetFixture, ScriptValuesOverrideAndRemovalFallsBackToTheSheet) {
  JX_CSS_SELECTOR* plain = Rule(0, 10);
  Color(plain, 10, 20, 30);
  Jx_SGStyle style(JX_SG_STYLE_CONTROL);
  style.m_List.Insert(plain);
  style.Collect(0);
  EXPECT_EQ(style.Merge(), 1);
  EXPECT_EQ(style.Merge(), 0) << "a second merge changes nothing";
  EXPECT_EQ(style.m_Effective.pending, 8) << "inherited slots other than colour are unset";

  JX_CSS_DECL script{};
  // Room for a declaration header with its value directly behind it, aligned for both.
  alignas(8) uint8_t buffer[64] = {};
  auto* value = reinterpret_cast<JX_CSS_DECL*>(buffer);
  value->property = JX_CSS_PROP_COLOR;
  *JxCSSDeclValue<JX_CSS_COLOR_INFO>(value) = {JX_CSS_COLOR_HEX, 0, 0, 255, 1};
  EXPECT_EQ(style.Alter(JX_CSS_PROP_COLOR, value), 1);
  *JxCSSDeclValue<JX_CSS_COLOR_INFO>(value) = {};  // the item is a copy
  // Read without another merge: Alter has already updated the effective slot.
  EXPECT_EQ(ColorOf(style.Effective(JX_CSS_PROP_COLOR)), 0xff0000ffu);
  EXPECT_EQ(style.Merge(), 0) << "a merge keeps the script value";

  EXPECT_EQ(style.Alter(JX_CSS_PROP_COLOR, nullptr), 1);
  // The sheet's 10, 20, 30 comes back as 0a, 14, 1e without collecting again.
  EXPECT_EQ(ColorOf(style.Effective(JX_CSS_PROP_COLOR)), 0xff0a141eu);

  EXPECT_EQ(style.Alter(JX_CSS_PROP_ICON_POSITION, value), -1) << "a control keeps no icon position";
  EXPECT_EQ(style.Alter(JX_CSS_PROP_WORD_WRAP, nullptr), 1) << "removing an unset value";
  EXPECT_EQ(style.Effective(JX_CSS_PROP_WORD_WRAP), nullptr);
  (void)script;
}

TEST_F(SheetFixture, InheritedSlotsComeFromTheAncestorOnlyWhereUnset) {
  JX_CSS_SELECTOR* up = Rule(0, 10);
  Color(up, 1, 1, 1);
  Decl(up, JX_CSS_PROP_WORD_WRAP);
  Decl(up, JX_CSS_PROP_CURSOR);  // own slot: never inherited
  JX_CSS_SELECTOR* own = Rule(0, 20);
  Color(own, 2, 2, 2);

  // The parent must be merged before the child inherits, because Inherit reads the parent's
  // effective layer and not its rules.
  Jx_SGStyle parent(JX_SG_STYLE_CONTROL), child(JX_SG_STYLE_CONTROL), none(JX_SG_STYLE_CONTROL);
  parent.m_List.Insert(up);
  parent.Collect(0);
  parent.Merge();
  child.m_List.Insert(own);
  child.Collect(0);
  child.Merge();

  EXPECT_EQ(child.Inherit(&parent.m_Effective), 1);
  // The word started with inherited slots still open; after a successful Inherit it is -1.
  EXPECT_EQ(child.m_Effective.pending, -1);
  EXPECT_EQ(ColorOf(child.Effective(JX_CSS_PROP_COLOR)), 0xff020202u) << "the child's own colour stays";
  // Compares addresses: the child's slot refers to the same declaration as the parent's, not to a
  // copy.
  EXPECT_EQ(child.Effective(JX_CSS_PROP_WORD_WRAP), parent.Effective(JX_CSS_PROP_WORD_WRAP));
  EXPECT_EQ(child.Effective(JX_CSS_PROP_CURSOR), nullptr);
  EXPECT_EQ(none.Inherit(nullptr), 0) << "no ancestor: the defaults apply";
  EXPECT_EQ(none.Effective(JX_CSS_PROP_COLOR), nullptr);
}

TEST_F(SheetFixture, TextNodesTakeTheirSlotsFromTextBlocks) {
  // The block kind has to suit the style kind: a text style collects from text item blocks, where
  // the other tests use general ones.
  JX_CSS_SELECTOR* text = Rule(0, 10, JX_CSS_BLOCK_TEXTITEM);
  Decl(text, JX_CSS_PROP_TEXT_ALIGN);
  Jx_SGStyle style(JX_SG_STYLE_TEXT);
  style.m_List.Insert(text);
  EXPECT_EQ(style.Collect(0), 1);
  style.Merge();
  EXPECT_NE(style.Effective(JX_CSS_PROP_TEXT_ALIGN), nullptr);
  EXPECT_EQ(style.Effective(JX_CSS_PROP_COLOR), nullptr) << "text nodes take colour from their control";
}

// The declaration lives in the caller's buffer, which must be zeroed, aligned for the header,
// large enough for header and colour, and must outlive the returned pointer.
JX_CSS_DECL* ColorDecl(uint8_t* buffer, JX_CSS_COLOR_INFO c) {
  auto* d = reinterpret_cast<JX_CSS_DECL*>(buffer);
  d->size = JxCSSDeclSize(JX_CSS_PROP_COLOR);
  d->property = JX_CSS_PROP_COLOR;
  *JxCSSDeclValue<JX_CSS_COLOR_INFO>(d) = c;
  return d;
}

TEST(SGStyleConvert, Colors) {
  // Fractions travel as the bits of a float in an integer field, and the flags tell which fields
  // to read that way.
  const int32_t half = JX_CSS_COLOR_INFO::RealBits(50.0f);
  const int32_t quarter = JX_CSS_COLOR_INFO::RealBits(0.25f);
  // Channels above 255 are cut to 255, so 300 gives ff. Fractions are rounded down: 50 percent is
  // 127.5 and gives 7f, an alpha of 0.25 is 63.75 and gives 3f. Without the alpha flag the colour
  // is opaque. In the HSL rows a saturation of 0 leaves the grey of the lightness, and 100 at hue
  // 0 is pure red.
  struct Case {
    JX_CSS_COLOR_INFO value;
    Jx_Colorref want;
  } cases[] = {
      {{JX_CSS_COLOR_RGB, 300, 0, 7, 1}, 0xffff0007u},
      {{JX_CSS_COLOR_RGB | JX_CSS_COLOR_HAS_ALPHA, 1, 2, 3, 0}, 0x00010203u},
      {{JX_CSS_COLOR_HEX, 0xab, 0xcd, 0xef, 1}, 0xffabcdefu},
      {{JX_CSS_COLOR_RGB | JX_CSS_COLOR_C1_PERCENT, 50, 0, 0, 1}, 0xff7f0000u},
      {{JX_CSS_COLOR_RGB | JX_CSS_COLOR_HAS_ALPHA | JX_CSS_COLOR_ALPHA_REAL, 0, 0, 0, quarter}, 0x3f000000u},
      {{JX_CSS_COLOR_HSL | JX_CSS_COLOR_C2_PERCENT | JX_CSS_COLOR_C3_PERCENT, 0,
        JX_CSS_COLOR_INFO::RealBits(0.0f), half, 1},
       0xff7f7f7fu},
      {{JX_CSS_COLOR_HSL | JX_CSS_COLOR_C2_PERCENT | JX_CSS_COLOR_C3_PERCENT, 0,
        JX_CSS_COLOR_INFO::RealBits(100.0f), half, 1},
       0xffff0000u},
  };
  for (const Case& c : cases) {
    alignas(8) uint8_t buffer[32] = {};
    Jx_Colorref out = 0;
    EXPECT_TRUE(JxSGConvertColor(ColorDecl(buffer, c.value), out));
    EXPECT_EQ(out, c.want) << std::hex << c.value.flags;
  }
  Jx_Colorref out = 5;
  // A missing value and an unknown form differ: the first succeeds and writes 0, the second
  // returns false and keeps what was there.
  EXPECT_TRUE(JxSGConvertColor(nullptr, out));
  EXPECT_EQ(out, 0u) << "no value writes 0";
  out = 5;
  alignas(8) uint8_t buffer[32] = {};
  EXPECT_FALSE(JxSGConvertColor(ColorDecl(buffer, {0x0300, 1, 2, 3, 1}), out));
  EXPECT_EQ(out, 5u) << "an unknown form leaves the target";
}

TEST(SGStyleConvert, NumbersPaddingAndAlignment) {
  JX_CSS_NUMBER_INFO real{JX_CSS_NUMTYPE_REAL, JX_CSS_UNIT_NONE, 0};
  real.SetReal(1.5f);
  // A number without a unit is a factor, so 1.5 becomes 150; a value that is already a percentage
  // passes as it is.
  EXPECT_EQ(JxSGConvertPercent(&real), 150) << "unclamped";
  JX_CSS_NUMBER_INFO pct{JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PERCENT, 40};
  EXPECT_EQ(JxSGConvertPercent(&pct), 40);
  EXPECT_EQ(JxSGConvertPercent(nullptr), 0);
  int32_t len = 7;
  JX_CSS_NUMBER_INFO normal{JX_CSS_NUMTYPE_NORMAL, JX_CSS_UNIT_NORMAL, 0};
  JxSGConvertLength(&normal, len);
  EXPECT_EQ(len, 7) << "normal leaves the target";
  JxSGConvertLength(&real, len);
  // The fraction of 1.5 is dropped, not rounded up.
  EXPECT_EQ(len, 1);

  alignas(8) uint8_t buffer[64] = {};
  auto* pad = reinterpret_cast<JX_CSS_DECL*>(buffer);
  pad->size = JxCSSDeclSize(JX_CSS_PROP_PADDING);
  pad->property = JX_CSS_PROP_PADDING;
  *JxCSSDeclValue<JX_CSS_PADDING_INFO>(pad) = {4, {1, 2, 1}, {1, 2, 2}, {1, 2, 3}, {1, 2, 4}};
  // The values 1 to 4 stand in the CSS order top, right, bottom, left, while the result starts
  // with the left side; hence 4, 1, 2, 3.
  int32_t p[4];
  JxSGConvertPadding(pad, p);
  EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{4, 1, 2, 3})) << "left, top, right, bottom";
  JxSGConvertPadding(nullptr, p);
  EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{0, 0, 0, 0}));

  struct Case {
    int16_t horizontal, vertical;
    int rtl;
    int32_t want;
  } cases[] = {
      {1, 0x100, 0, JX_SG_ALIGN_CENTER | JX_SG_ALIGN_MIDDLE},
      {2, 0x200, 0, JX_SG_ALIGN_RIGHT | JX_SG_ALIGN_BOTTOM},
      {0x10, 0x400, 0, JX_SG_ALIGN_LEFT | JX_SG_ALIGN_TOP},
  };
  for (const Case& c : cases) {
    alignas(8) uint8_t h[32] = {}, v[32] = {};
    auto* hd = reinterpret_cast<JX_CSS_DECL*>(h);
    auto* vd = reinterpret_cast<JX_CSS_DECL*>(v);
    hd->size = vd->size = 20;
    hd->property = JX_CSS_PROP_TEXT_ALIGN;
    vd->property = JX_CSS_PROP_VERT_ALIGN;
    JxCSSDeclValue<JX_CSS_TEXTALIGN_INFO>(hd)->align = {JX_CSS_ALIGN_TEXT, c.horizontal, 0};
    JxCSSDeclValue<JX_CSS_VERTALIGN_INFO>(vd)->align = {JX_CSS_ALIGN_VERT, 0, c.vertical};
    // Bits outside the alignment are set beforehand: both conversions write into the same word and
    // must keep these bits and each other's part.
    int32_t word = 0x30;
    JxSGConvertTextAlign(hd, c.rtl, word);
    JxSGConvertVertAlign(vd, word);
    EXPECT_EQ(word, 0x30 | c.want);
  }
  int32_t word = 0;
  // Right to left with no value, so the text goes to the right side.
  JxSGConvertTextAlign(nullptr, 1, word);
  JxSGConvertVertAlign(nullptr, word);
  EXPECT_EQ(word, JX_SG_ALIGN_RIGHT | JX_SG_ALIGN_MIDDLE) << "no value: the direction's side, middle";
}

}  // namespace
