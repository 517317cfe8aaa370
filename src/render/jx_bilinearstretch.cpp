#include "render/jx_bilinearstretch.h"

#include <cstring>

// Every x86-64 processor has SSE2, the only target of this build; rows are
// made eight pixels at a time with AVX2 where the processor has it.
#include <immintrin.h>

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

inline int X0(uint64_t x) { return static_cast<int>(x >> 16); }
inline uint32_t Fx(uint64_t x) { return static_cast<uint32_t>(x >> 9) & 0x7F; }

// Destination columns c .. width - 1 of one row; x is column c's position.
void RowSse2(const RowPair& rows, uint32_t* out, int c, int width, uint64_t x, uint64_t xstep) {
  for (; c + 4 <= width; c += 4, x += 4 * xstep) {
    const uint64_t x1 = x + xstep, x2 = x1 + xstep, x3 = x2 + xstep;
    const __m128i ab = rows.Two(X0(x), Fx(x), X0(x1), Fx(x1));
    const __m128i cd = rows.Two(X0(x2), Fx(x2), X0(x3), Fx(x3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(ab, cd));
  }
  for (; c < width; ++c, x += xstep) {
    const __m128i one = rows.Two(X0(x), Fx(x), X0(x), Fx(x));
    out[c] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
  }
}

// The same steps in two 128-bit halves: pixels a and c in one register's
// halves, b and d in another's, then e..h likewise.
__attribute__((target("avx2"))) inline __m256i Halves(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Pixels a..d from their vertical pairs: a and c in vac's halves, b and d
// in vbd's; x is a's position.
__attribute__((target("avx2"))) inline __m256i HorizontalAvx2(__m256i vac, __m256i vbd, uint64_t x,
                                                               uint64_t xstep) {
  const uint64_t x1 = x + xstep, x2 = x1 + xstep, x3 = x2 + xstep;
  const __m256i hac = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_unpacklo_epi16(vac, _mm256_unpackhi_epi64(vac, vac)),
                        Halves(ColumnWeights(Fx(x)), ColumnWeights(Fx(x2)))),
      14);
  const __m256i hbd = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_unpacklo_epi16(vbd, _mm256_unpackhi_epi64(vbd, vbd)),
                        Halves(ColumnWeights(Fx(x1)), ColumnWeights(Fx(x3)))),
      14);
  return _mm256_packs_epi32(hac, hbd);  // halves: a b | c d
}

__attribute__((target("avx2"))) inline __m256i FourAvx2(const RowPair& rows, __m256i topWeight,
                                                         __m256i bottomWeight, uint64_t x, uint64_t xstep) {
  const uint64_t x1 = x + xstep, x2 = x1 + xstep, x3 = x2 + xstep;
  const int last = rows.lastColumn;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = Halves(_mm_unpacklo_epi64(PairAt(rows.top, X0(x), last), PairAt(rows.top, X0(x1), last)),
                           _mm_unpacklo_epi64(PairAt(rows.top, X0(x2), last), PairAt(rows.top, X0(x3), last)));
  const __m256i b =
      Halves(_mm_unpacklo_epi64(PairAt(rows.bottom, X0(x), last), PairAt(rows.bottom, X0(x1), last)),
             _mm_unpacklo_epi64(PairAt(rows.bottom, X0(x2), last), PairAt(rows.bottom, X0(x3), last)));
  const __m256i vac = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), topWeight),
                                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), bottomWeight));
  const __m256i vbd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), topWeight),
                                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), bottomWeight));
  return HorizontalAvx2(vac, vbd, x, xstep);
}

// Bytes of two packed halves come out as a b e f | c d g h; the 64-bit
// shuffle restores the order.
__attribute__((target("avx2"))) inline void StoreEight(uint32_t* out, __m256i abcd, __m256i efgh) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(abcd, efgh), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

// Source columns whose vertical step is kept at a time when the row is
// made from a table of them (on the stack: the routine allocates nothing).
constexpr int kStrip = 512;

