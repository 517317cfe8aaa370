#include "scenegraph/jx_sginputnode.h"

#include "scenegraph/jx_elementhandlemanager.h"

void Jx_SGInputNode::SetWindow(Jx_SGWindowLink* window) {
  m_pWindow = window;
  // The editing engine joins the window's input-context list here once the
  // text-input issue provides it.
  if (m_hElement && window) Jx_ElementHandleManager::SetWindowHandle(m_hElement, window);
}

int Jx_SGInputNode::SetFocus(int focus) {
  const int changed = m_bFocus != focus ? 1 : 0;
  m_bFocus = focus;
  if (m_bAccessibleEnable) m_nAccessibleRole = focus ? 41 : 10;
  return changed;
}

void Jx_SGInputNode::CssDetach() {
  CssDetachContents();
}
