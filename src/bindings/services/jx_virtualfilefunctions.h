// The seventeen virtual-file functions of the script object: one makes the
// file object (a wrapped Jx_VirtualFile with its receiver and callbacks),
// one sets its mode, and fifteen queue a device command for it (or run it
// at once for a file whose async member is not 1). Results reach the
// file's callbacks, not the function's answer.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_VIRTUALFILEFUNCTIONS_H
#define JX_VIRTUALFILEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

void JxCreateVirtualFileObject(const Jx_NativeCall& info);
void JxSetVirtualFileHandleAsync(const Jx_NativeCall& info);
void JxOpenVirtualFileHandle(const Jx_NativeCall& info);
void JxCloseVirtualFileHandle(const Jx_NativeCall& info);
void JxReadVirtualFileHandle(const Jx_NativeCall& info);
void JxReadlineVirtualFileHandle(const Jx_NativeCall& info);
void JxSeekVirtualFileHandle(const Jx_NativeCall& info);
void JxWriteVirtualFileHandle(const Jx_NativeCall& info);
void JxRemoveVirtualFileHandle(const Jx_NativeCall& info);
void JxGetFileListVirtualFileHandle(const Jx_NativeCall& info);
void JxGetFileSizeVirtualFileHandle(const Jx_NativeCall& info);
void JxIsExistVirtualFileHandle(const Jx_NativeCall& info);
void JxCopyVirtualFileHandle(const Jx_NativeCall& info);
void JxRenameVirtualFileHandle(const Jx_NativeCall& info);
void JxCreateDirectoryVirtualFileHandle(const Jx_NativeCall& info);
void JxDeleteDirectoryVirtualFileHandle(const Jx_NativeCall& info);
void JxRenameDirectoryVirtualFileHandle(const Jx_NativeCall& info);

#endif  // JX_VIRTUALFILEFUNCTIONS_H
