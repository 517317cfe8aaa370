#include "scenegraph/jx_sgimagenode.h"

int Jx_SGImageNode::Destroy() {
  // The animation record and the release of the named image data come with
  // the animated-image thread and the image issue (R05); until then no
  // node holds a picture.
  return Jx_SGNode::Destroy();
}

int Jx_SGImageNode::SetImageMirror(int mirror) {
  m_bImageMirror = mirror;
  return 1;
}

void Jx_SGImageNode::CssDetach() {
  CssDetachContents();
}
