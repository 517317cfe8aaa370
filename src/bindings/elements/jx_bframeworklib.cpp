// The entry points of the framework plug-in library: the host loads it by
// name, lets Jx_PluginInitialize fill its record and reads the one row of
// the template map through the record's functions.
#include "bindings/elements/jx_kwenglobalobjecttemplate.h"
#include "host/jx_pluginrecord.h"

namespace {

struct TemplateMapRow {
  const char16_t* name;
  const char16_t* parent;
  Jx_ObjectPtrT<Jx_JSTemplateBase>* object;
};

const TemplateMapRow kTemplateMap[] = {
    {u"drovana", nullptr, &Jx_KwenGlobalObjectTemplate::_TemplatePtr},
};
constexpr int kTemplateMapCount = sizeof(kTemplateMap) / sizeof(kTemplateMap[0]);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetTemplateMapCount() { return kTemplateMapCount; }

// The same routine under the name the host calls before it unloads the
// library: there is nothing to shut down.
__attribute__((visibility("default"))) int Jx_PluginShutdown() __attribute__((alias("GetTemplateMapCount")));

__attribute__((visibility("default"))) const char16_t* GetTemplateName(int index) {
  return index >= 0 && index < kTemplateMapCount ? kTemplateMap[index].name : nullptr;
}

__attribute__((visibility("default"))) const char16_t* GetTemplateParent(int index) {
  return index >= 0 && index < kTemplateMapCount ? kTemplateMap[index].parent : nullptr;
}

// Lent: the host takes its own reference when it keeps the object.
__attribute__((visibility("default"))) Jx_JSTemplateBase* GetTemplateObject(int index) {
  return index >= 0 && index < kTemplateMapCount ? kTemplateMap[index].object->Get() : nullptr;
}

__attribute__((visibility("default"))) int Jx_PluginInitialize(JX_PLUGIN_RECORD* record) {
  return JxFillPluginRecord(record, GetTemplateMapCount, GetTemplateName, GetTemplateParent, GetTemplateObject);
}

}  // extern "C"
