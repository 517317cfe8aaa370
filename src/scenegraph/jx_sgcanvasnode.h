// The canvas node: script's drawing surface. Drawing commands go straight
// into the node's own pixels; painting the node copies them to the window.
//
// Threads: the drawing state (everything below) changes only on the
// pre-render thread, through the canvas operations of the scene graph,
// which hold the graph's lock; the point test and the data-URL export run
// on the script thread after a flush, under the same lock.
#ifndef JX_SGCANVASNODE_H
#define JX_SGCANVASNODE_H

#include <cstdint>
#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_vgfontinfo.h"
#include "render/jx_brush.h"
#include "render/jx_imageobject.h"
#include "render/jx_pen.h"
#include "render/jx_renderpaint.h"
#include "render/jx_renderpath.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgnode.h"

class Jx_AString;

// Composite operations, as blend-mode numbers of the shared paint.
enum _enumCanvasCompositionType {
  JX_CANVAS_COPY = 1,
  JX_CANVAS_SOURCE_OVER = 3,
  JX_CANVAS_DESTINATION_OVER = 4,
  JX_CANVAS_SOURCE_IN = 5,
  JX_CANVAS_DESTINATION_IN = 6,
  JX_CANVAS_SOURCE_OUT = 7,
  JX_CANVAS_DESTINATION_OUT = 8,
  JX_CANVAS_SOURCE_ATOP = 9,
  JX_CANVAS_DESTINATION_ATOP = 10,
  JX_CANVAS_XOR = 11,
  JX_CANVAS_DARKER = 16,
  JX_CANVAS_LIGHTER = 17,
};

// Text flags: alignment in bits 0-3, baseline in bits 4-7.
enum : uint32_t {
  JX_CANVAS_ALIGN_LEFT = 0,
  JX_CANVAS_ALIGN_CENTER = 1,
  JX_CANVAS_ALIGN_RIGHT = 2,
  JX_CANVAS_ALIGN_START = 4,
  JX_CANVAS_ALIGN_END = 8,
  JX_CANVAS_BASELINE_TOP = 0,
  JX_CANVAS_BASELINE_MIDDLE = 16,
  JX_CANVAS_BASELINE_BOTTOM = 32,
  JX_CANVAS_BASELINE_HANGING = 64,
  JX_CANVAS_BASELINE_ALPHABETIC = 128,
};

class Jx_SGCanvasNode : public Jx_SGNode {
 public:
  explicit Jx_SGCanvasNode(int32_t type = JX_NODETYPE_CANVAS);
  ~Jx_SGCanvasNode() override;

  // A new, transparent surface of the size (the old pixels, matrix and
  // clip go; path and styles stay). No surface, so no drawing, for a
  // window without back buffer, a side of 0 or less, or a size no raw
  // image may have. The size is in CSS pixels; the surface has the
  // window's device pixels for them, so that drawing on it is as sharp as
  // the window's own, and its matrix starts at that scale.
  void Init(int32_t width, int32_t height);
  void Resize(int32_t width, int32_t height) { Init(width, height); }
  bool HasSurface() const { return !m_Surface.IsEmpty(); }
  const Jx_RenderSurface& GetSurface() const { return m_Surface; }

