// The fifteen file dialog, upload and download functions of the script
// object. The create functions return wrapped service objects (a file
// upload, a file download, a file dialog); the others take such an object
// as an argument and answer the row's "missing object" result when the
// argument holds none. Transfers report through the loads, dialogs through
// the dialog's function.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_FILEUPDOWNFUNCTIONS_H
#define JX_FILEUPDOWNFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

void JxCreateFileUploadHandle(const Jx_NativeCall& info);
void JxDestroyFileUploadHandle(const Jx_NativeCall& info);
void JxAppendFileUploadItem(const Jx_NativeCall& info);
void JxRemoveFileUploadItem(const Jx_NativeCall& info);
void JxFindclickFileUploadHandle(const Jx_NativeCall& info);
void JxSubmitFileUploadHandle(const Jx_NativeCall& info);
void JxCreateFileDownloadHandle(const Jx_NativeCall& info);
void JxDestroyFileDownloadHandle(const Jx_NativeCall& info);
void JxDownloadFileDownloadHandle(const Jx_NativeCall& info);
void JxCreateFileDialogObject(const Jx_NativeCall& info);
void JxSetFileDialogHandleDefaultExtension(const Jx_NativeCall& info);
void JxSetFileDialogHandleFilter(const Jx_NativeCall& info);
void JxSetFileDialogHandleFilterIndex(const Jx_NativeCall& info);
void JxSetFileDialogHandleAsync(const Jx_NativeCall& info);
void JxOpenFileDialogHandle(const Jx_NativeCall& info);

#endif  // JX_FILEUPDOWNFUNCTIONS_H
