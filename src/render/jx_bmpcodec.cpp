// BMP files and the device-independent bitmaps inside them and inside icon
// files: the project's own reader and writer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/jx_imagecodec.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"

namespace jx_imagecodec {

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The casts come before the shifts because a byte promotes to int, where a value of 128 or more
// shifted left by 24 would not fit.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// One channel of a bit-field mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // Counts the zero bits below the mask, so 0x7C00 gives shift 10 and max 31. A zero mask returns
  // early, as the search for a set bit would never end, and its max of 0 makes Get return 0.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  // Scales by 255 / max, truncating: with max 31 a field of 16 becomes 4080 / 31 = 131, and 31
  // becomes 255. The product is 64-bit because a mask as wide as the pixel would overflow 32 bits.
  uint8_t Get(uint32_t px) const { return max ? uint8_t(uint64_t((px & mask) >> shift) * 255 / max) : 0; }
};

enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Expands RLE-compressed rows into one palette index a pixel, bottom row
// first as stored. Pixels the data skips keep index 0.
bool ExpandRle(const uint8_t* p, size_t n, int w, int h, bool four, std::vector<uint8_t>& out) {
  out.assign(size_t(w) * h, 0);
  int x = 0, y = 0;
  size_t i = 0;
  // x keeps growing past the right edge, so surplus pixels of a run are dropped instead of
  // wrapping into the next row.
  auto put = [&](int index) {
    if (x < w && y < h) out[size_t(y) * w + x] = uint8_t(index);
    ++x;
  };
  // Input that stops without an end marker still succeeds; the rows not reached stay at index 0.
  while (i + 1 < n && y < h) {
    const int count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      // In the 4-bit form the two halves of the byte alternate, high half first: count 5 with
      // value 0x12 gives 1 2 1 2 1.
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (i + 1 >= n) return false;
      // A jump to the right and towards later stored rows. If it leaves the picture, y ends the
      // loop or put drops the pixels.
      x += p[i], y += p[i + 1];
      i += 2;
    } else {
      // A literal run of value indices. Runs are padded to an even length: five 4-bit indices take
      // 3 bytes, and i moves on by 4.
      const size_t bytes = four ? (size_t(value) + 1) / 2 : size_t(value);
      if (i + bytes > n) return false;
      for (int k = 0; k < value; ++k) put(four ? ((k & 1) ? p[i + k / 2] & 15 : p[i + k / 2] >> 4) : p[i + k]);
      i += (bytes + 1) & ~size_t(1);
    }
  }
  return true;
}