  // Path building (also without a surface).
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void QuadraticCurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
  void BezierCurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y);
  void ArcTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius);
  // Whole degrees, clockwise from the x axis. A new contour; an
  // anticlockwise arc is added as the clockwise arc from its end angle to
  // its start angle. Sweeps: d = end - start (start - end when
  // anticlockwise): min(d, 360) for d > 0, 360 - (-d mod 360) for d < 0,
  // none for 0.
  void Arc(int32_t x, int32_t y, int32_t radius, int32_t startAngle, int32_t endAngle, int32_t anticlockwise);
  // The sweep in degrees Arc adds for the angles (0..360).
  static int64_t ArcSweep(int32_t startAngle, int32_t endAngle, int32_t anticlockwise);
  void Rect(int32_t x, int32_t y, int32_t width, int32_t height);
  void ClosePath();
  void ClearPaths();

  // Drawing (nothing without a surface).
  void FillPath();
  void StrokePath();
  void FillRect(const Jx_Rect& rect);
  void StrokeRect(const Jx_Rect& rect);
  void ClearRect(const Jx_Rect& rect);
  void FillText(const Jx_XString& text, int32_t x, int32_t y);
  // Frame 0 at (x, y), w x h (its own size for a side of 0 or less).
  void DrawImage(const Jx_ImageLoadInfoList* frames, int32_t x, int32_t y, int32_t width, int32_t height);

  // Canvas state.
  void Clip();
  void Save();
  void Restore();
  void Translate(int32_t x, int32_t y);
  void Scale(double sx, double sy);
  void Rotate(double degrees);
  void SetTransform(double a, double b, double c, double d, double e, double f);
  void Transform(double a, double b, double c, double d, double e, double f);

  // Style.
  void SetFillColor(Jx_Colorref colour);
  // Takes the gradient (null clears the fill).
  void SetFillGradation(Jx_Gradient* gradient);
  // Takes the pattern (null clears the fill); `image` is the image object
  // whose frames the pattern shows, held as long as the pattern is.
  void SetFillHatchPattern(Jx_HatchPattern* pattern, Jx_ImageObject* image = nullptr);
  void SetStrokeColor(Jx_Colorref colour);
  void SetLineWidth(int32_t width);
  void SetLineCap(int32_t cap);
  void SetLineJoin(int32_t join);
  void SetMiterLimit(int32_t limit);
  void SetLineStyle(int32_t style);
  void SetFont(const Jx_VGFontInfo& font);
  void SetGlobalAlpha(double alpha);
  void SetGlobalCompositeOperation(int32_t operation);
  void SetShadowColor(Jx_Colorref colour) { m_clrShadow = colour; }
  void SetShadowOffsetX(int32_t dx) { m_nShadowOffsetX = dx; }
  void SetShadowOffsetY(int32_t dy) { m_nShadowOffsetY = dy; }
  void SetShadowBlur(uint32_t blur) { m_nShadowBlur = blur; }
  void SetTextAlign(uint32_t align) { m_nTextFlags = (m_nTextFlags & ~0x0Fu) | align; }
  void SetTextBaseLine(uint32_t baseline) { m_nTextFlags = (m_nTextFlags & ~0xF0u) | baseline; }
  void SetOffsetRect(int32_t dx, int32_t dy);

  // 1 when the point lies inside the path under its fill rule, else 0.
  int IsPointInPath(int32_t x, int32_t y) const;

  // The surface's picture at the parent's client origin, at the scene's
  // current opacity. 0.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;

  // Encodes the canvas (inside a control: the whole control) as a data
  // URL of the image type: "data:image/<kind>;base64,..." in `out`, or
  // nothing when no pixels could be rendered or encoded. The caller holds
  // the graph's lock and has flushed the window's commands.
  void ToDataUrl(Jx_AString& out, int type, int quality, int compression, int resolutionX, int resolutionY);

  // ---- drawing state, in order
  Jx_Pen m_Pen;
  Jx_Brush m_Brush;
  Jx_VGFontInfo m_Font;
  uint32_t m_nTextFlags = 0;
  Jx_Colorref m_clrShadow = 0;
  int32_t m_nShadowOffsetX = 0;
  int32_t m_nShadowOffsetY = 0;
  uint32_t m_nShadowBlur = 0;
  Jx_RenderSurface m_Surface;
  std::unique_ptr<Jx_RenderCanvas> m_pCanvas;
  // Device pixels of the surface per CSS pixel, and the CSS size.
  double m_dPixelRatio = 1.0;
  int32_t m_nCssWidth = 0, m_nCssHeight = 0;
  // The script's matrix: the canvas's own without the device scale.
  Jx_RenderMatrix ScriptMatrix() const;
  Jx_RenderPath m_Path;
  Jx_RenderPaint m_Paint;
  uint8_t m_nGlobalAlpha = 255;
  int32_t m_bFillPaintDirty = 0;
  int32_t m_bStrokePaintDirty = 0;

 private:
  bool Drawable() const { return m_pCanvas && !m_bSingular; }
  bool ShadowActive() const;
  // Whether a shape within these bounds (current coordinates), grown by
  // `grow` on every side and by the shadow's reach, stays inside the range
  // the drawing code's fixed-point device coordinates hold. Beyond it the
  // shape would be drawn wrongly or stop the canvas: it is not drawn.
  bool Reachable(const Jx_RectF& bounds, double grow) const;
  void PrepareFill();
  void PreparePaint(bool stroke);
  // Draws the shape with the shadow pass first when a shadow is active.
  template <class Draw>
  void DrawWithShadow(const Jx_RenderPaint& paint, Draw draw);
  // Pre-multiplies the matrix by m (applied first), or marks the state
  // singular when the product cannot be drawn with.
  void Multiply(const Jx_RenderMatrix& m);
  void Apply(const Jx_RenderMatrix& m);

  // The image object a pattern's frames belong to.
  Jx_ObjectPtrT<Jx_ImageObject> m_pPatternImage;
  // A matrix that maps everything to nothing (a zero scale, a value
  // without a finite size) is never handed to the drawing code: the state
  // is marked and nothing is drawn until a restore or a valid transform.
  // Save and Restore keep the mark with the matrix.
  int32_t m_bSingular = 0;
  Jx_ArrayT<int32_t> m_SavedSingular;
};

#endif  // JX_SGCANVASNODE_H
