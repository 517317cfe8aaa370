// Resources and file versions of the program and its libraries.
#ifndef JX_SYSTEMUTIL_RESOURCE_H
#define JX_SYSTEMUTIL_RESOURCE_H

#include "basic/jx_xstring.h"
#include "port/jx_port_resource.h"

namespace Jx_SystemUtil {

// Copies raw resource `number` of `type` from the module (null: the main
// program). 0, or -1.
int LoadResourceData(JX_HMODULE module, int number, int type, Jx_Buffer& out);
// String resource `number` (at most 254 characters). 0, or -1.
int LoadResourceString(JX_HMODULE module, int number, Jx_XString& out);
// The file version "a,b,c,d" of a library or program. A name without an
// extension, or ending with ".dll", names the library "lib<name>.so" (or
// "<name>.so"). -1 when the file does not exist; 0 leaving out unchanged
// when it carries no version; 0x80070000 | error when it cannot be read.
int LoadResourceVersion(const Jx_XString& moduleName, const Jx_XString& folder, Jx_XString& out);
int LoadResourceVersion(JX_HMODULE module, Jx_XString& out);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_RESOURCE_H
