/*
 * Takes style sheets through the store from loading to lookup. Sheets arrive as text, as bytes or
 * as a ready binary image and go into one of two lists, type 10 for list 0 and type 11 for list 1,
 * as well as into a shared index table. A search by element gives selectors in application order,
 * and the records behind them carry an index and a sheet reference that the store turns into font
 * names. The pool test uses a single sheet without a store. The last tests load a sound binary
 * image and damaged copies of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "css/jx_cssbackground.h"
#include "css/jx_cssborder.h"
#include "css/jx_csscolor.h"
#include "css/jx_cssgradient.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssstore.h"
#include "css_sheet_util.h"
#include "css_test_util.h"

namespace {

class StoreFixture : public ::testing::Test {
 protected:
  int AddText(const char* url, const char* css, int type) { return m_Store.AddCss(X(url), X(css), type); }
  // Goes through the buffer overload of AddCss. Re-adding a known URL to list 1 this way moves its
  // list entry, while the text overload used by AddText leaves the entry in place and only
  // renumbers the rules.
  int AddBytes(const char* url, const std::string& css, int type) {
    Jx_Buffer bytes(css.data(), static_cast<int>(css.size()));
    return m_Store.AddCss(X(url), bytes, type);
  }
  // Image bytes use the same buffer overload as CSS bytes. With the default type 0 the sheet still
  // lands in list 0, where the image tests look for it.
  int AddImage(const char* url, const std::vector<uint8_t>& image, int type = 0) {
    Jx_Buffer bytes(image.data(), static_cast<int>(image.size()));
    return m_Store.AddCss(X(url), bytes, type);
  }
  std::vector<std::string> Urls(int list) {
    std::vector<std::string> urls;
    for (int i = 0; i < m_Store.GetList(list).GetCount(); ++i) urls.push_back(m_Store.GetList(list).GetUrl(i).ToUtf8());
    return urls;
  }
  // The sheets (by URL in the index table) of the selectors that apply to
  // an element named `name`, in application order.
  std::vector<std::string> Winners(const char16_t* name) {
    Jx_CSSNodeInfo node{JX_CSS_NODE_ELEMENT2, nullptr, name, nullptr, nullptr, 0};
    Jx_CSSSearchList found;
    m_Store.FindCssList(found, node);
    std::vector<std::string> urls;
    // A search result is a bare selector pointer, so its sheet is found by comparing addresses
    // with the selectors of each indexed sheet. A URL appears once per matching selector, which
    // means a sheet with two matches would be listed twice.
    for (int i = 0; i < found.GetSize(); ++i)
      for (int s = 0; s < m_Store.GetIndex().GetSheetCount(); ++s) {
        Jx_CSSData* sheet = m_Store.GetIndex().GetSheet(s);
        for (int r = 0; r < sheet->GetRuleCount(); ++r)
          for (int k = 0; k < sheet->GetSelectorCount(r); ++k)
            if (sheet->GetSelector(r, k) == found[i]) urls.push_back(m_Store.GetIndex().GetSheetUrl(s).ToUtf8());
      }
    return urls;
  }

  // Built anew for each test, so the counts and order numbers a test expects depend on its own
  // sheets alone.
  Jx_CSSStore m_Store;
};

TEST_F(StoreFixture, VersionQueryNamesTheSameSheet) {
  // The drovversion part is cut off before the URL is stored. The next add, without it, therefore
  // finds the URL taken and returns 0 although its text is different.
  EXPECT_EQ(AddText("http://h/a.css?x=1?drovversion=12", "A{color:red}", 10), 1);
  EXPECT_EQ(AddText("http://h/a.css?x=1", "B{color:red}", 10), 0);
  EXPECT_EQ(Urls(0), (std::vector<std::string>{"http://h/a.css?x=1"}));
  EXPECT_EQ(AddText("b.css", "A{color:red}", 12), 0);  // no such list
  EXPECT_EQ(Urls(1).size(), 0u);
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 1);
}

// The search follows rule order, which a re-add renews. After x and y are added the order is x, y;
// re-adding x as bytes makes it y, x in both the list and the search; re-adding y as text turns
// the search back to x, y but not the list.
TEST_F(StoreFixture, ReaddingToListOneMovesTheSheetsRulesLast) {
  ASSERT_EQ(AddBytes("x.css", "A{color:red}", 11), 1);
  ASSERT_EQ(AddBytes("y.css", "A{color:blue}", 11), 1);
  EXPECT_EQ(Winners(u"A"), (std::vector<std::string>{"x.css", "y.css"}));
  EXPECT_EQ(AddBytes("x.css", "B{color:red}", 11), -1);  // the new bytes are not used
  EXPECT_EQ(Urls(1), (std::vector<std::string>{"y.css", "x.css"}));
  EXPECT_EQ(Winners(u"A"), (std::vector<std::string>{"y.css", "x.css"}));
  // Only the refused bytes had a rule for B, so an empty result shows that the first parse is
  // still in use.
  EXPECT_TRUE(Winners(u"B").empty());
  // Already last: nothing to do.
  EXPECT_EQ(AddBytes("x.css", "A{color:red}", 11), 0);
  // The text form renumbers without moving the entry.
  EXPECT_EQ(AddText("y.css", "A{color:red}", 11), -1);
  // From here the list ends with x.css but the search ends with y.css: list position does not tell
  // which sheet's rules apply last.
  EXPECT_EQ(Urls(1), (std::vector<std::string>{"y.css", "x.css"}));
  EXPECT_EQ(Winners(u"A"), (std::vector<std::string>{"x.css", "y.css"}));
}

// Broken text, text without rules and an empty buffer all give 0 and leave no URL behind in the
// list or the index. Acceptance is per sheet, not per rule: "A{color:red} B{" starts with a good
// rule, yet nothing of it is kept.
TEST_F(StoreFixture, SheetsThatGiveNothingAreNotKept) {
  ASSERT_EQ(AddText("a.css", "A{color:red}", 10), 1);
  EXPECT_EQ(AddText("bad.css", "A{color:red} B{", 10), 0);
  EXPECT_EQ(AddText("empty.css", " /* nothing */ ", 10), 0);  // parses, but holds no rule
  EXPECT_EQ(AddText("bad1.css", "A{color", 11), 0);
  Jx_Buffer none;
  EXPECT_EQ(m_Store.AddCss(X("none.css"), none, 10), 0);
  EXPECT_EQ(Urls(0), (std::vector<std::string>{"a.css"}));
  EXPECT_TRUE(Urls(1).empty());
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 1);
  // A parsed text's bytes are consumed.
  Jx_Buffer bytes("C{}", 3);
  // A rule with an empty body still counts as a rule, so this sheet is kept where the comment-only
  // one was not.
  EXPECT_EQ(m_Store.AddCss(X("c.css"), bytes, 10), 1);
  EXPECT_FALSE(bytes.GetHeap());
}

