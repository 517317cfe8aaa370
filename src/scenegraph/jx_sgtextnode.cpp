#include "scenegraph/jx_sgtextnode.h"

#include "text/jx_vgfontface.h"

Jx_SGTextNode::~Jx_SGTextNode() { ResetSkPicture(); }

int Jx_SGTextNode::Destroy() {
  // A right-to-left node's text layouts, cached in its font's face, go
  // with it. The decorated-text context belongs to the text subsystem
  // (issue R04); no node holds one before it lands.
  if (m_nTextRtl == 1 && m_Inherited.pFont)
    if (Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(*m_Inherited.pFont)) face->RemoveOwnerTextLayouts(this);
  m_pTextContext = nullptr;
  return Jx_SGNode::Destroy();
}

void Jx_SGTextNode::CssDetach() {
  CssDetachContents();
}
