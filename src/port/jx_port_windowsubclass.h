// Replacing a window's procedure and keeping named values on a window: what
// a container needs to watch the messages of a window it did not make.
//
// Threads: any thread; the procedure runs where the window's messages run.
// The values go with the window (after WM_NCDESTROY nothing is kept).
#ifndef JX_PORT_WINDOWSUBCLASS_H
#define JX_PORT_WINDOWSUBCLASS_H

#include "port/jx_port_window.h"

// The procedure that now runs the window's messages: the last one set, or
// the class's. Null with error 1400 for no window.
Jx_PortWndProc JxPortGetWindowProc(JX_HWND hwnd);
// Puts `proc` in place of the window's procedure and returns the one it
// replaced; null with error 1400 for no window or 87 for a null `proc`
// (nothing changes then).
Jx_PortWndProc JxPortSetWindowProc(JX_HWND hwnd, Jx_PortWndProc proc);
// Runs `proc` for the message (a replaced procedure passing it on); the
// default procedure's answer for a null `proc`.
int64_t JxPortCallWindowProc(Jx_PortWndProc proc, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);

// Named values on a window (names compared exactly). Set: false with error
// 1400 for no window or 87 for an empty name; a name again replaces.
bool JxPortSetProp(JX_HWND hwnd, const char16_t* name, void* value);
// The value, or null when the window or the name holds none.
void* JxPortGetProp(JX_HWND hwnd, const char16_t* name);
// Takes the value off the window and returns it (null when none).
void* JxPortRemoveProp(JX_HWND hwnd, const char16_t* name);

#endif  // JX_PORT_WINDOWSUBCLASS_H
