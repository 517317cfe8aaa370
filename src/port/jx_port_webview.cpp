#include "port/jx_port_webview.h"

#include <glib.h>

#include <string>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_module.h"

namespace {

// Also held while the module loads, so that it loads once.
Jx_Mutex g_webviewMu;
std::string g_name JX_GUARDED_BY(g_webviewMu) = "libdrovanawebkit.so";
const Jx_PortWebViewApi* g_api JX_GUARDED_BY(g_webviewMu) = nullptr;

}  // namespace

void JxPortSetWebViewModuleName(const char* name) {
  Jx_MutexLock g(g_webviewMu);
  g_name = name && *name ? name : "libdrovanawebkit.so";
  g_api = nullptr;
}

const Jx_PortWebViewApi* JxPortLoadWebView() {
  Jx_MutexLock g(g_webviewMu);
  if (g_api) return g_api;
  // Beside the program first, as the runtime installs it; then wherever
  // the system finds it.
  Jx_XString folder;
  JX_HMODULE module = nullptr;
  if (g_name.find('/') == std::string::npos && JxPortGetExecutableFolder(folder) == 0) {
    folder.Append(Jx_XString::FromUtf8(g_name));
    module = JxPortLoadModule(folder);
  }
  if (!module) module = JxPortLoadModule(Jx_XString::FromUtf8(g_name));
  if (!module) return nullptr;
  using GetApi = const Jx_PortWebViewApi* (*)();
  auto get = reinterpret_cast<GetApi>(JxPortGetProcAddress(module, "JxWebKitGetApi"));
  const Jx_PortWebViewApi* api = get ? get() : nullptr;
  if (!api || api->version < JX_WEBVIEW_MIN_VERSION) {
    JxPortFreeModule(module);
    return nullptr;
  }
  // The module stays for the process: views hold its code.
  g_api = api;
  return g_api;
}

void JxPortRunOnToolkitThread(void (*work)(void*), void* data) {
  struct Job {
    void (*work)(void*);
    void* data;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* job = static_cast<Job*>(p);
        job->work(job->data);
        return G_SOURCE_REMOVE;
      },
      new Job{work, data}, [](gpointer p) { delete static_cast<Job*>(p); });
}
