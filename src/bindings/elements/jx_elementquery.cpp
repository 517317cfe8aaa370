#include "bindings/elements/jx_elementquery.h"

#include "basic/jx_lock.h"
#include "bindings/elements/jx_elementsetter.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgnode.h"
#include "window/jx_window.h"

namespace {

int32_t Handle(const Jx_ElementTarget& t) { return static_cast<int32_t>(t.handle); }

// Every style answer reaches script trimmed at both ends.
void ReturnTrimmed(const Jx_NativeCall& info, Jx_XString& text) {
  text.Trim();
  info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

// The edge a bound-rectangle name asks for (exact, lower-case names only),
// or null for a name the style engine answers.
const int32_t* EdgeOf(const Jx_Rect& r, const Jx_XString& name) {
  const std::u16string_view n = name.View();
  if (n == u"left") return &r.left;
  if (n == u"top") return &r.top;
  if (n == u"right") return &r.right;
  if (n == u"bottom") return &r.bottom;
  return nullptr;
}

}  // namespace

void JxGetElementHandleStyleValue(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString name;
  if (info.Length() < 2 || !JxElementTarget(info, t) || !JxArgText(info, 1, name)) return;
  Jx_XString text;
  Jx_Rect bound;
  {
    Jx_AutoLock lock(JxGraphLock(t));
    bound = t.node->GetBoundRect();
  }
  if (const int32_t* edge = EdgeOf(bound, name))
    text = Jx_XString::Format(u"%d", *edge);
  else
    Jx_SGCMD_GetStyle::ExecuteCommand(t.window, Handle(t), name, &text);
  ReturnTrimmed(info, text);
}

void JxGetElementHandleStyleSubValue(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString name, subName;
  if (info.Length() < 3 || !JxElementTarget(info, t) || !JxArgText(info, 1, name) || !JxArgText(info, 2, subName))
    return;
  Jx_XString text;
  Jx_SGCMD_GetSubStyle::ExecuteCommand(t.window, Handle(t), name, subName, &text);
  ReturnTrimmed(info, text);
}

void JxGetElementHandleStyleValueWithCallback(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString names;
  uint32_t windowHandle = 0, callback = 0;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, names)) return;
  if (!JxArgUint32(info, 2, windowHandle) || !JxArgUint32(info, 3, callback)) return;
  if (Jx_Window* answer = windowHandle ? Jx_Window::WindowHandleMap().FromHandle(windowHandle) : nullptr) {
    JxPostElementCommand(new Jx_SGCMD_GetStyleWithCallback(t.window, Handle(t), answer, callback, names));
    return;
  }
  Jx_XString text;
  Jx_SGCMD_GetStyleWithCallback::ExecuteCommand(t.window, Handle(t), names, &text);
  ReturnTrimmed(info, text);
}

void JxFindElement(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString wanted;
  if (info.Length() < 2 || !JxElementTarget(info, t, false) || !JxArgText(info, 1, wanted)) return;
  Jx_AutoLock lock(JxGraphLock(t));
  Jx_SGNodeArray* children = t.node->GetChildren();
  if (!children) return;
  for (int i = 0; i < children->GetSize(); ++i) {
    Jx_SGNode* child = (*children)[i];
    if (child->m_CssNodeInfo.m_strClass.View() != wanted.View()) continue;
    if (child->m_pScriptElement) info.GetReturnValue().Set(child->m_pScriptElement->Get(info.GetIsolate()));
    return;
  }
}

void JxGetElementHandlePositionLeft(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  Jx_Rect r;
  {
    Jx_AutoLock lock(JxGraphLock(t));
    t.node->GetClientRectForParent(r);
  }
  info.GetReturnValue().Set(r.left);
}

namespace {

// The graph of a node with window and the point of arguments 1 and 2; a
// control only when asked. False when a check or a conversion failed.
bool HitTestTarget(const Jx_NativeCall& info, int minArgs, bool control, Jx_ElementTarget& t, Jx_Point& p) {
  if (info.Length() < minArgs || !JxElementTarget(info, t) || !t.window->GetSceneGraph()) return false;
  if (control && t.node->GetNodeType() != JX_NODETYPE_CONTROL) return false;
  return JxArgInt32(info, 1, p.x) && JxArgInt32(info, 2, p.y);
}

}  // namespace

void JxHitTestByPoint(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Point p;
  if (!HitTestTarget(info, 3, true, t, p)) return;
  info.GetReturnValue().Set(t.window->GetSceneGraph()->HitTest(t.node, p));
}

void JxHitTestByRect(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Point p;
  int32_t width = 0, height = 0, mode = 0;
  if (!HitTestTarget(info, 6, true, t, p) || !JxArgInt32(info, 3, width) || !JxArgInt32(info, 4, height) ||
      !JxArgInt32(info, 5, mode))
    return;
  // Taken as given: a negative size is not turned round. The sums wrap
  // instead of overflowing for points far outside.
  const Jx_Rect q{p.x, p.y, static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(width)),
                  static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(height))};
  info.GetReturnValue().Set(t.window->GetSceneGraph()->HitTest(t.node, q, mode));
}

void JxHitTestRootByPoint(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Point p;
  if (!HitTestTarget(info, 3, false, t, p)) return;
  Jx_SceneGraph* graph = t.window->GetSceneGraph();
  info.GetReturnValue().Set(graph->HitTestByControl(graph->GetRootNode(), p));
}

void JxGetImageElementHandleImageCount(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t, false) || t.node->GetNodeType() != JX_NODETYPE_IMAGE) return;
  Jx_AutoLock lock(JxGraphLock(t));
  info.GetReturnValue().Set(static_cast<Jx_SGImageNode*>(t.node)->GetImageCount());
}

void JxIsDesignMode(const Jx_NativeCall& info) { info.GetReturnValue().Set(Jx_PlatformGlobal::GetDesignMode() != 0); }
