// The scene graph's canvas operations: each finds the canvas, holds the
// graph's lock and runs the node method of the same name.
#include <utility>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageobject.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcanvasnode.h"

namespace {

// Runs `body` on the node as a canvas, under the graph's lock, and gives the result that the
// operations below pass on: -1 for a null node or one without the canvas type bit, in which case
// neither the lock is taken nor `body` run, else 0. The 0 says that the call reached the canvas,
// not that anything was drawn: a canvas without a surface gives 0 too.
template <class Body>
int OnCanvas(Jx_SceneGraph* graph, Jx_SGNode* node, Body body) {
  // This test is what makes the static_cast below valid. It is a bit test, so a type value with
  // further bits set passes as well.
  if (!node || !(node->GetNodeType() & JX_NODETYPE_CANVAS)) return -1;
  // Held until the function returns, so the whole of `body` runs under it.
  Jx_AutoLock lock(graph->GetLock());
  body(static_cast<Jx_SGCanvasNode*>(node));
  return 0;
}

}  // namespace

// Defines one graph method that forwards to the canvas. `Params` brings its own parentheses, so
// its commas don't split the macro's arguments, and must name the node `node`, as the expansion
// uses that name. Capturing by reference is enough because OnCanvas runs the lambda before it
// returns.
#define JX_CANVAS_OP(Name, Params, Call) \
  int Jx_SceneGraph::Name Params {       \
    return OnCanvas(this, node, [&](Jx_SGCanvasNode* canvas) { canvas->Call; }); \
  }

// Goes straight to Init, so a resize replaces the surface and loses its pixels, matrix and clip,
// while path and styles stay.
JX_CANVAS_OP(ResizeCanvas, (Jx_SGNode* node, int32_t w, int32_t h), Init(w, h))
JX_CANVAS_OP(CanvasMoveTo, (Jx_SGNode* node, int32_t x, int32_t y), MoveTo(x, y))
JX_CANVAS_OP(CanvasLineTo, (Jx_SGNode* node, int32_t x, int32_t y), LineTo(x, y))
JX_CANVAS_OP(CanvasQuadraticCurveTo, (Jx_SGNode* node, int32_t cx, int32_t cy, int32_t x, int32_t y),
             QuadraticCurveTo(cx, cy, x, y))
JX_CANVAS_OP(CanvasBezierCurveTo,
             (Jx_SGNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y),
             BezierCurveTo(x1, y1, x2, y2, x, y))
JX_CANVAS_OP(CanvasArcTo, (Jx_SGNode* node, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r),
             ArcTo(x1, y1, x2, y2, r))
JX_CANVAS_OP(CanvasArc, (Jx_SGNode* node, int32_t x, int32_t y, int32_t r, int32_t s, int32_t e, int32_t a),
             Arc(x, y, r, s, e, a))
JX_CANVAS_OP(CanvasRect, (Jx_SGNode* node, int32_t x, int32_t y, int32_t w, int32_t h), Rect(x, y, w, h))
JX_CANVAS_OP(CloseCanvasPath, (Jx_SGNode* node), ClosePath())
JX_CANVAS_OP(ClearCanvasPaths, (Jx_SGNode* node), ClearPaths())
JX_CANVAS_OP(FillCanvasPath, (Jx_SGNode* node), FillPath())
JX_CANVAS_OP(FillCanvasRect, (Jx_SGNode* node, const Jx_Rect& r), FillRect(r))
JX_CANVAS_OP(StrokeCanvasPath, (Jx_SGNode* node), StrokePath())
JX_CANVAS_OP(StrokeCanvasRect, (Jx_SGNode* node, const Jx_Rect& r), StrokeRect(r))
JX_CANVAS_OP(ClearCanvasRect, (Jx_SGNode* node, const Jx_Rect& r), ClearRect(r))
JX_CANVAS_OP(ClipCanvas, (Jx_SGNode* node), Clip())
JX_CANVAS_OP(SaveCanvas, (Jx_SGNode* node), Save())
JX_CANVAS_OP(RestoreCanvas, (Jx_SGNode* node), Restore())
JX_CANVAS_OP(TranslateCanvas, (Jx_SGNode* node, int32_t x, int32_t y), Translate(x, y))
JX_CANVAS_OP(ScaleCanvas, (Jx_SGNode* node, double sx, double sy), Scale(sx, sy))
JX_CANVAS_OP(RotateCanvas, (Jx_SGNode* node, double degrees), Rotate(degrees))
JX_CANVAS_OP(SetCanvasTransform, (Jx_SGNode* node, double a, double b, double c, double d, double e, double f),
             SetTransform(a, b, c, d, e, f))
JX_CANVAS_OP(TransformCanvas, (Jx_SGNode* node, double a, double b, double c, double d, double e, double f),
             Transform(a, b, c, d, e, f))
