#include "bindings/elements/jx_kwenglobalobjecttemplate.h"

#include "bindings/jx_installers.h"

Jx_ObjectPtrT<Jx_JSTemplateBase> Jx_KwenGlobalObjectTemplate::_TemplatePtr(new Jx_KwenGlobalObjectTemplate);

int Jx_KwenGlobalObjectTemplate::Setup() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
  SetInstanceTemplate(templ);
  InstallElementFunctions(templ);
  InstallWindowFunctions(templ);
  InstallEventObserverFunctions(templ);
  InstallSystemFunctions(templ);
  InstallXmlDomFunctions(templ);
  InstallLiteDBFunctions(templ);
  InstallPushFunctions(templ);
  InstallHttpFunctions(templ);
  InstallBluetoothLEFunctions(templ);
  InstallWebSocketFunctions(templ);
  InstallExtensionAPIFunctions(templ);
  return 1;
}
