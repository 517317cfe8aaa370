// The script engine of the host with the framework's two plug-ins bound by
// name, as start-up binds them, and the object "drovana" installed in the
// global context; once per test program.
#ifndef TESTS_BINDINGS_FRAMEWORK_FIXTURE_H
#define TESTS_BINDINGS_FRAMEWORK_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "basic/jx_scriptutil.h"
#include "host/engine_fixture.h"
#include "host/jx_templateregistry.h"
#include "port/jx_port_folders.h"

namespace framework_fixture {

// 1 when both plug-ins were bound and their templates installed.
inline int Framework() {
  static const int bound = [] {
    Jx_PlatformGlobal* platform = engine_fixture::Platform();
    Jx_XString folder;
    JxPortGetExecutableFolder(folder);
    // Binds both plug-in libraries; its answer is 0 here because no bootstrap
    // lists framework modules to load after them, so the templates below tell.
    platform->LoadPluginLibraries(Jx_XString(), folder);
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    return platform->GetTemplateRegistry().InstallTemplates(isolate->GetCurrentContext()->Global());
  }();
  return bound;
}

// The script's value as text; "threw" when it threw.
inline std::string Script(const std::u16string& text) {
  std::string value;
  if (engine_fixture::RunText(text.c_str(), &value) != JX_SCRIPT_OK) return "threw";
  return value;
}

// Gives the window (anything with SetWindowScriptObject) the global
// script object of that name as its receiver.
template <class Window>
void BindWindowObject(Window* window, const char16_t* global) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> object = context->Global()->Get(context, Jx_XString(global).ToV8String(isolate)).ToLocalChecked();
  window->SetWindowScriptObject(object.As<v8::Object>());
}

}  // namespace framework_fixture

#endif  // TESTS_BINDINGS_FRAMEWORK_FIXTURE_H
