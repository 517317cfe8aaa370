// What a control draws of its own: the box (shadow, background, border),
// the design-mode fill and dot grid, and the edge (nine-slice) image. The
// painting walk (jx_sgpaint.cpp) records the box and the edge into pictures
// and replays them; the grid is drawn afresh on every paint.
#include <algorithm>
#include <cmath>

#include "host/jx_platformglobal.h"
#include "render/jx_brush.h"
#include "render/jx_gradient.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_pen.h"
#include "render/jx_radii.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_scaledimagecache.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// The brush the background record stands for: a gradient while it has one,
// else its colour, else none.
int BrushStyleOf(const JX_SG_BACKGROUND_INFO* bg) {
  if (!bg) return JX_SG_BRUSH_NONE;
  // A gradient style whose gradient is null falls through: it paints solid if a colour is present,
  // else not at all. So a caller that gets the gradient style may use pGradient without a test.
  if (bg->brushStyle == JX_SG_BRUSH_GRADIENT && bg->pGradient) return JX_SG_BRUSH_GRADIENT;
  if (bg->bColorPresent || bg->brushStyle == JX_SG_BRUSH_SOLID) return JX_SG_BRUSH_SOLID;
  return JX_SG_BRUSH_NONE;
}

// Uses the brush style as a truth value, which relies on JX_SG_BRUSH_NONE being 0. An image object
// counts even while it has no content, so such a control gets no design-mode fill.
bool HasBackground(const JX_SG_BACKGROUND_INFO* bg) { return bg && (BrushStyleOf(bg) || bg->image.Get()); }

// An image object can exist before it has anything to draw; it needs at least one frame or an SVG
// document. Both painters test this before they touch the frames.
bool HasContent(const Jx_ImageObject* image) {
  return image && ((image->GetImageList() && image->GetImageList()->Count() > 0) || image->GetSvgDocument());
}

// The corners field is a mask with one bit per corner, so a round record with no flagged corner is
// drawn as a plain rectangle.
bool IsRounded(const tagJX_SG_BORDER_INFO* b) { return b && b->bRounded && b->pRound && b->pRound->corners; }

// Lays the radii out as Jx_Radii holds them: the four horizontal ones at 0 to 3, the vertical ones
// at 4 to 7, corner c at c and 4 + c.
Jx_Radii RadiiOf(const JX_SG_BORDER_ROUND_INFO& round) {
  Jx_Radii r;
  for (int c = 0; c < 4; ++c) {
    r.m_Radii[c] = round.rx[c];
    r.m_Radii[4 + c] = round.ry[c];
  }
  return r;
}

// Each radius less d; 0 stays 0 and nothing goes below 0.
Jx_Radii Reduced(const Jx_Radii& radii, int32_t d) {
  Jx_Radii r = radii;
  // The subtraction is done in 64 bits so that it cannot overflow. With d = 4, a radius of 10
  // becomes 6 and one of 3 becomes 0.
  for (int32_t& v : r.m_Radii) v = v == 0 ? 0 : std::max<int64_t>(int64_t{v} - d, 0);
  return r;
}

// A corner is round only when both its radii are positive: 5 by 0 is still square. Callers use the
// answer to choose between the round and the rectangular drawing call.
bool AnyRoundCorner(const Jx_Radii& r) {
  for (int c = 0; c < 4; ++c)
    if (r.X(c) > 0 && r.Y(c) > 0) return true;
  return false;
}

