/*
 * Answers script's questions about elements: style values, children by class, positions, hit
 * tests, the focused element and the picture of a window. Nearly every function begins with
 * JxElementTarget and leaves the return value unset when a check fails, so script sees undefined.
 * Node fields that the pre-render thread may change are copied under the graph lock, and the lock
 * is released before longer work. Two answers can come later: a style list goes to another window
 * through a posted command, and a decorated-text hit travels as window message 1801 to
 * CallHitFunction, once JxLinkDecoratedTextHits has installed it.
 */
#include "bindings/elements/jx_elementquery.h"

#include "basic/jx_lock.h"
#include "basic/jx_scriptutil.h"
#include "bindings/elements/jx_elementsetter.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgimagenode.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgtextnode.h"
#include "window/jx_windowmessagelinks.h"
#include "window/jx_windowsurface.h"
#include "port/jx_port_bitmaphandle.h"
#include "scenegraph/jx_sgcommand.h"
#include "window/jx_window.h"

namespace {

// Every style answer reaches script trimmed at both ends.
void ReturnTrimmed(const Jx_NativeCall& info, Jx_XString& text) {
  text.Trim();
  info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

// The edge a bound-rectangle name asks for (exact, lower-case names only),
// or null for a name the style engine answers.
const int32_t* EdgeOf(const Jx_Rect& r, const Jx_XString& name) {
  // A pointer is returned because every number, 0 and negatives included, is a valid edge, so only
  // null can mean "not an edge". It points into the caller's rectangle and must not outlive it.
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
    // The lock covers only the copy of the rectangle; the style command below runs without it.
    Jx_AutoLock lock(JxGraphLock(t));
    bound = t.node->GetBoundRect();
  }
  // For a left edge of 12, "left" answers the plain text "12" with no unit. "Left" matches no edge
  // name and goes to the style command instead.
  if (const int32_t* edge = EdgeOf(bound, name))
    text = Jx_XString::Format(u"%d", *edge);
  else
    Jx_SGCMD_GetStyle::ExecuteCommand(t.window, t.SignedHandle(), name, &text);
  ReturnTrimmed(info, text);
}

void JxGetElementHandleStyleSubValue(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString name, subName;
  if (info.Length() < 3 || !JxElementTarget(info, t) || !JxArgText(info, 1, name) || !JxArgText(info, 2, subName))
    return;
  Jx_XString text;
  // The command's result is not looked at: if it writes nothing, script gets an empty string and
  // not undefined.
  Jx_SGCMD_GetSubStyle::ExecuteCommand(t.window, t.SignedHandle(), name, subName, &text);
  ReturnTrimmed(info, text);
}

void JxGetElementHandleStyleValueWithCallback(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString names;
  uint32_t windowHandle = 0, callback = 0;
  if (!JxElementTarget(info, t) || !JxArgText(info, 1, names)) return;
  if (!JxArgUint32(info, 2, windowHandle) || !JxArgUint32(info, 3, callback)) return;
  // A window handle that is 0 or names no window selects the immediate answer below. A live window
  // gets the answer later, with the callback number passed along, and this call itself returns
  // undefined.
  if (Jx_Window* answer = windowHandle ? Jx_Window::WindowHandleMap().FromHandle(windowHandle) : nullptr) {
    JxPostElementCommand(new Jx_SGCMD_GetStyleWithCallback(t.window, t.SignedHandle(), answer, callback, names));
    return;
  }
  Jx_XString text;
  Jx_SGCMD_GetStyleWithCallback::ExecuteCommand(t.window, t.SignedHandle(), names, &text);
  ReturnTrimmed(info, text);
}

void JxFindElement(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_XString wanted;
  // The window is not required here, so elements that no window shows yet can be searched too;
  // JxGraphLock then returns null.
  if (info.Length() < 2 || !JxElementTarget(info, t, false) || !JxArgText(info, 1, wanted)) return;
  Jx_AutoLock lock(JxGraphLock(t));
  Jx_SGNodeArray* children = t.node->GetChildren();
  if (!children) return;
  // Only direct children are searched, in their order, and the first match ends the search.
  for (int i = 0; i < children->GetSize(); ++i) {
    Jx_SGNode* child = (*children)[i];
    // The whole class text must be equal, case included: "btn" does not find a child whose class
    // is "btn big".
    if (child->m_CssNodeInfo.m_strClass.View() != wanted.View()) continue;
    // A matching child without a script object still ends the search, and the answer is then
    // undefined.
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
  // The minimum count includes the handle, so 3 stands for handle, x and y. The window is known to
  // exist once JxElementTarget succeeded, and callers may use the scene graph without testing it
  // again.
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
  // A point x of 10 with width -4 gives left 10 and right 6, handed on in that order. An x of
  // 2147483647 with width 1 wraps to a right edge of -2147483648.
  info.GetReturnValue().Set(t.window->GetSceneGraph()->HitTest(t.node, q, mode));
}

void JxHitTestRootByPoint(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Point p;
  if (!HitTestTarget(info, 3, false, t, p)) return;
  Jx_SceneGraph* graph = t.window->GetSceneGraph();
  // The element given only selects the window; the search starts at the root of its graph, which
  // is why any kind of node is accepted.
  info.GetReturnValue().Set(graph->HitTestByControl(graph->GetRootNode(), p));
}

void JxGetImageElementHandleImageCount(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // The type test must come before the cast below, which checks nothing itself.
  if (!JxElementTarget(info, t, false) || t.node->GetNodeType() != JX_NODETYPE_IMAGE) return;
  Jx_AutoLock lock(JxGraphLock(t));
  info.GetReturnValue().Set(static_cast<Jx_SGImageNode*>(t.node)->GetImageCount());
}

void JxIsDesignMode(const Jx_NativeCall& info) { info.GetReturnValue().Set(Jx_PlatformGlobal::GetDesignMode() != 0); }

namespace {

// The element object last focused in the node's window; empty when there
// is none (or the window is no framework window).
v8::Local<v8::Object> LastFocusedObject(const Jx_ElementTarget& t, v8::Isolate* isolate) {
  // The target holds only the window link, while the last focused handle is kept by Jx_Window,
  // hence the checked cast.
  auto* window = dynamic_cast<Jx_Window*>(t.window);
  const int32_t handle = window ? window->GetLastFocusedElementHandle() : 0;
  // The handle is looked up afresh on each call, so an element that is gone since it had the focus
  // gives an empty result.
  Jx_SGNode* node = handle ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(handle)) : nullptr;
  if (!node || !node->m_pScriptElement) return {};
  return node->m_pScriptElement->Get(isolate);
}

// The script function of a decorated-text hit, held while its answer waits
// in the window's queue.
class Jx_HitFunctionHolder : public Jx_Object {
 public:
  Jx_HitFunctionHolder(v8::Isolate* isolate, v8::Local<v8::Function> function) : m_Function(isolate, function) {}
  // A Global keeps the function alive after the native call returns; a Local would end with that
  // call's handle scope.
  v8::Global<v8::Function> m_Function;
};

// The window's answer to a decorated-text hit: the function, with the
// global object as receiver, gets the text found.
void CallHitFunction(Jx_Object* holder, const Jx_XString& text) {
  auto* hit = dynamic_cast<Jx_HitFunctionHolder*>(holder);
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // This runs from the window's queue and not from a script call, so an isolate and an entered
  // context cannot be taken for granted.
  if (!hit || hit->m_Function.IsEmpty() || !isolate || !isolate->InContext()) return;
  // Nothing further up need have opened a handle scope, and the locals made below require one.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> argv[1] = {text.ToV8String(isolate)};
  Jx_ScriptUtil::ScriptEntry entry(isolate);
  // Catches what the script function throws, so that the exception does not spread into the
  // window's message handling.
  v8::TryCatch tryCatch(isolate);
  if (hit->m_Function.Get(isolate)->Call(context, context->Global(), 1, argv).IsEmpty()) return;  // it threw
}

}  // namespace

void JxGetActiveElement(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (!JxElementTarget(info, t)) return;
  v8::Local<v8::Object> focused = LastFocusedObject(t, info.GetIsolate());
  if (!focused.IsEmpty()) info.GetReturnValue().Set(focused);
}

void JxCheckActiveElement(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // Set first so that a handle that names no usable element answers false and not undefined.
  info.GetReturnValue().Set(false);
  if (!JxElementTarget(info, t)) return;
  // Both empty counts as the same: no focused element and no object.
  info.GetReturnValue().Set(t.node->IsKeyElement(LastFocusedObject(t, info.GetIsolate())));
}

void JxHitTestByDecorateText(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_Point p;
  // The text type is checked here because the node is cast to a text node below.
  if (info.Length() < 4 || !info[3]->IsFunction() || !JxElementTarget(info, t) ||
      t.node->GetNodeType() != JX_NODETYPE_TEXT || !JxArgInt32(info, 1, p.x) || !JxArgInt32(info, 2, p.y))
    return;
  Jx_XString text;
  {
    // The tag text is copied into a string of this call under the lock, so posting it needs no
    // access to the node.
    Jx_AutoLock lock(JxGraphLock(t));
    static_cast<Jx_SGTextNode*>(t.node)->HitTestByDecorateText(p, text);
  }
  // The message is posted whatever the hit test found, so the function is also called for a point
  // that hits nothing.
  Jx_ObjectPtrT<Jx_HitFunctionHolder> holder(new Jx_HitFunctionHolder(info.GetIsolate(), info[3].As<v8::Function>()));
  Jx_WndMsgParam p1, p2;
  p1.SetObject(holder.Get());
  p2.SetString(text);
  // CallHitFunction receives these two parameters: the holder, which it casts back, and the text
  // found.
  t.window->PostWindowMessage(1801, p1, p2);
}

void JxLinkDecoratedTextHits() {
  // The whole set of links is read, changed in one place and written back, so that links set by
  // others are kept.
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.decoratedTextHit = CallHitFunction;
  Jx_WindowLinks::SetMessageLinks(links);
}

void JxGetWindowBitmap(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (info.Length() < 1 || !JxElementTarget(info, t) || t.node->GetNodeType() != JX_NODETYPE_CONTROL) return;
  auto* window = dynamic_cast<Jx_Window*>(t.window);
  if (!window || !window->GetSurface()) return;
  // The order matters: pending commands are carried out first, then the window's picture is
  // copied, and only then does the copy get its handle.
  FlushRenderCommands(t.window);
  window->Copy2DesignWindowImageBitmap();
  // A new number for each capture; the last one names nothing from now on.
  const uint32_t handle = JxPortBitmapHandleAttach(&window->GetSurface()->GetDesignImage());
  // A failed attach gives 0, which is left unset, so script gets undefined.
  if (handle) info.GetReturnValue().Set(static_cast<int32_t>(handle));
}
