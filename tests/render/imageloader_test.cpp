/*
 * Checks the image loader by encoding pictures made in memory, decoding the bytes again and
 * comparing pixels, sizes, frame counts and delays. Formats or defects the encoder doesn't
 * produce, such as animated GIFs, icons and damaged headers, are put together byte by byte. The
 * helpers place Startup and Shutdown around each encoding or decoding, and the lists remain usable
 * afterwards until they are unloaded. The decode limit is state shared by the tests, so a test
 * that lowers it has to set it back.
 */
#include "render/jx_imageloader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A list of one straight frame whose pixel (x, y) is given as 0xAARRGGBB.
Jx_ImageLoadInfoList* MakeList(int w, int h, const std::function<uint32_t(int, int)>& pixel,
                               bool premultiplied = false) {
  // Pixels are laid out row by row without padding. For a premultiplied list the function has to
  // supply values that are already multiplied, since they are passed on unchanged.
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = pixel(x, y);
  return Jx_ImageLoader::LoadRawBitmapData(reinterpret_cast<const uint8_t*>(px.data()), w, h, premultiplied);
}

// Copies the four bytes out rather than casting, so alignment doesn't matter. The result is
// 0xAARRGGBB on a little-endian machine, and neither the frame nor the coordinates are checked.
uint32_t PixelOf(const Jx_ImageLoadInfoList* list, int index, int x, int y) {
  const Jx_ImageLoadInfo* f = list->GetImageLoadInfo(index);
  uint32_t v;
  std::memcpy(&v, f->GetPixels() + int64_t{y} * f->GetStride() + 4 * x, 4);
  return v;
}

// Gives back an empty vector when encoding fails, so a failure shows up in the caller's next
// check, for instance as a decoding without a list.
Bytes Encode(const Jx_ImageLoadInfoList* list, int type, int kind = 0, int resX = 96, int resY = 96,
             unsigned quality = 90) {
  Jx_Buffer out;
  Jx_ImageLoader::Startup();
  const int rc = Jx_ImageLoader::ConvertImageToBuffer(out, list, type, kind, resX, resY, quality);
  Jx_ImageLoader::Shutdown();
  if (rc != 0) return {};
  return Bytes(out.GetData(), out.GetData() + out.GetLength());
}

// Owns the decoded list and unloads it at the end of the scope, also when an assertion returns
// early. The success value starts at -1, which neither outcome uses, so finding 0 or 1 proves that
// the loader wrote it. Use a new object for each decoding: a second one into the same object would
// overwrite the list without unloading it.
struct Decoded {
  Jx_ImageLoadInfoList* list = nullptr;
  int success = -1;
  ~Decoded() { Jx_ImageLoader::UnLoadImage(list); }
};

// With the default zeros the picture keeps its natural size.
void Decode(const Bytes& bytes, Decoded& out, int w = 0, int h = 0, int stretch = 0) {
  Jx_Buffer data(bytes.data(), int(bytes.size()));
  Jx_ImageLoader::Startup();
  out.list = Jx_ImageLoader::LoadImageW(data, out.success, w, h, stretch);
  Jx_ImageLoader::Shutdown();
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  // Compares byte by byte, alpha included, because a difference of the whole numbers would let a
  // small step in a high channel look huge.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << actual << " expected " << expected;
  }
  return ::testing::AssertionSuccess();
}

// A 4 x 3 picture of a few colours, one of them half transparent and one
// fully transparent.
uint32_t Sample(int x, int y) {
  static const uint32_t kColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80204060, 0xFFFFFFFF, 0x00000000};
  // Runs through the six colours in reading order: (3, 0) has index 3, the half-transparent one,
  // and (1, 1) has 1 + 4 = 5, the transparent one. The twelve pixels show each colour twice.
  return kColours[(x + y * 4) % 6];
}

