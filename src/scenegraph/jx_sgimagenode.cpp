#include "scenegraph/jx_sgimagenode.h"

#include "render/jx_imageloadinfolist.h"
#include "scenegraph/jx_imageanimation.h"

Jx_SGImageNode::~Jx_SGImageNode() { StopAnimation(); }

int Jx_SGImageNode::Destroy() {
  // The animation stops with the node's destructor; the platform's image manager releases the named image data; the
  // node's own reference goes with the node.
  return Jx_SGNode::Destroy();
}

int Jx_SGImageNode::SetImageMirror(int mirror) {
  m_bImageMirror = mirror;
  return 1;
}

void Jx_SGImageNode::CssDetach() {
  CssDetachContents();
}

int Jx_SGImageNode::GetImageCount() const {
  const Jx_ImageLoadInfoList* frames = m_pImage ? m_pImage->GetImageList() : nullptr;
  return frames ? frames->Count() : 0;
}

void Jx_SGImageNode::StartAnimation() {
  const Jx_ImageLoadInfoList* frames = m_pImage ? m_pImage->GetImageList() : nullptr;
  if (!frames || frames->Count() < 2 || frames->IsTiff() || frames->IsIcon()) return;
  if (!m_pAnimation) {
    m_pAnimation = new ImageAnimation;
    if (!m_pAnimation) return;
    m_pAnimation->Start(this, m_pImage.Get(), -1);
  } else if (!m_pAnimation->IsPending()) {
    m_pAnimation->Register(-1, 0);
  }
}

void Jx_SGImageNode::StopAnimation() {
  if (!m_pAnimation) return;
  m_pAnimation->RemovePending();
  m_pAnimation->ReleaseImage();
  delete m_pAnimation;
  m_pAnimation = nullptr;
}
