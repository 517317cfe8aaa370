/*
 * Checks the lookups of colour and cursor names: text to colour value, name to index, and index
 * back to name and value. Fixed expectations pin single rows and the results for unknown names and
 * indexes out of range. A loop then takes each index to its name and that name back to an index,
 * so a row that is out of order or that the search misses fails the test. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "basic/jx_xstring.h"
#include "sysutil/jx_namedcolor.h"
#include "sysutil/jx_namedcursor.h"

namespace {

using namespace Jx_SystemUtil;

// In the eight-digit form alpha comes last in the text but lands in the top byte: #FF000080 gives
// 0x80FF0000. A decimal text is taken as it stands, with no alpha added, so 16711680 gives
// 0x00FF0000. Unknown text gives 0, the same value as "transparent".
TEST(NamedColor, ColorTexts) {
  struct Case {
    const char16_t* text;
    uint32_t value;
  };
  const Case cases[] = {
      {u"#FF0000", 0xFFFF0000},  {u"#ff0000", 0xFFFF0000},   {u"#FF000080", 0x80FF0000},
      {u"#F00", 0},              {u"#FF00000", 0},           {u"#GG0000", 0xFF000000},  // a non-digit counts 0
      {u"16711680", 0x00FF0000}, {u"4294967295", 0xFFFFFFFF}, {u"0", 0},
      {u"BLACK", 0xFF000000},    {u"Black", 0xFF000000},     {u"black", 0xFF000000},
      {u"transparent", 0},       {u"lightgrey", 0xFFD3D3D3}, {u"grey", 0},
      {u"red ", 0},              {u"", 0},                   {nullptr, 0},
      {u"\u00e9cru", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetColorValueARGB(c.text), c.value) << (c.text ? "text" : "null");
}

TEST(NamedColor, TableOrderAndLookups) {
  EXPECT_EQ(GetNamedColorIndex(u"aliceblue"), 0);
  EXPECT_EQ(GetNamedColorIndex(u"yellowgreen"), 141);
  EXPECT_EQ(GetNamedColorIndex(u"YellowGreen"), 141);
  EXPECT_EQ(GetNamedColorIndex(u"rebeccapurple"), -1);
  EXPECT_EQ(GetNamedColorIndex(u"darkgrey"), -1);
  EXPECT_EQ(GetNamedColorIndex(nullptr), -1);
  EXPECT_EQ(GetNamedColorIndexValue(0), 0xFFF0F8FFu);
  EXPECT_EQ(GetNamedColorIndexValue(141), 0xFF9ACD32u);
  // Row 141 is the last, so 142 is the first index past the end: value 0 and a null name.
  EXPECT_EQ(GetNamedColorIndexValue(142), 0u);
  EXPECT_EQ(GetNamedColorIndexValue(-1), 0u);
  EXPECT_EQ(GetNamedColorIndexString(142), nullptr);
  EXPECT_EQ(GetNamedColorValueARGB(u"Tomato"), 0xFFFF6347u);
  EXPECT_EQ(GetNamedColorValueARGB(u"tomatoes"), 0u);

  // Sorted without regard to case, and every row is found at its index.
  for (int i = 0; i < kNamedColorCount; ++i) {
    const char16_t* name = GetNamedColorIndexString(i);
    ASSERT_NE(name, nullptr);
    if (i > 0) {
      // Strictly less, so two names that differ only in case would fail too.
      EXPECT_LT(jx_wcsicmp(GetNamedColorIndexString(i - 1), name), 0) << i;
    }
    EXPECT_EQ(GetNamedColorIndex(name), i);
    std::u16string upper(name);
    // Taking 32 away turns a-z into A-Z but would spoil a digit or a hyphen, so this holds only
    // while colour names are plain lower-case letters. The cursor names have hyphens, and their
    // loop leaves this step out.
    for (char16_t& ch : upper) ch = static_cast<char16_t>(ch - 32);
    EXPECT_EQ(GetNamedColorIndex(upper.c_str()), i);
  }
}

TEST(NamedCursor, TableOrderAndLookups) {
  struct Case {
    int index;
    const char16_t* name;
    int number;
  };
  const Case rows[] = {
      {0, u"all-scroll", 32646}, {1, u"auto", -1},      {2, u"col-resize", 121},  {5, u"default", 32512},
      {10, u"initial", -9},      {15, u"no-drop", 106}, {16, u"none", 0},         {21, u"pointer", 32649},
      {23, u"row-resize", 124},  {27, u"text", 32513},  {29, u"wait", 32514},
  };
  for (const Case& r : rows) {
    EXPECT_EQ(GetNamedCursorIndex(r.name), r.index);
    EXPECT_EQ(GetNamedCursorIndexValue(r.index), r.number);
  }
  EXPECT_EQ(GetNamedCursorIndex(u"Pointer"), 21);
  EXPECT_EQ(GetNamedCursorIndex(u"hand"), -1);
  // Out of range gives -9, which is also the value of "initial" in row 10; only the index or the
  // name tells the two apart.
  EXPECT_EQ(GetNamedCursorIndexValue(30), -9);
  EXPECT_EQ(GetNamedCursorIndexValue(-1), -9);
  EXPECT_EQ(GetNamedCursorIndexString(30), nullptr);
  for (int i = 0; i < kNamedCursorCount; ++i) {
    const char16_t* name = GetNamedCursorIndexString(i);
    ASSERT_NE(name, nullptr);
    if (i > 0) {
      EXPECT_LT(jx_wcsicmp(GetNamedCursorIndexString(i - 1), name), 0) << i;
    }
    EXPECT_EQ(GetNamedCursorIndex(name), i);
  }
}

}  // namespace