TEST(ImageLoader, EncodeDecodeRoundTripsPerFormat) {
  Jx_ImageLoadInfoList* source = MakeList(4, 3, Sample);
  struct Case {
    const char* name;
    int type, kind;
    int decodedType;
    int tolerance;
    bool keepsAlpha;  // else alpha becomes 0 or 255
  } cases[] = {
      {"bmp", JX_IMAGETYPE_BMP, 0, JX_IMAGETYPE_BMP, 0, true},
      {"png", JX_IMAGETYPE_PNG, 0, JX_IMAGETYPE_PNG, 0, true},
      {"tiff lzw", JX_IMAGETYPE_TIFF, 0, JX_IMAGETYPE_TIFF, 1, true},
      {"tiff none", JX_IMAGETYPE_TIFF, 3, JX_IMAGETYPE_TIFF, 1, true},
      {"gif", JX_IMAGETYPE_GIF, 0, JX_IMAGETYPE_GIF, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(Encode(source, c.type, c.kind), d);
    ASSERT_NE(d.list, nullptr);
    EXPECT_EQ(d.success, 1);
    EXPECT_EQ(d.list->GetType(), c.decodedType);
    ASSERT_EQ(d.list->Count(), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        uint32_t expected = Sample(x, y);
        // GIF can mark a pixel as transparent or not, with nothing between, so alpha is split at
        // 128: 0x80204060 is expected back as 0xFF204060.
        if (!c.keepsAlpha) expected = (expected >> 24) >= 128 ? expected | 0xFF000000u : 0;
        // Takes over the decoded colour bits with alpha 0, so that for a transparent pixel the
        // comparison is about alpha alone.
        if ((expected >> 24) == 0) expected = PixelOf(d.list, 0, x, y) & 0x00FFFFFFu;  // colour of nothing
        EXPECT_TRUE(Near(PixelOf(d.list, 0, x, y), expected, c.tolerance)) << x << "," << y;
      }
  }
  // 24-bit TIFF and JPEG drop alpha; JPEG is close, not exact.
  Jx_ImageLoadInfoList* opaque = MakeList(16, 16, [](int x, int y) { return 0xFF000000u | (x * 16) << 16 | (y * 16); });
  for (int type : {JX_IMAGETYPE_TIFF24, JX_IMAGETYPE_JPEG}) {
    Decoded d;
    Decode(Encode(opaque, type, 0, 96, 96, 100), d);
    ASSERT_NE(d.list, nullptr) << type;
    // Pixel (5, 9) has red 5 * 16 = 0x50 and blue 9 * 16 = 0x90. JPEG may differ by 12 per channel
    // even at quality 100; the 24-bit TIFF has to be exact.
    EXPECT_TRUE(Near(PixelOf(d.list, 0, 5, 9), 0xFF500090u, type == JX_IMAGETYPE_JPEG ? 12 : 0)) << type;
  }
  Jx_ImageLoader::UnLoadImage(source);
  Jx_ImageLoader::UnLoadImage(opaque);
}

TEST(ImageLoader, JpegQualityAndFailures) {
  // Noise compresses badly, so the quality setting has a clear effect on the size.
  Jx_ImageLoadInfoList* noise = MakeList(32, 32, [](int x, int y) {
    return 0xFF000000u | (uint32_t((x * 7919 + y * 104729) * 2654435761u >> 8) & 0xFFFFFF);
  });
  EXPECT_GT(Encode(noise, JX_IMAGETYPE_JPEG, 0, 96, 96, 95).size(), Encode(noise, JX_IMAGETYPE_JPEG, 0, 96, 96, 10).size());
  // Known content that the three refused encodings below must leave alone: an output buffer isn't
  // cleared on failure.
  Jx_Buffer out(u8"kept", 4);
  EXPECT_EQ(Jx_ImageLoader::ConvertImageToBuffer(out, noise, JX_IMAGETYPE_EXIF, 0, 0, 0, 0), -1);
  EXPECT_EQ(Jx_ImageLoader::ConvertImageToBuffer(out, nullptr, JX_IMAGETYPE_PNG, 0, 0, 0, 0), -1);
  // A fax compression on a colour TIFF is refused.
  EXPECT_EQ(Jx_ImageLoader::ConvertImageToBuffer(out, noise, JX_IMAGETYPE_TIFF, 9, 0, 0, 3), -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 4), "kept");
  Jx_ImageLoader::UnLoadImage(noise);
}

