// A script plug-in built only for the start-up tests, once under each of the
// two names start-up binds. Built with STARTUP_PLUGIN_FRAMEWORK it offers
// the empty object "drovana" that the framework module then fills in; built
// without, it offers nothing.
#include <v8.h>

#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_objectptr.h"
#include "host/jx_pluginrecord.h"

namespace {

class FrameworkObject : public Jx_JSObjectTemplate {
 public:
  int Setup() override {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    SetInstanceTemplate(v8::ObjectTemplate::New(isolate));
    return 1;
  }
};

#ifdef STARTUP_PLUGIN_FRAMEWORK
const int kCount = 1;
#else
const int kCount = 0;
#endif

Jx_ObjectPtrT<Jx_JSTemplateBase> g_framework(new FrameworkObject);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetTemplateMapCount() { return kCount; }

__attribute__((visibility("default"))) const char16_t* GetTemplateName(int index) {
  return index >= 0 && index < kCount ? u"drovana" : nullptr;
}

__attribute__((visibility("default"))) const char16_t* GetTemplateParent(int) { return nullptr; }

__attribute__((visibility("default"))) Jx_JSTemplateBase* GetTemplateObject(int index) {
  return index >= 0 && index < kCount ? g_framework.Get() : nullptr;
}

__attribute__((visibility("default"))) int Jx_PluginInitialize(JX_PLUGIN_RECORD* record) {
  return JxFillPluginRecord(record, GetTemplateMapCount, GetTemplateName, GetTemplateParent, GetTemplateObject);
}

__attribute__((visibility("default"))) int Jx_PluginShutdown() { return 1; }

}  // extern "C"
