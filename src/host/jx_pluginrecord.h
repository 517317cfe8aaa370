// The record through which a script plug-in library describes its
// templates: its Jx_PluginInitialize fills it (64 bytes, little-endian).
#ifndef JX_PLUGINRECORD_H
#define JX_PLUGINRECORD_H

#include <cstddef>
#include <cstdint>

class Jx_JSTemplateBase;

struct JX_PLUGIN_RECORD {
  uint32_t nSize;  // the size the library knows; at least 64
  uint32_t nReserved;
  int (*pfnGetTemplateMapCount)();
  const char16_t* (*pfnGetTemplateName)(int index);    // zero-terminated UTF-16, or null
  const char16_t* (*pfnGetTemplateParent)(int index);  // null or empty: a top-level template
  Jx_JSTemplateBase* (*pfnGetTemplateObject)(int index);  // null skips the index
  uint8_t reserved[24];
};
static_assert(sizeof(JX_PLUGIN_RECORD) == 64);
static_assert(offsetof(JX_PLUGIN_RECORD, pfnGetTemplateMapCount) == 8);
static_assert(offsetof(JX_PLUGIN_RECORD, pfnGetTemplateObject) == 32);

// The room the host gives a library to fill (zeroed): a library may know a
// longer record than the 64 bytes above, never one longer than this.
constexpr uint32_t kPluginRecordRoom = 256;

// What a library's Jx_PluginInitialize writes: the size 64 and the four
// functions; every other byte stays as the host left it. 1.
inline int JxFillPluginRecord(JX_PLUGIN_RECORD* record, int (*count)(), const char16_t* (*name)(int),
                              const char16_t* (*parent)(int), Jx_JSTemplateBase* (*object)(int)) {
  record->nSize = 64;
  record->pfnGetTemplateMapCount = count;
  record->pfnGetTemplateName = name;
  record->pfnGetTemplateParent = parent;
  record->pfnGetTemplateObject = object;
  return 1;
}

// The library's entry points (C linkage).
typedef int (*Jx_PluginInitializeProc)(JX_PLUGIN_RECORD* record);
typedef int (*Jx_PluginShutdownProc)();

#endif  // JX_PLUGINRECORD_H