TEST(ImageLoader, OneBitOutputsSplitAtLuminance128) {
  // Column 0: luminance 129 (white); column 1: exactly 128 (black);
  // column 2 a dark blue.
  Jx_ImageLoadInfoList* source = MakeList(3, 2, [](int x, int) {
    return x == 0 ? 0xFF818181u : x == 1 ? 0xFF808080u : 0xFF0000FFu;
  });
  // One-bit output is reached in two ways, through a type of its own or through the compression
  // kind of a TIFF, even of the 24-bit type. The split has to be the same for both.
  struct Case {
    int type, kind;
  } cases[] = {{JX_IMAGETYPE_BMP1, 0},  {JX_IMAGETYPE_TIFF1, 0}, {JX_IMAGETYPE_TIFF1, 3}, {JX_IMAGETYPE_TIFF, 1},
               {JX_IMAGETYPE_TIFF, 2}, {JX_IMAGETYPE_TIFF24, 1}};
  for (const Case& c : cases) {
    Decoded d;
    Decode(Encode(source, c.type, c.kind), d);
    ASSERT_NE(d.list, nullptr) << c.type << "/" << c.kind;
    // The two greys differ by one step, 129 against 128, which pins the rule to "above 128 is
    // white".
    EXPECT_EQ(PixelOf(d.list, 0, 0, 1), 0xFFFFFFFFu) << c.type << "/" << c.kind;
    EXPECT_EQ(PixelOf(d.list, 0, 1, 1), 0xFF000000u) << c.type << "/" << c.kind;
    EXPECT_EQ(PixelOf(d.list, 0, 2, 0), 0xFF000000u) << c.type << "/" << c.kind;
  }
  Jx_ImageLoader::UnLoadImage(source);
}

