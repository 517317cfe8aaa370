// The embedded engine starts, runs a script and calls back into native code.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <string>

#include "common/test_isolate.h"

namespace {

// Adds up its arguments as numbers, counting one whose conversion yields nothing as 0. The result
// is a double, but 40 + 1.5 + 0.5 prints as "42" because script numbers show no empty fraction.
void NativeAdd(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  double sum = 0;
  for (int i = 0; i < info.Length(); ++i) sum += info[i]->NumberValue(context).FromMaybe(0);
  info.GetReturnValue().Set(v8::Number::New(isolate, sum));
}

TEST(V8Engine, RunsScriptThatCallsNative) {
  JxTestIsolate engine;
  ASSERT_TRUE(engine.Started());
  v8::Isolate* isolate = engine.Get();
  // Under the default policy the reaction would already run when the script returns, and the first
  // check of r below would see 5.
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  {
    // These scopes end with the block, before the engine declared outside it is destroyed.
    v8::Isolate::Scope isolateScope(isolate);
    v8::HandleScope handles(isolate);
    v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
    // Must precede Context::New, which builds the global object from this template.
    global->Set(isolate, "nativeAdd", v8::FunctionTemplate::New(isolate, NativeAdd));
    v8::Local<v8::Context> context = v8::Context::New(isolate, nullptr, global);
    v8::Context::Scope contextScope(context);

    // The last expression is the script's result. The accented letter takes two bytes in UTF-8, so
    // a length of 1 shows the source was decoded.
    const char* text = "let r = 0; Promise.resolve(5).then(v => { r = v; });"
                       "nativeAdd(40, 1.5, 0.5) + ':' + 'é'.length";
    v8::Local<v8::String> source = v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
    v8::Local<v8::Script> script = v8::Script::Compile(context, source).ToLocalChecked();
    v8::Local<v8::Value> result = script->Run(context).ToLocalChecked();
    v8::String::Utf8Value utf8(isolate, result);
    EXPECT_EQ(std::string(*utf8), "42:1");

    // Promise reactions wait for an explicit microtask checkpoint.
    auto r = [&] {
      v8::Local<v8::Script> s =
          v8::Script::Compile(context, v8::String::NewFromUtf8Literal(isolate, "r")).ToLocalChecked();
      return s->Run(context).ToLocalChecked()->Int32Value(context).FromJust();
    };
    EXPECT_EQ(r(), 0);
    isolate->PerformMicrotaskCheckpoint();
    EXPECT_EQ(r(), 5);
  }
}

}  // namespace
