#include "scenegraph/jx_sgwrappernode.h"

// The wrapper goes while the node's lock and window link still stand (the
// members after it are destroyed before it).
Jx_SGWrapperNode::~Jx_SGWrapperNode() { m_WrapperObject.Destroy(0); }

void Jx_SGWrapperNode::ReleaseImages() {
  Jx_AutoLock lock(m_Lock);
  m_ImageList.RemoveAll();
  m_bWrapperDestroyed = 1;
}

int Jx_SGWrapperNode::OnDestroy(int selfOnly) {
  // Not under the node's lock: the wrapper leaves its window's list, whose
  // lock is held while the node's is taken (the list made visible, or sent
  // a message).
  ReleaseImages();
  m_WrapperObject.Destroy(1);
  return Jx_SGNode::OnDestroy(selfOnly);
}

int Jx_SGWrapperNode::Destroy() {
  if (!m_bWrapperDestroyed) ReleaseImages();
  m_WrapperObject.Destroy(0);
  return Jx_SGNode::Destroy();
}

int Jx_SGWrapperNode::SetVisible(int visible) {
  if (visible == m_bVisible) return 0;
  UpdateWrapperVisible();
  m_bVisible = m_bParentVisible && visible ? 1 : 0;
  m_WrapperObject.SetVisible(m_bVisible);
  return 1;
}

void Jx_SGWrapperNode::SetParentVisible(int visible) {
  if (visible == m_bParentVisible) return;
  m_bParentVisible = visible;
  m_WrapperObject.SetVisible(visible && m_bVisible ? 1 : 0);
}

void Jx_SGWrapperNode::UpdateWrapperVisible() {
  int visible = 1;
  for (Jx_SGNode* n = GetParent(); n; n = n->GetParent()) visible = visible && n->IsVisible();
  m_bParentVisible = visible;
  m_WrapperObject.SetVisible(visible);
}

int Jx_SGWrapperNode::UpdateOverlapState() {
  m_bCoveredByModalOverlay = 0;
  m_bCoveredByTopLayer = 0;
  Jx_SGNode* control = GetParent();
  while (control && !(control->GetNodeType() & 1)) control = control->GetParent();
  if (!control) return 0;
  const int32_t z = GetZIndex();
  for (Jx_SGNode* a = control; a; a = a->GetParent()) {
    Jx_SGNodeArray* children = a->IsContainer() ? a->GetChildren() : nullptr;
    if (!children || children->GetSize() < 2) continue;
    // The child of a that leads down to this wrapper.
    int branch = -1;
    for (int i = 0; i < children->GetSize() && branch < 0; ++i)
      for (Jx_SGNode* n = this; n; n = n->GetParent())
        if (n == (*children)[i]) branch = i;
    for (int i = branch + 1; i < children->GetSize(); ++i) {
      Jx_SGNode* s = (*children)[i];
      if (!s->IsVisible() || s->GetNodeType() != JX_NODETYPE_CONTROL) continue;
      if (s->GetZIndex() > z && s->GetAttachedControlUniqueID().CompareNoCase(u"modal_overlay") == 0) {
        m_bCoveredByModalOverlay = 1;
        break;
      }
      if (s->GetZIndex() == 2000000) m_bCoveredByTopLayer = 1;
    }
  }
  return 1;
}

void Jx_SGWrapperNode::InitImageBuffer() {
  void* buffer = m_WrapperObject.GetImageBuffer();
  if (!buffer) return;
  Jx_AutoLock lock(m_Lock);
  m_ImageList.Add(buffer);
}

int Jx_SGWrapperNode::SetEnable(int enable) {
  const int changed = Jx_SGNode::SetEnable(enable);
  if (changed) m_WrapperObject.SetEnable(enable);
  return changed;
}

int Jx_SGWrapperNode::SetFocus(int focus) {
  const int changed = Jx_SGNode::SetFocus(focus);
  if (changed) m_WrapperObject.SetFocus(focus);
  return changed;
}
