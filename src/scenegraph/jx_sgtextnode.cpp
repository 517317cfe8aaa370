#include "scenegraph/jx_sgtextnode.h"

#include "text/jx_textcontext.h"

Jx_SGTextNode::~Jx_SGTextNode() {
  ResetSkPicture();
  delete m_pTextContext;
}

int Jx_SGTextNode::Destroy() {
  // A right-to-left node's cached layouts in its font's face belong to
  // the text subsystem (issue R04); no node holds them before it lands.
  delete m_pTextContext;
  m_pTextContext = nullptr;
  return Jx_SGNode::Destroy();
}

void Jx_SGTextNode::CssDetach() {
  CssDetachContents();
}
