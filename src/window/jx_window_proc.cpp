// The window procedure of the class and the message body.
//
// Mouse, keyboard, focus, move, size and close reach script through the
// handlers of jx_window_input.cpp and jx_window_state.cpp, touch through
// jx_window_touch.cpp and system commands through jx_window_frame.cpp.
#include <v8.h>

#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_rawinput.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_winaccessible.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "host/jx_eventhandler.h"
#include "window/jx_tooltipwindow.h"
#include "window/jx_window.h"
#include "window/jx_windowsurface.h"

namespace {

enum : int64_t { kDlgcWantAllKeys = 4, kMaNoActivate = 3 };
enum : int { kBlockKeys = 1, kBlockIme = 2 };
enum : uint32_t { kWmImeNotify = 0x0282, kWmGetObject = 0x003D, kWmCommand = 0x0111 };
enum : int16_t { kHtError = -2, kHtClient = 1 };

}  // namespace

int64_t Jx_Window::_JxWndProc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  // The class's procedure: the port calls it through a pointer.
  g_UiThread.AssertCurrent();
  Jx_Window* window = GetWindowObject(hwnd);
  if (!window) return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  // A counted window outlives the message even when a handler drops the
  // last other reference.
  Jx_Window* hold = Jx_Object::GetRefCount(window) > 0 ? window : nullptr;
  Jx_Object::AddRef(hold);
  if (!s_pRunBaseWnd) {
    s_pRunBaseWnd = window;
    s_nRunBaseMessage = msg;
  }
  const int64_t result = WindowProc(window, hwnd, msg, wParam, lParam);
  if (s_pRunBaseWnd == window && s_nRunBaseMessage == msg) s_pRunBaseWnd = nullptr;
  Jx_Object::Release(hold);
  return result;
}

int64_t Jx_Window::WindowProc(Jx_Window* w, JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg == WM_WINDOW_MESSAGE && WM_WINDOW_MESSAGE) return w->ProcessWindowMessage(hwnd, wParam, lParam);
  switch (msg) {
    case JX_WM_DESTROY:
      w->OnDestroy();
      return 0;
    case kWmGetObject: {
      bool useDefault = false;
      const int64_t answer = JxSGAnswerGetObject(w, hwnd, wParam, lParam, &useDefault);
      return useDefault ? JxPortDefWindowProc(hwnd, msg, wParam, lParam) : answer;
    }
    case JX_WM_PAINT:
      w->m_bPainted = 1;
      return w->OnPaintWnd();
    case JX_WM_SIZE:
      w->OnSizeEvent(wParam, lParam);
      w->m_bSysCommand = 0;
      return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
    case JX_WM_MOVE:
      return w->OnMove(lParam);
    case JX_WM_SETFOCUS:
      return w->OnActivate(reinterpret_cast<JX_HWND>(wParam));
    case JX_WM_KILLFOCUS:
      return w->OnDeactivate(reinterpret_cast<JX_HWND>(wParam));
    case JX_WM_CLOSE:
      return w->HandleClose();
    case JX_WM_SETCURSOR:
      return w->HandleSetCursor(hwnd, msg, wParam, lParam);
    case JX_WM_MOUSEACTIVATE:
      return w->m_bActivatable ? JxPortDefWindowProc(hwnd, msg, wParam, lParam) : kMaNoActivate;
    case JX_WM_NCACTIVATE:
      return 1;
    case JX_WM_NCCALCSIZE:
    case JX_WM_NCPAINT:
      return 0;  // the client area is the whole window; no frame is drawn
    case JX_WM_GETDLGCODE:
      return kDlgcWantAllKeys;
    case JX_WM_KEYDOWN:
    case JX_WM_SYSKEYDOWN:
    case JX_WM_KEYUP:
    case JX_WM_SYSKEYUP:
    case JX_WM_CHAR:
      return w->HandleKeyMessage(msg, wParam, lParam);
    case JX_WM_ERASEBKGND:
      return 0;
    case JX_WM_IME_STARTCOMPOSITION:
    case JX_WM_IME_ENDCOMPOSITION:
    case JX_WM_IME_COMPOSITION:
    case kWmImeNotify:
      return w->HandleImeMessage(msg, wParam, lParam);
    case JX_WM_DISPLAY_FRAME:
      w->RunDueAnimationFrames();
      return 0;
    case JX_WM_TIMER:
      if (wParam < JX_TIMER_HOVER || wParam > JX_TIMER_IMAGE_REQUESTS)
        return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
      return w->HandleTimer(wParam);
    case JX_WM_MOUSEMOVE:
      w->m_nLeftButtonSeq = (w->m_nLeftButtonSeq == 1 || w->m_nLeftButtonSeq == 2) ? 2 : 4;
      if (w->m_bDestroying) return 0;
      if (w->m_nInputKind == 1) w->m_bTouchMove = 1;
      w->ProcessMouseMove(wParam, lParam, 1);
      return 0;
    case JX_WM_MOUSELEAVE:
      return w->OnMouseLeave(wParam);
    case JX_WM_MOUSEWHEEL:
      return w->HandleMouseWheel(hwnd, msg, wParam, lParam);
    case JX_WM_LBUTTONDOWN:
    case JX_WM_LBUTTONUP:
    case JX_WM_LBUTTONDBLCLK:
    case JX_WM_RBUTTONDBLCLK:
    case JX_WM_RBUTTONDOWN:
    case JX_WM_RBUTTONUP:
    case JX_WM_MBUTTONDBLCLK:
    case JX_WM_XBUTTONDBLCLK:
    case JX_WM_MBUTTONDOWN:
    case JX_WM_XBUTTONDOWN:
    case JX_WM_MBUTTONUP:
    case JX_WM_XBUTTONUP:
      return w->HandleMouseButton(hwnd, msg, wParam, lParam);
    case JX_WM_SYSCOMMAND:
      return w->HandleSysCommandMessage(hwnd, msg, wParam, lParam);
    case JX_WM_NCHITTEST:
      return w->OnNCHitTest(hwnd, wParam, lParam);
    case JX_WM_CONTEXTMENU:
      return w->OnContextMenu(wParam, lParam);
    case kWmCommand:
      // Tray menus number their commands in a range of their own.
      if (wParam >= kTrayCommandFirst && wParam <= kTrayCommandLast) return w->OnTray(wParam - kTrayCommandFirst, 0);
      return w->OnMenuCommand(wParam, lParam);
    case JX_WM_ENTERSIZEMOVE:
    case JX_WM_EXITSIZEMOVE:
      w->HandleSizeMove(msg);
      return 0;
    case JX_WM_TOUCH:
      w->HandleTouchMessage(wParam, lParam);
      return 0;
    case JX_WM_GETMINMAXINFO:
      return w->OnGetMinMaxInfo(reinterpret_cast<Jx_PortMinMaxInfo*>(lParam));
    case kTrayMessage:
      return w->OnTray(wParam, lParam);
    case JX_WM_INPUT_DEVICE_CHANGE:
      return w->OnInputDeviceChange(wParam, static_cast<uint64_t>(lParam));
    default:
      if (msg != 0 && msg == Jx_PlatformGlobal::GetDuplicateExecutionMsg()) return w->OnDuplicateExecutionMessage();
      return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  }
}

