#include "render/jx_bilinearstretch.h"

#include <cstring>

// Every x86-64 processor has SSE2, the only target of this build; the AVX2
// path runs where the processor has it.
#include <immintrin.h>

namespace {

// The SSE2 path. Weights are 7-bit (0..128 between neighbours): the vertical step of one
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

// The plain form, channel by channel: what every other path must match.
void RowScalar(const uint32_t* top, const uint32_t* bottom, uint32_t fy, int lastColumn, uint32_t* out, int width,
               uint64_t xstep) {
  uint64_t x = 0;
  for (int c = 0; c < width; ++c, x += xstep) {
    const int x0 = X0(x);
    const int x1 = x0 < lastColumn ? x0 + 1 : x0;
    const uint32_t fx = Fx(x);
    uint32_t px = 0;
    for (int s = 0; s < 32; s += 8) {
      const uint32_t a = top[x0] >> s & 0xFF, b = top[x1] >> s & 0xFF;
      const uint32_t c0 = bottom[x0] >> s & 0xFF, d = bottom[x1] >> s & 0xFF;
      px |= (((a * (128 - fy) + c0 * fy) * (128 - fx) + (b * (128 - fy) + d * fy) * fx) >> 14) << s;
    }
    out[c] = px;
  }
}

// The AVX2 path turns the steps round: the sum of the four weighted
// neighbours is exact before the one shift, so the horizontal step may come
// first. Each source row a strip of destination columns needs is stepped
// horizontally once, and kept while the destination rows below still use
// it; a destination row is then only the vertical step of two kept rows.
// The horizontal step of a channel, a (128 - fx) + b fx, is made as
// a (127 - fx) + b fx with byte multiplies (both weights fit a signed byte)
// plus a; it stays below 2^15, so the vertical step fits 32-bit lanes of a
// 16-bit multiply-add.

// Destination columns made at a time; their table and two kept rows lie on
// the stack (the routine allocates nothing): 40 KB. Narrower strips cost
// more than the stack: each strip reads its part of every source row as a
// new stream, and under memory load 512 columns measured clearly slower.
constexpr int kStrip = 2048;
constexpr int kGroups = kStrip / 4;

// Per group of four destination columns: the column an eight-pixel load
// starts at and the places of each column's pixels x0 and x1 in it (bytes
// in the order x0 x1 of the first column, x0 x1 of the second...), and
// each column's fx (a byte each). With base < 0 the pixels lie too far
// apart for one load and are gathered one by one.
struct ColumnTable {
  int32_t base[kGroups];
  uint64_t places[kGroups];
  uint32_t fractions[kGroups];
};

// Source pixels x0 and x1 of destination column c (columns past the last
// one repeat it), and its fx.
inline void ColumnAt(int c, int width, uint64_t xstep, int lastColumn, int32_t& x0, int32_t& x1, uint32_t& fx) {
  const uint64_t x = uint64_t(c < width ? c : width - 1) * xstep;
  x0 = X0(x);
  x1 = x0 < lastColumn ? x0 + 1 : x0;
  fx = Fx(x);
}

void MakeColumnTable(ColumnTable& table, int groups, int firstColumn, int width, int sourceWidth, uint64_t xstep) {
  for (int g = 0; g < groups; ++g) {
    int32_t x0[4], x1[4];
    uint32_t fractions = 0;
    for (int i = 0; i < 4; ++i) {
      uint32_t fx;
      ColumnAt(firstColumn + 4 * g + i, width, xstep, sourceWidth - 1, x0[i], x1[i], fx);
      fractions |= fx << (8 * i);
    }
    int32_t base = sourceWidth >= 8 ? (x0[0] < sourceWidth - 8 ? x0[0] : sourceWidth - 8) : -1;
    if (base >= 0 && x1[3] - base > 7) base = -1;
    uint64_t places = 0;
    for (int i = 0; base >= 0 && i < 4; ++i)
      places |= uint64_t(x0[i] - base) << (16 * i) | uint64_t(x1[i] - base) << (16 * i + 8);
    table.base[g] = base;
    table.places[g] = places;
    table.fractions[g] = fractions;
  }
}

// The horizontal step of one source row for the strip's columns: four
// 16-bit channels a column.
__attribute__((target("avx2"))) void HorizontalRow(const uint32_t* row, const ColumnTable& table, int groups,
                                                   int firstColumn, int width, uint64_t xstep, int lastColumn,
                                                   int16_t* out) {
  // Bytes of each pixel pair [x0 | x1] as channel pairs, and x0's channels
  // as 16-bit values.
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3,
                                         7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i left = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 0, -1, 1, -1, 2,
                                        -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
  // Each column's fx spread over its eight bytes; 127 - fx is 127 ^ fx.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                          3, 3, 3, 3, 3, 3, 3);
  const __m256i complement = _mm256_set1_epi16(0x007F);
  for (int g = 0; g < groups; ++g) {
    const int32_t base = table.base[g];
    __m256i px;
    if (base >= 0) {
      const __m256i places = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table.places[g])));
      px = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base)), places);
    } else {
      int32_t x[8];
      uint32_t fx;
      for (int i = 0; i < 4; ++i) ColumnAt(firstColumn + 4 * g + i, width, xstep, lastColumn, x[2 * i], x[2 * i + 1], fx);
      px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), 4);
    }
    const __m256i weights = _mm256_xor_si256(
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(table.fractions[g])), spread), complement);
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(px, pairs), weights),
                                         _mm256_shuffle_epi8(px, left));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * g), sum);
  }
}

