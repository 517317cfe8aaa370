// Shared libraries through the dynamic linker.
#include "port/jx_port_module.h"

#include <dlfcn.h>

#include <string>

#include "basic/jx_xstring.h"

namespace {

thread_local std::string t_lastError;

void KeepError() {
  const char* text = dlerror();
  t_lastError = text ? text : "";
}

}  // namespace

JX_HMODULE JxPortLoadModule(const Jx_XString& path) {
  if (path.IsEmpty()) {
    t_lastError = "empty module path";
    return nullptr;
  }
  void* module = dlopen(path.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) KeepError();
  return module;
}

void* JxPortGetProcAddress(JX_HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

int JxPortFreeModule(JX_HMODULE module) {
  if (!module) return -1;
  if (dlclose(module) != 0) {
    KeepError();
    return -1;
  }
  return 0;
}

void JxPortGetModuleError(Jx_XString& out) { out = Jx_XString::FromUtf8(t_lastError); }
