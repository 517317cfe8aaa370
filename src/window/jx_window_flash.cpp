// Flashing a window: its urgency hint switched on and off by a timer of the
// native window, on the UI thread.
#include <map>

#include "port/jx_port_window.h"
#include "window/jx_window.h"

namespace {

// The timer of the flashing, one per native window.
constexpr uint64_t kFlashTimerId = 65600;
// The pace of the kinds that flash until stopped, when none is given.
constexpr int kDefaultInterval = 500;

struct FlashState {
  int kind = 0;
  // Switches left before the hint is held (kind 0).
  int64_t switches = 0;
  bool on = false;
};

// UI thread only.
std::map<JX_HWND, FlashState>& Flashing() {
  static std::map<JX_HWND, FlashState> states;
  return states;
}

void StopFlashing(JX_HWND hwnd) {
  JxPortKillTimer(hwnd, kFlashTimerId);
  JxPortSetWindowUrgent(hwnd, false);
  Flashing().erase(hwnd);
}

void OnFlashTimer(JX_HWND hwnd, uint32_t, uint64_t, uint32_t) {
  auto it = Flashing().find(hwnd);
  if (it == Flashing().end() || !JxPortIsWindow(hwnd)) {
    if (it != Flashing().end()) Flashing().erase(it);
    JxPortKillTimer(hwnd, kFlashTimerId);
    return;
  }
  FlashState& s = it->second;
  // Only a flash "until stopped" goes on while the user looks at it.
  if (s.kind != 1 && JxPortGetActiveWindow() == hwnd) {
    StopFlashing(hwnd);
    return;
  }
  if (s.kind == 0 && s.switches <= 0) return;  // held
  s.on = !s.on;
  JxPortSetWindowUrgent(hwnd, s.on);
  if (s.kind == 0) --s.switches;
}

}  // namespace

int Jx_Window::FlashWindow(JX_HWND hwnd, int kind, int count, int interval) {
  if (kind < 0 || kind > 3) return -1;
  if (!hwnd || !JxPortIsWindow(hwnd)) return 0;
  if (kind == 3) {
    StopFlashing(hwnd);
    return 0;
  }
  FlashState& s = Flashing()[hwnd];
  s.kind = kind;
  s.on = true;
  // Off and on again for each flash; it ends on, and the hint is held.
  s.switches = kind == 0 ? 2 * static_cast<int64_t>(count > 0 ? count : 1) : 0;
  JxPortSetWindowUrgent(hwnd, true);
  const int pace = interval > 0 ? interval : kDefaultInterval;
  JxPortSetTimer(hwnd, kFlashTimerId, static_cast<uint32_t>(pace), OnFlashTimer);
  return 0;
}
