// Design-mode operations of controls (step clones and the dot grid), the
// scene-graph side of wrapper nodes, and the tooltip lookup. They run on
// the pre-render thread; the graph's lock is taken because the UI thread
// walks the same children in its hit tests.
#include "basic/jx_lock.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

Jx_SGControlNode* ControlOf(Jx_SGNode* node) {
  return node && node->GetNodeType() == JX_NODETYPE_CONTROL ? static_cast<Jx_SGControlNode*>(node) : nullptr;
}

Jx_SGWrapperNode* WrapperOf(Jx_SGNode* node) {
  return node && node->GetNodeType() == JX_NODETYPE_WRAPPER ? static_cast<Jx_SGWrapperNode*>(node) : nullptr;
}

// The control with its clones, in design mode.
Jx_Rect WidenedRect(Jx_SGControlNode* c, int32_t stepWidth) {
  Jx_Rect r = JxRealBoundRect(c);
  if (c->IsDesignMode() && c->m_bStepMode && c->m_nStepCount > 1) r.right += (c->m_nStepCount - 1) * stepWidth;
  return r;
}

void AddClone(Jx_SGControlNode* c, Jx_SGNode* parent, bool inWindow) {
  auto* clone = new Jx_SGFixedStepControlNode(c);
  if (!clone) return;
  if (inWindow) clone->SetWindow(c->GetWindow());
  if (parent->AddChildNode(clone) != 0) {
    clone->Destroy();
    return;
  }
  // After linking, which takes the style's opacity.
  if (inWindow) clone->m_nOpacity = 50;
}

}  // namespace

void Jx_SceneGraph::DeleteStepClones(Jx_SGControlNode* c) {
  Jx_SGNode* parent = c->GetParent();
  if (c->m_StepClones.GetSize() > 0) {
    // The changes kept for the next frame may name a clone.
    Jx_AutoLock lock(m_Lock);
    m_Pending.lost = true;
  }
  while (c->m_StepClones.GetSize() > 0) {
    Jx_SGNode* last = c->m_StepClones[c->m_StepClones.GetSize() - 1];
    // A clone leaves its owner's list when it goes.
    if (!parent || parent->DelChildNode(last) != 0) last->Destroy();
  }
  c->m_StepClones.RemoveAll();
}

int Jx_SceneGraph::SetFixedStepNode(Jx_SGNode* node, int32_t on) {
  Jx_SGControlNode* c = ControlOf(node);
  if (!c) return -1;
  Jx_AutoLock lock(m_Lock);
  const Jx_Rect old = WidenedRect(c, c->m_nStepWidth);
  if (on == c->m_bStepMode) return 0;
  Jx_SGNode* parent = c->GetParent();
  // The clones hang under the parent: without one there is nowhere to put
  // them.
  if (on && !parent) return -1;
  c->m_bStepMode = on;
  if (on) {
    for (int k = 1; k < c->m_nStepCount; ++k) AddClone(c, parent, false);
  } else {
    DeleteStepClones(c);
    c->m_nStepCount = 0;
  }
  ExpendDirtyRect(old);
  ExpendDirtyRect(JxRealBoundRect(c));
  return 0;
}

int Jx_SceneGraph::SetStepCount(Jx_SGNode* node, int32_t count) {
  Jx_SGControlNode* c = ControlOf(node);
  if (!c) return -1;
  Jx_AutoLock lock(m_Lock);
  const uint8_t n = static_cast<uint8_t>(count);
  if (n == c->m_nStepCount) return 0;
  c->m_nStepCount = n;
  if (!c->m_bStepMode) return 0;
  Jx_SGNode* parent = c->GetParent();
  const int target = n > 0 ? n - 1 : 0;
  while (parent && c->m_StepClones.GetSize() < target) {
    const int before = c->m_StepClones.GetSize();
    AddClone(c, parent, true);
    if (c->m_StepClones.GetSize() == before) break;
  }
  while (c->m_StepClones.GetSize() > target) {
    Jx_SGNode* last = c->m_StepClones[c->m_StepClones.GetSize() - 1];
    if (!parent || parent->DelChildNode(last) != 0) last->Destroy();
  }
  ExpendDirtyRect(JxRealBoundRect(c));
  return 0;
}

