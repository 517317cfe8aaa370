// The loop of the GUI tests: runs a window's messages until a condition
// holds. A timer keeps the loop turning while the display (or a page's
// process) catches up; the bound only stops a broken run. `translate` turns
// key messages into characters as the launcher's loop does; `flush` sends
// the windows' drawing to the display after each message.
#ifndef TESTS_COMMON_TEST_GUI_LOOP_H
#define TESTS_COMMON_TEST_GUI_LOOP_H

#include "common/test_hang_limit.h"
#include "port/jx_port_window.h"

template <class F>
bool JxTestRunUntil(JX_HWND hwnd, F done, bool translate = true, bool flush = false) {
  JxPortSetTimer(hwnd, 0x7E57, 20, nullptr);
  Jx_PortMsg m;
  bool ok = done();
  for (const JxTestHangLimit limit; !limit.Passed() && !ok && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    if (translate) JxPortTranslateMessage(&m);
    JxPortDispatchMessage(&m);
    if (flush) JxPortFlushWindows();
    ok = done();
  }
  JxPortKillTimer(hwnd, 0x7E57);
  return ok;
}

#endif  // TESTS_COMMON_TEST_GUI_LOOP_H
