// Size limits, placement and show state: the limits a window procedure
// gives, the rectangle of a window and of its maximised and restored
// states, and showing and hiding. The lock rules are in
// jx_port_window_internal.h.
#include <algorithm>
#include <climits>
#include <cmath>

#include "basic/jx_saturate.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window_internal.h"

using namespace jx_portwnd;

namespace {

int ClampTrack(int32_t v) { return v < 0 ? 0 : v > JX_PORT_MAX_TRACK ? JX_PORT_MAX_TRACK : v; }

// The monitor nearest to the rectangle's centre.
bool MonitorOf(int x, int y, int width, int height, Jx_PortWndRect* monitor, Jx_PortWndRect* work) {
  Jx_PortWndBackend* backend;
  {
    Jx_MutexLock g(g_windowMu);
    backend = g_backend;
  }
  return backend && backend->MonitorAt(x + width / 2, y + height / 2, monitor, work);
}

// The defaults, then what the window procedure made of them; the track
// sizes kept within 0..JX_PORT_MAX_TRACK.
Jx_PortMinMaxInfo AskLimits(const std::shared_ptr<WndRec>& w) {
  const Placement p = PlacementOf(w);
  Jx_PortMinMaxInfo info;
  Jx_PortWndRect monitor, work;
  if (MonitorOf(p.x, p.y, p.width, p.height, &monitor, &work)) {
    info.ptMaxSize = Jx_PortPoint{work.right - work.left, work.bottom - work.top};
    info.ptMaxPosition = Jx_PortPoint{work.left - monitor.left, work.top - monitor.top};
  } else {
    info.ptMaxSize = Jx_PortPoint{p.width, p.height};
  }
  info.ptMaxTrackSize = Jx_PortPoint{JX_PORT_MAX_TRACK, JX_PORT_MAX_TRACK};
  Notify(w, JX_WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  info.ptMinTrackSize = Jx_PortPoint{ClampTrack(info.ptMinTrackSize.x), ClampTrack(info.ptMinTrackSize.y)};
  info.ptMaxTrackSize = Jx_PortPoint{ClampTrack(info.ptMaxTrackSize.x), ClampTrack(info.ptMaxTrackSize.y)};
  return info;
}

}  // namespace

namespace jx_portwnd {

Placement PlacementOf(const std::shared_ptr<WndRec>& w) {
  Jx_MutexLock g(g_windowMu);
  Placement p;
  p.x = w->x;
  p.y = w->y;
  p.width = w->width;
  p.height = w->height;
  return p;
}

bool TakesLimits(const WndRec& w) {
  Jx_MutexLock g(g_windowMu);
  return !(w.style & JX_WS_CHILD) && (w.style & JX_WS_THICKFRAME);
}

void ApplyLimits(const std::shared_ptr<WndRec>& w, int* width, int* height) {
  if (!TakesLimits(*w) || IsDestroying(*w)) return;
  const Jx_PortMinMaxInfo info = AskLimits(w);
  const int minW = info.ptMinTrackSize.x, minH = info.ptMinTrackSize.y;
  const int maxW = info.ptMaxTrackSize.x, maxH = info.ptMaxTrackSize.y;
  void* nat = nullptr;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->minWidth != minW || w->minHeight != minH || w->maxWidth != maxW || w->maxHeight != maxH) {
      w->minWidth = minW;
      w->minHeight = minH;
      w->maxWidth = maxW;
      w->maxHeight = maxH;
      nat = w->native;
    }
  }
  if (nat) g_backend->SetSizeLimits(nat, minW, minH, maxW, maxH);
  if (*width > maxW) *width = maxW;
  if (*width < minW) *width = minW;
  if (*height > maxH) *height = maxH;
  if (*height < minH) *height = minH;
}

}  // namespace jx_portwnd

namespace {

// `native`: the toolkit window is asked for the rectangle; a size the
// limits corrected is given to it in any case. `forceSize` sends WM_SIZE
// even when the size stayed (a change of the maximised state).
void SetRect(const std::shared_ptr<WndRec>& w, int x, int y, int width, int height, bool native,
             bool forceSize = false) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const int askedWidth = width, askedHeight = height;
  bool maximised;
  {
    Jx_MutexLock g(g_windowMu);
    maximised = w->zoomed;
  }
  // A maximised window takes the size its limits gave it then.
  if (!maximised) ApplyLimits(w, &width, &height);
  const bool corrected = width != askedWidth || height != askedHeight;
  bool moved, sized, zoomed;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    moved = w->x != x || w->y != y;
    sized = w->width != width || w->height != height;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    nat = w->native;
    zoomed = w->zoomed;
  }
  if (nat && ((native && (moved || sized)) || corrected)) g_backend->SetGeometry(nat, x, y, width, height);
  if (moved) Notify(w, JX_WM_MOVE, 0, PackPoint(x, y));
  if (sized || forceSize)
    Notify(w, JX_WM_SIZE, zoomed ? JX_SIZE_MAXIMIZED : JX_SIZE_RESTORED, PackPoint(width, height));
}

