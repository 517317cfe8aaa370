/*
 * Checks how CSS number texts become records of type, unit and value, and how those records print
 * back. Tables drive most of the tests: each row's text goes through a parser, the fields are
 * compared and, for single numbers and points, the printed form as well. The other tests cover
 * refused or null input, a span ended by its length, a point filled over two calls, and the list
 * parser, which writes several records into one array.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/jx_cssnumber.h"
#include "css_test_util.h"

namespace {

struct NumberCase {
  const char* text;
  int result;
  uint16_t type;
  uint16_t unit;
  double value;  // the integer or the real; ignored when type is not 1 or 2
  const char* printed;
};

TEST(CSSNumber, ParsesAndPrints) {
  // Types appear here as bare numbers: 1 is an integer, 2 a real and 4 the word "normal". "3.0px"
  // stays a real although its value is whole, so it prints as "3.0px" and not "3px".
  const NumberCase cases[] = {
      {"12", 1, 1, 0, 12, "12"},
      {"12px", 1, 1, 2, 12, "12px"},
      {"12 PX", 1, 1, 2, 12, "12px"},
      {"12\tpT", 1, 1, 3, 12, "12pt"},
      {"1.5pt", 1, 2, 3, 1.5, "1.5pt"},
      {"90deg", 1, 1, 17, 90, "90deg"},
      {"1RAD", 1, 1, 18, 1, "1rad"},
      {"50%", 1, 1, 1, 50, "50%"},
      {"-3px", 1, 1, 2, -3, "-3px"},
      {"+4", 1, 1, 0, 4, "4"},
      {"   7px and more", 1, 1, 2, 7, "7px"},
      {"-0.25", 1, 2, 0, -0.25, "-0.25"},
      {"0.1", 1, 2, 0, 0.1f, "0.1"},
      {"3.0px", 1, 2, 2, 3, "3.0px"},
      {"2147483647", 1, 1, 0, 2147483647, "2147483647"},
      {"-2147483648", 1, 1, 0, -2147483648.0, "-2147483648"},
      // A leading "." is read by the integer conversion.
      {".5", 1, 1, 0, 0, "0"},
      // A "." anywhere after the first character makes a real, even past the unit.
      {"5px .", 1, 2, 2, 5, "5.0px"},
      {"normal", 1, 4, 4, 0, ""},
      {"NORMAL", 1, 4, 4, 0, ""},
      // Refused: an unknown unit keeps the type (the value becomes 0); other
      // texts clear it.
      {"5em", 0, 1, 0, 0, "0"},
      {"5p", 0, 1, 0, 0, "0"},
      {"5pxx", 0, 1, 0, 0, "0"},
      {"Normal", 0, 0, 0, 0, ""},
      {" normal", 0, 0, 0, 0, ""},
      {"", 0, 0, 0, 0, ""},
      {"   ", 0, 0, 0, 0, ""},
      {"px", 0, 0, 0, 0, ""},
      {"-", 0, 0, 0, 0, ""},
      {"+", 0, 0, 0, 0, ""},
      {".", 0, 0, 0, 0, ""},
      {"-.px", 0, 0, 0, 0, ""},
      {"99999999999", 0, 0, 0, 0, ""},
      {"-2147483649", 0, 0, 0, 0, ""},
      {"1000000000000000000000000000000000000000000000000000.5", 0, 0, 0, 0, ""},
      {"\xef\xbc\x91\xef\xbc\x92", 0, 0, 0, 0, ""},  // full-width digits
      {"12\xc3\xa9", 0, 1, 0, 0, "0"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    JX_CSS_NUMBER_INFO n{};
    EXPECT_EQ(_ParseCSSValueNumber(n, X(c.text), nullptr, -1, 0, 0), c.result);
    EXPECT_EQ(n.type, c.type);
    EXPECT_EQ(n.unit, c.unit);
    // A refused unit keeps type 1, so "5em" comes through here too and its value must be 0, not 5.
    if (c.type == JX_CSS_NUMTYPE_INT) {
      EXPECT_EQ(n.value, static_cast<int32_t>(c.value));
    } else if (c.type == JX_CSS_NUMTYPE_REAL) {
      // Both sides are floats and are compared exactly, so a real in the table must survive the
      // cast to float.
      EXPECT_EQ(n.GetReal(), static_cast<float>(c.value));
    }
    // The buffer starts with other text, so the comparison below also shows that the printer
    // replaces it, even when it prints nothing and returns 0.
    Jx_XString out(u"old");
    EXPECT_EQ(_ToStrCSSValueNumber(n, out, nullptr, -1, 0, 0), c.printed[0] ? 1 : 0);
    EXPECT_EQ(out.ToUtf8(), c.printed);
    // The round trip starts from the printed form because the input spelling may not come back:
    // "12 PX" prints as "12px".
    ExpectStableRoundTrip<JX_CSS_NUMBER_INFO>(_ParseCSSValueNumber, _ToStrCSSValueNumber, c.printed);
  }
}

// The same 5000 digits are tried as an integer and, behind "0.", as a real, since a point selects
// the other conversion.
TEST(CSSNumber, LongRunsAreRefusedWithoutReadingPastTheText) {
  std::string digits(5000, '7');
  JX_CSS_NUMBER_INFO n{};
  EXPECT_EQ(_ParseCSSValueNumber(n, X(digits.c_str()), nullptr, -1, 0, 0), 0);
  EXPECT_EQ(_ParseCSSValueNumber(n, X(("0." + digits).c_str()), nullptr, -1, 0, 0), 0);
  // A span cut by a length limit (no terminator inside the span).
  const char16_t text[] = u"12px34";
  // The length 4 ends the span after "12px". Reading on would make the unit "px34", which no case
  // accepts.
  EXPECT_EQ(_StrToNumberInfo(text, 4, &n, 1, 0), 1);
  EXPECT_EQ(n.value, 12);
  EXPECT_EQ(n.unit, JX_CSS_UNIT_PX);
}

TEST(CSSNumber, NullTextLeavesTheRecordUntouched) {
  // No field starts at zero, so clearing or overwriting any of them would show in the checks at
  // the end, which cover all five calls.
  JX_CSS_NUMBER_INFO n{JX_CSS_NUMTYPE_INT, JX_CSS_UNIT_PX, 42};
  Jx_XString null;
  EXPECT_EQ(_ParseCSSValueNumber(n, null, nullptr, -1, 0, 0), 0);
  EXPECT_EQ(_ParseCSSValueLength(n, null, nullptr, -1, 0, 0), 0);
  EXPECT_EQ(_ParseCSSValuePercent(n, null, nullptr, -1, 0, 0), 0);
  EXPECT_EQ(_ParseCSSValueOpacity(n, null, nullptr, -1, 0, 0), 0);
  // A refused length leaves it too.
  EXPECT_EQ(_ParseCSSValueLength(n, X("5em"), nullptr, -1, 0, 0), 0);
  EXPECT_EQ(n.type, JX_CSS_NUMTYPE_INT);
  EXPECT_EQ(n.unit, JX_CSS_UNIT_PX);
  EXPECT_EQ(n.value, 42);
}

TEST(CSSNumber, LengthPercentOpacityKeepTheirUnits) {
  struct Case {
    JxCSSParseFn<JX_CSS_NUMBER_INFO> parse;
    const char* text;
    uint16_t type, unit;
    int32_t value;
  };
  // Percent and opacity accept "10px" but drop the unit to 0, while "10%" keeps unit 1. For
  // "normal" the length parser sets unit 4 and the opacity parser sets 0.
  const Case cases[] = {
      {_ParseCSSValueLength, "10px", 1, 2, 10},    {_ParseCSSValueAngle, "45deg", 1, 17, 45},
      {_ParseCSSValueLength, "normal", 4, 4, 99},  // the value stays as it was
      {_ParseCSSValuePercent, "10px", 1, 0, 10},   {_ParseCSSValuePercent, "10%", 1, 1, 10},
      {_ParseCSSValueOpacity, "10%", 1, 1, 10},    {_ParseCSSValueOpacity, "10px", 1, 0, 10},
      {_ParseCSSValueOpacity, "normal", 4, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The value starts at 99 so that a parser writing a value for "normal" would be noticed.
    JX_CSS_NUMBER_INFO n{0, 0, 99};
    EXPECT_EQ(c.parse(n, X(c.text), nullptr, -1, 0, 0), 1);
    EXPECT_EQ(n.type, c.type);
    EXPECT_EQ(n.unit, c.unit);
    EXPECT_EQ(n.value, c.value);
  }
}

// The result is the number of records filled, or -1 when an item of a separated list is no number.
// Empty items are skipped, so "  ,, 7 ," yields one record. With separator 0 the whole text is a
// single item, and "5 6" gives 0 rather than -1.
TEST(CSSNumber, NumberLists) {
  struct Case {
    const char16_t* text;
    int count;
    int capacity;
    char16_t separator;
    int result;
    int32_t first, last;
  };
  const Case cases[] = {
      {u"1, 2", -1, 4, u',', 2, 1, 2},
      {u"1px 2px 3px", -1, 4, u' ', 3, 1, 3},
      {u"1 2 3 4 5", -1, 4, u' ', 4, 1, 4},  // capacity reached
      {u"1 2 3", 3, 4, u' ', 2, 1, 2},       // count limit
      {u"  ,, 7 ,", -1, 4, u',', 1, 7, 7},
      {u"1 x", -1, 4, u' ', -1, 1, 1},
      {u"1\t2", -1, 4, u',', -1, 0, 0},  // a tab stays inside the item
      {u"", -1, 4, u',', 0, 0, 0},
      {u"5px", -1, 1, 0, 1, 5, 5},
      {u"5 6", -1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    JX_CSS_NUMBER_INFO n[4] = {};
    // A count of -1 in the table becomes 1000, longer than any text here, so only the terminator
    // can end the reading.
    int count = c.count < 0 ? 1000 : c.count;  // never read past the terminator
    int r = _StrToNumberInfo(c.text, count, n, c.capacity, c.separator);
    EXPECT_EQ(r, c.result);
    // Only a positive result has records to compare; with 0 the index r - 1 would fall before the
    // array.
    if (r > 0) {
      EXPECT_EQ(n[0].value, c.first);
      EXPECT_EQ(n[r - 1].value, c.last);
    }
  }
  JX_CSS_NUMBER_INFO n{};
  EXPECT_EQ(_StrToNumberInfo(nullptr, 3, &n, 1, 0), 0);
  EXPECT_EQ(_StrToNumberInfo(u"1", 1, nullptr, 1, 0), 0);
  EXPECT_EQ(_StrToNumberInfo(u"1", 1, &n, 0, 0), 0);
}

TEST(CSSNumber, Points) {
  struct Case {
    const char* text;
    char16_t separator;
    int result;
    uint32_t flags;
    const char* printed;
  };
  // Flags are 1 when only x was given and 3 when both sides were. A side that prints nothing takes
  // its separator with it, so "normal 5px" prints "5px".
  const Case cases[] = {
      {"1, 2", u',', 1, 3, "1,2"},
      {"1px 2%", u' ', 1, 3, "1px 2%"},
      {"4pt", u' ', 1, 1, "4pt"},
      {"10deg 5px", u' ', 1, 3, "10 5px"},  // angles lose their unit
      {"normal 5px", u' ', 1, 3, "5px"},    // a side that prints nothing
      {"a b", u' ', 0, 0, ""},
      {"  ", u' ', 1, 3, ""},
      {"", u' ', 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int r = 0;
    // The helper hands back the text and the result but not the record, so the text is parsed a
    // second time below to read the flags.
    std::string printed =
        ParsePrint<JX_CSS_POINT_INFO>(_ParseCSSValuePoint, _ToStrCSSValuePoint, c.text, &r, c.separator);
    JX_CSS_POINT_INFO p{};
    _ParseCSSValuePoint(p, X(c.text), nullptr, -1, c.separator, 0);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(CSSNumber, PointFilledInTwoCalls) {
  JX_CSS_POINT_INFO p{};
  ASSERT_EQ(_ParseCSSValuePoint(p, X("1px"), nullptr, -1, u' ', 0), 1);
  EXPECT_EQ(p.flags, JX_CSS_POINT_X);
  // The flags left by the first call steer the second: x is already set, so the 3 goes to y and x
  // keeps its 1.
  ASSERT_EQ(_ParseCSSValuePoint(p, X("3"), nullptr, -1, u' ', 0), 1);
  EXPECT_EQ(p.flags, JX_CSS_POINT_X | JX_CSS_POINT_Y);
  EXPECT_EQ(p.x.value, 1);
  EXPECT_EQ(p.y.value, 3);

  // The printer appends, and prints y alone when only y is flagged.
  Jx_XString out(u"at ");
  // Only the flags decide what is printed: x still holds 1 here, yet the output gains just "3".
  p.flags = JX_CSS_POINT_Y;
  EXPECT_EQ(_ToStrCSSValuePoint(p, out, nullptr, -1, u',', 0), 1);
  EXPECT_EQ(out.ToUtf8(), "at 3");
  p.flags = 0;
  EXPECT_EQ(_ToStrCSSValuePoint(p, out, nullptr, -1, u',', 0), 0);
  EXPECT_EQ(out.ToUtf8(), "at 3");
}

}  // namespace
