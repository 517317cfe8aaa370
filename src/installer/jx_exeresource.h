// Resources of executables: the setup's payload files, strings put into an
// installed program, and its icon images.
#ifndef JX_EXERESOURCE_H
#define JX_EXERESOURCE_H

#include "basic/jx_xstring.h"

struct Jx_UninstallInputs;

// Writes resource `number` of type `typeName` ("XFILES", "RESOURCE") from
// the running program's own file to `path`. 1, or 0 (no file made) when the
// resource is missing or the file cannot be written.
int CreateFileFromResource(int number, const Jx_XString& path, const char16_t* typeName);
// The same from a container already read (a setup program's file).
class Jx_ResContainer;
int CreateFileFromResource(const Jx_ResContainer& source, int number, const Jx_XString& path,
                           const char16_t* typeName);

// Puts `text` as string `id` into the executable's string table (its block
// of sixteen, other entries kept). 1 only when the file was rewritten.
int addRTString(int id, const Jx_XString& executable, const Jx_XString& text);

// Replaces the executable's icon images with those of the icon file, with a
// group directory that matches them. 1 when written, or when the executable
// cannot be opened for updating (it keeps its icon); 0 on a bad icon file or
// a failed write.
int ReplaceExeIcon(const Jx_XString& executable, const Jx_XString& iconFile);

// Writes the uninstaller's custom strings (program name 700, launcher name
// 703, install location 706, setup key 702; those that are set). False at
// the first failure, with "* %d: %s" in `errorText`.
bool WriteCustomStrings(const Jx_XString& executable, const Jx_UninstallInputs& inputs, Jx_XString& errorText);

#endif  // JX_EXERESOURCE_H
