// The element query functions: style values read back as text (one
// property, one part, or a list answered at once or later to a window),
// child lookup by class text, an element's left position, an image's frame
// count, whether the runtime runs in design mode, and the elements under a
// point or a rectangle. They answer at once on the script thread.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTQUERY_H
#define JX_ELEMENTQUERY_H

#include "bindings/jx_nativeargs.h"

void JxGetElementHandleStyleValue(const Jx_NativeCall& info);
void JxGetElementHandleStyleSubValue(const Jx_NativeCall& info);
void JxGetElementHandleStyleValueWithCallback(const Jx_NativeCall& info);
void JxFindElement(const Jx_NativeCall& info);
void JxGetElementHandlePositionLeft(const Jx_NativeCall& info);
void JxIsDesignMode(const Jx_NativeCall& info);
void JxGetImageElementHandleImageCount(const Jx_NativeCall& info);
void JxHitTestByPoint(const Jx_NativeCall& info);
void JxHitTestByRect(const Jx_NativeCall& info);
void JxHitTestRootByPoint(const Jx_NativeCall& info);

#endif  // JX_ELEMENTQUERY_H