// Moves every side inward by d. Nothing stops the sides from crossing when d is more than half the
// width or height.
Jx_Rect Inset(const Jx_Rect& r, int32_t d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Rounds half away from zero; values that are no size (not finite, out of
// range) become 0.
int32_t RoundSize(float v) {
  // The size arithmetic below divides by image and area sizes that may be 0, so infinities and NaN
  // do arrive here. The 1e9 limit keeps the result within int32_t.
  if (!std::isfinite(v) || std::fabs(v) > 1e9f) return 0;
  return static_cast<int32_t>(std::lround(v));
}

// A double line: the inner line with the second pen, inset by the
// difference of the widths, then the outer one.
void DrawDoubleRound(Jx_RenderCanvas& canvas, const JX_SG_BORDER_LINE& line, const Jx_Rect& rect,
                     const Jx_Radii& radii, uint8_t o) {
  // With width 6 and innerWidth 2, d is 4: the inner line runs on a rectangle 4 smaller on each
  // side, with radii 4 smaller, which keeps the two curves concentric. If that uses up every
  // radius, the inner line becomes a plain rectangle while the outer one stays round.
  const int32_t d = line.width - line.innerWidth;
  const Jx_Rect inner = Inset(rect, d);
  Jx_Radii innerRadii = Reduced(radii, d);
  if (AnyRoundCorner(innerRadii))
    Jx_SkCanvasUtil::DrawRoundBorder(canvas, line.innerPen, inner, innerRadii, 0, 0, o);
  else
    Jx_SkCanvasUtil::DrawRectBorder(canvas, line.innerPen, inner, o);
  Jx_Radii outer = radii;
  Jx_SkCanvasUtil::DrawRoundBorder(canvas, line.pen, rect, outer, 0, 0, o);
}

// A missing side counts as width 0, so the corner arithmetic of the neighbouring sides needs no
// null tests.
int32_t WidthOf(const JX_SG_BORDER_LINE* line) { return line ? line->width : 0; }
int32_t InnerOf(const JX_SG_BORDER_LINE* line) { return line ? line->innerWidth : 0; }

}  // namespace

// Multiplies the percentages from this node up to the root and cuts off the fraction: 150 inside
// 200 gives 300, and 33 inside 50 gives 16. The result is the zoom asked of the scaled image
// cache.
int Jx_SGNode::GetEffectiveScale() {
  double s = 100.0;
  for (Jx_SGNode* n = this; n; n = n->m_pParent)
    if (n->m_nScale != 100) s *= n->m_nScale / 100.0;
  return static_cast<int>(s);
}

Jx_Radii Jx_SGControlNode::GetShadowRadii() {
  const tagJX_SG_BORDER_INFO* b = m_pBorder;
  if (!b || b->bRounded != 1 || !b->pRound || !b->pRound->corners) return Jx_Radii::_JxEmptyRadii;
  Jx_Radii r = RadiiOf(*b->pRound);
  const uint32_t flags = b->pRound->corners;
  // Only ever enlarges a radius, so the order of the calls does not matter and a corner ends with
  // the larger of its two lines. A radius of 5 between a top line of 3 and a left line of 8
  // becomes 8. Unflagged corners keep what the record holds.
  auto raise = [&r, flags](int corner, int32_t width) {
    if (!(flags & (1u << corner))) return;
    r.m_Radii[corner] = std::max(r.m_Radii[corner], width);
    r.m_Radii[4 + corner] = std::max(r.m_Radii[4 + corner], width);
  };
  // A single border without a main line falls to the side lines, each of which may be missing.
  if (b->bSingle && b->pMain) {
    for (int c = 0; c < 4; ++c) raise(c, b->pMain->width);
  } else {
    // Corners: 0 left-top, 1 right-top, 2 right-bottom, 3 left-bottom.
    if (b->pLeft) raise(0, b->pLeft->width), raise(3, b->pLeft->width);
    if (b->pTop) raise(0, b->pTop->width), raise(1, b->pTop->width);
    if (b->pRight) raise(1, b->pRight->width), raise(2, b->pRight->width);
    if (b->pBottom) raise(2, b->pBottom->width), raise(3, b->pBottom->width);
  }
  return r;
}

void Jx_SGControlNode::DrawBox(Jx_RenderCanvas* canvas) {
  // The shadow is drawn before the clip is set because it reaches outside the bound rectangle;
  // under that clip its offset and blur would be cut off.
  if (m_pBoxShadow) {
    const JX_SG_BOXSHADOW_INFO& s = *m_pBoxShadow;
    // The shadow stays under the box whatever the control's opacity.
    const Jx_Radii radii = GetShadowRadii();
    if (AnyRoundCorner(radii))
      Jx_SkCanvasUtil::DrawRoundBoxShadow(*canvas, m_rcBound, radii, s.offsetX, s.offsetY, s.blur, s.color);
    else
      Jx_SkCanvasUtil::DrawBoxShadow(*canvas, m_rcBound, s.offsetX, s.offsetY, s.blur, s.color);
  }
  // Background and border stay inside the box, however wide the lines.
  Jx_SkCanvasUtil::Save(*canvas);
  Jx_SkCanvasUtil::ClipRect(*canvas, m_rcBound);
  if (HasBackground(m_pBackground) && m_rcBound.Width() != 0 && m_rcBound.Height() != 0) {
    Jx_Rect origin;
    // Origin 2 lays the image and gradient out over the whole bound rectangle, border included;
    // any other value uses the client rectangle. This sets positions and percentage sizes only, as
    // the painted area comes from the clip in DrawBackground.
    if (m_pBackground->origin == 2)
      origin = m_rcBound;
    else
      GetClientRectForParent(origin);
    DrawBackground(canvas, origin);
  }
  // Comes after the background so that the lines lie on top where the two overlap.
  if (m_pBorder) DrawBorder(canvas, m_rcBound);
  Jx_SkCanvasUtil::Restore(*canvas);
}

void Jx_SGControlNode::DrawBackground(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  JX_SG_BACKGROUND_INFO* bg = m_pBackground;
  if (!canvas || !bg) return;
  // This call saves the canvas state, and the Restore at the end of the method undoes it. A return
  // added between the two would leave the clip in force for whatever is drawn next.
  ClipClientArea(canvas, 0);
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());

  const int style = BrushStyleOf(bg);
  if (style != JX_SG_BRUSH_NONE) {
    Jx_Brush brush;
    brush.m_nStyle = static_cast<uint32_t>(style);
    brush.m_clrColor = bg->color;
    if (style == JX_SG_BRUSH_GRADIENT) {
      // The gradient belongs to the record and is positioned for this rectangle in place, so this
      // must run before each fill.
      bg->pGradient->CalcGradientPosition(rect);
      brush.m_pGradient = bg->pGradient;  // lent for the call
    }
    Jx_SkCanvasUtil::FillClipWithBrush(*canvas, brush, rect, o);
    // The gradient still belongs to the record, so the brush lets go of it before it is destroyed.
    brush.m_pGradient = nullptr;
  }

  Jx_ImageObject* image = bg->image.Get();
  // Without content only the colour or gradient painted above shows, and the flag records that the
  // image is still not ready.
  if (image && !HasContent(image)) {
    m_bBackgroundImageReady = 0;
  } else if (image) {
    const int zoom = GetEffectiveScale();
    Jx_ImageObject* z = nullptr;
    ScaledImageCache* cache = GetScaledImageCache();
    // A copy made for the current zoom is preferred. In design mode, or when the cache has none to
    // give, z stays null and the original image is drawn.
    if (!IsDesignMode() && cache) z = cache->GetZoomedImage(image, zoom);
    Jx_SvgDocument* svg = image->GetSvgDocument();
    const Jx_ImageLoadInfoList* frames = z ? z->GetImageList() : image->GetImageList();
    const Jx_RawImage* frame0 =
        frames ? static_cast<const Jx_RawImage*>(frames->GetImageLoadInfo(0)) : nullptr;

    const int mode = bg->sizeMode;
    int32_t w = 0, h = 0, w0 = 0, h0 = 0;
    bool widthFitted = false;
    // Only modes 2 to 9 work out a target size; for any other mode w and h stay 0 and no scaled
    // copy is made here.
    if (mode >= 2 && mode <= 9) {
      // Brings sizes measured at the current zoom back to unzoomed units: at zoom 200 the factor
      // is 0.5, so a cached frame 64 wide counts as 32. A zoom of 0 or less gives size 0 instead
      // of a division by zero.
      const float scale = zoom > 0 ? 100.0f / static_cast<float>(zoom) : 0.0f;
      if (svg) {
        const Jx_SizeF size = Jx_SkiaUtil::SVGDomContainerSize(svg);
        w0 = RoundSize(static_cast<float>(size.width) * scale);
        h0 = RoundSize(static_cast<float>(size.height) * scale);
      } else if (frame0 && z) {
        w0 = RoundSize(static_cast<float>(frame0->GetWidth()) * scale);
        h0 = RoundSize(static_cast<float>(frame0->GetHeight()) * scale);
      } else if (frame0) {
        // An unzoomed frame may stand for just a slice of a larger picture; then the slice gives
        // the natural size.
        const Jx_Rect* slice = frame0->GetSourceSlice();
        w0 = slice ? slice->Width() : frame0->GetWidth();
        h0 = slice ? slice->Height() : frame0->GetHeight();
      }
      const float W = static_cast<float>(rect.Width()), H = static_cast<float>(rect.Height());
      const float X = static_cast<float>(bg->sizeX), Y = static_cast<float>(bg->sizeY);
      // Image size relative to the area in each direction. When fw is larger, the image is wider
      // in proportion than the area.
      const float fw = static_cast<float>(w0) / W, fh = static_cast<float>(h0) / H;
      switch (mode) {
        // Covers the area and keeps the proportions. A 100 x 100 image in a 200 x 100 area has fw
        // 0.5 and fh 1, so w is 200 and h is 100 / 0.5 = 200, and the excess height is clipped.
        case 2:
          w = fw > fh ? RoundSize(static_cast<float>(w0) / fh) : RoundSize(W);
          h = fw > fh ? RoundSize(H) : RoundSize(static_cast<float>(h0) / fw);
          break;
        // Fits the whole image inside the area: the same 100 x 100 image in 200 x 100 stays 100 x
        // 100 and leaves the remaining width free.
        case 3:
          widthFitted = fw > fh;
          w = fw > fh ? RoundSize(W) : RoundSize(static_cast<float>(w0) / fh);
          h = fw > fh ? RoundSize(static_cast<float>(h0) / fw) : RoundSize(H);
          break;
        // The width is a length and the height follows the proportions: a 40 x 20 image with sizeX
        // 100 becomes 100 x 50. A natural width of 0 ends as height 0 through RoundSize.
        case 4:
          w = RoundSize(X);
          h = RoundSize(static_cast<float>(h0) * (X / static_cast<float>(w0)));
          break;
        // As mode 4, but sizeX is a percentage of the area's width: 50 in an area 200 wide gives a
        // width of 100.
        case 5: {
          const float d = X / 100.0f * W;
          w = RoundSize(d);
          h = RoundSize(static_cast<float>(h0) * (d / static_cast<float>(w0)));
          break;
        }
        // Modes 6 to 9 set both directions independently and ignore the proportions. They are the
        // four pairings of length and percentage: both lengths, percentage height, percentage
        // width, both percentages.
        case 6: w = RoundSize(X), h = RoundSize(Y); break;
        case 7: w = RoundSize(X), h = RoundSize(Y / 100.0f * H); break;
        case 8: w = RoundSize(X / 100.0f * W), h = RoundSize(Y); break;
        default: w = RoundSize(X / 100.0f * W), h = RoundSize(Y / 100.0f * H); break;
      }
      // Only raster frames get a scaled copy; an SVG document is handed w and h when it is drawn.
      if (!svg && frame0) {
        const bool differs = widthFitted ? h != h0 : (w != w0 || h != h0);
        if (differs) {
          // The node owns the copy, so the old one is freed before another is made. The pointer is
          // cleared first because a target below 1 in either direction makes no new copy.
          delete m_pScaledBackground;
          m_pScaledBackground = nullptr;
          if (w >= 1 && h >= 1) m_pScaledBackground = frame0->Scale(w, h);
        }
      }
    }
    const Jx_RawImage* replacement = m_pScaledBackground;
    // The zoomed copy goes before the original, and within each an SVG document goes before
    // frames. Only the two calls that draw the zoomed copy are given the zoom.
    if (z && z->GetSvgDocument())
      Jx_SkCanvasUtil::DrawSVGImageSized(*canvas, rect, z->GetSvgDocument(), zoom, bg->repeat, bg->posX, bg->posY, o,
                                         replacement, w, h);
    else if (z)
      Jx_SkCanvasUtil::DrawImageSized(*canvas, rect, z->GetImageList(), zoom, bg->repeat, bg->posX, bg->posY, o,
                                      replacement, bg->sizeX, bg->sizeY);
    else if (svg)
      Jx_SkCanvasUtil::DrawSVGImageRepeat(*canvas, rect, nullptr, svg, 0, bg->repeat, bg->posX, bg->posY, 0, o,
                                          replacement, w, h);
    else
      Jx_SkCanvasUtil::DrawImageRepeat(*canvas, rect, image->GetImageList(), 0, bg->repeat, bg->posX, bg->posY, 0,
                                       o, replacement);
  }
  Jx_SkCanvasUtil::Restore(*canvas);
}

