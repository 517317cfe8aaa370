// Script functions that run a transition on a control element: begin
// (snapshot and parameters), apply (start) and cancel. Each queues one
// render command for the element's window; an element without a window,
// or a begin without an effect object, does nothing.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTTRANSITION_H
#define JX_ELEMENTTRANSITION_H

#include "bindings/jx_nativeargs.h"

void JxBeginTransitionEffect(const Jx_NativeCall& info);
void JxApplyTransitionEffect(const Jx_NativeCall& info);
void JxCancelTransitionEffect(const Jx_NativeCall& info);

#endif  // JX_ELEMENTTRANSITION_H
