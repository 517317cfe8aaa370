#include "render/jx_rendercanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jx_memalloc.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_renderpicture.h"
#include "render/jx_rendersurface.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Limits the work of one stamped stroke.
constexpr int kMaxStamps = 1 << 20;

void SetColour(cairo_t* cr, Jx_Colorref c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

cairo_operator_t OperatorFor(int blendMode) {
  static const cairo_operator_t kMap[] = {
      CAIRO_OPERATOR_CLEAR,       CAIRO_OPERATOR_SOURCE,     CAIRO_OPERATOR_DEST,
      CAIRO_OPERATOR_OVER,        CAIRO_OPERATOR_DEST_OVER,  CAIRO_OPERATOR_IN,
      CAIRO_OPERATOR_DEST_IN,     CAIRO_OPERATOR_OUT,        CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_ATOP,        CAIRO_OPERATOR_DEST_ATOP,  CAIRO_OPERATOR_XOR,
      CAIRO_OPERATOR_ADD,
      // Modulate multiplies every channel; multiply is the nearest operator.
      CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,     CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,    CAIRO_OPERATOR_COLOR_DODGE,
      CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_HARD_LIGHT, CAIRO_OPERATOR_SOFT_LIGHT,
      CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,  CAIRO_OPERATOR_MULTIPLY,
      CAIRO_OPERATOR_HSL_HUE,     CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY,
  };
  if (blendMode < 0 || blendMode >= int(sizeof(kMap) / sizeof(kMap[0]))) return CAIRO_OPERATOR_OVER;
  return kMap[blendMode];
}

// Operators that Cairo applies to the whole clip rather than only where the
// shape lies; drawing with them is confined to the shape by clipping.
bool IsUnbounded(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_CLEAR || op == CAIRO_OPERATOR_SOURCE || op == CAIRO_OPERATOR_IN ||
         op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN || op == CAIRO_OPERATOR_DEST_ATOP;
}

void ApplyStroke(cairo_t* cr, const Jx_RenderPaint& paint) {
  double width = paint.strokeWidth;
  if (width <= 0) {
    // Hairline: one device pixel whatever the matrix.
    double ux = 1, uy = 1;
    cairo_device_to_user_distance(cr, &ux, &uy);
    width = (std::fabs(ux) + std::fabs(uy)) / 2;
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, paint.cap == Jx_RenderPaint::kRoundCap    ? CAIRO_LINE_CAP_ROUND
                         : paint.cap == Jx_RenderPaint::kSquareCap ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, paint.join == Jx_RenderPaint::kRoundJoin   ? CAIRO_LINE_JOIN_ROUND
                          : paint.join == Jx_RenderPaint::kBevelJoin ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, paint.miterLimit);
  // Lengths below 0 or without a value would put the context into a lasting
  // error state: such a pattern, like one without an "on" length, strokes
  // solid.
  const int n = std::clamp(paint.dashCount, 0, 8);
  bool anyOn = false, usable = std::isfinite(paint.dashPhase);
  for (int i = 0; i < n; ++i) {
    anyOn = anyOn || paint.dashes[i] > 0;
    usable = usable && std::isfinite(paint.dashes[i]) && paint.dashes[i] >= 0;
  }
  const bool dashed = anyOn && usable;
  cairo_set_dash(cr, dashed ? paint.dashes : nullptr, dashed ? n : 0, dashed ? paint.dashPhase : 0);
}

// Replaces the current path by circles of the diameter, one every `advance`
// along each contour, the top-left of each circle's square on the contour.
void ReplaceWithStamps(cairo_t* cr, double diameter, double advance) {
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  // Cairo does not finish flattening circles of endless size, or far beyond
  // any surface: such stamps draw nothing.
  if (flat->status != CAIRO_STATUS_SUCCESS || !(diameter <= 2e15)) {
    cairo_path_destroy(flat);
    return;
  }
  const double r = diameter / 2;
  double sx = 0, sy = 0, px = 0, py = 0, travelled = 0, next = 0;
  int stamps = 0;
  auto segment = [&](double qx, double qy) {
    const double len = std::hypot(qx - px, qy - py);
    while (len > 0 && next < travelled + len && stamps < kMaxStamps) {
      const double t = (next - travelled) / len;
      const double x = px + t * (qx - px), y = py + t * (qy - py);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + r, y + r, r, 0, 2 * kPi);
      next += advance;
      ++stamps;
    }
    travelled += len;
    px = qx;
    py = qy;
  };
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        sx = px = d[1].point.x;
        sy = py = d[1].point.y;
        travelled = next = 0;
        break;
      case CAIRO_PATH_LINE_TO:
        segment(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        segment(sx, sy);
        break;
      default:
        break;
    }
  }
  cairo_path_destroy(flat);
}

