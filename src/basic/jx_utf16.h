// UTF-16 surrogate arithmetic: which units open or close a pair, and the
// code point a pair stands for. Units are taken as 32-bit values, so a
// value above 0xFFFF (a code point, not a unit) is never a surrogate.
#ifndef JX_UTF16_H
#define JX_UTF16_H

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr bool JxIsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool JxIsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of a high and a low surrogate. REQUIRES: both are.
constexpr uint32_t JxCombineSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point at unit i and the units it takes (2 for a pair, else 1; a
// lone surrogate stands for itself). REQUIRES: i < text.size().
constexpr uint32_t JxCodePointAt(std::u16string_view text, size_t i, int* units = nullptr) {
  if (JxIsHighSurrogate(text[i]) && i + 1 < text.size() && JxIsLowSurrogate(text[i + 1])) {
    if (units) *units = 2;
    return JxCombineSurrogates(text[i], text[i + 1]);
  }
  if (units) *units = 1;
  return text[i];
}

#endif  // JX_UTF16_H
