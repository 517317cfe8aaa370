#include "scenegraph/jx_sgtextnode.h"

Jx_SGTextNode::~Jx_SGTextNode() { ResetSkPicture(); }

int Jx_SGTextNode::Destroy() {
  // A right-to-left node's cached layouts in its font's face and the
  // decorated-text context belong to the text subsystem (issue R04); no
  // node holds either before it lands.
  m_pTextContext = nullptr;
  return Jx_SGNode::Destroy();
}

void Jx_SGTextNode::CssDetach() {
  CssDetachContents();
}
