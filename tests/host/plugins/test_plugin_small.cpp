// A script plug-in built only for the binding tests, whose answers the test
// chooses with TestPluginSmall_SetMode before binding:
//   0  reports a record of 32 bytes (too small) with every function set
//   1  reports 64 bytes but fills only the count and name functions
//   2  refuses (Jx_PluginInitialize returns 0)
//   3  knows a record of 128 bytes and fills all of it
//   4  reports a record of 1024 bytes
#include <v8.h>

#include <cstring>

#include "basic/jx_jsobjecttemplate.h"
#include "host/jx_pluginrecord.h"

namespace {

int g_mode = 0;

int Count() { return 1; }
const char16_t* Name(int) { return u"small"; }
const char16_t* Parent(int) { return nullptr; }
Jx_JSTemplateBase* Object(int) { return nullptr; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TestPluginSmall_SetMode(int mode) { g_mode = mode; }

__attribute__((visibility("default"))) int Jx_PluginInitialize(JX_PLUGIN_RECORD* record) {
  switch (g_mode) {
    case 0:
      record->nSize = 32;
      record->pfnGetTemplateMapCount = Count;
      record->pfnGetTemplateName = Name;
      record->pfnGetTemplateParent = Parent;
      record->pfnGetTemplateObject = Object;
      return 1;
    case 1:
      record->nSize = 64;
      record->pfnGetTemplateMapCount = Count;
      record->pfnGetTemplateName = Name;
      return 1;
    case 3:
    case 4:
      record->nSize = g_mode == 3 ? 128 : 1024;
      record->pfnGetTemplateMapCount = Count;
      record->pfnGetTemplateName = Name;
      record->pfnGetTemplateParent = Parent;
      record->pfnGetTemplateObject = Object;
      if (g_mode == 3) std::memset(reinterpret_cast<char*>(record) + 64, 0xAB, 64);
      return 1;
    default:
      return 0;
  }
}

__attribute__((visibility("default"))) int Jx_PluginShutdown() { return 1; }

}  // extern "C"
