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

// Copies rows over the ones after them, in runs of 1 to 40 equal rows.
void RepeatRowsInRuns(std::vector<uint8_t>& image, int stride, int height, std::mt19937& random) {
  for (int y = 0; y < height;) {
    const int run = 1 + int(random() % 40);
    for (int k = 1; k < run && y + k < height; ++k)
      std::copy_n(image.begin() + int64_t{y} * stride, stride, image.begin() + int64_t{y + k} * stride);
    y += run;
  }
}

TEST(RenderBlurTest, NarrowBlurMatchesTheOnePixelAtATimeSumsExactly) {
  struct Case {
    int width, height, stride;
    double sigma;
    bool noise;  // random bytes; otherwise a solid box inside the image
    bool repeats = false;  // rows repeated in runs of random lengths
  };
  const Case cases[] = {
      {40, 30, 40, 2.0, false},       {40, 30, 44, 2.0, true},       {97, 13, 100, 0.4, true},
      {64, 64, 64, 10.5, false},      {5, 70, 8, 4.0, true},         {70, 5, 72, 4.0, true},
      {1, 1, 4, 1.0, true},           {3, 9, 4, 10.0, true},         {120, 90, 128, 3.0, false},
      {60, 200, 64, 3.0, true, true}, {33, 150, 36, 1.0, true, true}, {80, 120, 80, 7.5, false, true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> image(size_t(c.stride) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.stride; ++x) {
        const bool inBox = x >= c.width / 4 && x < c.width * 3 / 4 && y >= c.height / 4 && y < c.height * 3 / 4;
        image[size_t(y) * c.stride + x] = uint8_t(c.noise ? random() : (inBox ? 255 : 0));
      }
    if (c.repeats) RepeatRowsInRuns(image, c.stride, c.height, random);
    std::vector<uint8_t> expected = image;
    ReferenceBlur(expected.data(), c.width, c.height, c.stride, c.sigma);
    JxRenderBlurAlpha(image.data(), c.width, c.height, c.stride, c.sigma);
    EXPECT_EQ(image, expected) << c.width << "x" << c.height << " stride " << c.stride << " sigma " << c.sigma;
  }
}

// Equal rows blur to equal bytes however the blur gets there: a stripe of
// rows that all differ, far from the shape, makes no two rows equal; the
// pixels out of the stripe's reach must come out as without it, for the
// narrow and the wide blur.
TEST(RenderBlurTest, ShapeOfEqualRowsBlursAsWhenEveryRowDiffers) {
  struct Case {
    int width, height;
    double sigma;
  };
  const Case cases[] = {{160, 80, 3.0}, {300, 120, 12.0}, {400, 200, 25.0}, {90, 40, 1.5}, {600, 60, 40.0}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    const int stride = c.width + 4, radius = int(std::ceil(3 * c.sigma));
    // The wide blur's three boxes reach at most a tap further than the
    // exact kernel's radius on each side.
    const int reach = 2 * radius + 8, stripe = c.width - 1;
    ASSERT_LT(reach, stripe - c.width / 3);
    std::vector<uint8_t> plain(size_t(stride) * c.height, 0);
    // A rounded box: equal rows in its middle, differing ones at its ends.
    const int x0 = 4, x1 = c.width / 3, y0 = c.height / 5, y1 = c.height * 4 / 5, r = std::min(8, (y1 - y0) / 2);
    for (int y = y0; y < y1; ++y) {
      const int dy = std::max(0, std::max(y0 + r - y, y - (y1 - 1 - r)));
      const int inset = r - int(std::sqrt(double(r * r - dy * dy)));
      for (int x = x0 + inset; x < x1 - inset; ++x) plain[size_t(y) * stride + x] = uint8_t(200 + random() % 56);
      if (y > y0 + r && y < y1 - r)  // the middle rows alike
        std::copy_n(plain.begin() + int64_t{y - 1} * stride, stride, plain.begin() + int64_t{y} * stride);
    }
    std::vector<uint8_t> striped = plain;
    for (int y = 0; y < c.height; ++y) striped[size_t(y) * stride + stripe] = uint8_t(1 + y % 250);
    JxRenderBlurAlpha(plain.data(), c.width, c.height, stride, c.sigma);
    JxRenderBlurAlpha(striped.data(), c.width, c.height, stride, c.sigma);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < stripe - reach; ++x)
        ASSERT_EQ(plain[size_t(y) * stride + x], striped[size_t(y) * stride + x])
            << c.width << "x" << c.height << " sigma " << c.sigma << " at " << x << "," << y;
  }
}

}  // namespace
