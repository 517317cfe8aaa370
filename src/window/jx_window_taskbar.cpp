// The taskbar record: the desktop panel that takes room from the primary
// monitor, read from the monitor and its work area (the panels' room).
// Whether a panel hides itself cannot be read on X11: never.
#include <algorithm>

#include "basic/jx_lock.h"
#include "port/jx_port_display.h"
#include "window/jx_window.h"

namespace {

Jx_Mutex g_taskbarLock;
Jx_Window::Jx_TaskbarInfo g_taskbar JX_GUARDED_BY(g_taskbarLock);

}  // namespace

void Jx_Window::UpdateTaskbarInfo() {
  Jx_TaskbarInfo info;
  JX_HMONITOR primary = nullptr;
  // Only the primary monitor's work area is read: a work area not read
  // before asks the display server and waits for its answer.
  for (int i = 0, n = JxPortGetMonitorCount(); i < n && !primary; ++i) {
    JX_HMONITOR m = JxPortGetMonitor(i);
    bool isPrimary = false;
    if (m && JxPortGetMonitorInfo(m, nullptr, nullptr, &isPrimary) && (isPrimary || n == 1)) primary = m;
  }
  Jx_PortRect mon, work;
  bool isPrimary = false;
  if (primary && JxPortGetMonitorInfo(primary, &mon, &work, &isPrimary)) {
    // The widest strip between the monitor's edge and its work area, by
    // edge: 0 left, 1 top, 2 right, 3 bottom (the first of equal ones).
    const int32_t gaps[4] = {work.left - mon.left, work.top - mon.top, mon.right - work.right,
                             mon.bottom - work.bottom};
    const Jx_PortWndRect strips[4] = {{mon.left, mon.top, work.left, mon.bottom},
                                      {mon.left, mon.top, mon.right, work.top},
                                      {work.right, mon.top, mon.right, mon.bottom},
                                      {mon.left, work.bottom, mon.right, mon.bottom}};
    const int edge = static_cast<int>(std::max_element(gaps, gaps + 4) - gaps);
    if (gaps[edge] > 0) {
      info.edge = edge;
      info.rect = strips[edge];
    }
  }
  Jx_MutexLock lock(g_taskbarLock);
  g_taskbar = info;
}

Jx_Window::Jx_TaskbarInfo Jx_Window::GetTaskbarInfo() {
  Jx_MutexLock lock(g_taskbarLock);
  return g_taskbar;
}
