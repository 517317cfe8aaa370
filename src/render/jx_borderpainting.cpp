// Borders, corner radii and box shadows.
//
// Dots and dashes of straight edges are placed here rather than left to a
// dash pattern: a run of available length A gets n marks and gaps of g,
// spread so that every edge starts and ends with a whole dot or dash at any
// size. Only the marks that can reach the canvas's clip are visited, so a
// huge edge with a thin pen costs no more than the visible part.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/jx_pen.h"
#include "render/jx_radii.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_skcanvasutil.h"

namespace {

bool NoLine(const Jx_Pen& pen) {
  return pen.m_nStyle == JX_PS_NONE || (pen.m_clrColor >> 24) == 0 || pen.m_nWidth <= 0;
}

// The pen made solid, as a fill.
Jx_RenderPaint SolidFill(const Jx_Pen& pen, uint8_t alpha) {
  Jx_RenderPaint paint;
  paint.colour = Jx_SkCanvasUtil::ScaleAlpha(pen.m_clrColor, alpha);
  paint.antiAlias = pen.m_bAntiAlias != 0;
  return paint;
}

// Even spreading of marks of length m (w for dots, 2w for dashes) over a
// run of A pixels: n marks, gaps g.
struct Spread {
  int64_t n = 0;
  double g = 0;
};
Spread EvenSpread(int64_t A, int64_t w, bool dots) {
  const double m = dots ? double(w) : 2.0 * double(w);
  const int64_t k = dots ? 2 * w : 3 * w;
  Spread s;
  s.n = std::max<int64_t>(A / k, 0);
  s.g = (double(A) - double(s.n) * m) / double(s.n + 1);
  if (s.g > double(w) && double(A) > m + 2) {
    ++s.n;
    s.g = (double(A) - double(s.n) * m) / double(s.n + 1);
  }
  return s;
}

// Indices first..last of marks that start at origin + i * period and are
// `extent` long, limited to those that meet [lo, hi].
void VisibleRange(int64_t& first, int64_t& last, double origin, double period, double extent, double lo,
                  double hi) {
  if (period <= 0 || !std::isfinite(period)) return;
  const double a = std::floor((lo - origin - extent) / period);
  const double b = std::ceil((hi - origin) / period);
  if (a > double(first)) first = a > double(last) ? last + 1 : int64_t(a);
  if (b < double(last)) last = b < double(first) ? first - 1 : int64_t(b);
}

// One straight edge in its own frame: u runs along it from u1 to u2, v
// across it from v0 to v0 + w. Vertical edges swap the axes.
void DrawEdge(Jx_RenderCanvas& canvas, const Jx_Pen& pen, bool vertical, int v0, int u1, int u2, uint8_t alpha) {
  if (NoLine(pen)) return;
  const int64_t w = pen.m_nWidth;
  const double wd = double(w);
  auto rect = [vertical](double ua, double va, double ub, double vb) -> Jx_RectF {
    return vertical ? Jx_RectF{va, ua, vb, ub} : Jx_RectF{ua, va, ub, vb};
  };
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  const double lo = vertical ? clip.top : clip.left, hi = vertical ? clip.bottom : clip.right;
  switch (pen.m_nStyle) {
    case JX_PS_SOLID:
      canvas.DrawRect(rect(u1, v0, u2, double(v0) + wd), SolidFill(pen, alpha));
      return;
    case JX_PS_DOT: {
      const Spread s = EvenSpread(int64_t{u2} - u1 - 2 * w, w, true);
      int64_t first = 0, last = s.n + 1;
      VisibleRange(first, last, u1, wd + s.g, wd, lo, hi);
      Jx_RenderPath path;
      for (int64_t i = first; i <= last; ++i) {
        const double u = double(u1) + double(i) * (wd + s.g);
        path.AddOval(rect(u, v0, u + wd, double(v0) + wd));
      }
      canvas.DrawPath(path, SolidFill(pen, alpha));
      return;
    }
    case JX_PS_DASH: {
      const Spread s = EvenSpread(int64_t{u2} - u1 - 4 * w, w, false);
      int64_t first = 0, last = s.n + 1;
      VisibleRange(first, last, u1, 2 * wd + s.g, 2 * wd, lo, hi);
      Jx_RenderPath path;
      for (int64_t i = first; i <= last; ++i) {
        const double u = double(u1) + double(i) * (2 * wd + s.g);
        path.AddRect(rect(u, v0, u + 2 * wd, double(v0) + wd));
      }
      canvas.DrawPath(path, SolidFill(pen, alpha));
      return;
    }
    default: {
      Jx_RenderPaint paint;
      Jx_SkCanvasUtil::MakePenPaint(canvas, pen, paint, alpha);
      const double v = double(v0) + double(w / 2);
      if (vertical)
        canvas.DrawLine(v, u1, v, u2, paint);
      else
        canvas.DrawLine(u1, v, u2, v, paint);
      return;
    }
  }
}

// Maps points of the top-left corner onto any corner of the box.
struct CornerMap {
  double L, T, R, B;
  bool mirrorX, mirrorY;
  double X(double x) const { return mirrorX ? L + R - x : x; }
  double Y(double y) const { return mirrorY ? T + B - y : y; }
};

// The dashed border's corner piece: an L shape two pen widths long on each
// arm, its outer corner rounded by the corner's radii when they are above 0.
void AddDashCorner(Jx_RenderPath& path, const CornerMap& m, double midX, double midY, double w, double rx,
                   double ry) {
  const double L = m.L, T = m.T;
  const double x2w = std::min(midX, L + 2 * w), xw = std::min(midX, L + w);
  const double yw = std::min(midY, T + w), y2w = std::min(midY, T + 2 * w);
  const bool round = rx > 0 && ry > 0;
  const double sx = round ? std::min(midX, L + rx) : L;
  const double sy = round ? std::min(midY, T + ry) : T;
  path.MoveTo(m.X(sx), m.Y(T));
  path.LineTo(m.X(x2w), m.Y(T));
  path.LineTo(m.X(x2w), m.Y(yw));
  path.LineTo(m.X(xw), m.Y(yw));
  path.LineTo(m.X(xw), m.Y(y2w));
  path.LineTo(m.X(L), m.Y(y2w));
  path.LineTo(m.X(L), m.Y(sy));
  if (round)
    path.CubicTo(m.X(L), m.Y(sy - JX_QUARTER_CIRCLE_KAPPA * (sy - T)), m.X(sx - JX_QUARTER_CIRCLE_KAPPA * (sx - L)), m.Y(T), m.X(sx), m.Y(T));
  path.Close();
}

double Mid(int a, int b) { return double(std::lround((double(a) + double(b)) / 2)); }

// The dotted rectangular border: the four corner dots and the evenly spread
// dots of the edges between them.
void DottedRect(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& r, uint8_t alpha, bool corners,
                bool edges) {
  const int64_t w = pen.m_nWidth;
  const double wd = double(w), h = wd / 2;
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  Jx_RenderPath path;
  auto dot = [&path, h](double cx, double cy) { path.AddOval({cx - h, cy - h, cx + h, cy + h}); };
  if (corners) {
    dot(L + h, T + h);
    dot(R - h, T + h);
    dot(R - h, B - h);
    dot(L + h, B - h);
  }
  if (edges) {
    const Jx_RectF clip = canvas.GetLocalClipBounds();
    const Spread sx = EvenSpread(int64_t{r.right} - r.left - 2 * w, w, true);
    int64_t first = 1, last = sx.n;
    VisibleRange(first, last, L, wd + sx.g, wd, clip.left, clip.right);
    for (int64_t i = first; i <= last; ++i) {
      const double cx = L + h + double(i) * (sx.g + wd);
      dot(cx, T + h);
      dot(cx, T + B - (T + h));
    }
    const Spread sy = EvenSpread(int64_t{r.bottom} - r.top - 2 * w, w, true);
    first = 1, last = sy.n;
    VisibleRange(first, last, T, wd + sy.g, wd, clip.top, clip.bottom);
    for (int64_t j = first; j <= last; ++j) {
      const double cy = T + h + double(j) * (sy.g + wd);
      dot(L + h, cy);
      dot(L + R - (L + h), cy);
    }
  }
  canvas.DrawPath(path, SolidFill(pen, alpha));
}

// The dashed rectangular border: four corner pieces (rounded by `radii`
// when given) and the evenly spread dashes between them.
void DashedRect(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& r, const Jx_Radii* radii,
                uint8_t alpha) {
  const int64_t w = pen.m_nWidth;
  const double wd = double(w);
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  const double midX = Mid(r.left, r.right), midY = Mid(r.top, r.bottom);
  Jx_RenderPath path;
  for (int c = 0; c < 4; ++c) {
    const CornerMap m{L, T, R, B, c == 1 || c == 2, c >= 2};
    const double rx = radii ? radii->X(c) : 0, ry = radii ? radii->Y(c) : 0;
    AddDashCorner(path, m, m.mirrorX ? L + R - midX : midX, m.mirrorY ? T + B - midY : midY, wd, rx, ry);
  }
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  const double across = std::min(midY, T + wd);
  const Spread sx = EvenSpread(int64_t{r.right} - r.left - 4 * w, w, false);
  int64_t first = 1, last = sx.n;
  VisibleRange(first, last, L, 2 * wd + sx.g, 2 * wd, clip.left, clip.right);
  for (int64_t i = first; i <= last; ++i) {
    const double x = L + double(i) * (sx.g + 2 * wd);
    path.AddRect({x, T, x + 2 * wd, across});
    path.AddRect({x, T + B - across, x + 2 * wd, B});
  }
  const Spread sy = EvenSpread(int64_t{r.bottom} - r.top - 4 * w, w, false);
  first = 1, last = sy.n;
  VisibleRange(first, last, T, 2 * wd + sy.g, 2 * wd, clip.top, clip.bottom);
  for (int64_t j = first; j <= last; ++j) {
    const double y = T + double(j) * (sy.g + 2 * wd);
    path.AddRect({L, y, L + wd, y + 2 * wd});
    path.AddRect({R - wd, y, R, y + 2 * wd});
  }
  canvas.DrawPath(path, SolidFill(pen, alpha));
}

// A rounded rectangle from a float rectangle and radii, the radii scaled
// down together when two along a side add up to more than the side.
Jx_RenderRRect FitRRect(const Jx_RectF& rect, const double rx[4], const double ry[4]) {
  Jx_RenderRRect rr;
  rr.rect = rect;
  for (int i = 0; i < 4; ++i)
    if (rx[i] > 0 && ry[i] > 0) {
      rr.rx[i] = rx[i];
      rr.ry[i] = ry[i];
    }
  const double w = rect.Width(), h = rect.Height();
  double scale = 1;
  auto fit = [&scale](double side, double a, double b) {
    if (a + b > side) scale = std::min(scale, side > 0 ? side / (a + b) : 0.0);
  };
  fit(w, rr.rx[0], rr.rx[1]);
  fit(h, rr.ry[1], rr.ry[2]);
  fit(w, rr.rx[2], rr.rx[3]);
  fit(h, rr.ry[3], rr.ry[0]);
  for (int i = 0; i < 4; ++i) {
    rr.rx[i] *= scale;
    rr.ry[i] *= scale;
  }
  return rr;
}

// The rectangle moved in by `inset` on every side with every radius less
// `cut` (0 at most).
Jx_RenderRRect InsetRRect(const Jx_Rect& r, const Jx_Radii& radii, double inset, double cut) {
  double rx[4], ry[4];
  for (int i = 0; i < 4; ++i) {
    rx[i] = std::max(0.0, radii.X(i) - cut);
    ry[i] = std::max(0.0, radii.Y(i) - cut);
  }
  return FitRRect({r.left + inset, r.top + inset, r.right - inset, r.bottom - inset}, rx, ry);
}

// Strokes the rounded rectangle with the pen's paint (its dots or dashes
// included); when it turned inside out (the pen is wider than the box)
// the whole shape is the border and is filled.
void StrokeOrFill(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_RenderRRect& rr, const Jx_Rect& outer,
                  const Jx_Radii& radii, uint8_t alpha) {
  Jx_RenderPath path;
  if (rr.rect.IsEmpty()) {
    Jx_RenderRRect full;
    Jx_SkCanvasUtil::MakeRRect(outer, radii, full);
    path.AddRRect(full);
    canvas.DrawPath(path, SolidFill(pen, alpha));
    return;
  }
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::MakePenPaint(canvas, pen, paint, alpha);
  path.AddRRect(rr);
  canvas.DrawPath(path, paint);
}

// The shadow of the shape that addShape adds to a path (a rectangle or a
// rounded rectangle covering `area`), kept off the shape itself.
template <class AddShape>
void DrawShadow(Jx_RenderCanvas& canvas, const Jx_RectF& area, AddShape addShape, int dx, int dy, int blur,
                Jx_Colorref colour) {
  if ((colour >> 24) == 0) return;
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  if (clip.IsEmpty()) return;
  Jx_RenderPaint paint;
  Jx_SkCanvasUtil::SetDropShadow(canvas, dx, dy, std::max(blur, 0), colour, paint);
  {
    Jx_RenderPath shape;
    addShape(shape);
    if (canvas.DrawShadowBeside(shape, paint, &area)) return;
  }
  canvas.Save();
  Jx_RenderPath outside;
  outside.SetEvenOdd(true);
  outside.AddRect({clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1});
  addShape(outside);
  canvas.ClipPath(outside, false);
  Jx_RenderPath shape;
  addShape(shape);
  canvas.DrawPath(shape, paint);
  canvas.Restore();
}

}  // namespace

