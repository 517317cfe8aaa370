// The loop of the port's GUI tests: runs a window's messages until a
// condition holds. A timer keeps the loop turning while the display (or a
// page's process) catches up; the bound only stops a broken run.
#ifndef TESTS_PORT_PORT_GUI_LOOP_H
#define TESTS_PORT_PORT_GUI_LOOP_H

#include "port/jx_port_window.h"

template <class F>
bool JxPortRunUntil(JX_HWND hwnd, F done) {
  JxPortSetTimer(hwnd, 0x7E57, 20, nullptr);
  Jx_PortMsg m;
  bool ok = done();
  for (int turns = 0; turns < 3000 && !ok && JxPortGetMessage(&m, nullptr, 0, 0) > 0; ++turns) {
    JxPortDispatchMessage(&m);
    JxPortFlushWindows();
    ok = done();
  }
  JxPortKillTimer(hwnd, 0x7E57);
  return ok;
}

#endif  // TESTS_PORT_PORT_GUI_LOOP_H
