// Narrowing of 64-bit integers and doubles that saturates: a value beyond the range of
// the narrower type becomes its nearest end instead of wrapping.
#ifndef JX_SATURATE_H
#define JX_SATURATE_H

#include <algorithm>
#include <cstdint>

constexpr int32_t JxClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// A coordinate computed in floating point: NaN becomes 0.
constexpr int32_t JxClampDoubleToInt32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp<double>(v, INT32_MIN, INT32_MAX));
}
constexpr int16_t JxClampToInt16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

#endif  // JX_SATURATE_H
