// A shared pixel surface: an ARGB32 premultiplied image (what the painting
// code calls an image as well as a raster surface). Copies share the pixels,
// as counted references do; the last copy frees them.
#ifndef JX_RENDERSURFACE_H
#define JX_RENDERSURFACE_H

#include <cstdint>

#include "render/jx_renderforward.h"

class Jx_RenderSurface {
 public:
  Jx_RenderSurface() = default;
  Jx_RenderSurface(const Jx_RenderSurface& other);
  Jx_RenderSurface(Jx_RenderSurface&& other) noexcept;
  Jx_RenderSurface& operator=(const Jx_RenderSurface& other);
  Jx_RenderSurface& operator=(Jx_RenderSurface&& other) noexcept;
  ~Jx_RenderSurface();

  // A new image of the size, every pixel transparent black. Empty when a
  // side is below 1 or above 32767, or memory runs out.
  static Jx_RenderSurface MakeImage(int width, int height);
  // The same for a target that is drawn over whole right away (a window's
  // scene): its memory is made ready at once instead of page by page as
  // the first drawing touches it.
  static Jx_RenderSurface MakeWholeImage(int width, int height);
  // The same with as many rows past `height` as its memory holds anyway
  // (whole large pages, where the system has them): room to grow that
  // costs nothing more.
  static Jx_RenderSurface MakeWholeImageWithRoom(int width, int height);
  // Draws straight into pixels the caller owns and keeps alive for as long
  // as this surface or a canvas on it exists. Empty for an invalid record.
  static Jx_RenderSurface WrapPixels(const Jx_PixelSurface& pixels);
  // Render-internal: takes over one reference of a Cairo surface.
  static Jx_RenderSurface Adopt(cairo_surface_t* surface);

  bool IsEmpty() const { return m_pSurface == nullptr; }
  int Width() const;
  int Height() const;
  int Stride() const;

  // Direct access to the pixels between drawing calls: LockPixels finishes
  // pending drawing and answers the first row; UnlockPixels tells the
  // drawing code that the pixels were written. Null when empty.
  uint8_t* LockPixels();
  void UnlockPixels();
  // The pixel at (x, y) as 0xAARRGGBB premultiplied; 0 outside.
  uint32_t PixelAt(int x, int y) const;

  // A new image holding a copy of the pixels.
  Jx_RenderSurface Copy() const;

  // Render-internal, and for hosts of outside drawing code (hosted
  // controls), which hand that code a Cairo context on the surface.
  cairo_surface_t* Native() const { return m_pSurface; }

 private:
  cairo_surface_t* m_pSurface = nullptr;
};

#endif  // JX_RENDERSURFACE_H
