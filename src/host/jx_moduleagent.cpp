// Loads, finds and unloads the native libraries of a run by name.
#include "host/jx_moduleagent.h"

#include "basic/jx_dir.h"
#include "host/jx_logmanager.h"
#include "port/jx_port_folders.h"

namespace {

Jx_XString FolderWithSlash(const Jx_XString& folder) {
  Jx_XString out = folder;
  out.Replace(u"\\", u"/");
  if (!out.IsEmpty() && out.GetAt(out.GetLength() - 1) != u'/') out.Append(u"/");
  return out;
}

// The first existing file of "lib<base>.so" and "<base>.so" in the folder.
bool FindInFolder(const Jx_XString& folder, const Jx_XString& base, Jx_XString& path) {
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
  if (!FindInFolder(folder, base, path)) {
    JxPortGetExecutableFolder(programFolder);
    if (!FindInFolder(programFolder, base, path)) {
      path = u"lib";  // left to the system's library search
      path.Append(base);
      path.Append(u".so");
    }
  }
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

int Jx_ModuleAgent::FindProtocol(const char16_t* protocol) {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.FindProtocol(protocol);
}

int Jx_ModuleAgent::IsExist(const char16_t* name) {
  Jx_AutoLock lock(m_Lock);
  return m_Modules.IsExist(name);
}