// Where no window manager places a top-level window, maximising places it
// by its size limits and restoring gives it the rectangle it had before.
// A window manager does both itself: a move or size asked of it around the
// change would become the place it restores the window to.
void PlaceMaximised(const std::shared_ptr<WndRec>& w) {
  {
    Jx_MutexLock g(g_windowMu);
    if (w->style & JX_WS_CHILD) return;
  }
  const Placement p = PlacementOf(w);
  {
    Jx_MutexLock g(g_windowMu);
    if (!w->hasNormal) {
      w->hasNormal = true;
      w->normal = p;
    }
  }
  Jx_PortWndRect monitor, work;
  const bool onMonitor = MonitorOf(p.x, p.y, p.width, p.height, &monitor, &work);
  const Jx_PortMinMaxInfo info = AskLimits(w);
  const int left = onMonitor ? monitor.left + info.ptMaxPosition.x : p.x;
  const int top = onMonitor ? monitor.top + info.ptMaxPosition.y : p.y;
  SetRect(w, left, top, info.ptMaxSize.x > 0 ? info.ptMaxSize.x : p.width,
          info.ptMaxSize.y > 0 ? info.ptMaxSize.y : p.height, true, true);
}

void PlaceRestored(const std::shared_ptr<WndRec>& w) {
  Placement p;
  {
    Jx_MutexLock g(g_windowMu);
    if (!w->hasNormal) return;
    w->hasNormal = false;
    p = w->normal;
  }
  SetRect(w, p.x, p.y, p.width, p.height, true, true);
}

}  // namespace

namespace jx_portwnd {

void RefitLimits(const std::shared_ptr<WndRec>& w) {
  if (TakesLimits(*w)) {
    const Placement p = PlacementOf(w);
    SetRect(w, p.x, p.y, p.width, p.height, true);
    return;
  }
  void* nat = nullptr;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->minWidth != 0 || w->minHeight != 0 || w->maxWidth != JX_PORT_MAX_TRACK ||
        w->maxHeight != JX_PORT_MAX_TRACK) {
      w->minWidth = w->minHeight = 0;
      w->maxWidth = w->maxHeight = JX_PORT_MAX_TRACK;
      nat = w->native;
    }
  }
  if (nat) g_backend->SetSizeLimits(nat, 0, 0, JX_PORT_MAX_TRACK, JX_PORT_MAX_TRACK);
}

void SetVisible(const std::shared_ptr<WndRec>& w, bool show, bool activate) {
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->visible == show) return;
    w->visible = show;
    nat = w->native;
  }
  Notify(w, JX_WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (show && TakesLimits(*w)) {
    // The limits as the window has them now, before the user sees it.
    const Placement p = PlacementOf(w);
    SetRect(w, p.x, p.y, p.width, p.height, true);
  }
  if (nat && show) TieToOwner(w);
  if (nat) g_backend->Show(nat, show, activate);
  if (show) JxPortInvalidateRect(w->handle, nullptr);
}

}  // namespace jx_portwnd

