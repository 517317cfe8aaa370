// The drawing routines every painting routine uses: turning brushes and
// pens into paints, canvas state, fills, lines, grid points and raw images.
// Static members only; they keep nothing between calls and may run on any
// thread that owns the canvas.
//
// Alpha byte: most routines take one (0-255) that scales the alpha of every
// colour they draw: 255 leaves a colour as it is, any other value gives
// colour alpha x byte / 255 rounded half away from zero.
#ifndef JX_SKCANVASUTIL_H
#define JX_SKCANVASUTIL_H

#include <cstdint>

#include "render/jx_rect.h"
#include "render/render_forward.h"

class Jx_SkCanvasUtil {
 public:
  Jx_SkCanvasUtil() = delete;

  // The colour with its alpha scaled by the alpha byte.
  static Jx_Colorref ScaleAlpha(Jx_Colorref colour, uint8_t alpha);

  // Paints; each resets the paint first.
  static void MakeBrushPaint(Jx_RenderCanvas& canvas, const Jx_Brush& brush, Jx_RenderPaint& paint,
                             uint8_t alpha);
  static void MakePenPaint(Jx_RenderCanvas& canvas, const Jx_Pen& pen, Jx_RenderPaint& paint, uint8_t alpha);
  // A drop shadow under whatever the paint draws: offset (dx, dy), Gaussian
  // sigma blur / 2 on both axes, tinted with the colour.
  static void SetDropShadow(Jx_RenderCanvas& canvas, int dx, int dy, int blur, Jx_Colorref colour,
                            Jx_RenderPaint& paint);

  // Canvas state.
  static void Save(Jx_RenderCanvas& canvas);
  static void Restore(Jx_RenderCanvas& canvas);
  // Every pixel inside the clip becomes transparent black (flag non-zero)
  // or opaque white.
  static void Clear(Jx_RenderCanvas& canvas, int transparent);
  static void ClearColor(Jx_RenderCanvas& canvas, Jx_Colorref colour);
  // Nothing when both are 0.
  static void Translate(Jx_RenderCanvas& canvas, double dx, double dy);
  static void Scale(Jx_RenderCanvas& canvas, double sx, double sy);
  static void ScalePercent(Jx_RenderCanvas& canvas, int percent);
  // A 3 x 3 matrix stored column by column: scale x, skew y, perspective 0,
  // skew x, scale y, perspective 1, translate x, translate y, perspective 2.
  // The canvas is affine: perspective 0 and 1 are dropped, and the matrix is
  // divided by perspective 2 when that is neither 0 nor 1.
  static void Concat(Jx_RenderCanvas& canvas, const double m[9]);
  static Jx_RenderMatrix GetTotalMatrix(Jx_RenderCanvas& canvas);
  // Anti-aliased.
  static void ClipRect(Jx_RenderCanvas& canvas, const Jx_Rect& rect);
  // Not anti-aliased.
  static void ClipRoundRect(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_Radii& radii);
  // Radii pairs per corner; when two radii along a side add up to more than
  // the side, every radius is scaled down by the same factor until they fit.
  static void MakeRRect(const Jx_Rect& rect, const Jx_Radii& radii, Jx_RenderRRect& out);
  static Jx_RectF ToSkRect(const Jx_Rect& rect);

  // Fills draw nothing for brush style 0, or for a plain colour brush
  // whose colour has alpha 0.
  // The clip's bounds, or the fallback rectangle when the clip is empty.
  static int FillClipWithBrush(Jx_RenderCanvas& canvas, const Jx_Brush& brush, const Jx_Rect& fallback,
                               uint8_t alpha);
  static void FillRect(Jx_RenderCanvas& canvas, const Jx_Brush& brush, const Jx_Rect& rect, uint8_t alpha);
  static void FillRectXYWH(Jx_RenderCanvas& canvas, const Jx_Brush& brush, int x, int y, int w, int h,
                           uint8_t alpha);
  // A plain colour, not anti-aliased.
  static void FillRectF(Jx_RenderCanvas& canvas, Jx_Colorref colour, const Jx_RectF& rect);
  // Lines draw nothing for pen style 0, colour alpha 0 or width 0.
  static void DrawLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x0, int y0, int x1, int y1,
                       uint8_t alpha);
  // A miter join with miter limit 0 takes the stroke width as its limit.
  static void StrokeRectXYWH(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y, int w, int h,
                             uint8_t alpha);
  // A point at every (left + i dx, top + j dy) inside the rectangle, i and j
  // from 1; nothing for an empty rectangle or a spacing below 1.
  static void DrawGridPoints(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect, int dx, int dy,
                             uint8_t alpha);

  // The whole image into the destination, bilinear, at alpha / 255.
  static void DrawRawImage(Jx_RenderCanvas& canvas, const Jx_Rect& destination, const Jx_RawImage& image,
                           uint8_t alpha);
  // The source part into the destination, nearest sampling, nothing
  // sampled outside the source part; the paint's alpha becomes alpha / 255.
  static void DrawRawImageRect(Jx_RenderCanvas& canvas, const Jx_Rect& source, const Jx_Rect& destination,
                               const Jx_RawImage& image, uint8_t alpha, Jx_RenderPaint& paint);
};

#endif  // JX_SKCANVASUTIL_H
