/*
 * Gives new nodes their element handle and initial state, and maps script window handles to
 * scene-graph links. CreateElementNode converts the arguments first, then registers the node, then
 * applies them, with the window found through JxWindowLinkFromHandle and the replaceable resolver.
 * MakePaddingInfo stands apart and only fills a record.
 */
#include "bindings/elements/jx_elementhandles.h"

#include "css/jx_cssnumber.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "window/jx_window.h"

namespace {

// A cross cast: null when the window object is not also a link.
Jx_SGWindowLink* AskTheWindow(Jx_Window* window) { return dynamic_cast<Jx_SGWindowLink*>(window); }

// Holds a function at all times, since the setter swaps null for the default; the lookup calls it
// without a test.
Jx_WindowLinkResolver g_resolver = AskTheWindow;

// The creation arguments, converted before anything is registered.
struct CreationArgs {
  // Stays an empty handle when argument 0 is not an object; that does not fail the creation.
  v8::Local<v8::Object> element;
  uint32_t window = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t controlType = 0;
  Jx_XString cssClass, attachedId;
};

bool ReadCreationArgs(const Jx_NativeCall& info, CreationArgs& args) {
  if (info[0]->IsObject()) args.element = info[0].As<v8::Object>();
  if (!JxArgUint32(info, 1, args.window) || !JxArgInt32(info, 2, args.left) || !JxArgInt32(info, 3, args.top) ||
      !JxArgInt32(info, 4, args.width) || !JxArgInt32(info, 5, args.height))
    return false;
  if (info.Length() > 6 && !JxArgText(info, 6, args.cssClass)) return false;
  if (info.Length() > 7 && !JxArgText(info, 7, args.attachedId)) return false;
  if (info.Length() > 8 && !JxArgInt32(info, 8, args.controlType)) return false;
  return true;
}

JX_CSS_NUMBER_INFO Pixels(int32_t value) {
  JX_CSS_NUMBER_INFO n{};
  n.type = 1;
  n.unit = 2;
  n.value = value;
  return n;
}

}  // namespace

void JxSetWindowLinkResolver(Jx_WindowLinkResolver resolver) { g_resolver = resolver ? resolver : AskTheWindow; }

Jx_SGWindowLink* JxWindowLinkFromHandle(uint32_t windowHandle) {
  if (!windowHandle) return nullptr;
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(windowHandle);
  return window ? g_resolver(window) : nullptr;
}

uint32_t CreateElementNode(Jx_SGNode* node, const Jx_NativeCall& info) {
  if (!node) return 0;
  CreationArgs args;
  if (!ReadCreationArgs(info, args)) {
    delete node;
    return 0;
  }
  // Drawn only after the conversions succeeded, so a failed argument has nothing to unregister.
  const uint32_t handle = Jx_ElementHandleManager::CreateHandle(node);
  if (!handle) {
    delete node;
    return 0;
  }
  node->SetScriptElement(info.GetIsolate(), args.element);
  // With left 10 and width -5 the right edge is 10, so the rectangle is never inverted by a
  // negative size.
  node->SetBoundRect(Jx_Rect{args.left, args.top, args.left + (args.width > 0 ? args.width : 0),
                             args.top + (args.height > 0 ? args.height : 0)});
  node->SetElementHandle(handle);
  // An unknown window leaves the node without one; the rest goes on.
  node->SetWindow(JxWindowLinkFromHandle(args.window));
  node->InitStyleSets();
  if (info.Length() > 8 && node->GetNodeType() == JX_NODETYPE_CONTROL)
    node->SetCssNodeControlType(static_cast<uint32_t>(args.controlType));
  if (info.Length() > 6) {
    // The full CSS reset runs only when SetCssNodeInfoClass returns nonzero.
    if (node->SetCssNodeInfoClass(args.cssClass)) node->ResetCssAll();
    if (info.Length() > 7) node->SetAttachedControlUniqueID(args.attachedId);
  }
  return handle;
}

int MakePaddingInfo(JX_CSS_PADDING_INFO& record, int32_t top, int32_t right, int32_t bottom, int32_t left) {
  record.top = Pixels(top);
  record.right = Pixels(right);
  record.bottom = Pixels(bottom);
  record.left = Pixels(left);
  // In the order top, right, bottom, left: 5 5 5 5 gives 1, 5 8 5 8 gives 2, 5 8 9 8 gives 3 and 5
  // 8 5 9 gives 4.
  if (top == bottom && right == left)
    record.flags = top == right ? 1 : 2;
  else
    record.flags = right == left ? 3 : 4;
  return 1;
}
