// The painting walk: what the structural node kinds do with the canvas.
// A node is entered with the canvas origin at its parent's client area, so
// its bound rectangle is already in canvas coordinates.
//
// What a control draws inside its box (shadow, background, border, dot
// grid, edge image) is in jx_sgcontrolpaint.cpp; what text, image and
// input nodes draw is in their own painting files.
#include "scenegraph/jx_sgpaint.h"

#include <cmath>

#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_radii.h"
#include "render/jx_rawimage.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_renderpicture.h"
#include "render/jx_skcanvasutil.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgpicture.h"
#include "scenegraph/jx_sgtransitioneffector.h"
#include "scenegraph/jx_sgwrappernode.h"

// ------------------------------------------------------------ opacity stack

uint8_t JxSGCurrentOpacity(Jx_SceneGraph* graph) {
  if (!graph) return 255;
  Jx_ArrayT<uint8_t>& stack = graph->GetOpacityStack();
  return stack.GetSize() ? stack[stack.GetSize() - 1] : 255;
}

uint8_t JxSGPushOpacity(Jx_SceneGraph* graph, int32_t percent) {
  if (!graph) return 255;
  const double parent = JxSGCurrentOpacity(graph);
  int v = static_cast<int>(parent / 255.0 * percent);
  if (v < 0) v = 0;
  if (v > 100) v = 100;
  const uint8_t value = static_cast<uint8_t>(std::lround(static_cast<float>(v) * 2.55f));
  graph->GetOpacityStack().Add(value);
  return value;
}

void JxSGPopOpacity(Jx_SceneGraph* graph) {
  if (!graph) return;
  Jx_ArrayT<uint8_t>& stack = graph->GetOpacityStack();
  if (stack.GetSize()) stack.Delete(stack.GetSize() - 1);
}

thread_local int t_nSGCloneDepth = 0;

namespace {

// Visible children in array order; culled ones only in design mode. Outside
// design mode, only those the culling walk looked at when nothing has moved
// since: the others miss the repainted rectangle.
void PaintChildren(Jx_SGContainerBaseNode* node, Jx_RenderCanvas* canvas) {
  const int design = node->IsDesignMode();
  int first = 0, last = node->m_Children.GetSize();
  if (!design && node->m_nCullSerial == JxSGLayoutSerial() && node->m_nCullLast <= last) {
    first = node->m_nCullFirst;
    last = node->m_nCullLast;
  }
  for (int i = first; i < last; ++i) {
    Jx_SGNode* child = node->m_Children[i];
    if (child && child->IsVisible() && (!child->m_bCulled || design) && !JxSGPutKeptPixels(child, canvas))
      child->MakeRenderRequest(canvas);
  }
}

// Raster frames or an SVG document have arrived.
bool HasImageContent(const Jx_ImageObject* image) {
  return image && ((image->GetImageList() && image->GetImageList()->Count() > 0) || image->GetSvgDocument());
}

// The bound rectangle widened by the shadow's offset and blur, as far as
// the dirty rectangles of the control reach.
Jx_Rect ShadowReach(const Jx_Rect& bound, const JX_SG_BOXSHADOW_INFO& s) {
  Jx_Rect out = bound;
  if (s.offsetX < 0) out.left += s.offsetX;
  else out.right += s.offsetX;
  if (s.offsetY < 0) out.top += s.offsetY;
  else out.bottom += s.offsetY;
  const int32_t blur = s.blur > 0 ? s.blur : 0;
  out.left -= blur, out.top -= blur, out.right += blur, out.bottom += blur;
  return out;
}

}  // namespace

// ------------------------------------------------------------ containers

