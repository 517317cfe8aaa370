/*
 * Draws one filled or stroked shape into a Cairo context from a paint's settings, and supplies the
 * small conversions from paint values and user coordinates that such drawing needs.
 * JxRenderDrawContent is the way in: it tries the cheap DrawPlainContent first and falls back to a
 * full save and restore for shaders, dashes, stamps and unbounded operators. On both routes the
 * stroke settings are applied, then the shape callback adds its path, then the source and operator
 * are set. The context's state is handed back as it was, but a path the caller had begun is
 * dropped, since Cairo does not save paths.
 */
#include "render/jx_rendercontent.h"

#include <algorithm>
#include <cmath>

#include "render/jx_renderstamp.h"

// Operators that Cairo applies to the whole clip rather than only where the
// shape lies; drawing with them is confined to the shape by clipping.
bool JxRenderIsUnboundedOperator(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_CLEAR || op == CAIRO_OPERATOR_SOURCE || op == CAIRO_OPERATOR_IN ||
         op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN || op == CAIRO_OPERATOR_DEST_ATOP;
}

// Maps all four corners, because under a rotation or skew two opposite ones no longer give the
// extremes. The result is left, top, right, bottom; the infinities make the first corner set every
// side.
void JxRenderDeviceBounds(cairo_t* cr, double x1, double y1, double x2, double y2, double out[4]) {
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

void JxRenderClipDeviceBounds(cairo_t* cr, double out[4]) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Cairo reports the extents in user space, so under a rotation this box can be larger than the
  // clip itself.
  JxRenderDeviceBounds(cr, x1, y1, x2, y2, out);
}

// The move itself is not looked at, so a fractional one such as 0.5 passes too.
bool JxRenderMovesOnly(const cairo_matrix_t& m) { return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0; }

bool JxRenderUnscaled(cairo_surface_t* surface) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  return sx == 1 && sy == 1;
}

void JxRenderSetColour(cairo_t* cr, Jx_Colorref c) {
  // The colour holds alpha in its top byte, then red, green and blue, not premultiplied:
  // 0x80FF0000 gives red 1 at alpha 128/255, about 0.5.
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

cairo_operator_t JxRenderOperatorFor(int blendMode) {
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
  // The blend mode is the index into the table, so the order of its entries must not change: 3 is
  // over, and 13 and 24 both give multiply. Values outside the table draw as over.
  if (blendMode < 0 || blendMode >= int(sizeof(kMap) / sizeof(kMap[0]))) return CAIRO_OPERATOR_OVER;
  return kMap[blendMode];
}

void JxRenderApplyStroke(cairo_t* cr, const Jx_RenderPaint& paint) {
  double width = paint.strokeWidth;
  if (width <= 0) {
    // Hairline: one device pixel whatever the matrix.
    double ux = 1, uy = 1;
    cairo_device_to_user_distance(cr, &ux, &uy);
    // Under a uniform scale of 2 a device pixel is 0.5 user units each way, so the width becomes
    // (0.5 + 0.5) / 2 = 0.5.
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
  // Lengths {0, 5} pass, {0, 0} and {4, -1} stroke solid. The count of 0 passed then also clears a
  // pattern set on the context earlier.
  const bool dashed = anyOn && usable;
  cairo_set_dash(cr, dashed ? paint.dashes : nullptr, dashed ? n : 0, dashed ? paint.dashPhase : 0);
}

namespace {

// A plain colour filled or stroked without dashes or stamps with an
// operator that stays inside the shape: the few settings it changes are
// put back by hand, sparing the copy of the whole state that a save makes.
bool DrawPlainContent(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape) {
  if (!paint.shader.IsEmpty() || (stroke && (paint.stampDiameter > 0 || paint.dashCount > 0))) return false;
  const cairo_operator_t op = JxRenderOperatorFor(paint.blendMode);
  // The dash pattern is not among the settings put back below, so a context that already has one
  // must take the route with the full save.
  if (JxRenderIsUnboundedOperator(op) || cairo_get_dash_count(cr) != 0) return false;
  const cairo_antialias_t antiAlias = cairo_get_antialias(cr);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
  const cairo_operator_t oldOp = cairo_get_operator(cr);
  // The extra reference keeps the old source alive while the colour replaces it; it is released
  // once the source is set again.
  cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr));
  const double width = cairo_get_line_width(cr), miter = cairo_get_miter_limit(cr);
  const cairo_line_cap_t cap = cairo_get_line_cap(cr);
  const cairo_line_join_t join = cairo_get_line_join(cr);

  cairo_set_antialias(cr, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  if (stroke) JxRenderApplyStroke(cr, paint);
  shape(cr);
  JxRenderSetColour(cr, paint.colour);
  cairo_set_operator(cr, op);
  if (stroke)
    cairo_stroke(cr);
  else
    cairo_fill(cr);

  cairo_set_source(cr, source);
  cairo_pattern_destroy(source);
  cairo_set_operator(cr, oldOp);
  cairo_set_fill_rule(cr, rule);
  cairo_set_antialias(cr, antiAlias);
  if (stroke) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_set_miter_limit(cr, miter);
  }
  return true;
}

}  // namespace