template <class Shape>
void DrawContent(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Shape& shape) {
  cairo_save(cr);
  cairo_set_antialias(cr, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  if (stroke) ApplyStroke(cr, paint);
  shape(cr);
  if (stroke && paint.stampDiameter > 0 && paint.stampAdvance > 0) {
    ReplaceWithStamps(cr, paint.stampDiameter, paint.stampAdvance);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    stroke = false;
  }

  double alpha = 1;
  if (!paint.shader.IsEmpty()) {
    Jx_RectF band;
    Jx_RenderMatrix m;
    if (paint.shader.GetDecalBand(band, m)) {
      cairo_path_t* saved = cairo_copy_path(cr);
      cairo_new_path(cr);
      cairo_matrix_t current, toUser;
      cairo_get_matrix(cr, &current);
      cairo_matrix_init(&toUser, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
      cairo_transform(cr, &toUser);
      cairo_rectangle(cr, band.left, band.top, band.Width(), band.Height());
      cairo_set_matrix(cr, &current);
      const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
      cairo_set_fill_rule(cr, rule);
      cairo_append_path(cr, saved);
      cairo_path_destroy(saved);
    }
    cairo_set_source(cr, paint.shader.Native());
    alpha = (paint.colour >> 24) / 255.0;
  } else {
    SetColour(cr, paint.colour);
  }
  const cairo_operator_t op = OperatorFor(paint.blendMode);
  cairo_set_operator(cr, op);
  const bool unbounded = IsUnbounded(op);

  if (!stroke) {
    if (alpha >= 1 && !unbounded) {
      cairo_fill(cr);
    } else {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
  } else if (alpha >= 1 && !unbounded) {
    cairo_stroke(cr);
  } else {
    cairo_path_t* saved = cairo_copy_path(cr);
    if (unbounded) {
      double x1, y1, x2, y2;
      cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
      cairo_new_path(cr);
      cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
      cairo_clip(cr);
    }
    cairo_new_path(cr);
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_append_path(cr, saved);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_path_destroy(saved);
  }
  cairo_restore(cr);
}

// One box average along a line of n values: out[i] is the mean of
// in[i - lo .. i - lo + size - 1], zero outside the line.
void BoxLine(const float* in, float* out, int n, int size, int lo) {
  double sum = 0;
  for (int k = -lo; k < size - lo; ++k)
    if (k >= 0 && k < n) sum += in[k];
  for (int i = 0; i < n; ++i) {
    out[i] = float(sum / size);
    const int add = i - lo + size, drop = i - lo;
    if (add >= 0 && add < n) sum += in[add];
    if (drop >= 0 && drop < n) sum -= in[drop];
  }
}

// A Gaussian of the sigma along a line, as three box averages (within a few
// percent of the exact curve, at a cost that does not grow with the sigma):
// boxes of d = 3 sigma sqrt(2 pi) / 4, centred, or for an even d two shifted
// by half a pixel either way and one of d + 1. Reads `a`, leaves the result
// in `b`.
void BoxGaussianLine(float* a, float* b, int n, double sigma) {
  const int d = std::max(1, static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * kPi) / 4 + 0.5)));
  BoxLine(a, b, n, d, d / 2);
  BoxLine(b, a, n, d, d % 2 ? d / 2 : d / 2 - 1);
  BoxLine(a, b, n, d % 2 ? d : d + 1, d / 2);
}