int Jx_SceneGraph::SetStepWidth(Jx_SGNode* node, int32_t width) {
  Jx_SGControlNode* c = ControlOf(node);
  if (!c) return -1;
  Jx_AutoLock lock(m_Lock);
  const Jx_Rect old = WidenedRect(c, c->m_nStepWidth);
  if (width == c->m_nStepWidth) return 0;
  c->m_nStepWidth = width;
  for (int i = 0; i < c->m_StepClones.GetSize(); ++i) {
    Jx_Rect r = c->GetBoundRect();
    r.left += width * (i + 1);
    r.right += width * (i + 1);
    c->m_StepClones[i]->SetBoundRect(r);
    c->m_StepClones[i]->UpdateRealBoundRect(1);
  }
  ExpendDirtyRect(old);
  ExpendDirtyRect(JxRealBoundRect(c));
  return 0;
}

namespace {

// Stores the value when it differs and dirties the control; 0, or -1 for
// another kind of node.
template <class T>
int StoreGrid(Jx_SceneGraph* graph, Jx_SGNode* node, T Jx_SGControlNode::*field, const T& value) {
  Jx_SGControlNode* c = ControlOf(node);
  if (!c) return -1;
  Jx_AutoLock lock(graph->GetLock());
  if (c->*field == value) return 0;
  c->*field = value;
  graph->ExpendDirtyRect(JxRealBoundRect(c));
  return 0;
}

}  // namespace

int Jx_SceneGraph::SetDotMatrixPosition(Jx_SGNode* node, Jx_Rect rect) {
  return StoreGrid(this, node, &Jx_SGControlNode::m_rcDotGrid, rect);
}

int Jx_SceneGraph::SetDotSize(Jx_SGNode* node, int32_t x, int32_t y) {
  Jx_SGControlNode* c = ControlOf(node);
  if (!c) return -1;
  Jx_AutoLock lock(m_Lock);
  if (c->m_nDotSpacingX == x && c->m_nDotSpacingY == y) return 0;
  c->m_nDotSpacingX = x;
  c->m_nDotSpacingY = y;
  ExpendDirtyRect(JxRealBoundRect(c));
  return 0;
}

int Jx_SceneGraph::SetDotStyle(Jx_SGNode* node, int32_t style) {
  return StoreGrid(this, node, &Jx_SGControlNode::m_nDotStyle, style);
}

int Jx_SceneGraph::SetDotVisible(Jx_SGNode* node, int32_t visible) {
  return StoreGrid(this, node, &Jx_SGControlNode::m_bDotVisible, visible);
}

// ---- wrappers

int Jx_SceneGraph::CreateWrapperDeactivateBitmap(Jx_SGNode* node) {
  Jx_SGWrapperNode* w = WrapperOf(node);
  if (!w) return -1;
  // The render thread never touches a component: the window's thread
  // captures the picture (3333).
  if (Jx_SGWindowLink* window = w->GetWindow()) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(reinterpret_cast<intptr_t>(w));
    window->PostWindowMessage(3333, p1, p2);
  }
  return 0;
}

int Jx_SceneGraph::UpdateWrapper(Jx_SGNode* node, Jx_Rect rect) {
  Jx_SGWrapperNode* w = WrapperOf(node);
  if (!w) return -1;
  ExpendDirtyRect(rect.IsEmpty() ? JxRealBoundRect(w) : rect);
  return 0;
}

int Jx_SceneGraph::UpdateWrapperPosition(Jx_SGNode* node) {
  Jx_SGWrapperNode* w = WrapperOf(node);
  if (!w) return -1;
  w->m_WrapperObject.UpdatePosition();
  return 0;
}

int Jx_SceneGraph::UpdateWrapperVisible(Jx_SGNode* node) {
  Jx_SGWrapperNode* w = WrapperOf(node);
  if (!w) return -1;
  w->UpdateWrapperVisible();
  return 0;
}

int Jx_SceneGraph::UpdateWrapperWindow(Jx_SGNode* node) {
  Jx_SGWrapperNode* w = WrapperOf(node);
  if (!w) return -1;
  w->m_WrapperObject.UpdateWindow();
  return 0;
}

// ---- tooltips

Jx_SGNode* Jx_SceneGraph::FindTooltipNode(Jx_SGNode* node) {
  for (Jx_SGNode* n = node; n; n = n->GetParent())
    if (n->GetNodeType() == JX_NODETYPE_CONTROL && n->GetTooltipType() != -1) return n;
  return nullptr;
}
