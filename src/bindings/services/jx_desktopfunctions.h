// The system functions that tell script about the machine, the runtime and
// the screen, and those that reach the desktop: message boxes, the
// clipboard, cookies, private values, text helpers, opening documents and
// addresses, starting the runtime again and flashing a window.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_DESKTOPFUNCTIONS_H
#define JX_DESKTOPFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

// ---- the machine and the runtime
void JxGetOSType(const Jx_NativeCall& info);
void JxGetOSVersion(const Jx_NativeCall& info);
void JxGetSystemLanguage(const Jx_NativeCall& info);
void JxGetSystemType(const Jx_NativeCall& info);
void JxGetTaskbarSize(const Jx_NativeCall& info);
void JxGetComputerName(const Jx_NativeCall& info);
void JxGetCPUArchitecture(const Jx_NativeCall& info);
void JxGetCPUType(const Jx_NativeCall& info);
void JxGetCPUCount(const Jx_NativeCall& info);
void JxGetLoginUser(const Jx_NativeCall& info);
void JxGetNavigatorName(const Jx_NativeCall& info);
void JxGetNavigatorFullName(const Jx_NativeCall& info);
void JxGetSupportTouch(const Jx_NativeCall& info);
void JxGetCurrentScreenID(const Jx_NativeCall& info);
void JxIsPluginMode(const Jx_NativeCall& info);
void JxIsPhone(const Jx_NativeCall& info);
void JxGetHResultFromWin32(const Jx_NativeCall& info);
void JxGetRandomValue(const Jx_NativeCall& info);

// ---- monitors, the pointer and element positions
void JxGetMonitorCount(const Jx_NativeCall& info);
void JxGetMonitorIndex(const Jx_NativeCall& info);
void JxIsPrimaryMonitor(const Jx_NativeCall& info);
void JxGetScreenWidth(const Jx_NativeCall& info);
void JxGetScreenHeight(const Jx_NativeCall& info);
void JxGetScreenRect(const Jx_NativeCall& info);
void JxGetScreenAvailWidth(const Jx_NativeCall& info);
void JxGetScreenAvailHeight(const Jx_NativeCall& info);
void JxGetCursorX(const Jx_NativeCall& info);
void JxGetCursorY(const Jx_NativeCall& info);
void JxGetElementScreenPosition(const Jx_NativeCall& info);
// Also the body of "__getElementXYInWindow".
void JxGetElementPositionInFrame(const Jx_NativeCall& info);
void JxGetPopupElementPositionInFrame(const Jx_NativeCall& info);

// ---- message boxes
void JxAlert(const Jx_NativeCall& info);
void JxConfirm(const Jx_NativeCall& info);

// ---- the clipboard, cookies and private values
void JxGetClipboard(const Jx_NativeCall& info);
void JxSetClipboard(const Jx_NativeCall& info);
void JxClearClipboard(const Jx_NativeCall& info);
void JxSetCookie(const Jx_NativeCall& info);
void JxGetCookie(const Jx_NativeCall& info);
void JxRemoveCookie(const Jx_NativeCall& info);
void JxSetSharedVariablesToCookie(const Jx_NativeCall& info);
void JxSetPrivateProfile(const Jx_NativeCall& info);
void JxGetPrivateProfile(const Jx_NativeCall& info);
void JxRemovePrivateProfile(const Jx_NativeCall& info);

// ---- text helpers
void JxBase64Encode(const Jx_NativeCall& info);
void JxBase64Decode(const Jx_NativeCall& info);
void JxQuoteStr(const Jx_NativeCall& info);
void JxUnquoteStr(const Jx_NativeCall& info);
void JxConvertRealPath(const Jx_NativeCall& info);

// ---- the shell and the window
void JxExecBrowser(const Jx_NativeCall& info);
// Also the body of "__execDefaultBrowser".
void JxExecShell(const Jx_NativeCall& info);
void JxExecDrovana(const Jx_NativeCall& info);
void JxFlashWindow(const Jx_NativeCall& info);

#endif  // JX_DESKTOPFUNCTIONS_H
