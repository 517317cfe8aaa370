// The script engine's CPU profiles and heap snapshots as files that the
// browser's developer tools open (.cpuprofile and .heapsnapshot), and its
// heap figures.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_PROFILERFUNCTIONS_H
#define JX_PROFILERFUNCTIONS_H

#include "basic/jx_xstring.h"
#include "bindings/jx_nativeargs.h"

class Jx_PlatformGlobal;

void JxProfileStart(const Jx_NativeCall& info);
void JxProfileEnd(const Jx_NativeCall& info);
void JxRecordHeapSnapshot(const Jx_NativeCall& info);
void JxGetHeapStatistics(const Jx_NativeCall& info);

// The text as one part of a file name: path separators, characters that
// file systems or shells treat specially, control characters and runs of
// dots become '_', so the name stays inside its folder.
Jx_XString JxFileNameSafe(const Jx_XString& text);
// The folder the profiles and snapshots of the platform object's
// application go to (ends in '/'); made when missing. Empty when it cannot
// be made.
Jx_XString JxProfileFolder(Jx_PlatformGlobal* platform);

#endif  // JX_PROFILERFUNCTIONS_H
