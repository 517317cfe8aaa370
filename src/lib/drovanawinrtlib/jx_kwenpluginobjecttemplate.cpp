/*
 * Supplies the one template object the plug-in's GetTemplateObject hands out; its Setup binds two
 * native functions to script names.
 */
#include "lib/drovanawinrtlib/jx_kwenpluginobjecttemplate.h"

#include "lib/drovanawinrtlib/jx_webviewfunctions.h"

// Constructed while the library loads, before the host can call an entry point.
__attribute__((visibility("default"))) Jx_ObjectPtrT<Jx_JSTemplateBase> Jx_KwenPluginObjectTemplate::_TemplatePtr(
    new Jx_KwenPluginObjectTemplate);

int Jx_KwenPluginObjectTemplate::Setup() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // The local handles below end with this scope, so SetInstanceTemplate must get the template
  // before the return.
  v8::HandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> instance = v8::ObjectTemplate::New(isolate);
  instance->Set(isolate, "__createWebViewPluginElementHandle",
                v8::FunctionTemplate::New(isolate, JxCreateWebViewPluginElementHandle));
  instance->Set(isolate, "__createdWebViewPluginElementHandle",
                v8::FunctionTemplate::New(isolate, JxCreatedWebViewPluginElementHandle));
  SetInstanceTemplate(instance);
  return 1;
}
