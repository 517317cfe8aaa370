// The script side of the prompts: the platform object's handler table and
// the call of one of its handlers.
#include <v8.h>

#include "host/jx_eventhandler.h"
#include "host/jx_platformglobal.h"

Jx_EventHandler* Jx_PlatformGlobal::GetEventHandler() {
  if (!m_pEventHandler) m_pEventHandler = new Jx_EventHandler;
  return m_pEventHandler;
}

void Jx_PlatformGlobal::CallUserConfirmHandler(const Jx_XString& name) {
  if (!m_pEventHandler || !m_pIsolate) return;
  v8::HandleScope scope(m_pIsolate);
  CallScriptConfirmHandler(m_pEventHandler->FromHandle(name));
}

bool Jx_PlatformGlobal::CallScriptConfirmHandler(v8::Local<v8::Value> handler) {
  v8::Isolate* isolate = m_pIsolate;
  if (!isolate || handler.IsEmpty() || !handler->IsFunction()) return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return false;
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