TEST_F(StoreFixture, TheHundredAndTwentySeventhSheetIsDropped) {
  for (int i = 0; i < Jx_CSSList::kMaxSheets; ++i)
    ASSERT_EQ(AddText(("s" + std::to_string(i)).c_str(), "A{color:red}", 10), 1) << i;
  // The list is exactly full here. The extra sheet gives 0 and must not reach the index either, or
  // the index would hold a sheet that no list knows.
  EXPECT_EQ(AddText("over.css", "A{color:red}", 10), 0);
  EXPECT_EQ(m_Store.GetList(0).GetCount(), Jx_CSSList::kMaxSheets);
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), Jx_CSSList::kMaxSheets);
  EXPECT_EQ(m_Store.ClearCss(), 0);
  EXPECT_EQ(m_Store.GetList(0).GetCount(), 0);
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 0);
  // Clearing drops the listed sheets but leaves the inline sheet available.
  ASSERT_NE(m_Store.GetInlineCssData(0), nullptr);
  EXPECT_TRUE(Winners(u"A").empty());
}

TEST_F(StoreFixture, FontNamesBySheetReference) {
  ASSERT_EQ(AddText("a.css", "A{font:12px \"Arial\",Gulim} B{font:10px Arial, Gulim}", 10), 1);
  int index = 0;
  // The reference is a variable because the lookup may rewrite it: -3 becomes 0 while one sheet
  // makes the answer certain, and -1 once a second sheet has been added.
  short ref = -3;
  // With one sheet in the table, a reference from -8 to -1 names it.
  EXPECT_EQ(m_Store.GetCSSFontName(index, ref, 0).ToUtf8(), "Arial,Gulim");
  EXPECT_EQ(ref, 0);
  // Both rules name the same families. Quotes and the blank after the comma do not count as
  // differences, so the two declarations share one pool entry.
  EXPECT_EQ(m_Store.GetList(0).GetSheet(0)->GetFontNameCount(), 1);
  // One past the only entry: the result is a string without a block.
  index = 1;
  EXPECT_FALSE(m_Store.GetCSSFontName(index, ref, 0).HasBlock());
  ASSERT_EQ(AddText("b.css", "B{color:red}", 10), 1);
  ref = -3;
  index = 0;
  EXPECT_FALSE(m_Store.GetCSSFontName(index, ref, 0).HasBlock());
  EXPECT_EQ(ref, -1);

  // Quotes stored in an entry are not given out.
  Jx_XString quoted(u"\"Dotum\",\"Gulim\"");
  ref = 0;
  EXPECT_EQ(m_Store.SetCSSFontName(index, ref, quoted, 0), 0);
  EXPECT_EQ(m_Store.GetCSSFontName(index, ref, 0).ToUtf8(), "Dotum,Gulim");
  // Each failing call has one bad argument: first index 5 with a valid reference, then reference 7
  // with a valid index, so each -1 has a single cause.
  index = 5;
  EXPECT_EQ(m_Store.SetCSSFontName(index, ref, quoted, 0), -1);
  ref = 7;
  index = 0;
  EXPECT_EQ(m_Store.SetCSSFontName(index, ref, quoted, 0), -1);
}

