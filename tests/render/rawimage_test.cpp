#include "render/jx_rawimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/jx_bilinearstretch.h"
#include "render/jx_rect.h"

namespace {

uint32_t Pixel(const Jx_RawImage& image, int x, int y) {
  uint32_t px;
  std::memcpy(&px, image.GetPixels() + int64_t{y} * image.GetStride() + 4 * x, 4);
  return px;
}

void SetPixel(Jx_RawImage& image, int x, int y, uint32_t px) {
  std::memcpy(image.GetPixels() + int64_t{y} * image.GetStride() + 4 * x, &px, 4);
}

// A format-4 image whose pixel at (x, y) has blue = x and green = y.
Jx_RawImage* Ramp(int w, int h) {
  auto* image = new Jx_RawImage;
  EXPECT_TRUE(image->Create(w, h, 4, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(*image, x, y, 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x));
  return image;
}

TEST(RawImage, CreateSizesAndFill) {
  Jx_RawImage image;
  EXPECT_EQ(image.GetState(), 0x22u);
  ASSERT_TRUE(image.Create(0, 0, 4, 256));
  EXPECT_EQ(image.GetWidth(), 1);
  EXPECT_EQ(image.GetHeight(), 1);
  EXPECT_EQ(image.GetStride(), 4);
  EXPECT_EQ(image.GetByteSize(), 4);
  EXPECT_EQ(image.GetState(), 0x21u);
  EXPECT_TRUE(image.OwnsPixels());

  Jx_RawImage zeroed;
  ASSERT_TRUE(zeroed.Create(3, 2, 4, 0));
  for (int i = 0; i < zeroed.GetByteSize(); ++i) EXPECT_EQ(zeroed.GetPixels()[i], 0);

  // Same size and format again: nothing changes, the pixels stay.
  uint8_t* pixels = zeroed.GetPixels();
  EXPECT_FALSE(zeroed.SetFormat(3, 2, 4));
  EXPECT_FALSE(zeroed.Create(3, 2, 4, 7));
  EXPECT_EQ(zeroed.GetPixels(), pixels);
  EXPECT_EQ(zeroed.GetPixels()[0], 0);

  zeroed.FreeBuffer();
  EXPECT_EQ(zeroed.GetPixels(), nullptr);
  EXPECT_EQ(zeroed.GetFormat(), 0);
  EXPECT_EQ(zeroed.GetState(), 0x22u);
}

TEST(RawImage, StrideByFormat) {
  const struct {
    int format, stride;
  } cases[] = {{1, 8}, {2, 12}, {3, 16}, {4, 20}, {7, 20}};
  for (const auto& c : cases) {
    Jx_RawImage image;
    ASSERT_TRUE(image.SetFormat(5, 3, c.format));
    EXPECT_EQ(image.GetStride(), c.stride) << c.format;
    EXPECT_EQ(image.GetByteSize(), c.stride * 3) << c.format;
  }
}

TEST(RawImage, OversizedOrNegativeSizesAreRefused) {
  // 30000 x 20000 x 4 bytes does not fit a 32-bit size: the frame must not
  // end up with a small block that a decoder would then overrun.
  const struct {
    int w, h, format;
  } cases[] = {{30000, 20000, 4}, {65536, 32768, 4}, {0x7FFFFFFF, 1, 4}, {-5, 4, 4}, {4, -1, 3}};
  for (const auto& c : cases) {
    Jx_RawImage image;
    ASSERT_TRUE(image.Create(2, 2, 4, 0));
    EXPECT_FALSE(image.Create(c.w, c.h, c.format, 0)) << c.w << "x" << c.h;
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetByteSize(), 0);
    EXPECT_FALSE(image.AllocPixels());
  }
  // The largest size that fits is accepted (without allocating it).
  Jx_RawImage edge;
  EXPECT_TRUE(edge.SetFormat(0x1FFFFFFF, 1, 4));
  EXPECT_EQ(edge.GetByteSize(), 0x7FFFFFFC);
}

TEST(BilinearStretch, ThreeToFiveColumnsAndRows) {
  // Columns: step 0x8000 samples 0, 0.5, 1, 1.5, 2 exactly.
  const uint32_t row[3] = {0x00000000, 0x00000080, 0x000000FE};
  uint32_t out[5] = {};
  BilinearStretch(row, out, 3, 1, 5, 1, 3, 5);
  EXPECT_EQ(out[0], 0x00u);
  EXPECT_EQ(out[1], 0x40u);
  EXPECT_EQ(out[2], 0x80u);
  EXPECT_EQ(out[3], 0xBFu);
  EXPECT_EQ(out[4], 0xFEu);

  // Rows: step 0x7FFF; the last row is 127/128 of row 2 and 1/128 of row 1.
  const uint32_t col[3] = {0, 0x00000000, 0x00000080};
  uint32_t rows[5] = {};
  BilinearStretch(col, rows, 1, 3, 1, 5, 1, 1);
  EXPECT_EQ(rows[4], (0x80u * 127) / 128);
}

TEST(BilinearStretch, ThinSourcesAndEqualSizes) {
  // A one-pixel column repeats; reading beyond it would pick the sentinel.
  std::vector<uint32_t> src = {0x11223344, 0xDEADBEEF};
  std::vector<uint32_t> dst(4 * 3, 0);
  BilinearStretch(src.data(), dst.data(), 1, 1, 4, 3, 1, 4);
  for (uint32_t px : dst) EXPECT_EQ(px, 0x11223344u);

  // Equal sizes copy bit for bit, inside larger images.
  std::vector<uint32_t> big(5 * 4);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint32_t(i * 0x01020304u);
  std::vector<uint32_t> copy(6 * 4, 0);
  BilinearStretch(big.data() + 1, copy.data() + 2, 3, 2, 3, 2, 5, 6);
  EXPECT_EQ(copy[2], big[1]);
  EXPECT_EQ(copy[6 + 4], big[5 + 3]);
  EXPECT_EQ(copy[1], 0u);
  EXPECT_EQ(copy[5], 0u);

  // Nothing is written for a destination of no size.
  uint32_t untouched = 7;
  BilinearStretch(src.data(), &untouched, 1, 1, 0, 3, 1, 1);
  EXPECT_EQ(untouched, 7u);
}

// The stretch written out channel by channel, 32-bit, as plainly as it is
// defined; the real routine must match it bit for bit.
void ReferenceStretch(const uint32_t* src, uint32_t* dst, int sw, int sh, int dw, int dh, int srow, int drow) {
  const uint32_t xstep = ((uint32_t(sw) << 16) - 0x10000) / uint32_t(dw > 1 ? dw - 1 : 1);
  const uint32_t ydiv = uint32_t(dh > 1 ? dh - 1 : 1);
  uint32_t ystep = ((uint32_t(sh) << 16) - 0x10000) / ydiv;
  if (((uint32_t(sh) << 16) - 0x10000) % ydiv == 0 && ystep) --ystep;
  for (int r = 0; r < dh; ++r)
    for (int c = 0; c < dw; ++c) {
      const uint32_t x = uint32_t(c) * xstep, y = uint32_t(r) * ystep;
      const int x0 = int(x >> 16), y0 = int(y >> 16);
      const uint32_t fx = (x >> 9) & 0x7F, fy = (y >> 9) & 0x7F;
      const int x1 = x0 + 1 < sw ? x0 + 1 : x0, y1 = y0 + 1 < sh ? y0 + 1 : y0;
      const uint32_t p00 = src[y0 * srow + x0], p10 = src[y0 * srow + x1];
      const uint32_t p01 = src[y1 * srow + x0], p11 = src[y1 * srow + x1];
      uint32_t out = 0;
      for (int s = 0; s < 32; s += 8) {
        const uint32_t a = (p00 >> s) & 0xFF, b = (p10 >> s) & 0xFF, cc = (p01 >> s) & 0xFF, d = (p11 >> s) & 0xFF;
        out |= ((((a * (128 - fy) + cc * fy) * (128 - fx) + (b * (128 - fy) + d * fy) * fx) >> 14) & 0xFF) << s;
      }
      dst[r * drow + c] = out;
    }
}

TEST(BilinearStretch, MatchesTheChannelFormula) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{7, 5, 13, 11}, {13, 11, 7, 5}, {2, 9, 31, 3}, {40, 1, 17, 6}, {5, 5, 1, 1},
               {3, 3, 5, 5},   {1, 4, 6, 9},   {96, 54, 64, 36}, {96, 54, 131, 73},
               {1100, 3, 1501, 4}, {1100, 2, 700, 3}};
  for (const auto& z : sizes) {
    std::vector<uint32_t> src(size_t(z.sw) * z.sh);
    for (uint32_t& px : src) px = next();
    std::vector<uint32_t> got(size_t(z.dw) * z.dh), want(got.size());
    BilinearStretch(src.data(), got.data(), z.sw, z.sh, z.dw, z.dh, z.sw, z.dw);
    ReferenceStretch(src.data(), want.data(), z.sw, z.sh, z.dw, z.dh, z.sw, z.dw);
    EXPECT_EQ(got, want) << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh;
  }
}

