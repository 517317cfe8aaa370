/*
 * Reads and changes the editing engine of an input element straight from the calling thread; only
 * blur also queues a render command. Engine() turns argument 0 into a target and its engine, and
 * nearly every function here starts with it. Getters answer from the engine or fall back to a
 * fixed result or undefined, and those that measure scroll sizes first flush the window's queued
 * commands. Setters go mostly through the With templates, which convert the arguments, hold m_Lock
 * and hand the engine to a small lambda.
 */
#include "bindings/elements/jx_inputelement.h"

#include "basic/jx_lock.h"
#include "bindings/elements/jx_elementsetter.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgnode.h"
#include "text/jx_inputcontext.h"
#include "window/jx_window.h"

namespace {

// The engine of the input element with window that argument 0 names, or
// null.
Jx_InputContext* Engine(const Jx_NativeCall& info, Jx_ElementTarget& t) {
  // The target is an out parameter because some callers need more than the engine: the scroll
  // sizes flush t.window.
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
  // The client width plays no part here, unlike the height below. Text 200 wide with padding 4 and
  // 4 gives 208; padding that adds up to less than zero leaves 200.
  const int32_t content = engine->m_rcText.right - engine->m_rcText.left;
  const int32_t candidate = content + padding.left + padding.right;
  return content < candidate ? candidate : content;
}

// The padded height of the whole text, at least the client height.
int32_t ScrollHeight(Jx_InputContext* engine) {
  Jx_Rect padding;
  engine->GetPadding(padding);
  // Text 40 high with padding 3 and 3 makes 46, so a client area 100 high answers 100; text 150
  // high answers 156 there.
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

// The caret and selection getters return the same pair from GetSelect; otherEnd only sets the
// second number answered when there is no engine.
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
  // One flush serves both measurements, so width and height both include the changes queued before
  // this call.
  FlushRenderCommands(t.window);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> size = v8::Object::New(isolate);
  const auto name = [isolate](const char* text) {
    return v8::String::NewFromUtf8(isolate, text, v8::NewStringType::kInternalized).ToLocalChecked();
  };
  // Nothing means that setting the property threw: the function returns without a result and
  // leaves the exception to script.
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
    // The lock covers only the copy into a local string. The script string is made after it is
    // released, so V8 never allocates while the edit lock is held.
    Jx_AutoLock lock(engine->m_Lock);
    status = engine->GetImeStatus();
  }
  info.GetReturnValue().Set(status.ToV8String(info.GetIsolate()));
}

void JxGetElementHandleValue(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  Jx_XString value;
  if (engine) {
    Jx_AutoLock lock(engine->m_Lock);
    value = engine->GetValue();
  }
  info.GetReturnValue().Set(value.ToV8String(info.GetIsolate()));
}

void JxClearInputElementHandleCompositeChar(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // Engine() cannot serve here: this call passes false as the third argument of JxElementTarget,
  // where that helper takes the default.
  if (!JxElementTarget(info, t, false)) return;
  if (Jx_InputContext* engine = JxInputEngine(t.node)) {
    Jx_AutoLock lock(engine->m_Lock);
    engine->ClearCompositeChar();
  }
}

// ---------------------------------------------------------------- setters

namespace {

// Script colour 0xRRGGBBAA as 0xAARRGGBB; false when the conversion threw.
bool ArgColour(const Jx_NativeCall& info, int index, Jx_Colorref& out) {
  uint32_t v = 0;
  if (!JxArgUint32(info, index, v)) return false;
  // The alpha byte moves from the bottom to the top and the other three shift down by one byte:
  // 0x11223344 becomes 0x44000000 | 0x00112233 = 0x44112233. After a failed conversion out keeps
  // its old value.
  out = ((v & 0xffu) << 24) | (v >> 8);
  return true;
}

Jx_Brush SolidBrush(Jx_Colorref colour) {
  Jx_Brush brush;
  brush.m_nStyle = Jx_Brush::kSolid;
  brush.m_clrColor = colour;
  return brush;
}

// Runs `apply` on the engine under its lock, for an input element with a
// window.
template <class Apply>
void WithEngine(const Jx_NativeCall& info, Apply apply) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  Jx_AutoLock lock(engine->m_Lock);
  apply(*engine);
}

template <class Apply>
void WithColour(const Jx_NativeCall& info, Apply apply) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  Jx_Colorref colour = 0;
  // The colour is converted before the lock is taken, since converting a script value can run
  // script code. A failed conversion leaves the engine as it was.
  if (!engine || !ArgColour(info, 1, colour)) return;
  Jx_AutoLock lock(engine->m_Lock);
  apply(*engine, colour);
}

template <class Apply>
void WithInt(const Jx_NativeCall& info, Apply apply) {
  WithEngine(info, [&](Jx_InputContext& engine) {
    int32_t value = 0;
    if (JxArgInt32(info, 1, value)) apply(engine, value);
  });
}

template <class Apply>
void WithTexts(const Jx_NativeCall& info, int count, Apply apply) {
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  Jx_XString first, second;
  // count tells how many texts are required. With 1, argument 2 is not read and apply gets an
  // empty second text, which its lambda ignores. Both conversions finish before the lock is taken.
  if (!engine || !JxArgText(info, 1, first) || (count > 1 && !JxArgText(info, 2, second))) return;
  Jx_AutoLock lock(engine->m_Lock);
  apply(*engine, first, second);
}

}  // namespace