void Jx_SkCanvasUtil::DrawTopBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int y, int x1, int x2,
                                        uint8_t alpha) {
  DrawEdge(canvas, pen, false, y, x1, x2, alpha);
}

void Jx_SkCanvasUtil::DrawBottomBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int y, int x1, int x2,
                                           uint8_t alpha) {
  DrawEdge(canvas, pen, false, int(int64_t{y} - pen.m_nWidth), x1, x2, alpha);
}

void Jx_SkCanvasUtil::DrawLeftBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y1, int y2,
                                         uint8_t alpha) {
  DrawEdge(canvas, pen, true, x, y1, y2, alpha);
}

void Jx_SkCanvasUtil::DrawRightBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y1, int y2,
                                          uint8_t alpha) {
  DrawEdge(canvas, pen, true, int(int64_t{x} - pen.m_nWidth), y1, y2, alpha);
}

void Jx_SkCanvasUtil::DrawRectBorder(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect,
                                     uint8_t alpha) {
  if (NoLine(pen)) return;
  if (pen.m_nStyle == JX_PS_DOT) return DottedRect(canvas, pen, rect, alpha, true, true);
  if (pen.m_nStyle == JX_PS_DASH) return DashedRect(canvas, pen, rect, nullptr, alpha);
  const double h = pen.m_nWidth / 2.0;
  const Jx_RectF inset{rect.left + h, rect.top + h, rect.right - h, rect.bottom - h};
  if (inset.IsEmpty()) {
    canvas.DrawRect(ToSkRect(rect), SolidFill(pen, alpha));
    return;
  }
  Jx_RenderPaint paint;
  MakePenPaint(canvas, pen, paint, alpha);
  if (paint.join == Jx_RenderPaint::kMiterJoin && pen.m_nMiterLimit == 0) paint.miterLimit = paint.strokeWidth;
  canvas.DrawRect(inset, paint);
}

