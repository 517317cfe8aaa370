// The script templates of the plug-in libraries and the module scripts.
#include "host/jx_templateregistry.h"

#include <cstring>

#include "basic/jx_scriptutil.h"
#include "host/jx_codecachelink.h"
#include "host/jx_logmanager.h"
#include "host/jx_moduleagent.h"
#include "host/jx_platformglobal.h"
#include "host/jx_pluginrecord.h"

// The checks run from the outside in: module, export, the library's own answer, record size, then
// the function pointers. Nothing is registered until all have passed, so a refused library leaves
// the template table as it was.
int Jx_TemplateRegistry::BindPluginLibrary(Jx_ModuleAgent& agent, const Jx_XString& name, const Jx_XString& folder) {
  Jx_Module* module = agent.LoadModule(name, folder, JX_MODULE_PLUGIN, Jx_XString());
  if (!module) return 0;  // the agent logged why
  auto initialize = reinterpret_cast<Jx_PluginInitializeProc>(module->GetProcAddress("Jx_PluginInitialize"));
  if (!initialize) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(BindPluginLibrary) %s has no Jx_PluginInitialize: refused",
                              name.GetData());
    return 0;
  }
  // Cleared first: a library that writes only part of the record must not
  // leave stack garbage that would be called as functions. A later library
  // may know a longer record than these 64 bytes: it gets room to fill, and
  // one that reports more than that room is refused, since it may have
  // written past it.
  union {
    JX_PLUGIN_RECORD record;
    uint8_t room[kPluginRecordRoom];
  } space;
  std::memset(&space, 0, sizeof(space));
  JX_PLUGIN_RECORD& record = space.record;
  if (initialize(&record) == 0) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(BindPluginLibrary) %s: Jx_PluginInitialize refused",
                              name.GetData());
    return 0;
  }
  // nSize is checked before any pointer in the record is used. A library that never writes it
  // leaves the zero from the memset and is refused here.
  if (record.nSize < sizeof(JX_PLUGIN_RECORD)) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(BindPluginLibrary) %s: record of %u bytes, 64 needed: refused", name.GetData(),
                              record.nSize);
    return 0;
  }
  if (record.nSize > kPluginRecordRoom) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(BindPluginLibrary) %s: record of %u bytes, more than the %u it was given: refused",
                              name.GetData(), record.nSize, static_cast<unsigned>(kPluginRecordRoom));
    return 0;
  }
  // All four are needed together, because the loop below calls three of them for each index the
  // first one counts. The library still counts as bound, hence 1 and not 0.
  if (!record.pfnGetTemplateMapCount || !record.pfnGetTemplateName || !record.pfnGetTemplateParent ||
      !record.pfnGetTemplateObject) {
    Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                              u"(BindPluginLibrary) %s leaves a record function empty: no template taken",
                              name.GetData());
    return 1;
  }
  const int count = record.pfnGetTemplateMapCount();
  for (int i = 0; i < count; ++i) {
    const char16_t* templateName = record.pfnGetTemplateName(i);
    const char16_t* parent = record.pfnGetTemplateParent(i);
    Jx_JSTemplateBase* object = record.pfnGetTemplateObject(i);
    // An index without an object is passed over silently. A failed registration is logged and the
    // loop goes on, so one taken name does not cost the library its other templates. Since a
    // parent must already be in the table, a library has to list it before its children.
    if (object && Register(templateName, parent, object) < 0)
      Jx_LogManager::LogMessage(40000, "PlatformGlobal",
                                u"(BindPluginLibrary) %s: template %s (parent %s) not registered", name.GetData(),
                                templateName ? templateName : u"", parent ? parent : u"");
  }
  return 1;
}

// The table key is the full dotted name, while the entry keeps the short one for installing. With
// parent "app.ui" and name "List" the key is "app.ui.List" and the entry's name is "List". A null
// name is treated as empty.
int Jx_TemplateRegistry::Register(const char16_t* name, const char16_t* parent, Jx_JSTemplateBase* object) {
  if (!object) return -1;
  Jx_XString shortName = name ? Jx_XString(name) : Jx_XString(u"");
  Jx_XString fullName = shortName;
  Jx_TemplateEntry* parentEntry = nullptr;
  if (parent && *parent) {
    // The lookup takes the parent's whole key, so a nested parent must be given as "app.ui", not
    // "ui".
    Jx_ObjectPtrT<Jx_TemplateEntry>* found = m_Templates.Lookup(Jx_XString(parent));
    if (!found || !found->Get()) return -1;
    parentEntry = found->Get();
    fullName = parent;
    fullName.Append(u".");
    fullName.Append(shortName);
  }
  // Tested before the entry is created, so a duplicate changes nothing and the entry that children
  // may already point to stays in place.
  if (m_Templates.FindPosition(fullName) >= 0) return -1;
  Jx_ObjectPtrT<Jx_TemplateEntry> entry(new Jx_TemplateEntry(shortName, object, parentEntry));
  if (!entry) return -1;
  return m_Templates.Add(fullName, entry);
}

