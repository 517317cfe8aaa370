// Loads, finds and unloads the native libraries of a run by name.
#include "host/jx_moduleagent.h"

#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "host/jx_logmanager.h"
#include "port/jx_port_folders.h"

namespace {

// An empty folder stays empty, because adding the slash would turn it into the root. `a\b` becomes
// `a/b/`, and `a/b/` stays as it is.
Jx_XString FolderWithSlash(const Jx_XString& folder) {
  Jx_XString out = folder;
  out.Replace(u"\\", u"/");
  if (!out.IsEmpty() && out.GetAt(out.GetLength() - 1) != u'/') out.Append(u"/");
  return out;
}

// The first existing file of "lib<base>.so" and "<base>.so" in the folder.
bool FindInFolder(const Jx_XString& folder, const Jx_XString& base, Jx_XString& path) {
  // On failure `path` is left untouched, so the caller can go on to the next place with the same
  // variable.
  if (folder.IsEmpty()) return false;
  const Jx_XString dir = FolderWithSlash(folder);
  for (const char16_t* prefix : {u"lib", u""}) {
    Jx_XString candidate = dir;
    candidate.Append(prefix);
    candidate.Append(base);
    candidate.Append(u".so");
    if (Jx_Dir::IsExist(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

Jx_ModuleAgent::~Jx_ModuleAgent() { Destroy(); }

// `Foo` stays `Foo`, while `Foo.DLL` is lowered to `foo.dll` and cut to `foo`. With `.dll` inside,
// as in `My.dll.x`, only the case changes. A bare `.dll` is too short to cut and is then refused
// for its leading dot. `base` is empty whenever the result is -1.
int Jx_ModuleAgent::MakeModuleBaseName(const Jx_XString& name, Jx_XString& base) {
  base.Empty();
  if (name.IsEmpty() || name.FindOneOf(u"/\\") >= 0 || name == u"." || name == u"..") return -1;
  Jx_XString lower = name;
  lower.MakeLower();
  if (lower.Find(u".dll") < 0) {
    base = name;
  } else {
    // A name given with the Windows ending loads in lower case, as the
    // file systems those names come from ignore case.
    base = lower;
    if (base.GetLength() > 4 && base.GetRight(4) == u".dll") base.Delete(base.GetLength() - 4, 4);
  }
  if (base.IsEmpty() || base.GetAt(0) == u'.') {
    base.Empty();
    return -1;
  }
  return 0;
}

Jx_Module* Jx_ModuleAgent::LoadModule(const Jx_XString& name, const Jx_XString& folder, JX_MODULE_TYPE type,
                                      const Jx_XString& protocol) {
  if (name.IsEmpty()) return nullptr;
  // Held from the lookup to the insertion, so two callers cannot both load the same name. The key
  // is the name as given, not the base name: `foo.dll` and `foo` both lead to libfoo.so but get
  // separate entries.
  Jx_AutoLock lock(m_Lock);
  if (m_Modules.IsExist(name.GetData())) return m_Modules.Lookup(name);

  Jx_XString base;
  if (MakeModuleBaseName(name, base) != 0) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(LoadModule) refused module name \"%s\": a module is named without a path",
                              name.GetData());
    return nullptr;
  }
  Jx_XString path;
  Jx_XString programFolder;
  // The search stops at the first file that exists. If that file then fails to load, the later
  // places are not tried.
  if (!FindInFolder(folder, base, path)) {
    JxPortGetExecutableFolder(programFolder);
    if (!FindInFolder(programFolder, base, path)) {
      path = u"lib";  // left to the system's library search
      path.Append(base);
      path.Append(u".so");
    }
  }
  return AddLoaded(name, path, type, protocol);
}

Jx_Module* Jx_ModuleAgent::LoadModuleFile(const Jx_XString& name, const Jx_XString& file, JX_MODULE_TYPE type,
                                          const Jx_XString& protocol) {
  // The file does not pass through MakeModuleBaseName, so a full path is demanded here; a bare
  // file name could send the loader to the system's library search.
  if (name.IsEmpty() || !Jx_Path::IsAbsolute(file)) return nullptr;
  Jx_AutoLock lock(m_Lock);
  if (m_Modules.IsExist(name.GetData())) return m_Modules.Lookup(name);
  return AddLoaded(name, file, type, protocol);
}

Jx_Module* Jx_ModuleAgent::AddLoaded(const Jx_XString& name, const Jx_XString& path, JX_MODULE_TYPE type,
                                     const Jx_XString& protocol) {
  m_Lock.AssertHeld();
  JX_HMODULE handle = JxPortLoadModule(path);
  if (!handle) {
    Jx_XString reason;
    JxPortGetModuleError(reason);
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadModule) cannot load module \"%s\" from %s: %s",
                              name.GetData(), path.GetData(), reason.GetData());
    return nullptr;
  }
  Jx_ObjectPtrT<Jx_Module> module(new Jx_Module);
  if (!module) {
    // No Jx_Module owns the handle yet, so it has to be freed by hand. Once m_hModule is set, the
    // destructor does it.
    JxPortFreeModule(handle);
    return nullptr;
  }
  module->m_Name = name;
  module->m_Path = path;
  module->m_hModule = handle;
  module->m_nType = type;
  module->m_ProtocolName = protocol;
  if (m_Modules.Add(module) < 0) return nullptr;  // out of memory: the module unloads with `module`
  return module;
}

int Jx_ModuleAgent::RemoveModule(const Jx_XString& name) {
  // Locals are destroyed in reverse order, so this must stay declared before `lock`. Otherwise
  // dropping the last reference would run the library's shutdown entry with m_Lock held.
  Jx_ObjectPtrT<Jx_Module> held;  // unloads after the lock is let go
  Jx_AutoLock lock(m_Lock);
  held = m_Modules.Lookup(name);
  return m_Modules.Remove(name);
}

std::vector<Jx_ObjectPtrT<Jx_Module>> Jx_ModuleAgent::GetModulesOfType(JX_MODULE_TYPE type) {
  std::vector<Jx_ObjectPtrT<Jx_Module>> out;
  Jx_AutoLock lock(m_Lock);
  for (int i = 0; i < m_Modules.GetCount(); ++i) {
    Jx_Module* module = m_Modules.GetAt(i);
    // Each entry takes its own reference, so the caller can use the modules after the lock is
    // released, even if one is removed meanwhile.
    if (module && module->m_nType == type) out.emplace_back(module);
  }
  return out;
}

Jx_Module* Jx_ModuleAgent::FindProtocolModule(const Jx_XString& protocol) {
  m_Lock.AssertHeld();
  // Modules loaded without a protocol keep an empty m_ProtocolName, so an empty search must not
  // reach the comparison. The module's type is not checked here; the protocol name alone decides.
  if (protocol.IsEmpty()) return nullptr;
  const int position = m_Modules.FindProtocol(protocol.GetData());
  Jx_Module* module = position >= 0 ? m_Modules.GetAt(position) : nullptr;
  return module && module->m_hModule ? module : nullptr;
}

Jx_ProtocolAdaptor* Jx_ModuleAgent::CreateLocked(Jx_Module* module) {
  m_Lock.AssertHeld();
  typedef Jx_ProtocolAdaptor* (*CreateProc)();
  auto create = reinterpret_cast<CreateProc>(module->GetProcAddress("CreateProtocolAdaptor"));
  if (!create) return nullptr;
  Jx_ProtocolAdaptor* adaptor = create();
  // A failed creation keeps the adaptor recorded earlier. ~Jx_Module releases only the one
  // recorded here, so an adaptor that gets replaced must be handed back through
  // FreeProtocolModule.
  if (adaptor) module->m_pAdaptor = adaptor;
  return adaptor;
}

Jx_ProtocolAdaptor* Jx_ModuleAgent::CreateProtocolModule(const Jx_XString& protocol) {
  Jx_AutoLock lock(m_Lock);
  Jx_Module* module = FindProtocolModule(protocol);
  return module ? CreateLocked(module) : nullptr;
}

Jx_ProtocolAdaptor* Jx_ModuleAgent::GetProtocolModule(const Jx_XString& protocol) {
  Jx_AutoLock lock(m_Lock);
  Jx_Module* module = FindProtocolModule(protocol);
  return module ? module->m_pAdaptor : nullptr;
}

Jx_ProtocolAdaptor* Jx_ModuleAgent::GetOrCreateProtocolModule(const Jx_XString& protocol) {
  Jx_AutoLock lock(m_Lock);
  Jx_Module* module = FindProtocolModule(protocol);
  if (!module) return nullptr;
  // The check and the creation share one hold of the lock, which is what makes simultaneous
  // callers receive the same adaptor.
  return module->m_pAdaptor ? module->m_pAdaptor : CreateLocked(module);
}

void Jx_ModuleAgent::FreeProtocolModule(const Jx_XString& protocol, Jx_ProtocolAdaptor* adaptor) {
  typedef void (*FreeProc)(Jx_ProtocolAdaptor*);
  Jx_AutoLock lock(m_Lock);
  Jx_Module* module = FindProtocolModule(protocol);
  if (!module) return;
  auto release = reinterpret_cast<FreeProc>(module->GetProcAddress("FreeProtocolAdaptor"));
  if (!release) return;
  release(adaptor);
  // Forgetting the adaptor keeps ~Jx_Module from releasing it a second time. When an older,
  // replaced adaptor is handed back, the current one stays recorded.
  if (module->m_pAdaptor == adaptor) module->m_pAdaptor = nullptr;
}

// The plain pointer carries no reference: it stays valid only while the table or another holder
// keeps the module.
Jx_Module* Jx_ModuleAgent::GetModule(const Jx_XString& name) {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.Lookup(name);
}

void Jx_ModuleAgent::Destroy() {
  Jx_AutoLock lock(m_Lock);
  m_Modules.RemoveAll();
}

int Jx_ModuleAgent::GetModuleCount() {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.GetCount();
}

// The position, negative when nothing matches, can go stale as soon as the lock is released, since
// a removal may shift the table.
int Jx_ModuleAgent::FindProtocol(const char16_t* protocol) {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.FindProtocol(protocol);
}

int Jx_ModuleAgent::IsExist(const char16_t* name) {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.IsExist(name);
}
