// A script context entered and left around script calls.
#include "basic/jx_scriptcontext.h"

Jx_ScriptContext::~Jx_ScriptContext() { DestroyContext(); }

int Jx_ScriptContext::CreateContext(v8::Isolate* isolate, const char** extensions, int extensionCount,
                                    v8::Local<v8::ObjectTemplate> globalTemplate) {
  if (!isolate || IsReady() || extensionCount < 0) return -1;
  v8::HandleScope scope(isolate);
  // A null `extensions` forces the count to 0, so the engine is never told to read names from a
  // null array.
  v8::ExtensionConfiguration config(extensions ? extensionCount : 0, extensions);
  // An engine refusal comes back as an empty handle, which AdoptContext turns into -1.
  return AdoptContext(isolate, v8::Context::New(isolate, &config, globalTemplate));
}

int Jx_ScriptContext::AdoptContext(v8::Isolate* isolate, v8::Local<v8::Context> context) {
  if (!isolate || IsReady() || context.IsEmpty()) return -1;
  m_pIsolate = isolate;
  m_Context.Reset(isolate, context);
  return 0;
}

v8::Local<v8::Context> Jx_ScriptContext::GetLocalContext() const {
  if (!IsReady()) return {};
  return m_Context.Get(m_pIsolate);
}

int Jx_ScriptContext::EnterContext() {
  if (!IsReady()) return -1;
  v8::HandleScope scope(m_pIsolate);
  m_Context.Get(m_pIsolate)->Enter();
  ++m_nEntered;
  return 0;
}

int Jx_ScriptContext::ExitContext() {
  if (!IsReady() || m_nEntered <= 0) return -1;
  v8::HandleScope scope(m_pIsolate);
  m_Context.Get(m_pIsolate)->Exit();
  --m_nEntered;
  return 0;
}

// Every enter is undone before the handle is reset: ExitContext fails without a context and leaves
// the count alone, so in the other order this loop would never end. With nothing created it does
// nothing.
void Jx_ScriptContext::DestroyContext() {
  while (m_nEntered > 0) ExitContext();
  m_Context.Reset();
  m_pIsolate = nullptr;
}
