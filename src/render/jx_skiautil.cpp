/*
 * Moves pixels between drawing surfaces, raw images and window bitmaps, and scales raw images.
 * Surfaces hold premultiplied pixels, so a copy to a raw image either keeps them or sends each
 * through Unpremultiply, while a copy to a window always keeps them. ScaleRawImage draws the
 * source into a second surface and ends in ReadSkImageToRawImage, which fills the result.
 */
#include "render/jx_skiautil.h"

#include <cstring>

#include "render/jx_pixelsurface.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_rendersurface.h"

namespace {

// Divides each channel by alpha, rounding to nearest: channel 64 at alpha 128 gives (16320 + 64) /
// 128 = 128. Alpha 0 gives 0 and so never reaches the division.
inline uint32_t Unpremultiply(uint32_t px) {
  const uint32_t a = px >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : px;
  auto div = [a](uint32_t c) {
    const uint32_t v = (c * 255 + a / 2) / a;
    // A channel larger than its alpha would come out above 255 and spill into the neighbouring
    // channel: 200 at alpha 100 gives 510.
    return v > 255 ? 255u : v;
  };
  return (a << 24) | (div((px >> 16) & 0xFF) << 16) | (div((px >> 8) & 0xFF) << 8) | div(px & 0xFF);
}

}  // namespace

void Jx_SkiaUtil::ReadSkImageToRawImage(Jx_RenderSurface image, Jx_RawImage& raw, bool premultiplied) {
  const int w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0) return;
  if (raw.GetWidth() != w || raw.GetHeight() != h || raw.GetFormat() != 4) raw.Create(w, h, 4, 256);
  // Create keeps a frame of the same size and format as it is; it may still
  // lack pixels.
  if (!raw.AllocPixels() || !raw.IsPackedArgb() || raw.GetWidth() != w || raw.GetHeight() != h) return;
  const uint8_t* src = image.LockPixels();
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = src + int64_t{r} * image.Stride();
    uint8_t* d = raw.GetPixels() + int64_t{r} * raw.GetStride();
    if (premultiplied) {
      // Row by row, since the two strides may differ; only the w x 4 pixel bytes are copied.
      std::memcpy(d, s, size_t(w) * 4);
    } else {
      for (int c = 0; c < w; ++c) {
        uint32_t px;
        std::memcpy(&px, s + 4 * c, 4);
        px = Unpremultiply(px);
        std::memcpy(d + 4 * c, &px, 4);
      }
    }
  }
  raw.SetPremultiplied(premultiplied);
}

bool Jx_SkiaUtil::Convert_SkImage2JxWindowImageBitmap(Jx_RenderSurface image, const Jx_PixelSurface& bitmap) {
  const int w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0 || !bitmap.IsValid() || bitmap.width != w || bitmap.height != h) return false;
  const uint8_t* src = image.LockPixels();
  for (int r = 0; r < h; ++r)
    std::memcpy(bitmap.pixels + int64_t{r} * bitmap.stride, src + int64_t{r} * image.Stride(), size_t(w) * 4);
  return true;
}

void Jx_SkiaUtil::MakeRasterSurface(Jx_RenderSurface& surface, int width, int height) {
  // With an existing surface, width and height are ignored, even if its size differs.
  if (surface.IsEmpty()) surface = Jx_RenderSurface::MakeWholeImage(width, height);
}

Jx_RawImage* Jx_SkiaUtil::ScaleRawImage(const Jx_RawImage& source, int width, int height) {
  // The drawing image is premultiplied whatever the source is; a source
  // that already is gets copied as it stands, not premultiplied again.
  Jx_RenderSurface from;
  source.MakeSkImage(from);
  if (from.IsEmpty()) return nullptr;
  Jx_RawImage* out = Jx_RawImage::NewPacked(width, height, 256);
  if (!out) return nullptr;
  // Sized from the new raw image, so that the read at the end finds matching sizes and fills it in
  // place.
  Jx_RenderSurface to = Jx_RenderSurface::MakeImage(out->GetWidth(), out->GetHeight());
  if (to.IsEmpty()) {
    // Until it is returned, the raw image belongs to this function.
    delete out;
    return nullptr;
  }
  {
    // The edges continue outwards instead of fading into transparency.
    Jx_RenderCanvas canvas(to);
    Jx_RenderPaint paint;
    paint.blendMode = Jx_RenderPaint::kBlendSource;  // the copy replaces the cleared pixels
    canvas.DrawImageRect(from, {0, 0, double(from.Width()), double(from.Height())},
                         {0, 0, double(to.Width()), double(to.Height())}, Jx_RenderFilter::Bilinear, paint);
  }
  ReadSkImageToRawImage(to, *out, source.IsPremultiplied());
  return out;
}
