// An extension library built only for the extension tests. Its object has
// "name" ("test extension"). Initialisation fails while the environment
// variable JX_TEST_EXTENSION_FAIL is set; initialisation and shutdown are
// logged, one line each, to the file JX_TEST_EXTENSION_LOG names.
#include <v8.h>

#include <cstdio>
#include <cstdlib>

#include "host/jx_extensionrecord.h"

namespace {

void Log(const char* line) {
  const char* path = std::getenv("JX_TEST_EXTENSION_LOG");
  if (FILE* f = path ? std::fopen(path, "a") : nullptr) {
    std::fputs(line, f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

void Name(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(v8::String::NewFromUtf8Literal(info.GetIsolate(), "test extension"));
}

void Install(v8::Local<v8::ObjectTemplate>* objectTemplate) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  (*objectTemplate)->Set(isolate, "name", v8::FunctionTemplate::New(isolate, Name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ExtensionInitialize() {
  const bool fail = std::getenv("JX_TEST_EXTENSION_FAIL") != nullptr;
  Log(fail ? "init-failed" : "init");
  return fail ? 0x100 : 1;  // only the low byte counts
}

extern "C" __attribute__((visibility("default"))) void ExtensionEntryPoint(Jx_ExtensionRecord* record) {
  record->install = &Install;
}

extern "C" __attribute__((visibility("default"))) void ExtensionShutdown() { Log("shutdown"); }
