// Printing an element and exporting it as a PDF document.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_PRINTFUNCTIONS_H
#define JX_PRINTFUNCTIONS_H

#include "basic/jx_xstring.h"
#include "bindings/jx_nativeargs.h"

void JxPrint(const Jx_NativeCall& info);
void JxExportPDF(const Jx_NativeCall& info);

// True when the path's file name ends in ".pdf", in any case.
bool JxIsPDFFileName(const Jx_XString& path);

#endif  // JX_PRINTFUNCTIONS_H
