#include "scenegraph/jx_sgicontextnode.h"

Jx_SGIconTextNode::~Jx_SGIconTextNode() { ResetSkPicture(); }

int Jx_SGIconTextNode::Destroy() {
  // The decorated-text context comes with the text subsystem (issue R04).
  m_pTextContext = nullptr;
  return Jx_SGNode::Destroy();
}

void Jx_SGIconTextNode::SetBoundRect(const Jx_Rect& rect) {
  m_bLayoutValid = 0;
  m_nResolvedIconPosition = -1;
  m_rcBound = rect;
}

void Jx_SGIconTextNode::CssDetach() {
  CssDetachContents();
}