int64_t Jx_Window::HandleSetCursor(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  const int16_t hit = static_cast<int16_t>(lParam & 0xFFFF);
  // Over the client area the hovered element's cursor decides; without
  // one (the mouse events keep it) the cursor stays as it is.
  if (hit == kHtClient) return m_bDestroying ? 1 : OnSetClientCursor();
  if (hit == kHtError) return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  return 0;  // the non-client hit test sets those cursors
}

int64_t Jx_Window::HandleKeyMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_nBlockBits & kBlockKeys) return 1;
  switch (msg) {
    case JX_WM_KEYDOWN:
    case JX_WM_SYSKEYDOWN:
      return OnKeyDown(wParam, lParam);
    case JX_WM_KEYUP:
    case JX_WM_SYSKEYUP:
      return OnKeyUp(wParam, lParam);
    default:  // JX_WM_CHAR
      if (m_bDestroying) return 0;
      if (FocusedInputNode()) {
        ToFocusedInput(JX_WM_CHAR, wParam, lParam);
        return 0;
      }
      HandleChar(wParam);
      return 0;
  }
}

int64_t Jx_Window::HandleImeMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  switch (msg) {
    case JX_WM_IME_STARTCOMPOSITION:
    case JX_WM_IME_ENDCOMPOSITION:
      // The message loop hands these to the focused edit engine; one that
      // comes here straight goes there too.
      if (m_nBlockBits & kBlockIme) return 1;
      if (!m_bDestroying) ToFocusedInput(msg, wParam, lParam);
      return 0;
    case JX_WM_IME_COMPOSITION:
      if (m_nBlockBits & kBlockIme) return 1;
      if (Jx_SGInputNode* input = m_bDestroying ? nullptr : FocusedInputNode())
        input->m_InputContext.OnImeComposition(wParam, lParam);
      return 0;
    default:  // the input method's notification
      if (Jx_SGInputNode* input = FocusedInputNode()) return input->m_InputContext.OnImeNotify(wParam);
      return 0;
  }
}

