#include "render/jx_bilinearstretch.h"

#include <cstring>

namespace {

// Weights are 7-bit (0..128 between neighbours); one shift by 14 brings the
// product of two weights back to a byte. Two channels travel in one 64-bit
// word, 32 bits apart: a channel's products stay below 2^22, so the lanes
// never touch, and each lane's result is exactly the per-channel formula.
inline uint64_t LaneEven(uint32_t p) { return (p & 0xFFu) | (uint64_t(p & 0xFF0000u) << 16); }
inline uint64_t LaneOdd(uint32_t p) { return ((p >> 8) & 0xFFu) | (uint64_t(p & 0xFF000000u) << 8); }

// The vertical step of one column: both channel pairs of the pixel in row
// y0 and the one below, weighted by the row's fy.
struct Column {
  uint64_t even = 0;
  uint64_t odd = 0;
};

inline Column Vertical(uint32_t top, uint32_t bottom, uint32_t fy) {
  const uint32_t gy = 128 - fy;
  return {LaneEven(top) * gy + LaneEven(bottom) * fy, LaneOdd(top) * gy + LaneOdd(bottom) * fy};
}

inline uint32_t Horizontal(const Column& left, const Column& right, uint32_t fx) {
  const uint32_t gx = 128 - fx;
  const uint64_t even = (left.even * gx + right.even * fx) >> 14;
  const uint64_t odd = (left.odd * gx + right.odd * fx) >> 14;
  return uint32_t(even & 0xFF) | (uint32_t(odd & 0xFF) << 8) | (uint32_t((even >> 32) & 0xFF) << 16) |
         (uint32_t((odd >> 32) & 0xFF) << 24);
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
    Column left, right;
    int leftX = -2;
    uint64_t x = 0;
    for (int c = 0; c < destinationWidth; ++c, x += xstep) {
      const int x0 = static_cast<int>(x >> 16);
      const uint32_t fx = static_cast<uint32_t>(x >> 9) & 0x7F;
      if (x0 != leftX) {
        const int x1 = x0 < lastColumn ? x0 + 1 : x0;
        left = x0 == leftX + 1 ? right : Vertical(row0[x0], row1[x0], fy);
        right = Vertical(row0[x1], row1[x1], fy);
        leftX = x0;
      }
      out[c] = Horizontal(left, right, fx);
    }
  }
}
