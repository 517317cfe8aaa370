// The script templates of the plug-in libraries, by full dotted name, and
// the module scripts that wait to run.
//
// A template registered under a parent is keyed "parent.name" and installed
// as the property "name" of the parent's object; a parent must be
// registered first. Both tables keep insertion order and compare keys
// exactly.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the UI thread. REQUIRES for installing and running: the script
// engine has started.
#ifndef JX_TEMPLATEREGISTRY_H
#define JX_TEMPLATEREGISTRY_H

#include <v8.h>

#include "basic/jx_jsobject.h"
#include "basic/jx_stringmap.h"

class Jx_CodeCacheLink;
class Jx_ModuleAgent;

// One registered template: a Jx_JSObject that knows its parent entry.
class Jx_TemplateEntry : public Jx_JSObject {
 public:
  Jx_TemplateEntry(const Jx_XString& name, Jx_JSTemplateBase* templ, Jx_TemplateEntry* parent)
      : Jx_JSObject(name, templ), m_pParent(parent) {}
  // Not counted: the registry holds the parent as long as the child.
  virtual Jx_TemplateEntry* GetParent() const { return m_pParent; }
  virtual void SetParent(Jx_TemplateEntry* parent) { m_pParent = parent; }

 private:
  Jx_TemplateEntry* m_pParent;
};

class Jx_TemplateRegistry {
 public:
  Jx_TemplateRegistry() = default;
  Jx_TemplateRegistry(const Jx_TemplateRegistry&) = delete;
  Jx_TemplateRegistry& operator=(const Jx_TemplateRegistry&) = delete;

  // Loads the plug-in library `name` (folder as the module agent takes it)
  // and registers the templates it offers. 1 when the library was bound; 0
  // when it did not load, lacks "Jx_PluginInitialize", refused (result 0)
  // or reported a record smaller than 64 bytes. A library that leaves one
  // of its four record functions empty is bound with no template.
  int BindPluginLibrary(Jx_ModuleAgent& agent, const Jx_XString& name, const Jx_XString& folder);

  // Index of the new entry, or -1: no object, an unknown parent, or the
  // full name is taken (the first registration stays).
  int Register(const char16_t* name, const char16_t* parent, Jx_JSTemplateBase* object);
  int GetTemplateCount() const { return m_Templates.GetCount(); }
  const Jx_XString& GetTemplateKey(int position) const { return m_Templates.GetKeyAt(position); }
  Jx_TemplateEntry* GetTemplateEntry(int position) const { return m_Templates.GetValueAt(position).Get(); }

  // Installs one object per template, parents first, into `global` or the
  // parent's object. Returns 1.
  int InstallTemplates(v8::Local<v8::Object> global);
  // TearDown of every template, in table order.
  void TearDownTemplates();
  // The same, then both tables are emptied.
  void TearDownAll();

  // Adds a module script; its index, or -1 when there is no text or the
  // address is present (the first text stays).
  int AddModuleScript(const char16_t* address, const char16_t* text);
  int GetModuleScriptCount() const { return m_ModuleScripts.GetCount(); }
  void RemoveModuleScripts() { m_ModuleScripts.RemoveAll(); }
  const Jx_XString& GetModuleScriptAddress(int i) const { return m_ModuleScripts.GetKeyAt(i); }
  // With a link attached the module scripts run through the code cache;
  // null detaches it.
  void AttachCodeCache(Jx_CodeCacheLink* link, int updateType) {
    m_pCodeCacheLink = link;
    m_nUpdateType = link ? updateType : 0;
  }
  // Runs the module scripts in insertion order. 1 when all ran; 0 at the
  // first that fails to compile or throws (its exception is traced).
  int RunModuleScripts();

 private:
  Jx_StringMapT<Jx_ObjectPtrT<Jx_TemplateEntry>> m_Templates;
  Jx_StringMapT<Jx_XString> m_ModuleScripts;
  Jx_CodeCacheLink* m_pCodeCacheLink = nullptr;
  int m_nUpdateType = 0;
};

#endif  // JX_TEMPLATEREGISTRY_H
