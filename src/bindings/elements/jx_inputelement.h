// The input element functions: caret, selection, lines and scrolling of an
// input element's editing engine, its colours, limits, password mode and
// input-method settings. Each getter answers a fixed value for a handle
// that names no input element with a window; each setter then does
// nothing.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_INPUTELEMENT_H
#define JX_INPUTELEMENT_H

#include "bindings/jx_nativeargs.h"

void JxGetInputElementHandleCaretLine(const Jx_NativeCall& info);
void JxGetInputElementHandleLineCount(const Jx_NativeCall& info);
void JxGetInputElementHandleCaretPos(const Jx_NativeCall& info);
void JxGetInputElementHandleSelectionRange(const Jx_NativeCall& info);
void JxGetInputElementHandleScrollLeft(const Jx_NativeCall& info);
void JxGetInputElementHandleScrollTop(const Jx_NativeCall& info);
void JxGetInputElementHandleScrollWidth(const Jx_NativeCall& info);
void JxGetInputElementHandleScrollHeight(const Jx_NativeCall& info);
void JxGetInputElementHandleScrollSize(const Jx_NativeCall& info);
void JxGetInputElementHandleImeStatus(const Jx_NativeCall& info);
void JxClearInputElementHandleCompositeChar(const Jx_NativeCall& info);
// The value of an input element; an empty string for any other handle.
void JxGetElementHandleValue(const Jx_NativeCall& info);

// The setters: each acts on the engine under its lock, only for an input
// element with a window; colours arrive as 0xRRGGBBAA.
void JxSetInputElementHandleCaretPos(const Jx_NativeCall& info);
void JxSetInputElementHandleSetSelect(const Jx_NativeCall& info);
void JxSetInputElementHandleScrollLeft(const Jx_NativeCall& info);
void JxSetInputElementHandleScrollTop(const Jx_NativeCall& info);
void JxSetInputElementHandleMaxLength(const Jx_NativeCall& info);
void JxSetInputElementHandleUsePassword(const Jx_NativeCall& info);
void JxSetInputElementHandleUseSoftKeyboard(const Jx_NativeCall& info);
void JxSetInputElementHandleCaretColor(const Jx_NativeCall& info);
void JxSetInputElementHandleSelectBackgroundColor(const Jx_NativeCall& info);
void JxSetInputElementHandleSelectColor(const Jx_NativeCall& info);
void JxSetInputElementHandleCompositeColor(const Jx_NativeCall& info);
void JxSetInputElementHandleImeMode(const Jx_NativeCall& info);
void JxSetInputElementHandleUseIme(const Jx_NativeCall& info);
void JxSetInputElementHandleSetIme(const Jx_NativeCall& info);
// Takes the focus away from any element; an input element also loses its
// caret and commits a composition.
void JxSetInputElementHandleBlur(const Jx_NativeCall& info);

#endif  // JX_INPUTELEMENT_H