// The sheets alternate between the lists, so a reference counted per list would mix up theme.css,
// first in list 1, with app.css, first in list 0. Each element has to get the family of the sheet
// that styles it.
TEST_F(StoreFixture, ValuesNameTheirOwnSheetWhicheverListCameFirst) {
  ASSERT_EQ(AddText("theme.css", "A{font:12px Gulim}", 11), 1);
  ASSERT_EQ(AddText("app.css", "B{font:12px Dotum}", 10), 1);
  ASSERT_EQ(AddText("more.css", "C{font:12px Batang}", 11), 1);
  const std::pair<const char16_t*, const char*> expected[] = {{u"A", "Gulim"}, {u"B", "Dotum"}, {u"C", "Batang"}};
  for (const auto& [element, family] : expected) {
    Jx_CSSNodeInfo node{JX_CSS_NODE_ELEMENT2, nullptr, element, nullptr, nullptr, 0};
    Jx_CSSSearchList found;
    ASSERT_EQ(m_Store.FindCssList(found, node), 1);
    JX_CSS_DECL* decl = JxCSSBlockDecl(found[0]->declBlock, JxCSSBlockSlotOf(JX_CSS_BLOCK_GENERAL, JX_CSS_PROP_FONT));
    ASSERT_NE(decl, nullptr);
    JX_CSS_FONT_INFO* font = JxCSSDeclValue<JX_CSS_FONT_INFO>(decl);
    // Copied out of the record because the lookup can write to the reference it is given; passing
    // the field itself would let a lookup alter the sheet.
    int index = font->familyIndex;
    short ref = font->sheetRef;
    EXPECT_EQ(m_Store.GetCSSFontName(index, ref, 0).ToUtf8(), family);
  }
}

