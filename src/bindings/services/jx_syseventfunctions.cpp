// The functions that fill and empty the handler tables of windows, input
// elements, plug-in elements and the platform object, list a window's
// handlers and call one of them directly.
#include <v8.h>

#include <vector>

#include "basic/jx_scriptutil.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_syseventfunctions.h"
#include "bindings/jx_nativeargs.h"
#include "host/jx_platformglobal.h"
#include "plugins/jx_wrapperscript.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// The window of a window handle; a window without a handler table counts
// as none.
Jx_Window* EventWindowOf(uint32_t handle) {
  // A handle that finds no window and a window whose GetEventHandler() is null both end as null,
  // so callers may use the table of a returned window without testing it again.
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  return window && window->GetEventHandler() ? window : nullptr;
}

// Reads argument 0 as a window handle. A failed conversion and an unknown handle give the same
// null, so callers cannot tell them apart.
Jx_Window* EventWindowArg(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  return JxArgUint32(info, 0, handle) ? EventWindowOf(handle) : nullptr;
}

// The event name of an observe or stop call (argument 1 is read and
// ignored); false when a conversion threw.
bool EventName(const Jx_NativeCall& info, Jx_XString& name) {
  Jx_XString ignored;
  // The result of this conversion is dropped, so only argument 2 decides what the function
  // returns.
  JxArgText(info, 1, ignored);
  return JxArgText(info, 2, name);
}

// Observing a name again replaces its handler.
void Observe(Jx_EventHandler* table, const Jx_NativeCall& info) {
  // A null table means the caller found no target; the call then ends before any name is read.
  Jx_XString name;
  if (!table || !EventName(info, name)) return;
  // Removal has to come first, since the other order would drop the handler just stored.
  table->RemoveHandle(name);
  table->SetHandle(name, info[3]);
}

// Removes by name alone: a handler passed in argument 3 is not compared with the stored one.
void StopObserving(Jx_EventHandler* table, const Jx_NativeCall& info) {
  Jx_XString name;
  if (table && EventName(info, name)) table->RemoveHandle(name);
}

// Tries the handle as a window first and as an element second, so a number that fits both
// registers on the window. It reads argument 0 itself instead of using EventWindowArg because the
// second lookup needs the number.
void ObserveSysEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  Jx_Window* window = EventWindowOf(handle);
  if (!window) {
    // An element handle registers on the element's window.
    if (!Jx_ElementHandleManager::FromHandle(handle)) return;
    // The cast gives null when the element's window is not a Jx_Window. The table test is repeated
    // because this window did not come through EventWindowOf.
    window = dynamic_cast<Jx_Window*>(Jx_ElementHandleManager::GetWindowFromHandle(handle));
    if (!window || !window->GetEventHandler()) return;
  }
  Observe(window->GetEventHandler(), info);
}

// The handler table of the input element that argument 0 names, or null.
Jx_EventHandler* InputTable(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  // The node type test is what makes the static_cast below valid, so it must stay ahead of it.
  if (!node || node->GetNodeType() != JX_NODETYPE_INPUT) return nullptr;
  return static_cast<Jx_SGInputNode*>(node)->m_InputContext.m_pHandlers;
}

// Uses the same argument layout as ObserveSysEvent, with the name in 2 and the handler in 3. A
// handle that is no input element gives a null table, which Observe ignores.
void ObserveInputEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Observe(InputTable(info), info);
}

void StopInputObserving(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  StopObserving(InputTable(info), info);
}