int64_t Jx_Window::HandleMouseWheel(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return 0;
  const int kind = m_nInputKind;
  m_nInputKind = 4;
  const bool delivered = FireWheelEvent(wParam, lParam, u"onmousewheel");
  if (!m_bDestroying) m_nInputKind = kind;
  // Windowed plug-ins see the wheel after the script did.
  if (!m_bDestroying)
    ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) {
      if (n && n->m_WrapperObject.IsWindowed()) n->m_WrapperObject.OnMessage(hwnd, msg, wParam, lParam);
    });
  return delivered ? 0 : JxPortDefWindowProc(hwnd, msg, wParam, lParam);
}

int64_t Jx_Window::HandleMouseButton(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  switch (msg) {
    case JX_WM_LBUTTONDOWN:
      m_nLeftButtonSeq = 1;
      TrackPrimaryButton(1);
      return OnLButtonDown(wParam, lParam);
    case JX_WM_LBUTTONUP:
      m_nLeftButtonSeq = 3;
      TrackPrimaryButton(0);
      return OnLButtonUp(wParam, lParam);
    case JX_WM_LBUTTONDBLCLK:
      m_bDoubleClick = 1;
      TrackPrimaryButton(1);
      return OnLButtonDown(wParam, lParam);
    case JX_WM_RBUTTONDBLCLK:
      m_bDoubleClick = 1;
      return OnRButtonDown(wParam, lParam);
    case JX_WM_RBUTTONDOWN:
      return OnRButtonDown(wParam, lParam);
    case JX_WM_RBUTTONUP:
      OnRButtonUp(wParam, lParam);
      return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
    case JX_WM_MBUTTONDBLCLK:
    case JX_WM_XBUTTONDBLCLK:
      m_bDoubleClick = 1;
      return OnMXButtonDown(msg, wParam, lParam);
    case JX_WM_MBUTTONDOWN:
    case JX_WM_XBUTTONDOWN:
      return OnMXButtonDown(msg, wParam, lParam);
    default:  // the middle and extra buttons' release
      return OnMXButtonUp(wParam, lParam);
  }
}

int64_t Jx_Window::HandleSysCommandMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  switch (wParam) {
    case JX_SC_MINIMIZE:
    case JX_SC_MAXIMIZE:
    case JX_SC_MAXIMIZE_DBL:
    case JX_SC_RESTORE:
    case JX_SC_RESTORE_DBL:
      // Script decides: the state changes when it asks.
      OnSysCommand(wParam, lParam);
      return 0;
    default:
      return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void Jx_Window::HandleSizeMove(uint32_t msg) {
  m_bSizeMove = msg == JX_WM_ENTERSIZEMOVE ? 1 : 0;
  ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) {
    if (!n) return;
    if (msg == JX_WM_ENTERSIZEMOVE)
      n->m_WrapperObject.OnEnterSizeMove();
    else
      n->m_WrapperObject.OnExitSizeMove();
  });
}

void Jx_Window::HandleTouchMessage(uint64_t wParam, int64_t lParam) {
  if (m_bDestroying) return;
  Jx_WndMsgParam p1, p2;
  p1.SetValue(static_cast<int64_t>(wParam));
  p2.SetValue(lParam);
  PostWindowMessage(JX_WINMSG_TOUCH, p1, p2);
}

int64_t Jx_Window::HandleClose() {
  if (!m_bMainFrame && OnBeforeClose() != 0) return 0;
  if (m_nWindowHandle) {
    Jx_WndMsgParam p1, p2;
    p1.SetValue(static_cast<int64_t>(m_nWindowHandle));
    p2.SetObject(this);
    return PostWindowMessage(JX_WINMSG_CLOSE, p1, p2);
  }
  CloseWindow();
  return 0;
}

int64_t Jx_Window::HandleTimer(uint64_t id) {
  switch (id) {
    case JX_TIMER_HOVER:
      if (!m_bDestroying) OnMouseHover();
      return 0;
    case JX_TIMER_HIDE_TOOLTIP:
      JxPortKillTimer(m_hWnd, id);
      if (m_pTooltipWnd) m_pTooltipWnd->HideTooltip();
      return 0;
    case JX_TIMER_REPAINT:
      OnRepaintTick();
      return 0;
    case JX_TIMER_TOOLTIP_LEAVE: {
      JxPortKillTimer(m_hWnd, id);
      const Jx_PortPoint cursor = CursorOrOrigin();
      Jx_PortWndRect r;
      if (!JxPortGetWindowRect(m_hWnd, &r)) return 0;
      if (!JxPortRectHolds(r, cursor)) DropTooltip();
      return 0;
    }
    case JX_TIMER_USER1:
    case JX_TIMER_USER2:
      return OnTimer(id);
    case JX_TIMER_DEACTIVATE_END:
      // A plug-in's own window: its host window asks every wrapper whether
      // its live window may come back.
      if (Jx_Window* host = GetWindowObject(JxPortGetParent(m_hWnd)))
        host->ForEachWrapperNode([](Jx_SGWrapperNode* n, int) {
          if (n) n->m_WrapperObject.EndDeactivate();
        });
      return 0;
    case JX_TIMER_FLING:
      OnFling();
      return 0;
    case JX_TIMER_FLING_END:
      OnFlingEnd();
      return 0;
    case JX_TIMER_IMAGE_PURGE:
      // Released images whose delay passed go now; the loads stop the
      // timer when none is left.
      if (Jx_LoadLink* loads = m_pPG ? m_pPG->GetLoadLink() : nullptr) loads->KillZombieImageResource();
      return 0;
    case JX_TIMER_IMAGE_REQUESTS:
      // Once: the requests run as their message (3075, no item) runs them.
      JxPortKillTimer(m_hWnd, id);
      if (Jx_LoadLink* loads = m_pPG ? m_pPG->GetLoadLink() : nullptr) loads->HandleLoadMessage(3075, 0, nullptr);
      return 0;
    default:
      return 0;
  }
}