void Jx_SGControlNode::DrawBorder(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  const tagJX_SG_BORDER_INFO* b = m_pBorder;
  if (!canvas || !b) return;
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
  const bool rounded = IsRounded(b);
  const Jx_Radii radii = rounded ? RadiiOf(*b->pRound) : Jx_Radii();
  // One line describes all four sides here. Without that line nothing is drawn, even if side lines
  // exist.
  if (b->bSingle) {
    const JX_SG_BORDER_LINE* main = b->pMain;
    if (!main) return;
    if (main->style == JX_SG_LINE_DOUBLE) {
      if (rounded) return DrawDoubleRound(*canvas, *main, rect, radii, o);
      Jx_SkCanvasUtil::DrawRectBorder(*canvas, main->pen, rect, o);
      Jx_SkCanvasUtil::DrawRectBorder(*canvas, main->innerPen, Inset(rect, main->width - main->innerWidth), o);
      return;
    }
    if (rounded) {
      Jx_Radii r = radii;
      Jx_SkCanvasUtil::DrawRoundBorder(*canvas, main->pen, rect, r, 0, 0, o);
    } else if (rect.Width() > 0 && rect.Height() > 0) {
      Jx_SkCanvasUtil::DrawRectBorder(*canvas, main->pen, rect, o);
    }
    return;
  }
  if (rounded) {
    // One line serves the whole outline: the first side that has a style.
    const JX_SG_BORDER_LINE* p = nullptr;
    // Looks at top, right, then left for a pen with a style. The bottom line is the last resort
    // and is taken without that test.
    for (const JX_SG_BORDER_LINE* side : {b->pTop, b->pRight, b->pLeft})
      if (!p && side && side->pen.m_nStyle != 0) p = side;
    if (!p) p = b->pBottom;
    if (!p) return;
    if (p->style == JX_SG_LINE_DOUBLE) return DrawDoubleRound(*canvas, *p, rect, radii, o);
    Jx_Radii r = radii;
    Jx_SkCanvasUtil::DrawRoundBorder(*canvas, p->pen, rect, r, 0, 0, o);
    return;
  }
  // Each side draws its own line and owns one corner square, clockwise.
  DrawLeftBorder(canvas, rect);
  const int32_t Wl = WidthOf(b->pLeft), Wt = WidthOf(b->pTop), Wr = WidthOf(b->pRight), Wb = WidthOf(b->pBottom);
  const int32_t Il = InnerOf(b->pLeft), It = InnerOf(b->pTop), Ir = InnerOf(b->pRight), Ib = InnerOf(b->pBottom);
  if (const JX_SG_BORDER_LINE* t = b->pTop) {
    if (t->style != JX_SG_LINE_DOUBLE) {
      Jx_SkCanvasUtil::DrawTopBorderLine(*canvas, t->pen, rect.top, rect.left, rect.right - Wr, o);
    } else {
      // For double lines of width 6 and innerWidth 2 on a 100 x 50 box, the outer top line runs
      // over x 0 to 98 and the inner one over 4 to 94, ending at y 6. The inequality tests skip a
      // line of zero length.
      if (rect.left != rect.right - Ir)
        Jx_SkCanvasUtil::DrawTopBorderLine(*canvas, t->pen, rect.top, rect.left, rect.right - Ir, o);
      if (rect.left + Wl - Il != rect.right - Wr)
        Jx_SkCanvasUtil::DrawBottomBorderLine(*canvas, t->innerPen, rect.top + Wt, rect.left + Wl - Il,
                                              rect.right - Wr, o);
    }
  }
  if (const JX_SG_BORDER_LINE* r = b->pRight) {
    if (r->style != JX_SG_LINE_DOUBLE) {
      Jx_SkCanvasUtil::DrawRightBorderLine(*canvas, r->pen, rect.right, rect.top, rect.bottom - Wb, o);
    } else {
      // The same box gives the outer right line y 0 to 48 and the inner one 4 to 44. The inner
      // line is placed by its left edge, x 94, hence the call for a left line.
      if (rect.top != rect.bottom - Ib)
        Jx_SkCanvasUtil::DrawRightBorderLine(*canvas, r->pen, rect.right, rect.top, rect.bottom - Ib, o);
      if (rect.top + Wt - It != rect.bottom - Wb)
        Jx_SkCanvasUtil::DrawLeftBorderLine(*canvas, r->innerPen, rect.right - Wr, rect.top + Wt - It,
                                            rect.bottom - Wb, o);
    }
  }
  if (const JX_SG_BORDER_LINE* bt = b->pBottom) {
    if (bt->style != JX_SG_LINE_DOUBLE) {
      Jx_SkCanvasUtil::DrawBottomBorderLine(*canvas, bt->pen, rect.bottom, rect.left + Wl, rect.right, o);
    } else {
      // In that box the outer bottom line covers x 2 to 100 and the inner one 6 to 96, starting at
      // y 44, so both leave the left-bottom corner to the left side.
      if (rect.left + Il != rect.right)
        Jx_SkCanvasUtil::DrawBottomBorderLine(*canvas, bt->pen, rect.bottom, rect.left + Il, rect.right, o);
      if (rect.left + Wl != rect.right + Ir - Wr)
        Jx_SkCanvasUtil::DrawTopBorderLine(*canvas, bt->innerPen, rect.bottom - Wb, rect.left + Wl,
                                           rect.right + Ir - Wr, o);
    }
  }
}

