/*
 * Builds a web-view element in two steps that share only the element handle. The first call wraps
 * a new scene node and returns its handle to script; the second turns that handle back into the
 * node, attaches a control to its wrapper, registers the node with its window and requests
 * position and visibility updates.
 */
#include "lib/drovanawinrtlib/jx_webviewfunctions.h"

#include "bindings/elements/jx_elementhandles.h"
#include "lib/drovanawinrtlib/jx_webview.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_window.h"

void JxCreateWebViewPluginElementHandle(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* node = new Jx_SGWrapperNode(JX_NODETYPE_WRAPPER);
  if (!node) return;
  const uint32_t handle = CreateElementNode(node, info);
  info.GetReturnValue().Set(handle);
}

void JxCreatedWebViewPluginElementHandle(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
  if (info.Length() < 1 || !info[0]->IsNumber()) return;
  const uint32_t handle = info[0]->Uint32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
  Jx_SGNode* found = Jx_ElementHandleManager::FromHandle(handle);
  // The type check is what makes the static_cast below valid; an unknown handle or another kind of
  // node ends the call with undefined.
  if (!found || found->GetNodeType() != JX_NODETYPE_WRAPPER) return;
  auto* node = static_cast<Jx_SGWrapperNode*>(found);
  Jx_WrapperObject& wrapper = node->m_WrapperObject;
  auto* window = dynamic_cast<Jx_Window*>(node->GetWindow());
  if (wrapper.IsWindowed() && window && window->m_bLayered) wrapper.SetPopupstyle(1);
  if (window) wrapper.SetHostWnd(window->m_hWnd);
  // A second call finds the component: nothing is made twice, and the
  // picture is listed once.
  const bool fresh = !wrapper.GetComponent();
  if (!wrapper.GetComponentWnd() && fresh) {
    if (Jx_WinRTControl* control = CreateWebViewControl()) {
      wrapper.CreateWrapperComponent(control);
      // A refused control is nobody's.
      if (!wrapper.GetComponent()) delete control;
    }
  }
  if (window) window->AddWrapperNode(node);
  // `fresh` was read before the control was made, so a repeat call or a refused control skips
  // this.
  if (fresh && wrapper.GetComponent()) node->InitImageBuffer();
  if (Jx_SGWindowLink* link = node->GetWindow()) {
    // A non-zero result leaves the command with this caller, which must delete it; after 0 it must
    // not.
    for (Jx_SGCommand* command : {static_cast<Jx_SGCommand*>(new Jx_SGCMD_UpdateWrapperPosition(link, static_cast<int32_t>(handle))),
                                  static_cast<Jx_SGCommand*>(new Jx_SGCMD_UpdateWrapperVisible(link, static_cast<int32_t>(handle)))})
      if (Jx_SGCommand::RequestToPreRander(command) != 0) delete command;
  }
}