// One forward pass is enough: Register accepts a child only after its parent, and the table keeps
// insertion order, so a parent's object is set up before a child asks for it. Without a current
// isolate nothing is installed, yet the result is still 1, as it is when single templates fail.
int Jx_TemplateRegistry::InstallTemplates(v8::Local<v8::Object> global) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 1;
  for (int i = 0; i < m_Templates.GetCount(); ++i) {
    // A scope per pass releases the handles of each template before the next, so their number does
    // not grow with the table.
    v8::HandleScope scope(isolate);
    Jx_TemplateEntry* entry = GetTemplateEntry(i);
    v8::Local<v8::Object> target = global;
    if (Jx_TemplateEntry* parent = entry->GetParent()) target = parent->GetInstalledObject(isolate);
    if (target.IsEmpty()) continue;  // the parent could not be installed
    // Setup gets the short name, because the target is already the parent's object and the
    // property there is "List", not "app.ui.List".
    if (!entry->Setup(entry->GetName(), target))
      Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(InstallTemplates) template %s could not be installed",
                                GetTemplateKey(i).GetData());
  }
  return 1;
}

void Jx_TemplateRegistry::TearDownTemplates() {
  for (int i = 0; i < m_Templates.GetCount(); ++i) GetTemplateEntry(i)->TearDown();
}

// The entries are torn down while the table still holds them all; emptying it first would leave
// nothing to walk.
void Jx_TemplateRegistry::TearDownAll() {
  TearDownTemplates();
  m_Templates.RemoveAll();
  m_ModuleScripts.RemoveAll();
}

// A null address is stored as the empty key, so at most one script without an address can be held.
int Jx_TemplateRegistry::AddModuleScript(const char16_t* address, const char16_t* text) {
  if (!text) return -1;
  return m_ModuleScripts.Add(Jx_XString(address ? address : u""), Jx_XString(text));
}

// The scripts stay in the table after running, so a second call runs them again from the first. A
// failure ends the pass: with three scripts and an error in the second, the third does not run.
int Jx_TemplateRegistry::RunModuleScripts() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  for (int i = 0; i < m_ModuleScripts.GetCount(); ++i) {
    // An empty text has nothing to run (and must not be read from its address).
    if (m_ModuleScripts.GetValueAt(i).IsEmpty()) continue;
    const Jx_XString& address = m_ModuleScripts.GetKeyAt(i);
    // Made anew for each script, so an exception seen below belongs to this one. Verbose mode lets
    // V8's message listeners hear of it although it is caught here.
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetVerbose(true);
    v8::Local<v8::Value> result;
    int code;
    if (!m_pCodeCacheLink) {
      code = Jx_ScriptUtil::CompileAndRun(address, m_ModuleScripts.GetValueAt(i), result);
    } else {
      Jx_XString key = address;
      key.Append(u".ca");
      const Jx_XString stamp = Jx_PlatformGlobal::GetScriptFileStamp(address);
      Jx_Buffer bytes;
      int updateType = JX_CODECACHE_UNUSABLE;
      m_pCodeCacheLink->GetCodeCacheData(key, bytes, 0, updateType, stamp);
      // Copied before the run, so that QueueCodeCache receives both what the cache delivered and
      // what `bytes` holds afterwards.
      const Jx_Buffer given = bytes;
      code = Jx_ScriptUtil::CompileAndRun(address, m_ModuleScripts.GetValueAt(i), bytes, result);
      // Only a script that ran without error has its code queued for the cache.
      if (code == 0) Jx_PlatformGlobal::QueueCodeCache(m_pCodeCacheLink, updateType, key, stamp, given, bytes, 1);
    }
    if (code != 0) {
      if (tryCatch.HasCaught()) Jx_PlatformGlobal::TraceScriptExceptionMessage(&tryCatch);
      return 0;
    }
  }
  return 1;
}