void Jx_SkCanvasUtil::DrawRoundBorder(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect,
                                      Jx_Radii& radii, int, int, uint8_t alpha) {
  if (NoLine(pen) || rect.Width() <= 0 || rect.Height() <= 0) return;
  radii.FitToSize(rect.Width(), rect.Height());
  const bool uniform = radii.IsUniform() != 0;
  const int64_t w = pen.m_nWidth;
  const double wd = double(w);
  // Past the largest radius dots and dashes are laid out as on a square
  // box, their corners rounded.
  const bool squareLayout = uniform ? w >= radii.X(0) : w >= radii.MaxRadius();
  switch (pen.m_nStyle) {
    case JX_PS_SOLID: {
      Jx_RenderRRect outer;
      MakeRRect(rect, radii, outer);
      const Jx_RenderRRect inner = InsetRRect(rect, radii, wd, wd);
      canvas.DrawRRectRing(outer, inner.rect.IsEmpty() ? nullptr : &inner, SolidFill(pen, alpha));
      return;
    }
    case JX_PS_DOT:
      if (squareLayout) {
        Save(canvas);
        ClipRoundRect(canvas, rect, radii);
        DottedRect(canvas, pen, rect, alpha, true, false);
        Restore(canvas);
        DottedRect(canvas, pen, rect, alpha, false, true);
        return;
      } else {
        // Stamps sit with their square's top-left on the outline, so the
        // outline runs a pen width short of the right and bottom.
        const double cut = uniform ? wd / 2 : double(w / 2);
        double rx[4], ry[4];
        for (int i = 0; i < 4; ++i) {
          rx[i] = std::max(0.0, radii.X(i) - cut);
          ry[i] = std::max(0.0, radii.Y(i) - cut);
        }
        Jx_RectF r{double(rect.left), double(rect.top), double(rect.right) - wd, double(rect.bottom) - wd};
        if (r.right < r.left) std::swap(r.left, r.right);
        if (r.bottom < r.top) std::swap(r.top, r.bottom);
        Jx_RenderPaint paint;
        MakePenPaint(canvas, pen, paint, alpha);
        Jx_RenderPath path;
        path.AddRRect(FitRRect(r, rx, ry));
        canvas.DrawPath(path, paint);
        return;
      }
    case JX_PS_DASH:
      if (squareLayout) return DashedRect(canvas, pen, rect, &radii, alpha);
      return StrokeOrFill(canvas, pen, InsetRRect(rect, radii, wd / 2, wd / 2), rect, radii, alpha);
    default:
      return StrokeOrFill(canvas, pen, InsetRRect(rect, radii, wd / 2, wd / 2), rect, radii, alpha);
  }
}

void Jx_SkCanvasUtil::DrawBoxShadow(Jx_RenderCanvas& canvas, const Jx_Rect& rect, int dx, int dy, int blur,
                                    Jx_Colorref colour) {
  const Jx_RectF r = ToSkRect(rect);
  DrawShadow(canvas, r, [&r](Jx_RenderPath& path) { path.AddRect(r); }, dx, dy, blur, colour);
}

void Jx_SkCanvasUtil::DrawRoundBoxShadow(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_Radii& radii,
                                         int dx, int dy, int blur, Jx_Colorref colour) {
  Jx_RenderRRect rr;
  if (radii.IsUniform()) {
    Jx_Radii same;
    for (int i = 0; i < 4; ++i) {
      same.m_Radii[i] = radii.X(0);
      same.m_Radii[4 + i] = radii.Y(0);
    }
    MakeRRect(rect, same, rr);
  } else {
    MakeRRect(rect, radii, rr);
  }
  DrawShadow(canvas, rr.rect, [&rr](Jx_RenderPath& path) { path.AddRRect(rr); }, dx, dy, blur, colour);
}
