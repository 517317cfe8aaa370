// The retained node tree of one framework window.
//
// The graph owns the root (a scrollable container, under which everything
// shown hangs) and the holding container (where nodes that script unlinked
// wait to be added again or deleted; never painted, hit or culled), and the
// graph's lock.
//
// The lock is recursive: an operation may call another that takes it
// again. The pre-render thread holds it while it changes the tree; the
// script thread holds it around `OnDestroy`, `Linked` / `UnLinked`, node
// lookups and hit tests; the window thread around hit tests.
#ifndef JX_SCENEGRAPH_H
#define JX_SCENEGRAPH_H

#include <cstdint>

#include "basic/jx_lock.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgforward.h"

class Jx_SceneGraph {
 public:
  Jx_SceneGraph();
  virtual ~Jx_SceneGraph();
  Jx_SceneGraph(const Jx_SceneGraph&) = delete;
  Jx_SceneGraph& operator=(const Jx_SceneGraph&) = delete;

  // Removes the element handles of both trees and deletes every node. 0.
  virtual int Destroy();

  Jx_ThreadMutex& GetLock() { return m_Lock; }
  Jx_SGScrollableContainerNode* GetRootNode() const { return m_pRoot; }
  Jx_SGContainerNode* GetHoldingNode() const { return m_pHolding; }
  Jx_SGWindowLink* GetOwnerWindow() const { return m_pWindow; }
  // Set by the window that contains the graph; the root and the holding
  // container belong to the same window.
  void SetOwnerWindow(Jx_SGWindowLink* window);

  // Under the lock: the first node from the root whose script element is
  // the object (or that has none when it is empty), or null.
  Jx_SGNode* GetNodeFromElement(v8::Local<v8::Object> object);

 private:
  Jx_ThreadMutex m_Lock;
  Jx_SGWindowLink* m_pWindow = nullptr;
  Jx_SGScrollableContainerNode* m_pRoot;
  Jx_SGContainerNode* m_pHolding;
};

#endif  // JX_SCENEGRAPH_H