TEST_F(StoreFixture, ClearedSheetsLiveWhileASearchHoldsThem) {
  // A search's selectors and records stay readable after ClearCss until its
  // hold is let go; an older hold keeps the later sheets too, whichever
  // hold goes first (the sanitizer build reads freed memory otherwise).
  auto colourOf = [](JX_CSS_SELECTOR* selector) {
    JX_CSS_DECL* decl =
        JxCSSBlockDecl(selector->declBlock, JxCSSBlockSlotOf(JX_CSS_BLOCK_GENERAL, JX_CSS_PROP_COLOR));
    // The two sheets differ only in the last colour byte, 0x11 against 0x22, so this one field
    // tells whose record is being read.
    return JxCSSDeclValue<JX_CSS_COLOR_INFO>(decl)->c3;
  };
  Jx_CSSNodeInfo node{JX_CSS_NODE_ELEMENT2, nullptr, u"A", nullptr, nullptr, 0};
  Jx_CSSSearchList first, second;
  Jx_CSSSheetHold *older = nullptr, *later = nullptr;
  ASSERT_EQ(AddText("a.css", "A{color:#000011}", 10), 1);
  ASSERT_EQ(m_Store.FindCssList(first, node, &older), 1);
  ASSERT_NE(older, nullptr);
  m_Store.ClearCss();
  ASSERT_EQ(AddText("a.css", "A{color:#000022}", 10), 1) << "the URL is free again";
  ASSERT_EQ(m_Store.FindCssList(second, node, &later), 1);
  // The generation gives the holds an age order that survives a clear.
  EXPECT_GT(later->GetGeneration(), older->GetGeneration());
  m_Store.ClearCss();
  Jx_CSSSheetHold* keep = nullptr;
  // Starting from null, keep first takes the later hold and is then switched to the older one. It
  // counts as a hold of its own: later and older are still released separately below.
  Jx_CSSSheetHold::KeepOlder(keep, later);
  Jx_CSSSheetHold::KeepOlder(keep, older);
  EXPECT_EQ(keep, older) << "the older of the two is kept";
  // The later hold goes first: the older one still keeps both sheets.
  Jx_CSSSheetHold::Release(later);
  Jx_CSSSheetHold::Release(older);
  EXPECT_EQ(colourOf(first[0]), 0x11);
  EXPECT_EQ(colourOf(second[0]), 0x22);
  // Comes after the colour checks because this is the last hold on the two cleared sheets; their
  // selectors may not be read once it is gone.
  Jx_CSSSheetHold::Release(keep);
}

TEST_F(StoreFixture, ImageUrlsResolveAgainstTheSheet) {
  ASSERT_EQ(AddText("http://h/css/a.css", "A{color:red}", 10), 1);
  Jx_CSSData* sheet = m_Store.GetList(0).GetSheet(0);
  ASSERT_EQ(sheet->AddImageUrl(u"img/x.png", 9), 0);
  ASSERT_EQ(m_Store.GetInlineCssData(0)->AddImageUrl(u"img/y.png", 9), 0);
  int index = 0;
  short ref = 0;
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, ref, 0).ToUtf8(), "http://h/css/img/x.png");
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, ref, 1).ToUtf8(), "img/x.png");
  EXPECT_FALSE(m_Store.GetCSSImageUrl(index, ref, 2).HasBlock());
  // For the inline sheet the form makes no difference: 0 and 7 both return the stored text, and
  // the set call further down accepts 5 and replaces it.
  short inlineRef = JX_CSS_SHEETREF_INLINE0;
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, inlineRef, 0).ToUtf8(), "img/y.png");
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, inlineRef, 7).ToUtf8(), "img/y.png");

  Jx_XString other(u"z.png");
  // A result of 0 does not prove that something was stored. Form 2 reports success and changes
  // nothing; form 1 replaces the text.
  EXPECT_EQ(m_Store.SetCSSImageUrl(index, ref, other, 2), 0);  // accepted, unchanged
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, ref, 1).ToUtf8(), "img/x.png");
  EXPECT_EQ(m_Store.SetCSSImageUrl(index, ref, other, 1), 0);
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, ref, 1).ToUtf8(), "z.png");
  EXPECT_EQ(m_Store.SetCSSImageUrl(index, inlineRef, other, 5), 0);
  EXPECT_EQ(m_Store.GetCSSImageUrl(index, inlineRef, 1).ToUtf8(), "z.png");
  index = 1;
  EXPECT_EQ(m_Store.SetCSSImageUrl(index, ref, other, 1), -1);
  short missing = -20;
  EXPECT_FALSE(m_Store.GetCSSImageUrl(index, missing, 1).HasBlock());
}

