// The runtime's logging for script (traces to the development tools, the
// start-error log, the general log and the application's trace file), the
// logging settings, and the dataset converters and SSV separators.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_TRACEFUNCTIONS_H
#define JX_TRACEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

void JxTrace(const Jx_NativeCall& info);
void JxWriteTraceLog(const Jx_NativeCall& info);
void JxSetLogLevel(const Jx_NativeCall& info);
void JxSetTraceMode(const Jx_NativeCall& info);
void JxSetTraceDuration(const Jx_NativeCall& info);
void JxDeleteTraceLogFile(const Jx_NativeCall& info);
void JxGetLogFilePath(const Jx_NativeCall& info);
void JxConvertDatasetBINToSSV(const Jx_NativeCall& info);
void JxConvertDatasetSSVToBIN(const Jx_NativeCall& info);
void JxConvertStreamBINToSSV(const Jx_NativeCall& info);
void JxConvertStreamSSVToBIN(const Jx_NativeCall& info);
void JxSetSSVRecordTokenSeparator(const Jx_NativeCall& info);
void JxSetSSVUnitTokenSeparator(const Jx_NativeCall& info);

#endif  // JX_TRACEFUNCTIONS_H
