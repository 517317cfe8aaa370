// Extension modules, protocol-adaptor libraries and the native-module check
// they pass first.
#include <v8.h>

#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "host/jx_error.h"
#include "host/jx_extensionrecord.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "host/jx_truststorelink.h"
#include "port/jx_port_confirm.h"
#include "sysutil/jx_systemutil_filecheck.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// Loads native libraries as script extensions or protocol adaptors and takes extensions down
// again. A path is turned into a table key and then into an existing library file, which must pass
// CheckNativeModule before the module agent loads it. An extension is initialized once, and its
// entry point then supplies the install function that fills an object template on each addition.
// The module's reference count links additions to removals, so shutdown runs at the last removal
// or when all extensions are cleared.
typedef int (*ExtensionInitializeProc)();
typedef void (*ExtensionEntryPointProc)(Jx_ExtensionRecord*);
typedef void (*ExtensionShutdownProc)();

// The table key of an extension: aliases resolved, '/' separators, and
// ".dll" added when the file name holds no dot.
Jx_XString ExtensionKey(const Jx_XString& path) {
  Jx_XString full;
  Jx_SystemUtil::ConvertRealPath(path, Jx_XString(), full, Jx_XString());
  full = Jx_Path::ToSlashes(full);
  const int slash = full.ReverseFind(u'/');
  // The search starts behind the last slash, so a dot in a folder name does not count:
  // "/a/b.c/mod" is searched from 7 and becomes "/a/b.c/mod.dll". It never starts before index 1,
  // so a dot at the very front of a bare name does not count either.
  if (full.Find(u'.', slash + 1 > 1 ? slash + 1 : 1) < 0) full.Append(u".dll");
  return full;
}

// The first existing "lib<base>.so" or "<base>.so" in the folder.
Jx_XString FindLibrary(const Jx_XString& folder, const Jx_XString& moduleName) {
  Jx_XString base;
  if (folder.IsEmpty() || Jx_ModuleAgent::MakeModuleBaseName(moduleName, base) != 0) return {};
  // The "lib" form is tried first and wins when both files exist.
  for (const char16_t* prefix : {u"lib", u""}) {
    Jx_XString name = prefix;
    name.Append(base);
    name.Append(u".so");
    const Jx_XString candidate = Jx_Path::Join(folder, name);
    if (Jx_Dir::IsExist(candidate)) return candidate;
  }
  return {};
}

// The library an extension key names: the file itself when it exists,
// else the module file of its name in its folder. Canonical, or empty.
Jx_XString ExtensionLibrary(const Jx_XString& key) {
  Jx_XString file = Jx_Dir::IsExist(key) ? key : Jx_XString();
  if (file.IsEmpty()) file = FindLibrary(Jx_Path::GetPurePath(key), Jx_Path::GetFileName(key));
  Jx_XString canonical;
  if (file.IsEmpty() || Jx_Path::GetCanonicalPath(file, canonical) != 0) return {};
  return canonical;
}

void ShutdownExtension(Jx_Module* module) {
  // The export is optional; a library without it is simply not told.
  if (auto shutdown = reinterpret_cast<ExtensionShutdownProc>(module->GetProcAddress("ExtensionShutdown")))
    shutdown();
}

}  // namespace

int Jx_PlatformGlobal::FindLoadModuleHash(Jx_XString hash) {
  return m_pTrustStore && !hash.IsEmpty() && m_pTrustStore->GetLoadModuleHash(hash) == 1 ? 1 : 0;
}

int Jx_PlatformGlobal::AddLoadModuleHash(Jx_XString hash) {
  return m_pTrustStore && !hash.IsEmpty() ? m_pTrustStore->AddLoadModuleHash(hash) : -1;
}

// Returns 1 when the file may be loaded. A remembered digest skips both the certificate test and
// the question; since it is taken from the content, a changed file is checked anew. Without a
// digest the answer is 0.
int Jx_PlatformGlobal::CheckNativeModule(const Jx_XString& file, const Jx_XString& caption) {
  const Jx_XString digest = Jx_SystemUtil::getSHA256FromFile(file);
  if (digest.IsEmpty()) return 0;
  if (FindLoadModuleHash(digest) == 1) return 1;
  if (Jx_SystemUtil::hasCertification(file) != 1) {
    Jx_ConfirmRequest request;
    if (Jx_Error::GetFindMsg(request.message, u"native_check_loadmodule") != 0)
      request.message = u"No certificate has been found in the loaded module.\n Are you sure you continue with the loading?";
    request.caption = u"load module (";
    request.caption.Append(caption);
    request.caption.Append(u")");
    int checked = 0;
    if (JxPortRunConfirmDialog(request, checked) != JX_CONFIRM_YES) return 0;
  }
  // Failing to remember the digest does not stop the load; the file is just checked again next
  // time.
  if (AddLoadModuleHash(digest) != 0)
    Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(CheckNativeModule) digest not remembered: %s",
                              file.GetData());
  return 1;
}

