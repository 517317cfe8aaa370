/*
 * Draws one frame of a transition from two snapshots at progress p. Draw picks the kind: fade,
 * slide and wipe place whole pictures with opacity, translation or clipping, while flip and cube
 * work out a quad for each snapshot. A quad becomes a matrix in RectToQuad, and DrawProjective
 * samples the snapshot through its inverse into a temporary image, which goes to the canvas. Quads
 * and matrices are relative to the rectangle's top-left corner, and an all-zero matrix is the
 * sign, passed from step to step, that nothing can be drawn. No state is kept between frames.
 */
#include "render/jx_transitionframe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "render/jx_rendercanvas.h"
#include "render/jx_renderpaint.h"
#include "render/jx_rendersurface.h"
#include "render/jx_skcanvasutil.h"

namespace {

const double kTilt = std::tan(0.087266);  // about 5 degrees

// The negated test also sends NaN to 0. Fractions are cut off, so 127.5 gives 127.
uint8_t ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// The last entry is the one in force; a missing or empty stack means opaque.
uint8_t CurrentOpacity(const Jx_ArrayT<uint8_t>* stack) {
  if (!stack || stack->GetSize() == 0) return 255;
  return (*stack)[stack->GetSize() - 1];
}

// Row-major 3 x 3 helpers.
void Multiply(const double a[9], const double b[9], double out[9]) {
  // Built aside, so `out` may be the same array as `a` or `b`.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

// Adjugate over determinant; all zero for a zero determinant.
void Invert(const double m[9], double out[9]) {
  const double c00 = m[4] * m[8] - m[5] * m[7];
  const double c01 = m[5] * m[6] - m[3] * m[8];
  const double c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0) {
    std::fill(out, out + 9, 0.0);
    return;
  }
  const double r[9] = {c00,
                       m[2] * m[7] - m[1] * m[8],
                       m[1] * m[5] - m[2] * m[4],
                       c01,
                       m[0] * m[8] - m[2] * m[6],
                       m[2] * m[3] - m[0] * m[5],
                       c02,
                       m[1] * m[6] - m[0] * m[7],
                       m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 9; ++i) out[i] = r[i] / det;
}

// The unit square onto the quad; all zero when the quad is degenerate.
void SquareToQuad(const Jx_Quad& q, double out[9]) {
  const double x0 = q.p[0].x, y0 = q.p[0].y, x1 = q.p[1].x, y1 = q.p[1].y;
  const double x2 = q.p[2].x, y2 = q.p[2].y, x3 = q.p[3].x, y3 = q.p[3].y;
  const double sx = x0 - x1 + x2 - x3;
  const double sy = y0 - y1 + y2 - y3;
  // A parallelogram needs no perspective, so the last row stays 0, 0, 1. The corners (10, 20),
  // (110, 20), (110, 70), (10, 70) give sx = 10 - 110 + 110 - 10 = 0 and a matrix that scales by
  // 100 and 50 and moves by (10, 20).
  if (sx == 0 && sy == 0) {
    const double r[9] = {x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0, 0, 1};
    std::memcpy(out, r, sizeof r);
    return;
  }
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dx2 * dy1;
  // Here the edges that meet at P2 lie on one line, as in a flip seen edge-on at 90 degrees, and
  // no mapping exists.
  if (den == 0) {
    std::fill(out, out + 9, 0.0);
    return;
  }
  // g and h are the perspective terms, solved so that (1, 1) lands on P2; the other columns then
  // put (1, 0) on P1 and (0, 1) on P3.
  const double g = (sx * dy2 - dx2 * sy) / den;
  const double h = (dx1 * sy - sx * dy1) / den;
  const double r[9] = {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
  std::memcpy(out, r, sizeof r);
}

// Maps a point and divides by its homogeneous weight. A weight of 0 or less, or NaN, has no usable
// image, so the outputs are left unset and the caller must test the result.
bool Apply(const double m[9], double x, double y, double& ox, double& oy) {
  const double w = m[6] * x + m[7] * y + m[8];
  if (!(w > 0)) return false;
  ox = (m[0] * x + m[1] * y + m[2]) / w;
  oy = (m[3] * x + m[4] * y + m[5]) / w;
  return true;
}

// Scales the full image into `rect`. Only the top byte of the paint's colour is replaced, by
// `alpha`.
void DrawWhole(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_RenderSurface& image, uint8_t alpha,
               Jx_RenderFilter filter = Jx_RenderFilter::Nearest) {
  Jx_RenderPaint paint;
  paint.colour = (paint.colour & 0x00FFFFFFu) | (uint32_t{alpha} << 24);
  canvas.DrawImageRect(image, {0, 0, double(image.Width()), double(image.Height())}, Jx_SkCanvasUtil::ToSkRect(rect),
                       filter, paint);
}

void DrawThroughQuad(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_Quad& quad, const Jx_RenderSurface& image,
                     uint8_t alpha) {
  double m[9];
  Jx_TransitionFrame::RectToQuad(rect.Width(), rect.Height(), quad, m);
  Jx_TransitionFrame::DrawProjective(canvas, rect, m, image, alpha);
}

// a + (b - a) * t / 256 on each byte of two premultiplied pixels, t in
// 0..256: two bytes at a time, in the spare bits between them.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t t) {
  // A weighted sum is at most 255 * 256 = 65280, which fits the 16 bits each byte has, so
  // neighbours do not disturb each other. The second pair is left unshifted because its result
  // already stands in the high bytes.
  const uint32_t rb = ((((a & 0xFF00FFu) * (256 - t)) + ((b & 0xFF00FFu) * t)) >> 8) & 0xFF00FFu;
  const uint32_t ag = ((((a >> 8) & 0xFF00FFu) * (256 - t)) + (((b >> 8) & 0xFF00FFu) * t)) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

int Jx_TransitionFrame::NormalizeDirection(int direction) {
  switch (direction) {
    case kToRight:
    case kToTop:
    case kToBottom: return direction;
    default: return kToLeft;
  }
}

Jx_Quad Jx_TransitionFrame::FlipQuad(double x, int w, int h, int direction) {
  const int hw = w >> 1, hh = h >> 1;
  // Rises from 0 (flat) to 1 (edge-on) at 90 degrees and falls back to 0 at 180, so the same
  // formulas serve the snapshot going out and the one coming in.
  const double q = x < 90 ? x / 90 : (180 - x) / 90;
  const bool first = x < 90;
  Jx_Quad out;
  switch (NormalizeDirection(direction)) {
    case kToLeft:
    case kToRight: {
      // Direction 0 tilts its near edge up on the way in, direction 1 down.
      double k = q * kTilt * hw;
      if ((direction == kToRight) != first) k = -k;
      out.p[0] = {q * hw, k};
      out.p[1] = {w - q * hw, -k};
      out.p[2] = {w - q * hw, h + k};
      out.p[3] = {q * hw, h - k};
      break;
    }
    default: {
      double k = q * kTilt * hh;
      if ((direction == kToBottom) != first) k = -k;
      out.p[0] = {k, q * hh};
      out.p[1] = {w - k, q * hh};
      out.p[2] = {w + k, h - q * hh};
      out.p[3] = {-k, h - q * hh};
      break;
    }
  }
  return out;
}

Jx_Quad Jx_TransitionFrame::CubeQuad(int face, double x, int w, int h, int direction) {
  const int hw = w >> 1, hh = h >> 1;
  const double T = kTilt;
  // How far the outer edge swings beyond the rectangle at mid-turn: for a width of 200, (141.4 -
  // 100) / 2 = 20.7.
  const double Ex = (std::sqrt(2.0) * hw - hw) / 2;
  const double Ey = (std::sqrt(2.0) * hh - hh) / 2;
  // The turn is described in two halves, with g running 0 to 1 up to 45 degrees and l running 0 to
  // 1 after it.
  const bool a = x < 45;
  const double g = x / 45;
  const double l = (x - 45) / 45;
  // (first corner, second corner): P0 and P1 across, P0 and P3 down.
  double c0x = 0, c0y = 0, c1x = 0, c1y = 0;
  const int dir = NormalizeDirection(direction);
  // Takes the corners for the first half, then those for the second, and keeps the pair that
  // applies.
  auto set = [&](double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    if (a) {
      c0x = ax, c0y = ay, c1x = bx, c1y = by;
    } else {
      c0x = cx, c0y = cy, c1x = dx, c1y = dy;
    }
  };
  // Face 1 starts as the full rectangle and narrows to an edge. To the left at width 200, its near
  // corner goes from x = 0 over 100 at 45 degrees to 200. In each direction that corner is also a
  // corner of face 0 at the same angle, so the faces meet along one edge; a change to one table
  // needs the same change in the other.
  if (face == 1) {
    switch (dir) {
      case kToLeft:
        set(g * hw, -g * T * hw, w + g * Ex, g * T * Ex, hw * (1 + l), T * hw * (l - 1), w + Ex * (1 - l),
            T * Ex * (1 + l));
        break;
      case kToRight:
        set(-g * Ex, g * T * Ex, w - g * hw, -g * T * hw, Ex * (l - 1), T * Ex * (l + 1), hw * (1 - l),
            T * hw * (l - 1));
        break;
      case kToTop:
        set(-g * T * hh, g * hh, g * T * Ey, h + g * Ey, T * hh * (l - 1), hh * (1 + l), T * Ey * (l + 1),
            h + Ey * (1 - l));
        break;
      default:
        set(g * T * Ey, -g * Ey, -g * T * hh, h - g * hh, T * Ey * (l + 1), Ey * (l - 1), T * hh * (l - 1),
            hh * (1 - l));
        break;
    }
  } else {
    switch (dir) {
      case kToLeft:
        set(-g * Ex, T * Ex * (2 - g), g * hw, -g * T * hw, Ex * (l - 1), T * Ex * (1 - l), hw * (1 + l),
            T * hw * (l - 1));
        break;
      case kToRight:
        set(w - g * hw, -g * T * hw, w + g * Ex, T * Ex * (2 - g), hw * (1 - l), T * hw * (l - 1), w + Ex * (1 - l),
            T * Ex * (1 - l));
        break;
      case kToTop:
        set(g * T * Ey, -g * Ey, -g * T * hh, g * hh, T * Ey * (l - 1), Ey * (l - 1), T * hh * (l - 1),
            hh * (1 + l));
        break;
      default:
        set(-g * T * hh, h - g * hh, T * Ey * (2 - g), h + g * Ey, T * hh * (l - 1), hh * (1 - l), T * Ey * (1 - l),
            h + Ey * (1 - l));
        break;
    }
  }
  Jx_Quad out;
  // Only two corners are computed. A horizontal turn mirrors them top to bottom, a vertical turn
  // left to right.
  if (dir == kToLeft || dir == kToRight) {
    out.p[0] = {c0x, c0y};
    out.p[1] = {c1x, c1y};
    out.p[2] = {c1x, h - c1y};
    out.p[3] = {c0x, h - c0y};
  } else {
    out.p[0] = {c0x, c0y};
    out.p[1] = {w - c0x, c0y};
    out.p[2] = {w - c1x, c1y};
    out.p[3] = {c1x, c1y};
  }
  return out;
}

void Jx_TransitionFrame::RectToQuad(double w, double h, const Jx_Quad& quad, double out[9]) {
  double toQuad[9];
  SquareToQuad(quad, toQuad);
  // Takes the unit square to the rectangle; its inverse followed by toQuad leads from rectangle to
  // quad. A zero width or height has no inverse, and the result is then all zero.
  const double source[9] = {w, 0, 0, 0, h, 0, 0, 0, 1};
  double fromRect[9];
  Invert(source, fromRect);
  Multiply(toQuad, fromRect, out);
  for (int i = 0; i < 9; ++i) {
    if (std::fabs(out[i]) < 1e-14) out[i] = 0;
    if (std::fabs(out[i] - 1) < 1e-14) out[i] = 1;
  }
}

void Jx_TransitionFrame::WipeRects(const Jx_Rect& rect, int direction, double p, Jx_Rect& before,
                                   Jx_Rect& after) {
  // One chained assignment moves both inner edges to the same boundary, so the parts neither
  // overlap nor leave a gap. To the left from 10 to 210 at p = 0.25 the boundary is 60: the
  // after-snapshot shows in 10..60, the before-snapshot in 60..210.
  before = after = rect;
  const double w = rect.right - rect.left;
  const double v = rect.bottom - rect.top;
  switch (NormalizeDirection(direction)) {
    case kToLeft: before.left = after.right = rect.left + static_cast<int32_t>(w * p); break;
    case kToRight: before.right = after.left = rect.left + static_cast<int32_t>(w * (1 - p)); break;
    case kToTop: before.top = after.bottom = rect.top + static_cast<int32_t>(v * p); break;
    default: before.bottom = after.top = rect.top + static_cast<int32_t>(v * (1 - p)); break;
  }
}

void Jx_TransitionFrame::DrawProjective(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const double m[9],
                                        const Jx_RenderSurface& image, uint8_t alpha) {
  const int dw = rect.Width(), dh = rect.Height();
  Jx_RenderSurface source = image;  // shares the pixels
  const int sw = source.IsEmpty() ? 0 : source.Width(), sh = source.IsEmpty() ? 0 : source.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const uint8_t* src = source.LockPixels();
  if (!src) return;
  double inv[9];
  Invert(m, inv);
  // An all-zero inverse stands for a mapping without one, such as a quad seen edge-on.
  if (std::all_of(inv, inv + 9, [](double v) { return v == 0; })) return;

  // The quad's bounds, kept inside what the canvas can show.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const double corners[4][2] = {{0, 0}, {double(dw), 0}, {double(dw), double(dh)}, {0, double(dh)}};
  for (const auto& c : corners) {
    double x, y;
    // If even one corner has no image, the bounds cannot be found and nothing is drawn.
    if (!Apply(m, c[0], c[1], x, y)) return;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const Jx_RectF clip = canvas.GetLocalClipBounds();
  // The bounds go to canvas coordinates for the comparison with the clip and come back relative to
  // `rect`. This keeps the temporary image no larger than the visible part.
  minX = std::max(minX + rect.left, clip.left) - rect.left;
  minY = std::max(minY + rect.top, clip.top) - rect.top;
  maxX = std::min(maxX + rect.left, clip.right) - rect.left;
  maxY = std::min(maxY + rect.top, clip.bottom) - rect.top;
  if (!(maxX > minX && maxY > minY)) return;
  // Rounded outwards to whole pixels: 49.6 to 150.2 becomes x0 = 49 and bw = 151 - 49 = 102.
  const int x0 = static_cast<int>(std::floor(minX)), y0 = static_cast<int>(std::floor(minY));
  const int bw = static_cast<int>(std::ceil(maxX)) - x0, bh = static_cast<int>(std::ceil(maxY)) - y0;
  if (bw <= 0 || bh <= 0) return;
  Jx_RenderSurface out = Jx_RenderSurface::MakeImage(bw, bh);
  uint8_t* dst = out.IsEmpty() ? nullptr : out.LockPixels();
  if (!dst) return;

  // Along a row the homogeneous source point moves by the inverse's first
  // column, so each pixel costs a division and a bilinear mix; texels
  // outside the snapshot repeat its edge.
  const double fx = double(sw) / dw, fy = double(sh) / dh;
  const size_t stride = static_cast<size_t>(source.Stride());
  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, sw - 1);
    y = std::clamp(y, 0, sh - 1);
    uint32_t px;
    std::memcpy(&px, src + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    return px;
  };
  // Fills the rows from `from` up to but not including `to`. Calls run at the same time, so each
  // must write only its own rows; the source and the inverse are only read.
  auto rows = [&](int from, int to) {
    for (int j = from; j < to; ++j) {
      auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(j) * static_cast<size_t>(out.Stride()));
      // Sampled at the pixel's centre, in coordinates relative to `rect`.
      const double px = x0 + 0.5, py = y0 + j + 0.5;
      double X = inv[0] * px + inv[1] * py + inv[2];
      double Y = inv[3] * px + inv[4] * py + inv[5];
      double W = inv[6] * px + inv[7] * py + inv[8];
      // The steps stand in the loop header so that a skipped pixel advances the source point too.
      for (int i = 0; i < bw; ++i, X += inv[0], Y += inv[3], W += inv[6]) {
        if (!(W > 0)) continue;
        const double r = 1.0 / W;
        const double u = X * r, v = Y * r;
        // Outside the source rectangle means outside the quad, and the pixel is left as it is.
        if (u < 0 || v < 0 || u >= dw || v >= dh) continue;
        // Texel centres lie at halves, hence the 0.5. With a snapshot twice as wide as the
        // rectangle, u = 10.5 gives su = 20.5: ix is 20 and ax is 128, an even mix of texels 20
        // and 21.
        const double su = u * fx - 0.5, sv = v * fy - 0.5;
        const int ix = static_cast<int>(std::floor(su)), iy = static_cast<int>(std::floor(sv));
        const auto ax = static_cast<uint32_t>((su - ix) * 256), ay = static_cast<uint32_t>((sv - iy) * 256);
        uint32_t t00, t10, t01, t11;
        // All four texels lie inside, so they are read directly. At the border ix may be -1 or sw
        // - 1, and texel() clamps.
        if (ix >= 0 && iy >= 0 && ix < sw - 1 && iy < sh - 1) {
          const uint8_t* p = src + static_cast<size_t>(iy) * stride + static_cast<size_t>(ix) * 4;
          std::memcpy(&t00, p, 4);
          std::memcpy(&t10, p + 4, 4);
          std::memcpy(&t01, p + stride, 4);
          std::memcpy(&t11, p + stride + 4, 4);
        } else {
          t00 = texel(ix, iy), t10 = texel(ix + 1, iy), t01 = texel(ix, iy + 1), t11 = texel(ix + 1, iy + 1);
        }
        row[i] = Mix(Mix(t00, t10, ax), Mix(t01, t11, ax), ay);
      }
    }
  };
  // Rows are independent: a full-window frame samples about a million
  // pixels a face, so the rows are shared out among a few threads and the
  // frame keeps pace with the display.
  const int share = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
  if (share == 1 || bh < 128) {
    rows(0, bh);
  } else {
    // Rounded up so that no row is left over: 130 rows for 4 threads give chunks of 33. The
    // helpers start at 33, 66 and 99, and this thread does 0..33.
    const int chunk = (bh + share - 1) / share;
    std::vector<std::thread> helpers;
    for (int from = chunk; from < bh; from += chunk) helpers.emplace_back(rows, from, std::min(bh, from + chunk));
    rows(0, std::min(bh, chunk));
    // The helpers use this function's locals by reference and write into `dst`, so they must end
    // before the pixels are unlocked and drawn.
    for (std::thread& t : helpers) t.join();
  }
  out.UnlockPixels();
  const Jx_Rect destination{rect.left + x0, rect.top + y0, rect.left + x0 + bw, rect.top + y0 + bh};
  DrawWhole(canvas, destination, out, alpha, Jx_RenderFilter::Bilinear);
}

// Stretches the snapshot over `rect` at the opacity in force, and draws nothing without one.
void Jx_TransitionFrame::DrawFrozen(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_RenderSurface* before,
                                    Jx_ArrayT<uint8_t>* opacity) {
  if (!before || before->IsEmpty()) return;
  canvas.Save();
  DrawWhole(canvas, rect, *before, CurrentOpacity(opacity), Jx_RenderFilter::Bilinear);
  canvas.Restore();
}

void Jx_TransitionFrame::Draw(Jx_RenderCanvas& canvas, const Jx_Rect& rect, int kind, int direction, double p,
                              const Jx_RenderSurface* before, const Jx_RenderSurface* after,
                              Jx_ArrayT<uint8_t>* opacity) {
  // An empty snapshot counts as a missing one, so the kinds below need only test for null.
  if (before && before->IsEmpty()) before = nullptr;
  if (after && after->IsEmpty()) after = nullptr;
  direction = NormalizeDirection(direction);
  const uint8_t alpha = CurrentOpacity(opacity);
  const int w = rect.Width(), h = rect.Height();
  switch (kind) {
    case kFade: {
      if (!opacity) return;
      // Each pushed entry is popped again, so the stack keeps its length
      // whichever snapshot is missing.
      int pushed = 0;
      if (before) {
        // At p = 0.25 the before-snapshot is drawn at 191 and the after-snapshot over it at 63. A
        // negative index means that the entry was not added and must not be popped.
        if (opacity->Add(ToByte((1 - p) * 255)) >= 0) ++pushed;
        canvas.Save();
        DrawWhole(canvas, rect, *before, CurrentOpacity(opacity));
        canvas.Restore();
      }
      if (after) {
        if (pushed) {
          (*opacity)[opacity->GetSize() - 1] = ToByte(p * 255);
        } else if (opacity->Add(ToByte(p * 255)) >= 0) {
          ++pushed;
        }
        canvas.Save();
        DrawWhole(canvas, rect, *after, CurrentOpacity(opacity));
        canvas.Restore();
      }
      if (pushed) opacity->Delete(opacity->GetSize() - 1);
      return;
    }
    case kSlide: {
      float dx = 0, dy = 0, ax = 0, ay = 0;
      switch (direction) {
        // At p = 0.25 and a width of 200, dx is 50 and ax is -150: the old picture leaves to the
        // right while the new one follows from the left, reaching 0 at p = 1.
        case kToLeft: dx = float(w) * float(p), ax = dx - float(w); break;
        case kToRight: dx = -float(w) * float(p), ax = dx + float(w); break;
        case kToTop: dy = float(h) * float(p), ay = dy - float(h); break;
        default: dy = -float(h) * float(p), ay = dy + float(h); break;
      }
      // The after-snapshot follows one rectangle behind the before-snapshot,
      // both inside the control.
      const struct {
        const Jx_RenderSurface* image;
        float x, y;
      } steps[] = {{before, dx, dy}, {after, ax, ay}};
      for (const auto& s : steps) {
        if (!s.image) continue;
        canvas.Save();
        // Clipped before the translation, so the clip stays on the control while the picture
        // moves.
        Jx_SkCanvasUtil::ClipRect(canvas, rect);
        Jx_SkCanvasUtil::Translate(canvas, s.x, s.y);
        DrawWhole(canvas, rect, *s.image, alpha);
        canvas.Restore();
      }
      return;
    }
    case kWipe: {
      Jx_Rect r1, r2;
      WipeRects(rect, direction, p, r1, r2);
      const struct {
        const Jx_RenderSurface* image;
        Jx_Rect clip;
      } steps[] = {{before, r1}, {after, r2}};
      for (const auto& s : steps) {
        if (!s.image) continue;
        canvas.Save();
        Jx_SkCanvasUtil::ClipRect(canvas, s.clip);
        // The picture is drawn at full size and the clip uncovers its part, so nothing is squeezed
        // as the boundary moves.
        DrawWhole(canvas, rect, *s.image, alpha);
        canvas.Restore();
      }
      return;
    }
    case kCube: {
      const double a = 90 * p;
      if (before && a < 90) {
        // At p = 0 the before-snapshot is face 0 at 90 degrees, which is the flat rectangle. A p
        // below 0 turns it back a little: -0.1 gives -9, drawn at 81 degrees.
        const bool turned = a <= 0;
        const double angle = std::clamp(turned ? a + 90 : a, 0.0, 90.0);
        DrawThroughQuad(canvas, rect, CubeQuad(turned ? 0 : 1, angle, w, h, direction), *before, alpha);
      }
      if (after && a > 0) {
        // The counterpart at the end: at p = 1 the after-snapshot is face 1 at 0 degrees, again
        // flat, and p = 1.1 gives 9 degrees.
        const bool turned = a >= 90;
        const double angle = std::clamp(turned ? a - 90 : a, 0.0, 90.0);
        DrawThroughQuad(canvas, rect, CubeQuad(turned ? 1 : 0, angle, w, h, direction), *after, alpha);
      }
      return;
    }
    default: {  // flip, and any other kind
      // One snapshot shows at a time, changing over at 90 degrees, where the quad is edge-on: p =
      // 0.25 draws the before-snapshot at 45, p = 0.75 the after-snapshot at 135. Angles beyond 0
      // or 180 wrap by half a turn.
      const double a = 180 * p;
      if (before && a < 90) {
        const double angle = std::clamp(a < 0 ? a + 180 : a, 0.0, 180.0);
        DrawThroughQuad(canvas, rect, FlipQuad(angle, w, h, direction), *before, alpha);
      }
      if (after && a >= 90) {
        const double angle = std::clamp(a > 180 ? a - 180 : a, 0.0, 180.0);
        DrawThroughQuad(canvas, rect, FlipQuad(angle, w, h, direction), *after, alpha);
      }
      return;
    }
  }
}
