// One native library loaded at run time, shared by reference count.
//
// The library is freed when the last reference goes; before that the
// shutdown entry of its kind is called (plug-in libraries:
// "Jx_PluginShutdown"; protocol-adaptor modules: "FreeProtocolAdaptor" with
// the adaptor they made). Extension modules get their shutdown call from
// their owner before the module is released.
#ifndef JX_MODULE_H
#define JX_MODULE_H

#include "basic/jx_object.h"
#include "port/jx_port_module.h"

class Jx_ProtocolAdaptor;

enum JX_MODULE_TYPE : int {
  JX_MODULE_PLUGIN = 0,
  JX_MODULE_EXTENSION = 1,
  JX_MODULE_PROTOCOL = 2,
};

class Jx_Module : public Jx_Object {
 public:
  Jx_Module() = default;
  Jx_Module(const Jx_Module&) = delete;
  Jx_Module& operator=(const Jx_Module&) = delete;
  ~Jx_Module() override;

  Jx_XString GetName() const override { return m_Name; }

  // The address of an exported entry point, or null.
  void* GetProcAddress(const char* name) const { return JxPortGetProcAddress(m_hModule, name); }

  JX_HMODULE m_hModule = nullptr;
  JX_MODULE_TYPE m_nType = JX_MODULE_PLUGIN;
  Jx_XString m_Name;
  Jx_XString m_Path;
  Jx_XString m_ProtocolName;
  Jx_ProtocolAdaptor* m_pAdaptor = nullptr;
};

#endif  // JX_MODULE_H
