// Putting an archive module in place so that a kill at any point leaves
// either the installed version whole or a switch that the next start
// finishes before anything runs.
//
// The archive is extracted into a staging folder beside the module's
// folder (".<folder>.<module>.staging/" in its parent); the live folder is
// not touched until every entry came out. The switch is then recorded in a
// journal, the installed version's files are removed (as
// Jx_UpdateModuleFiles::RemoveInstalled does) and the staged files are
// moved in, each by a rename, never through a link in the live folder. The
// live folder keeps its path and its files their places: what reads them
// sees no other layout. The journal names the phase reached, so that
// FinishInterrupted can take a killed switch up where it stopped, and
// discard a staging folder whose switch was never recorded (with the
// extraction's files in progress in it).
//
// Journals live in one folder of the module update's own; a lock file in
// it keeps the processes of the user from switching or finishing at once.
//
// Threads: the UI thread, during start-up.
#ifndef JX_UPDATEARCHIVE_H
#define JX_UPDATEARCHIVE_H

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

class Jx_UpdateModule;

namespace Jx_UpdateArchive {

// Extracts `archive` for the module (its type, name and target folder, a
// local path ending in '/') and switches its files over. `names` receives
// the entries' names. 0 when the new version is in place; -1 when an entry
// could not be extracted or the staging folder not made, with the target
// as it was, and `why` (when given) telling what failed first.
int Install(const Jx_XString& journalFolder, const Jx_UpdateModule& module, const Jx_XString& archive,
            Jx_XStrArray* names, Jx_XString* why = nullptr);

// Finishes every switch recorded in `journalFolder` and removes staging
// folders whose switch was not recorded.
void FinishInterrupted(const Jx_XString& journalFolder);

// Called at each step of Install: after each entry is staged, once the
// switch is recorded, once the old files are removed, after each staged
// file is moved in. For tests, which stop a run at a chosen step; null
// calls nothing.
typedef void (*StepProc)();
void SetStepProc(StepProc proc);

}  // namespace Jx_UpdateArchive

#endif  // JX_UPDATEARCHIVE_H
