/*
 * Checks how raw images of one to four bytes a pixel become premultiplied 32-bit surfaces, and how
 * pixels travel back into raw images, window bitmaps and wrapped memory. Colours are chosen so
 * that a missing or doubled premultiplication changes the value. Exact comparisons cover opaque or
 * directly copied pixels, while Near allows for rounding. The later tests cover pixel memory: who
 * owns it, which sizes and strides are refused, and when an existing target is left as it was.
 */
#include "render/jx_skiautil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "render/jx_pixelsurface.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render_test_util.h"

namespace {

// Valid for 4-byte formats only. The 64-bit row offset cannot overflow on tall images, and memcpy
// avoids an unaligned or aliased read.
uint32_t RawPixel(const Jx_RawImage& image, int x, int y) {
  uint32_t px;
  std::memcpy(&px, image.GetPixels() + int64_t{y} * image.GetStride() + 4 * x, 4);
  return px;
}

TEST(RawImageConversion, FormatsBecomeArgb) {
  // 24-bit: the first byte of each source pixel is red; opaque.
  Jx_RawImage rgb;
  ASSERT_TRUE(rgb.Create(2, 1, 3, 0));
  const uint8_t bytes[6] = {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC};
  std::memcpy(rgb.GetPixels(), bytes, 6);
  Jx_RenderSurface image;
  rgb.MakeSkImage(image);
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(image.PixelAt(0, 0), 0xFF112233u);
  EXPECT_EQ(image.PixelAt(1, 0), 0xFFAABBCCu);

  // No pixel is written here: Create's last argument fills the buffer, and the single grey byte
  // 0x40 is repeated in red, green and blue.
  Jx_RawImage grey;
  ASSERT_TRUE(grey.Create(1, 1, 1, 0x40));
  grey.MakeSkImage(image);
  EXPECT_EQ(image.PixelAt(0, 0), 0xFF404040u);

  Jx_RawImage rgb565;
  ASSERT_TRUE(rgb565.Create(1, 1, 2, 0));
  // The top five bits are red; their maximum, 31, must widen to 255 rather than 248.
  const uint16_t red = 0xF800;
  std::memcpy(rgb565.GetPixels(), &red, 2);
  rgb565.MakeSkImage(image);
  EXPECT_EQ(image.PixelAt(0, 0), 0xFFFF0000u);

  // 32-bit straight pixels are premultiplied; premultiplied ones are kept.
  Jx_RawImage argb;
  ASSERT_TRUE(argb.Create(1, 1, 4, 0));
  const uint32_t px = 0x80FF0000;
  std::memcpy(argb.GetPixels(), &px, 4);
  argb.MakeSkImage(image);
  EXPECT_PIXEL(image, 0, 0, 0x80800000);
  argb.SetPremultiplied(true);
  // Were the flag ignored, red 0x40 would be multiplied by 128/255 again and come out as 0x20.
  const uint32_t pre = 0x80400000;
  std::memcpy(argb.GetPixels(), &pre, 4);
  argb.MakeSkImage(image);
  EXPECT_EQ(image.PixelAt(0, 0), 0x80400000u);

  // No pixels: the output is emptied.
  Jx_RawImage empty;
  // The surface still holds the previous result, so an early return without a reset would fail
  // here.
  empty.MakeSkImage(image);
  EXPECT_TRUE(image.IsEmpty());
}

TEST(RawImageConversion, ReadBackStraightOrPremultiplied) {
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(3, 2);
  Jx_RenderCanvas(image).Clear(0x80FF0000);

  Jx_RawImage raw;
  ASSERT_TRUE(raw.Create(1, 1, 3, 0));  // wrong size and format: re-created
  Jx_SkiaUtil::ReadSkImageToRawImage(image, raw, false);
  ASSERT_EQ(raw.GetFormat(), 4);
  EXPECT_EQ(raw.GetWidth(), 3);
  EXPECT_FALSE(raw.IsPremultiplied());
  EXPECT_TRUE(Near(RawPixel(raw, 2, 1), 0x80FF0000));

  Jx_SkiaUtil::ReadSkImageToRawImage(image, raw, true);
  EXPECT_TRUE(raw.IsPremultiplied());
  EXPECT_TRUE(Near(RawPixel(raw, 2, 1), 0x80800000));

  // Empty image: nothing changes.
  Jx_SkiaUtil::ReadSkImageToRawImage(Jx_RenderSurface(), raw, false);
  // The call asked for straight pixels, so a flag that is still true shows raw was not touched.
  EXPECT_TRUE(raw.IsPremultiplied());
}

TEST(RawImageConversion, ScaleKeepsTranslucentColours) {
  // A half-transparent red: scaled, it must stay that colour whether the
  // source is straight or already premultiplied (premultiplying it again
  // would darken it to a quarter).
  const struct {
    bool premultiplied;
    uint32_t pixel;
  } cases[] = {{false, 0x80FF0000}, {true, 0x80800000}};
  for (const auto& c : cases) {
    Jx_RawImage source;
    ASSERT_TRUE(source.Create(4, 4, 4, 0));
    source.SetPremultiplied(c.premultiplied);
    for (int i = 0; i < 16; ++i) std::memcpy(source.GetPixels() + 4 * i, &c.pixel, 4);
    // The caller owns the result and must delete it.
    Jx_RawImage* scaled = Jx_SkiaUtil::ScaleRawImage(source, 9, 7);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetWidth(), 9);
    EXPECT_EQ(scaled->GetHeight(), 7);
    EXPECT_EQ(scaled->IsPremultiplied(), c.premultiplied);
    // First, middle and last pixel: blending with transparent black outside the source would show
    // at the corners.
    EXPECT_TRUE(Near(RawPixel(*scaled, 0, 0), c.pixel)) << Hex(RawPixel(*scaled, 0, 0));
    EXPECT_TRUE(Near(RawPixel(*scaled, 4, 3), c.pixel)) << Hex(RawPixel(*scaled, 4, 3));
    EXPECT_TRUE(Near(RawPixel(*scaled, 8, 6), c.pixel)) << Hex(RawPixel(*scaled, 8, 6));
    delete scaled;
  }
  Jx_RawImage empty;
  EXPECT_EQ(Jx_SkiaUtil::ScaleRawImage(empty, 4, 4), nullptr);
  Jx_RawImage one;
  ASSERT_TRUE(one.Create(1, 1, 4, 0));
  EXPECT_EQ(Jx_SkiaUtil::ScaleRawImage(one, -4, 4), nullptr);
}

