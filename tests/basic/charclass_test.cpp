// Character classes, case folding, surrogates and saturating narrowing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "basic/jx_ascii.h"
#include "basic/jx_saturate.h"
#include "basic/jx_utf16.h"
#include "basic/jx_utf8.h"

namespace {

TEST(AsciiTest, FoldsOnlyLatinLetters) {
  EXPECT_TRUE(JxEqualsNoCaseAscii(std::string_view("Set-Cookie"), std::string_view("set-COOKIE")));
  EXPECT_FALSE(JxEqualsNoCaseAscii(std::string_view("abc"), std::string_view("abcd")));
  // Other letters and the units that sit 32 apart from A-Z stay as they are.
  EXPECT_FALSE(JxEqualsNoCaseAscii(std::u16string_view(u"\u00C4"), std::u16string_view(u"\u00E4")));
  EXPECT_FALSE(JxEqualsNoCaseAscii(std::u16string_view(u"@["), std::u16string_view(u"`{")));
  EXPECT_EQ(JxLowerAscii("AbC-\xC3\x84Z"), "abc-\xC3\x84z");
}

TEST(AsciiTest, PrefixAndSuffixTable) {
  struct Case {
    std::u16string_view text, part;
    bool starts, ends;
  };
  const Case cases[] = {
      {u"SETUP.EXE", u".exe", false, true},
      {u"File:///tmp", u"file://", true, false},
      {u"exe", u".exe", false, false},  // the part longer than the text
      {u"a.ex", u".exe", false, false},
      {u"abc", u"", true, true},
      {u"", u"", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JxStartsWithNoCaseAscii(c.text, c.part), c.starts) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(JxEndsWithNoCaseAscii(c.text, c.part), c.ends) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(AsciiTest, BlanksAreTheFourSeparators) {
  for (char32_t c : {U' ', U'\t', U'\r', U'\n'}) EXPECT_TRUE(JxIsAsciiBlank(c)) << uint32_t(c);
  // Not the other white space, and not a wider unit whose low byte is blank.
  for (char32_t c : {U'\v', U'\f', U'\0', char32_t{0x3000}, char32_t{0x120}, char32_t{0x10A}})
    EXPECT_FALSE(JxIsAsciiBlank(c)) << uint32_t(c);
  EXPECT_TRUE(JxIsAsciiBlank(static_cast<uint8_t>(' ')));
  EXPECT_FALSE(JxIsAsciiBlank(static_cast<uint8_t>(0xA0)));
}

TEST(Utf16Test, CodePointsAndSurrogates) {
  struct Case {
    std::u16string_view text;
    size_t at;
    uint32_t codePoint;
    int units;
  };
  const Case cases[] = {
      {u"\U0001F600", 0, 0x1F600, 2},
      {u"a\U00010000", 1, 0x10000, 2},
      {u"\U0010FFFF", 0, 0x10FFFF, 2},
      {u"a\xD83D", 1, 0xD83D, 1},   // a high surrogate at the end
      {u"\xD83Dx", 0, 0xD83D, 1},   // one before a unit that is no low surrogate
      {u"\xDE00\xD83D", 0, 0xDE00, 1},  // the pair in the wrong order
      {u"\x00E9", 0, 0xE9, 1},
  };
  for (const Case& c : cases) {
    int units = 0;
    EXPECT_EQ(JxCodePointAt(c.text, c.at, &units), c.codePoint) << c.codePoint;
    EXPECT_EQ(units, c.units) << c.codePoint;
  }
  EXPECT_TRUE(JxIsHighSurrogate(0xD800) && JxIsHighSurrogate(0xDBFF) && !JxIsHighSurrogate(0xDC00));
  EXPECT_TRUE(JxIsLowSurrogate(0xDC00) && JxIsLowSurrogate(0xDFFF) && !JxIsLowSurrogate(0xE000));
  // A code point beyond the units is never a surrogate.
  EXPECT_FALSE(JxIsHighSurrogate(0x1D800));
  EXPECT_FALSE(JxIsLowSurrogate(0x2DC00));
}

TEST(Utf16Test, CodePointsSplitIntoPairsAndBack) {
  static_assert(JxHighSurrogateOf(0x1F600) == 0xD83D && JxLowSurrogateOf(0x1F600) == 0xDE00);
  for (uint32_t cp : {0x10000u, 0x1F600u, 0x10FFFFu}) {
    char16_t units[2] = {};
    ASSERT_EQ(JxCodePointToUtf16(cp, units), 2) << cp;
    EXPECT_EQ(units[0], JxHighSurrogateOf(cp));
    EXPECT_EQ(units[1], JxLowSurrogateOf(cp));
    EXPECT_EQ(JxCodePointAt(std::u16string_view(units, 2), 0), cp);
  }
  for (uint32_t cp : {0x0u, 0xE9u, 0xD7FFu, 0xE000u, 0xFFFFu}) {
    char16_t units[2] = {u'x', u'x'};
    EXPECT_EQ(JxCodePointToUtf16(cp, units), 1) << cp;
    EXPECT_EQ(units[0], cp);
    EXPECT_EQ(units[1], u'x') << cp;
  }
  EXPECT_TRUE(JxIsSurrogate(0xD800) && JxIsSurrogate(0xDFFF));
  EXPECT_FALSE(JxIsSurrogate(0xD7FF) || JxIsSurrogate(0xE000) || JxIsSurrogate(0x1D800));
}

TEST(Utf16Test, WellFormedWhenEverySurrogateIsPaired) {
  struct Case {
    std::u16string_view text;
    bool wellFormed;
  };
  const Case cases[] = {
      {u"", true},
      {u"a\U0001F600b\U0010FFFF", true},
      {u"a\xD83D", false},              // a high half at the end
      {u"a\xDE00" u"b", false},         // a low half alone
      {u"\xDE00\xD83D", false},         // the pair in the wrong order
      {u"\xD83D\xD83D\xDE00", false},   // a high half before a pair
      {u"\xD83D\xDE00\xDE00", false},   // a low half after a pair
  };
  for (const Case& c : cases) EXPECT_EQ(JxIsWellFormedUtf16(c.text), c.wellFormed) << c.text.size();
}

TEST(SaturateTest, NarrowingStopsAtTheEnds) {
  EXPECT_EQ(JxClampToInt32(INT64_MAX), INT32_MAX);
  EXPECT_EQ(JxClampToInt32(INT64_MIN), INT32_MIN);
  EXPECT_EQ(JxClampToInt32(int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(JxClampToInt32(int64_t{INT32_MIN} - 1), INT32_MIN);
  EXPECT_EQ(JxClampToInt32(-7), -7);
  EXPECT_EQ(JxClampToInt16(40000), INT16_MAX);
  EXPECT_EQ(JxClampToInt16(-40000), INT16_MIN);
  EXPECT_EQ(JxClampToInt16(-3), -3);
}

TEST(Utf8Test, ValidityAgreesWithTheDecoder) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\x80", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x82", false},          // cut
      {"a\x80", false},             // a stray continuation byte
      {"\xFF", false},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(JxIsValidUtf8(p, c.bytes.size()), c.valid) << c.bytes;
    std::u16string units(c.bytes.size(), u'\0');
    EXPECT_EQ(JxUtf8ToUtf16(p, c.bytes.size(), units.data()) >= 0, c.valid) << c.bytes;
  }
}

TEST(Utf8Test, SequencesDecodeToTheirCodePoints) {
  struct Case {
    std::string_view bytes;
    uint32_t codePoint;
    size_t length;
  };
  const Case cases[] = {
      {"A\xC3", 0x41, 1},
      {"\xC3\xA9x", 0xE9, 2},  // only its own bytes are read
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
  };
  for (const Case& c : cases) {
    uint32_t cp = 0;
    EXPECT_EQ(JxDecodeUtf8Sequence(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &cp), c.length)
        << c.bytes;
    EXPECT_EQ(cp, c.codePoint) << c.bytes;
  }
  // A sequence cut by the end of the bytes given, though more follow in memory.
  uint32_t cp = 0;
  EXPECT_EQ(JxDecodeUtf8Sequence(reinterpret_cast<const uint8_t*>("\xE2\x82\xAC"), 2, &cp), 0u);
}

}  // namespace