int Jx_SGContainerBaseNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  // At scale 0 the subtree shrinks to nothing (the canvas would otherwise
  // ignore the scale and paint it unscaled).
  if (!canvas || m_Children.GetSize() <= 0 || m_nScale == 0) return 0;
  const bool clip = m_bOverflow == 0;
  if (clip) {
    Jx_SkCanvasUtil::Save(*canvas);
    Jx_SkCanvasUtil::ClipRect(*canvas, m_rcBound);
  }
  Jx_Point scroll;
  GetScrollOffset(scroll);
  const int64_t s = m_nScale;
  const bool shift = m_rcBound.left || m_rcBound.top || scroll.x || scroll.y;
  const bool scaled = s != 100;
  if (shift || scaled) {
    Jx_SkCanvasUtil::Save(*canvas);
    if (shift)
      Jx_SkCanvasUtil::Translate(*canvas, static_cast<double>(m_rcBound.left - s * scroll.x / 100),
                                 static_cast<double>(m_rcBound.top - s * scroll.y / 100));
    if (scaled) Jx_SkCanvasUtil::ScalePercent(*canvas, m_nScale);
  }
  PaintChildren(this, canvas);
  if (shift || scaled) Jx_SkCanvasUtil::Restore(*canvas);
  if (clip) Jx_SkCanvasUtil::Restore(*canvas);
  return 0;
}

void Jx_SGContainerBaseNode::ResetChildSkPicture() {
  for (int i = 0; i < m_Children.GetSize(); ++i)
    if (m_Children[i]) m_Children[i]->ResetChildSkPicture();
}

void Jx_SGContainerBaseNode::PrepareMakeImage() {
  for (int i = 0; i < m_Children.GetSize(); ++i)
    if (m_Children[i]) m_Children[i]->PrepareMakeImage();
}

// ------------------------------------------------------------ controls

int Jx_SGControlNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas) return 0;
  // While a transition is attached the control shows only the effect.
  if (m_pTransition) {
    m_pTransition->MakeRenderRequest(canvas, m_rcBound);
    return 0;
  }
  return DrawControl(canvas);
}

void Jx_SGControlNode::ResetSkPicture() { JxSGDropPicture(m_pBoxPicture); }

void Jx_SGControlNode::ResetEdgeSkPicture() { JxSGDropPicture(m_pEdgePicture); }

void Jx_SGControlNode::ResetChildSkPicture() {
  Jx_SGContainerBaseNode::ResetChildSkPicture();
  ResetSkPicture();
  ResetEdgeSkPicture();
}

void Jx_SGControlNode::ClipClientArea(Jx_RenderCanvas* canvas, int contents) {
  Jx_Rect rect;
  // The background may be clipped to the border box instead.
  if (!contents && m_pBackground && m_pBackground->clip == 2)
    rect = m_rcBound;
  else
    GetClientRectForParent(rect);
  Jx_SkCanvasUtil::Save(*canvas);
  const tagJX_SG_BORDER_INFO* border = m_pBorder;
  if (border && border->bRounded && border->pRound && border->pRound->corners) {
    const int32_t inset = contents && border->pMain ? border->pMain->width : 0;
    Jx_Radii radii;
    bool any = false;
    for (int c = 0; c < 4; ++c) {
      const int32_t rx = border->pRound->rx[c] - inset, ry = border->pRound->ry[c] - inset;
      radii.m_Radii[c] = rx > 0 ? rx : 0;
      radii.m_Radii[4 + c] = ry > 0 ? ry : 0;
      any = any || (rx > 0 && ry > 0);
    }
    if (any) {
      Jx_SkCanvasUtil::ClipRoundRect(*canvas, rect, radii);
      return;
    }
  }
  Jx_SkCanvasUtil::ClipRect(*canvas, rect);
}

