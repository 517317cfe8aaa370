#include "render/jx_renderpicture.h"

#include <cairo.h>

#include <utility>

Jx_RenderPicture::Jx_RenderPicture(const Jx_RenderPicture& other)
    : m_pSurface(other.m_pSurface ? cairo_surface_reference(other.m_pSurface) : nullptr),
      m_Bounds(other.m_Bounds) {}

Jx_RenderPicture::Jx_RenderPicture(Jx_RenderPicture&& other) noexcept
    : m_pSurface(std::exchange(other.m_pSurface, nullptr)), m_Bounds(other.m_Bounds) {}

Jx_RenderPicture& Jx_RenderPicture::operator=(const Jx_RenderPicture& other) {
  if (this != &other) *this = Jx_RenderPicture(other);
  return *this;
}

Jx_RenderPicture& Jx_RenderPicture::operator=(Jx_RenderPicture&& other) noexcept {
  if (this != &other) {
    if (m_pSurface) cairo_surface_destroy(m_pSurface);
    m_pSurface = std::exchange(other.m_pSurface, nullptr);
    m_Bounds = other.m_Bounds;
  }
  return *this;
}

Jx_RenderPicture::~Jx_RenderPicture() {
  if (m_pSurface) cairo_surface_destroy(m_pSurface);
}

Jx_RenderPicture Jx_RenderPicture::Record(const Jx_RectF& bounds) {
  Jx_RenderPicture out;
  if (bounds.IsEmpty()) return out;
  const cairo_rectangle_t extents = {bounds.left, bounds.top, bounds.Width(), bounds.Height()};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return out;
  }
  out.m_pSurface = surface;
  out.m_Bounds = bounds;
  return out;
}

Jx_RectF Jx_RenderPicture::InkBounds() const {
  if (!m_pSurface) return {};
  double x, y, w, h;
  cairo_recording_surface_ink_extents(m_pSurface, &x, &y, &w, &h);
  return {x, y, x + w, y + h};
}
