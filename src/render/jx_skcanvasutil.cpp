/*
 * Turns brushes and pens into paints, then draws fills, strokes, grid points and raw images with
 * them on a canvas. The brush fills and the line and rectangle strokes first ask DrawsNothing
 * whether there is anything to draw, then have MakeBrushPaint or MakePenPaint fill in a local
 * paint, and last hand that paint to the canvas. Both Make routines reset the paint, so a drop
 * shadow has to be added after them, not before. The state routines change the canvas's matrix and
 * clip, which later draws go through; FillClipWithBrush and DrawGridPoints also read the clip
 * back.
 */
#include "render/jx_skcanvasutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/jx_brush.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_pen.h"
#include "render/jx_radii.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_rendersurface.h"

namespace {

// The first frame of an image pattern as an opaque image: the frame's alpha
// channel is not used.
Jx_RenderSurface PatternImage(const Jx_HatchPattern& pattern) {
  const Jx_ImageLoadInfo* frame = pattern.GetImageLoadInfo(0);
  if (!frame || !frame->GetPixels()) return {};
  const Jx_RawImage& raw = static_cast<const Jx_RawImage&>(*frame);
  // Only format 4 is copied by hand below; other formats go through the raw image's own
  // conversion.
  if (raw.GetFormat() != 4) {
    Jx_RenderSurface image;
    raw.MakeSkImage(image);
    return image;
  }
  const int w = raw.GetWidth(), h = raw.GetHeight();
  // The copy reads 4 bytes per pixel, so a row must hold at least 4 x w bytes and all rows must
  // lie within the buffer. The products are taken in 64 bits because stride x height can exceed an
  // int.
  if (w <= 0 || h <= 0 || int64_t{raw.GetStride()} < 4 * int64_t{w} ||
      int64_t{raw.GetStride()} * h > raw.GetByteSize())
    return {};
  Jx_RenderSurface image = Jx_RenderSurface::MakeImage(w, h);
  uint8_t* out = image.LockPixels();
  if (!out) return {};
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = raw.GetPixels() + int64_t{r} * raw.GetStride();
    uint32_t* d = reinterpret_cast<uint32_t*>(out + int64_t{r} * image.Stride());
    for (int c = 0; c < w; ++c) {
      uint32_t px;
      // Copied through memcpy because a source row need not be aligned for 32-bit reads.
      std::memcpy(&px, s + 4 * c, 4);
      d[c] = px | 0xFF000000u;
    }
  }
  image.UnlockPixels();
  return image;
}

// Gradient and pattern brushes take their colours from elsewhere, so the alpha of m_clrColor
// counts only for the remaining styles.
bool DrawsNothing(const Jx_Brush& brush) {
  if (brush.m_nStyle == Jx_Brush::kNone) return true;
  return brush.m_nStyle != Jx_Brush::kGradient && brush.m_nStyle != Jx_Brush::kPattern &&
         (brush.m_clrColor >> 24) == 0;
}

bool DrawsNothing(const Jx_Pen& pen) {
  return pen.m_nStyle == JX_PS_NONE || (pen.m_clrColor >> 24) == 0 || pen.m_nWidth == 0;
}

}  // namespace

Jx_Colorref Jx_SkCanvasUtil::ScaleAlpha(Jx_Colorref colour, uint8_t alpha) {
  if (alpha == 255) return colour;
  // Only the top byte changes; the colour bytes stay as they are. Alpha 128 with byte 128 gives
  // 128 x 128 / 255 = 64.25, stored as 64.
  const double a = std::round(double(colour >> 24) * alpha / 255.0);
  return (colour & 0x00FFFFFFu) | (uint32_t(a) << 24);
}

