/*
 * Keeps a drawing surface for one scene node and paints on it at once as path, style, transform
 * and draw calls arrive. Init creates the surface and its canvas and must succeed before anything
 * can be drawn. Style setters change the pen or brush and mark it dirty, and the next path or
 * rectangle draw turns it into the shared paint. Callers work in CSS units: matrices are scaled by
 * the device pixel ratio on their way to the canvas and scaled back when read. MakeRenderRequest
 * puts a copy of the pixels into the scene, and ToDataUrl renders the node into an image and
 * encodes it as text.
 */
#include "scenegraph/jx_sgcanvasnode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "basic/jx_astring.h"
#include "basic/jx_buffer.h"
#include "basic/jx_saturate.h"
#include "render/jx_gradient.h"
#include "render/jx_hatchpattern.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_skcanvasutil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "text/jx_sktextutil.h"

namespace {

// a x b, b applied first (points map as a(b(p))).
Jx_RenderMatrix Product(const Jx_RenderMatrix& a, const Jx_RenderMatrix& b) {
  // The order matters for Multiply. With a scaling by 2 and b moving by 5, x0 becomes 2 * 5 = 10,
  // so point 1 lands on 12, which is 2 * (1 + 5).
  Jx_RenderMatrix r;
  r.xx = a.xx * b.xx + a.xy * b.yx;
  r.yx = a.yx * b.xx + a.yy * b.yx;
  r.xy = a.xx * b.xy + a.xy * b.yy;
  r.yy = a.yx * b.xy + a.yy * b.yy;
  r.x0 = a.xx * b.x0 + a.xy * b.y0 + a.x0;
  r.y0 = a.yx * b.x0 + a.yy * b.y0 + a.y0;
  return r;
}

// A matrix the drawing code can use: every value within single precision
// (the precision of the canvas state) and the determinant neither 0 nor
// beyond a double.
bool Usable(const Jx_RenderMatrix& m) {
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  const double det = m.xx * m.yy - m.xy * m.yx;
  // The reciprocal is tested as well, because a determinant just above 0 can be finite while its
  // inverse overflows.
  return det != 0 && std::isfinite(det) && std::isfinite(1 / det);
}

// The six values fill the matrix column by column, so x' = a*x + c*y + e and y' = b*x + d*y + f.
// They are rounded to single precision, like the canvas state.
Jx_RenderMatrix FromSix(double a, double b, double c, double d, double e, double f) {
  Jx_RenderMatrix m;
  m.xx = float(a);
  m.yx = float(b);
  m.xy = float(c);
  m.yy = float(d);
  m.x0 = float(e);
  m.y0 = float(f);
  return m;
}

// Several type numbers share a prefix, and an unlisted number is labelled PNG. ToDataUrl passes
// the same number to the encoder, so label and data must be kept in step here.
const char* DataUrlPrefix(int type) {
  switch (type) {
    case 0:
    case 5: return "data:image/bmp;base64,";
    case 2: return "data:image/jpeg;base64,";
    case 3: return "data:image/gif;base64,";
    case 4:
    case 6:
    case 7: return "data:image/tiff;base64,";
    default: return "data:image/png;base64,";
  }
}

}  // namespace

Jx_SGCanvasNode::Jx_SGCanvasNode(int32_t type) : Jx_SGNode(type) {
  // The starting style is an opaque black solid line one unit wide and an opaque black solid fill;
  // the top byte of a colour is its alpha. The dash intervals are computed once style and width
  // are in place.
  m_Pen.m_nStyle = JX_PS_SOLID;
  m_Pen.m_clrColor = 0xFF000000;
  m_Pen.m_nWidth = 1;
  m_Pen.m_bAntiAlias = 1;
  m_Pen.m_nMiterLimit = 10;
  m_Pen.UpdateDashIntervals();
  m_Brush.m_clrColor = 0xFF000000;
  m_Brush.m_nStyle = Jx_Brush::kSolid;
  m_Brush.m_bAntiAlias = 1;
}

// The canvas goes before the surface it draws on.
Jx_SGCanvasNode::~Jx_SGCanvasNode() { m_pCanvas.reset(); }

