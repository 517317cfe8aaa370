// The native functions that make elements, hang them into a window's tree,
// move them back to their default place and size, and destroy them.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTTREE_H
#define JX_ELEMENTTREE_H

#include "bindings/jx_nativeargs.h"

void JxCreateElementHandle(const Jx_NativeCall& info);
void JxCreateIconTextElementHandle(const Jx_NativeCall& info);
void JxCreateImageElementHandle(const Jx_NativeCall& info);
void JxCreateTextElementHandle(const Jx_NativeCall& info);
void JxCreateInputElementHandle(const Jx_NativeCall& info);
// Both control names: a control node either way.
void JxCreateControlElementHandle(const Jx_NativeCall& info);
void JxCreateContainerElementHandle(const Jx_NativeCall& info);
void JxCreateScrollableContainerElementHandle(const Jx_NativeCall& info);
void JxCreateCanvasElementHandle(const Jx_NativeCall& info);
// A wrapper node (type 64) for a plug-in component.
void JxCreatePluginElementHandle(const Jx_NativeCall& info);

void JxAppendElementHandle(const Jx_NativeCall& info);
void JxInsertElementHandle(const Jx_NativeCall& info);
void JxDestroyElementHandle(const Jx_NativeCall& info);
void JxClearElementHandlePosition(const Jx_NativeCall& info);
void JxClearElementHandleSize(const Jx_NativeCall& info);

#endif  // JX_ELEMENTTREE_H