TEST(ImageLoader, ResolutionsAreWrittenAndDefaultTo96) {
  Jx_ImageLoadInfoList* source = MakeList(2, 2, [](int, int) { return 0xFF123456u; });
  // Reads four bytes with the lowest first, as BMP stores them.
  auto u32 = [](const Bytes& b, size_t at) { return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
  // Zero and negative resolutions fall back to 96. BMP and PNG store pixels per metre, rounded: 96
  // / 0.0254 = 3779.5 gives 3780, and 150 / 0.0254 = 5905.5 gives 5906.
  struct Case {
    int x, y;
    uint32_t ppmX, ppmY;
  } cases[] = {{0, -5, 3780, 3780}, {300, 150, 11811, 5906}};
  for (const Case& c : cases) {
    const Bytes bmp = Encode(source, JX_IMAGETYPE_BMP, 0, c.x, c.y);
    ASSERT_GT(bmp.size(), 54u);
    // The info header starts at 14 and holds the two resolutions at 24 and 28, hence 38 and 42.
    EXPECT_EQ(u32(bmp, 38), c.ppmX);
    EXPECT_EQ(u32(bmp, 42), c.ppmY);
    const Bytes jpeg = Encode(source, JX_IMAGETYPE_JPEG, 0, c.x, c.y);
    ASSERT_GT(jpeg.size(), 18u);
    // In front of the unit byte come the start marker (2 bytes), the segment marker and length
    // (4), "JFIF" with its zero (5) and the version (2), 13 in total. The densities follow with
    // the high byte first.
    EXPECT_EQ(jpeg[13], 1);  // dots per inch
    EXPECT_EQ(jpeg[14] << 8 | jpeg[15], c.x <= 0 ? 96 : c.x);
    EXPECT_EQ(jpeg[16] << 8 | jpeg[17], c.y <= 0 ? 96 : c.y);
    const Bytes png = Encode(source, JX_IMAGETYPE_PNG, 0, c.x, c.y);
    const std::string text(png.begin(), png.end());
    // The chunk is found by its name, and its data begins right behind those four letters, with
    // the horizontal value first.
    const size_t at = text.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(png[at + 4] << 24 | png[at + 5] << 16 | png[at + 6] << 8 | png[at + 7], int(c.ppmX));
  }
  Jx_ImageLoader::UnLoadImage(source);
}

TEST(ImageLoader, PremultipliedFramesAreExportedByTheirFlag) {
  // Half-transparent grey 0x80 stored premultiplied as 0x40.
  Jx_ImageLoadInfoList* premultiplied = MakeList(1, 1, [](int, int) { return 0x80404040u; }, true);
  Jx_ImageLoadInfoList* straight = MakeList(1, 1, [](int, int) { return 0x80808080u; }, false);
  for (int type : {JX_IMAGETYPE_PNG, JX_IMAGETYPE_BMP, JX_IMAGETYPE_TIFF}) {
    Decoded a, b;
    Decode(Encode(premultiplied, type), a);
    Decode(Encode(straight, type), b);
    ASSERT_TRUE(a.list && b.list) << type;
    EXPECT_TRUE(Near(PixelOf(a.list, 0, 0, 0), 0x80808080u, 1)) << type;
    EXPECT_TRUE(Near(PixelOf(b.list, 0, 0, 0), 0x80808080u, 1)) << type;
  }
  Jx_ImageLoader::UnLoadImage(premultiplied);
  Jx_ImageLoader::UnLoadImage(straight);
}

// A GIF of 1 x 1 pixel with a red and a blue palette entry and one frame a
// delay (hundredths), each frame showing the palette entry of its index.
Bytes TinyGif(const std::vector<std::pair<int, int>>& frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF};
  for (auto [index, delay] : frames) {
    // The delay is stored in two bytes, the low one first.
    const Bytes gce = {0x21, 0xF9, 4, 0, uint8_t(delay), uint8_t(delay >> 8), 0, 0};
    const Bytes desc = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), gce.begin(), gce.end());
    b.insert(b.end(), desc.begin(), desc.end());
    // Clear code, the index, end code: three 3-bit codes.
    const Bytes data = {2, 2, uint8_t(index == 0 ? 0x44 : 0x4C), 1, 0};
    b.insert(b.end(), data.begin(), data.end());
  }
  b.push_back(0x3B);
  return b;
}

TEST(ImageLoader, GifFramesAndDelays) {
  // Delays are given in hundredths of a second and reported in milliseconds, so 200 becomes 2000.
  // A file with one frame isn't an animation and reports 0, whatever its delay field says.
  struct Case {
    std::vector<std::pair<int, int>> frames;
    std::vector<int> delays;
  } cases[] = {
      {{{0, 10}, {1, 0}}, {100, 0}},
      {{{0, 10}}, {0}},
      {{{1, 5}, {0, 7}, {1, 200}}, {50, 70, 2000}},
  };
  for (const Case& c : cases) {
    Decoded d;
    Decode(TinyGif(c.frames), d, 50, 20, 1);  // stretching leaves animations alone
    ASSERT_NE(d.list, nullptr);
    ASSERT_EQ(d.list->Count(), int(c.delays.size()));
    for (int i = 0; i < d.list->Count(); ++i) {
      const Jx_RawImage* f = static_cast<const Jx_RawImage*>(d.list->GetImageLoadInfo(i));
      EXPECT_EQ(f->GetFrameDelay(), c.delays[i]);
      // The width is checked for animations alone, because the requested stretch to 50 x 20 may
      // apply to a single frame.
      if (c.delays.size() > 1) {
        EXPECT_EQ(f->GetWidth(), 1);
      }
      EXPECT_EQ(PixelOf(d.list, i, 0, 0), c.frames[i].first == 0 ? 0xFFFF0000u : 0xFF0000FFu);
    }
  }
}

