#include "render/jx_bilinearstretch.h"

#include <cstring>

// Every x86-64 processor has SSE2, the only target of this build.
#include <emmintrin.h>

namespace {

// Weights are 7-bit (0..128 between neighbours): the vertical step of one
// channel, c0 (128 - fy) + c1 fy, stays below 2^15 and so fits a 16-bit
// lane, and one shift by 14 after the horizontal step brings a channel back
// to a byte. Both steps truncate exactly as the per-channel formula does.
// Four destination pixels are made at a time; each needs its source column
// x0 and its right neighbour x1, which are adjacent in memory except at the
// last column, where x1 is x0.

// Pixels x0 and x1 of a row in the low 8 bytes.
inline __m128i PairAt(const uint32_t* row, int x0, int lastColumn) {
  if (x0 < lastColumn) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0));
  return _mm_set1_epi32(static_cast<int>(row[x0]));
}

inline __m128i ColumnWeights(uint32_t fx) { return _mm_set1_epi32(static_cast<int>((128 - fx) | (fx << 16))); }

// The horizontal step of one pixel from its vertical pair [x0 | x1] (four
// 16-bit channels each): four 32-bit channels.
inline __m128i Horizontal(__m128i pair, __m128i weights) {
  const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_unpackhi_epi64(pair, pair));
  return _mm_srli_epi32(_mm_madd_epi16(interleaved, weights), 14);
}

// Two destination pixels: their vertical pairs, then their channels.
struct RowPair {
  const uint32_t* top;
  const uint32_t* bottom;
  __m128i topWeight;
  __m128i bottomWeight;
  int lastColumn;

  __m128i Two(int xa, uint32_t fxa, int xb, uint32_t fxb) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_unpacklo_epi64(PairAt(top, xa, lastColumn), PairAt(top, xb, lastColumn));
    const __m128i b = _mm_unpacklo_epi64(PairAt(bottom, xa, lastColumn), PairAt(bottom, xb, lastColumn));
    const __m128i va = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), topWeight),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), bottomWeight));
    const __m128i vb = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), topWeight),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), bottomWeight));
    return _mm_packs_epi32(Horizontal(va, ColumnWeights(fxa)), Horizontal(vb, ColumnWeights(fxb)));
  }
};

}  // namespace

void BilinearStretch(const uint32_t* source, uint32_t* destination, int sourceWidth,
                     int sourceHeight, int destinationWidth, int destinationHeight,
                     int sourceRowLength, int destinationRowLength) {
  if (destinationWidth <= 0 || destinationHeight <= 0) return;
  if (sourceWidth <= 0 || sourceHeight <= 0 || !source || !destination) return;
  if (sourceWidth == destinationWidth && sourceHeight == destinationHeight) {
    for (int r = 0; r < sourceHeight; ++r) {
      std::memcpy(destination, source, static_cast<size_t>(sourceWidth) * 4);
      source += sourceRowLength;
      destination += destinationRowLength;
    }
    return;
  }

  // Positions are 16.16 fixed point. They are kept in 64 bits so that
  // sources wider than 65535 pixels cannot wrap; for every smaller source
  // the values equal the 32-bit ones.
  const uint64_t xspan = (uint64_t(sourceWidth) << 16) - 0x10000;
  const uint64_t yspan = (uint64_t(sourceHeight) << 16) - 0x10000;
  const uint64_t xdiv = destinationWidth > 1 ? uint64_t(destinationWidth - 1) : 1;
  const uint64_t ydiv = destinationHeight > 1 ? uint64_t(destinationHeight - 1) : 1;
  const uint64_t xstep = xspan / xdiv;
  uint64_t ystep = yspan / ydiv;
  // Keeps the last row strictly inside the source so it blends with the row
  // above; the horizontal step has no such correction.
  if (yspan % ydiv == 0 && ystep != 0) --ystep;

  const int lastRow = sourceHeight - 1;
  for (int r = 0; r < destinationHeight; ++r) {
    const uint64_t y = uint64_t(r) * ystep;
    const int y0 = static_cast<int>(y >> 16);
    const uint32_t fy = static_cast<uint32_t>(y >> 9) & 0x7F;
    RowPair rows;
    rows.top = source + static_cast<int64_t>(y0) * sourceRowLength;
    rows.bottom = y0 < lastRow ? rows.top + sourceRowLength : rows.top;
    rows.topWeight = _mm_set1_epi16(static_cast<int16_t>(128 - fy));
    rows.bottomWeight = _mm_set1_epi16(static_cast<int16_t>(fy));
    rows.lastColumn = sourceWidth - 1;
    uint32_t* out = destination + static_cast<int64_t>(r) * destinationRowLength;
    uint64_t x = 0;
    int c = 0;
    for (; c + 4 <= destinationWidth; c += 4, x += 4 * xstep) {
      const uint64_t x1 = x + xstep, x2 = x1 + xstep, x3 = x2 + xstep;
      const __m128i ab = rows.Two(static_cast<int>(x >> 16), static_cast<uint32_t>(x >> 9) & 0x7F,
                                  static_cast<int>(x1 >> 16), static_cast<uint32_t>(x1 >> 9) & 0x7F);
      const __m128i cd = rows.Two(static_cast<int>(x2 >> 16), static_cast<uint32_t>(x2 >> 9) & 0x7F,
                                  static_cast<int>(x3 >> 16), static_cast<uint32_t>(x3 >> 9) & 0x7F);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(ab, cd));
    }
    for (; c < destinationWidth; ++c, x += xstep) {
      const int x0 = static_cast<int>(x >> 16);
      const uint32_t fx = static_cast<uint32_t>(x >> 9) & 0x7F;
      const __m128i one = rows.Two(x0, fx, x0, fx);
      out[c] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
    }
  }
}
