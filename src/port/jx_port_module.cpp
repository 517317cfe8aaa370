// Shared libraries through the dynamic linker.
//
// A module handle is the address the library's image starts at, as the
// resource functions name modules, so that one handle serves both: what
// JxPortLoadModule returns can be handed to JxPortLoadString, and what
// JxPortModuleOf finds for a loaded library can be handed to
// JxPortGetProcAddress. The dynamic linker's own handles stay in a table here.
#include "port/jx_port_module.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <string>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

namespace {

struct Loaded {
  void* dl = nullptr;
  int refs = 0;
};

thread_local std::string t_moduleLastError;
thread_local int t_lastCode = 0;

Jx_Mutex g_Lock;
std::map<JX_HMODULE, Loaded>& ModuleTable() JX_REQUIRES(g_Lock) {
  static auto* table = new std::map<JX_HMODULE, Loaded>();  // outlives static destructors of plug-ins
  return *table;
}

void KeepError(int code = 126) {
  const char* text = dlerror();
  t_moduleLastError = text ? text : "";
  t_lastCode = code;
  // A file that is no library of this machine.
  for (const char* sign : {"invalid ELF header", "file too short", "wrong ELF class", "ELF file"})
    if (t_moduleLastError.find(sign) != std::string::npos) t_lastCode = 193;
}

// The start of the image behind a handle of the dynamic linker.
JX_HMODULE ImageBase(void* dl) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  Dl_info info{};
  if (!dladdr(map->l_ld, &info) || !info.dli_fbase) return nullptr;
  return static_cast<JX_HMODULE>(info.dli_fbase);
}

}  // namespace

JX_HMODULE JxPortLoadModule(const Jx_XString& path) {
  if (path.IsEmpty()) {
    t_moduleLastError = "empty module path";
    return nullptr;
  }
  void* dl = dlopen(path.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    KeepError();
    return nullptr;
  }
  t_lastCode = 0;
  JX_HMODULE base = ImageBase(dl);
  if (!base) {
    t_moduleLastError = "the loaded library has no image address";
    dlclose(dl);
    return nullptr;
  }
  Jx_MutexLock hold(g_Lock);
  Loaded& entry = ModuleTable()[base];
  entry.dl = dl;
  ++entry.refs;
  return base;
}

void* JxPortGetProcAddress(JX_HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  void* dl = nullptr;
  {
    Jx_MutexLock hold(g_Lock);
    auto it = ModuleTable().find(module);
    if (it != ModuleTable().end()) dl = it->second.dl;
  }
  if (dl) {
    dlerror();
    void* symbol = dlsym(dl, name);
    if (symbol) {
      t_lastCode = 0;
    } else {
      KeepError(127);
    }
    return symbol;
  }
  // A library loaded by someone else (or the program itself): find it by its
  // file without loading it a second time.
  Dl_info info{};
  if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname) return nullptr;
  void* other = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (!other) other = dlopen(nullptr, RTLD_NOW);  // the program's own image has no loadable name
  if (!other) return nullptr;
  void* symbol = dlsym(other, name);
  dlclose(other);
  return symbol;
}

int JxPortFreeModule(JX_HMODULE module) {
  if (!module) return -1;
  void* dl = nullptr;
  {
    Jx_MutexLock hold(g_Lock);
    auto it = ModuleTable().find(module);
    if (it == ModuleTable().end()) {
      t_moduleLastError = "not a module loaded by JxPortLoadModule";
      return -1;
    }
    dl = it->second.dl;
    if (--it->second.refs == 0) ModuleTable().erase(it);
  }
  if (dlclose(dl) != 0) {
    KeepError();
    return -1;
  }
  return 0;
}

void JxPortGetModuleError(Jx_XString& out) { out = Jx_XString::FromUtf8(t_moduleLastError); }

int JxPortGetModuleErrorCode() { return t_lastCode; }
