// The UI thread's message loop and its idle work.
#include <malloc.h>

#include "host/jx_platformglobal.h"
#include "launcher/jx_launcherapp.h"
#include "port/jx_port_clipboard.h"
#include "port/jx_port_endsignal.h"
#include "window/jx_window.h"

namespace {

constexpr uint32_t kWmSysChar = 0x0106;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmNcMouseMove = 0x00A0;
constexpr uint32_t kWmCaretTimer = 0x0118;
constexpr uint32_t kAcceleratorCommand = 104;
// The idle call whose count ends an idle phase.
constexpr int kIdlePhaseEnd = 500;

// The launcher's accelerators: Alt with "?" or "/" send command 104 to the
// message's window. True when the message was one of them.
bool TranslateLauncherAccelerator(const Jx_PortMsg& msg) {
  if (msg.message != kWmSysChar || (msg.wParam != u'?' && msg.wParam != u'/') || !msg.hwnd) return false;
  JxPortSendMessage(msg.hwnd, kWmCommand, kAcceleratorCommand | (1u << 16), 0);
  return true;
}

// The owner of a window a hosted component made: the first framework
// window up the parent chain that is a popup without frame flag or has no
// parent framework window; else the topmost ancestor's, when it has one.
Jx_Window* FindOwnerWindow(JX_HWND hwnd) {
  JX_HWND last = hwnd;
  for (JX_HWND h = hwnd; h; h = JxPortGetParent(h)) {
    last = h;
    Jx_Window* w = Jx_Window::GetWindowObject(h);
    if (!w) continue;
    const bool popup = (JxPortGetWindowLongPtr(h, JX_GWL_STYLE) & JX_WS_POPUP) != 0;
    if ((!w->m_bMainFrame && popup) || !Jx_Window::GetWindowObject(w->m_hParentWnd)) return w;
  }
  return Jx_Window::GetWindowObject(last);
}

}  // namespace

bool Jx_LauncherApp::PreTranslateForeign(const Jx_PortMsg& msg) {
  if (msg.message == JX_WM_LBUTTONDOWN) {
    if (Jx_Window* owner = FindOwnerWindow(msg.hwnd)) owner->WalkPreTranslateTree(msg);
    return false;
  }
  if (msg.message != JX_WM_KEYDOWN && msg.message != JX_WM_KEYUP) return false;
  Jx_Window* owner = FindOwnerWindow(msg.hwnd);
  if (!owner) return false;
  const int translated = owner->TranslateAcceleratorW(msg);
  if (translated == 1) return true;
  Jx_Window* candidate = owner;
  if (translated == 0) candidate = Jx_Window::GetWindowObject(owner->m_hParentWnd);
  return candidate && candidate->WalkPreTranslateTree(msg);
}

void Jx_LauncherApp::RaiseFrameWindows() {
  // The later copy's start is the user's action that brings these forward
  // (its time weighs against the other windows' last input).
  const std::string startupId = Jx_PortSingleCopy::TakeStartupId();
  Jx_Window::WindowHandleMap().ForEach([this, &startupId](uint64_t, Jx_Window* w) {
    if (!w || !w->m_hWnd || w->m_hParentWnd) return;
    if (JxPortIsIconic(w->m_hWnd)) JxPortShowWindow(w->m_hWnd, JX_SW_RESTORE);
    JxPortSetActiveWindow(w->m_hWnd);
    JxPortPresentWindow(w->m_hWnd, startupId);
    // The window's own handling (the hand-over file of the global value)
    // follows the raise.
    JxPortPostMessage(w->m_hWnd, m_nDuplicateExecutionMsg, 0, 0);
  });
}

