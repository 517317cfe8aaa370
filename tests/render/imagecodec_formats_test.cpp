// Formats the loader reads but does not write: WebP (still and animated),
// multi-page TIFF files read from disk, and run-length BMP.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "common/test_webp_animation.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads one pixel as 0xAARRGGBB, which on a little-endian machine is the byte order B, G, R, A.
// Rows are found through the stride, in 64 bits so that the product can't overflow. The caller
// must have checked that the list and the frame exist.
uint32_t PixelOf(const Jx_ImageLoadInfoList* list, int index, int x, int y) {
  const Jx_ImageLoadInfo* f = list->GetImageLoadInfo(index);
  uint32_t v;
  std::memcpy(&v, f->GetPixels() + int64_t{y} * f->GetStride() + 4 * x, 4);
  return v;
}

// Decodes at natural size. The list is used after Shutdown, and the caller has to hand it to
// UnLoadImage.
Jx_ImageLoadInfoList* Load(const Bytes& bytes, int& success) {
  Jx_Buffer data(bytes.data(), int(bytes.size()));
  Jx_ImageLoader::Startup();
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(data, success, 0, 0, 0);
  Jx_ImageLoader::Shutdown();
  return list;
}

TEST(ImageFormats, WebpStillAndAnimated) {
  // Stored little-endian, these values are the B, G, R, A bytes the encoder takes; its stride of 8
  // is two pixels of four bytes. The fully transparent pixel isn't compared below, since a
  // lossless WebP encoder may change colours nobody can see.
  std::vector<uint32_t> px = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x00000000u};
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(px.data()), 2, 2, 8, &encoded);
  ASSERT_GT(size, 0u);
  Bytes still(encoded, encoded + size);
  // The encoder allocated this buffer, so libwebp has to free it, after the bytes have been
  // copied.
  WebPFree(encoded);
  int success = 0;
  Jx_ImageLoadInfoList* list = Load(still, success);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(PixelOf(list, 0, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(list, 0, 1, 0), 0x8000FF00u);  // straight alpha
  EXPECT_EQ(PixelOf(list, 0, 0, 1), 0xFF0000FFu);
  Jx_ImageLoader::UnLoadImage(list);

  list = Load(JxTestWebpAnimation(4, {{0xFFFF0000u, 120}, {0xFF0000FFu, 40}}), success);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(static_cast<Jx_RawImage*>(list->GetImageLoadInfo(0))->GetFrameDelay(), 120);
  EXPECT_EQ(static_cast<Jx_RawImage*>(list->GetImageLoadInfo(1))->GetFrameDelay(), 40);
  EXPECT_EQ(PixelOf(list, 1, 3, 3), 0xFF0000FFu);
  Jx_ImageLoader::UnLoadImage(list);

  // Cut short: the header promises more than is there.
  Bytes cut(still.begin(), still.begin() + still.size() / 2);
  EXPECT_EQ(Load(cut, success), nullptr);
  // The variable held 1 after the still picture, so a 0 here shows that a failed load writes it
  // too.
  EXPECT_EQ(success, 0);
}

TEST(ImageFormats, TiffPagesFromAFileBecomeFrames) {
  const JxScratchDir folder("pages");
  ASSERT_TRUE(folder.ok());
  const std::string file = folder.path() + "/pages.tif";
  const char* path = file.c_str();
  TIFF* tif = TIFFOpen(path, "w");
  ASSERT_NE(tif, nullptr);
  const uint8_t grey[2] = {0x20, 0xE0};
  // Page 0 is one pixel wide and page 1 two, so that width and grey level both tell the frames
  // apart.
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1 + page);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t row[2] = {grey[page], grey[page]};
    TIFFWriteScanline(tif, row, 0, 0);
    // Ends the current page. The next one starts without tags, which is why they are set again
    // inside the loop.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);

  int success = 0;
  Jx_ImageLoader::Startup();
  Jx_ImageLoadInfoList* list = Jx_ImageLoader::LoadImageW(Jx_XString::FromUtf8(path), success);
  Jx_ImageLoader::Shutdown();
  // The file goes before the frames are looked at, so the list can't depend on it any more.
  // Removing it ahead of the assertions also cleans up when one of them fails.
  std::remove(path);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetType(), JX_IMAGETYPE_TIFF);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetImageLoadInfo(1)->GetWidth(), 2);
  // A single grey sample is spread over red, green and blue, and alpha is filled in as opaque.
  EXPECT_EQ(PixelOf(list, 0, 0, 0), 0xFF202020u);
  EXPECT_EQ(PixelOf(list, 1, 1, 0), 0xFFE0E0E0u);
  EXPECT_EQ(static_cast<Jx_RawImage*>(list->GetImageLoadInfo(1))->GetFrameDelay(), 0);
  Jx_ImageLoader::UnLoadImage(list);

  Jx_ImageLoader::Startup();
  EXPECT_EQ(Jx_ImageLoader::LoadImageW(Jx_XString(u"/nonexistent/picture.tif"), success), nullptr);
  Jx_ImageLoader::Shutdown();
  EXPECT_EQ(success, 0);
}

