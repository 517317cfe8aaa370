/*
 * Parses shadow texts into records and prints them back, checking both directions against a table
 * of inputs. The parser's return value tells whether a text was accepted, the printer's whether it
 * wrote anything; each accepted row is also handed to a round-trip helper. Further tests look at
 * the single fields of one record and at how the box-shadow printer adds to a string that already
 * has text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "css/jx_cssshadow.h"
#include "css_test_util.h"

namespace {

struct ShadowCase {
  const char* text;
  int result;
  int32_t enabled;
  uint8_t inset;
  // A null pointer ends a row after the field checks. The rows that use it have result 0 but
  // enabled 1: a rejected text can leave the record switched on, so callers have to look at the
  // return value and not at enabled.
  const char* printed;  // "" when the record prints nothing
};

TEST(CSSShadow, ParsesAndPrints) {
  const ShadowCase cases[] = {
      {"2px 3px", 1, 1, 0, "2px 3px"},
      {"2px 3px red", 1, 1, 0, "2px 3px 0px 0px red"},
      {"2px 3px 4px", 1, 1, 0, "2px 3px 4px"},
      {"2px 3px 4px 5px red inset", 1, 1, 1, "inset 2px 3px 4px 5px red"},
      {"INSET 2PX 3px #FF0000", 1, 1, 1, "inset 2px 3px 0px 0px #ff0000"},
      {"  2px   3px  rgb(1,2,3) ", 1, 1, 0, "2px 3px 0px 0px rgb(1,2,3)"},
      {"inset", 1, 1, 1, "inset"},
      {"none", 1, 0, 0, ""},
      {"x", 1, 0, 0, ""},
      {"", 0, 0, 0, ""},
      {"   ", 0, 0, 0, ""},
      {"red 2px 3px", 0, 1, 0, nullptr},
      {"2 3px", 0, 1, 0, nullptr},
      {"2px 3px red blue", 0, 1, 0, nullptr},
      {"2px 3px 4px 5px 6px", 0, 1, 0, nullptr},  // a third length is no colour
      {"2px 3px rgb(1, 2, 3)", 0, 1, 0, nullptr},  // blanks split the colour
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_SHADOW_INFO info;
    std::memset(&info, 0xAB, sizeof(info));  // the parser clears the record
    EXPECT_EQ(_ParseCSSValueShadow(info, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(info.enabled, c.enabled);
    EXPECT_EQ(info.inset, c.inset);
    if (!c.printed) continue;
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueShadow(info, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    ExpectStableRoundTrip<JX_CSS_SHADOW_INFO>(_ParseCSSValueShadow, _ToStrCSSValueShadow, c.printed);
  }
}

TEST(CSSShadow, RecordFields) {
  JX_CSS_SHADOW_INFO info{};
  // The four lengths fill x, y, blur and spread in that order, and each keeps its own unit: 3pt
  // ends up in offset.y and 5% in spread.
  ASSERT_EQ(_ParseCSSValueShadow(info, X("-2px 3pt 4px 5% red"), nullptr, -1, 0, 0), 1);
  EXPECT_EQ(info.offset.flags, 3u);
  EXPECT_EQ(info.offset.x.value, -2);
  EXPECT_EQ(info.offset.y.unit, JX_CSS_UNIT_PT);
  EXPECT_EQ(info.blur.value, 4);
  EXPECT_EQ(info.spread.unit, JX_CSS_UNIT_PERCENT);
  EXPECT_EQ(info.color.flags, uint32_t{JX_CSS_COLOR_NAMED});
}

// The shadow printers used to report "nothing printed" after printing.
TEST(CSSShadow, PrintersAppendAndReportText) {
  JX_CSS_BOXSHADOW_INFO box{};
  ASSERT_EQ(_ParseCSSValueBoxShadow(box, X("1px 1px blue"), nullptr, -1, 0, 0), 1);
  // The seeded "a" shows that the printer appends after a separating blank.
  Jx_XString out(u"a");
  EXPECT_EQ(_ToStrCSSValueBoxShadow(box, out, nullptr, -1, 0, 0), 1);
  EXPECT_EQ(out.ToUtf8(), "a 1px 1px 0px 0px blue");

  // Parsing none succeeds with 1 while printing it gives 0, so the two results are independent.
  JX_CSS_BOXSHADOW_INFO none{};
  ASSERT_EQ(_ParseCSSValueBoxShadow(none, X("none"), nullptr, -1, 0, 0), 1);
  Jx_XString empty;
  EXPECT_EQ(_ToStrCSSValueBoxShadow(none, empty, nullptr, -1, 0, 0), 0);
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