// Wide blurs: the box form, one row and then one column at a time.
void BoxBlurAlpha(uint8_t* data, int width, int height, int stride, double sigma, uint8_t* scratch) {
  const int longest = std::max(width, height);
  float* a = static_cast<float*>(_JxMemAlloc(sizeof(float) * uint64_t(longest)));
  float* b = static_cast<float*>(_JxMemAlloc(sizeof(float) * uint64_t(longest)));
  if (a && b) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = data + int64_t{y} * stride;
      for (int x = 0; x < width; ++x) a[x] = in[x];
      BoxGaussianLine(a, b, width, sigma);
      uint8_t* out = scratch + int64_t{y} * width;
      for (int x = 0; x < width; ++x) out[x] = uint8_t(std::min(255.0f, b[x] + 0.5f));
    }
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) a[y] = scratch[int64_t{y} * width + x];
      BoxGaussianLine(a, b, height, sigma);
      for (int y = 0; y < height; ++y) data[int64_t{y} * stride + x] = uint8_t(std::min(255.0f, b[y] + 0.5f));
    }
  }
  _JxMemFree(a);
  _JxMemFree(b);
}

// Separable Gaussian blur of an 8-bit alpha plane, zero outside.
void BlurAlpha(uint8_t* data, int width, int height, int stride, double sigma) {
  if (!(sigma > 0)) return;
  // Narrow blurs take the exact kernel; past this the kernel's cost grows
  // with the sigma and the box form takes over.
  constexpr int kLargestExactRadius = 32;
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  if (radius > kLargestExactRadius) {
    uint8_t* scratch = static_cast<uint8_t*>(_JxMemAlloc(uint64_t(width) * height));
    if (scratch) BoxBlurAlpha(data, width, height, stride, sigma, scratch);
    _JxMemFree(scratch);
    return;
  }
  const int taps = 2 * radius + 1;
  float* kernel = static_cast<float*>(_JxMemAlloc(sizeof(float) * taps));
  uint8_t* scratch = static_cast<uint8_t*>(_JxMemAlloc(uint64_t(width) * height));
  if (!kernel || !scratch) {
    _JxMemFree(kernel);
    _JxMemFree(scratch);
    return;
  }
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (int i = 0; i < taps; ++i) kernel[i] = float(kernel[i] / sum);

  for (int y = 0; y < height; ++y) {
    const uint8_t* in = data + int64_t{y} * stride;
    uint8_t* out = scratch + int64_t{y} * width;
    for (int x = 0; x < width; ++x) {
      const int lo = std::max(0, x - radius), hi = std::min(width - 1, x + radius);
      float v = 0;
      for (int k = lo; k <= hi; ++k) v += kernel[k - x + radius] * in[k];
      out[x] = uint8_t(std::min(255.0f, v + 0.5f));
    }
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const int lo = std::max(0, y - radius), hi = std::min(height - 1, y + radius);
      float v = 0;
      for (int k = lo; k <= hi; ++k) v += kernel[k - y + radius] * scratch[int64_t{k} * width + x];
      data[int64_t{y} * stride + x] = uint8_t(std::min(255.0f, v + 0.5f));
    }
  }
  _JxMemFree(kernel);
  _JxMemFree(scratch);
}

// Device-space bounds of four user-space corners.
void DeviceBounds(cairo_t* cr, double x1, double y1, double x2, double y2, double out[4]) {
  double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
  out[0] = out[1] = HUGE_VAL;
  out[2] = out[3] = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    out[0] = std::min(out[0], xs[i]);
    out[1] = std::min(out[1], ys[i]);
    out[2] = std::max(out[2], xs[i]);
    out[3] = std::max(out[3], ys[i]);
  }
}

