/*
 * Turns gradients and placed images into reference-counted Cairo patterns. The factories set a
 * pattern up completely before returning it, since copies of a shader share it; input they cannot
 * use gives an empty shader. Cairo has one extend mode for both axes, so an image shader also
 * remembers its tiling and size, from which the band that limits a one-way repeat is worked out
 * later.
 */
#include "render/jx_rendershader.h"

#include <cairo.h>

#include <utility>

#include "render/jx_rendersurface.h"

static_assert(sizeof(Jx_RenderMatrix) == sizeof(cairo_matrix_t));

Jx_RenderShader::Jx_RenderShader(const Jx_RenderShader& other)
    : m_pPattern(other.m_pPattern ? cairo_pattern_reference(other.m_pPattern) : nullptr),
      m_TileX(other.m_TileX),
      m_TileY(other.m_TileY),
      m_nImageWidth(other.m_nImageWidth),
      m_nImageHeight(other.m_nImageHeight) {}

Jx_RenderShader::Jx_RenderShader(Jx_RenderShader&& other) noexcept
    : m_pPattern(std::exchange(other.m_pPattern, nullptr)),
      m_TileX(other.m_TileX),
      m_TileY(other.m_TileY),
      m_nImageWidth(other.m_nImageWidth),
      m_nImageHeight(other.m_nImageHeight) {}

Jx_RenderShader& Jx_RenderShader::operator=(const Jx_RenderShader& other) {
  // The temporary takes its reference first, then the move assignment releases the old pattern.
  if (this != &other) *this = Jx_RenderShader(other);
  return *this;
}

Jx_RenderShader& Jx_RenderShader::operator=(Jx_RenderShader&& other) noexcept {
  // Moving onto itself would otherwise destroy the pattern and then keep the pointer to it.
  if (this != &other) {
    if (m_pPattern) cairo_pattern_destroy(m_pPattern);
    m_pPattern = std::exchange(other.m_pPattern, nullptr);
    m_TileX = other.m_TileX;
    m_TileY = other.m_TileY;
    m_nImageWidth = other.m_nImageWidth;
    m_nImageHeight = other.m_nImageHeight;
  }
  return *this;
}

Jx_RenderShader::~Jx_RenderShader() {
  if (m_pPattern) cairo_pattern_destroy(m_pPattern);
}

namespace {

// Splits each ARGB colour into channels from 0 to 1 without premultiplying: 0x80FF0000 gives red
// 1, green and blue 0, and alpha 128 / 255, about 0.5. Positions outside 0 to 1 move to the nearer
// end.
void AddStops(cairo_pattern_t* pattern, const Jx_Colorref* colours, const double* positions, int count) {
  for (int i = 0; i < count; ++i) {
    const Jx_Colorref c = colours[i];
    double p = positions[i];
    p = p < 0 ? 0 : (p > 1 ? 1 : p);
    // Cairo orders the stops by offset itself, keeping equal offsets in the
    // order they were added.
    cairo_pattern_add_color_stop_rgba(pattern, p, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                      (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  }
}

}  // namespace

Jx_RenderShader Jx_RenderShader::MakeLinear(double x0, double y0, double x1, double y1,
                                            const Jx_Colorref* colours, const double* positions, int count) {
  Jx_RenderShader out;
  if (count < 1 || !colours || !positions) return out;
  out.m_pPattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  AddStops(out.m_pPattern, colours, positions, count);
  cairo_pattern_set_extend(out.m_pPattern, CAIRO_EXTEND_PAD);
  return out;
}

Jx_RenderShader Jx_RenderShader::MakeRadial(double cx, double cy, double radius, const Jx_Colorref* colours,
                                            const double* positions, int count) {
  Jx_RenderShader out;
  if (count < 1 || !colours || !positions) return out;
  // Written as a negation so that a radius that is not a number lands here too. The colour taken
  // is the last in the array, whatever its position.
  if (!(radius > 0)) {
    // A circle of no size: everything lies beyond its edge.
    const Jx_Colorref c = colours[count - 1];
    out.m_pPattern = cairo_pattern_create_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                               (c & 0xFF) / 255.0, (c >> 24) / 255.0);
    return out;
  }
  out.m_pPattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  AddStops(out.m_pPattern, colours, positions, count);
  cairo_pattern_set_extend(out.m_pPattern, CAIRO_EXTEND_PAD);
  return out;
}

Jx_RenderShader Jx_RenderShader::MakeImage(const Jx_RenderSurface& image, Jx_RenderTile tileX,
                                           Jx_RenderTile tileY, Jx_RenderFilter filter,
                                           const Jx_RenderMatrix& matrix) {
  Jx_RenderShader out;
  if (image.IsEmpty()) return out;
  cairo_matrix_t m;
  // The arguments go column by column, xx and yx before xy and yy. A matrix that flattens the
  // image, such as one with xx and yx both 0, has no inverse and leaves the shader empty.
  cairo_matrix_init(&m, matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0);
  // Cairo's pattern matrix maps drawing space to image space.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return out;
  out.m_pPattern = cairo_pattern_create_for_surface(image.Native());
  cairo_pattern_set_matrix(out.m_pPattern, &m);
  cairo_pattern_set_filter(out.m_pPattern,
                           filter == Jx_RenderFilter::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_extend_t extend = CAIRO_EXTEND_NONE;
  // Repeat on either axis wins, because a repeat cannot be added afterwards while an unwanted one
  // can be cut away with the band.
  if (tileX == Jx_RenderTile::Repeat || tileY == Jx_RenderTile::Repeat)
    extend = CAIRO_EXTEND_REPEAT;
  else if (tileX == Jx_RenderTile::Clamp || tileY == Jx_RenderTile::Clamp)
    extend = CAIRO_EXTEND_PAD;
  cairo_pattern_set_extend(out.m_pPattern, extend);
  out.m_TileX = tileX;
  out.m_TileY = tileY;
  // Kept for GetDecalBand, which has no access to the image surface.
  out.m_nImageWidth = image.Width();
  out.m_nImageHeight = image.Height();
  return out;
}

bool Jx_RenderShader::GetDecalBand(Jx_RectF& band, Jx_RenderMatrix& imageToUser) const {
  // Equal tiling needs no cut. Gradients stop here as well, since both their axes keep the default
  // tiling. The two outputs stay untouched whenever the answer is false.
  if (!m_pPattern || m_TileX == m_TileY) return false;
  // Cairo extends both axes alike; the axis that must stay single is cut
  // to the image's own extent by the caller. A clamped axis next to a
  // repeated one is treated as repeated.
  const bool cutX = m_TileX == Jx_RenderTile::Decal && m_TileY == Jx_RenderTile::Repeat;
  const bool cutY = m_TileY == Jx_RenderTile::Decal && m_TileX == Jx_RenderTile::Repeat;
  if (!cutX && !cutY) return false;
  // Stands in for an unlimited length along the repeating axis. A 16 pixel wide image that repeats
  // only downwards gets a band from 0 to 16 across and from -4194304 to 4194304 down.
  constexpr double kFar = 4194304.0;
  band = cutX ? Jx_RectF{0, -kFar, double(m_nImageWidth), kFar} : Jx_RectF{-kFar, 0, kFar, double(m_nImageHeight)};
  cairo_matrix_t m;
  cairo_pattern_get_matrix(m_pPattern, &m);
  // MakeImage stored the inverse of its matrix, so inverting again gives back image space to
  // drawing space, up to rounding.
  cairo_matrix_invert(&m);
  imageToUser = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  return true;
}
