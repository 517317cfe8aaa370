// The ten tray functions of the script object: create and remove a tray
// icon of a window, change its icon and tooltip, show and hide its balloon,
// and create, fill, show and destroy its popup menu. Trays and their
// registered menus are named by tray handles (Jx_TrayHandleManager).
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_TRAYFUNCTIONS_H
#define JX_TRAYFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

void JxCreateTrayHandle(const Jx_NativeCall& info);
void JxRemoveTrayHandle(const Jx_NativeCall& info);
void JxSetTrayIconHandle(const Jx_NativeCall& info);
void JxSetTrayTooltipHandle(const Jx_NativeCall& info);
void JxShowTrayBalloonTipHandle(const Jx_NativeCall& info);
void JxHideTrayBalloonTipHandle(const Jx_NativeCall& info);
void JxCreateTrayPopupMenuHandle(const Jx_NativeCall& info);
void JxDestroyTrayPopupMenuHandle(const Jx_NativeCall& info);
void JxSetTrayPopupMenuItemHandle(const Jx_NativeCall& info);
void JxDisplayTrayPopupMenuHandle(const Jx_NativeCall& info);

#endif  // JX_TRAYFUNCTIONS_H
