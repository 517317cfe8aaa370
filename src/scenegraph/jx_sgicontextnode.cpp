#include "scenegraph/jx_sgicontextnode.h"

#include "text/jx_textcontext.h"

Jx_SGIconTextNode::~Jx_SGIconTextNode() {
  ResetSkPicture();
  delete m_pTextContext;
}

int Jx_SGIconTextNode::Destroy() {
  delete m_pTextContext;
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
