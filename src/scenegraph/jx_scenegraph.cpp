#include "scenegraph/jx_scenegraph.h"

#include <v8.h>

Jx_SceneGraph::Jx_SceneGraph()
    : m_pRoot(new Jx_SGScrollableContainerNode(JX_NODETYPE_SCROLLABLE)),
      m_pHolding(new Jx_SGContainerNode(JX_NODETYPE_CONTAINER)) {}

Jx_SceneGraph::~Jx_SceneGraph() { Destroy(); }

int Jx_SceneGraph::Destroy() {
  Jx_AutoLock lock(m_Lock);
  if (m_pRoot) {
    m_pRoot->DeleteElementHandle();
    m_pRoot->Destroy();
    m_pRoot = nullptr;
  }
  if (m_pHolding) {
    m_pHolding->DeleteElementHandle();
    m_pHolding->Destroy();
    m_pHolding = nullptr;
  }
  return 0;
}

void Jx_SceneGraph::SetOwnerWindow(Jx_SGWindowLink* window) {
  m_pWindow = window;
  if (m_pRoot) m_pRoot->m_pWindow = window;
  if (m_pHolding) m_pHolding->m_pWindow = window;
}

Jx_SGNode* Jx_SceneGraph::GetNodeFromElement(v8::Local<v8::Object> object) {
  Jx_AutoLock lock(m_Lock);
  return m_pRoot ? m_pRoot->FindFromKeyElement(object) : nullptr;
}
