// The loop of the port's GUI tests: runs a window's messages until a
// condition holds. A timer keeps the loop turning while the display (or a
// page's process) catches up; the bound only stops a broken run.
#ifndef TESTS_PORT_PORT_GUI_LOOP_H
#define TESTS_PORT_PORT_GUI_LOOP_H

#include "common/test_gui_loop.h"

template <class F>
bool JxPortRunUntil(JX_HWND hwnd, F done) {
  return JxTestRunUntil(hwnd, done, false, true);
}

#endif  // TESTS_PORT_PORT_GUI_LOOP_H
