// Pixel checks for drawing tests: a few pixels read from a small surface,
// compared per channel with a tolerance of one step.
#ifndef TESTS_RENDER_TEST_UTIL_H
#define TESTS_RENDER_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderpath.h"
#include "render/jx_rendersurface.h"

inline std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << "pixel " << Hex(actual) << " expected " << Hex(expected);
  }
  return ::testing::AssertionSuccess();
}

// The pixel at (x, y): 0xAARRGGBB, premultiplied.
#define EXPECT_PIXEL(surface, x, y, expected) \
  EXPECT_TRUE(Near((surface).PixelAt((x), (y)), (expected))) << "at (" << (x) << ", " << (y) << ")"

// Clips to the rounded rectangle: held back by the canvas until something
// drawn could be cut by it, or given at once by its outline.
inline void ClipRounded(Jx_RenderCanvas& canvas, const Jx_RenderRRect& rr, bool heldBack) {
  if (heldBack) {
    canvas.ClipRoundRect(rr);
    return;
  }
  Jx_RenderPath outline;
  outline.AddRRect(rr);
  canvas.ClipPath(outline, false);
}

#endif  // TESTS_RENDER_TEST_UTIL_H
