#include "port/jx_port_curl.h"

#include <dlfcn.h>

namespace {

template <typename F>
bool Resolve(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

const Jx_PortCurl* Load() {
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  static Jx_PortCurl api;
  decltype(&::curl_global_init) globalInit = nullptr;
  const bool ok = Resolve(lib, "curl_global_init", globalInit) && Resolve(lib, "curl_easy_init", api.easy_init) &&
                  Resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
                  Resolve(lib, "curl_easy_perform", api.easy_perform) &&
                  Resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
                  Resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
                  Resolve(lib, "curl_easy_reset", api.easy_reset) && Resolve(lib, "curl_easy_send", api.easy_send) &&
                  Resolve(lib, "curl_easy_recv", api.easy_recv) &&
                  Resolve(lib, "curl_slist_append", api.slist_append) &&
                  Resolve(lib, "curl_slist_free_all", api.slist_free_all) && Resolve(lib, "curl_url", api.url) &&
                  Resolve(lib, "curl_url_set", api.url_set) && Resolve(lib, "curl_url_get", api.url_get) &&
                  Resolve(lib, "curl_url_cleanup", api.url_cleanup) && Resolve(lib, "curl_free", api.free);
  // The library stays loaded for the life of the process: handles made
  // from it may outlive any one caller.
  if (!ok || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

}  // namespace

const Jx_PortCurl* JxPortCurl() {
  // A function-local static: loaded once, and every thread that asks while
  // it loads waits for the same answer.
  static const Jx_PortCurl* const api = Load();
  return api;
}
