// Profile (".ini") files, read and written as the installer and the launcher
// share them, and the lock that lets only one copy of a program run.
//
// Reading follows the private-profile rules: "[section]" lines and
// "key=value" lines, sections and keys compared without regard to ASCII
// case, the first section and the first key of a name counting, blanks
// around names and values dropped, one pair of enclosing quotes removed,
// lines before the first section and lines without '=' ignored. A value is
// cut to 259 characters (the callers' buffer of 260). The file is 8-bit text
// in the locale's character set unless a byte-order mark says otherwise.
#ifndef JX_PORT_PROFILE_H
#define JX_PORT_PROFILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basic/jx_xstring.h"

// The characters of a value a caller receives at most.
constexpr int kJxProfileValueMax = 259;

// 1 with the value (cut) in `out` when the file has the key in the section;
// 0 with `fallback` in `out` otherwise (also when the file cannot be read).
int JxPortReadProfileString(const Jx_XString& path, const char16_t* section, const char16_t* key,
                            const char16_t* fallback, Jx_XString& out);

// Writes a new file holding one section with the pairs in order, lines
// ended by CR LF, in the locale's character set; an existing file of that
// name is replaced. 0, or -1 when the file cannot be written (or a text
// cannot be represented in the character set). A section, key or value
// holding a control character (or a key holding '=') is refused whole,
// before anything is written: it would add lines of its own.
int JxPortWriteProfileSection(const Jx_XString& path, const char16_t* section,
                              const std::vector<std::pair<Jx_XString, Jx_XString>>& pairs);

// The argument file of a launcher copy: the path with the extension of its
// file name (from the name's last '.') replaced by ".ini", or ".ini"
// appended when the name has none. Dots in folder names never count.
Jx_XString JxPortLauncherIniPath(const Jx_XString& launcherPath);

// A per-user lock of the given name (the folder "Kwendorf/Locks" below the
// user's runtime or configuration folder holds its file). Waits up to
// `timeoutMs` for it; a handle >= 0, or -1 when another process holds it or
// it cannot be made. The system releases it when the process ends, however
// it ends; JxPortReleaseSingleCopyLock releases it earlier.
int JxPortAcquireSingleCopyLock(const char16_t* name, int timeoutMs);
// The folder of those locks (made when missing), ending with '/'; false
// when it cannot be made.
bool JxPortSingleCopyFolder(Jx_XString& folder);
void JxPortReleaseSingleCopyLock(int handle);

#endif  // JX_PORT_PROFILE_H