// The vertical step of source columns from .. to into v (four 16-bit
// channels a column), and after the last column of the row a copy of it,
// so that a column's right neighbour is always the next entry.
__attribute__((target("avx2"))) void VerticalColumns(const RowPair& rows, __m256i topWeight, __m256i bottomWeight,
                                                     int from, int to, uint64_t* v) {
  const __m256i zero = _mm256_setzero_si256();
  int i = from;
  for (; i + 4 <= to + 1; i += 4, v += 4) {
    const __m256i t = _mm256_permute4x64_epi64(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.top + i))), 0x50);
    const __m256i b = _mm256_permute4x64_epi64(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.bottom + i))), 0x50);
    // Halves hold pixels i, i+1 | i+2, i+3.
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), topWeight),
                                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), bottomWeight));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), sum);
  }
  for (; i <= to; ++i, ++v) {
    const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rows.top[i])), _mm_setzero_si128());
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rows.bottom[i])), _mm_setzero_si128());
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(t, rows.topWeight), _mm_mullo_epi16(b, rows.bottomWeight));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), sum);
  }
  if (to == rows.lastColumn) *v = v[-1];
}

__attribute__((target("avx2"))) inline __m256i FourFromTable(const uint64_t* v, int from, uint64_t x,
                                                              uint64_t xstep) {
  const uint64_t x1 = x + xstep, x2 = x1 + xstep, x3 = x2 + xstep;
  auto pair = [v, from](uint64_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + (X0(at) - from)));
  };
  return HorizontalAvx2(Halves(pair(x), pair(x2)), Halves(pair(x1), pair(x3)), x, xstep);
}

// Rows that are enlarged or shrunk by less than half: neighbouring pixels
// share source columns, so each column's vertical step is made once, into
// a table, and the pixels read their pairs from it.
__attribute__((target("avx2"))) void RowFromTableAvx2(const RowPair& rows, uint32_t* out, int width,
                                                      uint64_t xstep) {
  const __m256i topWeight = _mm256_broadcastsi128_si256(rows.topWeight);
  const __m256i bottomWeight = _mm256_broadcastsi128_si256(rows.bottomWeight);
  alignas(32) uint64_t v[kStrip + 2];
  int c = 0;
  uint64_t x = 0;
  while (c < width) {
    const int from = X0(x);
    const int to = from + kStrip < rows.lastColumn ? from + kStrip : rows.lastColumn;
    VerticalColumns(rows, topWeight, bottomWeight, from, to, v);
    // The highest column a pixel may start at: its neighbour is in the table.
    const int limit = to == rows.lastColumn ? to : to - 1;
    for (; c + 8 <= width && X0(x + 7 * xstep) <= limit; c += 8, x += 8 * xstep)
      StoreEight(out + c, FourFromTable(v, from, x, xstep), FourFromTable(v, from, x + 4 * xstep, xstep));
    for (; c < width && X0(x) <= limit; ++c, x += xstep) {
      const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + (X0(x) - from)));
      __m128i one = Horizontal(pair, ColumnWeights(Fx(x)));
      one = _mm_packs_epi32(one, one);
      out[c] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
    }
  }
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void RowAvx2(const RowPair& rows, uint32_t* out, int width, uint64_t xstep) {
  if (xstep < (uint64_t{2} << 16)) {
    RowFromTableAvx2(rows, out, width, xstep);
    return;
  }
  const __m256i topWeight = _mm256_broadcastsi128_si256(rows.topWeight);
  const __m256i bottomWeight = _mm256_broadcastsi128_si256(rows.bottomWeight);
  int c = 0;
  uint64_t x = 0;
  for (; c + 8 <= width; c += 8, x += 8 * xstep)
    StoreEight(out + c, FourAvx2(rows, topWeight, bottomWeight, x, xstep),
               FourAvx2(rows, topWeight, bottomWeight, x + 4 * xstep, xstep));
  // Clears the upper halves before the SSE code runs: without it the
  // compiler's tail call left them dirty, and the caller's later SSE code
  // (other libraries' included) ran several times slower.
  _mm256_zeroupper();
  RowSse2(rows, out, c, width, x, xstep);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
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

  const bool useAvx2 = HasAvx2();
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
    if (useAvx2) RowAvx2(rows, out, destinationWidth, xstep);
    else RowSse2(rows, out, 0, destinationWidth, 0, xstep);
  }
}
