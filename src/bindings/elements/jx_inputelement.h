// The input element getters: caret, selection, lines and scrolling of an
// input element's editing engine, and its input-method status. Each answers
// a fixed value for a handle that names no input element with a window.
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

#endif  // JX_INPUTELEMENT_H
