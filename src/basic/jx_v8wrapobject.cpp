// Native objects wrapped for script.
#include "basic/jx_v8wrapobject.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "memalloc/jx_memalloc.h"

namespace {

// What the engine's weak callback needs: the handle to reset and the
// reference to drop. Lives until the script object is collected.
struct WrapHolder {
  v8::Global<v8::Object> handle;
  Jx_V8WrapObject* object;
};

void FreeHolder(WrapHolder* holder) {
  holder->~WrapHolder();
  _JxMemFree(holder);
}

// Second pass: the native destructor may use the engine again (dispose its
// own handles), which the first pass forbids.
void ReleaseWrapped(const v8::WeakCallbackInfo<WrapHolder>& info) {
  WrapHolder* holder = info.GetParameter();
  Jx_Object::Release(holder->object);
  FreeHolder(holder);
}

void OnCollected(const v8::WeakCallbackInfo<WrapHolder>& info) {
  info.GetParameter()->handle.Reset();
  info.SetSecondPassCallback(ReleaseWrapped);
}

void ReleaseObject(const v8::WeakCallbackInfo<Jx_V8WrapObject>& info) { Jx_Object::Release(info.GetParameter()); }

// Field 1 of every wrapper holds this address, so that objects of other
// templates, whose first field holds something else, are never taken for
// wrapped native objects.
// Aligned: the engine keeps only pointers whose lowest bit is clear.
alignas(8) const char kWrapTag = 0;
void* WrapTag() { return const_cast<char*>(&kWrapTag); }

// The wrapper template of an isolate, made once: the engine keeps every
// template it has instantiated for as long as the isolate lives, so a
// template per wrap would never be given back. The isolate's data slot
// kWrapTemplateSlot leads to its entry; an isolate made after the table is
// full gets a template per wrap, as nothing else can hold one.
// (The local-database functions keep their argument memory in slot 2.)
const uint32_t kWrapTemplateSlot = 3;
struct TemplateEntry {
  v8::Eternal<v8::ObjectTemplate> templ;
  v8::Eternal<v8::ObjectTemplate> grouped;
};
TemplateEntry g_templates[8];
std::atomic<int> g_templateCount{0};

// Grouped wrappers have a third field, which holds their group's object.
constexpr int kPlainFields = 2;
constexpr int kGroupedFields = 3;

v8::Local<v8::ObjectTemplate> NewWrapTemplate(v8::Isolate* isolate, int fields) {
  v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
  templ->SetInternalFieldCount(fields);
  return templ;
}

v8::Local<v8::ObjectTemplate> WrapTemplate(v8::Isolate* isolate, bool grouped = false) {
  const int fields = grouped ? kGroupedFields : kPlainFields;
  if (kWrapTemplateSlot >= v8::Isolate::GetNumberOfDataSlots()) return NewWrapTemplate(isolate, fields);
  auto* entry = static_cast<TemplateEntry*>(isolate->GetData(kWrapTemplateSlot));
  if (!entry) {
    const int index = g_templateCount.fetch_add(1);
    if (index >= static_cast<int>(sizeof(g_templates) / sizeof(g_templates[0]))) return NewWrapTemplate(isolate, fields);
    entry = &g_templates[index];
    entry->templ.Set(isolate, NewWrapTemplate(isolate, kPlainFields));
    entry->grouped.Set(isolate, NewWrapTemplate(isolate, kGroupedFields));
    isolate->SetData(kWrapTemplateSlot, entry);
  }
  return grouped ? entry->grouped.Get(isolate) : entry->templ.Get(isolate);
}

// Drops the reference that a failed wrap took over.
v8::Local<v8::Object> Refuse(Jx_V8WrapObject* object) {
  Jx_Object::AddRef(object);
  Jx_Object::Release(object);
  return {};
}

}  // namespace

Jx_V8WrapObject::~Jx_V8WrapObject() = default;

// First pass: only the handle may be touched; the reference goes in the
// second, where the native destructor may use the engine again. The
// handle is free again at once for a later script object of the object.
void Jx_V8WrapObject::OnCollectedObject(const v8::WeakCallbackInfo<Jx_V8WrapObject>& info) {
  info.GetParameter()->m_Wrapper.Reset();
  info.SetSecondPassCallback(ReleaseObject);
}

v8::Local<v8::Object> Jx_V8WrapObject::MakeWrapObject(v8::Isolate* isolate, Jx_V8WrapObject* object) {
  if (!object) return {};
  if (!isolate) return Refuse(object);
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return Refuse(object);
  v8::Local<v8::ObjectTemplate> templ = WrapTemplate(isolate);
  v8::Local<v8::Object> wrapper;
  if (!templ->NewInstance(context).ToLocal(&wrapper)) return Refuse(object);
  if (object->m_Wrapper.IsEmpty()) {
    object->m_Wrapper.Reset(isolate, wrapper);
    object->m_Wrapper.SetWeak(object, OnCollectedObject, v8::WeakCallbackType::kParameter);
  } else {
    void* block = _JxMemAlloc(sizeof(WrapHolder));
    if (!block) return Refuse(object);
    auto* holder = new (block) WrapHolder{v8::Global<v8::Object>(isolate, wrapper), object};
    holder->handle.SetWeak(holder, OnCollected, v8::WeakCallbackType::kParameter);
  }
  Jx_Object::AddRef(object);
  // Both fields in one call, field 0 first (FromValue relies on the order).
  int fields[2] = {0, 1};
  void* values[2] = {object, WrapTag()};
  wrapper->SetAlignedPointerInInternalFields(2, fields, values);
  return scope.Escape(wrapper);
}

