// The script side of a confirmation handler.
#include <v8.h>

#include "host/jx_platformglobal.h"

// Calls a script's confirmation handler with the object from drovana.getApplication() as its
// receiver, and returns the truthiness of its result. A missing engine, context, function or
// application gives false, as does a script exception.
bool Jx_PlatformGlobal::CallScriptConfirmHandler(v8::Local<v8::Value> handler) {
  v8::Isolate* isolate = m_pIsolate;
  if (!isolate || handler.IsEmpty() || !handler->IsFunction()) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return false;
  // Script exceptions from the calls below stop here: they leave an empty result, which is
  // returned as false.
  v8::TryCatch tryCatch(isolate);
  v8::Local<v8::Value> drovana, getApplication, application, result;
  if (!context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "drovana")).ToLocal(&drovana) ||
      !drovana->IsObject())
    return false;
  if (!drovana.As<v8::Object>()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "getApplication"))
           .ToLocal(&getApplication) ||
      !getApplication->IsFunction())
    return false;
  if (!getApplication.As<v8::Function>()->Call(context, drovana, 0, nullptr).ToLocal(&application) ||
      !application->IsObject())
    return false;
  if (!handler.As<v8::Function>()->Call(context, application, 0, nullptr).ToLocal(&result)) return false;
  return result->BooleanValue(isolate);
}
