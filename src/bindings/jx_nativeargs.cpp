#include "bindings/jx_nativeargs.h"

int JxRegisterNativeFunctions(v8::Local<v8::ObjectTemplate> templ, const Jx_NativeFunctionRow* rows, int count) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  int set = 0;
  for (int i = 0; i < count; ++i) {
    if (!rows[i].function) continue;
    v8::Local<v8::FunctionTemplate> function = v8::FunctionTemplate::New(isolate, rows[i].function);
    templ->Set(Jx_XString(rows[i].name).ToV8String(isolate), function, v8::None);
    ++set;
  }
  return set;
}

void JxNativeNoEffect(const Jx_NativeCall&) {}