int Jx_PlatformGlobal::AddExtensionModule(v8::Isolate* isolate, v8::Local<v8::Object>& out, const Jx_XString& path) {
  if (!isolate || path.IsEmpty()) return 0;
  const Jx_XString key = ExtensionKey(path);
  Jx_Module* module = m_ModuleAgent.GetModule(key);
  if (module) {
    if (module->m_nType != JX_MODULE_EXTENSION) return 0;
    // Each further addition takes one reference, which one RemoveExtensionModule call gives back.
    // The library is not initialized again.
    Jx_Object::AddRef(module);
  } else {
    const Jx_XString file = ExtensionLibrary(key);
    if (file.IsEmpty() || !CheckNativeModule(file, key)) return 0;
    module = m_ModuleAgent.LoadModuleFile(key, file, JX_MODULE_EXTENSION, Jx_XString());
    if (!module) return 0;
    auto init = reinterpret_cast<ExtensionInitializeProc>(module->GetProcAddress("ExtensionInitialize"));
    // Only the low byte of the answer counts, so 0x100 is a failure just like 0.
    if (!init || (init() & 0xff) == 0) {
      // Never left half set up: the next addition loads it afresh.
      m_ModuleAgent.RemoveModule(key);
      return 0;
    }
  }
  auto entry = reinterpret_cast<ExtensionEntryPointProc>(module->GetProcAddress("ExtensionEntryPoint"));
  if (!entry) return 0;
  Jx_ExtensionRecord record{nullptr, nullptr};
  entry(&record);
  if (!record.install) return 0;
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> objectTemplate = v8::ObjectTemplate::New(isolate);
  record.install(&objectTemplate);
  v8::Local<v8::Object> instance;
  if (!objectTemplate->NewInstance(isolate->GetCurrentContext()).ToLocal(&instance)) return 0;
  // The instance belongs to the inner handle scope and would end with it; Escape moves it to the
  // caller's scope.
  out = scope.Escape(instance);
  return 1;
}

void Jx_PlatformGlobal::RemoveExtensionModule(const Jx_XString& path) {
  const Jx_XString key = ExtensionKey(path);
  Jx_Module* module = m_ModuleAgent.GetModule(key);
  if (!module || module->m_nType != JX_MODULE_EXTENSION) return;
  // A count below 2 means only the table still holds the module. Added twice, it stands at 2: the
  // first removal releases one reference, the second shuts the library down and removes it.
  if (Jx_Object::GetRefCount(module) < 2) {
    ShutdownExtension(module);
    m_ModuleAgent.RemoveModule(key);
  } else {
    Jx_Object::Release(module);
  }
}

void Jx_PlatformGlobal::ClearExtensionModules() {
  std::vector<Jx_ObjectPtrT<Jx_Module>> modules = m_ModuleAgent.GetModulesOfType(JX_MODULE_EXTENSION);
  // Shutdown runs in reverse list order and for all modules before the first is removed, so every
  // library is still in the table while the others shut down.
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    ShutdownExtension(it->Get());
    // Every reference but the table's and the one held here.
    while (Jx_Object::GetRefCount(it->Get()) > 2) Jx_Object::Release(it->Get());
  }
  for (auto& module : modules) m_ModuleAgent.RemoveModule(module->m_Name);
}

int Jx_PlatformGlobal::LoadProtocolAdaptor(const Jx_XString& moduleName, const Jx_XString& targetPath,
                                           const Jx_XString& protocol) {
  Jx_XString folder;
  Jx_SystemUtil::ConvertRealPath(targetPath, Jx_XString(), folder, Jx_XString());
  const Jx_XString file = FindLibrary(folder, moduleName);
  Jx_XString canonical;
  if (file.IsEmpty() || Jx_Path::GetCanonicalPath(file, canonical) != 0) return -1;
  // The check gets the same canonical path that is loaded below, so both act on one resolved name.
  if (!CheckNativeModule(canonical, Jx_Path::GetFileName(canonical))) return -1;
  return m_ModuleAgent.LoadModuleFile(moduleName, canonical, JX_MODULE_PROTOCOL, protocol) ? 0 : -1;
}
