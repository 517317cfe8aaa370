// A block of 32-bit pixels that the window layer owns (a window's back
// buffer or bitmap): ARGB32 premultiplied, one 32-bit word a pixel in native
// byte order (bytes B, G, R, A in memory), rows top to bottom `stride` bytes
// apart. The record does not own the pixels.
#ifndef JX_PIXELSURFACE_H
#define JX_PIXELSURFACE_H

#include <cstdint>

struct Jx_PixelSurface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  uint8_t* pixels = nullptr;

  bool IsValid() const {
    return pixels && width > 0 && height > 0 && int64_t{stride} >= 4 * int64_t{width} && stride % 4 == 0;
  }
};

#endif  // JX_PIXELSURFACE_H
