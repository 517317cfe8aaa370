#include "scenegraph/jx_sgimagenode.h"

#include "render/jx_imageloadinfolist.h"

int Jx_SGImageNode::Destroy() {
  // The animation record comes with the animated-image thread, and the
  // release of the named image data with the platform's image manager
  // (loading issues); the node's own reference goes with the node.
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
