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
#include "render/jx_renderforward.h"

class Jx_SvgDocument;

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

  // Borders and box shadows (jx_borderpainting.cpp). Border routines draw
  // nothing for pen style 0, colour alpha 0 or a width of 0 or less.
  // Dotted (4) and dashed (32) edges place whole dots and dashes, spread
  // evenly so that a run starts and ends with a full one; other non-zero
  // styles stroke with the pen's paint.
  // One edge, w = the pen width thick: the top edge covers y .. y + w, the
  // bottom y - w .. y, the left x .. x + w, the right x - w .. x.
  static void DrawTopBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int y, int x1, int x2, uint8_t alpha);
  static void DrawBottomBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int y, int x1, int x2,
                                   uint8_t alpha);
  static void DrawLeftBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y1, int y2, uint8_t alpha);
  static void DrawRightBorderLine(Jx_RenderCanvas& canvas, const Jx_Pen& pen, int x, int y1, int y2,
                                  uint8_t alpha);
  // One pen on all four sides, inside the rectangle.
  static void DrawRectBorder(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect, uint8_t alpha);
  // One pen with per-corner radii, inside the rectangle. Fits the radii to
  // the rectangle first (they are changed). Nothing for a rectangle
  // without width or height.
  static void DrawRoundBorder(Jx_RenderCanvas& canvas, const Jx_Pen& pen, const Jx_Rect& rect, Jx_Radii& radii,
                              int unused, int unused2, uint8_t alpha);
  // The blurred shadow of a rectangle (or rounded rectangle), offset by
  // (dx, dy) with sigma blur / 2, drawn only outside the shape.
  static void DrawBoxShadow(Jx_RenderCanvas& canvas, const Jx_Rect& rect, int dx, int dy, int blur,
                            Jx_Colorref colour);
  static void DrawRoundBoxShadow(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_Radii& radii, int dx,
                                 int dy, int blur, Jx_Colorref colour);

  // The whole image into the destination, bilinear, at alpha / 255.
  static void DrawRawImage(Jx_RenderCanvas& canvas, const Jx_Rect& destination, const Jx_RawImage& image,
                           uint8_t alpha);
  // The source part into the destination, nearest sampling, nothing
  // sampled outside the source part; the paint's alpha becomes alpha / 255.
  static void DrawRawImageRect(Jx_RenderCanvas& canvas, const Jx_Rect& source, const Jx_Rect& destination,
                               const Jx_RawImage& image, uint8_t alpha, Jx_RenderPaint& paint);

  // Pictures: the frames of an image list, or an SVG document (see
  // jx_imagedrawing.cpp). Each draws nothing without a list or document, for
  // a missing frame or a frame without pixels, and for a tile size below 1.
  // Alignment flags: 4 centre, 8 right (else left); 1 middle, 2 bottom
  // (else top). Repeat flags: 3 both directions; else bit 0 across, bit 1
  // down; another non-zero low nibble one picture at the position; 0x100
  // with a zero low nibble one picture in each corner; 0 one picture,
  // positioned or stretched. Parameters named `unused` are kept for the
  // callers' sake and not read.
  static int GetImageCount(const Jx_ImageLoadInfoList* list);
  static int GetImageFrameDelay(const Jx_ImageLoadInfoList* list, int index);
  // 0 and (0, 0, width, height) of the frame; -1 without such a frame.
  static int GetImageFrameRect(const Jx_ImageLoadInfoList* list, Jx_Rect& out, int index);
  static void DrawImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list, int stretch,
                        int align, int index, uint8_t alpha);
  static void DrawSVGImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, int stretch,
                           int align, int unused, uint8_t alpha);
  // The replacement, when given, is drawn in place of the frame at its own
  // size.
  static void DrawImageRepeat(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                              int stretch, int repeat, int xPercent, int yPercent, int index, uint8_t alpha,
                              const Jx_RawImage* replacement);
  // Tiles of the container size, or of width x height when both are at
  // least 1.
  static void DrawSVGImageRepeat(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const void* unused,
                                 const Jx_SvgDocument* svg, int stretch, int repeat, int xPercent, int yPercent,
                                 int unused2, uint8_t alpha, const Jx_RawImage* unused3, int width, int height);
  // Backgrounds with a tile size: frame 0 at its size divided by scale / 100.
  static void DrawImageSized(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                             int scale, int repeat, int xPercent, int yPercent, uint8_t alpha,
                             const Jx_RawImage* replacement, int unused, int unused2);
  static void DrawSVGImageSized(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, int scale,
                                int repeat, int xPercent, int yPercent, uint8_t alpha, const Jx_RawImage* unused,
                                int width, int height);
  static void DrawImageIcon(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list, int fit,
                            int align, int scale, uint8_t alpha);
  static void DrawSVGIcon(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, int fit,
                          int align, int scale, uint8_t alpha);
  // Nine slices of the frame stretched to the rectangle's size (plainly
  // scaled when both edges are 0) and drawn into it; the caller owns the
  // answer (null when nothing was drawn).
  static Jx_RawImage* DrawEdgeImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_ImageLoadInfoList* list,
                                    int edgeWidth, int edgeHeight, int unused, int index, uint8_t alpha);
  static void DrawSVGEdgeImage(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg,
                               int edgeWidth, int edgeHeight, int unused, int unused2, uint8_t alpha);
  // The document at its natural (container) size at the rectangle's left
  // and top. Single SVG pictures draw at full opacity.
  static void DrawSVGAt(Jx_RenderCanvas& canvas, const Jx_Rect& rect, const Jx_SvgDocument* svg, uint8_t unused);
  // The source part of the document (container units) into the
  // destination, clipped to it.
  static void DrawSVGRect(Jx_RenderCanvas& canvas, const Jx_RectF& source, const Jx_RectF& destination,
                          const Jx_SvgDocument* svg);
};

#endif  // JX_SKCANVASUTIL_H
