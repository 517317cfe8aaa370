// The process-wide maps of tray handles: handle -> tray, and handle -> the
// tray's registered popup menu. One spin-lock word guards both, held only
// for one map operation, never while a tray is called.
#ifndef JX_TRAYHANDLEMANAGER_H
#define JX_TRAYHANDLEMANAGER_H

#include <cstdint>

#include "basic/jx_handlemap.h"
#include "window/jx_tray.h"

class Jx_TrayHandleManager {
 public:
  // A new handle for the tray, registered: never 0 nor one in use; 0 when
  // none could be drawn.
  static uint32_t CreateHandle(Jx_Tray* tray);
  static Jx_Tray* FromHandle(uint32_t handle);
  // The menu registered for the tray handle, or 0.
  static JX_HMENU FromPopupMenuHandle(uint32_t handle);
  // Registers the menu unless the handle has one: 1 when registered.
  static int SetPopupMenuHandle(uint32_t handle, JX_HMENU menu);
  // Removes the menu entry; the menu that was registered (0 for none).
  static JX_HMENU RemovePopupMenuHandle(uint32_t handle);
  // Removes the handle from both maps.
  static void RemoveHandle(uint32_t handle);

  static int32_t s_TrayHandleLock;
  static Jx_ElementHandleMapT<Jx_Tray*> s_TrayHandleMap;
  static Jx_ElementHandleMapT<uint64_t> s_TrayPopupMenuHandleMap;
};

#endif  // JX_TRAYHANDLEMANAGER_H
