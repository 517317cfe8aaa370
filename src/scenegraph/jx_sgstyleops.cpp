// The scene-graph operations that change a node's class text and states.
// They hold the graph's lock: the script thread reads class texts and style
// values under it (class lookup, style queries) while the pre-render thread
// runs these.
#include "basic/jx_lock.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgnode.h"

namespace {

// Runs `change` and, when it reports a change, dirties the node's real
// rectangle (with effects) from before and after.
template <class Change>
int RestyleAndDirty(Jx_SceneGraph& graph, Jx_SGNode* node, Change change) {
  Jx_AutoLock lock(graph.GetLock());
  Jx_Rect before;
  node->GetRealBoundRect(before, 1);
  if (!change()) return 0;
  graph.ExpendDirtyRect(before);
  node->UpdateRealBoundRect(1);
  Jx_Rect after;
  node->GetRealBoundRect(after, 1);
  graph.ExpendDirtyRect(after);
  return 0;
}

}  // namespace

int Jx_SceneGraph::SetCSSClassName(Jx_SGNode* node, const Jx_XString& text) {
  if (!node) return -1;
  return RestyleAndDirty(*this, node, [&] {
    if (node->SetCssNodeInfoClass(text) == 0) return false;
    node->ResetCssAll();
    return true;
  });
}

int Jx_SceneGraph::SetStatus(Jx_SGNode* node, const Jx_XString& status) {
  if (!node) return -1;
  return RestyleAndDirty(*this, node, [&] {
    if (node->SetNodeSysPseudo(status) != 1) return false;
    node->FetchStyle();
    node->SetContentsNodeSysPseudo(status);
    return true;
  });
}

int Jx_SceneGraph::SetUserStatus(Jx_SGNode* node, const Jx_XString& status) {
  if (!node) return -1;
  return RestyleAndDirty(*this, node, [&] {
    if (node->SetNodeUserPseudo(status) != 1) return false;
    node->FetchStyle();
    node->SetContentsNodeUserPseudo(status);
    return true;
  });
}
