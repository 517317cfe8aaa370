// One script engine for a whole test program, with a context entered for
// each test of a ScriptTest fixture, and helpers that give nodes script
// elements.
#ifndef TESTS_SCENEGRAPH_SCRIPT_ENGINE_H
#define TESTS_SCENEGRAPH_SCRIPT_ENGINE_H

#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>

#include "basic/jx_scriptutil.h"
#include "scenegraph/jx_sgnode.h"

namespace script_engine {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_Platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(m_Platform.get());
    v8::V8::Initialize();
    Jx_ScriptUtil::MarkEngineStarted();
    m_Allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = m_Allocator.get();
    Isolate() = v8::Isolate::New(params);
  }
  void TearDown() override {
    Isolate()->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
  }
  static v8::Isolate*& Isolate() {
    static v8::Isolate* isolate = nullptr;
    return isolate;
  }

 private:
  std::unique_ptr<v8::Platform> m_Platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> m_Allocator;
};
inline const bool kEnvironment = (::testing::AddGlobalTestEnvironment(new Environment), true);

// Enters the isolate and a fresh context around each test.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pIsolate = Environment::Isolate();
    m_pIsolate->Enter();
    v8::HandleScope scope(m_pIsolate);
    v8::Local<v8::Context> context = v8::Context::New(m_pIsolate);
    context->Enter();
    m_Context.Reset(m_pIsolate, context);
  }
  void TearDown() override {
    {
      v8::HandleScope scope(m_pIsolate);
      m_Context.Get(m_pIsolate)->Exit();
    }
    m_Context.Reset();
    m_pIsolate->Exit();
  }
  // Gives the node a new script object of its own.
  v8::Local<v8::Object> Give(Jx_SGNode* node) {
    v8::EscapableHandleScope scope(m_pIsolate);
    v8::Local<v8::Object> object = v8::Object::New(m_pIsolate);
    node->SetScriptElement(m_pIsolate, object);
    return scope.Escape(object);
  }

  v8::Isolate* m_pIsolate = nullptr;
  v8::Global<v8::Context> m_Context;
};

}  // namespace script_engine

#endif  // TESTS_SCENEGRAPH_SCRIPT_ENGINE_H