// Four pixels of the vertical step from their kept horizontal steps, as
// 16-bit channels in the order they came.
__attribute__((target("avx2"))) inline __m256i VerticalFour(const int16_t* top, const int16_t* bottom,
                                                            __m256i weights) {
  const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(top));
  const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(bottom));
  const __m256i low = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), weights), 14);
  const __m256i high = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), weights), 14);
  return _mm256_packs_epi32(low, high);
}

// Eight pixels; the bytes of the two packed halves come out as
// 0 1 4 5 | 2 3 6 7 and the 64-bit shuffle restores the order.
__attribute__((target("avx2"))) inline __m256i VerticalEight(const int16_t* top, const int16_t* bottom,
                                                             __m256i weights) {
  const __m256i packed =
      _mm256_packus_epi16(VerticalFour(top, bottom, weights), VerticalFour(top + 16, bottom + 16, weights));
  return _mm256_permute4x64_epi64(packed, 0xD8);
}

__attribute__((target("avx2"))) void VerticalRow(const int16_t* top, const int16_t* bottom, uint32_t fy,
                                                 uint32_t* out, int width) {
  const __m256i weights = _mm256_set1_epi32(static_cast<int>((128 - fy) | (fy << 16)));
  int c = 0;
  for (; c + 8 <= width; c += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), VerticalEight(top + 4 * c, bottom + 4 * c, weights));
  if (c < width) {
    alignas(32) uint32_t rest[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest), VerticalEight(top + 4 * c, bottom + 4 * c, weights));
    std::memcpy(out + c, rest, static_cast<size_t>(width - c) * 4);
  }
}