// Closes the ring by owning the left-bottom corner. In the double 100 x 50 example the outer line
// covers y 2 to 50 and the inner one 6 to 46, with its right edge at x 6.
void Jx_SGControlNode::DrawLeftBorder(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  const tagJX_SG_BORDER_INFO* b = m_pBorder;
  const JX_SG_BORDER_LINE* l = b ? b->pLeft : nullptr;
  if (!canvas || !l) return;
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
  const int32_t Wl = WidthOf(l), Wt = WidthOf(b->pTop), Wb = WidthOf(b->pBottom);
  const int32_t It = InnerOf(b->pTop), Ib = InnerOf(b->pBottom);
  if (l->style != JX_SG_LINE_DOUBLE) {
    Jx_SkCanvasUtil::DrawLeftBorderLine(*canvas, l->pen, rect.left, rect.top + Wt, rect.bottom, o);
    return;
  }
  if (rect.top + It != rect.bottom)
    Jx_SkCanvasUtil::DrawLeftBorderLine(*canvas, l->pen, rect.left, rect.top + It, rect.bottom, o);
  if (rect.top + Wt != rect.bottom + Ib - Wb)
    Jx_SkCanvasUtil::DrawRightBorderLine(*canvas, l->innerPen, rect.left + Wl, rect.top + Wt, rect.bottom + Ib - Wb,
                                         o);
}

