/*
 * Changes a window's node tree on behalf of queued commands. PostCommand passes a command on; when
 * it runs, Execute feeds the stored handles to the static ExecuteCommand, keeps the result,
 * deletes the command and returns. ExecuteCommand takes the graph lock first and looks handles up
 * under it, so a node that has gone since queueing ends in -1 instead of a stale pointer. Adding
 * and inserting share Hang, and position and size changes refresh the node both before and after
 * the new rectangle is set.
 */
#include "bindings/elements/jx_elementcommands.h"

#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"

namespace jx_bindings {

namespace {

// The receiver's graph lock for one command.
class GraphLock {
 public:
  // A null window, or one without a graph, leaves m_pGraph null and takes no lock, so each command
  // tests Graph() before it changes a node.
  explicit GraphLock(Jx_SGWindowLink* window) : m_pGraph(window ? window->GetSceneGraph() : nullptr) {
    if (m_pGraph) m_pGraph->GetLock().Lock();
  }
  ~GraphLock() {
    // Uses the pointer stored at construction, so the lock released is the one that was taken.
    if (m_pGraph) m_pGraph->GetLock().Unlock();
  }
  // A copy would unlock the same lock a second time.
  GraphLock(const GraphLock&) = delete;
  GraphLock& operator=(const GraphLock&) = delete;
  Jx_SceneGraph* Graph() const { return m_pGraph; }

 private:
  Jx_SceneGraph* m_pGraph;
};

// A node of this window's graph, or null.
Jx_SGNode* NodeOf(Jx_SGWindowLink* window, int32_t handle) {
  // Commands carry handles as int32_t while the manager takes uint32_t; the cast keeps the bits.
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(handle));
  return node && node->GetWindow() == window ? node : nullptr;
}

// A null beforeHandle means append. A handle value that names no node is refused instead, which is
// why the argument is a pointer and not a plain handle.
int Hang(Jx_SceneGraph* graph, Jx_SGWindowLink* window, int32_t parentHandle, int32_t childHandle,
         const int32_t* beforeHandle) {
  Jx_SGNode* child = NodeOf(window, childHandle);
  if (!child) return -1;
  Jx_SGNode* parent = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(parentHandle));
  if (!parent) parent = graph->GetRootNode();
  // Another window's node is not this lock's to touch.
  if (parent->GetWindow() != window) return -1;
  Jx_SGNode* before = nullptr;
  if (beforeHandle) {
    before = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(*beforeHandle));
    // Checked before anything is unlinked, so a bad sibling leaves the tree untouched. The child
    // cannot be its own sibling, because the unlink below would take that reference point away.
    if (!before || before == child || before->GetParent() != parent) return -1;
  }
  Jx_SGNode* old = child->GetParent();
  if (old) {
    // Refreshed while it still hangs at its old place; the refresh at the end covers the new one.
    graph->RefreshNode(child);
    old->UnlinkChildNode(child);
  }
  const int result = before ? parent->InsertChildNode(child, before) : parent->AddChildNode(child);
  if (result != 0) {
    // Refused (a loop, another window, a leaf as parent): it stays put.
    if (old) old->AddChildNode(child);
    return -1;
  }
  // The rectangle worked out under the old parent no longer holds, so it is marked stale before
  // the refresh.
  child->m_bRealRectInvalid = 1;
  graph->RefreshNode(child);
  return 0;
}

}  // namespace

int PostCommand(Jx_SGCommand* command) {
  if (!command) return -1;
  const int result = Jx_SGCommand::RequestToPreRander(command);
  // The queue takes ownership only on 0; after any other result the caller must not touch the
  // command.
  if (result != 0) delete command;
  return result;
}

int Jx_SGCMD_AddNode::ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t child) {
  GraphLock lock(window);
  return lock.Graph() ? Hang(lock.Graph(), window, parent, child, nullptr) : -1;
}

int Jx_SGCMD_AddNode::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nChild);
  delete this;
  return result;
}