// Adding a text returns the index of an equal entry, or of a new one at the end. URLs are compared
// with their case and font names without it, and replacing a text must also update what later adds
// find.
TEST(CSSPools, EqualTextsShareTheFirstEntry) {
  Jx_CSSData* sheet = Jx_CSSData::CreateParsed();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->AddImageUrl(u"a.png", 5), 0);
  EXPECT_EQ(sheet->AddImageUrl(u"b.png", 5), 1);
  EXPECT_EQ(sheet->AddImageUrl(u"B.png", 5), 2);  // URLs keep their case
  EXPECT_EQ(sheet->AddImageUrl(u"b.png", 5), 1);
  // A replaced text is found under its new text only; of two equal texts
  // the first entry answers.
  EXPECT_EQ(sheet->SetImageUrl(0, X("b.png")), 0);
  // The pool now reads b, b, B, so b.png answers with entry 0. The old text a.png is gone from
  // entry 0 and therefore gets a new entry, 3.
  EXPECT_EQ(sheet->AddImageUrl(u"b.png", 5), 0);
  EXPECT_EQ(sheet->AddImageUrl(u"a.png", 5), 3);
  // The pool becomes c, b, B, a. Entry 1 has to answer for b.png again, although entry 0 was its
  // first holder until now.
  EXPECT_EQ(sheet->SetImageUrl(0, X("c.png")), 0);
  EXPECT_EQ(sheet->AddImageUrl(u"b.png", 5), 1);
  EXPECT_EQ(sheet->AddImageUrl(u"c.png", 5), 0);
  EXPECT_EQ(sheet->AddImageUrl(u"c.png", 3), 4);  // the length counts

  EXPECT_EQ(sheet->AddFontName(u"Arial", 5), 0);
  EXPECT_EQ(sheet->AddFontName(u"ARIAL", 5), 0);
  // With Arial replaced, "arial" no longer matches anything and becomes entry 1, while "GULIM"
  // meets the new text in entry 0.
  EXPECT_EQ(sheet->SetFontName(0, X("Gulim")), 0);
  EXPECT_EQ(sheet->AddFontName(u"arial", 5), 1);
  EXPECT_EQ(sheet->AddFontName(u"GULIM", 5), 0);

  // Many distinct texts (a big sheet of images) are found without walking
  // the pool for each one: eight times the texts take about eight times as
  // long, not sixty-four (a ratio, so a slow or busy machine passes alike;
  // the fastest of three rounds of each size).
  int next = 0;
  // Five URLs are in the pool before the first round, so text number next belongs at 5 + next.
  // Each text is added twice, which times both a miss and a hit and checks that the second add
  // makes no new entry.
  auto round = [&](int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i, ++next) {
      const std::u16string url = u"img/p" + std::u16string(X(std::to_string(next).c_str()).View()) + u".png";
      EXPECT_EQ(sheet->AddImageUrl(url.data(), static_cast<int>(url.size())), 5 + next);
      EXPECT_EQ(sheet->AddImageUrl(url.data(), static_cast<int>(url.size())), 5 + next);
    }
    return std::chrono::steady_clock::now() - start;
  };
  // Since next is never reset, every round brings new texts into a growing pool. The three small
  // rounds leave 12,000 of them behind before the first large one starts.
  auto fastest = [&](int count) {
    auto best = round(count);
    for (int r = 0; r < 2; ++r) best = std::min(best, round(count));
    return std::chrono::duration<double>(best).count();
  };
  const double small = fastest(4000), large = fastest(32000);
  // Eight times the texts would cost about 8 times as much with a direct lookup and about 64 times
  // with a walk through the pool; the limit of 32 lies between the two, with room for noise.
  EXPECT_LT(large, small * 32) << small << " s for 4,000 texts, " << large << " s for 32,000";
  Jx_CSSData::Destroy(sheet);
}

TEST_F(StoreFixture, AddCssListByType) {
  ASSERT_EQ(AddText("a.css", "A{color:red}", 10), 1);
  Jx_CSSList& list = m_Store.GetList(0);
  // The sheet is filed already, so these calls are told apart by their results: with 5 as the
  // third argument, type 3 gives -1 and type 4 gives 0. The index count at the end shows that none
  // of them files the sheet again.
  EXPECT_EQ(m_Store.AddCssList(list, 0, 0, 0), 0);
  EXPECT_EQ(m_Store.AddCssList(list, 0, 0, 21), 0);
  EXPECT_EQ(m_Store.AddCssList(list, 0, 5, 3), -1);
  EXPECT_EQ(m_Store.AddCssList(list, 0, 5, 4), 0);
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 1);
}

