// The end of a run that the session asked for (jx_port_endsignal.h).
#include <vector>

#include "launcher/jx_launcherapp.h"
#include "window/jx_window.h"

bool Jx_LauncherApp::CloseFramesForEnd() {
  // Collected by handle first: a window's "onclose" may open or close
  // others.
  std::vector<uint64_t> frames;
  Jx_Window::WindowHandleMap().ForEach([&frames](uint64_t handle, Jx_Window* w) {
    if (w && w->m_hWnd && !w->m_hParentWnd) frames.push_back(handle);
  });
  bool closed = false;
  for (uint64_t handle : frames) {
    Jx_Window* w = Jx_Window::WindowHandleMap().FromHandle(handle);
    // Each window is closed once: one that stays is left to the time limit.
    if (!w || !w->m_hWnd || w->IsDestroying() || !m_EndClosed.insert(handle).second) continue;
    w->CloseWindow();
    closed = true;
  }
  return closed;
}
