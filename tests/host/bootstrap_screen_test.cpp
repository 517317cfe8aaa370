// The screen script object that the chosen screen entry makes.
#include <gtest/gtest.h>
#include <v8.h>

#include "engine_fixture.h"
#include "host/jx_bootstrap.h"

namespace {

// Parses a two-screen bootstrap on the engine fixture's platform and reads the resulting script
// object back through V8. The parse comes first and must return 1000, because the object is built
// from the entry it chooses, here D; the handle scope keeps the V8 locals alive until the last
// check.
TEST(BootstrapScreenTest, ChosenScreenBecomesAScriptObject) {
  Jx_PlatformGlobal* p = engine_fixture::Platform();
  ASSERT_NE(p->GetIsolate(), nullptr);
  v8::Isolate* isolate = p->GetIsolate();
  v8::HandleScope scope(isolate);
  ASSERT_EQ(p->GetBootstrap()->ParseBootstrap(
                u"http://srv/b.json",
                u"{\"runtime\":{\"screen\":[{\"type\":\"mobile_large\",\"id\":\"M\",\"empty\":\"\",\"n\":1},"
                u"{\"type\":\"desktop\",\"id\":\"D\",\"width\":\"1280\"}],\"vadl\":[{}]}}"),
            1000);
  ASSERT_NE(p->GetScreenObject(), nullptr);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> screen = p->GetScreenObject()->Get(isolate);
  auto text = [&](const char* name) {
    v8::Local<v8::Value> value =
        screen->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked()).ToLocalChecked();
    return std::string(*v8::String::Utf8Value(isolate, value));
  };
  EXPECT_EQ(text("type"), "desktop");
  EXPECT_EQ(text("id"), "D");
  EXPECT_EQ(text("width"), "1280");
  // Three names, type, id and width: no member of the rejected entry M is carried over.
  EXPECT_EQ(screen->GetOwnPropertyNames(context).ToLocalChecked()->Length(), 3u);
}

}  // namespace
