// Loads, finds and unloads the native libraries of a run by name.
//
// A module named N is the shared library "libN.so" (or "N.so") in the given
// folder, else in the program's folder, else wherever the system's library
// search finds "libN.so". A name holding ".dll" (any case) is taken in lower
// case, without a final ".dll". A name that holds a path ('/' or '\') or is
// "." or ".." is refused: modules come only from those places.
//
// Threads: loading and unloading on the UI thread; lookups from any thread.
// The lock guards the table.
#ifndef JX_MODULEAGENT_H
#define JX_MODULEAGENT_H

#include <vector>

#include "basic/jx_lock.h"
#include "host/jx_modulearray.h"

class Jx_PlatformGlobal;

class Jx_ModuleAgent : public Jx_Object {
 public:
  Jx_ModuleAgent() = default;
  Jx_ModuleAgent(const Jx_ModuleAgent&) = delete;
  Jx_ModuleAgent& operator=(const Jx_ModuleAgent&) = delete;
  ~Jx_ModuleAgent() override;

  Jx_XString GetName() const override { return m_Name; }

  // The module loaded under `name`: the one loaded before under exactly
  // this name (whatever folder, type or protocol this call gives), or a
  // newly loaded one. Null for an empty or refused name or a library that
  // does not load; the table is then unchanged.
  Jx_Module* LoadModule(const Jx_XString& name, const Jx_XString& folder, JX_MODULE_TYPE type,
                        const Jx_XString& protocol);
  // Loads exactly the library file `file` (a full path the caller checked)
  // under `name`; otherwise as LoadModule.
  Jx_Module* LoadModuleFile(const Jx_XString& name, const Jx_XString& file, JX_MODULE_TYPE type,
                            const Jx_XString& protocol);
  // The module loaded under the name, or null.
  Jx_Module* GetModule(const Jx_XString& name);
  // Takes the module out of the table; it unloads when its last holder
  // lets go. 1 when it was there, else 0.
  int RemoveModule(const Jx_XString& name);
  // The modules of one type in load order, each held for the caller.
  std::vector<Jx_ObjectPtrT<Jx_Module>> GetModulesOfType(JX_MODULE_TYPE type);

  // Adaptors of the protocol modules (the first module serving the
  // protocol, compared exactly). Create makes a new one, which replaces the
  // module's; Get gives the one made before or null; GetOrCreate makes one
  // only when none was made, once even when several threads ask; Free hands
  // it back to its library and forgets it.
  Jx_ProtocolAdaptor* CreateProtocolModule(const Jx_XString& protocol);
  Jx_ProtocolAdaptor* GetProtocolModule(const Jx_XString& protocol);
  Jx_ProtocolAdaptor* GetOrCreateProtocolModule(const Jx_XString& protocol);
  void FreeProtocolModule(const Jx_XString& protocol, Jx_ProtocolAdaptor* adaptor);
  // Unloads every module: the table lets go of them in load order. A module
  // that another holder still references unloads when that holder lets go.
  void Destroy();

  int GetModuleCount();
  int FindProtocol(const char16_t* protocol);
  int IsExist(const char16_t* name);

  // The library's base name for a module name (`base` for "libbase.so"):
  // 0, or -1 for a name that is refused.
  static int MakeModuleBaseName(const Jx_XString& name, Jx_XString& base);

  void SetPlatformGlobal(Jx_PlatformGlobal* platform) { m_pPlatform = platform; }

 private:
  Jx_Module* AddLoaded(const Jx_XString& name, const Jx_XString& path, JX_MODULE_TYPE type,
                        const Jx_XString& protocol) JX_REQUIRES(m_Lock);
  // The protocol's module with a library, or null.
  Jx_Module* FindProtocolModule(const Jx_XString& protocol) JX_REQUIRES(m_Lock);
  Jx_ProtocolAdaptor* CreateLocked(Jx_Module* module) JX_REQUIRES(m_Lock);

  Jx_XString m_Name;
  Jx_ModuleArray m_Modules JX_GUARDED_BY(m_Lock);
  Jx_ThreadMutex m_Lock;
  Jx_PlatformGlobal* m_pPlatform = nullptr;
};

#endif  // JX_MODULEAGENT_H
