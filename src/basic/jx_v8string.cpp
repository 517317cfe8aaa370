// Script strings from UTF-16 text.
#include <v8.h>

#include "basic/jx_xstring.h"

v8::Local<v8::String> Jx_XString::ToV8String(v8::Isolate* isolate) const {
  v8::Local<v8::String> result;
  if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(GetData()), v8::NewStringType::kNormal,
                                  GetLength())
           .ToLocal(&result))
    return v8::String::Empty(isolate);  // longer than the engine takes
  return result;
}

// REQUIRES: the calling thread has entered an isolate.
v8::Local<v8::String> ToV8String(const char16_t* text) { return ToV8String(text, -1); }

v8::Local<v8::String> ToV8String(const char16_t* text, int length) {
  Jx_XString s = text ? Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(text, length)) : Jx_XString();
  return s.ToV8String(v8::Isolate::GetCurrent());
}
