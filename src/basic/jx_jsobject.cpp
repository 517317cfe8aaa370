// One installed script object made from a plug-in's template.
#include "basic/jx_jsobject.h"

Jx_JSObject::Jx_JSObject(const Jx_XString& name, Jx_JSTemplateBase* templ) : m_Name(name), m_Template(templ) {}

Jx_JSObject::~Jx_JSObject() = default;

int Jx_JSObject::Setup(const Jx_XString& name, v8::Local<v8::Object> target) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !m_Template || target.IsEmpty()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return 0;
  // Has to come before GetInstanceObject, which returns an empty handle while no template is set.
  if (!m_Template->Setup()) return 0;
  v8::Local<v8::Object> object = m_Template->GetInstanceObject();
  if (object.IsEmpty()) return 0;
  // Set gives an empty Maybe when it throws; FromMaybe(false) turns that into the same failure as
  // a plain false.
  if (!target->Set(context, name.ToV8String(isolate), object).FromMaybe(false)) return 0;
  // Reached only once `target` has the object, so a failed call leaves an earlier handle in place.
  // The Global outlives `scope`, which ends the local handles on return.
  m_Installed.Reset(isolate, object);
  return 1;
}

void Jx_JSObject::TearDown() {
  if (m_Template) m_Template->TearDown();
}

v8::Local<v8::Object> Jx_JSObject::GetInstalledObject(v8::Isolate* isolate) const {
  if (m_Installed.IsEmpty()) return {};
  return m_Installed.Get(isolate);
}