int Jx_LauncherApp::Run() {
  bool idle = true;
  int count = 0;
  Jx_PortMsg msg;
  // A request that came while the start-up ran, whose waits may have taken
  // its quit. A quit still queued goes first: the windows' closing runs as
  // it does at any other end, its loads not taken for the user leaving.
  if (JxPortGetEndSignal() != 0) {
    JxPortPeekMessage(&msg, nullptr, JX_WM_QUIT, JX_WM_QUIT, JX_PM_REMOVE | JX_PM_QUEUEONLY);
    CloseFramesForEnd();
    JxPortPostQuitMessage(0);
  }
  for (;;) {
    // The calls of a phase before its last do nothing, so the looks
    // before them take the thread's own queue only (GetMessage has just run
    // the toolkit's events); those events (input, the display) are run
    // before the call that ends the phase, which they still interrupt.
    while (idle && !JxPortPeekMessage(&msg, nullptr, 0, 0,
                                      count >= kIdlePhaseEnd ? JX_PM_NOREMOVE : JX_PM_NOREMOVE | JX_PM_QUEUEONLY)) {
      if (!OnIdle(count++)) {
        idle = false;
        ArmGiveBack();
      }
    }
    const int got = JxPortGetMessage(&msg, nullptr, 0, 0);
    if (got < 0) continue;
    if (got == 0) {
      // The session asked the run to end: its frame windows close as their
      // close boxes close them, but without the question whether they may,
      // and the loop ends once their closing has run. Windows made
      // meanwhile (by a load that completed) close the same way.
      if (JxPortGetEndSignal() != 0 && CloseFramesForEnd()) {
        JxPortPostQuitMessage(0);
        continue;
      }
      // What the user copied outlives the run where a clipboard manager
      // keeps it; one that does not answer holds the end this long at most.
      constexpr uint32_t kClipboardHandOverMs = 2000;
      JxPortClipboardHandOver(kClipboardHandOverMs);
      return static_cast<int>(static_cast<uint32_t>(msg.wParam));
    }
    if (OnGiveBackTick(msg)) {
      // Its own phase follows, as any timer's.
    } else if (!msg.hwnd && m_nDuplicateExecutionMsg != 0 && msg.message == m_nDuplicateExecutionMsg) {
      // A later copy asked this one to come to the front.
      RaiseFrameWindows();
    } else if (!TranslateLauncherAccelerator(msg)) {
      if (Jx_Window* window = Jx_Window::GetWindowObject(msg.hwnd)) {
        if (window->WalkPreTranslateTree(msg)) continue;
      } else if (msg.hwnd && PreTranslateForeign(msg)) {
        continue;
      }
    }
    JxPortTranslateMessage(&msg);
    JxPortDispatchMessage(&msg);
    switch (msg.message) {
      case JX_WM_PAINT:
      case kWmNcMouseMove:
      case kWmCaretTimer:
      case JX_WM_MOUSEMOVE:
        break;
      default:
        idle = true;
        count = 0;
        if (msg.message != JX_WM_TIMER && msg.message != Jx_Window::WM_WINDOW_MESSAGE) {
          OnIdle(-1);
          m_bGaveBack = false;
          m_nLastActive = JxPortGetTickCount();
        }
        break;
    }
  }
}

void Jx_LauncherApp::ArmGiveBack() {
  if (m_nGiveBackAfterMs == 0 || m_bGaveBack || m_nGiveBackTimer) return;
  m_nGiveBackTimer = JxPortSetTimer(nullptr, 0, m_nGiveBackAfterMs, nullptr);
}

bool Jx_LauncherApp::OnGiveBackTick(const Jx_PortMsg& msg) {
  if (!m_nGiveBackTimer || msg.message != JX_WM_TIMER || msg.hwnd || msg.wParam != m_nGiveBackTimer) return false;
  JxPortKillTimer(nullptr, m_nGiveBackTimer);
  m_nGiveBackTimer = 0;
  // A spell that activity cut short is measured again from its end: the
  // phase this tick starts arms the timer anew.
  if (JxPortGetTickCount() - m_nLastActive >= m_nGiveBackAfterMs) {
    m_bGaveBack = true;
    GiveBackMemory();
  }
  return true;
}

void JxKeepHeapTopsSmall() {
  // By default the allocator raises its trim threshold to twice the
  // largest mapped block it freed: after the first window-sized pixel
  // buffer, every thread's heap keeps megabytes of freed top for the rest
  // of the run, and malloc_trim never shrinks a thread heap's top. Fixed
  // thresholds keep that rule from moving: blocks past 128 KB get mappings
  // of their own, which go back when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

void Jx_LauncherApp::GiveBackMemory() {
  if (Jx_PlatformGlobal* pg = GetPlatformGlobal()) pg->ReleaseFreedMemory();
  malloc_trim(0);
}

int Jx_LauncherApp::OnIdle(int count) {
  if (count < 0) {
    s_nIdlePeriod = 0;
    return 0;
  }
  if (count < kIdlePhaseEnd) return 1;
  if (count > kIdlePhaseEnd) return 0;
  if (Jx_PlatformGlobal* pg = GetPlatformGlobal()) {
    if (++s_nIdlePeriod > 2000) {
      s_nIdlePeriod = 0;
      pg->OnIdle2();
    }
  }
  return 0;
}
