// UTF-16 surrogate arithmetic: which units open or close a pair, the code
// point a pair stands for, and the pair a code point beyond the basic plane
// takes. Units are taken as 32-bit values, so a value above 0xFFFF (a code
// point, not a unit) is never a surrogate.
#ifndef JX_UTF16_H
#define JX_UTF16_H

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr bool JxIsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool JxIsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool JxIsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The code point of a high and a low surrogate. REQUIRES: both are.
constexpr uint32_t JxCombineSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The two halves of a code point beyond the basic plane.
// REQUIRES: 0x10000 <= cp <= 0x10FFFF.
constexpr char16_t JxHighSurrogateOf(uint32_t cp) { return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)); }
constexpr char16_t JxLowSurrogateOf(uint32_t cp) { return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// Writes the UTF-16 form of cp at out (room for 2 units) and returns the
// units written: 2 for a code point beyond the basic plane, else 1.
// REQUIRES: cp <= 0x10FFFF.
constexpr int JxCodePointToUtf16(uint32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  out[0] = JxHighSurrogateOf(cp);
  out[1] = JxLowSurrogateOf(cp);
  return 2;
}

// Whether units i and i + 1 of text are a high and a low surrogate.
constexpr bool JxIsSurrogatePairAt(std::u16string_view text, size_t i) {
  return i + 1 < text.size() && JxIsHighSurrogate(text[i]) && JxIsLowSurrogate(text[i + 1]);
}

// The code point at unit i and the units it takes (2 for a pair, else 1; a
// lone surrogate stands for itself). REQUIRES: i < text.size().
constexpr uint32_t JxCodePointAt(std::u16string_view text, size_t i, int* units = nullptr) {
  if (JxIsSurrogatePairAt(text, i)) {
    if (units) *units = 2;
    return JxCombineSurrogates(text[i], text[i + 1]);
  }
  if (units) *units = 1;
  return text[i];
}

// Whether every surrogate of text is half of a pair, so that the text
// survives the trip to UTF-8 and back unchanged.
constexpr bool JxIsWellFormedUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (JxIsSurrogatePairAt(text, i))
      ++i;
    else if (JxIsSurrogate(text[i]))
      return false;
  }
  return true;
}

#endif  // JX_UTF16_H
