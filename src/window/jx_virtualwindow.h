// Virtual windows: small counted objects with a script-visible handle and a
// stop flag. Script makes one to block itself in a nested message loop
// (Jx_Window::DoModalLoop) and later sets its stop flag to release that
// loop (Jx_Window::StopModalLoop).
//
// Threads: the UI thread only; the map has no lock.
#ifndef JX_VIRTUALWINDOW_H
#define JX_VIRTUALWINDOW_H

#include <cstdint>

#include "basic/jx_handlemap.h"
#include "basic/jx_object.h"

class Jx_VirtualWindow : public Jx_Object {
 public:
  Jx_VirtualWindow() = default;
  ~Jx_VirtualWindow() override;

  // Makes a virtual window and registers it under a new handle of the map
  // (the map holds one reference). The handle, or 0 when the generator gave
  // 0, the handle is taken already, or memory ran out (nothing is kept).
  static uint64_t Create();
  // The registered virtual window of the handle (the 64-bit value must
  // match), or null. Lends the pointer.
  static Jx_VirtualWindow* Lookup(int64_t handle);
  // Drops the handle's entry and the map's reference; nothing when absent.
  static void Remove(int64_t handle);

  // Its key in the map; 0 when not registered.
  uint64_t m_nHandle = 0;
  // 1 once its modal loop was asked to stop.
  int32_t m_bStop = 0;
};

class Jx_WindowHandleManager {
 public:
  // The process-wide map of virtual windows.
  static Jx_ObjectHandleMapT<Jx_VirtualWindow>& VirtualWindowHandleMap();
};

#endif  // JX_VIRTUALWINDOW_H
