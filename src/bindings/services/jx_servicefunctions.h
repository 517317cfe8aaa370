// The system functions that configure the runtime, load files and data,
// and serve images, text measurement and style sheets. Each reads its
// arguments by the conventions of jx_nativeargs.h and answers at once;
// loads end later in their script callback on the UI thread.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_SERVICEFUNCTIONS_H
#define JX_SERVICEFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

class Jx_PlatformGlobal;
class Jx_PlatformLoads;

// The loads of the platform object, or null before they are installed.
Jx_PlatformLoads* JxServiceLoads(Jx_PlatformGlobal* platform);
// While the run uses a local copy of the project, the address of that copy
// when the file exists there; otherwise the address itself.
Jx_XString JxServiceLocalAddress(Jx_PlatformGlobal* platform, const Jx_XString& url);
// Throws Error("Invalid argument") into script.
void JxServiceThrowInvalidArgument(v8::Isolate* isolate);

// ---- loading
void JxStartLoad(const Jx_NativeCall& info);
void JxCancelLoad(const Jx_NativeCall& info);
void JxSetSystemTimer(const Jx_NativeCall& info);
void JxClearSystemTimer(const Jx_NativeCall& info);

// ---- environment and security settings
void JxSetEnableScreenCapture(const Jx_NativeCall& info);
void JxSetEnableClipboard(const Jx_NativeCall& info);
// The device-API bridge: script's device callbacks and its requests.
void JxInitDevice(const Jx_NativeCall& info);
void JxExecDeviceAPI(const Jx_NativeCall& info);
void JxSetEnableCookie(const Jx_NativeCall& info);
void JxSetEnableCache(const Jx_NativeCall& info);
void JxSetEnableInspector(const Jx_NativeCall& info);
void JxSetEnableAccessibility(const Jx_NativeCall& info);
void JxSetAccessibilityType(const Jx_NativeCall& info);
void JxSetFileSecureLevel(const Jx_NativeCall& info);
void JxSetNetworkSecureLevel(const Jx_NativeCall& info);
void JxSetMouseHovertime(const Jx_NativeCall& info);
void JxSetHttpTimeout(const Jx_NativeCall& info);
void JxSetUseHttpKeepAlive(const Jx_NativeCall& info);
void JxIsTrustPath(const Jx_NativeCall& info);
void JxIsRuntimeProtocol(const Jx_NativeCall& info);
void JxSetProtocolVar(const Jx_NativeCall& info);
void JxGC(const Jx_NativeCall& info);
void JxInitApplication(const Jx_NativeCall& info);
void JxDeleteCacheDB(const Jx_NativeCall& info);
void JxSimulatorViewSource(const Jx_NativeCall& info);
void JxSetBrowserErrorMsg(const Jx_NativeCall& info);
void JxExecuteScript(const Jx_NativeCall& info);
void JxAppendGlobalScript(const Jx_NativeCall& info);
void JxRemoveGlobalScript(const Jx_NativeCall& info);
void JxAddExtensionModule(const Jx_NativeCall& info);
void JxClearExtensionModule(const Jx_NativeCall& info);

// ---- images, text size, style sheets
void JxGetImageSize(const Jx_NativeCall& info);
void JxGetImageViewSize(const Jx_NativeCall& info);
void JxReleaseImageUrl(const Jx_NativeCall& info);
void JxReleaseImageViewUrl(const Jx_NativeCall& info);
void JxGetTextSize(const Jx_NativeCall& info);
void JxClearCssData(const Jx_NativeCall& info);
void JxReloadCssData(const Jx_NativeCall& info);

#endif  // JX_SERVICEFUNCTIONS_H
