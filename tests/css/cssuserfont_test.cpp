/*
 * Checks which face name a family, a slant and a weight bit select from a table of user fonts.
 * UserFonts builds that table: families hold style groups, one upright and one italic at most, and
 * the groups hold sources with their weight bits. Each test fills a table of its own with Add and
 * then queries it through Face.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssuserfont.h"
#include "css_test_util.h"

namespace {

// A table built the way the platform object registers user fonts.
class UserFonts {
 public:
  ~UserFonts() {
    for (int i = 0; i < m_Table.GetSize(); ++i) delete m_Table[i];
  }
  // Looks for the family and then for its group of the same slant before creating either, so a
  // second weight joins the group that is there.
  void Add(const char* family, bool italic, int weightBit, const char* face) {
    Jx_UserFontFamily* entry = nullptr;
    for (int i = 0; i < m_Table.GetSize(); ++i)
      if (m_Table[i]->m_strFamily == X(family)) entry = m_Table[i];
    if (!entry) m_Table.Add(entry = new Jx_UserFontFamily(X(family)));
    const int style = italic ? JX_USERFONT_ITALIC : 0;
    Jx_UserFontStyle* group = nullptr;
    for (int i = 0; i < entry->m_Styles.GetSize(); ++i)
      if ((entry->m_Styles[i]->m_nStyleBits & JX_USERFONT_ITALIC) == style) group = entry->m_Styles[i];
    if (!group) entry->m_Styles.Add(group = new Jx_UserFontStyle(style));
    group->m_Sources.Add(new Jx_UserFontSource(weightBit, X(face)));
    // The group gathers the bits of its sources: "Two" with 400 and 700 gets 16 | 128 = 144. The
    // search above masks out the italic bit, so these additions do not disturb it.
    group->m_nStyleBits |= weightBit;
  }
  std::string Face(const char* family, int italic, int weight) const {
    return JxCSSGetUserFontFaceName(m_Table, X(family), italic, weight).ToUtf8();
  }

 private:
  Jx_ArrayT<Jx_UserFontFamily*> m_Table;
};

constexpr int W(int css) { return 1 << (css / 100); }  // "400" -> 16

TEST(CSSUserFont, StyleGroups) {
  UserFonts fonts;
  fonts.Add("Slanted", true, W(400), "Slanted-Italic");
  fonts.Add("Upright", false, W(400), "Upright-Regular");
  // A family with just an italic group gives nothing to an upright request, while an italic
  // request falls back to an upright group. The query "upright" finds "Upright", so letter case
  // does not count.
  EXPECT_EQ(fonts.Face("Slanted", 0, 0), "");
  EXPECT_EQ(fonts.Face("Slanted", JX_USERFONT_ITALIC, 0), "Slanted-Italic");
  EXPECT_EQ(fonts.Face("upright", JX_USERFONT_ITALIC, 0), "Upright-Regular");
  EXPECT_EQ(fonts.Face("Unknown", 0, 0), "");
  EXPECT_EQ(fonts.Face("", 0, 0), "");
}

TEST(CSSUserFont, Weights) {
  UserFonts fonts;
  fonts.Add("One", false, W(700), "One-Bold");
  fonts.Add("Two", false, W(400), "Two-Regular");
  fonts.Add("Two", false, W(700), "Two-Bold");
  fonts.Add("Gap", false, W(300), "Gap-Light");
  fonts.Add("Gap", false, W(700), "Gap-Bold");
  fonts.Add("Mid", false, W(500), "Mid-Medium");
  fonts.Add("Mid", false, W(900), "Mid-Black");
  // A missing weight may borrow another source: "Two" answers 500 with its 400 face and 600 with
  // its 700 face. The borrowing has limits: 900 gives the regular face in "Two" and nothing in
  // "Gap".
  struct Case {
    const char* family;
    int weight;
    const char* face;
  } cases[] = {
      {"One", W(100), "One-Bold"},    {"One", 0, "One-Bold"},          {"Two", W(500), "Two-Regular"},
      {"Two", W(600), "Two-Bold"},    {"Two", W(800), "Two-Bold"},     {"Two", W(300), "Two-Regular"},
      {"Two", W(900), "Two-Regular"}, {"Two", W(100), "Two-Regular"},  {"Two", 0, "Two-Regular"},
      {"Two", 1, "Two-Bold"},         {"Gap", W(900), ""},             {"Gap", W(700), "Gap-Bold"},
      {"Mid", 0, "Mid-Medium"},       {"Mid", W(800), "Mid-Black"},    {"Two", 12345, "Two-Regular"},
      {"Two", -7, "Two-Regular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight));
    EXPECT_EQ(fonts.Face(c.family, 0, c.weight), c.face);
  }
}

}  // namespace