void Jx_SGCanvasNode::Init(int32_t width, int32_t height) {
  // Starts from nothing, so a failed call leaves the node without a canvas and not with the old
  // picture. The singular flag and its saved values belong to the old canvas's state stack and go
  // with it.
  m_pCanvas.reset();
  m_Surface = Jx_RenderSurface();
  m_bSingular = 0;
  m_SavedSingular.RemoveAll();
  // The pixels obey the size limit of every raw image, so an export can
  // always hold them.
  if (width <= 0 || height <= 0 || int64_t(width) * height * 4 > INT32_MAX) return;
  double ratio = m_pWindow ? m_pWindow->GetDevicePixelRatio() : 1.0;
  // Written as a negated comparison so that NaN falls back to 1 as well, along with zero, negative
  // and infinite ratios.
  if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
  // Rounds to whole device pixels: 100 units at ratio 1.25 make 125. The lower limit of 1 keeps a
  // tiny canvas from vanishing, as 1 unit at ratio 0.25 would round to 0.
  const int64_t w = std::max<int64_t>(1, std::llround(width * ratio));
  const int64_t h = std::max<int64_t>(1, std::llround(height * ratio));
  // A canvas too large for device pixels keeps CSS pixels.
  if (w * h * 4 > INT32_MAX) ratio = 1.0;
  m_dPixelRatio = ratio;
  m_nCssWidth = width;
  m_nCssHeight = height;
  m_Surface = ratio == 1.0 ? Jx_RenderSurface::MakeImage(width, height)
                           : Jx_RenderSurface::MakeImage(static_cast<int>(w), static_cast<int>(h));
  if (m_Surface.IsEmpty()) return;
  m_pCanvas = std::make_unique<Jx_RenderCanvas>(m_Surface);
  if (!m_pCanvas->IsValid()) {
    m_pCanvas.reset();
    m_Surface = Jx_RenderSurface();
    return;
  }
  // The ratio is the base scale of the canvas, so a caller starts with one unit per CSS pixel.
  // ScriptMatrix and Apply rely on this factor being part of the canvas matrix.
  if (ratio != 1.0) m_pCanvas->SetMatrix(Jx_RenderMatrix{ratio, 0, 0, ratio, 0, 0});
}

// Removes the pixel ratio from the canvas matrix. At ratio 2 a device matrix with xx 2 and x0 20
// reads as xx 1 and x0 10. The canvas must exist, which Multiply checks before calling.
Jx_RenderMatrix Jx_SGCanvasNode::ScriptMatrix() const {
  Jx_RenderMatrix m = m_pCanvas->GetTotalMatrix();
  if (m_dPixelRatio == 1.0) return m;
  const double s = m_dPixelRatio;
  return Jx_RenderMatrix{m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s};
}

// ---- path

void Jx_SGCanvasNode::MoveTo(int32_t x, int32_t y) { m_Path.MoveTo(float(x), float(y)); }

void Jx_SGCanvasNode::LineTo(int32_t x, int32_t y) { m_Path.LineTo(float(x), float(y)); }

void Jx_SGCanvasNode::QuadraticCurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  m_Path.QuadTo(float(cx), float(cy), float(x), float(y));
}

void Jx_SGCanvasNode::BezierCurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y) {
  m_Path.CubicTo(float(x1), float(y1), float(x2), float(y2), float(x), float(y));
}

void Jx_SGCanvasNode::ArcTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius) {
  m_Path.TangentArcTo(float(x1), float(y1), float(x2), float(y2), float(radius));
}

// The sweep in degrees, from 0 to 360, in the direction asked for. From 0 to 90 clockwise gives
// 90, from 0 to -90 gives 360 - 90 = 270, and from 0 to 720 is cut to one full turn. Equal angles
// give 0. The difference is taken in 64 bits so that extreme angles cannot overflow.
int64_t Jx_SGCanvasNode::ArcSweep(int32_t startAngle, int32_t endAngle, int32_t anticlockwise) {
  const int64_t d = anticlockwise ? int64_t(startAngle) - endAngle : int64_t(endAngle) - startAngle;
  if (d > 0) return std::min<int64_t>(d, 360);
  if (d < 0) return 360 - (-d % 360);
  return 0;
}

void Jx_SGCanvasNode::Arc(int32_t x, int32_t y, int32_t radius, int32_t startAngle, int32_t endAngle,
                          int32_t anticlockwise) {
  const int64_t sweep = ArcSweep(startAngle, endAngle, anticlockwise);
  // An anticlockwise arc covers the same ground as a clockwise one from its end angle, so the
  // sweep stays positive. From 90 to 0 anticlockwise becomes a start at 0 with a sweep of 90.
  const int32_t begin = anticlockwise ? endAngle : startAngle;
  m_Path.AddArc(float(x), float(y), float(radius), float(begin), double(sweep));
}

void Jx_SGCanvasNode::Rect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The far edges are added as floats, since x + width could overflow a 32-bit integer.
  const float left = float(x), top = float(y);
  m_Path.AddRect({left, top, left + float(width), top + float(height)});
}

