// Script object templates.
#include "basic/jx_jsobjecttemplate.h"

// TearDown must have run while the isolate lived; resetting a handle of a
// disposed isolate would touch freed memory.
Jx_JSObjectTemplate::~Jx_JSObjectTemplate() = default;

void Jx_JSObjectTemplate::SetInstanceTemplate(v8::Local<v8::ObjectTemplate> templ) {
  m_pIsolate = v8::Isolate::GetCurrent();
  if (templ.IsEmpty())
    m_InstanceTemplate.Reset();
  else
    m_InstanceTemplate.Reset(m_pIsolate, templ);
}

v8::Local<v8::ObjectTemplate> Jx_JSObjectTemplate::GetInstanceTemplate() const {
  if (m_InstanceTemplate.IsEmpty() || !m_pIsolate) return {};
  return m_InstanceTemplate.Get(m_pIsolate);
}

v8::Local<v8::Object> Jx_JSObjectTemplate::GetInstanceObject() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || isolate != m_pIsolate || m_InstanceTemplate.IsEmpty()) return {};
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return {};
  v8::Local<v8::Object> object;
  if (!m_InstanceTemplate.Get(isolate)->NewInstance(context).ToLocal(&object)) return {};
  return scope.Escape(object);
}

void Jx_JSObjectTemplate::TearDown() { m_InstanceTemplate.Reset(); }
