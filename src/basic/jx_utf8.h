// UTF-8 <-> UTF-16, the one coder of the project: bounded (it writes only
// into the room the caller gives and reads only the n units or bytes it is
// given), strict when decoding, allocation-free, with ASCII fast paths, so
// that converters can write straight into their output.
#ifndef JX_UTF8_H
#define JX_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "basic/jx_utf16.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Encodes n UTF-16 units as UTF-8 at out (room for JxUtf8Length(s, n) bytes,
// at most 3 * n, needed; nothing is written past them) and
// returns the byte count. An unpaired surrogate becomes U+FFFD, so that what
// is written is always valid UTF-8.
inline size_t JxUtf16ToUtf8(const char16_t* s, size_t n, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen ASCII units at a time: the common case of business data.
    while (i + 16 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      const __m128i high = _mm_or_si128(a, b);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) != 0xFFFF)
        break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
      o += 16;
      i += 16;
    }
#endif
    while (i + 4 <= n) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0xFF80FF80FF80FF80ull) break;
      o[0] = static_cast<uint8_t>(s[i]);
      o[1] = static_cast<uint8_t>(s[i + 1]);
      o[2] = static_cast<uint8_t>(s[i + 2]);
      o[3] = static_cast<uint8_t>(s[i + 3]);
      o += 4;
      i += 4;
    }
    if (i >= n) break;
    uint32_t c = s[i++];
    if (c < 0x80) {
      *o++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<uint8_t>(0xC0 | (c >> 6));
      *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (JxIsHighSurrogate(c) && i < n && JxIsLowSurrogate(s[i])) {
      const uint32_t cp = JxCombineSurrogates(c, s[i++]);
      *o++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
      *o++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      if (JxIsSurrogate(c)) c = 0xFFFD;
      *o++ = static_cast<uint8_t>(0xE0 | (c >> 12));
      *o++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<size_t>(o - out);
}

// JxUtf16ToUtf8 for short texts (the fields of datasets): when the 16 units
// at s lie before `readable` (the end of the input), they are read at once
// and an ASCII text of up to 16 units is narrowed in one step. `out` needs
// room for 16 bytes whatever n is.
inline size_t JxUtf16ToUtf8Short(const char16_t* s, size_t n, uint8_t* out, const char16_t* readable) {
#if defined(__SSE2__)
  if (n <= 16 && readable - s >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    // One bit per unit outside ASCII, in unit order.
    const __m128i wide = _mm_packs_epi16(_mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128()),
                                                          _mm_set1_epi16(-1)),
                                         _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128()),
                                                          _mm_set1_epi16(-1)));
    if (!(static_cast<uint32_t>(_mm_movemask_epi8(wide)) & ((1u << n) - 1))) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
      return n;
    }
  }
#else
  (void)readable;
#endif
  return JxUtf16ToUtf8(s, n, out);
}

// The UTF-8 length of n UTF-16 units, as JxUtf16ToUtf8 writes them.
inline size_t JxUtf8Length(const char16_t* s, size_t n) {
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (JxIsSurrogatePairAt({s, n}, i)) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

// The code point of the UTF-8 sequence the n bytes at s (n > 0) open, in
// *cp, and its byte count; 0 when they open no valid sequence (an overlong
// form, a surrogate, a code point above U+10FFFF, a cut sequence, a stray
// byte). The lead byte and the range of the second byte rule out every
// fault but a continuation byte missing later.
inline size_t JxDecodeUtf8Sequence(const uint8_t* s, size_t n, uint32_t* cp) {
  const unsigned c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  size_t extra;
  unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) extra = 1;
  else if (c == 0xE0) extra = 2, lo = 0xA0;
  else if (c == 0xED) extra = 2, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) extra = 2;
  else if (c == 0xF0) extra = 3, lo = 0x90;
  else if (c == 0xF4) extra = 3, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3) extra = 3;
  else return 0;
  if (n <= extra || s[1] < lo || s[1] > hi) return 0;
  uint32_t value = c & (0x7Fu >> (extra + 1));  // the bits the lead byte carries
  for (size_t k = 1; k <= extra; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[k] & 0x3Fu);
  }
  *cp = value;
  return extra + 1;
}

// Decodes n bytes of UTF-8 to UTF-16 at out (room for n units needed).
// Returns the unit count, or -1 when the bytes are not valid UTF-8
// (overlong forms, surrogates, code points above U+10FFFF, cut sequences).
inline ptrdiff_t JxUtf8ToUtf16(const uint8_t* s, size_t n, char16_t* out) {
  char16_t* o = out;
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(v)) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      o += 16;
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) o[k] = s[i + k];
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    uint32_t cp;
    const size_t length = JxDecodeUtf8Sequence(s + i, n - i, &cp);
    if (!length) return -1;
    i += length;
    o += JxCodePointToUtf16(cp, o);
  }
  return o - out;
}

// JxUtf8ToUtf16 for short texts (the fields of datasets): when the 32 bytes
// at s lie before `readable` (the end of the input), they are read at once
// and an ASCII text of up to 32 bytes is widened in one or two steps. `out`
// needs room for 32 units whatever n is.
inline ptrdiff_t JxUtf8ToUtf16Short(const uint8_t* s, size_t n, char16_t* out, const uint8_t* readable) {
#if defined(__SSE2__)
  if (n <= 32 && readable - s >= 32) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (n <= 16) {
      if (!(static_cast<uint32_t>(_mm_movemask_epi8(v)) & ((1u << n) - 1))) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        return static_cast<ptrdiff_t>(n);
      }
    } else {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v)) |
                            (static_cast<uint32_t>(_mm_movemask_epi8(w)) << 16);
      if (!(high & static_cast<uint32_t>((uint64_t{1} << n) - 1))) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpacklo_epi8(w, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm_unpackhi_epi8(w, zero));
        return static_cast<ptrdiff_t>(n);
      }
    }
  }
#else
  (void)readable;
#endif
  return JxUtf8ToUtf16(s, n, out);
}

// Whether n bytes are UTF-8 as JxUtf8ToUtf16 accepts it: no overlong forms,
// surrogates, code points above U+10FFFF or cut sequences.
inline bool JxIsValidUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint32_t cp;
    const size_t length = JxDecodeUtf8Sequence(s + i, n - i, &cp);
    if (!length) return false;
    i += length;
  }
  return true;
}

// How many of the n bytes at s, from the start, are ASCII.
inline size_t JxAsciiPrefix(const uint8_t* s, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (high) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
  }
#endif
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// Encodes n Latin-1 bytes (one a character) as UTF-8 at out, which needs
// room for 2 * n bytes; returns the byte count.
inline size_t JxLatin1ToUtf8(const uint8_t* s, size_t n, uint8_t* out) {
  uint8_t* o = out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      *o++ = c;
    } else {
      *o++ = static_cast<uint8_t>(0xC0 | (c >> 6));
      *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<size_t>(o - out);
}

#endif  // JX_UTF8_H
