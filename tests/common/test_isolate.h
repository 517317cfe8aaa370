// A bare script engine for one test: the platform, V8 and one isolate,
// started in the constructor and shut down, in the reverse order, in the
// destructor. V8 starts once per process, so a test program holds at most
// one at a time and no other engine. Below it, the fixtures of suites that
// share one such engine.
#ifndef TESTS_COMMON_TEST_ISOLATE_H
#define TESTS_COMMON_TEST_ISOLATE_H

#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <optional>

class JxTestIsolate {
 public:
  JxTestIsolate() : m_platform(v8::platform::NewDefaultPlatform()) {
    v8::V8::InitializePlatform(m_platform.get());
    m_started = v8::V8::Initialize();
    m_allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = m_allocator.get();
    m_isolate = v8::Isolate::New(params);
  }
  ~JxTestIsolate() {
    m_isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
  }
  JxTestIsolate(const JxTestIsolate&) = delete;
  JxTestIsolate& operator=(const JxTestIsolate&) = delete;

  // False when V8 did not start.
  bool Started() const { return m_started; }
  v8::Isolate* Get() const { return m_isolate; }

 private:
  std::unique_ptr<v8::Platform> m_platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> m_allocator;
  bool m_started = false;
  v8::Isolate* m_isolate = nullptr;
};

// A suite whose tests share one engine, started before the first test and
// shut down after the last. A suite that needs more set up first defines
// its own SetUpTestSuite and calls this one last.
class JxTestEngineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = new JxTestIsolate;
    isolate_ = engine_->Get();
    ASSERT_TRUE(engine_->Started());
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
    isolate_ = nullptr;
  }

  static inline JxTestIsolate* engine_ = nullptr;
  static inline v8::Isolate* isolate_ = nullptr;
};

// ... whose tests each run inside the engine, a handle scope and a fresh
// context, entered at set-up and left at tear-down.
class JxTestScriptSuite : public JxTestEngineSuite {
 protected:
  // Enters the engine and opens the handle scope; EnterContext follows,
  // after what needs the scope (a template of the context's globals).
  void EnterIsolate() {
    isolate_->Enter();
    scope_.emplace(isolate_);
  }
  // Makes and enters the context, with the globals of `global` if given.
  void EnterContext(v8::Local<v8::ObjectTemplate> global = {}) {
    context_ = v8::Context::New(isolate_, nullptr, global);
    context_->Enter();
  }
  // Leaves what the two above entered.
  void LeaveScript() {
    context_->Exit();
    scope_.reset();
    isolate_->Exit();
  }

  // Runs a script in the context; its value.
  v8::Local<v8::Value> Run(const char* source) {
    v8::Local<v8::String> text = v8::String::NewFromUtf8(isolate_, source).ToLocalChecked();
    return v8::Script::Compile(context_, text).ToLocalChecked()->Run(context_).ToLocalChecked();
  }

  std::optional<v8::HandleScope> scope_;
  v8::Local<v8::Context> context_;
};

#endif  // TESTS_COMMON_TEST_ISOLATE_H
