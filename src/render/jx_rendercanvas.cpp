#include "render/jx_rendercanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/jx_rendercontent.h"
#include "render/jx_renderkeptpixels.h"
#include "render/jx_renderglyphrun.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_renderpicture.h"
#include "render/jx_rendershadow.h"
#include "render/jx_rendersurface.h"

namespace {

template <class Shape>
void Draw(cairo_t* cr, const Jx_RenderPaint& paint, const Shape& shape) {
  if (!cr) return;
  const bool stroke = paint.style == Jx_RenderPaint::kStroke;
  if (paint.hasShadow) JxRenderDrawShadow(cr, paint, stroke, shape);
  if (!paint.hasShadow || !paint.shadowOnly) JxRenderDrawContent(cr, paint, stroke, shape);
}

}  // namespace

Jx_RenderCanvas::Jx_RenderCanvas(const Jx_RenderSurface& target) {
  m_PixelClips.push_back({{}, false});
  if (target.IsEmpty()) return;
  cairo_surface_t* surface = target.Native();
  m_pCr = cairo_create(surface);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || !cairo_image_surface_get_data(surface))
    return;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(surface, &ox, &oy);
  if (!JxRenderUnscaled(surface) || ox != 0 || oy != 0) return;
  m_pPixels = cairo_image_surface_get_data(surface);
  m_nStride = cairo_image_surface_get_stride(surface);
  m_PixelClips.back() = {{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)}, true};
}

Jx_RenderCanvas::Jx_RenderCanvas(const Jx_RenderPicture& target) {
  m_PixelClips.push_back({{}, false});
  if (target.IsEmpty()) return;
  target.DropRaster();
  m_pCr = cairo_create(target.Native());
}

Jx_RenderCanvas::~Jx_RenderCanvas() {
  if (!m_pCr) return;
  ClearAll();
  cairo_destroy(m_pCr);
}

bool Jx_RenderCanvas::IsValid() const { return m_pCr && cairo_status(m_pCr) == CAIRO_STATUS_SUCCESS; }

void Jx_RenderCanvas::Save() {
  if (!m_pCr) return;
  cairo_save(m_pCr);
  m_PixelClips.push_back(m_PixelClips.back());
  ++m_nSaveDepth;
}

void Jx_RenderCanvas::Restore() {
  if (!m_pCr || m_nSaveDepth == 0) return;
  if (m_Ahead.pending && m_Ahead.depth == m_nSaveDepth) ClearAll();
  cairo_restore(m_pCr);
  // The level's own rounded clips go; those its context held are held
  // back again by the level below.
  for (size_t i = m_RoundClips.size(); i-- > 0;) {
    if (m_RoundClips[i].depth == m_nSaveDepth)
      m_RoundClips.erase(m_RoundClips.begin() + std::ptrdiff_t(i));
    else if (m_RoundClips[i].appliedAt == m_nSaveDepth)
      m_RoundClips[i].appliedAt = -1;
  }
  m_PixelClips.pop_back();
  --m_nSaveDepth;
}

void Jx_RenderCanvas::Translate(double dx, double dy) {
  // A distance without a value would stop all drawing on the canvas.
  if (m_pCr && std::isfinite(dx) && std::isfinite(dy)) cairo_translate(m_pCr, dx, dy);
}

void Jx_RenderCanvas::Scale(double sx, double sy) {
  // A zero scale would leave the matrix singular and stop all drawing on
  // the canvas; nothing could be seen at that scale anyway.
  if (m_pCr && sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) cairo_scale(m_pCr, sx, sy);
}

