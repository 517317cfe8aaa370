#include "bindings/jx_nativeargs.h"

#include "host/jx_platformglobal.h"
#include "window/jx_window.h"

namespace {

// The function of a row, made the first time script reads its name: a
// start uses few of the hundreds of names, and making them all with the
// object cost milliseconds. The engine then keeps the function as the
// property's value, so script sees one ordinary function per name, as if it
// had been there from the start.
void MakeRowFunction(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info) {
  const auto* row = static_cast<const Jx_NativeFunctionRow*>(info.Data().As<v8::External>()->Value());
  v8::Isolate* isolate = info.GetIsolate();
  // Made where the object was, whichever context reads it first.
  v8::Local<v8::Context> context;
  if (!info.Holder()->GetCreationContext().ToLocal(&context)) context = isolate->GetCurrentContext();
  v8::Local<v8::Function> function;
  if (!v8::Function::New(context, row->function).ToLocal(&function)) return;  // the engine's exception stands
  function->SetName(name.As<v8::String>());
  info.GetReturnValue().Set(function);
}

}  // namespace

void Jx_NativeFunctionList::Add(const Jx_NativeFunctionRow* rows, int count) {
  for (int i = 0; i < count; ++i)
    if (rows[i].function) m_Rows.push_back(&rows[i]);
}

int Jx_NativeFunctionList::Register(v8::Local<v8::ObjectTemplate> templ) const {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  for (auto row = m_Rows.rbegin(); row != m_Rows.rend(); ++row) {
    // Reading the name makes nothing else happen, so tools that read
    // without side effects (the DevTools preview) may read it.
    templ->SetLazyDataProperty(Jx_XString((*row)->name).ToV8String(isolate), MakeRowFunction,
                               v8::External::New(isolate, const_cast<Jx_NativeFunctionRow*>(*row)), v8::None,
                               v8::SideEffectType::kHasNoSideEffect);
  }
  return static_cast<int>(m_Rows.size());
}

void JxNativeNoEffect(const Jx_NativeCall&) {}

Jx_Window* JxWindowOfHandle(uint32_t handle) { return Jx_Window::WindowHandleMap().FromHandle(handle); }

Jx_Window* JxArgWindow(const Jx_NativeCall& info, int index) {
  uint32_t handle = 0;
  return JxArgUint32(info, index, handle) ? JxWindowOfHandle(handle) : nullptr;
}

Jx_PlatformGlobal* JxNativeHost() { return Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext(); }