// A DIB for an icon entry: BITMAPINFOHEADER with the doubled height, the
// pixels bottom-up, then the AND mask.
Bytes IconDib(int size, int bpp, bool maskFirstPixel) {
  auto put32 = [](Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  Bytes b;
  put32(b, 40);
  put32(b, size);
  // The height counts the picture and the mask together, although both describe the same pixels.
  put32(b, 2 * size);
  b.push_back(1), b.push_back(0), b.push_back(uint8_t(bpp)), b.push_back(0);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  if (bpp == 4) {
    put32(b, 0x00FF0000);  // entry 0: red (B, G, R, 0 in memory)
    for (int i = 1; i < 16; ++i) put32(b, 0x000000FF);  // blue
  }
  // Rows are padded to four bytes: 32 pixels of 4 bits are 128 bits, (128 + 31) / 32 * 4 = 16
  // bytes.
  const int stride = (size * bpp + 31) / 32 * 4;
  // At 32 bits each pixel is opaque grey 0x40. At 4 bits the bytes are zero, so each pixel uses
  // palette entry 0.
  for (int y = 0; y < size; ++y)
    for (int i = 0; i < stride; ++i) b.push_back(bpp == 32 ? (i % 4 == 3 ? 0xFF : 0x40) : 0x00);
  const int maskStride = (size + 31) / 32 * 4;
  // Rows run from the bottom up, so the last one written is the top one, and 0x80 is its leftmost
  // bit: pixel (0, 0) gets masked.
  for (int y = 0; y < size; ++y)
    for (int i = 0; i < maskStride; ++i) b.push_back(maskFirstPixel && y == size - 1 && i == 0 ? 0x80 : 0);
  return b;
}

// Builds an icon file from pairs of image data and bit depth. The entry numbered lieAbout is given
// an offset far outside the file; -1 matches none of them.
Bytes IconFile(const std::vector<std::pair<Bytes, int>>& images, int lieAbout = -1) {
  auto put16 = [](Bytes& b, int v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto put32 = [](Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  Bytes b = {0, 0, 1, 0};
  put16(b, int(images.size()));
  // Image data starts behind the 6-byte header and 16 bytes per entry, which is 54 for three
  // entries.
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Width and height stay zero in the directory, so the 32 and 16 that the test expects have to
    // come from the images' own headers.
    b.insert(b.end(), {0, 0, 0, 0});
    put16(b, 1);
    put16(b, images[i].second);
    put32(b, uint32_t(images[i].first.size()));
    put32(b, int(i) == lieAbout ? 0x7FFFFF00u : offset);
    // Moves on by the true size even behind a false offset, so the entries after it remain
    // correct.
    offset += uint32_t(images[i].first.size());
  }
  for (const auto& image : images) b.insert(b.end(), image.first.begin(), image.first.end());
  return b;
}

TEST(ImageLoader, IconEntriesLargestFirstAndLyingDirectories) {
  Decoded d;
  Decode(IconFile({{IconDib(16, 32, false), 32}, {IconDib(32, 32, false), 32}, {IconDib(32, 4, true), 4}}), d);
  ASSERT_NE(d.list, nullptr);
  EXPECT_EQ(d.list->GetType(), JX_IMAGETYPE_ICON);
  EXPECT_EQ(d.list->GetSortType(), JX_IMAGESORT_ICON);
  ASSERT_EQ(d.list->Count(), 3);
  // Size comes first and bit depth second: the 32-bit entry stands before the 4-bit one of equal
  // width, and the 16-pixel entry, first in the file, comes last.
  EXPECT_EQ(d.list->GetImageLoadInfo(0)->GetWidth(), 32);
  EXPECT_EQ(PixelOf(d.list, 0, 5, 5), 0xFF404040u);  // the 32-bit entry
  EXPECT_EQ(PixelOf(d.list, 1, 0, 0), 0x00000000u);  // masked pixel of the 4-bit entry
  EXPECT_EQ(PixelOf(d.list, 1, 1, 0), 0xFFFF0000u);  // its palette entry 0
  EXPECT_EQ(d.list->GetImageLoadInfo(2)->GetWidth(), 16);

  // An entry that points past the end is skipped; the others stay.
  Decoded skipped;
  Decode(IconFile({{IconDib(16, 32, false), 32}, {IconDib(32, 32, false), 32}}, 1), skipped);
  ASSERT_NE(skipped.list, nullptr);
  EXPECT_EQ(skipped.list->Count(), 1);

  // No entries, or a count whose directory passes the data: nothing.
  Bytes empty = {0, 0, 1, 0, 0, 0, 0, 0};
  Bytes tooMany = IconFile({{IconDib(16, 32, false), 32}});
  // Makes the count 0x7FFF. A directory of 32767 entries would take 524272 bytes, far more than
  // the file has.
  tooMany[4] = 0xFF;
  tooMany[5] = 0x7F;
  for (const Bytes& bytes : {empty, tooMany}) {
    Decoded none;
    Decode(bytes, none);
    EXPECT_EQ(none.list, nullptr);
    EXPECT_EQ(none.success, 0);
  }
}

TEST(ImageLoader, UndecodableDataGivesNoList) {
  Jx_ImageLoadInfoList* black = Jx_ImageLoader::LoadRawBitmapData(nullptr, 8, 8, 0);
  const Bytes png = Encode(black, JX_IMAGETYPE_PNG);
  Jx_ImageLoader::UnLoadImage(black);
  Bytes truncated(png.begin(), png.begin() + png.size() / 2);
  Bytes emf(64, 0);
  // The type field 1 and the letters " EMF" at offset 40 make this look like a metafile, so it is
  // refused as such and not as unknown bytes.
  emf[0] = 1, emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0};
  // A BMP whose size passes 2^31 - 1 bytes: refused before any allocation.
  Bytes hugeBmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x50, 0xC3, 0, 0, 0x50, 0xC3, 0, 0,
                   1, 0, 32, 0};
  // 0xC350 is 50000, and 50000 * 50000 * 4 makes ten thousand million bytes. The padding makes
  // room for the complete header, so the size is what gets refused.
  hugeBmp.resize(200, 0);
  // A GIF whose screen is 65535 x 65535.
  Bytes hugeGif = TinyGif({{0, 0}});
  // Width and height of the screen are the two 16-bit values at offsets 6 and 8.
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
  // TIFF whose first directory lies far past the end.
  Bytes tiff = {'I', 'I', 42, 0, 0x00, 0xFF, 0xFF, 0x7F, 0, 0};
  const Bytes cases[] = {{}, {'h', 'e', 'l', 'l', 'o'}, truncated, emf, wmf, hugeBmp, hugeGif, tiff,
                         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}};
  // The inputs have no names, so a failure reports this index into the array.
  int i = 0;
  for (const Bytes& bytes : cases) {
    Decoded d;
    Decode(bytes, d);
    EXPECT_EQ(d.list, nullptr) << "case " << i;
    EXPECT_EQ(d.success, 0) << "case " << i;
    ++i;
  }
}

