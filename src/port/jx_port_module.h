// Shared libraries loaded by name at run time.
//
// What the runtime expects: a module handle stays valid until it is freed;
// GetProcAddress finds an exported C symbol; freeing the last handle of a
// library unloads it. Symbols resolve when the library loads (a library
// with missing dependencies fails to load rather than failing later), and
// its symbols stay out of the global namespace, so two plug-ins may export
// the same names. Any thread may call these; a failure's text is kept per
// thread.
#ifndef JX_PORT_MODULE_H
#define JX_PORT_MODULE_H

class Jx_XString;

// The address the library's image starts at (the resource functions name
// modules the same way); null for none.
typedef struct Jx_PortModule* JX_HMODULE;

// Loads the library at `path` (a path with '/', or a bare file name that the
// system's library search finds). The handle, or null on failure.
JX_HMODULE JxPortLoadModule(const Jx_XString& path);
// The address of an exported symbol, or null.
void* JxPortGetProcAddress(JX_HMODULE module, const char* name);
// 0, or -1 when the handle was not loaded here (or was freed as often as
// it was loaded) or the system refused.
int JxPortFreeModule(JX_HMODULE module);
// The reason of this thread's last failed load, lookup or free (empty when
// none).
void JxPortGetModuleError(Jx_XString& out);
// Its Windows error number: 193 (not a library of this machine), 126 (the
// library or one it needs cannot be loaded), 127 (symbol not found); 0
// after a success.
int JxPortGetModuleErrorCode();

#endif  // JX_PORT_MODULE_H
