// One native library loaded at run time.
#include "host/jx_module.h"

namespace {
typedef int (*PluginShutdownProc)();
typedef void (*FreeAdaptorProc)(Jx_ProtocolAdaptor*);
}  // namespace

Jx_Module::~Jx_Module() {
  if (m_hModule) {
    // The shutdown entries are looked up inside the library itself, so they must run before
    // JxPortFreeModule. A library that lacks the entry is just freed, and a protocol module
    // without a recorded adaptor skips the call.
    if (m_nType == JX_MODULE_PLUGIN) {
      if (auto shutdown = reinterpret_cast<PluginShutdownProc>(GetProcAddress("Jx_PluginShutdown"))) shutdown();
    } else if (m_nType == JX_MODULE_PROTOCOL && m_pAdaptor) {
      if (auto release = reinterpret_cast<FreeAdaptorProc>(GetProcAddress("FreeProtocolAdaptor"))) {
        release(m_pAdaptor);
        m_pAdaptor = nullptr;
      }
    }
    JxPortFreeModule(m_hModule);
    m_hModule = nullptr;
  }
}
