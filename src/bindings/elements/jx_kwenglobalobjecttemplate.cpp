/*
 * Gathers the native functions of every family into one list and registers them on a fresh object
 * template in a single step.
 */
#include "bindings/elements/jx_kwenglobalobjecttemplate.h"

#include "bindings/jx_installers.h"

// Constructed during static initialisation; the V8 work waits for Setup, which needs a current
// isolate.
Jx_ObjectPtrT<Jx_JSTemplateBase> Jx_KwenGlobalObjectTemplate::_TemplatePtr(new Jx_KwenGlobalObjectTemplate);

int Jx_KwenGlobalObjectTemplate::Setup() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
  SetInstanceTemplate(templ);
  Jx_NativeFunctionList functions;
  InstallElementFunctions(functions);
  InstallWindowFunctions(functions);
  InstallEventObserverFunctions(functions);
  InstallSystemFunctions(functions);
  InstallXmlDomFunctions(functions);
  InstallLiteDBFunctions(functions);
  InstallPushFunctions(functions);
  InstallHttpFunctions(functions);
  InstallBluetoothLEFunctions(functions);
  InstallWebSocketFunctions(functions);
  InstallExtensionAPIFunctions(functions);
  functions.Register(templ);
  return 1;
}

void Jx_KwenGlobalObjectTemplate::TearDown() {
  Jx_JSObjectTemplate::TearDown();
  // The base class releases only the template, so the LiteDB argument strings need this call of
  // their own.
  ForgetLiteDBArgumentStrings();
}