void Jx_SGCanvasNode::ClosePath() { m_Path.Close(); }

void Jx_SGCanvasNode::ClearPaths() { m_Path.Reset(); }

// The point is tested in the path's own coordinates. The current transform is not applied to it.
int Jx_SGCanvasNode::IsPointInPath(int32_t x, int32_t y) const { return m_Path.Contains(x, y) ? 1 : 0; }

// ---- style

void Jx_SGCanvasNode::SetFillColor(Jx_Colorref colour) {
  // A brush has one fill source at a time, so the old gradient and pattern are released before the
  // colour takes over. The image is let go after the pattern that may draw from it.
  m_Brush.FreeGradient();
  m_Brush.FreePattern();
  m_pPatternImage = nullptr;
  m_Brush.m_nStyle = Jx_Brush::kSolid;
  m_Brush.m_clrColor = colour;
  m_bFillPaintDirty = 1;
}

void Jx_SGCanvasNode::SetFillGradation(Jx_Gradient* gradient) {
  m_Brush.FreeGradient();
  m_Brush.FreePattern();
  m_pPatternImage = nullptr;
  // A null gradient leaves the brush with no fill at all, not with the previous colour.
  m_Brush.m_nStyle = gradient ? Jx_Brush::kGradient : Jx_Brush::kNone;
  m_Brush.m_pGradient = gradient;
  m_Brush.m_clrColor = 0;
  m_bFillPaintDirty = 1;
}

void Jx_SGCanvasNode::SetFillHatchPattern(Jx_HatchPattern* pattern, Jx_ImageObject* image) {
  m_Brush.FreePattern();
  m_Brush.FreeGradient();
  m_pPatternImage = pattern ? image : nullptr;
  if (pattern) {
    // A pattern that is not drawn from an image list takes the brush's current colour. This must
    // happen before the colour is set to 0 below.
    if (!(pattern->m_nKind == Jx_HatchPattern::kImagePattern && pattern->m_pImageList))
      pattern->m_clrColor = m_Brush.m_clrColor;
    m_Brush.m_nStyle = Jx_Brush::kPattern;
  } else {
    m_Brush.m_nStyle = Jx_Brush::kNone;
  }
  m_Brush.m_pPattern = pattern;
  m_Brush.m_clrColor = 0;
  m_bFillPaintDirty = 1;
}

void Jx_SGCanvasNode::SetStrokeColor(Jx_Colorref colour) {
  m_Pen.m_clrColor = colour;
  m_bStrokePaintDirty = 1;
}

void Jx_SGCanvasNode::SetLineWidth(int32_t width) {
  // The dash intervals depend on the width, so they are recomputed when it changes. SetLineStyle
  // does the same for the style.
  if (m_Pen.m_nWidth != width) {
    m_Pen.m_nWidth = width;
    m_Pen.UpdateDashIntervals();
  }
  m_bStrokePaintDirty = 1;
}

void Jx_SGCanvasNode::SetLineCap(int32_t cap) {
  m_Pen.m_nCap = cap;
  m_bStrokePaintDirty = 1;
}

void Jx_SGCanvasNode::SetLineJoin(int32_t join) {
  m_Pen.m_nJoin = join;
  m_bStrokePaintDirty = 1;
}

void Jx_SGCanvasNode::SetMiterLimit(int32_t limit) {
  m_Pen.m_nMiterLimit = limit;
  m_bStrokePaintDirty = 1;
}

void Jx_SGCanvasNode::SetLineStyle(int32_t style) {
  if (m_Pen.m_nStyle != style) {
    m_Pen.m_nStyle = style;
    m_Pen.UpdateDashIntervals();
  }
  m_bStrokePaintDirty = 1;
}

// No dirty flag is needed: FillText hands the font to the text drawing directly, and the shared
// paint does not contain it.
void Jx_SGCanvasNode::SetFont(const Jx_VGFontInfo& font) { m_Font = font; }

void Jx_SGCanvasNode::SetGlobalAlpha(double alpha) {
  if (!m_pCanvas) return;
  // The low byte of alpha x 255; a value without a finite size keeps the
  // old alpha.
  const double v = std::trunc(alpha * 255);
  if (!std::isfinite(v)) return;
  // Converting a double beyond the 64-bit range to an integer is undefined in C++, so such values
  // are replaced by the limits first.
  const int64_t whole = v >= 9.2e18 ? INT64_MAX : v <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(v);
  m_nGlobalAlpha = static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
}

// The operation is stored in the shared paint itself, which is why PreparePaint carries it across
// a rebuild.
void Jx_SGCanvasNode::SetGlobalCompositeOperation(int32_t operation) { m_Paint.blendMode = operation; }