int Jx_SGControlNode::DrawControl(Jx_RenderCanvas* canvas) {
  if (!canvas || m_nScale == 0) return 0;  // shrunk to nothing
  Jx_SceneGraph* graph = GetSceneGraph();
  Jx_Rect client;
  GetClientRectForParent(client);
  // An image that arrived after the box or edge was recorded replaces the
  // picture recorded without it, once. (The image drawing clears the flag
  // again while it finds its image still empty.)
  if (!m_bBackgroundImageReady && m_pBackground && HasImageContent(m_pBackground->image.Get())) {
    ResetSkPicture();
    m_bBackgroundImageReady = 1;
  }
  if (!m_bEdgeImageReady && m_pEdgeImage && HasImageContent(m_pEdgeImage->image.Get())) {
    ResetEdgeSkPicture();
    m_bEdgeImageReady = 1;
  }
  const bool scaled = m_nScale != 100;
  if (scaled) {
    Jx_SkCanvasUtil::Save(*canvas);
    // The control scales about its own top-left corner.
    if (m_rcBound.left || m_rcBound.top)
      Jx_SkCanvasUtil::Translate(*canvas, std::trunc(-m_rcBound.left * (m_nScale - 100) / 100.0),
                                 std::trunc(-m_rcBound.top * (m_nScale - 100) / 100.0));
    Jx_SkCanvasUtil::ScalePercent(*canvas, m_nScale);
  }
  JxSGPushOpacity(graph, m_nOpacity);
  // The box picture reaches as far as the shadow does.
  Jx_Rect boxBounds = m_rcBound;
  if (m_pBoxShadow) boxBounds = ShadowReach(m_rcBound, *m_pBoxShadow);
  JxSGReplayPicture(m_pBoxPicture, boxBounds, canvas, [&](Jx_RenderCanvas& box) { DrawBox(&box); });
  const bool clip = m_bOverflow == 0;
  if (clip) ClipClientArea(canvas, 1);
  if (m_bDotVisible) DrawDesignGrid(canvas, client);
  if (m_pEdgeImage)
    JxSGReplayPicture(m_pEdgePicture, client, canvas, [&](Jx_RenderCanvas& edge) { DrawEdge(&edge, client); });
  if (m_Children.GetSize()) {
    const bool moved = client.left || client.top;
    if (moved) {
      Jx_SkCanvasUtil::Save(*canvas);
      Jx_SkCanvasUtil::Translate(*canvas, client.left, client.top);
    }
    PaintChildren(this, canvas);
    if (moved) Jx_SkCanvasUtil::Restore(*canvas);
  }
  if (clip) Jx_SkCanvasUtil::Restore(*canvas);
  JxSGPopOpacity(graph);
  if (scaled) Jx_SkCanvasUtil::Restore(*canvas);
  return 0;
}

int Jx_SGFixedStepControlNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  if (!canvas || !m_pOwner) return 0;
  Jx_SceneGraph* graph = GetSceneGraph();
  Jx_SkCanvasUtil::Save(*canvas);
  Jx_SkCanvasUtil::Translate(*canvas, m_rcBound.left - m_pOwner->m_rcBound.left, 0);
  JxSGPushOpacity(graph, m_nOpacity);
  ++t_nSGCloneDepth;
  m_pOwner->MakeRenderRequest(canvas);
  --t_nSGCloneDepth;
  JxSGPopOpacity(graph);
  Jx_SkCanvasUtil::Restore(*canvas);
  return 0;
}

// ------------------------------------------------------------ wrappers

// A wrapper asks its component to follow the node (a message to the
// window's thread) and draws the pictures of its image list: the picture a
// component without a window draws into, or the captured picture that
// stands in for a covered native window. The pictures are read under the
// node's lock, which the window's thread holds while it changes them.
int Jx_SGWrapperNode::MakeRenderRequest(Jx_RenderCanvas* canvas) {
  m_WrapperObject.UpdatePosition();
  if (!canvas) return 0;
  Jx_Rect rect;
  GetClientRectForParent(rect);
  const uint8_t alpha = JxSGCurrentOpacity(GetSceneGraph());
  Jx_AutoLock lock(m_Lock);
  if (m_bWrapperDestroyed) return 0;
  // The component brings the picture it stands in with up to date, under
  // the lock: it cannot go meanwhile.
  m_WrapperObject.OnPaint(rect);
  for (int i = 0; i < m_ImageList.GetSize(); ++i) {
    const auto* image = static_cast<const Jx_RawImage*>(m_ImageList[i]);
    if (image && image->GetPixels()) Jx_SkCanvasUtil::DrawRawImage(*canvas, rect, *image, alpha);
  }
  return 0;
}
