// A canvas: draws on a surface or records into a picture. Keeps the matrix
// and the clip, which Save and Restore keep on a stack. One thread at a time.
#ifndef JX_RENDERCANVAS_H
#define JX_RENDERCANVAS_H

#include <vector>

#include "render/jx_rect.h"
#include "render/jx_rendershader.h"
#include "render/jx_renderforward.h"
#include "render/jx_renderpath.h"

class Jx_RenderShapeRef;

class Jx_RenderCanvas {
 public:
  explicit Jx_RenderCanvas(const Jx_RenderSurface& target);
  explicit Jx_RenderCanvas(const Jx_RenderPicture& target);
  ~Jx_RenderCanvas();
  Jx_RenderCanvas(const Jx_RenderCanvas&) = delete;
  Jx_RenderCanvas& operator=(const Jx_RenderCanvas&) = delete;

  // False for a canvas on an empty target; such a canvas draws nothing.
  bool IsValid() const;

  void Save();
  // A Restore without a matching Save is ignored.
  void Restore();
  int GetSaveCount() const { return m_nSaveDepth; }

  void Translate(double dx, double dy);
  void Scale(double sx, double sy);
  // Scales by a window's device pixel ratio: what is drawn next is in CSS
  // pixels on device pixels (see DrawsScaledOnPixels).
  void ScaleToDevice(double ratio);
  void Concat(const Jx_RenderMatrix& matrix);
  void SetMatrix(const Jx_RenderMatrix& matrix);
  Jx_RenderMatrix GetTotalMatrix() const;

  void ClipRect(const Jx_RectF& rect, bool antiAlias);
  void ClipPath(const Jx_RenderPath& path, bool antiAlias);
  // Clips to the rounded rectangle without anti-aliasing, as ClipPath with
  // its outline would.
  void ClipRoundRect(const Jx_RenderRRect& rrect);
  // The clip in the current coordinates; empty when nothing can be drawn.
  Jx_RectF GetLocalClipBounds();

  // Replaces every pixel inside the clip with the colour.
  void Clear(Jx_Colorref colour);
  // Clear for a whole frame drawn inside this save level: on a raster
  // target clipped to whole-pixel rectangles, with an opaque or wholly
  // transparent colour, the rows are cleared band by band just before
  // anything is drawn over them, so that a large target is painted while
  // its rows are still in the cache; the rest is cleared when the level is
  // restored. Elsewhere it clears at once. The pixels end as Clear and the
  // same drawing give.
  void ClearAhead(Jx_Colorref colour);

  void DrawRect(const Jx_RectF& rect, const Jx_RenderPaint& paint);
  // Fills the whole clip with a plain colour drawn over, where the clip is
  // whole-pixel rectangles and one rounded clip held back, and the matrix
  // only moves: the rounded rectangle is filled (the pixels that clipping
  // to it and filling the clip's bounds give) and stays held back. False,
  // drawing nothing, elsewhere.
  bool FillHeldBackRoundClip(const Jx_RenderPaint& paint);
  void DrawPath(const Jx_RenderPath& path, const Jx_RenderPaint& paint);
  // The outer rounded rectangle less the inner one (when given), as
  // DrawPath draws an even-odd path of the two.
  void DrawRRectRing(const Jx_RenderRRect& outer, const Jx_RenderRRect* inner, const Jx_RenderPaint& paint);
  // The paint's shadow of the filled path alone, drawn only where the path
  // (taken without anti-aliasing) is not. False, drawing nothing, where
  // the canvas cannot draw it so (a transform other than a move, a
  // sub-pixel shadow offset, a shader, a large shadow): the caller clips
  // the path out and draws the shadow itself.
  // `area`, when given, is the rectangle the filled path covers (the path
  // is a rectangle, or a rounded rectangle whose corners fit it).
  bool DrawShadowBeside(const Jx_RenderPath& path, const Jx_RenderPaint& paint, const Jx_RectF* area = nullptr);
  void DrawLine(double x0, double y0, double x1, double y1, const Jx_RenderPaint& paint);
  // A point as wide as the stroke (at least one pixel): a circle with a
  // round cap, else a square.
  void DrawPoint(double x, double y, const Jx_RenderPaint& paint);
  // The source part of the image into the destination, sampling nothing
  // outside the source part. The paint gives the alpha (its colour's),
  // the composite operation and the shadow; its shader is not used.
  void DrawImageRect(const Jx_RenderSurface& image, const Jx_RectF& source, const Jx_RectF& destination,
                     Jx_RenderFilter filter, const Jx_RenderPaint& paint);
  void DrawPicture(const Jx_RenderPicture& picture);
  // Whether DrawPicture may draw a picture from its kept pixels here: the
  // same pixels drawing its recording straight onto the canvas gives.
  bool DrawsPicturesAsPixels() const;
  // True where the canvas draws on pixels of its own (no recording) at
  // the device pixel ratio it was scaled to and no other scale, moved by
  // whole CSS pixels or not: a picture replays its recording there, never
  // its pixels.
  bool DrawsScaledOnPixels() const;
  // Copies the target's pixels in the device rectangle, which must lie
  // inside the target, to the top-left of `into`, which must hold them.
  // False where the canvas does not draw on pixels of its own.
  bool CopyPixels(const Jx_Rect& device, Jx_RenderSurface& into);
  // Puts the image's pixels in place of the target's (no blending) with
  // its top-left at device pixel (x, y), nothing outside the clip. False,
  // drawing nothing, where the clip is not known to the pixel.
  bool PutPixels(const Jx_RenderSurface& image, int x, int y);
  // Shaped glyph runs with their origin at (x, y), always anti-aliased.
  // A plain fill draws through the font's glyph cache (and records as
  // glyphs into a picture); strokes, shaders, shadows and operators that
  // reach past the glyphs draw the runs' outlines as one path.
  void DrawGlyphRuns(const Jx_RenderGlyphRun* const* runs, int count, double x, double y,
                     const Jx_RenderPaint& paint);