void Jx_V8WrapObject::MakeWrapObjectToReturn(const v8::FunctionCallbackInfo<v8::Value>& info,
                                             Jx_V8WrapObject* object) {
  v8::Local<v8::Object> wrapper = MakeWrapObject(info.GetIsolate(), object);
  if (wrapper.IsEmpty())
    info.GetReturnValue().SetUndefined();
  else
    info.GetReturnValue().Set(wrapper);
}

int Jx_V8WrapObject::MakeWrapObjectToArray(v8::Isolate* isolate, v8::Local<v8::Array> array, uint32_t index,
                                           Jx_V8WrapObject* object) {
  if (array.IsEmpty()) {
    Refuse(object);
    return 0;
  }
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper = MakeWrapObject(isolate, object);
  if (wrapper.IsEmpty()) return 0;
  return array->Set(isolate->GetCurrentContext(), index, wrapper).FromMaybe(false) ? 1 : 0;
}

v8::Local<v8::Object> Jx_V8WrapObject::NewWrapGroup(v8::Isolate* isolate, const void* familyTag) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return {};
  v8::Local<v8::Object> group;
  if (!WrapTemplate(isolate, true)->NewInstance(context).ToLocal(&group)) return {};
  // The group is the pattern its members are copied from: no native
  // object, the family's tag, and itself as the group every copy holds on
  // to.
  int fields[2] = {0, 1};
  void* values[2] = {nullptr, const_cast<void*>(familyTag)};
  group->SetAlignedPointerInInternalFields(2, fields, values);
  group->SetInternalField(2, group);
  return scope.Escape(group);
}

v8::Local<v8::Object> Jx_V8WrapObject::MakeGroupedWrapObject(v8::Isolate*, v8::Local<v8::Object> group,
                                                             Jx_V8WrapObject* object) {
  // Made in the caller's handle scope: callers make many in a row.
  if (!object || group.IsEmpty()) return {};
  v8::Local<v8::Object> wrapper = group->Clone();
  if (wrapper.IsEmpty()) return {};
  wrapper->SetAlignedPointerInInternalField(0, object);
  return wrapper;
}

namespace {

// Field 1 of a wrapped object: a wrapper's tag or a group family's; null
// for any other value. The tag is read in place, without a handle: a field
// that was never set or holds a script value holds a tagged reference,
// whose lowest bit is set, so it never equals an aligned tag.
void* TagOf(v8::Local<v8::Value> value) {
  if (value.IsEmpty() || !value->IsObject()) return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  if (object->InternalFieldCount() < 2) return nullptr;
  return object->GetAlignedPointerFromInternalField(1);
}

// Field 0 of an object TagOf accepted. A wrapper whose native object was
// taken away holds undefined there: a tagged reference again, told from the
// aligned pointer the same way.
Jx_V8WrapObject* NativeOf(v8::Local<v8::Value> value) {
  void* native = value.As<v8::Object>()->GetAlignedPointerFromInternalField(0);
  if (reinterpret_cast<uintptr_t>(native) & 1) return nullptr;
  return static_cast<Jx_V8WrapObject*>(native);
}

}  // namespace

Jx_V8WrapObject* Jx_V8WrapObject::FromValue(v8::Local<v8::Value> value) {
  return TagOf(value) == WrapTag() ? NativeOf(value) : nullptr;
}

Jx_V8WrapObject* Jx_V8WrapObject::FromGroupMember(v8::Local<v8::Value> value, const void* familyTag, bool& member) {
  void* tag = TagOf(value);
  member = tag && tag == familyTag;
  return member || tag == WrapTag() ? NativeOf(value) : nullptr;
}

namespace {

v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, const char* key) {
  return v8::Private::ForApi(isolate, v8::String::NewFromUtf8(isolate, key).ToLocalChecked());
}

}  // namespace

bool Jx_V8WrapObject::KeepScriptValues(v8::Isolate* isolate, v8::Local<v8::Object> wrapper, const char* key,
                                       v8::Local<v8::Value>* values, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i].IsEmpty()) values[i] = v8::Undefined(isolate);
  v8::Local<v8::Context> context;
  if (wrapper.IsEmpty() || !wrapper->GetCreationContext().ToLocal(&context)) return false;
  return wrapper->SetPrivate(context, PrivateKey(isolate, key), v8::Array::New(isolate, values, count))
      .FromMaybe(false);
}

v8::Local<v8::Value> Jx_V8WrapObject::KeptScriptValue(v8::Isolate* isolate, v8::Local<v8::Object> wrapper,
                                                      const char* key, uint32_t index) {
  v8::Local<v8::Context> context;
  v8::Local<v8::Value> items, item;
  if (wrapper.IsEmpty() || !wrapper->GetCreationContext().ToLocal(&context)) return {};
  if (!wrapper->GetPrivate(context, PrivateKey(isolate, key)).ToLocal(&items) || !items->IsArray()) return {};
  if (!items.As<v8::Array>()->Get(context, index).ToLocal(&item)) return {};
  return item;
}
