// Script object templates that plug-in libraries hand to the host.
//
// Jx_JSTemplateBase is what the host sees of a plug-in's template: it builds
// its object template on Setup, makes instance objects from it and drops it
// on TearDown. Jx_JSObjectTemplate keeps the instance template for the
// plug-ins, which derive from it and write Setup.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the thread that runs script (the isolate must be current).
#ifndef JX_JSOBJECTTEMPLATE_H
#define JX_JSOBJECTTEMPLATE_H

#include <v8.h>

#include "basic/jx_object.h"

class Jx_JSTemplateBase : public Jx_Object {
 public:
  // The template instance objects are made from; empty before Setup.
  virtual v8::Local<v8::Template> GetTemplate() = 0;
  // A new object made from the template in the isolate's current context;
  // empty when there is no template or no context.
  virtual v8::Local<v8::Object> GetInstanceObject() = 0;
  // Builds the template (and its native functions). 1 on success.
  virtual int Setup() = 0;
  // Drops the template; objects made from it stay alive in script.
  virtual void TearDown() = 0;
};

class Jx_JSObjectTemplate : public Jx_JSTemplateBase {
 public:
  Jx_JSObjectTemplate() = default;
  Jx_JSObjectTemplate(const Jx_JSObjectTemplate&) = delete;
  Jx_JSObjectTemplate& operator=(const Jx_JSObjectTemplate&) = delete;
  ~Jx_JSObjectTemplate() override;

  v8::Local<v8::Template> GetTemplate() override { return GetInstanceTemplate(); }
  v8::Local<v8::Object> GetInstanceObject() override;
  void TearDown() override;

  // Keeps `templ` (of the current isolate) as the instance template.
  void SetInstanceTemplate(v8::Local<v8::ObjectTemplate> templ);
  // Local handle of the instance template in the current handle scope.
  v8::Local<v8::ObjectTemplate> GetInstanceTemplate() const;

 private:
  v8::Isolate* m_pIsolate = nullptr;
  v8::Global<v8::ObjectTemplate> m_InstanceTemplate;
};

#endif  // JX_JSOBJECTTEMPLATE_H