// Gradients and image patterns become a shader, other styles a plain colour. A gradient brush
// without a gradient, a failed allocation or gradient kind 3 returns with no shader set, so the
// paint keeps the colour it had after Reset.
void Jx_SkCanvasUtil::MakeBrushPaint(Jx_RenderCanvas&, const Jx_Brush& brush, Jx_RenderPaint& paint,
                                     uint8_t alpha) {
  paint.Reset();
  paint.style = Jx_RenderPaint::kFill;
  paint.antiAlias = brush.m_bAntiAlias != 0;
  if (brush.m_nStyle == Jx_Brush::kGradient) {
    const Jx_Gradient* g = brush.m_pGradient;
    if (!g) return;
    const int n = g->GetPegCount();
    // A few stops on the stack cover nearly every gradient.
    constexpr int kLocal = 16;
    Jx_Colorref localColours[kLocal];
    double localPositions[kLocal];
    Jx_Colorref* colours = localColours;
    double* positions = localPositions;
    // Declared outside the branch below because colours and positions may point into them until
    // the shader is made.
    Jx_ArrayT<Jx_Colorref> heapColours;
    Jx_ArrayT<double> heapPositions;
    // The start and end colours take two slots beside the pegs, so up to 14 pegs fit on the stack.
    if (n + 2 > kLocal) {
      if (!heapColours.SetSize(n + 2) || !heapPositions.SetSize(n + 2)) return;
      colours = heapColours.GetData();
      positions = heapPositions.GetData();
    }
    // True when the line runs leftwards, or straight up. Peg positions are then counted from the
    // other end: a peg at 0.25 becomes a stop at 0.75. The start and end colours keep their places
    // at 0 and 1.
    const bool reversed = n > 0 && (g->m_ptEnd.x < g->m_ptStart.x ||
                                    (g->m_ptEnd.x == g->m_ptStart.x && g->m_ptEnd.y < g->m_ptStart.y));
    colours[0] = ScaleAlpha(g->m_clrStart, alpha);
    positions[0] = 0;
    for (int i = 0; i < n; ++i) {
      const Jx_GradientPeg& peg = g->GetPeg(i);
      colours[i + 1] = ScaleAlpha(peg.colour, alpha);
      const double p = float(peg.position);
      positions[i + 1] = reversed ? 1 - p : p;
    }
    colours[n + 1] = ScaleAlpha(g->m_clrEnd, alpha);
    positions[n + 1] = 1;
    const double sx = g->m_ptStart.x, sy = g->m_ptStart.y;
    // A radial gradient is centred on the start point, and its radius is that point's distance
    // from the origin: (30, 40) gives 50. A linear one runs from the start point to the end point.
    if (g->m_nKind == Jx_Gradient::kRadial)
      paint.shader = Jx_RenderShader::MakeRadial(sx, sy, std::sqrt(sx * sx + sy * sy), colours, positions, n + 2);
    else if (g->m_nKind != 3)
      paint.shader =
          Jx_RenderShader::MakeLinear(sx, sy, g->m_ptEnd.x, g->m_ptEnd.y, colours, positions, n + 2);
    // The paint stays opaque black: the stops carry the transparency.
    return;
  }
  if (brush.m_nStyle == Jx_Brush::kPattern) {
    // The alpha byte reaches the pattern through the paint's alpha. When no image can be had, the
    // paint is left as this black without a shader.
    paint.colour = ScaleAlpha(0xFF000000u, alpha);
    const Jx_HatchPattern* pattern = brush.m_pPattern;
    if (!pattern || pattern->m_nKind != Jx_HatchPattern::kImagePattern) return;
    Jx_RenderSurface image = PatternImage(*pattern);
    if (image.IsEmpty()) return;
    // Each axis starts without repetition, and the switch turns on only the axes that the pattern
    // repeats along. An unknown repeat value therefore shows the image once.
    Jx_RenderTile tx = Jx_RenderTile::Decal, ty = Jx_RenderTile::Decal;
    switch (pattern->m_nRepeat) {
      case Jx_HatchPattern::kRepeatX: tx = Jx_RenderTile::Repeat; break;
      case Jx_HatchPattern::kRepeatY: ty = Jx_RenderTile::Repeat; break;
      case Jx_HatchPattern::kRepeat: tx = ty = Jx_RenderTile::Repeat; break;
      default: break;
    }
    paint.shader = Jx_RenderShader::MakeImage(image, tx, ty, Jx_RenderFilter::Nearest);
    return;
  }
  paint.colour = ScaleAlpha(brush.m_clrColor, alpha);
}