// Draws the blurred, tinted and offset copy of what DrawContent would draw.
template <class Shape>
void DrawShadow(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Shape& shape) {
  double ex1, ey1, ex2, ey2;
  cairo_save(cr);
  cairo_new_path(cr);
  if (stroke) ApplyStroke(cr, paint);
  shape(cr);
  if (stroke)
    cairo_stroke_extents(cr, &ex1, &ey1, &ex2, &ey2);
  else
    cairo_fill_extents(cr, &ex1, &ey1, &ex2, &ey2);
  cairo_new_path(cr);
  cairo_restore(cr);
  if (stroke && paint.stampDiameter > 0) {
    ex2 += paint.stampDiameter;
    ey2 += paint.stampDiameter;
  }
  if (ex2 <= ex1 || ey2 <= ey1) return;

  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  // Past this a shadow is a faint wash whatever its sigma; the cap bounds
  // the work a script can ask for.
  constexpr double kLargestSigma = 256;
  const double sigma = std::min(paint.shadowSigma * scale, kLargestSigma);
  double offx = paint.shadowDx, offy = paint.shadowDy;
  cairo_user_to_device_distance(cr, &offx, &offy);
  const double margin = std::ceil(3 * sigma) + 1;

  double content[4], clip[4];
  DeviceBounds(cr, ex1, ey1, ex2, ey2, content);
  double cx1, cy1, cx2, cy2;
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  DeviceBounds(cr, cx1, cy1, cx2, cy2, clip);
  // Only the part of the shadow that can land inside the clip is made.
  const double x0 = std::floor(std::max(content[0] - margin, clip[0] - offx - margin));
  const double y0 = std::floor(std::max(content[1] - margin, clip[1] - offy - margin));
  const double x1 = std::ceil(std::min(content[2] + margin, clip[2] - offx + margin));
  const double y1 = std::ceil(std::min(content[3] + margin, clip[3] - offy + margin));
  if (!(x1 > x0 && y1 > y0) || x1 - x0 > 32767 || y1 - y0 > 32767) return;
  const int w = int(x1 - x0), h = int(y1 - y0);

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* mcr = cairo_create(mask);
  cairo_translate(mcr, -x0, -y0);
  cairo_transform(mcr, &m);
  Jx_RenderPaint content_paint = paint;
  content_paint.hasShadow = false;
  content_paint.blendMode = Jx_RenderPaint::kBlendSrcOver;
  DrawContent(mcr, content_paint, stroke, shape);
  cairo_destroy(mcr);
  cairo_surface_flush(mask);
  BlurAlpha(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), sigma);
  cairo_surface_mark_dirty(mask);

  cairo_save(cr);
  cairo_identity_matrix(cr);
  SetColour(cr, paint.shadowColour);
  cairo_set_operator(cr, OperatorFor(paint.blendMode));
  cairo_mask_surface(cr, mask, x0 + offx, y0 + offy);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

template <class Shape>
void Draw(cairo_t* cr, const Jx_RenderPaint& paint, const Shape& shape) {
  if (!cr) return;
  const bool stroke = paint.style == Jx_RenderPaint::kStroke;
  if (paint.hasShadow) DrawShadow(cr, paint, stroke, shape);
  DrawContent(cr, paint, stroke, shape);
}

}  // namespace

Jx_RenderCanvas::Jx_RenderCanvas(const Jx_RenderSurface& target) {
  if (!target.IsEmpty()) m_pCr = cairo_create(target.Native());
}

Jx_RenderCanvas::Jx_RenderCanvas(const Jx_RenderPicture& target) {
  if (!target.IsEmpty()) m_pCr = cairo_create(target.Native());
}

Jx_RenderCanvas::~Jx_RenderCanvas() {
  if (m_pCr) cairo_destroy(m_pCr);
}

bool Jx_RenderCanvas::IsValid() const { return m_pCr && cairo_status(m_pCr) == CAIRO_STATUS_SUCCESS; }

