// One platform object with a running script engine for a whole test
// program, set up the way the start-up sequence leaves it: the global
// context entered, the platform object in the global prototype's internal
// field 0 and the uncaught-exception listener installed. The user folders
// point into a fresh temporary folder, so the start-error log lands there.
// After the last test the engine is shut down and the object released.
#ifndef TESTS_HOST_ENGINE_FIXTURE_H
#define TESTS_HOST_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8-profiler.h>
#include <v8.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "basic/jx_scriptcontext.h"
#include "common/test_home.h"
#include "host/jx_platformglobal.h"
#include "host/jx_templateregistry.h"

namespace engine_fixture {

inline std::string& HomeFolder() {
  static std::string home;
  return home;
}

inline Jx_PlatformGlobal*& Slot() {
  static Jx_PlatformGlobal* platform = nullptr;
  return platform;
}

// REQUIRES: called on the main thread before any other use of the engine.
inline Jx_PlatformGlobal* Platform() {
  static Jx_PlatformGlobal* platform = Slot() = [] {
    HomeFolder() = JxTestUseTempHome("engine_test_", JxTestXdg::kAtHome);
    setenv("XDG_RUNTIME_DIR", HomeFolder().c_str(), 1);
    auto* p = new Jx_PlatformGlobal;
    Jx_Object::AddRef(p);  // the launcher's reference
    p->SetScriptHeapLimit(64);
    if (p->InitializeScriptContext(0) != 0) return p;
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = p->GetScriptContext().GetLocalContext();
    context->Global()->GetPrototype().As<v8::Object>()->SetAlignedPointerInInternalField(0, p);
    isolate->AddMessageListener(Jx_PlatformGlobal::ScriptUncaughtExceptionListener);
    isolate->SetCaptureStackTraceForUncaughtExceptions(true, 10, v8::StackTrace::kDetailed);
    return p;
  }();
  return platform;
}

// What the platform object's shutdown will do, in the order it must.
class EngineEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    Jx_PlatformGlobal* p = Slot();
    if (!p || !p->GetIsolate()) return;
    v8::Isolate* isolate = p->GetIsolate();
    p->GetTemplateRegistry().TearDownAll();
    p->GetScriptContext().DestroyContext();
    if (p->m_pCpuProfiler) p->m_pCpuProfiler->Dispose();
    p->m_pCpuProfiler = nullptr;
    isolate->Exit();
    isolate->Dispose();
    p->m_pIsolate = nullptr;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    delete p->m_pScriptPlatform;
    p->m_pScriptPlatform = nullptr;
    Jx_Object::Release(p);
    Slot() = nullptr;
  }
};
inline const bool kEngineEnvironment = (::testing::AddGlobalTestEnvironment(new EngineEnvironment), true);

inline std::string StartErrorLog() {
  std::ifstream in(HomeFolder() + "/Kwendorf/Drovana N/21/drovana_startError.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a script in the global context; its value as UTF-8 text in *out.
inline int RunText(const char16_t* text, std::string* out = nullptr, const char16_t* url = u"test.js") {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> result;
  int code = Platform()->RunScript(url, text, result);
  if (out) {
    out->clear();
    if (!result.IsEmpty()) *out = *v8::String::Utf8Value(isolate, result);
  }
  return code;
}

}  // namespace engine_fixture

#endif  // TESTS_HOST_ENGINE_FIXTURE_H
