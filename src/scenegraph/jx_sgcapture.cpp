#include "scenegraph/jx_sgcapture.h"

#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace {

// What the capture changes on the node, to put back.
struct Saved {
  Jx_SGNode* parent;
  Jx_Rect bound;
  int32_t overflow;
  Jx_Point scroll;
};

void SetRect(Jx_SGNode* node, const Jx_Rect& rect) {
  node->SetBoundRect(rect);
  node->UpdateRealBoundRect(1);
}

}  // namespace

int JxSGCaptureNode(Jx_SGNode* node, const Jx_SGCaptureOptions& options,
                    const std::function<int(Jx_SGControlNode* holder)>& render) {
  if (!node || !render) return 0;
  Jx_SGWindowLink* window = node->GetWindow();
  Jx_SceneGraph* graph = node->GetSceneGraph();
  if (!window || !graph) return 0;
  // The whole capture: the pre-render thread paints nothing of this window
  // and runs none of its commands while the node is away.
  Jx_AutoLock lock(graph->GetLock());
  const bool scrollable = node->GetNodeType() == JX_NODETYPE_SCROLLABLE;
  Saved saved{node->GetParent(), node->GetBoundRect(), node->m_bOverflow, {}};
  node->GetScrollOffset(saved.scroll);
  const int32_t w = saved.bound.Width(), h = saved.bound.Height();
  if (w <= 0 || h <= 0) return 0;

  Jx_SGControlNode root, holder;
  root.SetAttachedControlUniqueID(Jx_XString(options.rootId));
  holder.SetAttachedControlUniqueID(Jx_XString(u"dummyControlNode"));
  root.SetWindow(window);
  holder.SetWindow(window);
  holder.m_bOverflow = 1;
  if (options.borrowBackground) {
    Jx_SGNode* owner = scrollable ? saved.parent : node;
    if (owner && owner->GetNodeType() == JX_NODETYPE_CONTROL)
      holder.m_pBackground = static_cast<Jx_SGControlNode*>(owner)->m_pBackground;
  }

  // The node at the origin, under the holder, under the root.
  const Jx_Rect own{0, 0, w, h};
  JxSGLayoutChanged();
  SetRect(node, own);
  holder.m_Children.Add(node);
  node->SetParent(&holder);
  holder.SetParent(&root);
  SetRect(&holder, own);
  SetRect(&root, own);

  Jx_Rect capture = own;
  if (options.wholeContent) {
    node->m_bOverflow = 1;
    Jx_Rect content;
    holder.GetUpdateBoundRect(content, 0, 0);
    capture = {0, 0, content.Width(), content.Height()};
    if (scrollable) {
      // The container grows to its content, scrolled so that the content
      // starts at its origin.
      node->SetScrollOffset(Jx_Point{content.left, content.top});
      node->m_bOverflow = saved.overflow;
      SetRect(node, capture);
    } else {
      // The control keeps its size; its content is moved so that the
      // leftmost and topmost parts start at the origin, and overflowing
      // children are drawn (the holder paints the background around it).
      SetRect(node, {-content.left, -content.top, -content.left + w, -content.top + h});
    }
  }
  SetRect(&holder, capture);
  SetRect(&root, capture);
  holder.UpdateRealBoundRect(1);
  graph->ExpendDirtyRectNotClippingWindow(capture);
  window->UpdateWrapperListParentVisible(1);

  const int result = render(&holder);

  // Put everything back; the temporary nodes own nothing of the node's.
  holder.m_Children.RemoveAll();
  holder.m_pBackground = nullptr;
  holder.SetParent(nullptr);
  node->SetParent(saved.parent);
  node->m_bOverflow = saved.overflow;
  if (scrollable) node->SetScrollOffset(saved.scroll);
  SetRect(node, saved.bound);
  JxSGLayoutChanged();
  for (Jx_SGNode* up = saved.parent; up; up = up->GetParent()) up->UpdateRealBoundRect(0);
  window->UpdateWrapperListVisible();
  return result;
}
