// Script functions of plug-in elements and plug-in objects: creation and
// completion of a wrapper element, its component settings, install and
// load queries, and the calls, property reads and writes on the objects a
// component hands out. Unknown handles, and elements that are no wrapper,
// change nothing and give undefined.
#ifndef JX_PLUGINELEMENT_H
#define JX_PLUGINELEMENT_H

#include "basic/jx_xstring.h"
#include "bindings/jx_nativeargs.h"

void JxCreatedPluginElementHandle(const Jx_NativeCall& info);
void JxCallPluginElementHandleInstall(const Jx_NativeCall& info);
void JxGetPluginElementHandleIsInstalled(const Jx_NativeCall& info);
void JxIsPluginElementHandleLoaded(const Jx_NativeCall& info);
void JxGetPluginElementHandleObject(const Jx_NativeCall& info);
void JxRestorePluginElementHandleWindowFocus(const Jx_NativeCall& info);
void JxGetPluginObjectHandleAttribute(const Jx_NativeCall& info);
void JxSetPluginObjectHandleAttribute(const Jx_NativeCall& info);
// Navigations to local files are guarded: a local target outside the
// documents folder is refused when the application may not reach files
// outside its private area, and asked of the user when the path is not
// trusted (the call then waits for the answer and the result is
// undefined).
void JxCallPluginObjectHandleMethod(const Jx_NativeCall& info);
void JxCallPluginObjectHandleMethodAndReturnPromise(const Jx_NativeCall& info);
void JxCallPluginObjectHandleScriptMethod(const Jx_NativeCall& info);
void JxDestroyPluginObjectHandle(const Jx_NativeCall& info);

void JxSetPluginElementHandleClassId(const Jx_NativeCall& info);
void JxSetPluginElementHandleClassId64(const Jx_NativeCall& info);
void JxSetPluginElementHandleCode(const Jx_NativeCall& info);
void JxSetPluginElementHandleCodebase(const Jx_NativeCall& info);
void JxSetPluginElementHandleMIMEType(const Jx_NativeCall& info);
void JxSetPluginElementHandlePluginPage(const Jx_NativeCall& info);
void JxSetPluginElementHandlePluginSrc(const Jx_NativeCall& info);
void JxSetPluginElementHandleWindowed(const Jx_NativeCall& info);
void JxSetPluginElementHandlePopupstyle(const Jx_NativeCall& info);
void JxSetPluginElementHandleAdjustAlpha(const Jx_NativeCall& info);
void JxSetPluginElementHandleAttribute(const Jx_NativeCall& info);
void JxUpdatePluginElementHandlePosition(const Jx_NativeCall& info);
void JxUpdatePluginElementHandleWindow(const Jx_NativeCall& info);

// Switches the native windows of a window's wrapper nodes between their
// live window and their captured picture: modes "capture", "show", "hide",
// or, without one, holds (or releases) every node with the hold flag.
void JxUpdateWrapperBitmap(const Jx_NativeCall& info);

// Whether a navigation address names a local file: any spelling of the
// file scheme (the scheme's case ignored, any host), or a bare absolute
// path. `canonical` then holds its decoded canonical path (an address
// whose path cannot be read is judged as the root "/").
bool JxPluginLocalTarget(const Jx_XString& address, Jx_XString& canonical);

#endif  // JX_PLUGINELEMENT_H