void Jx_RenderCanvas::Save() {
  if (!m_pCr) return;
  cairo_save(m_pCr);
  ++m_nSaveDepth;
}

void Jx_RenderCanvas::Restore() {
  if (!m_pCr || m_nSaveDepth == 0) return;
  cairo_restore(m_pCr);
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
  const cairo_antialias_t old = cairo_get_antialias(m_pCr);
  cairo_set_antialias(m_pCr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(m_pCr);
  // A rectangle turned inside out, or one with a side without a value (which
  // would stop all drawing on the canvas), clips everything away.
  if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom))
    cairo_rectangle(m_pCr, 0, 0, 0, 0);
  else
    cairo_rectangle(m_pCr, r.left, r.top, std::max(0.0, r.Width()), std::max(0.0, r.Height()));
  cairo_clip(m_pCr);
  cairo_set_antialias(m_pCr, old);
}

void Jx_RenderCanvas::ClipPath(const Jx_RenderPath& path, bool antiAlias) {
  if (!m_pCr) return;
  const cairo_antialias_t old = cairo_get_antialias(m_pCr);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(m_pCr);
  cairo_set_antialias(m_pCr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(m_pCr, path.IsEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_new_path(m_pCr);
  path.AppendTo(m_pCr);
  cairo_clip(m_pCr);
  cairo_set_antialias(m_pCr, old);
  cairo_set_fill_rule(m_pCr, rule);
}

Jx_RectF Jx_RenderCanvas::GetLocalClipBounds() const {
  if (!m_pCr) return {};
  double x1, y1, x2, y2;
  cairo_clip_extents(m_pCr, &x1, &y1, &x2, &y2);
  return {x1, y1, x2, y2};
}

void Jx_RenderCanvas::Clear(Jx_Colorref colour) {
  if (!m_pCr) return;
  cairo_save(m_pCr);
  SetColour(m_pCr, colour);
  cairo_set_operator(m_pCr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(m_pCr);
  cairo_restore(m_pCr);
}

void Jx_RenderCanvas::DrawRect(const Jx_RectF& r, const Jx_RenderPaint& paint) {
  Draw(m_pCr, paint, [&r](cairo_t* cr) { cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height()); });
}

void Jx_RenderCanvas::DrawPath(const Jx_RenderPath& path, const Jx_RenderPaint& paint) {
  if (!m_pCr) return;
  // Every drawing step saves and restores the context, so the fill rule
  // set here lasts for this path only.
  Draw(m_pCr, paint, [&path](cairo_t* cr) {
    cairo_set_fill_rule(cr, path.IsEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    path.AppendTo(cr);
  });
}

void Jx_RenderCanvas::DrawLine(double x0, double y0, double x1, double y1, const Jx_RenderPaint& paint) {
  Jx_RenderPaint p = paint;
  p.style = Jx_RenderPaint::kStroke;
  Draw(m_pCr, p, [=](cairo_t* cr) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  });
}

void Jx_RenderCanvas::DrawPoint(double x, double y, const Jx_RenderPaint& paint) {
  if (!m_pCr) return;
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
      cairo_arc(cr, x, y, w / 2, 0, 2 * kPi);
    else
      cairo_rectangle(cr, x - w / 2, y - w / 2, w, w);
  });
}

void Jx_RenderCanvas::DrawImageRect(const Jx_RenderSurface& image, const Jx_RectF& source,
                                    const Jx_RectF& destination, Jx_RenderFilter filter,
                                    const Jx_RenderPaint& paint) {
  if (!m_pCr || image.IsEmpty() || destination.IsEmpty()) return;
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

void Jx_RenderCanvas::DrawPicture(const Jx_RenderPicture& picture) {
  if (!m_pCr || picture.IsEmpty()) return;
  cairo_save(m_pCr);
  cairo_set_source_surface(m_pCr, picture.Native(), 0, 0);
  cairo_paint(m_pCr);
  cairo_restore(m_pCr);
}
