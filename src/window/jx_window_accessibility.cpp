// What the accessible objects of a window's nodes ask of the window.
#include "port/jx_port_window.h"
#include "window/jx_window.h"

void Jx_Window::AccessibleClientToScreen(Jx_Point& p) {
  if (m_hWnd) JxPortClientToScreen(m_hWnd, &p.x, &p.y);
}

void Jx_Window::AccessibleScreenToClient(Jx_Point& p) {
  if (m_hWnd) JxPortScreenToClient(m_hWnd, &p.x, &p.y);
}

int Jx_Window::AccessibleShowCommand() {
  if (!m_hWnd) return 0;
  if (JxPortIsIconic(m_hWnd)) return 6;
  return JxPortIsZoomed(m_hWnd) ? 3 : 9;
}