TEST(ImageLoader, DecodeLimitCountsTheWholeList) {
  // The picture needs 16 * 16 * 4 = 1024 bytes, and the limit is one byte less.
  Jx_ImageLoader::SetDecodeLimit(16 * 16 * 4 - 1);
  Jx_ImageLoadInfoList* source = MakeList(16, 16, [](int, int) { return 0xFF000000u; });
  Decoded refused;
  Decode(Encode(source, JX_IMAGETYPE_PNG), refused);
  EXPECT_EQ(refused.list, nullptr);
  // Has to be reached even if the check above fails, which is why that one doesn't abort the test:
  // the limit would stay in force for the tests that follow.
  Jx_ImageLoader::SetDecodeLimit(Jx_ImageLoader::kDefaultDecodeLimit);
  Decoded accepted;
  Decode(Encode(source, JX_IMAGETYPE_PNG), accepted);
  EXPECT_NE(accepted.list, nullptr);
  Jx_ImageLoader::UnLoadImage(source);
}

// A 40-byte file that claims a 9000 x 8000 picture (288 MB of pixels) is
// refused from its header under the default limit, before any pixel.
TEST(ImageLoader, TheDefaultLimitRefusesPicturesTooLargeForAForm) {
  // Without the default in place the refusal below would prove nothing about it.
  ASSERT_EQ(Jx_ImageLoader::GetDecodeLimit(), Jx_ImageLoader::kDefaultDecodeLimit);
  Bytes gif = TinyGif({{0, 0}});
  gif[6] = 9000 & 0xFF, gif[7] = 9000 >> 8, gif[8] = 8000 & 0xFF, gif[9] = 8000 >> 8;
  Decoded d;
  Decode(gif, d);
  EXPECT_EQ(d.list, nullptr);
  EXPECT_EQ(d.success, 0);
}