void Jx_SGCanvasNode::SetOffsetRect(int32_t dx, int32_t dy) {
  // Moves the node by an offset; it does not set a position. The sums are made in 64 bits and
  // clamped, so an edge near the 32-bit limit stops there and does not change sign.
  m_rcBound.left = JxClampToInt32(int64_t(m_rcBound.left) + dx);
  m_rcBound.right = JxClampToInt32(int64_t(m_rcBound.right) + dx);
  m_rcBound.top = JxClampToInt32(int64_t(m_rcBound.top) + dy);
  m_rcBound.bottom = JxClampToInt32(int64_t(m_rcBound.bottom) + dy);
  JxSGLayoutChanged();
}

// ---- drawing

bool Jx_SGCanvasNode::ShadowActive() const {
  // A shadow needs some opacity and either a blur or an offset. Without those two it would lie
  // exactly under the shape.
  return (m_clrShadow >> 24) != 0 && (m_nShadowBlur != 0 || m_nShadowOffsetX != 0 || m_nShadowOffsetY != 0);
}

bool Jx_SGCanvasNode::Reachable(const Jx_RectF& b, double grow) const {
  // 2^22 device pixels: well inside Cairo's 24.8 fixed-point coordinates.
  constexpr double kDeviceLimit = 4194304;
  // The shadow widens the box by its offsets and 1.5 times its blur. Offsets 3 and -2 with blur 4
  // add 3 + 2 + 6 + 1 = 12 units on each side.
  if (ShadowActive())
    grow += std::fabs(double(m_nShadowOffsetX)) + std::fabs(double(m_nShadowOffsetY)) + 1.5 * m_nShadowBlur + 1;
  const Jx_RenderMatrix m = m_pCanvas->GetTotalMatrix();
  // An affine matrix takes the extremes of a box to its corners, so testing the four corners
  // covers everything inside.
  const double xs[2] = {b.left - grow, b.right + grow}, ys[2] = {b.top - grow, b.bottom + grow};
  for (double x : xs)
    for (double y : ys) {
      const double dx = m.xx * x + m.xy * y + m.x0, dy = m.yx * x + m.yy * y + m.y0;
      // The negated comparison also turns down NaN, which a plain greater-than test would let
      // through.
      if (!(std::fabs(dx) <= kDeviceLimit && std::fabs(dy) <= kDeviceLimit)) return false;
    }
  return true;
}

// How far a stroke of the pen reaches past its path (miter joins included).
static double StrokeReach(const Jx_Pen& pen) {
  // Half the width times the miter limit, plus one unit of margin. The starting pen, width 1 and
  // limit 10, reaches 1 * 10 / 2 + 1 = 6. A limit below 1 counts as 1, so the reach covers at
  // least half the width.
  return std::fabs(double(pen.m_nWidth)) * std::max(1.0, std::fabs(double(pen.m_nMiterLimit))) / 2 + 1;
}

void Jx_SGCanvasNode::PreparePaint(bool stroke) {
  int32_t& dirty = stroke ? m_bStrokePaintDirty : m_bFillPaintDirty;
  if (dirty) {
    // The helpers below write to the whole paint, so the composite operation is set aside and put
    // back afterwards.
    const int blend = m_Paint.blendMode;
    if (stroke)
      Jx_SkCanvasUtil::MakePenPaint(*m_pCanvas, m_Pen, m_Paint, m_nGlobalAlpha);
    else
      Jx_SkCanvasUtil::MakeBrushPaint(*m_pCanvas, m_Brush, m_Paint, m_nGlobalAlpha);
    m_Paint.blendMode = blend;
    dirty = 0;
  }
  // Set on each call, dirty or not, because fills and strokes share one paint.
  m_Paint.style = stroke ? Jx_RenderPaint::kStroke : Jx_RenderPaint::kFill;
}

// Runs the draw callback once, or twice when a shadow shows: first for the shadow, then for the
// shape above it. The callback must use the paint it is given and must be repeatable.
template <class Draw>
void Jx_SGCanvasNode::DrawWithShadow(const Jx_RenderPaint& paint, Draw draw) {
  if (ShadowActive()) {
    // The shadow pass draws the shadow alone, so that a translucent shape
    // is not laid on itself twice.
    Jx_RenderPaint shadow = paint;
    Jx_SkCanvasUtil::SetDropShadow(*m_pCanvas, m_nShadowOffsetX, m_nShadowOffsetY,
                                   static_cast<int>(std::min<uint32_t>(m_nShadowBlur, INT32_MAX)), m_clrShadow,
                                   shadow);
    shadow.shadowOnly = true;
    draw(shadow);
  }
  draw(paint);
}