// Reads a bitmap from its info header on; d is the header's first byte. pixelOffset counts from d,
// and a negative one means that the pixels follow the header, masks and palette directly. Returns
// null on malformed or unsupported input.
Jx_RawImage* ReadDib(const uint8_t* d, size_t n, bool icon, int64_t pixelOffset, DecodeBudget& budget) {
  if (n < 12) return nullptr;
  const uint32_t hdr = U32(d);
  int64_t w, h;
  int bpp, compression = kRgb;
  uint32_t used = 0;
  size_t paletteEntry = 4;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t paletteAt = hdr;
  if (hdr == 12) {
    w = U16(d + 4), h = U16(d + 6), bpp = U16(d + 10);
    paletteEntry = 3;
  } else if (hdr >= 40 && hdr <= n && hdr <= 4096) {
    w = int32_t(U32(d + 4)), h = int32_t(U32(d + 8)), bpp = U16(d + 14);
    compression = int(U32(d + 16));
    used = U32(d + 32);
    if (compression == kBitfields || compression == kAlphaBitfields) {
      const size_t count = compression == kAlphaBitfields ? 4 : 3;
      // Headers of 52 bytes or more hold the colour masks themselves, and from 56 bytes an alpha
      // mask too. With a shorter header the masks follow it, which moves the palette back by their
      // size.
      if (hdr >= 52) {
        for (size_t k = 0; k < 3; ++k) masks[k] = U32(d + 40 + 4 * k);
        if (hdr >= 56) masks[3] = U32(d + 52);
      } else {
        if (n < hdr + 4 * count) return nullptr;
        for (size_t k = 0; k < count; ++k) masks[k] = U32(d + hdr + 4 * k);
        paletteAt += 4 * count;
      }
    }
  } else {
    return nullptr;
  }
  const bool topDown = h < 0;
  // h is 64-bit, so even the lowest 32-bit height can be negated.
  if (topDown) h = -h;
  // An icon's stored height counts the colour rows and the AND mask rows together: 64 for a
  // picture 32 high.
  if (icon) h /= 2;
  if (w <= 0 || h <= 0) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  const bool rle = compression == kRle8 || compression == kRle4;
  if (rle && (bpp != (compression == kRle8 ? 8 : 4) || icon || topDown)) return nullptr;
  if ((compression == kBitfields || compression == kAlphaBitfields) && bpp != 16 && bpp != 32) return nullptr;
  if (compression != kRgb && !rle && compression != kBitfields && compression != kAlphaBitfields) return nullptr;

  // The palette.
  uint32_t palette[256] = {};
  size_t colours = 0;
  if (bpp <= 8) {
    // A count of 0, or one too large for the depth, means the full palette. The next steps cut it
    // to the entries the data really holds.
    colours = used && used < (1u << bpp) ? used : (1u << bpp);
    if (paletteAt > n) return nullptr;
    colours = std::min(colours, (n - paletteAt) / paletteEntry);
    for (size_t k = 0; k < colours; ++k) {
      const uint8_t* e = d + paletteAt + k * paletteEntry;
      palette[k] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
  }
  const size_t start = pixelOffset >= 0 ? size_t(pixelOffset) : paletteAt + (bpp <= 8 ? colours * paletteEntry : 0);
  if (start > n) return nullptr;
  const uint8_t* bits = d + start;
  const size_t available = n - start;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 9 bytes, stored as 12.
  const int64_t stride = (w * bpp + 31) / 32 * 4;

  std::vector<uint8_t> expanded;
  if (rle) {
    // Compressed data can be far shorter than the picture, so its length sets no bound on w * h.
    // The budget is therefore checked before ExpandRle allocates its index buffer.
    if (size_t(w) * size_t(h) > size_t(budget.remaining) / 4) return nullptr;
    if (!ExpandRle(bits, available, int(w), int(h), compression == kRle4, expanded)) return nullptr;
  } else if (int64_t(available) / stride < h) {
    // The test divides because stride * h could overflow for extreme sizes. Once it has passed,
    // all h uncompressed rows lie inside the data.
    return nullptr;
  }
  Jx_RawImage* frame = NewFrame(w, h, budget);
  if (!frame) return nullptr;

  Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  if (compression == kRgb && bpp == 16) red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
  if (compression == kRgb && bpp == 32) red = Channel(0xFF0000), green = Channel(0xFF00), blue = Channel(0xFF),
                                        alpha = Channel(0xFF000000u);
  bool anyAlpha = false;
  for (int64_t row = 0; row < h; ++row) {
    const int64_t stored = topDown ? row : h - 1 - row;
    uint32_t* out = reinterpret_cast<uint32_t*>(frame->GetPixels() + row * frame->GetStride());
    const uint8_t* s = rle ? expanded.data() + stored * w : bits + stored * stride;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t px;
      if (rle) {
        px = palette[s[x]];
      } else if (bpp <= 8) {
        const int64_t bit = x * bpp;
        // The leftmost pixel is in the highest bits. For 4 bits and x = 3, bit is 12, so byte 1 is
        // shifted by 8 - 4 - 4 = 0 and its low half is the index.
        const unsigned index = (s[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
        px = index < colours ? palette[index] : 0xFF000000u;
      } else if (bpp == 24) {
        px = 0xFF000000u | uint32_t(s[3 * x + 2]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
      } else {
        const uint32_t v = bpp == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
        const uint32_t a = alpha.mask ? alpha.Get(v) : 255;
        anyAlpha = anyAlpha || (alpha.mask && a != 0);
        px = a << 24 | uint32_t(red.Get(v)) << 16 | uint32_t(green.Get(v)) << 8 | blue.Get(v);
      }
      std::memcpy(out + x, &px, 4);
    }
  }
  // A 32-bit picture whose alpha bytes are all 0 carries no alpha at all.
  const bool useAlpha = alpha.mask && anyAlpha;
  // Whether the alpha counts is known only after the last pixel, so the rows already written are
  // made opaque in a second pass.
  if (alpha.mask && !useAlpha) {
    for (int64_t row = 0; row < h; ++row)
      for (int64_t x = 0; x < w; ++x) frame->GetPixels()[row * frame->GetStride() + 4 * x + 3] = 255;
  }
  if (icon && !useAlpha) {
    // The AND mask: a set bit is a transparent pixel. Without one the
    // picture stays opaque.
    const int64_t maskStride = (w + 31) / 32 * 4;
    // The AND mask starts right after the colour rows, and its own rows are padded to 4 bytes at
    // one bit a pixel. A mask that is cut short is ignored as a whole.
    const size_t maskAt = size_t(stride * h);
    if (available >= maskAt && int64_t(available - maskAt) / maskStride >= h) {
      const uint8_t* mask = bits + maskAt;
      for (int64_t row = 0; row < h; ++row) {
        const uint8_t* m = mask + (h - 1 - row) * maskStride;
        uint8_t* out = frame->GetPixels() + row * frame->GetStride();
        for (int64_t x = 0; x < w; ++x)
          if ((m[x >> 3] >> (7 - (x & 7))) & 1) std::memset(out + 4 * x, 0, 4);
      }
    }
  }
  return frame;
}

}  // namespace

Jx_RawImage* DecodeIconImage(const uint8_t* data, size_t size, DecodeBudget& budget) {
  // A bitmap in an icon has no file header to give a pixel offset, hence the -1.
  if (Sniff(data, size) != Kind::kPng) return ReadDib(data, size, true, -1, budget);
  Jx_ImageLoadInfoList one;
  if (!DecodePng(data, size, one, budget)) return nullptr;
  return static_cast<Jx_RawImage*>(one.GetImageLoadInfo(0));
}

bool DecodeBmp(const uint8_t* data, size_t size, Jx_ImageLoadInfoList& out, DecodeBudget& budget) {
  if (size < 14 + 12) return false;
  // The stored offset counts from the start of the file, while ReadDib starts after the 14-byte
  // file header: 54 becomes 40. A negative result must be refused here, since ReadDib would take
  // it as no offset given.
  const int64_t offset = int64_t{U32(data + 10)} - 14;
  if (offset < 0) return false;
  return AppendFrame(out, ReadDib(data + 14, size - 14, false, offset, budget));
}

// Writes a 32-bit or a two-colour bitmap, bottom row first. The file is built in v and swapped in
// at the end, so a refused size leaves out as it was.
bool EncodeBmp(const Jx_RawImage& frame, bool oneBit, int dpiX, int dpiY, std::vector<uint8_t>& out) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  const uint32_t paletteBytes = oneBit ? 8 : 0;
  // One-bit rows are padded to 4 bytes, so 33 pixels take 8; 32-bit rows need no padding.
  const uint64_t stride = oneBit ? (uint64_t(w) + 31) / 32 * 4 : uint64_t(w) * 4;
  const uint64_t imageBytes = stride * uint64_t(h);
  const uint64_t total = 14 + 40 + paletteBytes + imageBytes;
  // Keeps the total within a signed 32-bit value, so the size fields below cannot be cut off.
  if (total > 0x7FFFFFFF) return false;
  std::vector<uint8_t> v;
  v.reserve(size_t(total));
  v.push_back('B'), v.push_back('M');
  Put32(v, uint32_t(total));
  Put32(v, 0);
  Put32(v, 14 + 40 + paletteBytes);
  Put32(v, 40);
  Put32(v, uint32_t(w));
  Put32(v, uint32_t(h));
  Put16(v, 1);
  Put16(v, oneBit ? 1 : 32);
  Put32(v, kRgb);
  Put32(v, uint32_t(imageBytes));
  // Dots per inch become dots per metre: 96 / 0.0254 rounds to 3780.
  Put32(v, uint32_t(std::lround(dpiX / 0.0254)));
  Put32(v, uint32_t(std::lround(dpiY / 0.0254)));
  Put32(v, oneBit ? 2 : 0);
  Put32(v, 0);
  if (oneBit) {
    Put32(v, 0xFF000000u);  // black
    Put32(v, 0xFFFFFFFFu);  // white
    const std::vector<uint8_t> bits = ToMonochrome(frame, 4);
    // Relies on rows of exactly stride bytes in bits, top row first.
    for (int y = h - 1; y >= 0; --y) v.insert(v.end(), bits.begin() + stride * y, bits.begin() + stride * (y + 1));
  } else {
    std::vector<uint8_t> row(stride);
    for (int y = h - 1; y >= 0; --y) {
      StraightRow(frame, y, row.data());
      v.insert(v.end(), row.begin(), row.end());
    }
  }
  out.swap(v);
  return true;
}

}  // namespace jx_imagecodec