TEST(RawImageConversion, WindowPixels) {
  std::vector<uint32_t> pixels(4 * 3, 0);
  // Borrows the vector's memory, 16 bytes for each row of four pixels; index 11 below is the last
  // pixel, 2 * 4 + 3.
  Jx_PixelSurface bitmap{4, 3, 16, reinterpret_cast<uint8_t*>(pixels.data())};
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(4, 3);
  Jx_RenderCanvas(image).Clear(0xFF102030);
  EXPECT_TRUE(Jx_SkiaUtil::Convert_SkImage2JxWindowImageBitmap(image, bitmap));
  EXPECT_EQ(pixels[11], 0xFF102030u);
  // A bitmap of another size is left alone.
  Jx_PixelSurface small{2, 2, 16, bitmap.pixels};
  // Black differs from the colour already copied, so a wrongly accepted bitmap would show in
  // pixels[0].
  Jx_RenderCanvas(image).Clear(0xFF000000);
  EXPECT_FALSE(Jx_SkiaUtil::Convert_SkImage2JxWindowImageBitmap(image, small));
  EXPECT_EQ(pixels[0], 0xFF102030u);

  // Drawing straight into window pixels.
  Jx_RenderSurface wrapped = Jx_RenderSurface::WrapPixels(bitmap);
  ASSERT_FALSE(wrapped.IsEmpty());
  {
    Jx_RenderCanvas canvas(wrapped);
    canvas.Clear(0xFF00FF00);
  }
  wrapped.LockPixels();
  EXPECT_EQ(pixels[5], 0xFF00FF00u);
  // A row of four pixels needs 16 bytes, so a stride of 8 is refused.
  Jx_PixelSurface bad{4, 3, 8, bitmap.pixels};
  EXPECT_TRUE(Jx_RenderSurface::WrapPixels(bad).IsEmpty());

  Jx_RenderSurface surface;
  Jx_SkiaUtil::MakeRasterSurface(surface, 5, 6);
  ASSERT_EQ(surface.Width(), 5);
  // A surface that already exists is kept, whatever size is asked for.
  Jx_SkiaUtil::MakeRasterSurface(surface, 7, 7);
  EXPECT_EQ(surface.Width(), 5);
}

// A window's scene target: heap memory when small, its own mapping when
// large; either starts transparent, takes drawing and lives as long as its
// last holder.
TEST(RawImageConversion, WholeImagesStartTransparentAndLiveWithTheirLastHolder) {
  for (const auto& [w, h] : {std::pair{5, 6}, std::pair{700, 500}}) {
    Jx_RenderSurface kept;
    {
      Jx_RenderSurface image = Jx_RenderSurface::MakeWholeImage(w, h);
      ASSERT_FALSE(image.IsEmpty()) << w;
      ASSERT_EQ(image.Height(), h);
      const uint8_t* p = image.LockPixels();
      bool clear = true;
      for (int64_t i = 0; i < int64_t{image.Stride()} * h && clear; ++i) clear = p[i] == 0;
      EXPECT_TRUE(clear) << w;
      Jx_RenderCanvas(image).Clear(0xFF102030);
      kept = image;
    }
    // The very last pixel, read after the first holder is gone, shows that the memory is still
    // there to its end.
    const auto* last = reinterpret_cast<const uint32_t*>(kept.LockPixels() + int64_t{kept.Stride()} * (h - 1));
    EXPECT_EQ(last[w - 1], 0xFF102030u) << w;
  }
  EXPECT_TRUE(Jx_RenderSurface::MakeWholeImage(0, 4).IsEmpty());
  // At four bytes a pixel this is 640,000 bytes, less than the 1,400,000 of 700 x 500 above, so
  // the height is refused, not the memory.
  EXPECT_TRUE(Jx_RenderSurface::MakeWholeImage(4, 40000).IsEmpty());
}

}  // namespace