namespace {

// False for a singular matrix: it would put the context into a lasting
// error state and stop all drawing on the canvas.
bool ToInvertible(const Jx_RenderMatrix& m, cairo_matrix_t& out) {
  // Cairo inverts a scale-only matrix without looking at its values.
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v)) return false;
  cairo_matrix_init(&out, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
  cairo_matrix_t probe = out;
  return cairo_matrix_invert(&probe) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

void Jx_RenderCanvas::Concat(const Jx_RenderMatrix& m) {
  cairo_matrix_t cm;
  if (m_pCr && ToInvertible(m, cm)) cairo_transform(m_pCr, &cm);
}

void Jx_RenderCanvas::SetMatrix(const Jx_RenderMatrix& m) {
  cairo_matrix_t cm;
  if (m_pCr && ToInvertible(m, cm)) cairo_set_matrix(m_pCr, &cm);
}

Jx_RenderMatrix Jx_RenderCanvas::GetTotalMatrix() const {
  if (!m_pCr) return {};
  cairo_matrix_t cm;
  cairo_get_matrix(m_pCr, &cm);
  return {cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}

void Jx_RenderCanvas::ClipRect(const Jx_RectF& r, bool antiAlias) {
  if (!m_pCr) return;
  PixelClip& pixels = m_PixelClips.back();
  cairo_matrix_t m;
  cairo_get_matrix(m_pCr, &m);
  const bool unknown = std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom);
  // The rectangle's device edges, whole pixels only under a move.
  const double edges[4] = {r.left + m.x0, r.top + m.y0, r.left + m.x0 + std::max(0.0, r.Width()),
                           r.top + m.y0 + std::max(0.0, r.Height())};
  bool whole = JxRenderMovesOnly(m);
  for (double e : edges) whole = whole && e == std::trunc(e) && std::fabs(e) < 1e9;
  // A whole-pixel rectangle that holds the whole clip known to the pixel
  // changes nothing: the context is spared it.
  if (whole && pixels.exact && !pixels.rect.IsEmpty() && edges[0] <= pixels.rect.left &&
      edges[1] <= pixels.rect.top && edges[2] >= pixels.rect.right && edges[3] >= pixels.rect.bottom)
    return;
  const cairo_antialias_t old = cairo_get_antialias(m_pCr);
  cairo_set_antialias(m_pCr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(m_pCr);
  // A rectangle turned inside out, or one with a side without a value (which
  // would stop all drawing on the canvas), clips everything away.
  if (unknown)
    cairo_rectangle(m_pCr, 0, 0, 0, 0);
  else
    cairo_rectangle(m_pCr, r.left, r.top, std::max(0.0, r.Width()), std::max(0.0, r.Height()));
  cairo_clip(m_pCr);
  cairo_set_antialias(m_pCr, old);
  if (!pixels.exact) return;
  if (unknown) {
    pixels.rect = {};
    return;
  }
  if (!whole) {
    pixels.exact = false;
    return;
  }
  pixels.rect.left = std::max(pixels.rect.left, int32_t(edges[0]));
  pixels.rect.top = std::max(pixels.rect.top, int32_t(edges[1]));
  pixels.rect.right = std::min(pixels.rect.right, int32_t(edges[2]));
  pixels.rect.bottom = std::min(pixels.rect.bottom, int32_t(edges[3]));
}

void Jx_RenderCanvas::ClipPath(const Jx_RenderPath& path, bool antiAlias) {
  if (!m_pCr) return;
  ClipPathToContext(path, antiAlias);
  m_PixelClips.back().exact = false;
}

void Jx_RenderCanvas::ClipRoundRect(const Jx_RenderRRect& rr) {
  if (!m_pCr) return;
  cairo_matrix_t m;
  cairo_get_matrix(m_pCr, &m);
  if (!JxRenderMovesOnly(m) || rr.rect.IsEmpty()) {
    Jx_RenderPath path;
    path.AddRRect(rr);
    ClipPathToContext(path, false);
    m_PixelClips.back().exact = false;
    return;
  }
  RoundClip clip{rr, m_nSaveDepth, -1};
  double x1 = rr.rect.left, y1 = rr.rect.top, x2 = rr.rect.right, y2 = rr.rect.bottom;
  cairo_user_to_device(m_pCr, &x1, &y1);
  cairo_user_to_device(m_pCr, &x2, &y2);
  clip.rrect.rect = {x1, y1, x2, y2};
  m_RoundClips.push_back(clip);
}

void Jx_RenderCanvas::ApplyRoundClips() {
  for (RoundClip& clip : m_RoundClips) {
    if (clip.appliedAt >= 0) continue;
    cairo_matrix_t m;
    cairo_get_matrix(m_pCr, &m);
    cairo_identity_matrix(m_pCr);
    const Jx_RenderRRect& outline = clip.rrect;
    ClipShapeToContext([&outline](cairo_t* cr) { JxRenderAppendRRect(cr, outline); }, false, false);
    cairo_set_matrix(m_pCr, &m);
    clip.appliedAt = m_nSaveDepth;
  }
}

namespace {

// Whether the pixel centre (x, y) lies inside the rounded rectangle shrunk
// by a pixel: safely inside the outline however it is flattened.
bool SafelyInside(double x, double y, const Jx_RenderRRect& rr) {
  const Jx_RectF& b = rr.rect;
  if (!(x >= b.left + 1 && x <= b.right - 1 && y >= b.top + 1 && y <= b.bottom - 1)) return false;
  // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  const double cx[4] = {b.left + rr.rx[0], b.right - rr.rx[1], b.right - rr.rx[2], b.left + rr.rx[3]};
  const double cy[4] = {b.top + rr.ry[0], b.top + rr.ry[1], b.bottom - rr.ry[2], b.bottom - rr.ry[3]};
  for (int c = 0; c < 4; ++c) {
    if (rr.rx[c] <= 0 || rr.ry[c] <= 0) continue;
    const bool left = c == 0 || c == 3, top = c == 0 || c == 1;
    if ((left ? x >= cx[c] : x <= cx[c]) || (top ? y >= cy[c] : y <= cy[c])) continue;
    if (rr.rx[c] <= 1 || rr.ry[c] <= 1) return false;
    const double u = (x - cx[c]) / (rr.rx[c] - 1), v = (y - cy[c]) / (rr.ry[c] - 1);
    if (u * u + v * v > 1) return false;
  }
  return true;
}

}  // namespace

bool Jx_RenderCanvas::RoundClipsHold(double left, double top, double right, double bottom, bool applied) const {
  // The rounded rectangles are convex: the four corner pixels' centres
  // inside put every pixel between them inside.
  const double xs[2] = {left + 0.5, right - 0.5}, ys[2] = {top + 0.5, bottom - 0.5};
  for (const RoundClip& clip : m_RoundClips) {
    if (clip.appliedAt >= 0 && !applied) continue;
    for (double x : xs)
      for (double y : ys)
        if (!SafelyInside(x, y, clip.rrect)) return false;
  }
  return true;
}

void Jx_RenderCanvas::ClipPathToContext(const Jx_RenderPath& path, bool antiAlias) {
  ClipShapeToContext([&path](cairo_t* cr) { path.AppendTo(cr); }, path.IsEvenOdd(), antiAlias);
}

void Jx_RenderCanvas::ClipShapeToContext(const Jx_RenderShapeRef& shape, bool evenOdd, bool antiAlias) {
  const cairo_antialias_t old = cairo_get_antialias(m_pCr);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(m_pCr);
  cairo_set_antialias(m_pCr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(m_pCr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_new_path(m_pCr);
  shape(m_pCr);
  cairo_clip(m_pCr);
  cairo_set_antialias(m_pCr, old);
  cairo_set_fill_rule(m_pCr, rule);
}

Jx_RectF Jx_RenderCanvas::GetLocalClipBounds() {
  if (!m_pCr) return {};
  ApplyRoundClips();
  double x1, y1, x2, y2;
  cairo_clip_extents(m_pCr, &x1, &y1, &x2, &y2);
  return {x1, y1, x2, y2};
}

void Jx_RenderCanvas::ClearAhead(Jx_Colorref colour) {
  if (!m_pCr) return;
  const uint32_t alpha = colour >> 24;
  const PixelClip& clip = m_PixelClips.back();
  if (!m_pPixels || !clip.exact || !m_RoundClips.empty() || m_nSaveDepth == 0 || (alpha != 0 && alpha != 0xFF) ||
      cairo_get_group_target(m_pCr) != cairo_get_target(m_pCr)) {
    Clear(colour);
    return;
  }
  ClearAll();
  if (clip.rect.IsEmpty()) return;
  // Opaque colours are their own premultiplied pixels; wholly transparent
  // ones are all zero.
  m_Ahead = {true, m_nSaveDepth, clip.rect, alpha ? colour : 0, clip.rect.top};
}

void Jx_RenderCanvas::ClearDownTo(int bottom) {
  // A band of rows at a time: a few hundred kilobytes of a wide target.
  constexpr int kBandRows = 32;
  AheadClear& a = m_Ahead;
  if (!a.pending || bottom <= a.clearedTo) return;
  const int to = std::min(a.rect.bottom, std::max(bottom, a.clearedTo + kBandRows));
  cairo_surface_t* target = cairo_get_target(m_pCr);
  cairo_surface_flush(target);
  const uint8_t byte = uint8_t(a.pixel);
  if (a.pixel == byte * 0x01010101u && a.rect.left == 0 && int64_t{a.rect.right} * 4 == m_nStride) {
    // Whole rows of one byte (white, transparent): one block.
    std::memset(m_pPixels + int64_t{a.clearedTo} * m_nStride, byte, size_t(to - a.clearedTo) * size_t(m_nStride));
  } else {
    for (int y = a.clearedTo; y < to; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(m_pPixels + int64_t{y} * m_nStride);
      std::fill(row + a.rect.left, row + a.rect.right, a.pixel);
    }
  }
  cairo_surface_mark_dirty_rectangle(target, a.rect.left, a.clearedTo, a.rect.Width(), to - a.clearedTo);
  a.clearedTo = to;
  if (to >= a.rect.bottom) a.pending = false;
}

void Jx_RenderCanvas::ClearWithinClip() {
  if (!m_Ahead.pending) return;
  const PixelClip& clip = m_PixelClips.back();
  if (clip.exact) {
    ClearDownTo(clip.rect.bottom);
    return;
  }
  // Nothing drawn reaches past the clip's extents.
  double b[4];
  JxRenderClipDeviceBounds(m_pCr, b);
  const double bottom = b[3];
  if (std::isfinite(bottom) && bottom < 1e9)
    ClearDownTo(int(std::ceil(bottom)));
  else
    ClearAll();
}

void Jx_RenderCanvas::Clear(Jx_Colorref colour) {
  if (!m_pCr) return;
  ClearWithinClip();
  ApplyRoundClips();
  cairo_save(m_pCr);
  JxRenderSetColour(m_pCr, colour);
  cairo_set_operator(m_pCr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(m_pCr);
  cairo_restore(m_pCr);
}

void Jx_RenderCanvas::DrawRect(const Jx_RectF& r, const Jx_RenderPaint& paint) {
  if (m_pCr) {
    ClearWithinClip();
    ApplyRoundClips();
  }
  Draw(m_pCr, paint, [&r](cairo_t* cr) { cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height()); });
}

bool Jx_RenderCanvas::FillHeldBackRoundClip(const Jx_RenderPaint& paint) {
  if (!m_pCr || m_RoundClips.size() != 1 || m_RoundClips[0].appliedAt >= 0 || !m_PixelClips.back().exact ||
      paint.style != Jx_RenderPaint::kFill || !paint.shader.IsEmpty() || paint.hasShadow ||
      paint.blendMode != Jx_RenderPaint::kBlendSrcOver)
    return false;
  // The clip's bounds, which the fill would cover, are whole device
  // pixels under a move alone.
  cairo_matrix_t m;
  cairo_get_matrix(m_pCr, &m);
  if (!JxRenderMovesOnly(m)) return false;
  ClearWithinClip();
  // The outline in device pixels, without anti-aliasing, as the clip would
  // have been given.
  cairo_identity_matrix(m_pCr);
  Jx_RenderPaint sharp = paint;
  sharp.antiAlias = false;
  const Jx_RenderRRect& outline = m_RoundClips[0].rrect;
  JxRenderDrawContent(m_pCr, sharp, false, [&outline](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    JxRenderAppendRRect(cr, outline);
  });
  cairo_set_matrix(m_pCr, &m);
  return true;
}

void Jx_RenderCanvas::DrawPath(const Jx_RenderPath& path, const Jx_RenderPaint& paint) {
  if (!m_pCr) return;
  ClearWithinClip();
  ApplyRoundClips();
  // Every drawing step saves and restores the context, so the fill rule
  // set here lasts for this path only.
  Draw(m_pCr, paint, [&path](cairo_t* cr) {
    cairo_set_fill_rule(cr, path.IsEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    path.AppendTo(cr);
  });
}

void Jx_RenderCanvas::DrawRRectRing(const Jx_RenderRRect& outer, const Jx_RenderRRect* inner,
                                    const Jx_RenderPaint& paint) {
  if (!m_pCr) return;
  ClearWithinClip();
  ApplyRoundClips();
  Draw(m_pCr, paint, [&outer, inner](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    JxRenderAppendRRect(cr, outer);
    if (inner) JxRenderAppendRRect(cr, *inner);
  });
}

bool Jx_RenderCanvas::DrawShadowBeside(const Jx_RenderPath& path, const Jx_RenderPaint& paint,
                                       const Jx_RectF* area) {
  if (!m_pCr) return true;
  ClearWithinClip();
  ApplyRoundClips();
  return JxRenderDrawShadowBeside(m_pCr, paint, [&path](cairo_t* cr) {
    cairo_set_fill_rule(cr, path.IsEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    path.AppendTo(cr);
  }, area);
}

void Jx_RenderCanvas::DrawLine(double x0, double y0, double x1, double y1, const Jx_RenderPaint& paint) {
  if (m_pCr) {
    ClearWithinClip();
    ApplyRoundClips();
  }
  Jx_RenderPaint p = paint;
  p.style = Jx_RenderPaint::kStroke;
  Draw(m_pCr, p, [=](cairo_t* cr) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  });
}

void Jx_RenderCanvas::DrawPoint(double x, double y, const Jx_RenderPaint& paint) {
  if (!m_pCr) return;
  ClearWithinClip();
  ApplyRoundClips();
  double w = paint.strokeWidth;
  if (w <= 0) {
    double ux = 1, uy = 1;
    cairo_device_to_user_distance(m_pCr, &ux, &uy);
    w = (std::fabs(ux) + std::fabs(uy)) / 2;
  }
  Jx_RenderPaint p = paint;
  p.style = Jx_RenderPaint::kFill;
  const bool round = paint.cap == Jx_RenderPaint::kRoundCap;
  // Cairo does not finish flattening a circle of endless size, or one far
  // beyond any surface: such a point draws nothing.
  if (round && !(w <= 2e15 && std::isfinite(x) && std::isfinite(y))) return;
  Draw(m_pCr, p, [=](cairo_t* cr) {
    if (round)
      cairo_arc(cr, x, y, w / 2, 0, 2 * std::numbers::pi);
    else
      cairo_rectangle(cr, x - w / 2, y - w / 2, w, w);
  });
}

void Jx_RenderCanvas::DrawImageRect(const Jx_RenderSurface& image, const Jx_RectF& source,
                                    const Jx_RectF& destination, Jx_RenderFilter filter,
                                    const Jx_RenderPaint& paint) {
  if (!m_pCr || image.IsEmpty() || destination.IsEmpty()) return;
  if (m_Ahead.pending) {
    // Drawing reaches no further down than its destination (moved to the
    // device) unless it casts a shadow or its operator reaches the whole
    // clip.
    cairo_matrix_t m;
    cairo_get_matrix(m_pCr, &m);
    const double bottom = destination.bottom + m.y0;
    const bool moved = JxRenderMovesOnly(m) && std::fabs(bottom) < 1e9;
    if (!moved || paint.hasShadow || JxRenderIsUnboundedOperator(JxRenderOperatorFor(paint.blendMode)))
      ClearWithinClip();
    else
      ClearDownTo(int(std::ceil(bottom)));
  }
  ApplyRoundClips();
  // A rectangle side without a value, or an endless one, would leave the
  // image's matrix singular and stop all drawing on the canvas.
  for (double v : {source.left, source.top, source.right, source.bottom, destination.left, destination.top,
                   destination.right, destination.bottom})
    if (!std::isfinite(v)) return;
  // Sampling stays inside the source part: it becomes an image of its own
  // whose edges continue outwards.
  Jx_RectF src = source;
  src.left = std::max(0.0, src.left);
  src.top = std::max(0.0, src.top);
  src.right = std::min(double(image.Width()), src.right);
  src.bottom = std::min(double(image.Height()), src.bottom);
  if (src.IsEmpty()) return;
  Jx_RenderSurface part = image;
  if (src.left != 0 || src.top != 0 || src.right != image.Width() || src.bottom != image.Height())
    part = Jx_RenderSurface::Adopt(
        cairo_surface_create_for_rectangle(image.Native(), src.left, src.top, src.Width(), src.Height()));
  Jx_RenderMatrix m;
  m.xx = destination.Width() / src.Width();
  m.yy = destination.Height() / src.Height();
  m.x0 = destination.left;
  m.y0 = destination.top;
  Jx_RenderPaint p = paint;
  p.style = Jx_RenderPaint::kFill;
  p.stampDiameter = 0;
  p.shader = Jx_RenderShader::MakeImage(part, Jx_RenderTile::Clamp, Jx_RenderTile::Clamp, filter, m);
  if (p.shader.IsEmpty()) return;
  Draw(m_pCr, p, [&destination](cairo_t* cr) {
    cairo_rectangle(cr, destination.left, destination.top, destination.Width(), destination.Height());
  });
}

namespace {

// True when the picture's pixels stand for its recording here: drawing
// over a raster surface with a plain whole-pixel translation. A recording
// target keeps the recording; scales, rotations and sub-pixel positions
// sample it differently; other operators reach past what was drawn.
bool RasterFits(cairo_t* cr) {
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || !JxRenderUnscaled(target))
    return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (!JxRenderMovesOnly(m)) return false;
  double dx = 0, dy = 0;
  cairo_user_to_device(cr, &dx, &dy);
  return dx == std::trunc(dx) && dy == std::trunc(dy) && std::fabs(dx) < 1e9 && std::fabs(dy) < 1e9;
}

}  // namespace

bool Jx_RenderCanvas::DrawsPicturesAsPixels() const { return m_pCr && RasterFits(m_pCr); }

void Jx_RenderCanvas::ScaleToDevice(double ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio)) return;
  m_dDeviceRatio = ratio;
  Scale(ratio, ratio);
}

bool Jx_RenderCanvas::DrawsScaledOnPixels() const {
  if (!m_pCr || m_dDeviceRatio == 1.0) return false;
  cairo_surface_t* target = cairo_get_group_target(m_pCr);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || !JxRenderUnscaled(target)) return false;
  cairo_matrix_t m;
  cairo_get_matrix(m_pCr, &m);
  return m.xx == m_dDeviceRatio && m.yy == m_dDeviceRatio && m.xy == 0 && m.yx == 0;
}

bool Jx_RenderCanvas::DrawKeptPixels(const Jx_RenderKeptPixels& kept, double x, double y) {
  const PixelClip& clip = m_PixelClips.back();
  if (!m_pPixels || !clip.exact || !(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) return false;
  cairo_surface_t* target = cairo_get_target(m_pCr);
  if (cairo_get_group_target(m_pCr) != target) return false;
  const Jx_Rect size = kept.Bounds();
  const int ix = int(x), iy = int(y);
  const Jx_Rect part{std::max(ix, clip.rect.left), std::max(iy, clip.rect.top),
                     std::min(ix + size.Width(), clip.rect.right), std::min(iy + size.Height(), clip.rect.bottom)};
  if (part.IsEmpty()) return true;
  // A rounded clip, given to the context or not, cuts none of the pixels
  // that lie safely inside it.
  if (!RoundClipsHold(part.left, part.top, part.right, part.bottom, true)) return false;
  ClearDownTo(part.bottom);
  cairo_surface_flush(target);
  kept.DrawOver(m_pPixels, m_nStride, ix, iy, part);
  cairo_surface_mark_dirty_rectangle(target, part.left, part.top, part.Width(), part.Height());
  return true;
}

bool Jx_RenderCanvas::CopyPixels(const Jx_Rect& device, Jx_RenderSurface& into) {
  if (!m_pPixels || device.IsEmpty() || into.Width() < device.Width() || into.Height() < device.Height())
    return false;
  cairo_surface_t* target = cairo_get_target(m_pCr);
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  if (device.left < 0 || device.top < 0 || device.right > width || device.bottom > height) return false;
  ClearAll();
  cairo_surface_flush(target);
  uint8_t* dst = into.LockPixels();
  if (!dst) return false;
  for (int y = 0; y < device.Height(); ++y)
    std::memcpy(dst + int64_t{y} * into.Stride(), m_pPixels + int64_t{device.top + y} * m_nStride + int64_t{device.left} * 4,
                size_t(device.Width()) * 4);
  into.UnlockPixels();
  return true;
}

bool Jx_RenderCanvas::PutPixels(const Jx_RenderSurface& image, int x, int y) {
  const PixelClip& clip = m_PixelClips.back();
  if (!m_pPixels || !clip.exact || image.IsEmpty()) return false;
  cairo_surface_t* target = cairo_get_target(m_pCr);
  if (cairo_get_group_target(m_pCr) != target) return false;
  const Jx_Rect part{std::max(x, clip.rect.left), std::max(y, clip.rect.top),
                     int(std::min(int64_t{x} + image.Width(), int64_t{clip.rect.right})),
                     int(std::min(int64_t{y} + image.Height(), int64_t{clip.rect.bottom}))};
  if (part.IsEmpty()) return true;
  // A rounded clip cuts pixels that a plain copy would not.
  if (!RoundClipsHold(part.left, part.top, part.right, part.bottom, true)) return false;
  ClearDownTo(part.bottom);
  cairo_surface_flush(target);
  cairo_surface_t* source = image.Native();
  cairo_surface_flush(source);
  const uint8_t* src = cairo_image_surface_get_data(source);
  const int stride = cairo_image_surface_get_stride(source);
  for (int row = part.top; row < part.bottom; ++row)
    std::memcpy(m_pPixels + int64_t{row} * m_nStride + int64_t{part.left} * 4,
                src + int64_t{row - y} * stride + int64_t{part.left - x} * 4, size_t(part.Width()) * 4);
  cairo_surface_mark_dirty_rectangle(target, part.left, part.top, part.Width(), part.Height());
  return true;
}

void Jx_RenderCanvas::DrawPicture(const Jx_RenderPicture& picture) {
  if (!m_pCr || picture.IsEmpty()) return;
  if (RasterFits(m_pCr)) {
    if (const Jx_RenderKeptPixels* kept = picture.AcquireKept()) {
      const Jx_Rect bounds = kept->Bounds();
      double dx = bounds.left, dy = bounds.top;
      cairo_user_to_device(m_pCr, &dx, &dy);
      if (DrawKeptPixels(*kept, dx, dy)) return;
      ClearWithinClip();
      int x = 0, y = 0;
      if (cairo_surface_t* raster = picture.AcquireRaster(x, y)) {
        // Pixels inside every held-back rounded clip need none of them.
        if (!RoundClipsHold(dx, dy, dx + bounds.Width(), dy + bounds.Height())) ApplyRoundClips();
        cairo_save(m_pCr);
        cairo_set_source_surface(m_pCr, raster, x, y);
        cairo_paint(m_pCr);
        cairo_restore(m_pCr);
        cairo_surface_destroy(raster);
        return;
      }
    }
  }
  ClearWithinClip();
  ApplyRoundClips();
  cairo_save(m_pCr);
  cairo_set_source_surface(m_pCr, picture.Native(), 0, 0);
  cairo_paint(m_pCr);
  cairo_restore(m_pCr);
}

void Jx_RenderCanvas::DrawGlyphRuns(const Jx_RenderGlyphRun* const* runs, int count, double x, double y,
                                    const Jx_RenderPaint& paint) {
  if (!m_pCr || !runs || count <= 0 || !std::isfinite(x) || !std::isfinite(y)) return;
  ClearWithinClip();
  const cairo_operator_t op = JxRenderOperatorFor(paint.blendMode);
  const bool plain = paint.style == Jx_RenderPaint::kFill && paint.shader.IsEmpty() && !paint.hasShadow &&
                     !JxRenderIsUnboundedOperator(op);
  if (!plain) {
    Jx_RenderPath path;
    for (int i = 0; i < count; ++i)
      if (runs[i]) path.AddGlyphRun(*runs[i], x, y);
    Jx_RenderPaint smooth = paint;
    smooth.antiAlias = true;
    if (!path.IsEmpty()) DrawPath(path, smooth);
    return;
  }
  cairo_save(m_pCr);
  if (HoldsRoundClipsBack()) {
    // Glyphs lying safely inside every held-back rounded clip are drawn
    // without them: a shaped clip would have the glyphs composited through
    // a mask of its own.
    double b[4];
    JxRenderGlyphRunsDeviceBounds(m_pCr, runs, count, x, y, b);
    if (b[2] > b[0] && !RoundClipsHold(b[0], b[1], b[2], b[3])) {
      cairo_restore(m_pCr);
      ApplyRoundClips();
      cairo_save(m_pCr);
    }
  }
  JxRenderSetColour(m_pCr, paint.colour);
  cairo_set_operator(m_pCr, op);
  JxRenderShowGlyphRuns(m_pCr, runs, count, x, y);
  cairo_restore(m_pCr);
}
