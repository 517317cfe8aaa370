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

#include "basic/jx_scriptutil.h"

#include <memory>
#include <optional>

class JxTestIsolate {
 public:
  JxTestIsolate() : m_Platform(v8::platform::NewDefaultPlatform()) {
    v8::V8::InitializePlatform(m_Platform.get());
    m_Started = v8::V8::Initialize();
    if (m_Started) Jx_ScriptUtil::MarkEngineStarted();
    m_Allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = m_Allocator.get();
    m_Isolate = v8::Isolate::New(params);
  }
  ~JxTestIsolate() {
    m_Isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
  }
  JxTestIsolate(const JxTestIsolate&) = delete;
  JxTestIsolate& operator=(const JxTestIsolate&) = delete;

  // False when V8 did not start.
  bool Started() const { return m_Started; }
  v8::Isolate* Get() const { return m_Isolate; }

 private:
  std::unique_ptr<v8::Platform> m_Platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> m_Allocator;
  bool m_Started = false;
  v8::Isolate* m_Isolate = nullptr;
};

// A suite whose tests share one engine, started before the first test and
// shut down after the last. A suite that needs more set up first defines
// its own SetUpTestSuite and calls this one last.
class JxTestEngineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    m_Engine = new JxTestIsolate;
    m_Isolate = m_Engine->Get();
    ASSERT_TRUE(m_Engine->Started());
  }
  static void TearDownTestSuite() {
    delete m_Engine;
    m_Engine = nullptr;
    m_Isolate = nullptr;
  }

  static inline JxTestIsolate* m_Engine = nullptr;
  static inline v8::Isolate* m_Isolate = nullptr;
};

// ... whose tests each run inside the engine, a handle scope and a fresh
// context, entered at set-up and left at tear-down.
class JxTestScriptSuite : public JxTestEngineSuite {
 protected:
  // Enters the engine and opens the handle scope; EnterContext follows,
  // after what needs the scope (a template of the context's globals).
  void EnterIsolate() {
    m_Isolate->Enter();
    m_Scope.emplace(m_Isolate);
  }
  // Makes and enters the context, with the globals of `global` if given.
  void EnterContext(v8::Local<v8::ObjectTemplate> global = {}) {
    m_Context = v8::Context::New(m_Isolate, nullptr, global);
    m_Context->Enter();
  }
  // Leaves what the two above entered.
  void LeaveScript() {
    m_Context->Exit();
    m_Scope.reset();
    m_Isolate->Exit();
  }

  // Runs a script in the context; its value.
  v8::Local<v8::Value> Run(const char* source) {
    v8::Local<v8::String> text = v8::String::NewFromUtf8(m_Isolate, source).ToLocalChecked();
    return v8::Script::Compile(m_Context, text).ToLocalChecked()->Run(m_Context).ToLocalChecked();
  }

  std::optional<v8::HandleScope> m_Scope;
  v8::Local<v8::Context> m_Context;
};

#endif  // TESTS_COMMON_TEST_ISOLATE_H
