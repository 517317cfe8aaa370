// One installed script object made from a plug-in's template.
//
// A Jx_JSObject holds a counted reference to the template object and, once
// installed, a handle to the script object it made. The host's template
// registry keeps one per registered template.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script.
#ifndef JX_JSOBJECT_H
#define JX_JSOBJECT_H

#include <v8.h>

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_objectptr.h"

class Jx_JSObject : public Jx_Object {
 public:
  Jx_JSObject(const Jx_XString& name, Jx_JSTemplateBase* templ);
  Jx_JSObject(const Jx_JSObject&) = delete;
  Jx_JSObject& operator=(const Jx_JSObject&) = delete;
  // The installed handle is dropped here: the isolate must still live.
  ~Jx_JSObject() override;

  Jx_XString GetName() const override { return m_Name; }
  void SetName(const Jx_XString& name) override { m_Name = name; }

  Jx_JSTemplateBase* GetTemplateObject() const { return m_Template.Get(); }

  // Builds the template (its Setup), makes an object from it and sets it as
  // the property `name` of `target`. 1 on success, 0 when the template could
  // not be built or the object not made or set (nothing is kept then).
  int Setup(const Jx_XString& name, v8::Local<v8::Object> target);
  // The template's TearDown; the installed object stays reachable in script.
  void TearDown();

  // The installed object in the current handle scope; empty before Setup.
  v8::Local<v8::Object> GetInstalledObject(v8::Isolate* isolate) const;

 private:
  Jx_XString m_Name;
  Jx_ObjectPtrT<Jx_JSTemplateBase> m_Template;
  v8::Global<v8::Object> m_Installed;
};

#endif  // JX_JSOBJECT_H
