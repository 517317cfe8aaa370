/*
 * Opens a shared library and hands each named symbol's address to its entry's assign function,
 * stopping at the first one missing.
 */
#include "port/jx_port_lazylib.h"

#include <dlfcn.h>

#include "basic/jx_debugmsg.h"

bool JxPortLoadEntries(const char* library, std::initializer_list<Jx_PortEntry> entries) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    JxDebugMsg("%s cannot be loaded: %s\n", library, why ? why : "unknown error");
    return false;
  }
  for (const Jx_PortEntry& entry : entries) {
    void* address = dlsym(handle, entry.name);
    // Entries before the missing one are already assigned, so false can leave the table partly
    // filled.
    if (!address) {
      JxDebugMsg("%s cannot be used: it has no %s\n", library, entry.name);
      return false;
    }
    entry.assign(entry.slot, address);
  }
  return true;
}
