// The message loop of the GUI tests: runs messages until a condition holds.
#ifndef TESTS_WINDOW_GUI_LOOP_H
#define TESTS_WINDOW_GUI_LOOP_H

#include "port/jx_port_window.h"

// Runs the window's messages until `done` holds. A timer keeps the loop
// turning while the pre-render thread catches up; the bound only stops a
// broken run.
template <class Done>
bool RunUntil(JX_HWND hwnd, Done done) {
  JxPortSetTimer(hwnd, 1, 20, nullptr);
  Jx_PortMsg m;
  bool ok = done();
  for (int turns = 0; turns < 1500 && !ok && JxPortGetMessage(&m, nullptr, 0, 0) > 0; ++turns) {
    JxPortDispatchMessage(&m);
    ok = done();
  }
  JxPortKillTimer(hwnd, 1);
  return ok;
}

#endif  // TESTS_WINDOW_GUI_LOOP_H
