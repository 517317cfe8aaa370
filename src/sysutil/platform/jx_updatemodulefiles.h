// The files of an updated module on disk: the name a library has here, and
// the removal of the files an archive's list names.
#ifndef JX_UPDATEMODULEFILES_H
#define JX_UPDATEMODULEFILES_H

#include "basic/jx_xstring.h"

class Jx_UpdateModule;

namespace Jx_UpdateModuleFiles {

// The module's file name on disk: a library named "X.dll" is "libX.so",
// as the module loader looks for it; other names stay.
Jx_XString InstalledName(const Jx_UpdateModule& module);

// `target` + `relative` when that path stays inside `target` after
// normalising and with the links of its existing part resolved; false for
// an empty or absolute `relative` and for one that leaves the folder.
bool PathInside(const Jx_XString& target, const Jx_XString& relative, Jx_XString& out);

// Deletes, from the last line to the first, the files that the list names
// after the first ',' of each line, relative to `target`; lines naming a
// path outside it are passed over. An unreadable list deletes nothing.
void RemoveListedFiles(const Jx_XString& target, const Jx_XString& list);

// Deletes the files of the module's installed version, never outside its
// target folder: the "_resource_/" folder of a resource, the "drovanalib/"
// folder of a framework module, else the files its list
// (<name>_Include_Files.txt) names, and the list.
void RemoveInstalled(const Jx_UpdateModule& module);

}  // namespace Jx_UpdateModuleFiles

#endif  // JX_UPDATEMODULEFILES_H