bool JxPortShowWindow(JX_HWND hwnd, int cmd) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  bool was;
  {
    Jx_MutexLock g(g_windowMu);
    was = w->visible;
  }
  SetVisible(w, cmd != JX_SW_HIDE,
             cmd != JX_SW_SHOWNA && cmd != JX_SW_HIDE && cmd != JX_SW_SHOWNOACTIVATE && cmd != JX_SW_MINIMIZE);
  if (cmd == JX_SW_MINIMIZE || cmd == JX_SW_MAXIMIZE || cmd == JX_SW_RESTORE) {
    void* nat;
    bool wasZoomed, changed;
    {
      Jx_MutexLock g(g_windowMu);
      wasZoomed = w->zoomed;
      changed = w->iconic != (cmd == JX_SW_MINIMIZE) || w->zoomed != (cmd == JX_SW_MAXIMIZE);
      nat = w->native;
    }
    if (nat && g_backend->PlacesStates(nat)) {
      // The window manager's answer gives the state, the rectangle and the
      // size (JxPortWndNativeState). A state the window has is not asked
      // for again: the desktop's own change reaches the window as a
      // command to carry out, and a request for that state could reach the
      // window manager after the user's next change and undo it.
      if (!changed) return was;
      {
        Jx_MutexLock g(g_windowMu);
        w->statesAsked |= 1u << (cmd == JX_SW_MINIMIZE   ? JX_SIZE_MINIMIZED
                                 : cmd == JX_SW_MAXIMIZE ? JX_SIZE_MAXIMIZED
                                                         : JX_SIZE_RESTORED);
      }
      g_backend->SetState(nat, cmd);
      return was;
    }
    {
      Jx_MutexLock g(g_windowMu);
      w->iconic = cmd == JX_SW_MINIMIZE;
      w->zoomed = cmd == JX_SW_MAXIMIZE;
    }
    if (cmd == JX_SW_MAXIMIZE && !wasZoomed) PlaceMaximised(w);
    if (cmd == JX_SW_RESTORE) PlaceRestored(w);
    if (nat) g_backend->SetState(nat, cmd);
  }
  return was;
}

bool JxPortPresentWindow(JX_HWND hwnd, const std::string& startupId) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->style & JX_WS_CHILD) return true;
    nat = w->native;
  }
  if (nat) g_backend->Present(nat, startupId);
  return true;
}

bool JxPortIsIconic(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->iconic;
}

bool JxPortIsZoomed(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->zoomed;
}

bool JxPortIsWindowVisible(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->visible;
}

bool JxPortMoveWindow(JX_HWND hwnd, int x, int y, int width, int height, bool) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  SetRect(w, x, y, width, height, true);
  return true;
}

bool JxPortSetWindowPos(JX_HWND hwnd, JX_HWND, int x, int y, int width, int height, uint32_t flags) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  const Placement p = PlacementOf(w);
  if (flags & JX_SWP_NOMOVE) {
    x = p.x;
    y = p.y;
  }
  if (flags & JX_SWP_NOSIZE) {
    width = p.width;
    height = p.height;
  }
  SetRect(w, x, y, width, height, true);
  if (flags & JX_SWP_SHOWWINDOW) SetVisible(w, true, !(flags & JX_SWP_NOACTIVATE));
  if (flags & JX_SWP_HIDEWINDOW) SetVisible(w, false, false);
  return true;
}

bool JxPortGetWindowRect(JX_HWND hwnd, Jx_PortWndRect* rect) {
  int x = 0, y = 0;
  if (!rect || !JxPortClientToScreen(hwnd, &x, &y)) return false;
  auto w = WindowFind(hwnd);
  if (!w) return false;
  const Placement p = PlacementOf(w);
  rect->left = x;
  rect->top = y;
  rect->right = x + p.width;
  rect->bottom = y + p.height;
  return true;
}

bool JxPortGetClientRect(JX_HWND hwnd, Jx_PortWndRect* rect) {
  auto w = FindOrError(hwnd);
  if (!w || !rect) return false;
  const Placement p = PlacementOf(w);
  *rect = Jx_PortWndRect();
  rect->right = p.width;
  rect->bottom = p.height;
  return true;
}