// A PNG of the given colour type, depth 8, without filtering or
// compression beyond zlib's stored blocks' framing.
Bytes Png(int w, int h, int colourType, const Bytes& raw, const Bytes& extra = {}) {
  // CRC-32 bit by bit: 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the
  // polynomial is applied without a branch.
  auto crc = [](const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t v : b) {
      c ^= v;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  auto be32 = [](Bytes& b, uint32_t v) { for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i))); };
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length field counts the data alone, while the checksum covers the chunk's name and data.
  auto chunk = [&](const char* kind, const Bytes& data) {
    Bytes body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), body.begin(), body.end());
    be32(out, crc(body));
  };
  Bytes ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, uint8_t(colourType), 0, 0, 0});
  chunk("IHDR", ihdr);
  // A palette or transparency chunk has to stand before the pixel data.
  if (!extra.empty()) chunk(colourType == 3 ? "PLTE" : "tRNS", extra);
  // zlib: one stored block, then the Adler-32 of the data.
  Bytes z = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8), uint8_t(~raw.size()),
             uint8_t(~raw.size() >> 8)};
  // The stored block's length has 16 bits, followed by its complement, so raw can hold at most
  // 65535 bytes.
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  be32(z, b << 16 | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

TEST(ImageFormats, PngColourTypesBecomeStraightBgra) {
  // The raw data is one row, led by filter byte 0 for "no filter". In the palette case the indices
  // 1, 0 pick the second entry first: 9, 8, 7 becomes 0xFF090807.
  struct Case {
    const char* name;
    Bytes png;
    uint32_t first, second;
  } cases[] = {
      {"grey", Png(2, 1, 0, {0, 0x10, 0xF0}), 0xFF101010u, 0xFFF0F0F0u},
      {"grey alpha", Png(2, 1, 4, {0, 0x10, 0x80, 0xF0, 0xFF}), 0x80101010u, 0xFFF0F0F0u},
      {"rgb", Png(2, 1, 2, {0, 1, 2, 3, 4, 5, 6}), 0xFF010203u, 0xFF040506u},
      {"palette", Png(2, 1, 3, {0, 1, 0}, {1, 2, 3, 9, 8, 7}), 0xFF090807u, 0xFF010203u},
  };
  for (const Case& c : cases) {
    int success = 0;
    Jx_ImageLoadInfoList* list = Load(c.png, success);
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(list->GetType(), JX_IMAGETYPE_PNG);
    EXPECT_EQ(PixelOf(list, 0, 0, 0), c.first) << c.name;
    EXPECT_EQ(PixelOf(list, 0, 1, 0), c.second) << c.name;
    Jx_ImageLoader::UnLoadImage(list);
  }
}

TEST(ImageFormats, RunLengthBmp) {
  auto put32 = [](Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  // 4 x 2, 8 bits with run-length coding; palette: 0 black, 1 yellow.
  Bytes info;
  // A header of 40 bytes, width 4 and height 2; a positive height means that rows are stored from
  // the bottom up.
  put32(info, 40);
  put32(info, 4);
  put32(info, 2);
  info.insert(info.end(), {1, 0, 8, 0});
  put32(info, 1);  // RLE8
  for (int i = 0; i < 5; ++i) put32(info, 0);
  put32(info, 0xFF000000u);
  put32(info, 0x00FFFF00u);  // bytes B 0, G FF, R FF
  // Bottom row: four of index 1; top row: two of 0, two of 1; end.
  const Bytes runs = {4, 1, 0, 0, 2, 0, 2, 1, 0, 1};
  Bytes file = {'B', 'M'};
  put32(file, uint32_t(14 + info.size() + runs.size()));
  put32(file, 0);
  // The pixels start behind the file header, the info header and two palette entries: 14 + 40 + 8
  // = 62.
  put32(file, uint32_t(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), runs.begin(), runs.end());
  int success = 0;
  Jx_ImageLoadInfoList* list = Load(file, success);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetType(), JX_IMAGETYPE_BMP);
  EXPECT_EQ(PixelOf(list, 0, 0, 0), 0xFF000000u);
  // The palette entry's fourth byte is 0, yet the pixel is opaque: that byte isn't taken as alpha.
  EXPECT_EQ(PixelOf(list, 0, 3, 0), 0xFFFFFF00u);
  // The first run in the data, 4 times index 1, lands in row 1, the lower one.
  EXPECT_EQ(PixelOf(list, 0, 0, 1), 0xFFFFFF00u);
  Jx_ImageLoader::UnLoadImage(list);
}

}  // namespace
