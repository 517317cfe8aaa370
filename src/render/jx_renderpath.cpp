/*
 * Keeps a path as the current path of a Cairo context, so each drawing call here adds to contours
 * that Cairo itself stores. Copying, hit testing, bounds and replay onto another context read that
 * same state back, which leaves the fill rule as the one thing held outside Cairo. The arc methods
 * filter their input first, since a bad radius or angle would stall Cairo. Rounded rectangles and
 * ovals share one outline routine that works on whichever context it is given.
 */
#include "render/jx_renderpath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "render/jx_rendercontent.h"

namespace {

// Paths are built on a context of their own over one shared, never drawn
// surface; Cairo keeps the contours in the context.
cairo_surface_t* BuilderSurface() {
  // Created on first use and not destroyed here, so it outlives each builder context made over it.
  static cairo_surface_t* const surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  return surface;
}

// Control distance of a cubic quarter ellipse.
// Cairo does not finish flattening an arc far beyond any surface.
constexpr double kLargestRadius = 1e15;

}  // namespace

Jx_RenderPath::Jx_RenderPath() : m_pBuilder(cairo_create(BuilderSurface())) {}

// Delegates first because the assignment writes into m_pBuilder, which must already exist.
Jx_RenderPath::Jx_RenderPath(const Jx_RenderPath& other) : Jx_RenderPath() { *this = other; }

Jx_RenderPath& Jx_RenderPath::operator=(const Jx_RenderPath& other) {
  // Without this check a self-assignment would clear the contours before copying them.
  if (this == &other) return *this;
  cairo_new_path(m_pBuilder);
  other.AppendTo(m_pBuilder);
  m_bEvenOdd = other.m_bEvenOdd;
  return *this;
}

Jx_RenderPath::~Jx_RenderPath() { cairo_destroy(m_pBuilder); }

void Jx_RenderPath::MoveTo(double x, double y) { cairo_move_to(m_pBuilder, x, y); }

void Jx_RenderPath::LineTo(double x, double y) { cairo_line_to(m_pBuilder, x, y); }

void Jx_RenderPath::QuadTo(double cx, double cy, double x, double y) {
  // With no current point the curve starts at its own control point, so the first cubic control
  // falls there too.
  double x0 = cx, y0 = cy;
  if (cairo_has_current_point(m_pBuilder))
    cairo_get_current_point(m_pBuilder, &x0, &y0);
  else
    cairo_move_to(m_pBuilder, cx, cy);
  // Raises the quadratic to an equal cubic: each cubic control lies two thirds of the way from its
  // end point to (cx, cy). From (0, 0) with control (3, 6) to (6, 0), the controls become (2, 4)
  // and (4, 4).
  cairo_curve_to(m_pBuilder, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0),
                 x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), x, y);
}

void Jx_RenderPath::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (!cairo_has_current_point(m_pBuilder)) cairo_move_to(m_pBuilder, c1x, c1y);
  cairo_curve_to(m_pBuilder, c1x, c1y, c2x, c2y, x, y);
}

void Jx_RenderPath::ArcTo(double cx, double cy, double radius, double startDegrees, double sweepDegrees) {
  // Cairo does not finish flattening an arc whose radius or angles have no
  // value or whose radius is far beyond any surface: such an arc adds
  // nothing.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || !std::isfinite(startDegrees) ||
      !std::isfinite(sweepDegrees) || radius > kLargestRadius)
    return;
  // A negative radius shrinks the arc to its centre point, whereas AddArc drops such an arc.
  if (radius < 0) radius = 0;
  const double a0 = startDegrees * std::numbers::pi / 180.0;
  const double a1 = (startDegrees + sweepDegrees) * std::numbers::pi / 180.0;
  // The direction must follow the sign: cairo_arc adds full turns to an end angle below the start,
  // so a sweep of -90 would come out as 270.
  if (sweepDegrees >= 0)
    cairo_arc(m_pBuilder, cx, cy, radius, a0, a1);
  else
    cairo_arc_negative(m_pBuilder, cx, cy, radius, a0, a1);
}

