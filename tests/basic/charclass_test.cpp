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

}  // namespace
