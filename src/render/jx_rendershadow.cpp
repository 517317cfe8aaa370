#include "render/jx_rendershadow.h"

#include <algorithm>
#include <cmath>

#include "render/jx_renderblur.h"

namespace {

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

}  // namespace

void JxRenderDrawShadow(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape) {
  double ex1, ey1, ex2, ey2;
  cairo_save(cr);
  cairo_new_path(cr);
  if (stroke) JxRenderApplyStroke(cr, paint);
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
  JxRenderDrawContent(mcr, content_paint, stroke, shape);
  cairo_destroy(mcr);
  cairo_surface_flush(mask);
  JxRenderBlurAlpha(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), sigma);
  cairo_surface_mark_dirty(mask);

  cairo_save(cr);
  cairo_identity_matrix(cr);
  JxRenderSetColour(cr, paint.shadowColour);
  cairo_set_operator(cr, JxRenderOperatorFor(paint.blendMode));
  cairo_mask_surface(cr, mask, x0 + offx, y0 + offy);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}
