/*
 * Releases an icon-text node's text context and cached drawing, and discards its computed layout
 * when its rectangle is set.
 */
#include "scenegraph/jx_sgicontextnode.h"

#include "text/jx_textcontext.h"
#include "text/jx_vgfontface.h"

Jx_SGIconTextNode::~Jx_SGIconTextNode() {
  ResetSkPicture();
  delete m_pTextContext;
}

int Jx_SGIconTextNode::Destroy() {
  // A right-to-left node's text layouts, cached in its font's face, go
  // with it.
  if (m_nTextRtl == 1 && m_Inherited.pFont)
    if (Jx_VGFontFace* face = Jx_VGFontFace::GetFontFace(*m_Inherited.pFont)) face->RemoveOwnerTextLayouts(this);
  delete m_pTextContext;
  // The destructor deletes this pointer too, so it must be null once Destroy has freed it.
  m_pTextContext = nullptr;
  return Jx_SGNode::Destroy();
}

void Jx_SGIconTextNode::SetBoundRect(const Jx_Rect& rect) {
  m_bLayoutValid = 0;
  m_nResolvedIconPosition = -1;
  m_rcBound = rect;
  JxSGLayoutChanged();
}

void Jx_SGIconTextNode::CssDetach() {
  CssDetachContents();
}
