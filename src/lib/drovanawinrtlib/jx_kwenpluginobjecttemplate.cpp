#include "lib/drovanawinrtlib/jx_kwenpluginobjecttemplate.h"

__attribute__((visibility("default"))) Jx_ObjectPtrT<Jx_JSTemplateBase> Jx_KwenPluginObjectTemplate::_TemplatePtr(
    new Jx_KwenPluginObjectTemplate);

int Jx_KwenPluginObjectTemplate::Setup() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  SetInstanceTemplate(v8::ObjectTemplate::New(isolate));
  return 1;
}
