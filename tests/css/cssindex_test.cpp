#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/jx_cssdata.h"
#include "css/jx_cssindex.h"
#include "css/jx_csslist.h"
#include "css_sheet_util.h"

namespace {

// Elements of the general tree (the sub-item tree is picked by bit 12).
constexpr uint32_t kElement = JX_CSS_NODE_ELEMENT2;
constexpr uint32_t kClassList = JX_CSS_NODE_CLASSLIST;

// A list of parsed sheets built with AddTestRule; the index files them.
class IndexFixture : public ::testing::Test {
 protected:
  Jx_CSSData* NewSheet(const char16_t* url) {
    int n = m_List.AddEmptySheet(url);
    return m_List.GetSheet(n);
  }
  void IndexAll() { m_Index.AddSheets(m_List, 0, -1, 0); }

  // The rule texts of what applies to the element, in application order.
  std::vector<std::string> Find(Jx_CSSNodeInfo& node) {
    Jx_CSSSearchList found;
    int n = m_Index.Find(found, node);
    EXPECT_EQ(n, found.GetSize());
    std::vector<std::string> names;
    for (int i = 0; i < found.GetSize(); ++i) {
      const JX_CSS_SELECTOR* s = found[i];
      std::string text;
      for (int k = 0; k < s->partCount; ++k) {
        if (k) text += s->parts[k - 1]->combinator == JX_CSS_COMB_CLASS ? "." : " ";
        // Joined class parts carry the joined text; the first word is theirs.
        std::string name = Jx_XString(s->parts[k]->name).ToUtf8();
        text += name.substr(0, name.find('.'));
      }
      names.push_back(text + "/" + std::to_string(s->specificity));
    }
    return names;
  }