void Jx_SkCanvasUtil::MakePenPaint(Jx_RenderCanvas&, const Jx_Pen& pen, Jx_RenderPaint& paint, uint8_t alpha) {
  paint.Reset();
  paint.style = Jx_RenderPaint::kStroke;
  const double w = pen.m_nWidth;
  paint.strokeWidth = w;
  // The lengths alternate between drawn and skipped, so each list has an even count. Nothing here
  // checks the room in paint.dashes; the longest list below has 6 entries.
  auto dash = [&paint](std::initializer_list<double> lengths) {
    paint.dashCount = 0;
    for (double v : lengths) paint.dashes[paint.dashCount++] = v;
  };
  switch (pen.m_nStyle) {
    case JX_PS_DOT:
      // Dots are stamped rather than dashed: a pen of width 3 puts a dot 3 across every 6 units,
      // which leaves gaps of 3.
      paint.stampDiameter = w;
      paint.stampAdvance = 2 * w;
      break;
    // Dash lengths grow with the pen: width 2 gives 4 drawn and 2 skipped.
    case JX_PS_DASH: dash({2 * w, w}); break;
    case JX_PS_DASHDOT: dash({2 * w, w, w, w}); break;
    case JX_PS_DASHDOTDOT: dash({2 * w, w, w, w, w, w}); break;
    default: break;
  }
  paint.colour = ScaleAlpha(pen.m_clrColor, alpha);
  // Join and cap values not named here fall back to miter and butt.
  paint.join = pen.m_nJoin == Jx_Pen::kJoinRound   ? Jx_RenderPaint::kRoundJoin
               : pen.m_nJoin == Jx_Pen::kJoinBevel ? Jx_RenderPaint::kBevelJoin
                                                   : Jx_RenderPaint::kMiterJoin;
  paint.cap = pen.m_nCap == Jx_Pen::kCapSquare  ? Jx_RenderPaint::kSquareCap
              : pen.m_nCap == Jx_Pen::kCapRound ? Jx_RenderPaint::kRoundCap
                                                : Jx_RenderPaint::kButtCap;
  paint.antiAlias = pen.m_bAntiAlias != 0;
  paint.miterLimit = float(pen.m_nMiterLimit);
}

void Jx_SkCanvasUtil::SetDropShadow(Jx_RenderCanvas&, int dx, int dy, int blur, Jx_Colorref colour,
                                    Jx_RenderPaint& paint) {
  paint.hasShadow = true;
  paint.shadowDx = dx;
  paint.shadowDy = dy;
  // Divided as a double, so an odd blur keeps its half: 5 gives 2.5.
  paint.shadowSigma = blur / 2.0;
  paint.shadowColour = colour;
}

void Jx_SkCanvasUtil::Save(Jx_RenderCanvas& canvas) { canvas.Save(); }

void Jx_SkCanvasUtil::Restore(Jx_RenderCanvas& canvas) { canvas.Restore(); }

void Jx_SkCanvasUtil::Clear(Jx_RenderCanvas& canvas, int transparent) {
  canvas.Clear(transparent ? 0x00000000u : 0xFFFFFFFFu);
}

void Jx_SkCanvasUtil::ClearColor(Jx_RenderCanvas& canvas, Jx_Colorref colour) { canvas.Clear(colour); }

void Jx_SkCanvasUtil::Translate(Jx_RenderCanvas& canvas, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  canvas.Translate(float(dx), float(dy));
}

void Jx_SkCanvasUtil::Scale(Jx_RenderCanvas& canvas, double sx, double sy) { canvas.Scale(float(sx), float(sy)); }

void Jx_SkCanvasUtil::ScalePercent(Jx_RenderCanvas& canvas, int percent) {
  // The double divisor keeps the fraction: 150 gives 1.5, not 1.
  canvas.Scale(percent / 100.0, percent / 100.0);
}

void Jx_SkCanvasUtil::Concat(Jx_RenderCanvas& canvas, const double m[9]) {
  double w = m[8];
  // A divisor of 0, infinity or NaN would spoil all six entries, so the matrix is then used
  // undivided. With m[8] = 2, a scale x of 4 becomes 2.
  if (w == 0 || !std::isfinite(w)) w = 1;
  canvas.Concat({m[0] / w, m[1] / w, m[3] / w, m[4] / w, m[6] / w, m[7] / w});
}

Jx_RenderMatrix Jx_SkCanvasUtil::GetTotalMatrix(Jx_RenderCanvas& canvas) { return canvas.GetTotalMatrix(); }

