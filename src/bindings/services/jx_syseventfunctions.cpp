// The functions that fill and empty the handler tables of windows, list a
// window's handlers and call one of them directly.
#include <v8.h>

#include <vector>

#include "basic/jx_scriptutil.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_syseventfunctions.h"
#include "bindings/jx_nativeargs.h"
#include "plugins/jx_wrapperscript.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

// The window of a window handle; a window without a handler table counts
// as none.
Jx_Window* WindowOfHandle(uint32_t handle) {
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  return window && window->GetEventHandler() ? window : nullptr;
}

Jx_Window* WindowArg(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  return JxArgUint32(info, 0, handle) ? WindowOfHandle(handle) : nullptr;
}

void ObserveSysEvent(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return;
  Jx_Window* window = WindowOfHandle(handle);
  if (!window) {
    // An element handle registers on the element's window.
    if (!Jx_ElementHandleManager::FromHandle(handle)) return;
    window = dynamic_cast<Jx_Window*>(Jx_ElementHandleManager::GetWindowFromHandle(handle));
    if (!window || !window->GetEventHandler()) return;
  }
  Jx_XString ignored, name;
  JxArgText(info, 1, ignored);
  if (!JxArgText(info, 2, name)) return;
  // Observing a name again replaces its handler.
  Jx_EventHandler* table = window->GetEventHandler();
  table->RemoveHandle(name);
  table->SetHandle(name, info[3]);
}

void StopSysObserving(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_Window* window = WindowArg(info);
  if (!window) return;
  Jx_XString ignored, name;
  JxArgText(info, 1, ignored);
  if (!JxArgText(info, 2, name)) return;
  window->GetEventHandler()->RemoveHandle(name);
}

// The wrapper object of a plug-in element (node type 64), or null.
Jx_WrapperObject* WrapperArg(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  if (!node || node->GetNodeType() != JX_NODETYPE_WRAPPER) return nullptr;
  return &static_cast<Jx_SGWrapperNode*>(node)->m_WrapperObject;
}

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

void StopWrapperObserving(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_WrapperScript* script = Jx_WrapperScript::Of(WrapperArg(info), false);
  Jx_XString ignored, name;
  JxArgText(info, 1, ignored);
  if (script && JxArgText(info, 2, name)) script->m_Handler.RemoveHandle(name);
}

void GetSysEventListeners(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  info.GetReturnValue().Set(result);
  Jx_Window* window = WindowArg(info);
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

void DispatchSysEvent(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  if (info.Length() < 3) return;
  Jx_Window* window = WindowArg(info);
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
  std::vector<v8::Local<v8::Value>> argv{self};
  if (!event.IsEmpty()) argv.push_back(event);
  if (!extra.IsEmpty()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    for (uint32_t i = 0; i < extra->Length(); ++i) {
      v8::Local<v8::Value> value;
      if (!extra->Get(context, i).ToLocal(&value)) return;
      argv.push_back(value);
    }
  }
  Jx_ScriptUtil::CallFunction(handler, self, static_cast<int>(argv.size()), argv.data());
}

const Jx_NativeFunctionRow kSysEventFunctions[] = {
    {u"__observeSysEvent", ObserveSysEvent},
    {u"__stopSysObserving", StopSysObserving},
    // The handler tables of input elements (their edit engines) and of the
    // host join with the text input subsystem and the host's own table.
    {u"__observeInputEvent", nullptr},
    {u"__stopInputObserving", nullptr},
    {u"__observeWrapperEvent", ObserveWrapperEvent},
    {u"__stopWrapperObserving", StopWrapperObserving},
    {u"__observeGlobalEvent", nullptr},
    {u"__stopGlobalEvent", nullptr},
    {u"__getSysEventListeners", GetSysEventListeners},
    {u"__dispatchSysEvent", DispatchSysEvent},
    // Synthetic input is fed to an input element's edit engine.
    {u"__dispatchSysEventInput", nullptr},
};

}  // namespace

const Jx_NativeFunctionRow* JxSysEventFunctionRows(int& count) {
  count = sizeof(kSysEventFunctions) / sizeof(kSysEventFunctions[0]);
  return kSysEventFunctions;
}

void InstallEventObserverFunctions(v8::Local<v8::ObjectTemplate> templ) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxSysEventFunctionRows(count);
  JxRegisterNativeFunctions(templ, rows, count);
}
