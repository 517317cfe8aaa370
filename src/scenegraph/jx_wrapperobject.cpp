#include "scenegraph/jx_wrapperobject.h"

#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_sgwrappernode.h"

// The component is created by plug-in hosting; until then each change is
// only stored.
void Jx_WrapperObject::SetVisible(int visible) { m_bVisible = visible; }
void Jx_WrapperObject::SetEnable(int enable) { m_bEnable = enable; }
void Jx_WrapperObject::SetFocus(int focus) { m_bFocus = focus; }

void Jx_WrapperObject::Destroy(int) {
  m_bDestroyed = 1;
  if (!m_pOwner) return;
  m_pOwner->m_bPictureRequest = 0;
  if (Jx_SGWindowLink* window = m_pOwner->GetWindow()) window->RemoveWrapperNode(m_pOwner);
  m_pComponent = nullptr;
}