void Jx_SGCanvasNode::FillPath() {
  // Only a solid brush can be skipped for a transparent colour. Gradient and pattern brushes carry
  // colour 0 as well and would otherwise never be drawn.
  if (!Drawable() || (m_Brush.m_nStyle == Jx_Brush::kSolid && (m_Brush.m_clrColor >> 24) == 0)) return;
  // A shape that reaches beyond the coordinate limit is left out entirely, not cut at the limit.
  if (!Reachable(m_Path.GetBounds(), 1)) return;
  PreparePaint(false);
  // The path is kept after drawing, so the same path can be filled and then stroked. Only
  // ClearPaths empties it.
  DrawWithShadow(m_Paint, [this](const Jx_RenderPaint& p) { m_pCanvas->DrawPath(m_Path, p); });
}

void Jx_SGCanvasNode::StrokePath() {
  if (!Drawable() || (m_Pen.m_clrColor >> 24) == 0) return;
  if (!Reachable(m_Path.GetBounds(), StrokeReach(m_Pen))) return;
  PreparePaint(true);
  DrawWithShadow(m_Paint, [this](const Jx_RenderPaint& p) { m_pCanvas->DrawPath(m_Path, p); });
}

void Jx_SGCanvasNode::FillRect(const Jx_Rect& rect) {
  if (!Drawable() || (m_Brush.m_nStyle == Jx_Brush::kSolid && (m_Brush.m_clrColor >> 24) == 0)) return;
  // The rectangle is drawn directly and does not join the current path.
  const Jx_RectF r = Jx_SkCanvasUtil::ToSkRect(rect);
  if (!Reachable(r, 1)) return;
  PreparePaint(false);
  DrawWithShadow(m_Paint, [this, &r](const Jx_RenderPaint& p) { m_pCanvas->DrawRect(r, p); });
}

void Jx_SGCanvasNode::StrokeRect(const Jx_Rect& rect) {
  if (!Drawable() || (m_Pen.m_clrColor >> 24) == 0) return;
  const Jx_RectF r = Jx_SkCanvasUtil::ToSkRect(rect);
  if (!Reachable(r, StrokeReach(m_Pen))) return;
  PreparePaint(true);
  DrawWithShadow(m_Paint, [this, &r](const Jx_RenderPaint& p) { m_pCanvas->DrawRect(r, p); });
}

void Jx_SGCanvasNode::ClearRect(const Jx_Rect& rect) {
  if (!Drawable()) return;
  const Jx_RectF r = Jx_SkCanvasUtil::ToSkRect(rect);
  if (!Reachable(r, 1)) return;
  // Clear acts on the whole clip area, so the rectangle is made the clip for this one call. It
  // uses the canvas's own Save and Restore, leaving the node's list of saved singular flags alone.
  m_pCanvas->Save();
  m_pCanvas->ClipRect(r, false);
  m_pCanvas->Clear(0);
  m_pCanvas->Restore();
}