__attribute__((target("avx2"))) void StretchAvx2(const uint32_t* source, uint32_t* destination, int sourceWidth,
                                                 int sourceHeight, int destinationWidth, int destinationHeight,
                                                 int sourceRowLength, int destinationRowLength, uint64_t xstep,
                                                 uint64_t ystep) {
  ColumnTable table;
  alignas(32) int16_t kept[2][kStrip * 4];
  const int lastRow = sourceHeight - 1;
  for (int first = 0; first < destinationWidth; first += kStrip) {
    const int width = destinationWidth - first < kStrip ? destinationWidth - first : kStrip;
    // Whole groups of eight columns, so that the vertical step reads only
    // made values.
    const int groups = (width + 7) / 8 * 2;
    MakeColumnTable(table, groups, first, destinationWidth, sourceWidth, xstep);
    int held[2] = {-1, -1};  // the source row each kept row is of
    for (int r = 0; r < destinationHeight; ++r) {
      const uint64_t y = uint64_t(r) * ystep;
      const int top = static_cast<int>(y >> 16);
      const int bottom = top < lastRow ? top + 1 : top;
      const uint32_t fy = static_cast<uint32_t>(y >> 9) & 0x7F;
      int t = held[0] == top ? 0 : held[1] == top ? 1 : -1;
      if (t < 0) {
        t = held[0] == bottom ? 1 : 0;
        HorizontalRow(source + int64_t{top} * sourceRowLength, table, groups, first, destinationWidth, xstep,
                      sourceWidth - 1, kept[t]);
        held[t] = top;
      }
      int b = held[0] == bottom ? 0 : held[1] == bottom ? 1 : -1;
      if (b < 0) {
        b = 1 - t;
        HorizontalRow(source + int64_t{bottom} * sourceRowLength, table, groups, first, destinationWidth, xstep,
                      sourceWidth - 1, kept[b]);
        held[b] = bottom;
      }
      VerticalRow(kept[t], kept[b], fy, destination + int64_t{r} * destinationRowLength + first, width);
    }
  }
  // Clears the upper halves before SSE code runs again: left dirty, the
  // caller's later SSE code (other libraries' included) ran several times
  // slower.
  _mm256_zeroupper();
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

bool Jx_HasStretchPath(Jx_StretchPath path) { return path != Jx_StretchPath::kAvx2 || HasAvx2(); }

void BilinearStretchWith(Jx_StretchPath path, const uint32_t* source, uint32_t* destination, int sourceWidth,
                         int sourceHeight, int destinationWidth, int destinationHeight, int sourceRowLength,
                         int destinationRowLength) {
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

  if (path == Jx_StretchPath::kAvx2 && HasAvx2()) {
    StretchAvx2(source, destination, sourceWidth, sourceHeight, destinationWidth, destinationHeight,
                sourceRowLength, destinationRowLength, xstep, ystep);
    return;
  }
  const int lastRow = sourceHeight - 1;
  for (int r = 0; r < destinationHeight; ++r) {
    const uint64_t y = uint64_t(r) * ystep;
    const int y0 = static_cast<int>(y >> 16);
    const uint32_t fy = static_cast<uint32_t>(y >> 9) & 0x7F;
    const uint32_t* top = source + static_cast<int64_t>(y0) * sourceRowLength;
    const uint32_t* bottom = y0 < lastRow ? top + sourceRowLength : top;
    uint32_t* out = destination + static_cast<int64_t>(r) * destinationRowLength;
    if (path == Jx_StretchPath::kScalar) {
      RowScalar(top, bottom, fy, sourceWidth - 1, out, destinationWidth, xstep);
      continue;
    }
    RowPair rows;
    rows.top = top;
    rows.bottom = bottom;
    rows.topWeight = _mm_set1_epi16(static_cast<int16_t>(128 - fy));
    rows.bottomWeight = _mm_set1_epi16(static_cast<int16_t>(fy));
    rows.lastColumn = sourceWidth - 1;
    RowSse2(rows, out, 0, destinationWidth, 0, xstep);
  }
}

void BilinearStretch(const uint32_t* source, uint32_t* destination, int sourceWidth, int sourceHeight,
                     int destinationWidth, int destinationHeight, int sourceRowLength, int destinationRowLength) {
  BilinearStretchWith(HasAvx2() ? Jx_StretchPath::kAvx2 : Jx_StretchPath::kSse2, source, destination, sourceWidth,
                      sourceHeight, destinationWidth, destinationHeight, sourceRowLength, destinationRowLength);
}
