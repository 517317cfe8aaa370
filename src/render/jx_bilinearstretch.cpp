#include "render/jx_bilinearstretch.h"

#include <cstring>

// Every x86-64 processor has SSE2, the only target of this build.
#include <emmintrin.h>

namespace {

// Weights are 7-bit (0..128 between neighbours): the vertical step of one
// column, c0 (128 - fy) + c1 fy, stays below 2^15, and one shift by 14 after
// the horizontal step brings a channel back to a byte. Both steps truncate
// exactly as the per-channel formula does, four channels at a time.

// The four channels of a column's vertical step, as 16-bit values in the
// low half of the register.
typedef __m128i Column;

inline Column Vertical(uint32_t top, uint32_t bottom, __m128i weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(top)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bottom)), zero);
  const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi16(t, b), weights);
  return _mm_packs_epi32(sums, zero);
}

inline __m128i RowWeights(uint32_t fy) { return _mm_set1_epi32(int((128 - fy) | (fy << 16))); }

inline uint32_t Horizontal(Column left, Column right, uint32_t fx) {
  const __m128i weights = _mm_set1_epi32(int((128 - fx) | (fx << 16)));
  __m128i v = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(left, right), weights), 14);
  v = _mm_packs_epi32(v, v);
  v = _mm_packus_epi16(v, v);
  return uint32_t(_mm_cvtsi128_si32(v));
}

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

  const int lastColumn = sourceWidth - 1;
  const int lastRow = sourceHeight - 1;
  for (int r = 0; r < destinationHeight; ++r) {
    const uint64_t y = uint64_t(r) * ystep;
    const int y0 = static_cast<int>(y >> 16);
    const uint32_t fy = static_cast<uint32_t>(y >> 9) & 0x7F;
    const uint32_t* row0 = source + static_cast<int64_t>(y0) * sourceRowLength;
    const uint32_t* row1 = y0 < lastRow ? row0 + sourceRowLength : row0;
    uint32_t* out = destination + static_cast<int64_t>(r) * destinationRowLength;
    // Neighbouring destination columns mostly share their source columns:
    // the vertical step of the last two is kept.
    const __m128i weights = RowWeights(fy);
    Column left{}, right{};
    int leftX = -2;
    uint64_t x = 0;
    for (int c = 0; c < destinationWidth; ++c, x += xstep) {
      const int x0 = static_cast<int>(x >> 16);
      const uint32_t fx = static_cast<uint32_t>(x >> 9) & 0x7F;
      if (x0 != leftX) {
        const int x1 = x0 < lastColumn ? x0 + 1 : x0;
        left = x0 == leftX + 1 ? right : Vertical(row0[x0], row1[x0], weights);
        right = Vertical(row0[x1], row1[x1], weights);
        leftX = x0;
      }
      out[c] = Horizontal(left, right, fx);
    }
  }
}
