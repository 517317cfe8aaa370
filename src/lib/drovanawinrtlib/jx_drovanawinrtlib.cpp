// The entry points of the web-view plug-in library: one template,
// "_plugin", under the framework's "drovana".
#include "host/jx_pluginrecord.h"
#include "lib/drovanawinrtlib/jx_kwenpluginobjecttemplate.h"
#include "lib/drovanawinrtlib/jx_webview.h"

extern "C" {

__attribute__((visibility("default"))) int GetTemplateMapCount() { return 1; }

// The same routine under the name the host calls before it unloads the
// library: there is nothing to shut down.
__attribute__((visibility("default"))) int Jx_PluginShutdown() __attribute__((alias("GetTemplateMapCount")));

__attribute__((visibility("default"))) const char16_t* GetTemplateName(int index) {
  return index == 0 ? u"_plugin" : nullptr;
}

__attribute__((visibility("default"))) const char16_t* GetTemplateParent(int index) {
  return index == 0 ? u"drovana" : nullptr;
}

__attribute__((visibility("default"))) Jx_JSTemplateBase* GetTemplateObject(int index) {
  return index == 0 ? Jx_KwenPluginObjectTemplate::_TemplatePtr.Get() : nullptr;
}

__attribute__((visibility("default"))) int Jx_PluginInitialize(JX_PLUGIN_RECORD* record) {
  return JxFillPluginRecord(record, GetTemplateMapCount, GetTemplateName, GetTemplateParent, GetTemplateObject);
}

// A web-view control for a host that attaches it itself.
__attribute__((visibility("default"))) Jx_WinRTControl* RtPluginCtrlInitialize() { return CreateWebViewControl(); }

__attribute__((visibility("default"))) int RtPluginCtrlFinalize() { return 0; }

}  // extern "C"