void Jx_SGCanvasNode::FillText(const Jx_XString& text, int32_t x, int32_t y) {
  if (!Drawable() || (m_Brush.m_nStyle == Jx_Brush::kSolid && (m_Brush.m_clrColor >> 24) == 0))
    return;
  Jx_RectF extent;
  Jx_SkTextUtil::GetTextExtentF(m_Font, extent, text, 0, 0, 8, 0);
  const double w = extent.right - extent.left, h = extent.bottom - extent.top;
  int height = 0, ascent = 0, descent = 0, leading = 0;
  Jx_SkTextUtil::GetTextMetrics(m_Font, &height, &ascent, &descent, &leading);
  const int64_t D = descent;
  const uint32_t align = m_nTextFlags & 0x0F, baseline = m_nTextFlags & 0xF0;
  // Cuts off the fraction and limits the size, so that the conversion is defined and adding a
  // 32-bit coordinate cannot overflow.
  auto whole = [](double v) { return static_cast<int64_t>(std::clamp(std::trunc(v), -4e18, 4e18)); };
  // Moves x from the anchor to the left end of the text. With width 40 and x 100, right alignment
  // starts at 60 and centring at 80. The end flag counts only when neither of the two lowest
  // alignment bits is set, and without a match the text starts at x.
  int64_t px = x;
  if ((align & JX_CANVAS_ALIGN_RIGHT) || (!(align & 3) && (align & JX_CANVAS_ALIGN_END)))
    px = x - whole(w);
  else if ((align & JX_CANVAS_ALIGN_CENTER) && w != 0)
    px = x + whole(-w / 2);
  const int64_t Y = y + whole(h);
  // The height of the baseline for drawing, worked out from the bottom of the text box. With y
  // 100, text height 20 and descent 4, Y is 120: bottom gives 120 - 23 = 97, middle 120 - 15 =
  // 105, hanging 114, alphabetic 100, and no flag 116. The flags are tested in this order, so the
  // first one set wins.
  int64_t py;
  if (baseline & JX_CANVAS_BASELINE_BOTTOM)
    py = Y - whole(double(D) + h - 1);
  else if (baseline & JX_CANVAS_BASELINE_MIDDLE)
    py = h == 0 ? y - 1 - D : Y - whole(h / 2 + double(D) + 1);
  else if (baseline & JX_CANVAS_BASELINE_HANGING)
    py = Y - 2 - D;
  else if (baseline & JX_CANVAS_BASELINE_ALPHABETIC)
    py = y;
  else
    py = Y - D;
  const int32_t tx = JxClampToInt32(px), ty = JxClampToInt32(py);
  // Plain glyphs beyond the clip are left out as they are shown; a shadow
  // draws the outlines of all of them.
  const double reach = ShadowActive() ? w : h;
  // The box spans one text height above and below the baseline, with a further text height plus
  // one unit as margin.
  if (!Reachable({double(tx), double(ty) - h, double(tx) + reach, double(ty) + h}, h + 1)) return;
  // The text takes the brush colour and the global alpha, not the shared
  // paint or its composite operation.
  Jx_RenderPaint plain;
  DrawWithShadow(plain, [&](const Jx_RenderPaint& p) {
    Jx_SkTextUtil::JxDrawText(*m_pCanvas, m_Font, m_Brush.m_clrColor, tx, ty, text, 0, 0, 8, 1, m_nGlobalAlpha, p);
  });
}

void Jx_SGCanvasNode::DrawImage(const Jx_ImageLoadInfoList* frames, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
  if (!Drawable() || !frames || frames->Count() < 1) return;
  // Only the first frame is drawn, so an animated image shows its opening picture.
  const auto* frame = static_cast<const Jx_RawImage*>(frames->GetImageLoadInfo(0));
  if (!frame || !frame->GetPixels()) return;
  const int32_t fw = frame->GetWidth(), fh = frame->GetHeight();
  const Jx_Rect source{std::min(0, fw), std::min(0, fh), std::max(0, fw), std::max(0, fh)};
  // A width or height of 0 or less means the frame's own size: width 0 with a 64 pixel frame draws
  // 64 units.
  const int64_t W = width > 0 ? width : fw, H = height > 0 ? height : fh;
  const Jx_Rect destination{x, y, JxClampToInt32(int64_t(x) + W), JxClampToInt32(int64_t(y) + H)};
  if (!Reachable(Jx_SkCanvasUtil::ToSkRect(destination), 1)) return;
  if (ShadowActive()) {
    // Not done through DrawWithShadow, because the two passes start from different paints: the
    // shadow from the shared one, the image from a plain one.
    Jx_RenderPaint shadow = m_Paint;
    Jx_SkCanvasUtil::SetDropShadow(*m_pCanvas, m_nShadowOffsetX, m_nShadowOffsetY,
                                   static_cast<int>(std::min<uint32_t>(m_nShadowBlur, INT32_MAX)), m_clrShadow,
                                   shadow);
    shadow.shadowOnly = true;
    Jx_SkCanvasUtil::DrawRawImageRect(*m_pCanvas, source, destination, *frame, m_nGlobalAlpha, shadow);
  }
  Jx_RenderPaint plain;
  Jx_SkCanvasUtil::DrawRawImageRect(*m_pCanvas, source, destination, *frame, m_nGlobalAlpha, plain);
}

// ---- canvas state

void Jx_SGCanvasNode::Clip() {
  if (!m_pCanvas) return;
  // The canvas still holds its last usable matrix, so clipping with the path would leave an area
  // open. An empty rectangle shuts out further drawing until the state is restored.
  if (m_bSingular) {
    // What a collapsed matrix clips to is nothing.
    m_pCanvas->ClipRect({0, 0, 0, 0}, false);
    return;
  }
  // A clip beyond the drawable range clips everything away, as what is
  // drawn there would be.
  if (!Reachable(m_Path.GetBounds(), 1))
    m_pCanvas->ClipRect({0, 0, 0, 0}, false);
  else
    m_pCanvas->ClipPath(m_Path, false);
}