// Every path the processor has gives the plain path's pixels: sources
// narrower and wider than one vector load, destinations across the AVX2
// path's 2048-column strips, rectangles at the very end of their image (a
// read past it shows under the sanitizer build), and every alpha value.
TEST(BilinearStretch, EveryPathMatchesThePlainOne) {
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{1, 1, 9, 3},     {2, 2, 3, 7},     {7, 3, 13, 5},   {8, 5, 9, 4},       {9, 9, 8, 8},
               {15, 4, 33, 17},  {33, 17, 15, 4},  {5, 2, 1, 1},    {17, 1, 45, 2},     {3, 31, 1, 7},
               {1921, 5, 1283, 3}, {300, 3, 517, 5}, {1030, 2, 1030, 7}, {700, 3, 1025, 2}, {64, 9, 7, 3},
               {3000, 2, 4100, 3}, {2500, 3, 2051, 2}};
  const Jx_StretchPath paths[] = {Jx_StretchPath::kSse2, Jx_StretchPath::kAvx2};
  for (const auto& z : sizes) {
    // The rectangle sits at the bottom right of a larger image.
    const int srow = z.sw + 3, drow = z.dw + 2;
    std::vector<uint32_t> image(size_t(srow) * (z.sh + 2));
    for (uint32_t& px : image) {
      px = next();
      // Opaque and clear pixels among the random ones.
      if ((px & 0x300) == 0) px |= 0xFF000000u;
      else if ((px & 0x300) == 0x100) px &= 0x00FFFFFFu;
    }
    const uint32_t* src = image.data() + image.size() - size_t(srow) * (z.sh - 1) - z.sw;
    std::vector<uint32_t> want(size_t(drow) * z.dh, 0x5A5A5A5Au);
    BilinearStretchWith(Jx_StretchPath::kScalar, src, want.data(), z.sw, z.sh, z.dw, z.dh, srow, drow);
    std::vector<uint32_t> channel(want.size(), 0x5A5A5A5Au);
    ReferenceStretch(src, channel.data(), z.sw, z.sh, z.dw, z.dh, srow, drow);
    ASSERT_EQ(want, channel) << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh;
    for (Jx_StretchPath path : paths) {
      if (!Jx_HasStretchPath(path)) continue;
      std::vector<uint32_t> got(want.size(), 0x5A5A5A5Au);
      BilinearStretchWith(path, src, got.data(), z.sw, z.sh, z.dw, z.dh, srow, drow);
      // Pixel by pixel, so that a failure names the first wrong one; the
      // gap at the end of each destination row stays untouched.
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "path " << int(path) << ", " << z.sw << "x" << z.sh << " -> " << z.dw << "x"
                                   << z.dh << ", pixel " << i % drow << "," << i / drow;
    }
  }
}

