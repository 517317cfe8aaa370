// How every native function of the script object reads its arguments.
//
// An index at or beyond the argument count reads as undefined. Handles go
// through the engine's unsigned 32-bit conversion, numbers through its
// signed one, flags through the truth conversion and texts through
// Jx_XString::Set. A conversion that throws (a symbol, an object whose
// valueOf throws) answers false: the caller then returns undefined and
// changes nothing. A number conversion leaves the engine's exception
// pending for script; a text conversion drops it (Jx_XString::Set).
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_NATIVEARGS_H
#define JX_NATIVEARGS_H

#include <v8.h>

#include <cstdint>
#include <vector>

#include "basic/jx_xstring.h"

using Jx_NativeCall = v8::FunctionCallbackInfo<v8::Value>;
using Jx_NativeFunction = void (*)(const Jx_NativeCall& info);

inline bool JxArgUint32(const Jx_NativeCall& info, int index, uint32_t& out) {
  v8::Maybe<uint32_t> value = info[index]->Uint32Value(info.GetIsolate()->GetCurrentContext());
  out = value.FromMaybe(0);
  return value.IsJust();
}

inline bool JxArgInt32(const Jx_NativeCall& info, int index, int32_t& out) {
  v8::Maybe<int32_t> value = info[index]->Int32Value(info.GetIsolate()->GetCurrentContext());
  out = value.FromMaybe(0);
  return value.IsJust();
}

inline bool JxArgBool(const Jx_NativeCall& info, int index) { return info[index]->BooleanValue(info.GetIsolate()); }

inline bool JxArgText(const Jx_NativeCall& info, int index, Jx_XString& out) { return out.Set(info[index]) != 0; }

// The text of the argument; empty when it does not convert.
inline Jx_XString JxArgTextOf(const Jx_NativeCall& info, int index) {
  Jx_XString text;
  JxArgText(info, index, text);
  return text;
}

class Jx_Window;
class Jx_PlatformGlobal;

// The window of a handle, or null for a handle no window has.
Jx_Window* JxWindowOfHandle(uint32_t handle);
// The window whose handle the argument holds, or null.
Jx_Window* JxArgWindow(const Jx_NativeCall& info, int index);

// The platform global of the calling script's context.
Jx_PlatformGlobal* JxNativeHost();

// Answers a text (the empty text when it is longer than the engine takes).
inline void JxReturnText(const Jx_NativeCall& info, const Jx_XString& text) {
  info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

// One registration row: a script name and its native function. A row
// without a function leaves the name off the object, so script sees
// undefined.
struct Jx_NativeFunctionRow {
  const char16_t* name;
  Jx_NativeFunction function;
};

// The native functions of one object template, gathered from the tables of
// its families and then set on it at once. The engine lists a template's
// lazily made properties last-set first, so the list sets them back to
// front: script enumerates the names in the order they were added.
class Jx_NativeFunctionList {
 public:
  // Adds every row that has a function, after the rows added before.
  void Add(const Jx_NativeFunctionRow* rows, int count);
  // Sets the rows on the template (no property attributes); each object
  // made from it gets a function with the engine's defaults and the row's
  // name the first time script reads the name. The rows must outlive every
  // such object. The number of names set.
  int Register(v8::Local<v8::ObjectTemplate> templ) const;

 private:
  std::vector<const Jx_NativeFunctionRow*> m_Rows;
};

// The body of the names that accept anything and do nothing.
void JxNativeNoEffect(const Jx_NativeCall& info);

#endif  // JX_NATIVEARGS_H