void Jx_SGCanvasNode::Save() {
  if (!m_pCanvas) return;
  m_pCanvas->Save();
  // The canvas cannot record a collapsed matrix, so the flag is saved beside its state. The list
  // and the canvas stack must grow and shrink together.
  m_SavedSingular.Add(m_bSingular);
}

void Jx_SGCanvasNode::Restore() {
  // A Restore without a matching Save is ignored. The list length tells how many saves are open.
  if (!m_pCanvas || m_SavedSingular.GetSize() == 0) return;
  m_pCanvas->Restore();
  m_bSingular = m_SavedSingular[m_SavedSingular.GetSize() - 1];
  m_SavedSingular.Delete(m_SavedSingular.GetSize() - 1);
}

// Takes a matrix in CSS units and installs it scaled to device pixels: at ratio 2 a move by 10
// becomes 20. An unusable matrix is not installed; the canvas keeps its last one and the flag
// records the collapse.
void Jx_SGCanvasNode::Apply(const Jx_RenderMatrix& m) {
  if (Usable(m)) {
    const double s = m_dPixelRatio;
    m_pCanvas->SetMatrix(s == 1.0 ? m : Jx_RenderMatrix{m.xx * s, m.yx * s, m.xy * s, m.yy * s, m.x0 * s, m.y0 * s});
    m_bSingular = 0;
  } else {
    m_bSingular = 1;
  }
}

void Jx_SGCanvasNode::Multiply(const Jx_RenderMatrix& m) {
  // A collapsed matrix stays collapsed whatever is multiplied onto it. SetTransform with a usable
  // matrix, a Restore to an earlier state, or Init ends that condition.
  if (!m_pCanvas || m_bSingular) return;
  // The new matrix stands on the right and so acts on points first, in the coordinate system
  // already in force.
  Apply(Product(ScriptMatrix(), m));
}

void Jx_SGCanvasNode::Translate(int32_t x, int32_t y) {
  Jx_RenderMatrix m;
  m.x0 = float(x);
  m.y0 = float(y);
  Multiply(m);
}

void Jx_SGCanvasNode::Scale(double sx, double sy) {
  Jx_RenderMatrix m;
  // A factor of 0 gives a determinant of 0, so Apply raises the singular flag instead of changing
  // the canvas.
  m.xx = float(sx);
  m.yy = float(sy);
  Multiply(m);
}

void Jx_SGCanvasNode::Rotate(double degrees) {
  const double radians = double(float(degrees)) * std::numbers::pi / 180.0;
  // An infinite or NaN angle has no usable sine and cosine and is treated as a collapsed matrix.
  if (!std::isfinite(radians)) {
    if (m_pCanvas) m_bSingular = 1;
    return;
  }
  const double s = std::sin(radians), c = std::cos(radians);
  Jx_RenderMatrix m;
  // At 90 degrees the point (1, 0) goes to (0, 1), which is a clockwise turn where y grows
  // downwards.
  m.xx = c;
  m.yx = s;
  m.xy = -s;
  m.yy = c;
  Multiply(m);
}

void Jx_SGCanvasNode::SetTransform(double a, double b, double c, double d, double e, double f) {
  // Replaces the current matrix instead of multiplying onto it, so it also works while the matrix
  // is collapsed.
  if (m_pCanvas) Apply(FromSix(a, b, c, d, e, f));
}

void Jx_SGCanvasNode::Transform(double a, double b, double c, double d, double e, double f) {
  Multiply(FromSix(a, b, c, d, e, f));
}

// ---- painting and export

int Jx_SGCanvasNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas || m_Surface.IsEmpty()) return 0;
  // A snapshot of the pixels, so that later drawing on the surface never
  // reaches a picture recorded from it.
  const Jx_RenderSurface snapshot = m_Surface.Copy();
  if (snapshot.IsEmpty()) return 0;
  Jx_RenderPaint paint;
  // The opacity in force goes into the alpha byte of the paint and fades the picture as a whole.
  paint.colour = uint32_t(JxSGCurrentOpacity(GetSceneGraph())) << 24;
  const double w = snapshot.Width(), h = snapshot.Height();
  // Drawn over its CSS size: at the window's ratio its device pixels land
  // one on one; an export at another scale samples them smoothly.
  const Jx_RectF to =
      m_dPixelRatio == 1.0 ? Jx_RectF{0, 0, w, h} : Jx_RectF{0, 0, double(m_nCssWidth), double(m_nCssHeight)};
  canvas->DrawImageRect(snapshot, {0, 0, w, h}, to,
                        m_dPixelRatio == 1.0 ? Jx_RenderFilter::Nearest : Jx_RenderFilter::Bilinear, paint);
  return 0;
}

