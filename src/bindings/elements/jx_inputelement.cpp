#include "bindings/elements/jx_inputelement.h"

#include "basic/jx_lock.h"
#include "bindings/elements/jx_elementsetter.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgnode.h"
#include "text/jx_inputcontext.h"

namespace {

// The engine of the input element with window that argument 0 names, or
// null.
Jx_InputContext* Engine(const Jx_NativeCall& info, Jx_ElementTarget& t) {
  if (!JxElementTarget(info, t)) return nullptr;
  return JxInputEngine(t.node);
}

void ReturnPair(const Jx_NativeCall& info, int32_t first, int32_t second) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Value> items[] = {v8::Integer::New(isolate, first), v8::Integer::New(isolate, second)};
  info.GetReturnValue().Set(v8::Array::New(isolate, items, 2));
}

// The padded width of the whole text, at least the text's own width.
int32_t ScrollWidth(Jx_InputContext* engine) {
  Jx_Rect padding;
  engine->GetPadding(padding);
  const int32_t content = engine->m_rcText.right - engine->m_rcText.left;
  const int32_t candidate = content + padding.left + padding.right;
  return content < candidate ? candidate : content;
}

// The padded height of the whole text, at least the client height.
int32_t ScrollHeight(Jx_InputContext* engine) {
  Jx_Rect padding;
  engine->GetPadding(padding);
  const int32_t candidate = engine->m_rcText.bottom - engine->m_rcText.top + padding.top + padding.bottom;
  const Jx_Rect client = engine->GetClientRect();
  const int32_t height = client.bottom - client.top;
  return height < candidate ? candidate : height;
}

// Lines answer 1, the caret [-1, -1] and the selection [-1, 0] for any
// other handle; the scroll getters leave undefined.
void ReturnLine(const Jx_NativeCall& info, bool count) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  info.GetReturnValue().Set(engine ? (count ? engine->GetLineCount() : engine->GetCaretLine()) : 1);
}

void ReturnSelection(const Jx_NativeCall& info, int32_t otherEnd) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  int start = -1, end = otherEnd;
  if (engine) engine->GetSelect(start, end);
  ReturnPair(info, start, end);
}

}  // namespace

void JxGetInputElementHandleCaretLine(const Jx_NativeCall& info) { ReturnLine(info, false); }
void JxGetInputElementHandleLineCount(const Jx_NativeCall& info) { ReturnLine(info, true); }
void JxGetInputElementHandleCaretPos(const Jx_NativeCall& info) { ReturnSelection(info, -1); }
void JxGetInputElementHandleSelectionRange(const Jx_NativeCall& info) { ReturnSelection(info, 0); }

void JxGetInputElementHandleScrollLeft(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (Jx_InputContext* engine = Engine(info, t)) info.GetReturnValue().Set(engine->GetHScrollPos());
}

void JxGetInputElementHandleScrollTop(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  if (Jx_InputContext* engine = Engine(info, t)) info.GetReturnValue().Set(engine->GetVScrollPos());
}

// The scroll sizes wait for queued text and style changes to be laid out.
void JxGetInputElementHandleScrollWidth(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  FlushRenderCommands(t.window);
  info.GetReturnValue().Set(ScrollWidth(engine));
}

void JxGetInputElementHandleScrollHeight(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  FlushRenderCommands(t.window);
  info.GetReturnValue().Set(ScrollHeight(engine));
}

void JxGetInputElementHandleScrollSize(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  FlushRenderCommands(t.window);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> size = v8::Object::New(isolate);
  const auto name = [isolate](const char* text) {
    return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kInternalized).ToLocalChecked();
  };
  if (size->Set(context, name("width"), v8::Integer::New(isolate, ScrollWidth(engine))).IsNothing()) return;
  if (size->Set(context, name("height"), v8::Integer::New(isolate, ScrollHeight(engine))).IsNothing()) return;
  info.GetReturnValue().Set(size);
}

void JxGetInputElementHandleImeStatus(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  Jx_XString status;
  {
    Jx_AutoLock lock(engine->m_Lock);
    status = engine->GetImeStatus();
  }
  info.GetReturnValue().Set(status.ToV8String(info.GetIsolate()));
}