void JxRenderDrawContent(cairo_t* cr, const Jx_RenderPaint& paint, bool stroke, const Jx_RenderShapeRef& shape) {
  if (DrawPlainContent(cr, paint, stroke, shape)) return;
  cairo_save(cr);
  cairo_set_antialias(cr, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  if (stroke) JxRenderApplyStroke(cr, paint);
  shape(cr);
  if (stroke && paint.stampDiameter > 0 && paint.stampAdvance > 0) {
    JxRenderReplaceWithStamps(cr, paint.stampDiameter, paint.stampAdvance);
    // The stamps are filled instead of stroked; the winding rule keeps overlapping ones of the
    // same direction solid where even-odd would punch holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    stroke = false;
  }

  double alpha = 1;
  if (!paint.shader.IsEmpty()) {
    Jx_RectF band;
    Jx_RenderMatrix m;
    if (paint.shader.GetDecalBand(band, m)) {
      // Clipping to the shader's band uses up the current path, so the shape is copied aside and
      // appended again afterwards, under the same matrix it was copied with.
      cairo_path_t* saved = cairo_copy_path(cr);
      cairo_new_path(cr);
      cairo_matrix_t current, toUser;
      cairo_get_matrix(cr, &current);
      cairo_matrix_init(&toUser, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
      cairo_transform(cr, &toUser);
      cairo_rectangle(cr, band.left, band.top, band.Width(), band.Height());
      // The rectangle's points were transformed as they were added, so the matrix can go back
      // before the clip is made.
      cairo_set_matrix(cr, &current);
      const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
      cairo_set_fill_rule(cr, rule);
      cairo_append_path(cr, saved);
      cairo_path_destroy(saved);
    }
    cairo_set_source(cr, paint.shader.Native());
    // With a shader only the colour's alpha counts. A plain colour already carries its alpha in
    // the source, so `alpha` stays 1 there; applying it again would turn 0.5 into 0.25.
    alpha = (paint.colour >> 24) / 255.0;
  } else {
    JxRenderSetColour(cr, paint.colour);
  }
  const cairo_operator_t op = JxRenderOperatorFor(paint.blendMode);
  cairo_set_operator(cr, op);
  const bool unbounded = JxRenderIsUnboundedOperator(op);

  if (!stroke) {
    if (alpha >= 1 && !unbounded) {
      cairo_fill(cr);
    } else {
      // A fill takes no extra alpha, whereas a paint does; the clip also holds an unbounded
      // operator to the shape.
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
  } else if (alpha >= 1 && !unbounded) {
    cairo_stroke(cr);
  } else {
    // Cairo cannot clip to a stroke, so the stroke is drawn into a group and the group is painted
    // with the alpha and the operator.
    cairo_path_t* saved = cairo_copy_path(cr);
    if (unbounded) {
      double x1, y1, x2, y2;
      // Measured while the path is still current; the box then limits how far the operator
      // reaches.
      cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
      cairo_new_path(cr);
      cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
      cairo_clip(cr);
    }
    cairo_new_path(cr);
    cairo_push_group(cr);
    // The group inherits the paint's operator, which must not act on its empty surface. Popping
    // the group brings that operator back for the final paint.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_append_path(cr, saved);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_path_destroy(saved);
  }
  cairo_restore(cr);
}