TEST(RawImage, ScaleUsesTheStretchRoutine) {
  Jx_RawImage* ramp = Ramp(3, 3);
  Jx_RawImage* scaled = ramp->Scale(5, 5);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->GetFormat(), 4);
  EXPECT_EQ(Pixel(*scaled, 0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(*scaled, 4, 0) & 0xFF, 2u);
  delete scaled;

  // Not a packed 32-bit image: no stretch, no result.
  Jx_RawImage grey;
  ASSERT_TRUE(grey.Create(4, 4, 1, 0));
  EXPECT_EQ(grey.Scale(8, 8), nullptr);
  EXPECT_EQ(grey.StretchNineSlice(8, 8, 1, 1), nullptr);
  delete ramp;
}

TEST(RawImage, NineSliceNarrowDestination) {
  // 30 x 30 with corners 10 into 15 x 50: corners of 8 columns that share
  // one column, no middle column; rows keep 10-pixel corners.
  Jx_RawImage* src = Ramp(30, 30);
  Jx_RawImage* out = src->StretchNineSlice(15, 50, 10, 10);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetWidth(), 15);
  EXPECT_EQ(out->GetHeight(), 50);
  // Top-left corner: 10 source columns into 8.
  EXPECT_EQ(Pixel(*out, 0, 0), 0xFF000000u);
  // Corner rows 0-9 come from source rows 0-9, the middle starts at source
  // row 10 in row 10, the bottom corner at source row 20 in row 40. (The
  // weights truncate: the last row of a stretched piece is 127/128 of its
  // last source row.)
  EXPECT_EQ((Pixel(*out, 0, 9) >> 8) & 0xFF, 8u);
  EXPECT_EQ((Pixel(*out, 0, 10) >> 8) & 0xFF, 10u);
  EXPECT_EQ((Pixel(*out, 0, 40) >> 8) & 0xFF, 20u);
  EXPECT_EQ((Pixel(*out, 0, 49) >> 8) & 0xFF, 28u);
  // The right corner is drawn last and owns the shared column 7; its first
  // column samples source column 20.
  EXPECT_EQ(Pixel(*out, 7, 0) & 0xFF, 20u);
  EXPECT_EQ(Pixel(*out, 14, 0) & 0xFF, 28u);
  // Middle rows stretch source rows 10-19 to 30 rows.
  const uint32_t mid = (Pixel(*out, 0, 25) >> 8) & 0xFF;
  EXPECT_GE(mid, 14u);
  EXPECT_LE(mid, 15u);
  delete out;
  delete src;
}