TEST_F(StoreFixture, IndexingASheetAgainChangesNothing) {
  ASSERT_EQ(AddText("a.css", "Panel Button.b.c{font:12px Gulim}", 10), 1);
  Jx_CSSList& list = m_Store.GetList(0);
  // The sheet is filed already: its keys, names, order numbers and sheet
  // references stay as they are.
  EXPECT_EQ(m_Store.AddCssList(list, 0, -1, 0), -1);
  EXPECT_EQ(m_Store.AddCssList(list, 0, 1, 1), 1);
  EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 1);
  // A second filing would have numbered the selector again and raised this counter to 2.
  EXPECT_EQ(m_Store.GetIndex().GetSelectorCounter(), 1);

  // "Panel Button.b.c" is stored with both classes joined in one part, parts[2], so the node
  // offers the joined text as a single class.
  const char16_t* classes[] = {u"b.c"};
  Jx_CSSNodeInfo panel{JX_CSS_NODE_ELEMENT2, nullptr, u"Panel", nullptr, nullptr, 0};
  // The second field links the parent node. Without Panel there, the descendant selector would
  // have nothing to match.
  Jx_CSSNodeInfo button{JX_CSS_NODE_ELEMENT2, &panel, u"Button", nullptr, classes, 1};
  Jx_CSSSearchList found;
  ASSERT_EQ(m_Store.FindCssList(found, button), 1);
  EXPECT_EQ(std::u16string(found[0]->parts[2]->name), u"b.c");
  JX_CSS_DECL* decl = JxCSSBlockDecl(found[0]->declBlock, JxCSSBlockSlotOf(JX_CSS_BLOCK_GENERAL, JX_CSS_PROP_FONT));
  ASSERT_NE(decl, nullptr);
  JX_CSS_FONT_INFO* font = JxCSSDeclValue<JX_CSS_FONT_INFO>(decl);
  int index = font->familyIndex;
  short ref = font->sheetRef;
  EXPECT_EQ(ref, 0);
  EXPECT_EQ(m_Store.GetCSSFontName(index, ref, 0).ToUtf8(), "Gulim");
}

// ------------------------------------------------------------ flat images

FlatImageWriter SampleImage() {
  // Builds two rules: one with the selector Panel Button and three records, and one with a star
  // selector and a selector without parts. RefusesMalformedImages writes at fixed byte offsets
  // into this layout, so adding, removing or reordering content here means working those offsets
  // out again.
  FlatImageWriter w;
  FlatImageWriter::Rule rule;
  FlatImageWriter::Selector sel;
  sel.parts = {{u"Panel", ' ', 'n'}, {u"Button", 'n', 'n'}};
  sel.specificity = 20;
  rule.selectors.push_back(sel);
  JX_CSS_BORDER_INFO border{};
  EXPECT_EQ(_ParseCSSValueBorder(border, X("2px solid red"), nullptr, -1, 0, 0), 1);
  // The leading number is the slot in the declaration block: 2 for the border, 15 for the font, 0
  // for the background. AdoptsAFlatImage reads the records back by the same numbers.
  rule.decls.push_back({2, FlatImageWriter::Record(JX_CSS_PROP_BORDER, border)});
  JX_CSS_FONT_INFO font{};
  font.familyIndex = 0;
  font.size = {JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 12};
  font.lineHeight = {JX_CSS_NUMTYPE_NORMAL, JX_CSS_UNIT_NORMAL, 0};
  std::vector<uint8_t> fontRecord = FlatImageWriter::Record(JX_CSS_PROP_FONT, font);
  // The value begins 16 bytes into the record. The filler takes the place of string pointers, and
  // the loader has to blank them: using them as they are would read memory at a meaningless
  // address.
  std::memset(fontRecord.data() + 16 + 8, 0xEE, 16);  // string words: meaningless in a file
  rule.decls.push_back({15, fontRecord});
  // A background whose URL string and gradient stop array are addresses of
  // another process.
  std::vector<uint8_t> background = FlatImageWriter::Record(JX_CSS_PROP_BACKGROUND, JX_CSS_BACKGROUND_INFO{});
  const size_t value = 16, gradient = value + offsetof(JX_CSS_BACKGROUND_INFO, brush) + offsetof(JX_CSS_BRUSH_INFO, gradient);
  std::memset(background.data() + value + offsetof(JX_CSS_BACKGROUND_INFO, image) + offsetof(JX_CSS_IMAGE_INFO, url),
              0xEE, 8);
  // Flag, count and pointer together claim an array of three stops. The loader must undo all
  // three, as a count or flag left behind would send a reader through a pointer that leads
  // nowhere; the adoption test expects the linear flag alone, count 0 and null.
  FlatImageWriter::Put32(background, gradient, JX_CSS_GRADIENT_LINEAR | JX_CSS_GRADIENT_MIDDLE_ARRAY);
  FlatImageWriter::Put32(background, gradient + offsetof(JX_CSS_GRADIENT_INFO, middleCount), 3);
  std::memset(background.data() + gradient + offsetof(JX_CSS_GRADIENT_INFO, middle), 0xEE, 8);
  rule.decls.push_back({0, background});
  w.rules.push_back(rule);
  FlatImageWriter::Rule second;
  FlatImageWriter::Selector star;
  star.parts = {{u"*", 'n', 'n'}};
  star.specificity = 1;
  second.selectors.push_back(star);
  second.selectors.push_back(FlatImageWriter::Selector{});  // no parts: skipped
  w.rules.push_back(second);
  w.fonts = {u"Arial", u"Dotum"};
  w.images = {u"img/a.png"};
  return w;
}