void Jx_SGCanvasNode::ToDataUrl(Jx_AString& out, int type, int quality, int compression, int resolutionX,
                                int resolutionY) {
  // Cleared first, so each early return below leaves an empty string as the sign of failure.
  out.Empty();
  Jx_RawImage raw;
  {
    // Painting here pushes on the graph's opacity stack and moves this node,
    // which the pre-render thread reads while it paints under this lock.
    Jx_SGNodeLock lock(this);
    Jx_SGNode* parent = m_pParent;
    // Inside a control, the control makes the image, so the result is the parent's rendering and
    // not the bare canvas surface.
    if (parent && parent->GetNodeType() == JX_NODETYPE_CONTROL) {
      static_cast<Jx_SGControlNode*>(parent)->MakeImage(&raw);
    } else {
      // The canvas alone, at the origin, under two temporary controls. The
      // node is moved by its parent link and the holder's child list only,
      // so its style link and pseudo state never change; everything moved
      // is put back as it was.
      const Jx_Rect bound = m_rcBound, real = m_rcReal;
      // These values are saved before the temporary controls are set up, because measuring and
      // painting under them change the node.
      const int32_t realInvalid = m_bRealRectInvalid, overflow = m_bOverflow, culled = m_bCulled;
      Jx_SGControlNode root, dummy;
      root.SetAttachedControlUniqueID(Jx_XString(u"toDataUrlRootNode"));
      dummy.SetAttachedControlUniqueID(Jx_XString(u"dummyControlNode"));
      dummy.SetWindow(m_pWindow);
      dummy.m_bOverflow = 1;
      // The same size moved to the origin, so the exported image does not depend on where the node
      // sits in its window.
      m_rcBound = {0, 0, bound.Width(), bound.Height()};
      m_bCulled = 0;
      JxSGLayoutChanged();
      // The node's parent link changes only after the list has accepted it. The restoring code
      // below runs either way.
      if (dummy.GetChildren() && dummy.GetChildren()->Add(this) >= 0) {
        m_pParent = &dummy;
        dummy.SetParent(&root);
        // Overflow is switched on just for measuring, and the rectangle found becomes the bounds
        // of the node and of both controls.
        m_bOverflow = 1;
        Jx_Rect r;
        dummy.GetUpdateBoundRect(r, 0, 0);
        m_bOverflow = overflow;
        m_rcBound = r;
        dummy.SetBoundRect(r);
        root.SetBoundRect(r);
        if (Jx_SceneGraph* graph = GetSceneGraph()) graph->ExpendDirtyRectNotClippingWindow(r);
        dummy.MakeRealImage(&raw);
        // The links are undone before the two controls, which live on the stack, are destroyed.
        // The node must not be left in the list of a dying control.
        dummy.GetChildren()->RemoveAll();
        dummy.SetParent(nullptr);
      }
      m_pParent = parent;
      m_rcBound = bound;
      m_rcReal = real;
      m_bRealRectInvalid = realInvalid;
      m_bOverflow = overflow;
      m_bCulled = culled;
      JxSGLayoutChanged();
    }
  }
  // From here on only the copied pixels are used, so the slower encoding runs without the graph
  // lock.
  if (!raw.GetPixels() || raw.GetWidth() <= 0 || raw.GetHeight() <= 0) return;
  Jx_ImageLoader::Startup();
  Jx_ImageLoadInfoList* frames =
      Jx_ImageLoader::LoadRawBitmapData(raw.GetPixels(), raw.GetWidth(), raw.GetHeight(), raw.IsPremultiplied());
  Jx_Buffer buffer;
  // The helper takes compression and resolution before quality, in another order than this
  // function's own parameters.
  const int encoded = frames ? Jx_ImageLoader::ConvertImageToBuffer(buffer, frames, type, compression, resolutionX,
                                                                     resolutionY, static_cast<unsigned>(quality))
                             : -1;
  // Frames are released before Shutdown, and the result is checked only after both, so a failed
  // encoding still closes what Startup opened.
  Jx_ImageLoader::UnLoadImage(frames);
  Jx_ImageLoader::Shutdown();
  if (encoded != 0 || buffer.GetLength() <= 0) return;
  out.Append(DataUrlPrefix(type));
  // The string takes over the buffer the encoder allocated and releases it at the end of the
  // function.
  Jx_AString body = Jx_AString::Adopt(Jx_AStrHeap::_EncodeBase64(buffer.GetData(), buffer.GetLength()));
  out.Append(body.GetData(), body.GetLength());
}
