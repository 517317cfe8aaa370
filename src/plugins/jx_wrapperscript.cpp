// The wrapper object's script side: its event handlers, the attributes
// script sets, and the calls that reach the component's script object.
#include "plugins/jx_wrapperscript.h"

#include <v8.h>

#include "plugins/jx_pluginconvert.h"
#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_wrapperobject.h"

Jx_WrapperScript* Jx_WrapperScript::Of(Jx_WrapperObject* wrapper, bool create) {
  if (!wrapper) return nullptr;
  auto* side = static_cast<Jx_WrapperScript*>(wrapper->GetScriptSide());
  // An existing record is returned even for a destroyed wrapper; a new one is refused there.
  if (side || !create || wrapper->IsDestroyed()) return side;
  side = new Jx_WrapperScript();
  if (side) wrapper->SetScriptSide(side);  // the wrapper holds the one reference
  return side;
}

void Jx_WrapperObject::SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value) {
  if (m_bDestroyed) return;
  // With a component the value goes straight to it. Before that it is kept as a VARIANT, because a
  // v8::Local does not outlive its handle scope.
  if (m_pComponent) {
    m_pComponent->SetAttribute(name, value);
    return;
  }
  Jx_PendingAttribute attribute;
  attribute.m_strName = name;
  VariantInit(&attribute.m_Value);
  ConvertValueToVariant(value, &attribute.m_Value);
  // A negative answer means the list did not take the entry, so the converted value is cleared
  // here.
  if (m_PendingAttributes.Add(attribute) < 0) VariantClear(&attribute.m_Value);
}

v8::Local<v8::Value> Jx_WrapperObject::GetWrapperComponentHandle(v8::Isolate* isolate) {
  v8::Local<v8::Value> out = v8::Undefined(isolate);
  if (m_pComponent) m_pComponent->GetComponentHandle(out);
  // A component may leave an empty handle behind; script gets undefined instead.
  return out.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate)) : out;
}

void Jx_WrapperObject::CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Set first, so that a value the component returns replaces it.
  info.GetReturnValue().SetUndefined();
  if (m_pComponent) m_pComponent->CallMethod(info);
}
