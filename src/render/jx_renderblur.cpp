#include "render/jx_renderblur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "memalloc/jx_memalloc.h"

namespace {

// One box average along a line of n values: out[i] is the mean of
// in[i - lo .. i - lo + size - 1], zero outside the line.
void BoxLine(const float* in, float* out, int n, int size, int lo) {
  double sum = 0;
  for (int k = -lo; k < size - lo; ++k)
    if (k >= 0 && k < n) sum += in[k];
  for (int i = 0; i < n; ++i) {
    out[i] = float(sum / size);
    const int add = i - lo + size, drop = i - lo;
    if (add >= 0 && add < n) sum += in[add];
    if (drop >= 0 && drop < n) sum -= in[drop];
  }
}

// A Gaussian of the sigma along a line, as three box averages (within a few
// percent of the exact curve, at a cost that does not grow with the sigma):
// boxes of d = 3 sigma sqrt(2 pi) / 4, centred, or for an even d two shifted
// by half a pixel either way and one of d + 1. Reads `a`, leaves the result
// in `b`.
void BoxGaussianLine(float* a, float* b, int n, double sigma) {
  const int d = std::max(1, static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5)));
  BoxLine(a, b, n, d, d / 2);
  BoxLine(b, a, n, d, d % 2 ? d / 2 : d / 2 - 1);
  BoxLine(a, b, n, d % 2 ? d : d + 1, d / 2);
}

// A summed alpha back to a byte, rounded.
uint8_t ToAlpha(float v) { return uint8_t(std::min(255.0f, v + 0.5f)); }

// The row pass of both forms: blurRow(in, out) blurs a row of the image
// into its row of the scratch (width bytes a row). A row equal to the one
// before gives the bytes that one gave: a box shadow's mask is mostly such
// rows, so the result is copied instead of summed again.
template <class BlurRow>
void BlurRows(const uint8_t* data, int width, int height, int stride, uint8_t* scratch, BlurRow blurRow) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = data + int64_t{y} * stride;
    uint8_t* out = scratch + int64_t{y} * width;
    if (y > 0 && std::memcmp(in, in - stride, size_t(width)) == 0) {
      std::memcpy(out, out - width, size_t(width));
      continue;
    }
    blurRow(in, out);
  }
}

// Wide blurs: the box form, one row and then one column at a time.
void BoxBlurAlpha(uint8_t* data, int width, int height, int stride, double sigma, uint8_t* scratch) {
  const int longest = std::max(width, height);
  float* a = static_cast<float*>(_JxMemAlloc(sizeof(float) * uint64_t(longest)));
  float* b = static_cast<float*>(_JxMemAlloc(sizeof(float) * uint64_t(longest)));
  if (a && b) {
    BlurRows(data, width, height, stride, scratch, [&](const uint8_t* in, uint8_t* out) {
      for (int x = 0; x < width; ++x) a[x] = in[x];
      BoxGaussianLine(a, b, width, sigma);
      for (int x = 0; x < width; ++x) out[x] = ToAlpha(b[x]);
    });
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) a[y] = scratch[int64_t{y} * width + x];
      BoxGaussianLine(a, b, height, sigma);
      for (int y = 0; y < height; ++y) data[int64_t{y} * stride + x] = ToAlpha(b[y]);
    }
  }
  _JxMemFree(a);
  _JxMemFree(b);
}

}  // namespace

namespace {
std::atomic<uint64_t> g_nBlurs{0};
}  // namespace

uint64_t JxRenderBlurCount() { return g_nBlurs.load(std::memory_order_relaxed); }

void JxRenderBlurAlpha(uint8_t* data, int width, int height, int stride, double sigma) {
  if (!(sigma > 0)) return;
  g_nBlurs.fetch_add(1, std::memory_order_relaxed);
  // Narrow blurs take the exact kernel; past this the kernel's cost grows
  // with the sigma and the box form takes over.
  constexpr int kLargestExactRadius = 32;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  if (radius > kLargestExactRadius) {
    uint8_t* scratch = static_cast<uint8_t*>(_JxMemAlloc(uint64_t(width) * height));
    if (scratch) BoxBlurAlpha(data, width, height, stride, sigma, scratch);
    _JxMemFree(scratch);
    return;
  }
  const int taps = 2 * radius + 1;
  float* kernel = static_cast<float*>(_JxMemAlloc(sizeof(float) * taps));
  uint8_t* scratch = static_cast<uint8_t*>(_JxMemAlloc(uint64_t(width) * height));
  float* sums = static_cast<float*>(_JxMemAlloc(sizeof(float) * uint64_t(width)));
  int* runStart = static_cast<int*>(_JxMemAlloc(sizeof(int) * uint64_t(height)));
  if (!kernel || !scratch || !sums || !runStart) {
    _JxMemFree(kernel);
    _JxMemFree(scratch);
    _JxMemFree(sums);
    _JxMemFree(runStart);
    return;
  }
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (int i = 0; i < taps; ++i) kernel[i] = float(kernel[i] / sum);

  // Each pixel sums its taps from the lowest source position up, zero
  // outside the image. Both passes add one tap to a whole line at a time:
  // the same sums in the same order as one pixel at a time, but the inner
  // loops run along memory (the column pass would stride a row per tap).
  // A window of rows equal to the one before gives the bytes that one
  // gave, as equal rows do in the row pass.
  BlurRows(data, width, height, stride, scratch, [&](const uint8_t* in, uint8_t* out) {
    std::fill(sums, sums + width, 0.0f);
    for (int j = -radius; j <= radius; ++j) {
      const float weight = kernel[j + radius];
      const int from = std::max(0, -j), to = std::min(width, width - j);
      for (int x = from; x < to; ++x) sums[x] += weight * in[x + j];
    }
    for (int x = 0; x < width; ++x) out[x] = ToAlpha(sums[x]);
  });
  // runStart[k]: the first of the rows equal to row k up to it.
  for (int k = 0; k < height; ++k)
    runStart[k] = k > 0 && std::memcmp(scratch + int64_t{k} * width, scratch + int64_t{k - 1} * width,
                                       size_t(width)) == 0
                      ? runStart[k - 1]
                      : k;
  bool lastWholeAndEqual = false;
  for (int y = 0; y < height; ++y) {
    const int lo = std::max(0, y - radius), hi = std::min(height - 1, y + radius);
    // Every tap inside the image and on equal rows: the same sums as the
    // row before when its taps were so too.
    const bool wholeAndEqual = y - radius >= 0 && y + radius < height && runStart[hi] <= lo;
    if (wholeAndEqual && lastWholeAndEqual) {
      std::memcpy(data + int64_t{y} * stride, data + int64_t{y - 1} * stride, size_t(width));
      continue;
    }
    lastWholeAndEqual = wholeAndEqual;
    std::fill(sums, sums + width, 0.0f);
    for (int k = lo; k <= hi; ++k) {
      const float weight = kernel[k - y + radius];
      const uint8_t* in = scratch + int64_t{k} * width;
      for (int x = 0; x < width; ++x) sums[x] += weight * in[x];
    }
    uint8_t* out = data + int64_t{y} * stride;
    for (int x = 0; x < width; ++x) out[x] = ToAlpha(sums[x]);
  }
  _JxMemFree(sums);
  _JxMemFree(runStart);
  _JxMemFree(kernel);
  _JxMemFree(scratch);
}