// Synthetic key and mouse input for an input element's engine, with the
// modifiers script says are held.
void DispatchSysEventInput(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  // Argument 0 is a window handle, 1 an object whose "handle" property names the input element, 2
  // the event name and 3 an array of values.
  if (info.Length() < 3) return;
  // The window only gates the call: the test further down needs it to exist, but the input goes
  // straight to the element's engine.
  Jx_Window* window = EventWindowArg(info);
  if (!info[1]->IsObject()) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> handleValue;
  // Reading the property can run a script getter; an empty result means it threw, and the call
  // ends with nothing sent.
  if (!info[1].As<v8::Object>()->Get(context, v8::String::NewFromUtf8Literal(isolate, "handle")).ToLocal(&handleValue))
    return;
  uint32_t handle = 0;
  if (!handleValue->Uint32Value(context).To(&handle)) return;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  Jx_XString name;
  if (!JxArgText(info, 2, name)) return;
  if (info.Length() < 4 || !info[3]->IsArray()) return;
  v8::Local<v8::Array> values = info[3].As<v8::Array>();
  // Entries 0 to 3 are required: the key value, then the Alt, Ctrl and Shift flags. Mouse events
  // also read entries 4 and 5, which count as 0 when absent.
  if (!window || !node || node->GetNodeType() != JX_NODETYPE_INPUT || name.IsEmpty() || values->Length() < 4) return;
  static const struct {
    const char16_t* name;
    uint32_t message;
  } kMessages[] = {{u"onkeydown", 256},     {u"onkeyup", 257},       {u"onlbuttondown", 513}, {u"onlbuttonup", 514},
                   {u"ondblclick", 515},    {u"onrbuttondown", 516}, {u"onrbuttonup", 517}};
  // Zero marks a name that is not in the table; such a call sends nothing.
  uint32_t message = 0;
  for (const auto& m : kMessages)
    if (Jx_XString::Compare(name, Jx_XString(m.name)) == 0) message = m.message;
  if (!message) return;
  // An entry past the end, or one whose getter threw, reads as undefined, which becomes 0 as a
  // number and false as a flag.
  const auto element = [&](uint32_t i) {
    v8::Local<v8::Value> v;
    return i < values->Length() && values->Get(context, i).ToLocal(&v) ? v : v8::Undefined(isolate).As<v8::Value>();
  };
  const auto int32 = [&](uint32_t i) { return element(i)->Int32Value(context).FromMaybe(0); };
  Jx_PortMsg msg;
  if (message == 256 || message == 257) {
    // The key value is sign-extended to 64 bits, so -1 fills all of wParam with one bits.
    msg.wParam = static_cast<uint64_t>(static_cast<int64_t>(int32(0)));
  } else {
    // Entry 4 goes into the low 16 bits and entry 5 into the high 16: 10 and 20 give 20 * 65536 +
    // 10 = 1310730. The masks keep a negative entry 4 from overwriting the upper half.
    const uint32_t packed = (static_cast<uint32_t>(int32(4)) & 0xffff) | ((static_cast<uint32_t>(int32(5)) & 0xffff) << 16);
    msg.lParam = static_cast<int32_t>(packed);
  }
  msg.message = message;
  // The modifiers are static members of Jx_Window, shared by all windows, and must be set before
  // the engine gets the message. Every early return lies above this point, so none leaves a flag
  // set.
  if (element(1)->BooleanValue(isolate)) Jx_Window::m_bPressedAlt = 1;
  if (element(2)->BooleanValue(isolate)) Jx_Window::m_bPressedCtrl = 1;
  if (element(3)->BooleanValue(isolate)) Jx_Window::m_bPressedShift = 1;
  Jx_InputContext& engine = static_cast<Jx_SGInputNode*>(node)->m_InputContext;
  engine.PreTranslateMessage(msg);
  // A key press with value 13 is followed by a character message with the same value; other keys
  // send no character message from here.
  if (message == 256 && msg.wParam == 13) {
    Jx_PortMsg enter;
    enter.message = JX_WM_CHAR;
    enter.wParam = 13;
    engine.PreTranslateMessage(enter);
  }
  // Clears all three, whatever they held before the call, so that these modifiers do not carry
  // over to later input.
  Jx_Window::m_bPressedAlt = Jx_Window::m_bPressedCtrl = Jx_Window::m_bPressedShift = 0;
}

// Looks argument 0 up as a window handle only; the step from an element to its window that
// ObserveSysEvent takes is not made here.
void StopSysObserving(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_Window* window = EventWindowArg(info);
  if (window) StopObserving(window->GetEventHandler(), info);
}

// The wrapper object of a plug-in element (node type 64), or null.
Jx_WrapperObject* WrapperArg(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (!node || node->GetNodeType() != JX_NODETYPE_WRAPPER) return nullptr;
  // The wrapper object is a member of the node, so this pointer is valid only as long as the node
  // is.
  return &static_cast<Jx_SGWrapperNode*>(node)->m_WrapperObject;
}

// The name is in argument 2, the handler in 3, the frame in 4 and the component in 5. Only a
// missing script object or a failed name conversion ends the call; the results of the other
// conversions are dropped.
void ObserveWrapperEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_WrapperObject* wrapper = WrapperArg(info);
  Jx_WrapperScript* script = Jx_WrapperScript::Of(wrapper, true);
  if (!script) return;
  Jx_XString ignored, name, component;
  JxArgText(info, 1, ignored);
  if (!JxArgText(info, 2, name)) return;
  int32_t frame = 0;
  JxArgInt32(info, 4, frame);
  JxArgText(info, 5, component);
  // Observing a name again replaces its handler and adds a listener.
  script->m_Handler.RemoveHandle(name);
  script->m_Handler.SetHandle(name, info[3]);
  script->m_Bindings.Add(Jx_WrapperEventBinding{name, component, frame});
}