 private:
  // A rounded clip in device pixels, made while the matrix only moved. It
  // reaches the context only when something is drawn that it could cut:
  // kept pixels lying wholly inside it are drawn without it, sparing the
  // making of a shaped clip and the compositing under it.
  struct RoundClip {
    Jx_RenderRRect rrect;  // device pixels
    int depth;             // the save level it belongs to
    int appliedAt;         // the save level it was given to the context at, or -1
  };
  // The clip of a save level in device pixels, exact while every clip
  // given at or below it was a whole-pixel rectangle under a move (rounded
  // clips aside: they are in m_RoundClips).
  struct PixelClip {
    Jx_Rect rect;
    bool exact;
  };
  void ClipPathToContext(const Jx_RenderPath& path, bool antiAlias);
  void ClipShapeToContext(const Jx_RenderShapeRef& shape, bool evenOdd, bool antiAlias);
  // Gives the rounded clips still held back to the context.
  void ApplyRoundClips();
  bool HoldsRoundClipsBack() const {
    for (const RoundClip& clip : m_RoundClips)
      if (clip.appliedAt < 0) return true;
    return false;
  }
  // Whether every held-back rounded clip (with `applied`, every one)
  // holds the device rectangle.
  bool RoundClipsHold(double left, double top, double right, double bottom, bool applied = false) const;
  // Draws kept pixels with their top-left at device pixel (x, y) straight
  // into the target's pixels; false, drawing nothing, where the clip is
  // not known to the pixel (Cairo then draws them).
  bool DrawKeptPixels(const Jx_RenderKeptPixels& kept, double x, double y);

  // Clears the rows of a pending ClearAhead down to `bottom` (device
  // pixels, exclusive) and a band beyond, before drawing that reaches it.
  void ClearDownTo(int bottom);
  // Clears the rows of a pending ClearAhead that the clip reaches (before
  // drawing whose reach is not known closer).
  void ClearWithinClip();
  // Finishes a pending ClearAhead.
  void ClearAll() {
    if (m_Ahead.pending) ClearDownTo(m_Ahead.rect.bottom);
  }
  struct AheadClear {
    bool pending = false;
    int depth = 0;     // the save level it was given at
    Jx_Rect rect;      // device pixels
    uint32_t pixel = 0;
    int clearedTo = 0;  // rows above are cleared
  };

  cairo_t* m_pCr = nullptr;
  double m_dDeviceRatio = 1.0;
  AheadClear m_Ahead;
  int m_nSaveDepth = 0;
  std::vector<RoundClip> m_RoundClips;
  std::vector<PixelClip> m_PixelClips;  // one per save level; the last is the current one
  // A raster target's pixels (null for other targets).
  uint8_t* m_pPixels = nullptr;
  int m_nStride = 0;
};

#endif  // JX_RENDERCANVAS_H
