// The exact (narrow) blur against a plain one-pixel-at-a-time Gaussian:
// every byte must match, edges, padding and blurs wider than the image
// included, since shadows drawn before must look the same.
#include "render/jx_renderblur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Each output pixel sums its taps from the lowest source position up, zero
// outside the image; rows first, then columns.
void ReferenceBlur(uint8_t* data, int width, int height, int stride, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& k : kernel) k = float(k / sum);
  std::vector<uint8_t> scratch(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 0;
      for (int k = std::max(0, x - radius); k <= std::min(width - 1, x + radius); ++k)
        v += kernel[k - x + radius] * data[y * stride + k];
      scratch[size_t(y) * width + x] = uint8_t(std::min(255.0f, v + 0.5f));
    }
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      float v = 0;
      for (int k = std::max(0, y - radius); k <= std::min(height - 1, y + radius); ++k)
        v += kernel[k - y + radius] * scratch[size_t(k) * width + x];
      data[y * stride + x] = uint8_t(std::min(255.0f, v + 0.5f));
    }
}

TEST(RenderBlurTest, NarrowBlurMatchesTheOnePixelAtATimeSumsExactly) {
  struct Case {
    int width, height, stride;
    double sigma;
    bool noise;  // random bytes; otherwise a solid box inside the image
  };
  const Case cases[] = {
      {40, 30, 40, 2.0, false}, {40, 30, 44, 2.0, true},  {97, 13, 100, 0.4, true}, {64, 64, 64, 10.5, false},
      {5, 70, 8, 4.0, true},    {70, 5, 72, 4.0, true},   {1, 1, 4, 1.0, true},     {3, 9, 4, 10.0, true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> image(size_t(c.stride) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.stride; ++x) {
        const bool inBox = x >= c.width / 4 && x < c.width * 3 / 4 && y >= c.height / 4 && y < c.height * 3 / 4;
        image[size_t(y) * c.stride + x] = uint8_t(c.noise ? random() : (inBox ? 255 : 0));
      }
    std::vector<uint8_t> expected = image;
    ReferenceBlur(expected.data(), c.width, c.height, c.stride, c.sigma);
    JxRenderBlurAlpha(image.data(), c.width, c.height, c.stride, c.sigma);
    EXPECT_EQ(image, expected) << c.width << "x" << c.height << " stride " << c.stride << " sigma " << c.sigma;
  }
}

}  // namespace