bool JxPortClientToScreen(JX_HWND hwnd, int* x, int* y) {
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w) {
    JxPortSetLastError(JX_ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  for (int depth = 0; w && depth < 64; ++depth) {
    *x += w->x;
    *y += w->y;
    w = (w->style & JX_WS_CHILD) && w->parent ? FindLocked(w->parent) : nullptr;
  }
  return true;
}

bool JxPortScreenToClient(JX_HWND hwnd, int* x, int* y) {
  int ox = 0, oy = 0;
  if (!JxPortClientToScreen(hwnd, &ox, &oy)) return false;
  *x -= ox;
  *y -= oy;
  return true;
}

void JxPortPlaceMessageBox(const Jx_PortWndRect& over, const Jx_PortWndRect& work, int width, int height, int* x,
                           int* y) {
  int left = over.left + (over.right - over.left) / 2 - width / 2;
  int top = over.top + (over.bottom - over.top) / 2 - height / 2;
  left = std::max(left, work.left);
  top = std::max(top, work.top);
  if (left + width > work.right) left = work.right - width;
  if (top + height > work.bottom) top = work.bottom - height;
  *x = left;
  *y = top;
}

void JxPortWndNativeMoved(JX_HWND hwnd, int x, int y, int width, int height) {
  auto w = WindowFind(hwnd);
  if (!w || IsDestroying(*w)) return;
  const Placement p = PlacementOf(w);
  if (p.x == x && p.y == y && p.width == width && p.height == height) return;
  SetRect(w, x, y, width, height, false);
}

void JxPortWndNativeOrigin(JX_HWND hwnd, int x, int y) {
  auto w = WindowFind(hwnd);
  if (!w || IsDestroying(*w)) return;
  const Placement p = PlacementOf(w);
  if (p.x != x || p.y != y) SetRect(w, x, y, p.width, p.height, false);
}

void JxPortWndNativeScale(JX_HWND hwnd, double cssScale, int toolkitScale) {
  auto w = WindowFind(hwnd);
  if (!w || IsDestroying(*w) || !(cssScale > 0) || toolkitScale < 1) return;
  const double oldCss = w->cssScale.exchange(cssScale);
  const int oldToolkit = w->toolkitScale.exchange(toolkitScale);
  if (oldCss == cssScale && oldToolkit == toolkitScale) return;
  int width, height;
  bool iconic, zoomed;
  {
    Jx_MutexLock g(g_windowMu);
    // Not shown yet: the window is sized at its first WM_SIZE anyway.
    if (!w->native) return;
    width = w->width;
    height = w->height;
    iconic = w->iconic;
    zoomed = w->zoomed;
  }
  // Its size in CSS pixels is unchanged; its picture is made again.
  Notify(w, JX_WM_SIZE, iconic ? JX_SIZE_MINIMIZED : zoomed ? JX_SIZE_MAXIMIZED : JX_SIZE_RESTORED,
         PackPoint(width, height));
}

double JxPortWndDevicePixelRatio(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  return w ? w->cssScale.load() * w->toolkitScale.load() : 1.0;
}

int JxPortWndDeviceLength(JX_HWND hwnd, int css) {
  auto w = WindowFind(hwnd);
  if (!w) return css;
  const double f = w->cssScale.load();
  const int64_t toolkit = f == 1 ? css : std::llround(css * f);
  const int64_t device = toolkit * w->toolkitScale.load();
  return JxClampToInt32(device);
}

void JxPortWndNativeState(JX_HWND hwnd, bool iconic, bool maximised, int givenWidth, int givenHeight) {
  auto w = WindowFind(hwnd);
  if (!w || IsDestroying(*w)) return;
  const uint64_t type = iconic ? JX_SIZE_MINIMIZED : maximised ? JX_SIZE_MAXIMIZED : JX_SIZE_RESTORED;
  int width, height;
  bool own;
  {
    Jx_MutexLock g(g_windowMu);
    if (w->iconic == iconic && w->zoomed == maximised) return;
    // The answer to the window's own request, or the desktop's own change.
    own = (w->statesAsked & (1u << type)) != 0;
    w->statesAsked &= ~(1u << type);
    // Restored by the window manager, which puts the old rectangle back
    // itself: a rectangle kept by an earlier maximise is stale now.
    if (w->zoomed && !maximised && !iconic) w->hasNormal = false;
    w->iconic = iconic;
    w->zoomed = maximised;
    if (givenWidth >= 0 && givenHeight >= 0) {
      w->width = givenWidth;
      w->height = givenHeight;
    }
    width = w->width;
    height = w->height;
  }
  Notify(w, JX_WM_SIZE, type, PackPoint(width, height));
  if (own || IsDestroying(*w)) return;
  // The desktop changed the state on its own, which cannot be refused
  // here: the window hears of the command after the fact, as a system
  // command, and at once: told later, the command could name a state the
  // desktop has left since, and the window carrying it out would ask for
  // that state again.
  constexpr uint32_t kWmSysCommand = 0x0112;
  constexpr uint64_t kScMinimize = 0xF020, kScMaximize = 0xF030, kScRestore = 0xF120;
  Notify(w, kWmSysCommand, iconic ? kScMinimize : maximised ? kScMaximize : kScRestore, 0);
}

bool JxPortGetWindowMonitor(JX_HWND hwnd, Jx_PortWndRect* monitor, Jx_PortWndRect* work) {
  Jx_PortWndRect r;
  if (!monitor || !work || !JxPortGetWindowRect(hwnd, &r)) return false;
  return MonitorOf(r.left, r.top, r.right - r.left, r.bottom - r.top, monitor, work);
}
