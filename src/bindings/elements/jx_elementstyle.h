// The element style functions: one CSS value of one property per call,
// parsed into a style record and sent to the element's node in a style
// command; the alignment setters and the class-name setter.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTSTYLE_H
#define JX_ELEMENTSTYLE_H

#include "bindings/jx_nativeargs.h"

void JxSetElementHandleAlign(const Jx_NativeCall& info);
void JxSetElementHandleAlignObject(const Jx_NativeCall& info);
void JxSetElementHandleBackgroundObject(const Jx_NativeCall& info);
void JxSetElementHandleBorderObject(const Jx_NativeCall& info);
void JxSetElementHandleBorderRadiusObject(const Jx_NativeCall& info);
void JxSetElementHandleBorderLeftNone(const Jx_NativeCall& info);
void JxSetElementHandleBorderTopNone(const Jx_NativeCall& info);
void JxSetElementHandleBorderRightNone(const Jx_NativeCall& info);
void JxSetElementHandleBorderBottomNone(const Jx_NativeCall& info);
void JxSetElementHandleColorObject(const Jx_NativeCall& info);
void JxSetElementHandleCursorObject(const Jx_NativeCall& info);
void JxSetElementHandleEdgeImageObject(const Jx_NativeCall& info);
void JxSetElementHandleFontObject(const Jx_NativeCall& info);
void JxSetElementHandleLetterSpacingObject(const Jx_NativeCall& info);
void JxSetElementHandleOpacityObject(const Jx_NativeCall& info);
void JxSetElementHandlePaddingObject(const Jx_NativeCall& info);
void JxSetElementHandleShadowObject(const Jx_NativeCall& info);
void JxSetElementHandleTextDecorationObject(const Jx_NativeCall& info);
void JxSetElementHandleTextPaddingObject(const Jx_NativeCall& info);
void JxSetElementHandleWordSpacingObject(const Jx_NativeCall& info);
void JxSetElementHandleWordwrapObject(const Jx_NativeCall& info);
void JxSetElementHandleCSSClassName(const Jx_NativeCall& info);
// Text and vertical alignment as CSS texts (the text family).
void JxSetElementHandleTextAlign(const Jx_NativeCall& info);
void JxSetElementHandleVerticalAlign(const Jx_NativeCall& info);

#endif  // JX_ELEMENTSTYLE_H