void Jx_SkCanvasUtil::ClipRect(Jx_RenderCanvas& canvas, const Jx_Rect& rect) {
  canvas.ClipRect(ToSkRect(rect), true);
}

void Jx_SkCanvasUtil::ClipRoundRect(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_Radii& radii) {
  Jx_RenderRRect rr;
  MakeRRect(rect, radii, rr);
  canvas.ClipRoundRect(rr);
}

// The output is rebuilt from scratch, so nothing of its former content survives. An empty
// rectangle comes back with its edges set but no radii fitted.
void Jx_SkCanvasUtil::MakeRRect(const Jx_Rect& rect, const Jx_Radii& radii, Jx_RenderRRect& out) {
  out = Jx_RenderRRect();
  out.rect = ToSkRect(rect);
  if (out.rect.IsEmpty()) return;
  for (int i = 0; i < 4; ++i) {
    // A corner with either radius 0 or less is square.
    if (radii.X(i) > 0 && radii.Y(i) > 0) {
      out.rx[i] = radii.X(i);
      out.ry[i] = radii.Y(i);
    }
  }
  const double w = out.rect.Width(), h = out.rect.Height();
  double scale = 1;
  // Keeps the smallest ratio over all four sides. On a side of 100 with radii 80 and 70, the ratio
  // is 100 / 150, and the radii end as about 53.3 and 46.7. The sum is above 0 whenever the
  // division runs, since the sides are positive here.
  auto fit = [&scale](double side, double a, double b) {
    if (a + b > side) scale = std::min(scale, side / (a + b));
  };
  // Corners are numbered round the rectangle: 0-1 and 2-3 share a horizontal side and use the x
  // radii, while 1-2 and 3-0 share a vertical side and use the y radii.
  fit(w, out.rx[0], out.rx[1]);
  fit(h, out.ry[1], out.ry[2]);
  fit(w, out.rx[2], out.rx[3]);
  fit(h, out.ry[3], out.ry[0]);
  if (scale < 1)
    for (int i = 0; i < 4; ++i) {
      out.rx[i] *= scale;
      out.ry[i] *= scale;
    }
}

Jx_RectF Jx_SkCanvasUtil::ToSkRect(const Jx_Rect& r) {
  return {double(r.left), double(r.top), double(r.right), double(r.bottom)};
}

// The result is 0 on every path, whether or not something was drawn.
int Jx_SkCanvasUtil::FillClipWithBrush(Jx_RenderCanvas& canvas, const Jx_Brush& brush, const Jx_Rect& fallback,
                                       uint8_t alpha) {
  if (DrawsNothing(brush)) return 0;
  Jx_RenderPaint paint;
  MakeBrushPaint(canvas, brush, paint, alpha);
  // A true answer ends the fill here; drawing the rectangle as well would paint the area twice,
  // which shows with a translucent brush.
  if (canvas.FillHeldBackRoundClip(paint)) return 0;
  Jx_RectF bounds = canvas.GetLocalClipBounds();
  if (bounds.IsEmpty()) bounds = ToSkRect(fallback);
  canvas.DrawRect(bounds, paint);
  return 0;
}

void Jx_SkCanvasUtil::FillRect(Jx_RenderCanvas& canvas, const Jx_Brush& brush, const Jx_Rect& rect,
                               uint8_t alpha) {
  if (DrawsNothing(brush)) return;
  Jx_RenderPaint paint;
  MakeBrushPaint(canvas, brush, paint, alpha);
  canvas.DrawRect(ToSkRect(rect), paint);
}

void Jx_SkCanvasUtil::FillRectXYWH(Jx_RenderCanvas& canvas, const Jx_Brush& brush, int x, int y, int w, int h,
                                   uint8_t alpha) {
  if (DrawsNothing(brush)) return;
  Jx_RenderPaint paint;
  MakeBrushPaint(canvas, brush, paint, alpha);
  // Widened to double before adding, so x + w cannot overflow an int.
  canvas.DrawRect({double(x), double(y), double(x) + w, double(y) + h}, paint);
}

