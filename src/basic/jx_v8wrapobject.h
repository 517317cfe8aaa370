// The base of native objects wrapped for script.
//
// A wrapped object is a script object whose internal field 0 holds the
// native object and field 1 a tag of this class. The wrappers of an isolate
// share one template, kept through the isolate's data slot 3, which other
// code leaves alone. The script object owns it: wrapping takes one reference,
// which is dropped after the engine has collected the script object. Native
// code never frees an object it handed to one of the Make calls. Grouped
// wrappers (below) own nothing and hold their group's object in field 2.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script.
#ifndef JX_V8WRAPOBJECT_H
#define JX_V8WRAPOBJECT_H

#include <v8.h>

#include <cstdint>

#include "basic/jx_object.h"

class Jx_V8WrapObject : public Jx_Object {
 public:
  Jx_V8WrapObject() = default;
  Jx_V8WrapObject(const Jx_V8WrapObject&) = delete;
  Jx_V8WrapObject& operator=(const Jx_V8WrapObject&) = delete;
  ~Jx_V8WrapObject() override;

  // A new script object in the current context carrying `object`. Empty
  // when object is null or the script object cannot be made; an object that
  // nobody else holds is then destroyed, as the call took it over.
  static v8::Local<v8::Object> MakeWrapObject(v8::Isolate* isolate, Jx_V8WrapObject* object);
  // Wraps the object and sets it as the call's result (undefined on failure).
  static void MakeWrapObjectToReturn(const v8::FunctionCallbackInfo<v8::Value>& info, Jx_V8WrapObject* object);
  // Wraps the object and stores it at `index` of `array`. 1, or 0 on failure.
  static int MakeWrapObjectToArray(v8::Isolate* isolate, v8::Local<v8::Array> array, uint32_t index,
                                   Jx_V8WrapObject* object);
  // Wrappers in groups, for native objects that script receives in large
  // numbers: each member script object carries its native object as any
  // wrapper does, but takes no reference and gets no weak handle of its
  // own; it holds its group's object alive instead, and only that object
  // is watched. The caller keeps each member's native object alive until
  // the group object is collected (a weak handle of its own on it).
  // The family's tag (an aligned address of its own) marks every member,
  // so that the family reads members back without a class check
  // (FromGroupMember); FromValue takes no member.
  static v8::Local<v8::Object> NewWrapGroup(v8::Isolate* isolate, const void* familyTag);
  // A new member script object carrying `object`; empty on failure, which
  // leaves `object` untouched.
  static v8::Local<v8::Object> MakeGroupedWrapObject(v8::Isolate* isolate, v8::Local<v8::Object> group,
                                                     Jx_V8WrapObject* object);
  // The native object of a wrapped script value; null for any other value,
  // objects of other templates with internal fields included.
  static Jx_V8WrapObject* FromValue(v8::Local<v8::Value> value);
  // The same for a family whose groups carry `familyTag`: a member's native
  // object (set `member`), or a plain wrapper's, or null.
  static Jx_V8WrapObject* FromGroupMember(v8::Local<v8::Value> value, const void* familyTag, bool& member);

  // Script values that a native object's wrapper keeps for it (a receiver
  // and callbacks), under a private property named `key` that script never
  // sees: the collector traces them with the wrapper, so callbacks that
  // refer back to whatever holds the wrapper make no cycle through native
  // code. Empty values are kept as undefined. False when they could not be
  // kept.
  static bool KeepScriptValues(v8::Isolate* isolate, v8::Local<v8::Object> wrapper, const char* key,
                               v8::Local<v8::Value>* values, int count);
  // Value `index` of those kept on `wrapper`; empty when none.
  static v8::Local<v8::Value> KeptScriptValue(v8::Isolate* isolate, v8::Local<v8::Object> wrapper, const char* key,
                                              uint32_t index);

 protected:
  // The object's first script object while the engine keeps it; empty
  // otherwise.
  v8::Local<v8::Object> GetWrapper(v8::Isolate* isolate) const {
    return m_Wrapper.IsEmpty() ? v8::Local<v8::Object>() : m_Wrapper.Get(isolate);
  }

 private:
  static void OnCollectedObject(const v8::WeakCallbackInfo<Jx_V8WrapObject>& info);

  // The weak handle of the object's first script object, kept here so that
  // wrapping needs no record of its own; a second script object made while
  // the first lives gets a record.
  v8::Global<v8::Object> m_Wrapper;
};

#endif  // JX_V8WRAPOBJECT_H
