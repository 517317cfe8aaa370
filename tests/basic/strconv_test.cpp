// Conversions: code pages, formatting, numbers in text and Base64.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "basic/jx_base64.h"
#include "basic/jx_xstring.h"

namespace {

// Checks text conversion against fixed tables: code pages both ways, printf-style formatting,
// number parsing and Base64. FromPage and ToPage wrap the two code page directions, so a table row
// can be run from bytes to text and back. FromPage passes the byte count explicitly, which keeps
// zero bytes inside UTF-16 input. Most tests loop over rows of input and expected output and then
// add single checks for null, negative or refused arguments. No test depends on another having
// run.
Jx_XString FromPage(std::string_view bytes, unsigned codePage) {
  return Jx_XString::FromAStr(bytes.data(), static_cast<int>(bytes.size()), codePage);
}
std::string ToPage(const Jx_XString& text, unsigned codePage) {
  // The bytes are copied into a std::string because the Jx_AString is a temporary that dies at the
  // end of this statement; returning its view would dangle.
  return std::string(Jx_AString::FromXStr(text, codePage).View());
}

TEST(CodePageTest, RoundTripsThroughEachPage) {
  struct Case {
    unsigned codePage;
    std::u16string_view text;
    // The UTF-16LE row gives its length of 4 by hand, since a view built from the bare literal
    // would stop at the first zero and hold only "A".
    std::string_view bytes;
  };
  const Case cases[] = {
      {JX_CP_UTF8, u"h\u00e9llo \U0001F600", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {JX_CP_UTF16LE, u"A\u00e9", std::string_view("A\0\xE9\0", 4)},
      {JX_CP_CP949, u"\uD55C\uAE00", "\xC7\xD1\xB1\xDB"},
      {JX_CP_SHIFT_JIS, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
      {JX_CP_GBK, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromPage(c.bytes, c.codePage).View(), c.text) << c.codePage;
    EXPECT_EQ(ToPage(Jx_XString(c.text), c.codePage), c.bytes) << c.codePage;
  }
}

TEST(CodePageTest, InvalidInputGivesReplacementsNeverOverreads) {
  struct Case {
    unsigned codePage;
    std::string_view bytes;
    std::u16string_view text;
  };
  // Each byte that cannot be decoded yields its own U+FFFD in the UTF-8 rows, so the three-byte
  // surrogate gives three. In the UTF-16LE row the odd third byte has no partner and gives one.
  const Case cases[] = {
      {JX_CP_UTF8, "a\xFF" "b", u"a\uFFFDb"},
      {JX_CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},   // overlong
      {JX_CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {JX_CP_UTF8, "ok\xE2\x82", u"ok\uFFFD\uFFFD"},  // cut at the end
      {JX_CP_UTF16LE, std::string_view("A\0B", 3), u"A\uFFFD"},
      {JX_CP_SHIFT_JIS, "a\x93", u"a\uFFFD"},  // a lead byte at the end
      {JX_CP_CP949, "\xFF\xFF" "a", u"\uFFFD\uFFFDa"},
  };
  for (const Case& c : cases) {
    // The input is copied into a block of exactly its size so that the
    // sanitizer build catches a read past it.
    std::string exact(c.bytes);
    EXPECT_EQ(FromPage(exact, c.codePage).View(), c.text) << c.codePage;
  }
  // The closing 0 is needed because the string is built from a bare pointer. The unpaired 0xD800
  // comes out as EF BF BD, which is U+FFFD in UTF-8.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(ToPage(Jx_XString(lone), JX_CP_UTF8), "a\xEF\xBF\xBD" "b");
  // A character the page lacks becomes one "?". The emoji is two UTF-16 units but still counts as
  // one character, hence two marks and not three.
  EXPECT_EQ(ToPage(Jx_XString(u"x\u00e9\U0001F600"), JX_CP_SHIFT_JIS), "x??");
  // An unknown code page gives a string with no block, which differs from an empty text that has
  // one.
  EXPECT_FALSE(FromPage("abc", 12345).HasBlock());
  EXPECT_EQ(Jx_XStrHeap::CreateXStrHeapFromAStr("abc", -7, JX_CP_UTF8), nullptr);
}

TEST(CodePageTest, Utf8HelpersAndBuffers) {
  const Jx_XString s = Jx_XString::FromUtf8("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(s, u"gr\u00fc\u00df");
  EXPECT_EQ(s.ToUtf8(), "gr\xC3\xBC\xC3\x9F");
  Jx_Buffer bytes("\xEC\x95\x88", 3);
  Jx_XString fromBuffer = Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeapFromBuffer(bytes.GetHeap(), JX_CP_UTF8));
  EXPECT_EQ(fromBuffer, u"\uC548");
}

// Callers that do not know a body's encoding pass the automatic code page
// (-1): a byte-order mark decides, else UTF-8 when the bytes are valid UTF-8,
// else the locale's page.
TEST(CodePageTest, AutomaticPageReadsMarksAndUtf8) {
  const unsigned kAuto = 0xFFFFFFFFu;
  struct Case {
    std::string_view bytes;
    std::u16string_view text;
  } cases[] = {
      {"a\xC3\xA9", u"a\u00e9"},
      {"\xEF\xBB\xBFok", u"ok"},
      {std::string_view("\xFF\xFEo\0k\0", 6), u"ok"},
      {"", u""},
  };
  for (const auto& c : cases) {
    Jx_Buffer bytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
    Jx_XString text = Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeapFromBuffer(bytes.GetHeap(), kAuto));
    // Checked for the empty row too: empty input must still give a block, so that a caller can
    // tell it from a failed conversion.
    EXPECT_TRUE(text.HasBlock()) << c.bytes;
    EXPECT_TRUE(text.View() == c.text) << c.bytes;
  }
  // Not UTF-8: one character per byte in the locale's page, never nothing.
  Jx_XString latin = FromPage("\xE9t\xE9", kAuto);
  // Stops the test on a wrong length, before GetAt(1) indexes the string. Only the middle "t" is
  // compared, because what E9 becomes depends on the locale.
  ASSERT_EQ(latin.GetLength(), 3);
  EXPECT_EQ(latin.GetAt(1), u't');
  EXPECT_EQ(ToPage(Jx_XString(u"\u00e9"), kAuto), "\xC3\xA9");
}

TEST(FormatTest, ConversionTable) {
  EXPECT_EQ(Jx_XString::Format(u"%d|%5d|%-4d|%05d", 42, -7, 3, 12), u"42|   -7|3   |00012");
  EXPECT_EQ(Jx_XString::Format(u"%u %x %X %o %#x", 4000000000u, 255u, 255u, 8u, 16u), u"4000000000 ff FF 10 0x10");
  // %hd keeps the low 16 bits of its argument: 70000 - 65536 = 4464.
  EXPECT_EQ(Jx_XString::Format(u"%lld %I64d %hd %zu", -1234567890123LL, 9000000000LL, 70000, size_t{5}),
            u"-1234567890123 9000000000 4464 5");
  // 2.25 is exact in binary, so one decimal is a tie and goes to the even digit, 2.2. Width 5 then
  // adds two spaces after the separating one.
  EXPECT_EQ(Jx_XString::Format(u"%.2f %5.1f %e %g", 3.14159, 2.25, 1500.0, 0.0001), u"3.14   2.2 1.500000e+03 0.0001");
  // %s and %ls take UTF-16 text here, while %hs and %S take narrow text; the bytes C3 A9 are read
  // as UTF-8 and give one character.
  EXPECT_EQ(Jx_XString::Format(u"[%s] [%ls] [%hs] [%S]", u"w\u00e9", u"l", "n\xC3\xA9", "S"), u"[w\u00e9] [l] [n\u00e9] [S]");
  EXPECT_EQ(Jx_XString::Format(u"%c%c%hc", u'\uAC00', u'b', 'c'), u"\uAC00bc");
  EXPECT_EQ(Jx_XString::Format(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]");
  EXPECT_EQ(Jx_XString::Format(u"[%*d][%-*d][%.*f]", 4, 7, 3, 1, 2, 1.0), u"[   7][1  ][1.00]");
  EXPECT_EQ(Jx_XString::Format(u"100%% %s", static_cast<const char16_t*>(nullptr)), u"100% (null)");
  // An unknown conversion and a lone "%" at the end are copied through as they stand.
  EXPECT_EQ(Jx_XString::Format(u"%q %"), u"%q %");
  int written = 0;
  // %n prints nothing and does not write through its pointer, so written keeps its 0, where the
  // standard printf would store 1.
  EXPECT_EQ(Jx_XString::Format(u"a%nb", &written), u"ab");
  EXPECT_EQ(written, 0);
  // A width no string can hold is refused.
  EXPECT_FALSE(Jx_XString::Format(u"%2147483600d", 1).HasBlock());
}

TEST(NumberTest, StrToLongExTable) {
  struct Case {
    const char16_t* text;
    int base;
    int64_t value;
    // Index of the first unit not consumed, counting leading spaces, sign and prefix: "  -42" ends
    // at 5. On overflow the value sticks at the limit but the remaining digits are still consumed,
    // so the 20 nines after a minus end at 21.
    int end;
    bool overflow;
  };
  // Base 0 accepts the 0x prefix but does not read a leading zero as octal, so "010" is 10. In
  // base 36 "zz" is 35 * 36 + 35 = 1295. Base 1 is refused with nothing consumed.
  const Case cases[] = {
      {u"123abc", 10, 123, 3, false},
      {u"  -42", 10, -42, 5, false},
      {u"+7", 10, 7, 2, false},
      {u"0x1F", 16, 31, 4, false},
      {u"0x1F", 0, 31, 4, false},
      {u"0x1F", 10, 0, 1, false},
      {u"010", 0, 10, 3, false},
      {u"ff", 16, 255, 2, false},
      {u"zz", 36, 1295, 2, false},
      {u"abc", 10, 0, 0, false},
      {u"", 10, 0, 0, false},
      {u"9223372036854775807", 10, INT64_MAX, 19, false},
      {u"9223372036854775808", 10, INT64_MAX, 19, true},
      {u"-9223372036854775808", 10, INT64_MIN, 20, false},
      {u"-99999999999999999999", 10, INT64_MIN, 21, true},
      {u"12", 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Starts at -1, a value no row expects, so a parser that forgot to store the end would be
    // noticed even where 0 is right.
    int end = -1;
    bool overflow = false;
    EXPECT_EQ(StrToLongEx(c.text, &end, c.base, &overflow), c.value) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(end, c.end) << Jx_XString(c.text).ToUtf8();
    EXPECT_EQ(overflow, c.overflow) << Jx_XString(c.text).ToUtf8();
  }
  EXPECT_EQ(StrToLongEx(nullptr), 0);
  // The same parsers under the heap class, where callers name them.
  int end = 0;
  EXPECT_EQ(Jx_XStrHeap::StrToLongEx(u"0x10", &end, 0), 16);
  EXPECT_EQ(end, 4);
  EXPECT_DOUBLE_EQ(Jx_XStrHeap::StrToDouble(u"2.5e1x", &end), 25.0);
  EXPECT_EQ(end, 5);
}

TEST(NumberTest, StrToDouble) {
  int end = -1;
  EXPECT_DOUBLE_EQ(StrToDouble(u"3.5px", &end), 3.5);
  EXPECT_EQ(end, 3);
  EXPECT_DOUBLE_EQ(StrToDouble(u" -1e3", &end), -1000.0);
  EXPECT_EQ(end, 5);
  // The value 0.0 alone cannot tell a failed parse from a real zero; an end of 0 does.
  EXPECT_EQ(StrToDouble(u"x", &end), 0.0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(StrToDouble(u"1\u00e9", &end), 1.0);
  EXPECT_EQ(end, 1);
}

TEST(Base64Test, EncodeDecodeTable) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // The last row reaches both non-alphanumeric digits: FF EF 00 splits into the six-bit values 63,
  // 62, 60 and 0, which are "/", "+", "8" and "A".
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xFF\xEF\0", 3), "/+8A"}};
  for (const Case& c : cases) {
    Jx_AString text = Jx_AString::Adopt(Jx_Base64::Encode(c.bytes.data(), static_cast<int>(c.bytes.size())));
    EXPECT_EQ(text.View(), c.text);
    Jx_Buffer back = Jx_Buffer::Adopt(Jx_Base64::Decode(c.text.data(), static_cast<int>(c.text.size())));
    // Null means refused input, so even the empty text must decode to a block, one of length 0.
    ASSERT_TRUE(back.GetHeap() != nullptr) << c.text;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(back.GetData()), back.GetLength()), c.bytes);
  }
  Jx_XString wide = Jx_XString::Adopt(Jx_Base64::EncodeX("hi", 2));
  EXPECT_EQ(Jx_AString::Adopt(Jx_AStrHeap::_EncodeBase64("hi", 2)).View(), "aGk=");
  EXPECT_EQ(wide, u"aGk=");
}

TEST(Base64Test, DecodeAcceptsLineBreaksAndRefusesJunk) {
  // The line break is skipped and the last group may lack its "=": "YmE" still gives the two bytes
  // "ba".
  Jx_Buffer b = Jx_Buffer::Adopt(Jx_Base64::Decode(u"Zm9v\r\nYmE"));
  ASSERT_TRUE(b.GetHeap());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b.GetData()), b.GetLength()), "fooba");
  // "Z" carries only six bits, less than a byte. "Zm=v" and "Zg==Zg==" have digits after padding,
  // which is refused even when each half would decode alone.
  for (const char* bad : {"Zm9v!", "Z", "Zm=v", "Zm9vY===", "=", "Zg==Zg=="})
    EXPECT_EQ(Jx_Base64::Decode(bad), nullptr) << bad;
  // The cast picks the narrow overload; a bare nullptr would fit the char16_t one as well.
  EXPECT_EQ(Jx_Base64::Decode(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(Jx_Base64::Decode("Zg==", -3), nullptr);
}

}  // namespace