int Jx_SGCMD_InsertNode::ExecuteCommand(Jx_SGWindowLink* window, int32_t parent, int32_t child, int32_t before) {
  GraphLock lock(window);
  return lock.Graph() ? Hang(lock.Graph(), window, parent, child, &before) : -1;
}

int Jx_SGCMD_InsertNode::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nChild, m_nBefore);
  delete this;
  return result;
}

int Jx_SGCMD_DelNode::ExecuteCommand(Jx_SGWindowLink* window, int32_t, int32_t handle) {
  GraphLock lock(window);
  Jx_SGNode* node = NodeOf(window, handle);
  if (!lock.Graph() || !node) return -1;
  // A hanging node is deleted through its parent, so that the parent's child list is updated too;
  // one without a parent is destroyed directly.
  if (Jx_SGNode* parent = node->GetParent()) {
    lock.Graph()->RefreshNode(node);
    return parent->DelChildNode(node);
  }
  return node->Destroy();
}

int Jx_SGCMD_DelNode::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nNode);
  delete this;
  return result;
}

int Jx_SGCMD_ClearPosition::ExecuteCommand(Jx_SGWindowLink* window, int32_t handle) {
  GraphLock lock(window);
  Jx_SGNode* node = NodeOf(window, handle);
  if (!lock.Graph() || !node) return -1;
  const Jx_Rect& r = node->GetBoundRect();
  lock.Graph()->RefreshNode(node);
  // The size is kept by subtraction: {30, 40, 130, 90} becomes {0, 0, 100, 50}.
  node->SetBoundRect(Jx_Rect{0, 0, r.right - r.left, r.bottom - r.top});
  node->m_bRealRectInvalid = 1;
  lock.Graph()->RefreshNode(node);
  return 0;
}

int Jx_SGCMD_ClearPosition::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle);
  delete this;
  return result;
}

int Jx_SGCMD_ClearSize::ExecuteCommand(Jx_SGWindowLink* window, int32_t handle) {
  GraphLock lock(window);
  Jx_SGNode* node = NodeOf(window, handle);
  if (!lock.Graph() || !node) return -1;
  // A node without a parent is measured against the root.
  Jx_SGNode* parent = node->GetParent() ? node->GetParent() : lock.Graph()->GetRootNode();
  Jx_Rect client{};
  parent->GetClientRect(client);
  const Jx_Rect& r = node->GetBoundRect();
  lock.Graph()->RefreshNode(node);
  // A node at (10, 20) under a parent with a 300 by 200 client area gets {10, 20, 310, 220}.
  node->SetBoundRect(
      Jx_Rect{r.left, r.top, r.left + (client.right - client.left), r.top + (client.bottom - client.top)});
  node->m_bRealRectInvalid = 1;
  lock.Graph()->RefreshNode(node);
  return 0;
}

int Jx_SGCMD_ClearSize::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle);
  delete this;
  return result;
}

int Jx_SGCMD_InitCanvas::ExecuteCommand(Jx_SGWindowLink* window, int32_t handle, int32_t, int32_t) {
  GraphLock lock(window);
  Jx_SGNode* node = NodeOf(window, handle);
  if (!lock.Graph() || !node || node->GetNodeType() != JX_NODETYPE_CANVAS) return -1;
  // The drawing surface of the given size joins with the canvas drawing
  // state (the canvas issue); until then a canvas draws nothing.
  return 0;
}

int Jx_SGCMD_InitCanvas::Execute() {
  const int result = ExecuteCommand(m_pReceiver, m_nNodeHandle, m_nWidth, m_nHeight);
  delete this;
  return result;
}

}  // namespace jx_bindings

// Global entry point for callers outside the namespace; a refused command is already deleted when
// this returns.
int PostDelNode(Jx_SGWindowLink* window, int32_t parent, int32_t node) {
  return jx_bindings::PostCommand(new jx_bindings::Jx_SGCMD_DelNode(window, parent, node));
}
