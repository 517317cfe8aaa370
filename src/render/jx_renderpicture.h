// A recorded picture: drawing captured once through a Jx_RenderCanvas made
// on it, replayed any number of times with Jx_RenderCanvas::DrawPicture.
// Copies share the recording.
#ifndef JX_RENDERPICTURE_H
#define JX_RENDERPICTURE_H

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

 private:
  cairo_surface_t* m_pSurface = nullptr;
  Jx_RectF m_Bounds;
};

#endif  // JX_RENDERPICTURE_H