TEST(ImageLoader, StretchAndFittedSizes) {
  Jx_ImageLoadInfoList* square = MakeList(100, 100, [](int, int) { return 0xFF00FF00u; });
  Decoded stretched;
  // Stretching takes both sizes as given and ignores the proportions: a square becomes 50 x 20.
  Decode(Encode(square, JX_IMAGETYPE_PNG), stretched, 50, 20, 1);
  ASSERT_NE(stretched.list, nullptr);
  EXPECT_EQ(stretched.list->GetImageLoadInfo(0)->GetWidth(), 50);
  EXPECT_EQ(stretched.list->GetImageLoadInfo(0)->GetHeight(), 20);
  EXPECT_TRUE(Near(PixelOf(stretched.list, 0, 25, 10), 0xFF00FF00u, 1));

  // Fitting uses the smaller of the two ratios: 100 x 400 in 200 x 100 has 2 and 0.25, so it
  // becomes 25 x 100. The third case is limited by the height in the same way.
  struct Case {
    int w, h, boxW, boxH, outW, outH;
  } cases[] = {{400, 100, 200, 100, 200, 50}, {100, 400, 200, 100, 25, 100}, {200, 200, 100, 50, 50, 50}};
  for (const Case& c : cases) {
    Jx_ImageLoadInfoList* source = MakeList(c.w, c.h, [](int, int) { return 0xFF0000FFu; });
    const Bytes png = Encode(source, JX_IMAGETYPE_PNG);
    Jx_Buffer data(png.data(), int(png.size()));
    int success = 0;
    Jx_ImageLoadInfoList* fitted = Jx_ImageLoader::LoadImageRatio(data, success, c.boxW, c.boxH);
    ASSERT_NE(fitted, nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(Jx_ImageLoader::GetImageSize(fitted, w, h, 0), 0);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    // A value no picture can have, to show that a query for a missing frame leaves the width as it
    // was.
    w = h = -7;
    EXPECT_EQ(Jx_ImageLoader::GetImageSize(fitted, w, h, 1), -1);
    EXPECT_EQ(w, -7);
    Jx_ImageLoader::UnLoadImage(fitted);
    Jx_ImageLoader::UnLoadImage(source);
  }
  Jx_ImageLoader::UnLoadImage(square);
}

// A PNG with one more chunk behind its header chunk; the chunk's length
// field says `claimed` bytes whatever `data` holds.
Bytes WithChunkAfterHeader(const Bytes& png, const char* type, uint32_t claimed, const std::string& data) {
  // Signature 8, then the header chunk with length 4, name 4, data 13 and checksum 4: 33 bytes.
  const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
  Bytes chunk = {uint8_t(claimed >> 24), uint8_t(claimed >> 16), uint8_t(claimed >> 8), uint8_t(claimed)};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The checksum skips the length field and covers the bytes that are really there, so it is
  // correct even when the claimed length is not.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
  Bytes out(png.begin(), png.begin() + afterHeader);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + afterHeader, png.end());
  return out;
}