TEST_F(StoreFixture, AdoptsAFlatImage) {
  const std::vector<uint8_t> image = SampleImage().Write();
  ASSERT_EQ(AddImage("flat.css", image), 1);
  Jx_CSSData* sheet = m_Store.GetList(0).GetSheet(0);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->IsFlat());
  EXPECT_EQ(sheet->GetRuleCount(), 2);
  EXPECT_EQ(Jx_XString(sheet->GetFontName(1)).ToUtf8(), "Dotum");
  EXPECT_EQ(Jx_XString(sheet->GetImageUrl(0)).ToUtf8(), "img/a.png");

  Jx_CSSNodeInfo panel{JX_CSS_NODE_ELEMENT2, nullptr, u"Panel", nullptr, nullptr, 0};
  Jx_CSSNodeInfo button{JX_CSS_NODE_ELEMENT2, &panel, u"Button", nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  // The selector without parts gives no hit, which leaves two. They come with the lower
  // specificity first, star with 1 and then Panel Button with 20, although Panel Button stands
  // first in the image and has order number 1.
  ASSERT_EQ(m_Store.FindCssList(found, button), 2);
  EXPECT_EQ(found[0]->specificity, 1);
  const JX_CSS_SELECTOR* s = found[1];
  EXPECT_EQ(s->specificity, 20);
  EXPECT_EQ(s->order, 1);
  ASSERT_EQ(s->partCount, 2);
  EXPECT_EQ(Jx_XString(s->parts[0]->name).ToUtf8(), "Panel");
  Jx_CSSDeclBlock* block = s->declBlock;
  ASSERT_NE(block, nullptr);
  JX_CSS_DECL* decl = JxCSSBlockDecl(block, 2);
  ASSERT_NE(decl, nullptr);
  Jx_XString printed;
  EXPECT_EQ(_ToStrCSSValueBorder(*JxCSSDeclValue<JX_CSS_BORDER_INFO>(decl), printed, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(printed.ToUtf8(), "2px solid red");
  JX_CSS_FONT_INFO* font = JxCSSDeclValue<JX_CSS_FONT_INFO>(JxCSSBlockDecl(block, 15));
  EXPECT_FALSE(font->faceName.HasBlock());
  EXPECT_FALSE(font->familyList.HasBlock());
  printed.Empty();
  // Both strings in the font record are empty after loading, so the printed family can come only
  // from the sheet's pool: familyIndex 0 leads to Arial. That is why the sheet is passed in.
  EXPECT_EQ(_ToStrCSSValueFont(nullptr, *font, printed, sheet, -1, 0, 0), 1);
  EXPECT_EQ(printed.ToUtf8(), "normal 12px/normal \"Arial\"");
  const JX_CSS_BACKGROUND_INFO* background = JxCSSDeclValue<JX_CSS_BACKGROUND_INFO>(JxCSSBlockDecl(block, 0));
  EXPECT_FALSE(background->image.url.HasBlock());
  EXPECT_EQ(background->brush.gradient.flags, JX_CSS_GRADIENT_LINEAR);
  EXPECT_EQ(background->brush.gradient.middleCount, 0);
  EXPECT_EQ(background->brush.gradient.middle, nullptr);
}

// Each case spoils one word or the length of a sound image, and the loader must turn it away with
// 0 and leave neither a list entry nor an index entry behind.
TEST_F(StoreFixture, RefusesMalformedImages) {
  const std::vector<uint8_t> good = SampleImage().Write();
  // Offsets inside the sample: the first rule at 120, its first selector at
  // 144, that selector's first written part (Button) at 176.
  const int rule = 120, selector = 144, part = 176;
  int32_t ruleSize;
  std::memcpy(&ruleSize, good.data() + rule, 4);
  // The declaration block follows the 24-byte rule header and the selector area, whose size is
  // stored 8 bytes into the rule. It is read from the image so that the offset follows the
  // selectors' real size.
  const int block = rule + 24 + [&] {
    int32_t v;
    std::memcpy(&v, good.data() + rule + 8, 4);
    return v;
  }();
  struct Mutation {
    const char* what;
    int at;
    int32_t value;  // written as 32 bits; at -1 the image is cut to `value` bytes
  };
  // Slots lie 8 bytes apart from byte 32 of the block, so slot 2 is at block + 48. The first
  // record follows 21 slots, at block + 32 + 168 = block + 200. The shortest cut, 119 bytes, ends
  // just before the first rule at 120.
  const Mutation mutations[] = {
      {"short header", -1, 119},
      {"cut in the pools", -1, static_cast<int>(good.size()) - 3},
      {"form byte", 112, 1},
      {"negative rule count", 68, -2},
      {"rule area beyond the image", 72, 1 << 20},
      {"more rules than the area holds", 68, 3},
      {"font area beyond the image", 88, 1 << 20},
      {"more font entries than the area holds", 80, 3},
      {"more image entries than the rest holds", 96, 2},
      {"rule smaller than its header", rule, 8},
      {"rule beyond the area", rule, ruleSize + 8},
      {"selector area beyond the rule", rule + 8, ruleSize},
      {"more selectors than the area holds", rule + 4, 2},
      {"selector beyond its area", selector, 4000},
      {"selector smaller than its header", selector, 16},
      {"part beyond the selector", part, 4000},
      {"part smaller than its header", part, 4},
      {"name marker beyond the part", part + 16, 4000},
      {"name marker before the name", part + 16, 2},
      {"name marker at an odd byte", part + 16, 8},
      {"block kind", block + 8, 9},
      {"block beyond the rule", block, 4000},
      {"slot table beyond the block", block + 12, 4000},
      {"slot size of another property", block + 32 + 8 * 2, 64},
      {"slot that sheets never fill", block + 32 + 8 * 3, 144},
      {"record of another property", block + 32 + 8 * 21 + 4, JX_CSS_PROP_COLOR},
      {"record of another size", block + 32 + 8 * 21, 8},
  };
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    // Starts from the good bytes every time, so the damage never adds up and a refusal belongs to
    // the one case named in the trace.
    std::vector<uint8_t> bad = good;
    if (m.at < 0)
      bad.resize(static_cast<size_t>(m.value));
    else
      FlatImageWriter::Put32(bad, static_cast<size_t>(m.at), m.value);
    // The description doubles as the URL. Every case thus has a URL of its own, and a 0 cannot
    // come from a URL that is already known.
    EXPECT_EQ(AddImage(m.what, bad), 0);
    EXPECT_EQ(m_Store.GetList(0).GetCount(), 0);
    EXPECT_EQ(m_Store.GetIndex().GetSheetCount(), 0);
  }
  // A pool entry whose text has no terminator.
  FlatImageWriter w = SampleImage();
  // The last entry is img/a.png: a 16-byte header and 9 characters of 2 bytes, 34 bytes, plus the
  // terminator. Cutting 2 bytes removes just the terminator, and the size word is set to 34 so
  // that the entry still fits the image and the missing terminator is the only thing wrong.
  std::vector<uint8_t> unterminated = w.Write();
  unterminated.resize(unterminated.size() - 2);
  FlatImageWriter::Put32(unterminated, unterminated.size() - (16 + 2 * 9), 16 + 2 * 9);
  EXPECT_EQ(AddImage("bad.css", unterminated), 0);
  // An image without rules is not kept; the good one still is.
  FlatImageWriter empty;
  EXPECT_EQ(AddImage("empty.css", empty.Write()), 0);
  // Loading the undamaged image into the same store shows that the refusals came from the damage
  // and that they left the store usable.
  EXPECT_EQ(AddImage("good.css", good), 1);
}

}  // namespace