TEST(RawImage, NineSliceCornersLargerThanSource) {
  Jx_RawImage* src = Ramp(4, 4);
  Jx_RawImage* out = src->StretchNineSlice(20, 20, 10, 10);
  ASSERT_NE(out, nullptr);
  // Each corner is the whole source stretched to 10 x 10; no middle pieces.
  EXPECT_EQ(Pixel(*out, 0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(*out, 19, 19) & 0xFFFF, 0x0202u);
  EXPECT_EQ(Pixel(*out, 10, 10), 0xFF000000u);
  delete out;

  // Negative corners count as 0: the centre is the whole image.
  Jx_RawImage* whole = src->StretchNineSlice(4, 4, -3, -3);
  ASSERT_NE(whole, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(*whole, x, y), Pixel(*src, x, y));
  delete whole;
  delete src;
}

// What a stretch routine was asked to do, as rectangles.
struct StretchCall {
  int sx, sy, sw, sh, dx, dy, dw, dh;
  bool operator==(const StretchCall&) const = default;
};
std::vector<StretchCall> g_calls;
const uint32_t* g_sourceBase;
const uint32_t* g_destinationBase;
int g_destinationWidth;

void RecordingStretch(const uint32_t* src, uint32_t* dst, int sw, int sh, int dw, int dh, int srow, int drow) {
  // The top-left piece comes first, at the destination's first pixel.
  if (!g_destinationBase) g_destinationBase = dst;
  const int64_t so = src - g_sourceBase;
  const int64_t d = dst - g_destinationBase;
  EXPECT_EQ(drow, g_destinationWidth);
  g_calls.push_back({int(so % srow), int(so / srow), sw, sh, int(d % drow), int(d / drow), dw, dh});
  BilinearStretch(src, dst, sw, sh, dw, dh, srow, drow);
}

TEST(RawImage, NineSlicePieces) {
  Jx_RawImage* src = Ramp(30, 20);
  src->SetStretchProc(RecordingStretch);
  g_sourceBase = reinterpret_cast<const uint32_t*>(src->GetPixels());
  const struct {
    int W, H, cw, ch;
    std::vector<StretchCall> pieces;  // in drawing order, skipped pieces left out
  } cases[] = {
      // Room for everything: nine pieces.
      {50, 40, 5, 4,
       {{0, 0, 5, 4, 0, 0, 5, 4},
        {5, 0, 20, 4, 5, 0, 40, 4},
        {25, 0, 5, 4, 45, 0, 5, 4},
        {0, 4, 5, 12, 0, 4, 5, 32},
        {5, 4, 20, 12, 5, 4, 40, 32},
        {25, 4, 5, 12, 45, 4, 5, 32},
        {0, 16, 5, 4, 0, 36, 5, 4},
        {5, 16, 20, 4, 5, 36, 40, 4},
        {25, 16, 5, 4, 45, 36, 5, 4}}},
      // Corners 10 high on a 20-high source: no middle row of pieces; the
      // destination corners shrink to half of 7, rounded up.
      {50, 7, 5, 10,
       {{0, 0, 5, 10, 0, 0, 5, 4},
        {5, 0, 20, 10, 5, 0, 40, 4},
        {25, 0, 5, 10, 45, 0, 5, 4},
        {0, 10, 5, 10, 0, 3, 5, 4},
        {5, 10, 20, 10, 5, 3, 40, 4},
        {25, 10, 5, 10, 45, 3, 5, 4}}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    g_destinationWidth = c.W;
    g_destinationBase = nullptr;
    Jx_RawImage* out = src->StretchNineSlice(c.W, c.H, c.cw, c.ch);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(g_destinationBase, reinterpret_cast<const uint32_t*>(out->GetPixels()));
    EXPECT_EQ(g_calls, c.pieces) << c.W << "x" << c.H;
    delete out;
  }
  delete src;
}

TEST(RawImage, SourceSliceIsOwned) {
  Jx_RawImage image;
  Jx_Rect slice{1, 2, 3, 4};
  image.SetSourceSlice(&slice);
  ASSERT_NE(image.GetSourceSlice(), nullptr);
  EXPECT_EQ(*image.GetSourceSlice(), slice);
  image.SetSourceSlice(nullptr);
  EXPECT_EQ(image.GetSourceSlice(), nullptr);
}

}  // namespace
