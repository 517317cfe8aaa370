// The one script object template of the framework plug-in: the object
// "drovana", whose Setup builds the object template and runs the eleven
// installers of native functions on it.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: Setup runs on the script thread with the isolate entered.
#ifndef JX_KWENGLOBALOBJECTTEMPLATE_H
#define JX_KWENGLOBALOBJECTTEMPLATE_H

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_objectptr.h"

class Jx_KwenGlobalObjectTemplate : public Jx_JSObjectTemplate {
 public:
  // Builds a new object template, keeps it as the instance template and
  // installs every family on it. 1.
  int Setup() override;
  // Drops the template and what the installed functions keep of script.
  void TearDown() override;

  // Keeps the one template object alive for the life of the library.
  static Jx_ObjectPtrT<Jx_JSTemplateBase> _TemplatePtr;
};

#endif  // JX_KWENGLOBALOBJECTTEMPLATE_H