  Jx_CSSList m_List;
  Jx_CSSIndex m_Index;
};

TEST_F(IndexFixture, SpecificityThenRuleOrder) {
  Jx_CSSData* sheet = NewSheet(u"a.css");
  AddTestRule(sheet, u"A B.c");
  AddTestRule(sheet, u"B");
  AddTestRule(sheet, u"B.c");
  AddTestRule(sheet, u"B, C");  // equal to the rule B above, indexed later
  AddTestRule(sheet, u"*");
  AddTestRule(sheet, u"X B");   // another parent: no match
  IndexAll();
  EXPECT_EQ(m_Index.GetSelectorCounter(), 7);

  const char16_t* classes[] = {u"c"};
  Jx_CSSNodeInfo a{kElement, nullptr, u"A", nullptr, nullptr, 0};
  Jx_CSSNodeInfo b{kElement, &a, u"B", nullptr, classes, 1};
  EXPECT_EQ(Find(b), (std::vector<std::string>{"*/1", "B/10", "B/10", "B.c/20", "A B.c/40"}));
  // Without the class only the plain selectors apply.
  Jx_CSSNodeInfo plain{kElement, &a, u"B", nullptr, nullptr, 0};
  EXPECT_EQ(Find(plain), (std::vector<std::string>{"*/1", "B/10", "B/10"}));
  Jx_CSSNodeInfo other{kElement, &a, u"Q", nullptr, nullptr, 0};
  EXPECT_EQ(Find(other), (std::vector<std::string>{"*/1"}));
}

TEST_F(IndexFixture, AncestorsAreTheNearestMatchingElements) {
  Jx_CSSData* sheet = NewSheet(u"a.css");
  AddTestRule(sheet, u"A B");
  AddTestRule(sheet, u"R A B");
  AddTestRule(sheet, u"A *");  // a star as the last element: never found
  IndexAll();
  Jx_CSSNodeInfo root{kElement, nullptr, u"R", nullptr, nullptr, 0};
  Jx_CSSNodeInfo a{kElement, &root, u"A", nullptr, nullptr, 0};
  Jx_CSSNodeInfo hidden{0x4000, &a, u"H", nullptr, nullptr, 0};  // passed over
  Jx_CSSNodeInfo b{kElement, &hidden, u"B", nullptr, nullptr, 0};
  EXPECT_EQ(Find(b), (std::vector<std::string>{"A B/20", "R A B/30"}));
  // An element in between that matches breaks the chain.
  Jx_CSSNodeInfo between{kElement, &a, u"M", nullptr, nullptr, 0};
  Jx_CSSNodeInfo b2{kElement, &between, u"B", nullptr, nullptr, 0};
  EXPECT_TRUE(Find(b2).empty());
  Jx_CSSNodeInfo z{kElement, &a, u"Z", nullptr, nullptr, 0};
  EXPECT_TRUE(Find(z).empty());
}

TEST_F(IndexFixture, ClassListsAndSubItems) {
  Jx_CSSData* sheet = NewSheet(u"a.css");
  AddTestRule(sheet, u".big");
  AddTestRule(sheet, u"Panel.big.red");  // joined classes form one key
  AddTestRule(sheet, u"drovtextitem", JX_CSS_BLOCK_TEXTITEM);
  IndexAll();
  // The compound's joined parts were renamed to the text from them rightwards.
  const JX_CSS_SELECTOR* compound = sheet->GetSelector(1, 0);
  EXPECT_EQ(Jx_XString(compound->parts[1]->name).ToUtf8(), "big.red");
  EXPECT_EQ(Jx_XString(compound->parts[2]->name).ToUtf8(), "red");

  const char16_t* classes[] = {u"big", u"big.red"};
  Jx_CSSNodeInfo panel{kClassList, nullptr, u"Panel", u"Panel", classes, 2};
  EXPECT_EQ(Find(panel), (std::vector<std::string>{"big/10", "Panel.big.red/30"}));
  // The sub-item tree is searched only for elements with bit 12.
  Jx_CSSNodeInfo item{JX_CSS_NODE_ELEMENT, nullptr, u"drovtextitem", nullptr, nullptr, 0};
  EXPECT_EQ(Find(item), (std::vector<std::string>{"drovtextitem/10"}));
  Jx_CSSNodeInfo general{kElement, nullptr, u"drovtextitem", nullptr, nullptr, 0};
  EXPECT_TRUE(Find(general).empty());
}

TEST_F(IndexFixture, RenumberingMovesASheetsRulesLast) {
  Jx_CSSData* first = NewSheet(u"1.css");
  AddTestRule(first, u"A");
  AddTestRule(first, u"A, B");
  Jx_CSSData* second = NewSheet(u"2.css");
  AddTestRule(second, u"A");
  IndexAll();
  EXPECT_EQ(first->GetSelector(0, 0)->order, 1);
  EXPECT_EQ(second->GetSelector(0, 0)->order, 4);
  m_Index.AddSheets(m_List, 0, -1, -1);
  // The re-added sheet's rules take the highest numbers, the later sheet's
  // rules move down by its rule count; the counter stays.
  EXPECT_EQ(first->GetSelector(0, 0)->order, 3);
  EXPECT_EQ(first->GetSelector(1, 0)->order, 4);
  EXPECT_EQ(second->GetSelector(0, 0)->order, 2);
  EXPECT_EQ(m_Index.GetSelectorCounter(), 4);
  Jx_CSSNodeInfo a{kElement, nullptr, u"A", nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  ASSERT_EQ(m_Index.Find(found, a), 3);
  EXPECT_EQ(found[0], second->GetSelector(0, 0));
  EXPECT_EQ(found[2], first->GetSelector(1, 0));
}

TEST_F(IndexFixture, SheetReferencesAndTables) {
  Jx_CSSData* sheet = NewSheet(u"a.css");
  JX_CSS_RULE* rule = AddTestRule(sheet, u"A");
  JX_CSS_DECL* decl = sheet->GetOrCreateDecl(rule->declBlock, JX_CSS_PROP_FONT);
  ASSERT_NE(decl, nullptr);
  JX_CSS_FONT_INFO* font = JxCSSDeclValue<JX_CSS_FONT_INFO>(decl);
  ASSERT_EQ(_ParseCSSValueFont(*font, Jx_XString(u"12px Arial"), sheet, 0, 0, 0), 1);
  decl->size = JxCSSDeclSize(JX_CSS_PROP_FONT);
  NewSheet(u"empty.css");  // no rules: not filed
  m_Index.AddSheets(m_List, 0, 5, 3);
  EXPECT_EQ(font->sheetRef, 3);
  EXPECT_EQ(m_Index.GetSheetCount(), 1);
  EXPECT_EQ(m_Index.GetSheetUrl(0).ToUtf8(), "a.css");
  EXPECT_EQ(m_Index.AppendSheets(m_List, 0, -1), 2);
  EXPECT_EQ(m_Index.GetInlineCount(), 2);
  m_Index.Clear();
  EXPECT_EQ(m_Index.GetSheetCount(), 0);
  EXPECT_EQ(m_Index.GetInlineCount(), 2);
  Jx_CSSNodeInfo a{kElement, nullptr, u"A", nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  EXPECT_EQ(m_Index.Find(found, a), 0);
}

TEST_F(IndexFixture, DeepSelectorsAndManyKeys) {
  // A selector of thousands of elements makes a deep tree, freed without
  // recursion; thousands of keys make a node grow its table.
  Jx_CSSData* sheet = NewSheet(u"a.css");
  std::u16string deep;
  for (int i = 0; i < 20000; ++i) deep += u"E ";
  deep += u"T";
  AddTestRule(sheet, deep);
  for (int i = 0; i < 3000; ++i) AddTestRule(sheet, u"K" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                                        std::u16string(1, static_cast<char16_t>(0x100 + i)));
  IndexAll();
  Jx_CSSNodeInfo k{kElement, nullptr, u"K3\u0103", nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  EXPECT_EQ(m_Index.Find(found, k), 1);
}

}  // namespace
