// The touch functions of the platform, bound once by the host: while not
// loaded (before Load, after Release) every call answers 0, so windows are
// not registered for touch and no touch messages arrive.
//
// Threads: Load and Release on the host's thread; the rest on window
// threads.
#ifndef JX_TOUCHAPIHANDLER_H
#define JX_TOUCHAPIHANDLER_H

#include <cstdint>

#include "port/jx_port_touch.h"

class Jx_TouchApiHandler {
 public:
  // 1 (the functions are part of the platform layer here).
  static int Load();
  static int Release();
  static int IsLoaded();
  // 1 when the seat has a touch device; asked once and cached.
  static int IsSupportTouch();

  static int GetTouchInputInfo(uint64_t handle, uint32_t count, Jx_PortTouchInput* inputs, int size);
  static int CloseTouchInputHandle(uint64_t handle);
  static int RegisterTouchWindow(JX_HWND hwnd, uint32_t flags);
  static int UnregisterTouchWindow(JX_HWND hwnd);
  static int IsTouchWindow(JX_HWND hwnd, uint32_t* flags);
};

#endif  // JX_TOUCHAPIHANDLER_H
