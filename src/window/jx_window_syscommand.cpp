// The window states the script's window functions ask for: minimised,
// maximised and normal through system commands, foreground, topmost,
// and the size a maximised window takes.
#include "host/jx_inspectoragent.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_display.h"
#include "window/jx_window.h"

void Jx_Window::ProcSysCommand(int command) {
  m_nLastSysCommand = command;
  m_bSysCommand = 1;
  if (!m_hWnd) return;
  if (command == 1)
    JxPortShowWindow(m_hWnd, JX_SW_RESTORE);
  else if (command == 2)
    JxPortShowWindow(m_hWnd, JX_SW_MINIMIZE);
  else if (command == 3)
    JxPortShowWindow(m_hWnd, JX_SW_MAXIMIZE);
}

// While a DevTools front end holds a session of the inspector (and the IDE
// debugger is off), the developer's tools keep the front.
static bool InspectorHoldsSession(Jx_PlatformGlobal* host) {
  if (!host || host->m_nDebugMode || !host->m_pInspectorAgent) return false;
  const Jx_InspectorClient* client = host->m_pInspectorAgent->GetClient();
  return client && client->HasSession();
}

void Jx_Window::SetForground() {
  if (!m_hWnd) return;
  if (InspectorHoldsSession(m_pPG ? m_pPG : Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext())) return;
  JxPortSetActiveWindow(m_hWnd);
  JxPortSetFocus(m_hWnd);
  // The desktop makes it the active window, above the others.
  JxPortPresentWindow(m_hWnd);
}

void Jx_Window::SetTopmost(int topmost) {
  if (m_hWnd) JxPortSetWindowTopmost(m_hWnd, topmost != 0);
}

bool Jx_Window::GetMaxSize(int& width, int& height) {
  JX_HMONITOR monitor = JxPortMonitorFromWindow(this);
  if (!monitor) monitor = JxPortGetMonitor(0);
  Jx_PortRect whole{}, work{};
  bool primary = false;
  if (!monitor || !JxPortGetMonitorInfo(monitor, &whole, &work, &primary)) return false;
  width = work.right - work.left;
  height = work.bottom - work.top;
  return true;
}