// Reads this process's resident memory from the Linux status file, whose figure is in units of
// 1024 bytes. Returns -1 if the line can't be found.
int64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// Decodes in a child process; answers whether the decoding refused the
// data, and how far the child's resident memory rose above the parent's.
bool RefusedInChild(const Bytes& bytes, int64_t& grownKiB) {
  // Measured before the fork, because the child starts out with the parent's pages and its peak
  // includes them.
  const int64_t before = ResidentKiB();
  const pid_t child = fork();
  if (child == 0) {
    Decoded d;
    Decode(bytes, d);
    // Leaves without running exit handlers or flushing buffers inherited from the parent, so the
    // test framework doesn't act twice. The exit code carries the answer back.
    _exit(d.list == nullptr && d.success == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // When the fork or the wait fails, the growth isn't written, so the caller has to set it
  // beforehand.
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return false;
  // The peak is in the same 1024-byte units on Linux, so the two can be subtracted.
  grownKiB = usage.ru_maxrss - before;
  // A child ended by a signal counts as not refused, so a crash in the decoder fails the test and
  // leaves the other tests running.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 42 bytes: signature, header, then a chunk whose length field claims
// 0x64A80019 bytes with one byte behind it. Refused without allocating
// for the claim.
TEST(ImageLoader, PngChunksClaimingMoreThanTheFileAreRefusedWithinLittleMemory) {
  Jx_ImageLoadInfoList* black = Jx_ImageLoader::LoadRawBitmapData(nullptr, 1, 1, 0);
  const Bytes png = Encode(black, JX_IMAGETYPE_PNG);
  Jx_ImageLoader::UnLoadImage(black);
  ASSERT_FALSE(png.empty());
  for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "sPLT"}) {
    Bytes bytes = WithChunkAfterHeader(png, type, 0x64A80019, "x");
    // 33 bytes up to the end of the header chunk, then 4 of length, 4 of name and 1 of data. The
    // chunk's checksum and the rest of the picture are cut off.
    bytes.resize(42);
    int64_t grownKiB = 0;
    EXPECT_TRUE(RefusedInChild(bytes, grownKiB)) << type;
    // The claim is about 1.7 thousand million bytes, so a limit of 32 MiB leaves room for ordinary
    // growth and still catches a buffer filled to the claimed size.
    EXPECT_LT(grownKiB, 32 * 1024) << type;
  }
}

TEST(ImageLoader, PngWithSmallTextChunksStillDecodes) {
  Jx_ImageLoadInfoList* source = MakeList(4, 3, Sample);
  const Bytes png = Encode(source, JX_IMAGETYPE_PNG);
  Jx_ImageLoader::UnLoadImage(source);
  static const char kText[] = "Comment\0a small note";
  static const char kInternational[] = "Title\0\0\0en\0\0caf\xC3\xA9";
  // The length is passed because the texts contain zero bytes, at which a plain C string would
  // end. One is taken off for the literal's own closing zero.
  const std::string text(kText, sizeof kText - 1), international(kInternational, sizeof kInternational - 1);
  Bytes withText = WithChunkAfterHeader(png, "tEXt", uint32_t(text.size()), text);
  // This chunk also goes directly behind the header, so it ends up in front of the first one.
  withText = WithChunkAfterHeader(withText, "iTXt", uint32_t(international.size()), international);
  Decoded d;
  Decode(withText, d);
  ASSERT_NE(d.list, nullptr);
  EXPECT_EQ(d.success, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(d.list, 0, x, y), Sample(x, y)) << x << "," << y;
}

}  // namespace