// Works on the paint's defaults without a brush. The edges are rounded to single precision on the
// way.
void Jx_SkCanvasUtil::FillRectF(Jx_RenderCanvas& canvas, Jx_Colorref colour, const Jx_RectF& rect) {
  Jx_RenderPaint paint;
  paint.colour = colour;
  canvas.DrawRect({float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)}, paint);
}

void Jx_SkCanvasUtil::DrawLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x0, int y0, int x1, int y1,
                               uint8_t alpha) {
  if (DrawsNothing(pen)) return;
  Jx_RenderPaint paint;
  MakePenPaint(canvas, pen, paint, alpha);
  canvas.DrawLine(x0, y0, x1, y1, paint);
}

void Jx_SkCanvasUtil::StrokeRectXYWH(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y, int w, int h,
                                     uint8_t alpha) {
  if (DrawsNothing(pen)) return;
  Jx_RenderPaint paint;
  MakePenPaint(canvas, pen, paint, alpha);
  // MakePenPaint has copied the limit of 0 into the paint, so this must come after it. A pen of
  // width 3 gets a limit of 3.
  if (paint.join == Jx_RenderPaint::kMiterJoin && pen.m_nMiterLimit == 0) paint.miterLimit = paint.strokeWidth;
  canvas.DrawRect({double(x), double(y), double(x) + w, double(y) + h}, paint);
}

void Jx_SkCanvasUtil::DrawGridPoints(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect, int dx,
                                     int dy, uint8_t alpha) {
  if (rect.IsEmpty() || dx < 1 || dy < 1) return;
  Jx_RenderPaint paint;
  MakePenPaint(canvas, pen, paint, alpha);
  // Points outside the clip would draw nothing; they are not visited.
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  // A point just outside the clip can still reach into it with its stroke, so the visited range is
  // widened by the stroke width, or by 1 for thinner pens.
  const double reach = std::max(1.0, paint.strokeWidth);
  // The grid line to start from: the last one at or before `from`, but never before origin + step,
  // as the origin's own line is not part of the grid. With origin 0, step 10 and from 57, k is 5
  // and the loop starts at 50.
  auto first = [](int64_t origin, int64_t step, double from) {
    const int64_t k = from > double(origin + step) ? int64_t((from - double(origin)) / double(step)) : 1;
    return origin + std::max<int64_t>(k, 1) * step;
  };
  // The end is exclusive, so points on the rectangle's right or bottom edge are left out. 64-bit
  // counters keep x += dx from overflowing near the int limit.
  const int64_t xEnd = std::min<int64_t>(rect.right, int64_t(std::ceil(clip.right + reach)));
  const int64_t yEnd = std::min<int64_t>(rect.bottom, int64_t(std::ceil(clip.bottom + reach)));
  for (int64_t x = first(rect.left, dx, clip.left - reach); x < xEnd; x += dx)
    for (int64_t y = first(rect.top, dy, clip.top - reach); y < yEnd; y += dy)
      canvas.DrawPoint(double(x), double(y), paint);
}

void Jx_SkCanvasUtil::DrawRawImage(Jx_RenderCanvas& canvas, const Jx_Rect& destination, const Jx_RawImage& image,
                                   uint8_t alpha) {
  Jx_RenderSurface surface;
  image.MakeSkImage(surface);
  if (surface.IsEmpty()) return;
  Jx_RenderPaint paint;
  // The alpha byte is the paint's whole alpha here; there is no earlier colour to scale.
  paint.colour = uint32_t(alpha) << 24;
  canvas.DrawImageRect(surface, {0, 0, double(surface.Width()), double(surface.Height())}, ToSkRect(destination),
                       Jx_RenderFilter::Bilinear, paint);
}

void Jx_SkCanvasUtil::DrawRawImageRect(Jx_RenderCanvas& canvas, const Jx_Rect& source,
                                       const Jx_Rect& destination, const Jx_RawImage& image, uint8_t alpha,
                                       Jx_RenderPaint& paint) {
  // Changes the caller's paint, even when the image turns out to be empty and nothing is drawn.
  // The paint's other settings go into the draw as the caller left them.
  paint.colour = (paint.colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
  Jx_RenderSurface surface;
  image.MakeSkImage(surface);
  if (surface.IsEmpty()) return;
  canvas.DrawImageRect(surface, ToSkRect(source), ToSkRect(destination), Jx_RenderFilter::Nearest, paint);
}
