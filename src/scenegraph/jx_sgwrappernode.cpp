#include "scenegraph/jx_sgwrappernode.h"

Jx_SGWrapperNode::~Jx_SGWrapperNode() = default;

void Jx_SGWrapperNode::ReleaseImages() {
  Jx_AutoLock lock(m_Lock);
  m_ImageList.RemoveAll();
  m_bWrapperDestroyed = 1;
}

int Jx_SGWrapperNode::OnDestroy(int selfOnly) {
  {
    Jx_AutoLock lock(m_Lock);  // recursive: ReleaseImages takes it again
    ReleaseImages();
    m_WrapperObject.Destroy(1);
  }
  return Jx_SGNode::OnDestroy(selfOnly);
}

int Jx_SGWrapperNode::Destroy() {
  if (!m_bWrapperDestroyed) ReleaseImages();
  m_WrapperObject.Destroy(0);
  return Jx_SGNode::Destroy();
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