void Jx_SGControlNode::DrawDesignGrid(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  if (!canvas) return;
  if (IsDesignMode() && !HasBackground(m_pBackground)) {
    Jx_Brush fill;
    fill.m_nStyle = Jx_Brush::kSolid;
    fill.m_bAntiAlias = 1;
    fill.m_clrColor = Jx_PlatformGlobal::s_nToolTheme == 1 ? 0xffe8e8e8u : 0xff313131u;
    Jx_SkCanvasUtil::FillRect(*canvas, fill, rect, JxSGCurrentOpacity(GetSceneGraph()));
  }
  // Runs outside design mode too; DrawDotGrid itself decides from the visibility flag and the
  // spacings.
  DrawDotGrid(canvas, rect);
}

int Jx_SGControlNode::DrawDotGrid(Jx_RenderCanvas* canvas, const Jx_Rect& rectIn) {
  const int32_t sx = m_nDotSpacingX, sy = m_nDotSpacingY;
  // The spacings must be positive because they serve below as divisors and as loop steps; a step
  // of 0 would never reach the end.
  if (!canvas || !m_bDotVisible || sx <= 0 || sy <= 0) return -1;
  if (m_nDotStyle < 0 || m_nDotStyle > 3) return -1;
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
  auto grey = [](int level) { return 0xff000000u | uint32_t(level & 0xff) * 0x010101u; };
  Jx_Colorref A, B, C;
  if (HasBackground(m_pBackground)) {
    const Jx_Colorref c = m_pBackground->color;
    // Weighs the colour channels into a brightness and adds 160. From brightness 96 on, v passes
    // 255 and the wrapped greys A, B and C come out 45, 65 and 95 darker than the background;
    // below that they are 110, 130 and 160 lighter. The grid therefore contrasts either way.
    const int v = static_cast<int>(0.587 * ((c >> 8) & 0xff) + 0.299 * ((c >> 16) & 0xff) + 0.114 * (c & 0xff)) + 160;
    if (v > 255) {
      A = grey((v + 51) % 256), B = grey((v + 31) % 256), C = grey((v + 1) % 256);
    } else {
      A = grey(v - 50), B = grey(v - 30), C = grey(v);
    }
  } else if (Jx_PlatformGlobal::s_nToolTheme == 1) {
    A = 0xffc2c2c2u, B = 0xffa0a0a0u, C = 0xff323232u;
  } else {
    A = 0xff4b4b4bu, B = 0xff5f5f5fu, C = 0xffa5a5a5u;
  }
  Jx_Pen pen;
  pen.m_nStyle = JX_PS_SOLID;
  pen.m_nWidth = 1;
  // Lines and cells are visited only where they can meet the clip, so a
  // tiny step on a huge control costs what the screen shows.
  const Jx_RectF clip = canvas->GetLocalClipBounds();
  // Gives the last grid position at or before the clip edge, never one before the origin: origin 0
  // and step 10 give 30 for an edge at 37 and 0 for one at -5. Counting from the origin keeps the
  // pattern in place when only part is repainted. 64-bit positions keep a large step from
  // wrapping.
  auto firstAt = [](int64_t origin, int64_t step, double from) {
    const double k = std::floor((from - double(origin)) / double(step));
    return k > 0 ? origin + int64_t(k) * step : origin;
  };
  Jx_Rect rect = rectIn;
  switch (m_nDotStyle) {
    case 0: {
      // In design mode the points are kept to non-negative coordinates and, if the window reports
      // a maximum track size, within that size.
      if (IsDesignMode()) {
        rect.left = std::max(rect.left, 0);
        rect.top = std::max(rect.top, 0);
        Jx_Point most;
        if (m_pWindow && m_pWindow->GetMaxTrackSize(most)) {
          rect.right = std::min(rect.right, most.x);
          rect.bottom = std::min(rect.bottom, most.y);
        }
      }
      pen.m_clrColor = C;
      Jx_SkCanvasUtil::DrawGridPoints(*canvas, pen, rect, sx, sy, o);
      return 0;
    }
    case 1: {
      const int64_t xEnd = std::min<int64_t>(rect.right, int64_t(std::ceil(clip.right)) + 1);
      const int64_t yEnd = std::min<int64_t>(rect.bottom, int64_t(std::ceil(clip.bottom)) + 1);
      pen.m_clrColor = A;
      for (int64_t x = std::max<int64_t>(rect.left + sx, firstAt(rect.left, sx, clip.left)); x < xEnd; x += sx)
        Jx_SkCanvasUtil::DrawLine(*canvas, pen, int(x), rect.top, int(x), rect.bottom, o);
      for (int64_t y = std::max<int64_t>(rect.top + sy, firstAt(rect.top, sy, clip.top)); y < yEnd; y += sy)
        Jx_SkCanvasUtil::DrawLine(*canvas, pen, rect.left, int(y), rect.right, int(y), o);
      // Every fifth line is drawn again in the second grey, on top of the thin grid, so this pass
      // must come second. With a step of 10 the first pass starts at 10 and this one draws 0, 50
      // and 100.
      pen.m_clrColor = B;
      for (int64_t x = firstAt(rect.left, 5 * int64_t{sx}, clip.left); x < xEnd; x += 5 * int64_t{sx})
        Jx_SkCanvasUtil::DrawLine(*canvas, pen, int(x), rect.top, int(x), rect.bottom, o);
      for (int64_t y = firstAt(rect.top, 5 * int64_t{sy}, clip.top); y < yEnd; y += 5 * int64_t{sy})
        Jx_SkCanvasUtil::DrawLine(*canvas, pen, rect.left, int(y), rect.right, int(y), o);
      return 0;
    }
    case 2: {
      pen.m_clrColor = C;
      const int64_t xEnd = std::min<int64_t>(rect.right, int64_t(std::ceil(clip.right)) + 1);
      const int64_t yEnd = std::min<int64_t>(rect.bottom, int64_t(std::ceil(clip.bottom)) + 1);
      // The start is taken from one unit before the clip because a stroked dot reaches past its
      // own position and may still touch the visible part.
      const int64_t xFrom = firstAt(rect.left, sx, clip.left - 1), yFrom = firstAt(rect.top, sy, clip.top - 1);
      // Dotted lines stand ten steps apart: with a step of 8 the columns lie at 0, 80 and 160,
      // with dots every 8 down each. The row pass starts one step in, since the first column
      // already holds the dots at the left edge.
      for (int64_t x = firstAt(rect.left, 10 * int64_t{sx}, clip.left - 1); x < xEnd; x += 10 * int64_t{sx})
        for (int64_t y = yFrom; y < yEnd; y += sy) Jx_SkCanvasUtil::StrokeRectXYWH(*canvas, pen, int(x), int(y), 1, 1, o);
      for (int64_t y = firstAt(rect.top, 10 * int64_t{sy}, clip.top - 1); y < yEnd; y += 10 * int64_t{sy})
        for (int64_t x = std::max<int64_t>(rect.left + sx, xFrom); x < xEnd; x += sx)
          Jx_SkCanvasUtil::StrokeRectXYWH(*canvas, pen, int(x), int(y), 1, 1, o);
      return 0;
    }
    default: {
      Jx_Brush cell;
      cell.m_nStyle = Jx_Brush::kSolid;
      cell.m_clrColor = A;
      const int64_t xEnd = std::min<int64_t>(rect.right, int64_t(std::ceil(clip.right)) + 1);
      const int64_t yEnd = std::min<int64_t>(rect.bottom, int64_t(std::ceil(clip.bottom)) + 1);
      for (int64_t x = firstAt(rect.left, sx, clip.left); x < xEnd; x += sx) {
        // Column and row are counted from the rectangle, not from the clip, so the chequered
        // pattern does not flip when another part is repainted. Cells with an even sum are filled,
        // beginning with the left-top one.
        const int64_t column = (x - rect.left) / sx;
        for (int64_t y = firstAt(rect.top, sy, clip.top); y < yEnd; y += sy) {
          const int64_t row = (y - rect.top) / sy;
          if ((column + row) % 2) continue;
          // Cuts the last cells at the rectangle's edge: at width 25 and step 10 the third column
          // is 5 wide.
          const int w = int(std::min<int64_t>(sx, rect.right - x)), h = int(std::min<int64_t>(sy, rect.bottom - y));
          Jx_SkCanvasUtil::FillRectXYWH(*canvas, cell, int(x), int(y), w, h, o);
        }
      }
      return 0;
    }
  }
}

