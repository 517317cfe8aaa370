#include "bindings/elements/jx_elementtree.h"

#include "bindings/elements/jx_elementhandles.h"
#include "bindings/elements/jx_elementsetter.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcanvasnode.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgicontextnode.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgtextnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

constexpr int kCreationArgs = 6;

// Checks the count, makes the node, registers it. The handle (0 when none
// could be registered); nothing and no result below the minimum or when
// the node cannot be made.
template <class Node>
bool Create(const Jx_NativeCall& info, int minimum, int32_t type, uint32_t& handle, Node*& node) {
  if (info.Length() < minimum) return false;
  node = new Node(type);
  if (!node) return false;
  handle = CreateElementNode(node, info);
  info.GetReturnValue().Set(handle);
  return true;
}

template <class Node>
void CreatePlain(const Jx_NativeCall& info, int32_t type) {
  uint32_t handle = 0;
  Node* node = nullptr;
  Create<Node>(info, kCreationArgs, type, handle, node);
}

}  // namespace

void JxCreateElementHandle(const Jx_NativeCall& info) { CreatePlain<Jx_SGNode>(info, JX_NODETYPE_NODE); }

void JxCreateIconTextElementHandle(const Jx_NativeCall& info) {
  CreatePlain<Jx_SGIconTextNode>(info, JX_NODETYPE_ICONTEXT);
}

void JxCreateTextElementHandle(const Jx_NativeCall& info) { CreatePlain<Jx_SGTextNode>(info, JX_NODETYPE_TEXT); }

void JxCreateControlElementHandle(const Jx_NativeCall& info) {
  CreatePlain<Jx_SGControlNode>(info, JX_NODETYPE_CONTROL);
}

void JxCreateContainerElementHandle(const Jx_NativeCall& info) {
  CreatePlain<Jx_SGContainerNode>(info, JX_NODETYPE_CONTAINER);
}

void JxCreateScrollableContainerElementHandle(const Jx_NativeCall& info) {
  CreatePlain<Jx_SGScrollableContainerNode>(info, JX_NODETYPE_SCROLLABLE);
}

void JxCreateImageElementHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_SGImageNode* node = nullptr;
  if (!Create<Jx_SGImageNode>(info, 9, JX_NODETYPE_IMAGE, handle, node) || !handle) return;
  if (info.Length() > 9) {
    const int32_t stretch = JxArgBool(info, 9) ? 1 : 0;
    if (node->m_bStretch != stretch) node->m_bStretch = stretch;
  }
}

void JxCreateInputElementHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_SGInputNode* node = nullptr;
  if (!Create<Jx_SGInputNode>(info, 10, JX_NODETYPE_INPUT, handle, node) || !handle) return;
  // The input-method controller joins the engine with the keys and input
  // method handling.
  int32_t width = 0, height = 0;
  JxArgInt32(info, 4, width);
  JxArgInt32(info, 5, height);
  Jx_InputContext& engine = node->m_InputContext;
  engine.SetClientRect(width < 0 ? 0 : width, height < 0 ? 0 : height);
  if (info.Length() > 9) engine.SetUseMultiline(JxArgBool(info, 9) ? 1 : 0);
}

void JxCreatePluginElementHandle(const Jx_NativeCall& info) {
  CreatePlain<Jx_SGWrapperNode>(info, JX_NODETYPE_WRAPPER);
}

void JxCreateCanvasElementHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  Jx_SGCanvasNode* node = nullptr;
  if (!Create<Jx_SGCanvasNode>(info, kCreationArgs, JX_NODETYPE_CANVAS, handle, node) || !handle) return;
  int32_t width = 0, height = 0;
  JxArgInt32(info, 4, width);
  JxArgInt32(info, 5, height);
  JxPostElementCommand(new Jx_SGCMD_InitCanvas(node->GetWindow(), static_cast<int32_t>(handle), width, height));
}

namespace {

// The tree functions' common part: the child is marked linked at once,
// the command hangs it on the pre-render thread.
void Hang(const Jx_NativeCall& info, bool insert) {
  uint32_t parent = 0, child = 0, before = 0;
  if (!JxArgUint32(info, 0, parent) || !JxArgUint32(info, 1, child) || (insert && !JxArgUint32(info, 2, before)))
    return;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(child);
  if (!node) {
    info.GetReturnValue().Set(false);
    return;
  }
  node->Linked();
  Jx_SGWindowLink* window = node->GetWindow();
  if (insert)
    JxPostElementCommand(new Jx_SGCMD_InsertNode(window, static_cast<int32_t>(parent), static_cast<int32_t>(child),
                                                 static_cast<int32_t>(before)));
  else
    JxPostElementCommand(new Jx_SGCMD_AddNode(window, static_cast<int32_t>(parent), static_cast<int32_t>(child)));
  info.GetReturnValue().Set(true);
}

}  // namespace

void JxAppendElementHandle(const Jx_NativeCall& info) {
  if (info.Length() < 2) {
    info.GetReturnValue().Set(false);
    return;
  }
  Hang(info, false);
}

void JxInsertElementHandle(const Jx_NativeCall& info) { Hang(info, true); }

void JxClearElementHandlePosition(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (node && node->GetWindow())
    JxPostElementCommand(new Jx_SGCMD_ClearPosition(node->GetWindow(), static_cast<int32_t>(handle)));
}

void JxClearElementHandleSize(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (node && node->GetWindow())
    JxPostElementCommand(new Jx_SGCMD_ClearSize(node->GetWindow(), static_cast<int32_t>(handle)));
}

namespace {

// OnDestroy at once, the removal from the tree later: a node destroyed
// once is not queued for deletion again.
void DestroyNode(Jx_SGNode* node, uint32_t parent, uint32_t handle, int keepChildren) {
  if (!node || node->IsDestroyed()) return;
  node->OnDestroy(keepChildren);
  // A node without a window hangs in no graph and no render thread sees
  // it: the queue would refuse its deletion, so it goes here and now
  // rather than stay registered for good.
  if (JxPostElementCommand(new Jx_SGCMD_DelNode(node->GetWindow(), static_cast<int32_t>(parent), static_cast<int32_t>(handle))) != 0)
    node->Destroy();
}

}  // namespace

void JxDestroyElementHandle(const Jx_NativeCall& info) {
  const int keepChildren = info.Length() >= 3 && JxArgBool(info, 2) ? 1 : 0;
  uint32_t parent = 0, handle = 0;
  if (!JxArgUint32(info, 1, handle) || !JxArgUint32(info, 0, parent)) return;
  Jx_SGWindowLink* window = Jx_ElementHandleManager::GetWindowFromHandle(handle);
  if (!window) {
    DestroyNode(Jx_ElementHandleManager::FromHandle(handle), parent, handle, keepChildren);
    info.GetReturnValue().Set(true);
    return;
  }
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_AutoLock hold(graph ? &graph->GetLock() : nullptr);
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (node && node->GetNodeType() == JX_NODETYPE_WRAPPER) {
    // A hosted native window goes only after every command queued for its
    // window ran; the flush must not wait while this thread holds the lock
    // those commands take.
    hold.Unlock();
    FlushRenderCommands(window);
    node = Jx_ElementHandleManager::FromHandle(handle);
  }
  DestroyNode(node, parent, handle, keepChildren);
  info.GetReturnValue().Set(false);
}
