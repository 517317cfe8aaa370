/*
 * Creates, resamples and converts picture frames. New images come from NewPacked, which has Create
 * set the format, allocate the pixels and fill them if asked. Scale and StretchNineSlice read a
 * packed format-4 frame and write into such a new image through the frame's stretch routine; the
 * caller owns the result, which takes over neither the source slice nor the routine. MakeSkImage
 * instead converts formats 1 to 4 into a separate surface and hands it out once its pixels are
 * complete.
 */
#include "render/jx_rawimage.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <new>

#include "memalloc/jx_memalloc.h"
#include "render/jx_rect.h"
#include "render/jx_rendersurface.h"

Jx_RawImage::Jx_RawImage() = default;

Jx_RawImage::~Jx_RawImage() {
  Destroy();
  if (m_pSourceSlice) {
    // The slice was built by placement new in a _JxMemAlloc block, so it is destroyed by hand and
    // its block freed to match; delete would not fit.
    m_pSourceSlice->~Jx_Rect();
    _JxMemFree(m_pSourceSlice);
  }
}

// Replaces the slice with an own copy; null just removes it. If the allocation fails there is no
// slice, which means the whole frame.
void Jx_RawImage::SetSourceSlice(const Jx_Rect* slice) {
  if (m_pSourceSlice) {
    _JxMemFree(m_pSourceSlice);
    m_pSourceSlice = nullptr;
  }
  if (!slice) return;
  void* block = _JxMemAlloc(sizeof(Jx_Rect));
  if (block) m_pSourceSlice = new (block) Jx_Rect(*slice);
}

int Jx_RawImage::GetSliceLeft() const { return m_pSourceSlice ? m_pSourceSlice->left : 0; }

int Jx_RawImage::GetSliceTop() const { return m_pSourceSlice ? m_pSourceSlice->top : 0; }

bool Jx_RawImage::Create(int width, int height, int format, int fill) {
  if (!SetFormat(width, height, format)) return false;
  if (!AllocPixels()) return false;
  // A negative fill also leaves the pixels unwritten.
  if (fill >= 0 && fill < 256) std::memset(m_pPixels, fill, static_cast<size_t>(m_nByteSize));
  return true;
}

Jx_RawImage* Jx_RawImage::NewPacked(int width, int height, int fill) {
  Jx_RawImage* out = new Jx_RawImage;
  if (!out) return nullptr;
  if (!out->Create(width, height, 4, fill)) {
    delete out;
    return nullptr;
  }
  return out;
}

Jx_RawImage* Jx_RawImage::Scale(int width, int height) const {
  if (!IsPackedArgb()) return nullptr;
  // 256 skips the fill, as the stretch routine is to write the pixels.
  Jx_RawImage* out = NewPacked(width, height, 256);
  if (!out) return nullptr;
  // The routine gets the requested size, before 0 becomes 1; a 0 therefore
  // leaves the single pixel unwritten, so it is cleared here.
  if (width <= 0 || height <= 0) std::memset(out->m_pPixels, 0, static_cast<size_t>(out->m_nByteSize));
  m_pStretchProc(reinterpret_cast<const uint32_t*>(m_pPixels), reinterpret_cast<uint32_t*>(out->m_pPixels),
                 m_nWidth, m_nHeight, width, height, m_nWidth, width);
  return out;
}

// Cuts source and destination into three by three pieces and stretches each alone. A 30 x 30
// source with 10 x 10 corners drawn at 100 x 50 keeps its corners, while the 10 x 10 centre
// becomes 80 x 30.
Jx_RawImage* Jx_RawImage::StretchNineSlice(int W, int H, int cw, int ch) const {
  if (!IsPackedArgb()) return nullptr;
  // Filled with 0 because a source without a middle part leaves the area between the corners
  // undrawn.
  Jx_RawImage* out = NewPacked(W, H, 0);
  if (!out) return nullptr;
  // Read back because a requested 0 has become 1.
  W = out->m_nWidth;
  H = out->m_nHeight;
  if (cw < 0) cw = 0;
  if (ch < 0) ch = 0;
  const int sw = m_nWidth;
  const int sh = m_nHeight;
  // A corner cannot be larger than the source. Two corners may still overlap there: with 15 source
  // columns and cw 10, the left reads 0 to 9 and the right 5 to 14.
  const int scw = sw < cw ? sw : cw;
  const int sch = sh < ch ? sh : ch;
  // Half the destination, rounded half away from zero, when the two corners
  // do not fit side by side.
  const int dcw = W < 2 * int64_t{cw} ? static_cast<int>(std::lround(W * 0.5)) : cw;
  // H = 15 with ch = 10 gives 8, so both corner rows cover row 7 and the bottom one, drawn later,
  // stays.
  const int dch = H < 2 * int64_t{ch} ? static_cast<int>(std::lround(H * 0.5)) : ch;

  const uint32_t* src = reinterpret_cast<const uint32_t*>(m_pPixels);
  uint32_t* dst = reinterpret_cast<uint32_t*>(out->m_pPixels);
  auto piece = [&](int sx, int sy, int sWidth, int sHeight, int dx, int dy, int dWidth, int dHeight) {
    // Drops pieces without area, such as corners of size 0, or a middle that rounding has made -1
    // wide.
    if (dWidth <= 0 || dHeight <= 0 || sWidth <= 0 || sHeight <= 0) return;
    // The pointers start inside the images, so the row lengths passed are those of the whole
    // images, not of the piece.
    m_pStretchProc(src + int64_t{sy} * sw + sx, dst + int64_t{dy} * W + dx, sWidth, sHeight, dWidth,
                   dHeight, sw, W);
  };
  // When true, scw equals cw, so the middle is at least one pixel wide. The product is 64-bit
  // because 2 * cw could overflow an int.
  const bool midX = sw > 2 * int64_t{cw};
  const bool midY = sh > 2 * int64_t{ch};
  piece(0, 0, scw, sch, 0, 0, dcw, dch);
  if (midX) piece(scw, 0, sw - 2 * scw, sch, dcw, 0, W - 2 * dcw, dch);
  piece(sw - scw, 0, scw, sch, W - dcw, 0, dcw, dch);
  if (midY) piece(0, sch, scw, sh - 2 * sch, 0, dch, dcw, H - 2 * dch);
  if (midY && midX) piece(scw, sch, sw - 2 * scw, sh - 2 * sch, dcw, dch, W - 2 * dcw, H - 2 * dch);
  if (midY) piece(sw - scw, sch, scw, sh - 2 * sch, W - dcw, dch, dcw, H - 2 * dch);
  piece(0, sh - sch, scw, sch, 0, H - dch, dcw, dch);
  if (midX) piece(scw, sh - sch, sw - 2 * scw, sch, dcw, H - dch, W - 2 * dcw, dch);
  piece(sw - scw, sh - sch, scw, sch, W - dcw, H - dch, dcw, dch);
  return out;
}

