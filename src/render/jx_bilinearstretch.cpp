#include "render/jx_bilinearstretch.h"

#include <cstring>

namespace {

// Weights are 7-bit (0..128 between neighbours); one shift by 14 brings the
// product of two weights back to a byte.
inline uint32_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx,
                    uint32_t fy) {
  const uint32_t gx = 128 - fx;
  const uint32_t gy = 128 - fy;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c00 = (p00 >> shift) & 0xFF;
    const uint32_t c10 = (p10 >> shift) & 0xFF;
    const uint32_t c01 = (p01 >> shift) & 0xFF;
    const uint32_t c11 = (p11 >> shift) & 0xFF;
    const uint32_t v = ((c00 * gy + c01 * fy) * gx + (c10 * gy + c11 * fy) * fx) >> 14;
    out |= (v & 0xFF) << shift;
  }
  return out;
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
    uint64_t x = 0;
    for (int c = 0; c < destinationWidth; ++c, x += xstep) {
      const int x0 = static_cast<int>(x >> 16);
      const uint32_t fx = static_cast<uint32_t>(x >> 9) & 0x7F;
      const int x1 = x0 < lastColumn ? x0 + 1 : x0;
      out[c] = Mix(row0[x0], row0[x1], row1[x0], row1[x1], fx, fy);
    }
  }
}
