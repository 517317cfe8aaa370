// The element geometry, order and state functions: place, size, scroll,
// stack, show, enable and configure elements, mostly through one render
// command each; the design-mode dot grid and step clones of controls.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_ELEMENTGEOMETRY_H
#define JX_ELEMENTGEOMETRY_H

#include "bindings/jx_nativeargs.h"

// Geometry
void JxSetElementHandlePosition(const Jx_NativeCall& info);
void JxSetElementHandleSize(const Jx_NativeCall& info);
void JxSetElementHandleOffset(const Jx_NativeCall& info);
void JxSetElementHandleHScrollPos(const Jx_NativeCall& info);
void JxSetElementHandleVScrollPos(const Jx_NativeCall& info);
void JxSetElementHandleInitPosSize(const Jx_NativeCall& info);
void JxSetElementHandleScale(const Jx_NativeCall& info);
// Order
void JxSetElementHandleBringToFront(const Jx_NativeCall& info);
void JxSetElementHandleBringToPrev(const Jx_NativeCall& info);
void JxSetElementHandleSendToBack(const Jx_NativeCall& info);
void JxSetElementHandleSendToNext(const Jx_NativeCall& info);
void JxSetElementHandleMoveToNext(const Jx_NativeCall& info);
void JxSetElementHandleMoveToPrev(const Jx_NativeCall& info);
void JxSetElementHandleZindex(const Jx_NativeCall& info);
void JxUnlinkElementHandle(const Jx_NativeCall& info);
// State
void JxSetElementHandleVisible(const Jx_NativeCall& info);
void JxSetElementHandleEnable(const Jx_NativeCall& info);
void JxSetElementHandleFocus(const Jx_NativeCall& info);
void JxSetElementHandleReadOnly(const Jx_NativeCall& info);
void JxSetElementHandleStatus(const Jx_NativeCall& info);
void JxSetElementHandleUserStatus(const Jx_NativeCall& info);
void JxSetElementHandleMirror(const Jx_NativeCall& info);
void JxSetElementHandleRtlDirection(const Jx_NativeCall& info);
void JxSetElementHandleOverflowClip(const Jx_NativeCall& info);
void JxSetElementHandlePointerEvents(const Jx_NativeCall& info);
void JxSetElementHittestValue(const Jx_NativeCall& info);
void JxSetElementHandleIsControl(const Jx_NativeCall& info);
void JxSetAttachedControlUniqueID(const Jx_NativeCall& info);
// Design-mode steps and dot grid (controls)
void JxSetElementHandleFixedStepNode(const Jx_NativeCall& info);
void JxSetElementHandleStepCount(const Jx_NativeCall& info);
void JxSetElementHandleStepWidth(const Jx_NativeCall& info);
void JxSetElementHandleDotSize(const Jx_NativeCall& info);
void JxSetElementHandleDotStyle(const Jx_NativeCall& info);
void JxSetElementHandleDotVisible(const Jx_NativeCall& info);

#endif  // JX_ELEMENTGEOMETRY_H
