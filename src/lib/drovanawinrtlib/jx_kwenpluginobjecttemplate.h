// The script object template of the web-view plug-in: the object
// "_plugin" under "drovana".
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_KWENPLUGINOBJECTTEMPLATE_H
#define JX_KWENPLUGINOBJECTTEMPLATE_H

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_objectptr.h"

class Jx_KwenPluginObjectTemplate : public Jx_JSObjectTemplate {
 public:
  // A new object template as the instance template, with the two web-view
  // functions "__createWebViewPluginElementHandle" and
  // "__createdWebViewPluginElementHandle". 1.
  int Setup() override;

  static Jx_ObjectPtrT<Jx_JSTemplateBase> _TemplatePtr;
};

#endif  // JX_KWENPLUGINOBJECTTEMPLATE_H
