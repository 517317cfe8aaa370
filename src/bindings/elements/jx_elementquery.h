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
// The element object last focused in the element's window, and whether the
// element is that one.
void JxGetActiveElement(const Jx_NativeCall& info);
void JxCheckActiveElement(const Jx_NativeCall& info);
// The tag text of the decorated run under a point of a text element, handed
// to the function (fourth argument) later by the element's window.
void JxHitTestByDecorateText(const Jx_NativeCall& info);
// The window's picture copied into its design image, named by a handle
// that stays valid until the next capture or the window's end.
void JxGetWindowBitmap(const Jx_NativeCall& info);
// Makes windows call those functions (their message 1801).
void JxLinkDecoratedTextHits();

#endif  // JX_ELEMENTQUERY_H