JX_CANVAS_OP(SetCanvasFillColor, (Jx_SGNode* node, Jx_Colorref colour), SetFillColor(colour))
JX_CANVAS_OP(SetCanvasStrokeColor, (Jx_SGNode* node, Jx_Colorref colour), SetStrokeColor(colour))
JX_CANVAS_OP(SetCanvasLineWidth, (Jx_SGNode* node, int32_t v), SetLineWidth(v))
JX_CANVAS_OP(SetCanvasLineCap, (Jx_SGNode* node, int32_t v), SetLineCap(v))
JX_CANVAS_OP(SetCanvasLineJoin, (Jx_SGNode* node, int32_t v), SetLineJoin(v))
JX_CANVAS_OP(SetCanvasLineStyle, (Jx_SGNode* node, int32_t v), SetLineStyle(v))
JX_CANVAS_OP(SetCanvasMiterLimit, (Jx_SGNode* node, int32_t v), SetMiterLimit(v))
JX_CANVAS_OP(SetCanvasFont, (Jx_SGNode* node, const Jx_VGFontInfo& font), SetFont(font))
JX_CANVAS_OP(SetCanvasGlobalAlpha, (Jx_SGNode* node, double alpha), SetGlobalAlpha(alpha))
JX_CANVAS_OP(SetCanvasGlobalCompositeOperation, (Jx_SGNode* node, int32_t op), SetGlobalCompositeOperation(op))
JX_CANVAS_OP(SetCanvasShadowColor, (Jx_SGNode* node, Jx_Colorref colour), SetShadowColor(colour))
JX_CANVAS_OP(SetCanvasShadowOffsetX, (Jx_SGNode* node, int32_t v), SetShadowOffsetX(v))
JX_CANVAS_OP(SetCanvasShadowOffsetY, (Jx_SGNode* node, int32_t v), SetShadowOffsetY(v))
JX_CANVAS_OP(SetCanvasShadowBlur, (Jx_SGNode* node, uint32_t v), SetShadowBlur(v))
JX_CANVAS_OP(SetCanvasTextAlign, (Jx_SGNode* node, uint32_t v), SetTextAlign(v))
JX_CANVAS_OP(SetCanvasTextBaseline, (Jx_SGNode* node, uint32_t v), SetTextBaseLine(v))

#undef JX_CANVAS_OP

int Jx_SceneGraph::FillCanvasText(Jx_SGNode* node, const Jx_XString& text, int32_t x, int32_t y) {
  return OnCanvas(this, node, [&](Jx_SGCanvasNode* c) {
    // A copy, since the caller's text is const. Line breaks and tabs become spaces so that the
    // text is drawn as one line; each character is replaced by itself, so "a\r\nb" ends up with
    // two spaces between the letters.
    Jx_XString line = text;
    line.Replace(u"\n", u" ");
    line.Replace(u"\r", u" ");
    line.Replace(u"\t", u" ");
    c->FillText(line, x, y);
  });
}

int Jx_SceneGraph::DrawCanvasImage(Jx_SGNode* node, const Jx_ImageObject* image, int32_t x, int32_t y,
                                   int32_t width, int32_t height) {
  return OnCanvas(this, node, [&](Jx_SGCanvasNode* c) {
    // A null image still reaches the node, as a null frame list, and the result is 0 all the same.
    c->DrawImage(image ? image->GetImageList() : nullptr, x, y, width, height);
  });
}

// Takes the gradient over from the caller: the caller's pointer is set to null as the node
// receives the object, so only one side owns it. When the result is -1 the lambda never ran, the
// pointer is unchanged and the gradient is still the caller's. A null `gradient`, or one that
// points to null, clears the fill.
int Jx_SceneGraph::SetCanvasFillGradation(Jx_SGNode* node, Jx_Gradient** gradient) {
  return OnCanvas(this, node, [&](Jx_SGCanvasNode* c) { c->SetFillGradation(gradient ? std::exchange(*gradient, nullptr) : nullptr); });
}

// The pattern changes hands as the gradient does above, and stays with the caller on -1. `image`
// is not taken from the caller; the node holds it along with the pattern.
int Jx_SceneGraph::SetCanvasFillPattern(Jx_SGNode* node, Jx_HatchPattern** pattern, Jx_ImageObject* image) {
  return OnCanvas(this, node, [&](Jx_SGCanvasNode* c) {
    c->SetFillHatchPattern(pattern ? std::exchange(*pattern, nullptr) : nullptr, image);
  });
}

int Jx_SceneGraph::UpdateCanvas(Jx_SGNode* node, const Jx_Rect& rect) {
  return OnCanvas(this, node, [&](Jx_SGCanvasNode* c) {
    Jx_Rect r = rect;
    // An empty or inverted rectangle stands for the whole canvas: {10, 10, 10, 40} has left equal
    // to right and is replaced by the node's real bounds, while {0, 0, 20, 10} is passed on as it
    // is. Both end in the same call, so a caller's rectangle must be in the coordinates of those
    // bounds, not relative to the canvas.
    if (r.left >= r.right || r.top >= r.bottom) c->GetRealBoundRect(r, 1);
    ExpendDirtyRect(r);
  });
}
