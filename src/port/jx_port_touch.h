// Touch input: windows registered for touch receive WM_TOUCH (0x0240) with
// the number of touch points in wParam and a touch input handle in lParam;
// the handle names a record of the points (positions in hundredths of a
// screen pixel), read with JxPortGetTouchInputInfo and freed with
// JxPortCloseTouchInputHandle. Points that arrive together come in one
// message.
//
// Handles are numbers in a table of open records, never addresses; a
// program that never closes them loses only the oldest once the table is
// full (JX_PORT_MAX_TOUCH_RECORDS).
//
// Threads: any; records are read on the window's thread.
#ifndef JX_PORT_TOUCH_H
#define JX_PORT_TOUCH_H

#include <cstdint>

#include "port/jx_port_window.h"

enum : uint32_t {
  JX_TOUCHEVENTF_MOVE = 0x1,
  JX_TOUCHEVENTF_DOWN = 0x2,
  JX_TOUCHEVENTF_UP = 0x4,
  JX_TOUCHEVENTF_PRIMARY = 0x10,
};
enum : int { JX_PORT_MAX_TOUCH_RECORDS = 256, JX_PORT_MAX_TOUCH_POINTS = 64 };

struct Jx_PortTouchInput {
  int32_t x = 0, y = 0;  // screen position, hundredths of a pixel
  uint32_t id = 0;       // the same while the finger touches
  uint32_t flags = 0;    // JX_TOUCHEVENTF_*
  uint32_t time = 0;     // tick count
};

bool JxPortRegisterTouchWindow(JX_HWND hwnd, uint32_t flags);
bool JxPortUnregisterTouchWindow(JX_HWND hwnd);
bool JxPortIsTouchWindow(JX_HWND hwnd);
// Copies at most `count` points of the record; false for no such record.
bool JxPortGetTouchInputInfo(uint64_t handle, uint32_t count, Jx_PortTouchInput* inputs);
bool JxPortCloseTouchInputHandle(uint64_t handle);
// Posts WM_TOUCH with the points to a registered window (the back ends'
// touch events, and tests that stand in for a touch screen); false when
// the window is not registered or nothing was given. At most
// JX_PORT_MAX_TOUCH_POINTS points go in one message.
bool JxPortPostTouchInput(JX_HWND hwnd, const Jx_PortTouchInput* inputs, int count);

#endif  // JX_PORT_TOUCH_H
