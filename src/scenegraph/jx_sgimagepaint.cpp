// Image nodes, and off-screen renders of a control and its subtree into a
// raw image.
#include <algorithm>

#include "render/jx_imageloadinfolist.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "render/jx_scaledimagecache.h"
#include "render/jx_skcanvasutil.h"
#include "render/jx_skiautil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgpaint.h"
#include "scenegraph/jx_sgwindowlink.h"

// ------------------------------------------------------------ image node

int Jx_SGImageNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  Jx_ImageObject* image = m_pImage.Get();
  if (!canvas || !image) return 0;
  Jx_Rect rect;
  GetClientRectForParent(rect);
  if (Jx_SvgDocument* svg = image->GetSvgDocument()) {
    // One uniform scale, centred; a box away from its parent's left (or
    // top) edge is placed at that edge instead of centred along it.
    const Jx_SizeF size = Jx_SkiaUtil::SVGDomContainerSize(svg);
    const double rw = rect.Width(), rh = rect.Height();
    if (size.width > 0 && size.height > 0 && rw > 0 && rh > 0) {
      const double k = std::min(rw / size.width, rh / size.height);
      const double w = size.width * k, h = size.height * k;
      const double x = rect.left ? rect.left : (rw - w) / 2;
      const double y = rect.top ? rect.top : (rh - h) / 2;
      Jx_SkCanvasUtil::DrawSVGRect(*canvas, {0, 0, size.width, size.height}, {x, y, x + w, y + h}, svg);
    }
  }
  const Jx_ImageLoadInfoList* frames = image->GetImageList();
  if (!frames) return 0;
  StartAnimation();
  const uint8_t o = JxSGCurrentOpacity(GetSceneGraph());
  const bool cacheable = !IsDesignMode() && !image->GetNoCache();
  ScaledImageCache* cache = cacheable ? GetScaledImageCache() : nullptr;
  if (m_bStretch) {
    if (cache && !m_pAnimation) {
      if (Jx_ImageObject* s =
              cache->GetStretchedImage(image, GetEffectiveScale(), m_nCurrentFrame, rect.Width(), rect.Height())) {
        Jx_SkCanvasUtil::DrawImageIcon(*canvas, rect, s->GetImageList(), 0, 0, 100, o);
        return 0;
      }
    }
    Jx_SkCanvasUtil::DrawImageRepeat(*canvas, rect, frames, 1, 0, 0, 0, m_nCurrentFrame, o, nullptr);
    return 0;
  }
  Jx_SkCanvasUtil::Save(*canvas);
  Jx_SkCanvasUtil::ClipRect(*canvas, rect);
  const int zoom = GetEffectiveScale();
  Jx_ImageObject* z = cache ? cache->GetZoomedImage(image, zoom) : nullptr;
  if (z)
    Jx_SkCanvasUtil::DrawImageIcon(*canvas, rect, z->GetImageList(), 1, m_nAlign, zoom, o);
  else
    Jx_SkCanvasUtil::DrawImage(*canvas, rect, frames, 0, m_nAlign, m_nCurrentFrame, o);
  Jx_SkCanvasUtil::Restore(*canvas);
  return 0;
}

// ------------------------------------------------------------ off-screen renders

namespace {

// A new format-4 image and a surface of w x h with a canvas on it.
struct Target {
  bool Make(Jx_RawImage* image, int w, int h) {
    // An image of that size already is used as it is.
    const bool same = image->GetWidth() == w && image->GetHeight() == h && image->GetFormat() == 4 &&
                      image->GetPixels();
    if (!same && !image->Create(w, h, 4, 256)) return false;
    Jx_SkiaUtil::MakeRasterSurface(surface, w, h);
    return !surface.IsEmpty();
  }
  Jx_RenderSurface surface;
};

// Paints the control with its subtree so that its bound rectangle's
// top-left, moved out by the shadow's reach to the left and top, is the
// image origin.
void RenderTail(Jx_SGControlNode* node, Jx_RenderCanvas& canvas) {
  int32_t dx = 0, dy = 0;
  if (const JX_SG_BOXSHADOW_INFO* s = node->m_pBoxShadow) {
    dx = std::min(s->offsetX - s->blur, 0);
    dy = std::min(s->offsetY - s->blur, 0);
  }
  const Jx_Rect& bound = node->GetBoundRect();
  canvas.Save();
  canvas.SetMatrix(Jx_RenderMatrix());
  canvas.Translate(-double(float(bound.left + dx)), -double(float(bound.top + dy)));
  node->PrepareMakeImage();
  node->DrawControl(&canvas);
  canvas.Restore();
}

bool Destroying(Jx_SGNode* node) { return node->GetWindow() && node->GetWindow()->IsDestroying(); }

// Renders the control with its subtree on a w x h image cleared to `clear`
// inside `clip`; 0 when no surface could be made.
int RenderClipped(Jx_SGControlNode* node, Jx_RawImage* image, int w, int h, const Jx_Rect& clip, uint32_t clear) {
  Target t;
  if (!t.Make(image, w, h)) return 0;
  {
    Jx_RenderCanvas canvas(t.surface);
    Jx_SkCanvasUtil::ClipRect(canvas, clip);
    Jx_SkCanvasUtil::ClearColor(canvas, clear);
    if (Jx_SceneGraph* graph = node->GetSceneGraph()) graph->ResetCulling(node);
    RenderTail(node, canvas);
  }
  Jx_SkiaUtil::ReadSkImageToRawImage(t.surface, *image, true);
  return 1;
}

}  // namespace

int Jx_SGControlNode::MakeImage(Jx_RawImage* image) {
  if (!image || Destroying(this)) return 0;
  const int w = m_rcBound.Width(), h = m_rcBound.Height();
  if (w <= 0 || h <= 0) return 0;
  // The clip is the image itself: the surface's origin is the node's
  // top-left, wherever the node sits in its window.
  return RenderClipped(this, image, w, h, {0, 0, w, h}, 0xFFFFFFFFu);
}

int Jx_SGControlNode::MakeImage(Jx_RawImage* image, int imageType, int originFlag) {
  if (!image || Destroying(this)) return 0;
  Jx_Rect r;
  GetRealBoundRect(r, 1);
  if (originFlag) r = {0, 0, r.right - r.left, r.bottom - r.top};
  const int w = m_rcBound.Width(), h = m_rcBound.Height();
  if (w <= 0 || h <= 0) return 0;
  // Formats that keep an alpha channel render on transparent white.
  const bool opaque =
      imageType == 0 || imageType == 2 || imageType == 3 || imageType == 5 || imageType == 6 || imageType == 7;
  // Window coordinates mean nothing on this surface: without the flag the
  // clip is the image itself as well.
  return RenderClipped(this, image, w, h, originFlag ? r : Jx_Rect{0, 0, w, h}, opaque ? 0xFFFFFFFFu : 0x00FFFFFFu);
}

int Jx_SGControlNode::MakeRealImage(Jx_RawImage* image) {
  if (!image || Destroying(this)) return 0;
  int w = m_rcBound.Width(), h = m_rcBound.Height();
  if (w < 0 || h < 0) return 0;  // no surface has a negative side
  w = w ? w : 1;
  h = h ? h : 1;
  Target t;
  if (!t.Make(image, w, h)) return 0;
  {
    Jx_RenderCanvas canvas(t.surface);
    Jx_SkCanvasUtil::ClearColor(canvas, 0x00FFFFFFu);
    RenderTail(this, canvas);
  }
  Jx_SkiaUtil::ReadSkImageToRawImage(t.surface, *image, true);
  return 1;
}