void Jx_SGControlNode::DrawEdge(Jx_RenderCanvas* canvas, const Jx_Rect& rect) {
  const JX_SG_EDGEIMAGE_INFO* edge = m_pEdgeImage;
  Jx_ImageObject* image = edge ? edge->image.Get() : nullptr;
  if (!canvas || !image) return;
  if (!HasContent(image)) {
    m_bEdgeImageReady = 0;
    return;
  }
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
  Jx_SGNode* first = m_Children.GetSize() ? m_Children[0] : nullptr;
  ScaledImageCache* cache = GetScaledImageCache();
  // The cached image is requested for the exact size of the rectangle, so the cache is left out
  // while the window is being sized or dragged and the size may keep changing. It is also left out
  // when the first child is a scrollable node. If the cache answers null, the drawing below takes
  // over.
  if (!IsDesignMode() && m_pWindow && !m_pWindow->IsSizeMoveOrDragging() &&
      (!first || first->GetNodeType() != JX_NODETYPE_SCROLLABLE) && cache) {
    if (Jx_ImageObject* cached = cache->GetEdgeImage(image, GetEffectiveScale(), 0, rect.Width(), rect.Height(),
                                                     edge->cornerWidth, edge->cornerHeight)) {
      Jx_SkCanvasUtil::DrawImageIcon(*canvas, rect, cached->GetImageList(), 0, 0, 100, o);
      return;
    }
  }
  // A negative corner size means there are no slices, and the image is drawn as one piece.
  if (edge->cornerWidth < 0 || edge->cornerHeight < 0) {
    if (image->GetSvgDocument())
      Jx_SkCanvasUtil::DrawSVGImage(*canvas, rect, image->GetSvgDocument(), 1, 5, 0, o);
    else
      Jx_SkCanvasUtil::DrawImage(*canvas, rect, image->GetImageList(), 1, 5, 0, o);
    return;
  }
  // The node owns the image that the raster call returns, so the previous one is freed first.
  // Clearing the pointer matters for the SVG branch, which stores nothing and would otherwise
  // leave it dangling.
  delete m_pStretchedEdge;
  m_pStretchedEdge = nullptr;
  if (image->GetSvgDocument())
    Jx_SkCanvasUtil::DrawSVGEdgeImage(*canvas, rect, image->GetSvgDocument(), edge->cornerWidth, edge->cornerHeight,
                                      0, 0, o);
  else
    m_pStretchedEdge = Jx_SkCanvasUtil::DrawEdgeImage(*canvas, rect, image->GetImageList(), edge->cornerWidth,
                                                      edge->cornerHeight, 0, 0, o);
}