// Takes the handler out of m_Handler and leaves the entries of m_Bindings as they are.
void StopWrapperObserving(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_WrapperScript* script = Jx_WrapperScript::Of(WrapperArg(info), false);
  if (script) StopObserving(&script->m_Handler, info);
}

// Answers an object with one property per observed name, each an array of one entry: a handler f
// for "onsize" gives {onsize: [{listener: f}]}. The array has one entry because the table yields
// one handler for a name.
void GetSysEventListeners(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  // Set before the window lookup, so an unknown window answers an empty object and not undefined.
  info.GetReturnValue().Set(result);
  Jx_Window* window = EventWindowArg(info);
  if (!window) return;
  Jx_EventHandler* table = window->GetEventHandler();
  const Jx_XStrArray names = table->GetKeys();
  for (int i = 0; i < names.GetSize(); ++i) {
    v8::Local<v8::Value> handler = table->FromHandle(names[i]);
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    if (entry
            ->Set(context, v8::String::NewFromUtf8Literal(isolate, "listener"),
                  handler.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : handler)
            .IsNothing())
      return;
    v8::Local<v8::Array> list = v8::Array::New(isolate, 1);
    if (list->Set(context, 0, entry).IsNothing()) return;
    if (result->Set(context, names[i].ToV8String(isolate), list).IsNothing()) return;
  }
}

// Calls the window's handler for the name in argument 2 directly. Argument 1 may hold an event
// object and argument 3 an array of further arguments.
void DispatchSysEvent(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  if (info.Length() < 3) return;
  Jx_Window* window = EventWindowArg(info);
  // Anything but an object is left out of the argument list, which moves the extra arguments one
  // place forward.
  v8::Local<v8::Value> event = info[1]->IsObject() ? info[1] : v8::Local<v8::Value>();
  Jx_XString name;
  if (!JxArgText(info, 2, name)) return;
  v8::Local<v8::Array> extra;
  if (info.Length() >= 4 && info[3]->IsArray()) extra = info[3].As<v8::Array>();
  if (!window || name.GetLength() == 0) return;
  v8::Local<v8::Value> handler = window->GetEventHandler()->FromHandle(name);
  if (handler.IsEmpty() || handler->IsNull()) return;
  v8::Local<v8::Value> self = window->GetWindowScriptObject();
  if (self.IsEmpty()) self = v8::Undefined(isolate);
  // The window's script object is both the receiver and the first argument. With an event and the
  // extras [1, 2], the handler gets window object, event, 1, 2.
  std::vector<v8::Local<v8::Value>> argv{self};
  if (!event.IsEmpty()) argv.push_back(event);
  if (!extra.IsEmpty()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    for (uint32_t i = 0; i < extra->Length(); ++i) {
      v8::Local<v8::Value> value;
      // An element getter that throws ends the call before the handler runs.
      if (!extra->Get(context, i).ToLocal(&value)) return;
      argv.push_back(value);
    }
  }
  Jx_ScriptUtil::CallFunction(handler, self, static_cast<int>(argv.size()), argv.data());
}

// The platform object of the calling script's context; positions 0 and 1
// carry nothing for it.
Jx_EventHandler* GlobalTable() {
  // Without a platform object the table is null, which Observe and StopObserving both accept and
  // ignore.
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  return platform ? platform->GetEventHandler() : nullptr;
}

void ObserveGlobalEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Observe(GlobalTable(), info);
}

void StopGlobalEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  StopObserving(GlobalTable(), info);
}

const Jx_NativeFunctionRow kSysEventFunctions[] = {
    {u"__observeSysEvent", ObserveSysEvent},
    {u"__stopSysObserving", StopSysObserving},
    {u"__observeInputEvent", ObserveInputEvent},
    {u"__stopInputObserving", StopInputObserving},
    {u"__observeWrapperEvent", ObserveWrapperEvent},
    {u"__stopWrapperObserving", StopWrapperObserving},
    {u"__observeGlobalEvent", ObserveGlobalEvent},
    {u"__stopGlobalEvent", StopGlobalEvent},
    {u"__getSysEventListeners", GetSysEventListeners},
    {u"__dispatchSysEvent", DispatchSysEvent},
    {u"__dispatchSysEventInput", DispatchSysEventInput},
};

}  // namespace

// The rows are a static array, so the pointer stays valid for the whole run. The count comes from
// the array size, so a new row needs no other change here.
const Jx_NativeFunctionRow* JxSysEventFunctionRows(int& count) {
  count = sizeof(kSysEventFunctions) / sizeof(kSysEventFunctions[0]);
  return kSysEventFunctions;
}

void InstallEventObserverFunctions(Jx_NativeFunctionList& functions) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxSysEventFunctionRows(count);
  functions.Add(rows, count);
}
