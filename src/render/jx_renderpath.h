// A path: contours of lines and curves in the coordinates of the canvas that
// later fills, strokes or clips with it.
#ifndef JX_RENDERPATH_H
#define JX_RENDERPATH_H

#include "render/jx_rect.h"
#include "render/jx_renderforward.h"

// A rounded rectangle: radii per corner in the order top-left, top-right,
// bottom-right, bottom-left, already scaled so that they fit.
struct Jx_RenderRRect {
  Jx_RectF rect;
  double rx[4] = {0, 0, 0, 0};
  double ry[4] = {0, 0, 0, 0};
};

// The control-point distance, as a share of the radius, of the cubic that
// draws a quarter circle.
constexpr double JX_QUARTER_CIRCLE_KAPPA = 0.5522847498307936;

class Jx_RenderPath {
 public:
  Jx_RenderPath();
  Jx_RenderPath(const Jx_RenderPath& other);
  Jx_RenderPath& operator=(const Jx_RenderPath& other);
  ~Jx_RenderPath();

  void MoveTo(double x, double y);
  // A LineTo, QuadTo or CubicTo without a current point starts at (x, y)
  // of its first point, as a MoveTo would.
  void LineTo(double x, double y);
  void QuadTo(double cx, double cy, double x, double y);
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // An arc of the circle around (cx, cy): from the start angle, clockwise
  // (y down) for a positive sweep. Angles in degrees. Connects from the
  // current point with a line when there is one.
  void ArcTo(double cx, double cy, double radius, double startDegrees, double sweepDegrees);
  // The tangent arc of the corner (current point, (x1, y1), (x2, y2)):
  // a line to where the circle of the radius touches the first leg, then
  // the shorter arc to where it touches the second. A straight corner or a
  // radius of 0 adds a line to (x1, y1); without a current point the
  // contour starts at (0, 0).
  void TangentArcTo(double x1, double y1, double x2, double y2, double radius);
  // An arc as a contour of its own, from the start angle clockwise (y
  // down) by a sweep of 0..360 degrees; nothing for a sweep or radius of 0
  // or less, or values without a finite size.
  void AddArc(double cx, double cy, double radius, double startDegrees, double sweepDegrees);
  void Close();
  void AddRect(const Jx_RectF& rect);
  void AddRRect(const Jx_RenderRRect& rrect);
  void AddOval(const Jx_RectF& rect);
  void Reset();

  // Even-odd instead of non-zero winding when filling and clipping.
  void SetEvenOdd(bool evenOdd) { m_bEvenOdd = evenOdd; }
  bool IsEvenOdd() const { return m_bEvenOdd; }

  bool IsEmpty() const;
  // Whether the point lies inside the path under its fill rule.
  bool Contains(double x, double y) const;
  // The rectangle the path covers; empty for an empty path.
  Jx_RectF GetBounds() const;

  // Adds the outlines of the glyphs, the run's origin at (x, y); a run
  // without typeface or glyphs adds nothing.
  void AddGlyphRun(const Jx_RenderGlyphRun& run, double x, double y);

  // Render-internal: appends the path to a context's current path.
  void AppendTo(cairo_t* cr) const;

 private:
  cairo_t* m_pBuilder = nullptr;
  bool m_bEvenOdd = false;
};

#endif  // JX_RENDERPATH_H