void Jx_Window::OnRepaintTick() {
  if (m_bDestroying || !m_hWnd) return;
  // What changed without a message of its own (a loaded image, a worker's
  // result) still reaches the screen. A tick that finds nothing to draw
  // and no animation frame waiting would queue a refresh that paints
  // nothing: the tick stops instead, and the next widening of the dirty
  // rectangle or request for a frame starts it again.
  const auto hasWork = [this] {
    // Frames that wait for the display (or for a minimised window to be
    // shown again) need no render pass of the tick's.
    return !m_pSceneGraph || !m_pSceneGraph->GetDirtyRect().IsEmpty() ||
           (m_AnimationFrames.GetCount() > 0 && !m_bFrameAwaited);
  };
  if (!hasWork()) {
    m_nRepaintStopMs = JxPortGetTickCount();
    int running = kTickRunning;
    if (!m_nRepaintTick.compare_exchange_strong(running, kTickStopped)) return;
    // Looked at again after the state changed: a widening on another
    // thread either lands before this look or sees the tick stopped and
    // starts it again.
    if (!hasWork()) {
      JxPortKillTimer(m_hWnd, JX_TIMER_REPAINT);
      return;
    }
    // The tick goes on; a start that the widening posted meanwhile finds
    // it running and re-arms it in the same phase.
    int stopped = kTickStopped;
    m_nRepaintTick.compare_exchange_strong(stopped, kTickRunning);
  }
  if (JxPortIsWindowVisible(m_hWnd)) QueueDirtyRefresh();
}

void Jx_Window::WakeRepaintTick() {
  if (m_nRepaintTick.load() != kTickStopped) return;
  int stopped = kTickStopped;
  if (!m_nRepaintTick.compare_exchange_strong(stopped, kTickRunning)) return;
  JX_HWND hwnd = m_hWnd;
  if (hwnd && JxPortGetWindowThreadId(hwnd) == JxPortGetCurrentThreadId()) {
    g_UiThread.AssertCurrent();
    RestartRepaintTick();
    return;
  }
  // Only the window's thread arms the tick: it alone knows whether the
  // window is being destroyed. A refused post leaves the tick stopped, so
  // that the next widening tries again.
  if (PostWindowMessage(JX_WINMSG_REPAINT_TICK, Jx_WndMsgParam(), Jx_WndMsgParam(), nullptr) != 0) {
    int running = kTickRunning;
    m_nRepaintTick.compare_exchange_strong(running, kTickStopped);
  }
}

void Jx_Window::RestartRepaintTick() {
  if (m_bDestroying || !m_hWnd || m_nRepaintTick.load() != kTickRunning) return;
  // The first tick falls on the stopped tick's beat, so that a change
  // reaches the screen when it would have had the tick run throughout.
  const uint32_t now = JxPortGetTickCount();
  const uint32_t late = (now - m_nRepaintStopMs) % kRepaintTickMs;
  const uint32_t due = late == 0 ? now : now + (kRepaintTickMs - late);
  JxPortSetTimerFirstDue(m_hWnd, JX_TIMER_REPAINT, kRepaintTickMs, nullptr, due);
}

int64_t Jx_Window::OnPaintWnd() {
  // The paint renders the client area again and presents it from the
  // pre-render thread.
  if (m_pSurface && !m_bDestroying && m_hWnd) {
    Jx_PortWndRect r;
    JxPortGetClientRect(m_hWnd, &r);
    m_pSurface->OnPaint(this, Jx_Rect{r.left, r.top, r.right, r.bottom});
  }
  return 0;
}
int64_t Jx_Window::OnTimer(uint64_t) { return 0; }