namespace {

inline uint32_t Premultiply(uint32_t px) {
  const uint32_t a = px >> 24;
  if (a == 255) return px;
  if (a == 0) return 0;
  // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul((px >> 16) & 0xFF) << 16) | (mul((px >> 8) & 0xFF) << 8) | mul(px & 0xFF);
}

}  // namespace

void Jx_RawImage::MakeSkImage(Jx_RenderSurface& image) const {
  image = Jx_RenderSurface();
  if (!m_pPixels || m_nWidth <= 0 || m_nHeight <= 0) return;
  // The stride must hold a full row and the buffer every row, or the converters would read past
  // the pixels.
  const int64_t rowBytes = StrideFor(m_nWidth, m_nFormat);
  if (m_nFormat < 1 || m_nFormat > 4 || int64_t{m_nStride} < rowBytes ||
      int64_t{m_nStride} * m_nHeight > int64_t{m_nByteSize})
    return;
  Jx_RenderSurface out = Jx_RenderSurface::MakeImage(m_nWidth, m_nHeight);
  if (out.IsEmpty()) return;
  uint8_t* base = out.LockPixels();
  const int outStride = out.Stride();
  // One row converter per format, chosen once: the choice stays out of the
  // per-pixel loop, and straight or opaque pixels are copied as they are.
  const int width = m_nWidth;
  const bool premultiplied = m_bPremultiplied;
  auto convert = [&](auto row) {
    for (int r = 0; r < m_nHeight; ++r)
      row(m_pPixels + int64_t{r} * m_nStride, reinterpret_cast<uint32_t*>(base + int64_t{r} * outStride));
  };
  switch (m_nFormat) {
    case 1:
      convert([width](const uint8_t* s, uint32_t* d) {
        // The multiplication copies the grey byte into all three channels: 0x80 becomes 0x808080.
        for (int c = 0; c < width; ++c) d[c] = 0xFF000000u | (uint32_t{s[c]} * 0x010101u);
      });
      break;
    case 2:
      convert([width](const uint8_t* s, uint32_t* d) {
        for (int c = 0; c < width; ++c) {
          // Two bytes, low one first, hold 5 bits red, 6 green and 5 blue. Repeating the top bits
          // in the low ones makes full intensity exact: 31 becomes 248 | 7 = 255.
          const uint32_t v = uint32_t{s[2 * c]} | (uint32_t{s[2 * c + 1]} << 8);
          const uint32_t r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
          d[c] = 0xFF000000u | (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) |
                 ((b5 << 3) | (b5 >> 2));
        }
      });
      break;
    case 3:
      // The three bytes are taken in memory order as red, green, blue.
      convert([width](const uint8_t* s, uint32_t* d) {
        for (int c = 0; c < width; ++c)
          d[c] = 0xFF000000u | (uint32_t{s[3 * c]} << 16) | (uint32_t{s[3 * c + 1]} << 8) | s[3 * c + 2];
      });
      break;
    // Only format 4 gets here, as the check above refused all others.
    default:
      convert([width, premultiplied](const uint8_t* s, uint32_t* d) {
        std::memcpy(d, s, size_t(width) * 4);
        if (premultiplied) return;
        for (int c = 0; c < width; ++c)
          if ((d[c] >> 24) != 255) d[c] = Premultiply(d[c]);
      });
  }
  // Unlocked before the surface is handed to the caller.
  out.UnlockPixels();
  image = out;
}
