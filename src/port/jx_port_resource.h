// Resources of the program and its libraries: string tables, raw data and
// the file version, compiled into each binary.
//
// A module is named by the address of its image (as a module handle is on
// Windows); null stands for the main program. A module makes its string and
// data tables known with JxPortRegisterResources from a static initialiser.
// Its file version lives in the ELF section ".jxversion" (one
// JX_PORT_DECLARE_FILE_VERSION per binary), so that it can be read from a
// file on disk without loading it.
#ifndef JX_PORT_RESOURCE_H
#define JX_PORT_RESOURCE_H

#include <cstdint>

#include "port/jx_port_module.h"

class Jx_XString;

struct Jx_PortStringEntry {
  uint32_t id;
  const char16_t* text;
};

struct Jx_PortDataEntry {
  uint32_t type;
  uint32_t id;
  const void* data;
  uint32_t size;
};

struct Jx_PortFileVersion {
  char magic[8];  // "JXVERSN1"
  uint16_t major, minor, build, revision;
};

#define JX_PORT_DECLARE_FILE_VERSION(name, a, b, c, d)                                                       \
  extern "C" __attribute__((section(".jxversion"), used, visibility("hidden"))) const Jx_PortFileVersion name = { \
      {'J', 'X', 'V', 'E', 'R', 'S', 'N', '1'}, (a), (b), (c), (d)}

// The module whose image holds `address`; null when none does.
JX_HMODULE JxPortModuleOf(const void* address);

// The tables of the module holding `anchor`. The tables must live as long as
// the module (static data). Up to 32 modules; a second call for a module
// replaces its tables.
void JxPortRegisterResources(const void* anchor, const Jx_PortStringEntry* strings, int stringCount,
                             const Jx_PortDataEntry* data, int dataCount);

// Copies string `id` of the module into `buffer` (at most bufferChars - 1
// characters and a terminating zero). The number of characters copied; 0
// when the string does not exist or the buffer is unusable.
int JxPortLoadString(JX_HMODULE module, uint32_t id, char16_t* buffer, int bufferChars);

// The data resource `id` of `type`; false when absent.
bool JxPortFindResource(JX_HMODULE module, uint32_t type, uint32_t id, const void** data, uint32_t* size);

// The file the module was loaded from. 0 or a Win32 error.
uint32_t JxPortGetModuleFileName(JX_HMODULE module, Jx_XString& out);

// Reads the file version of an executable or library on disk. 0 with
// *found false when the file has no version, 0 with the version as two
// 32-bit halves (major << 16 | minor, build << 16 | revision), or a Win32
// error when the file cannot be read or is not a binary.
uint32_t JxPortReadFileVersion(const char16_t* path, bool* found, uint32_t* mostSignificant,
                               uint32_t* leastSignificant);

// Version texts of a binary, read from the file without loading it: each
// is one record in the ELF section ".jxverstr" under a language and code
// page (such as "040904E4") and a name. One macro per text; `name` is a
// unique symbol name, the three texts are string literals.
#define JX_PORT_DECLARE_VERSION_STRING(name, language, key, value)                                    \
  extern "C" __attribute__((section(".jxverstr"), used, visibility("hidden"))) const char name[] = \
      "JXVS" language "\0" key "\0" value

// The text `name` under `language` in the binary's version texts (UTF-8 in
// the file). 0 with *found false when the file has no such text, 0 with
// `out` set, or a Win32 error when the file cannot be read, is not a binary
// or its version texts are malformed (or larger than 64 KiB).
enum : uint32_t { kMaxVersionStrings = 65536 };
uint32_t JxPortReadFileVersionString(const char16_t* path, const char* language, const char* name, Jx_XString& out,
                                     bool* found);

#endif  // JX_PORT_RESOURCE_H