void JxSetInputElementHandleCaretPos(const Jx_NativeCall& info) {
  // The position is read before the handle is looked at.
  int32_t position = 0;
  if (!JxArgInt32(info, 1, position)) return;
  WithEngine(info, [&](Jx_InputContext& engine) { engine.SetCaretPos(position); });
}

void JxSetInputElementHandleSetSelect(const Jx_NativeCall& info) {
  // Script's number rules turn null into 0, so a null start is turned away here rather than taken
  // as position 0.
  if (info[1]->IsNull()) return;
  Jx_ElementTarget t;
  Jx_InputContext* engine = Engine(info, t);
  if (!engine) return;
  const int force = JxArgBool(info, 3) ? 1 : 0;
  // A selection the mouse is making wins unless script forces its own.
  if (engine->m_nMouseState != 0 && !force) return;
  int32_t start = 0, end = 0;
  if (!JxArgInt32(info, 1, start)) return;
  // A missing argument reads as undefined, so a call with only a start of 5 gives start and end 5,
  // a bare caret, and passes 0 as the fourth argument below; 2 and 5 pass 1.
  if (info[2]->IsUndefined())
    end = start;
  else if (!JxArgInt32(info, 2, end))
    return;
  Jx_AutoLock lock(engine->m_Lock);
  engine->SetSelect(start, end, 0, end != start ? 1 : 0, force);
}

void JxSetInputElementHandleScrollLeft(const Jx_NativeCall& info) {
  // Negative positions become 0, so -20 scrolls to the left edge. No upper limit is applied at
  // this point.
  WithInt(info, [](Jx_InputContext& engine, int32_t v) { engine.SetHScrollPos(v < 0 ? 0 : v); });
}

void JxSetInputElementHandleScrollTop(const Jx_NativeCall& info) {
  WithInt(info, [](Jx_InputContext& engine, int32_t v) { engine.SetVScrollPos(v < 0 ? 0 : v); });
}

void JxSetInputElementHandleMaxLength(const Jx_NativeCall& info) {
  WithInt(info, [](Jx_InputContext& engine, int32_t v) { engine.SetMaxLength(v); });
}

void JxSetInputElementHandleUsePassword(const Jx_NativeCall& info) {
  WithInt(info, [](Jx_InputContext& engine, int32_t v) { engine.SetPassword(v); });
}

void JxSetInputElementHandleUseSoftKeyboard(const Jx_NativeCall& info) {
  WithEngine(info, [&](Jx_InputContext& engine) { engine.SetUseSoftKeyboard(JxArgBool(info, 1) ? 1 : 0); });
}

void JxSetInputElementHandleCaretColor(const Jx_NativeCall& info) {
  WithColour(info, [](Jx_InputContext& engine, Jx_Colorref c) { engine.SetCaretColor(SolidBrush(c)); });
}

void JxSetInputElementHandleSelectBackgroundColor(const Jx_NativeCall& info) {
  WithColour(info, [](Jx_InputContext& engine, Jx_Colorref c) { engine.SetSelectedBrush(SolidBrush(c)); });
}

void JxSetInputElementHandleSelectColor(const Jx_NativeCall& info) {
  WithColour(info, [](Jx_InputContext& engine, Jx_Colorref c) { engine.SetSelectedTextcolor(c); });
}

void JxSetInputElementHandleCompositeColor(const Jx_NativeCall& info) {
  WithColour(info, [](Jx_InputContext& engine, Jx_Colorref c) { engine.SetCompositeTextColor(c); });
}

void JxSetInputElementHandleImeMode(const Jx_NativeCall& info) {
  WithTexts(info, 1, [](Jx_InputContext& engine, const Jx_XString& mode, const Jx_XString&) {
    engine.SetImeMode(mode, 1);
  });
}

void JxSetInputElementHandleUseIme(const Jx_NativeCall& info) {
  WithTexts(info, 1, [](Jx_InputContext& engine, const Jx_XString& use, const Jx_XString&) {
    engine.SetImeUse(use, 1);
  });
}

void JxSetInputElementHandleSetIme(const Jx_NativeCall& info) {
  WithTexts(info, 2, [](Jx_InputContext& engine, const Jx_XString& use, const Jx_XString& mode) {
    engine.SetIme(use, mode);
  });
}

void JxSetInputElementHandleBlur(const Jx_NativeCall& info) {
  Jx_ElementTarget t;
  // JxElementTarget is used instead of Engine() so that elements of other types pass too. A node
  // without a parent is left alone, and nothing is queued for it.
  if (!JxElementTarget(info, t) || !t.node->GetParent()) return;
  // Not under the edit lock: stopping the caret waits for a blink step,
  // which takes that lock.
  if (Jx_InputContext* engine = JxInputEngine(t.node)) engine->KillFocus();
  // The window link need not be a Jx_Window; only a real one keeps a last focused element, and
  // handle 0 clears that record.
  if (auto* window = dynamic_cast<Jx_Window*>(t.window)) window->SetLastFocusedElement(0);
  // Posted last: the engine has been told and the window's record cleared before the render side
  // can see the command.
  JxPostElementCommand(new Jx_SGCMD_SetFocus(t.window, static_cast<int32_t>(t.handle), 0));
}