namespace {
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

// Finds the tangent points and the centre from half the angle between the legs. For current point
// (0, 0), corner (10, 0), end (10, 10) and radius 5, half is 45 degrees, reach is 5, the tangent
// points are (5, 0) and (10, 5), and the centre is (5, 5).
void Jx_RenderPath::TangentArcTo(double x1, double y1, double x2, double y2, double radius) {
  if (!Finite({x1, y1, x2, y2, radius})) return;
  if (!cairo_has_current_point(m_pBuilder)) cairo_move_to(m_pBuilder, 0, 0);
  double x0 = 0, y0 = 0;
  cairo_get_current_point(m_pBuilder, &x0, &y0);
  // Unit vectors from the corner along both legs.
  double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  const double cross = ax * by - ay * bx;
  // The cross product is la * lb times the sine of the corner angle, so the limit is relative to
  // the leg lengths. This exit also keeps the divisions below from meeting a zero leg or a
  // vanishing bisector.
  if (radius <= 0 || radius > kLargestRadius || la == 0 || lb == 0 || std::fabs(cross) <= 1e-12 * la * lb) {
    cairo_line_to(m_pBuilder, x1, y1);
    return;
  }
  ax /= la, ay /= la, bx /= lb, by /= lb;
  // Rounding can push the dot product just past 1, where acos has no value.
  const double cosAngle = std::clamp(ax * bx + ay * by, -1.0, 1.0);
  const double half = std::acos(cosAngle) / 2;
  const double reach = radius / std::tan(half);
  const double tx = x1 + ax * reach, ty = y1 + ay * reach;
  const double ux = x1 + bx * reach, uy = y1 + by * reach;
  // The sum of two unit vectors points along the bisector, on which the centre lies.
  double mx = ax + bx, my = ay + by;
  const double lm = std::hypot(mx, my);
  mx /= lm, my /= lm;
  const double centre = radius / std::sin(half);
  const double cx = x1 + mx * centre, cy = y1 + my * centre;
  // Arithmetic on finite coordinates can still overflow, so the results are checked before they
  // reach cairo_arc.
  if (!Finite({tx, ty, ux, uy, cx, cy})) {
    cairo_line_to(m_pBuilder, x1, y1);
    return;
  }
  const double a0 = std::atan2(ty - cy, tx - cx), a1 = std::atan2(uy - cy, ux - cx);
  // Wrapping into -180..180 degrees picks the shorter arc: from 170 to -170 the difference of -340
  // becomes 20.
  double sweep = a1 - a0;
  while (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
  while (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
  cairo_line_to(m_pBuilder, tx, ty);
  if (sweep >= 0)
    cairo_arc(m_pBuilder, cx, cy, radius, a0, a0 + sweep);
  else
    cairo_arc_negative(m_pBuilder, cx, cy, radius, a0, a0 + sweep);
}

void Jx_RenderPath::AddArc(double cx, double cy, double radius, double startDegrees, double sweepDegrees) {
  if (!Finite({cx, cy, radius, startDegrees, sweepDegrees}) || radius <= 0 || radius > kLargestRadius ||
      sweepDegrees <= 0)
    return;
  sweepDegrees = std::min(sweepDegrees, 360.0);
  // Keeps Cairo from joining the arc to the current point with a line.
  cairo_new_sub_path(m_pBuilder);
  const double a0 = startDegrees * std::numbers::pi / 180.0;
  cairo_arc(m_pBuilder, cx, cy, radius, a0, a0 + sweepDegrees * std::numbers::pi / 180.0);
  // A whole circle is a closed contour.
  if (sweepDegrees >= 360) cairo_close_path(m_pBuilder);
}

bool Jx_RenderPath::Contains(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // The rule is set on the builder at each query, because SetEvenOdd changes only the member.
  cairo_set_fill_rule(m_pBuilder, m_bEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  return cairo_in_fill(m_pBuilder, x, y) != 0;
}

void Jx_RenderPath::Close() { cairo_close_path(m_pBuilder); }

void Jx_RenderPath::AddRect(const Jx_RectF& r) {
  // Turns edges into origin and size: left 10 and right 50 give a width of 40.
  cairo_rectangle(m_pBuilder, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void JxRenderAppendRRect(cairo_t* cr, const Jx_RenderRRect& rr) {
  const Jx_RectF& r = rr.rect;
  // Control points are measured from the rectangle's corner, not from the tangent point: a radius
  // of 10 puts them about 4.48 from the corner.
  const double k = 1.0 - JX_QUARTER_CIRCLE_KAPPA;
  // Clockwise from the end of the top-left corner.
  cairo_move_to(cr, r.left + rr.rx[0], r.top);
  cairo_line_to(cr, r.right - rr.rx[1], r.top);
  // A corner with both radii 0 needs no curve, as the two straight edges already meet there.
  if (rr.rx[1] > 0 && rr.ry[1] > 0)
    cairo_curve_to(cr, r.right - rr.rx[1] * k, r.top, r.right, r.top + rr.ry[1] * k, r.right,
                   r.top + rr.ry[1]);
  cairo_line_to(cr, r.right, r.bottom - rr.ry[2]);
  if (rr.rx[2] > 0 && rr.ry[2] > 0)
    cairo_curve_to(cr, r.right, r.bottom - rr.ry[2] * k, r.right - rr.rx[2] * k, r.bottom,
                   r.right - rr.rx[2], r.bottom);
  cairo_line_to(cr, r.left + rr.rx[3], r.bottom);
  if (rr.rx[3] > 0 && rr.ry[3] > 0)
    cairo_curve_to(cr, r.left + rr.rx[3] * k, r.bottom, r.left, r.bottom - rr.ry[3] * k, r.left,
                   r.bottom - rr.ry[3]);
  cairo_line_to(cr, r.left, r.top + rr.ry[0]);
  if (rr.rx[0] > 0 && rr.ry[0] > 0)
    cairo_curve_to(cr, r.left, r.top + rr.ry[0] * k, r.left + rr.rx[0] * k, r.top, r.left + rr.rx[0],
                   r.top);
  // The outline is already back at its start; closing makes a stroke join there instead of ending
  // in two caps.
  cairo_close_path(cr);
}

void Jx_RenderPath::AddRRect(const Jx_RenderRRect& rr) { JxRenderAppendRRect(m_pBuilder, rr); }

void Jx_RenderPath::AddOval(const Jx_RectF& r) {
  Jx_RenderRRect rr;
  rr.rect = r;
  // Radii of half the size leave the straight edges no length: a 40 by 20 box gets rx 20 and ry 10
  // at each corner.
  for (int i = 0; i < 4; ++i) {
    rr.rx[i] = r.Width() / 2;
    rr.ry[i] = r.Height() / 2;
  }
  AddRRect(rr);
}

// Drops the contours but keeps the fill rule.
void Jx_RenderPath::Reset() { cairo_new_path(m_pBuilder); }

bool Jx_RenderPath::IsEmpty() const {
  cairo_path_t* path = cairo_copy_path(m_pBuilder);
  // A copy that failed holds no data either, so it counts as empty.
  const bool empty = path->num_data == 0;
  cairo_path_destroy(path);
  return empty;
}

Jx_RectF Jx_RenderPath::GetBounds() const {
  double x1, y1, x2, y2;
  cairo_path_extents(m_pBuilder, &x1, &y1, &x2, &y2);
  return {x1, y1, x2, y2};
}

void Jx_RenderPath::AppendTo(cairo_t* cr) const {
  cairo_path_t* path = cairo_copy_path(m_pBuilder);
  // Appending a failed copy would put the target context into an error state. The points pass
  // through the target's current matrix here.
  if (path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0) cairo_append_path(cr, path);
  cairo_path_destroy(path);
}
