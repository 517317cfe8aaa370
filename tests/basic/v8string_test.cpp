// Script strings made from UTF-16 text.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_isolate.h"

namespace {

std::u16string Read(v8::Isolate* isolate, v8::Local<v8::String> s) {
  std::u16string out(static_cast<size_t>(s->Length()), u'\0');
  s->Write(isolate, reinterpret_cast<uint16_t*>(out.data()), 0, s->Length(), v8::String::NO_NULL_TERMINATION);
  return out;
}

TEST(V8StringTest, TextHandlesAndEmptyValues) {
  JxTestIsolate engine;
  ASSERT_TRUE(engine.Started());
  v8::Isolate* isolate = engine.Get();
  {
    v8::Isolate::Scope isolateScope(isolate);
    v8::HandleScope handles(isolate);
    const char16_t text[] = {u'a', 0, u'\u00e9', 0xD83D, 0xDE00, 0};  // an inner zero and a pair
    EXPECT_EQ(Read(isolate, Jx_XString(text, 5).ToV8String(isolate)), std::u16string(text, 5));
    EXPECT_EQ(Read(isolate, ToV8String(u"hello")), u"hello");
    EXPECT_EQ(Read(isolate, ToV8String(u"hello", 2)), u"he");
    EXPECT_EQ(ToV8String(nullptr)->Length(), 0);
    EXPECT_EQ(Jx_XString().ToV8String(isolate)->Length(), 0);
  }
}

}  // namespace
