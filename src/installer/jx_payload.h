// The setup's payload: the files it carries as "XFILES" resources in its
// own file, and the operations that put them in place.
#ifndef JX_PAYLOAD_H
#define JX_PAYLOAD_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "installer/jx_installutil.h"

// Kind bits of the payload rows (JX_INSTALLFILE_PROGRAM marks the launcher
// and the uninstaller).
enum : uint32_t {
  JX_PAYLOAD_ICON = 0x100,
  JX_PAYLOAD_SPLASH = 0x101,
  JX_PAYLOAD_ARCHIVE = 0x200,
  JX_PAYLOAD_PROJECT = 0x400,
  JX_PAYLOAD_BOOTSTRAP = 0x800,
};

constexpr int kJxPayloadRows = 9;

// The nine payload rows, in install order. A run works on its own copy: the
// flags and outcomes change while it runs.
extern const JX_INSTALL_FILE g_jxPayloadTable[kJxPayloadRows];

// Resource ids of the payload files named by more than their row.
enum : int {
  JX_PAYLOAD_ID_LAUNCHER = 133,
  JX_PAYLOAD_ID_UNINSTALLER = 233,
  JX_PAYLOAD_ID_BINARIES = 318,
};

// True only when the version of tempFolder/newName is newer than that of
// installFolder/oldName; a file without a version in the install folder
// counts as older, a new file without one never as newer.
bool IsNewerVersion(const Jx_XString& tempFolder, const Jx_XString& newName, const Jx_XString& installFolder,
                    const Jx_XString& oldName);

// True when no file is left at the path (a link there is removed itself).
bool DeleteEngineFile(const Jx_XString& path);

// Copies source to target through a new file beside it that is renamed
// over it: the old target (read-only or not) stays until the copy is whole,
// and a link at the target is replaced, never written through. 1, or 0 with
// the last error set.
int CopyEngineFile(const Jx_XString& source, const Jx_XString& target);

// Raises by one the SharedDLLs count of each runtime file in the install
// folder (programsFolder + installLocation).
void UpdateSharedDllCounts(const Jx_XString& programsFolder, const Jx_XString& installLocation);

// The install location of the setup's folder text: `setting` unless it is
// empty or its placeholder, else the product's own folder.
Jx_XString JxInstallLocationOrDefault(const Jx_XString& setting);

#endif  // JX_PAYLOAD_H
