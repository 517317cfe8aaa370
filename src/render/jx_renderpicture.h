// A recorded picture: drawing captured once through a Jx_RenderCanvas made
// on it, replayed any number of times with Jx_RenderCanvas::DrawPicture.
// Copies share the recording.
//
// A picture replayed more than once onto a raster surface at whole-pixel
// positions keeps the pixels of its recording (up to a size limit) and
// later replays copy those instead of drawing every recorded call again:
// the pixels are the same ones the recording gives there. Making a canvas
// on the picture again drops them.
#ifndef JX_RENDERPICTURE_H
#define JX_RENDERPICTURE_H

#include <cstdint>

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

class Jx_RenderPicture {
 public:
  Jx_RenderPicture() = default;
  Jx_RenderPicture(const Jx_RenderPicture& other);
  Jx_RenderPicture(Jx_RenderPicture&& other) noexcept;
  Jx_RenderPicture& operator=(const Jx_RenderPicture& other);
  Jx_RenderPicture& operator=(Jx_RenderPicture&& other) noexcept;
  ~Jx_RenderPicture();

  // An empty recording whose drawing is kept inside the bounds. Empty when
  // the bounds are empty.
  static Jx_RenderPicture Record(const Jx_RectF& bounds);

  bool IsEmpty() const { return m_pSurface == nullptr; }
  Jx_RectF Bounds() const { return m_Bounds; }
  // The area the recorded drawing touches (empty when nothing was drawn).
  Jx_RectF InkBounds() const;

  // Render-internal.
  cairo_surface_t* Native() const { return m_pSurface; }
  // The recording's pixels in the recording's coordinates, made on the
  // second call (null before, for a picture too large to keep them, and
  // when making them failed). They last until DropRaster or the last copy
  // of the picture goes.
  const Jx_RenderKeptPixels* AcquireKept() const;
  // The same pixels as a Cairo image with its top-left in the recording's
  // coordinates, made on its first call. The caller owns a reference to
  // the answer.
  cairo_surface_t* AcquireRaster(int& x, int& y) const;
  // Forgets the pixels (the recording is about to change: nothing may
  // replay the picture meanwhile).
  void DropRaster() const;
  // The next replay onto a raster surface already keeps the pixels (for a
  // picture whose content was drawn before, so is known to be painted
  // again).
  void KeepRasterNow() const;
  // True while the picture keeps its pixels.
  bool HasRaster() const;
  // True once making the pixels was refused (the drawing reaches past the
  // size limit, or making them failed): every replay then draws the whole
  // recording again.
  bool RefusesRaster() const;
  // The largest number of pixels a picture keeps.
  static constexpr int64_t kMaxRasterPixels = int64_t{512} * 512;

 private:
  struct Raster;
  cairo_surface_t* m_pSurface = nullptr;
  // The kept pixels' record, owned by the recording (its user data) and
  // shared by every copy.
  Raster* m_pRaster = nullptr;
  Jx_RectF m_Bounds;
};

#endif  // JX_RENDERPICTURE_H
