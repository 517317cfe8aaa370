// Nested message loops, reference-counted enabling and pre-translation of
// queued messages.
#include "port/jx_port_endsignal.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "window/jx_virtualwindow.h"
#include "window/jx_window.h"

Jx_Window* Jx_Window::s_pLastModalWnd = nullptr;

namespace {

// What a nested loop saves of the statics and gives back when it ends. A
// saved window is given back only while its native window still carries
// it: a window destroyed inside the loop may be freed by then.
class ModalScope {
 public:
  explicit ModalScope(Jx_Window* window)
      : m_Base(Jx_Window::s_pRunBaseWnd),
        m_BaseMessage(Jx_Window::s_nRunBaseMessage),
        m_BaseHwnd(m_Base ? m_Base->m_hWnd : nullptr),
        m_LastModal(Jx_Window::s_pLastModalWnd),
        m_LastModalHwnd(m_LastModal ? m_LastModal->m_hWnd : nullptr) {
    Jx_Window::s_pLastModalWnd = window;
    Jx_Window::s_pRunBaseWnd = nullptr;
  }
  ~ModalScope() {
    if (!Jx_Window::s_pRunBaseWnd && m_Base && Jx_Window::GetWindowObject(m_BaseHwnd) == m_Base) {
      Jx_Window::s_pRunBaseWnd = m_Base;
      Jx_Window::s_nRunBaseMessage = m_BaseMessage;
    }
    Jx_Window::s_pLastModalWnd =
        (m_LastModal && Jx_Window::GetWindowObject(m_LastModalHwnd) == m_LastModal) ? m_LastModal : nullptr;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  Jx_Window* m_Base;
  uint32_t m_BaseMessage;
  JX_HWND m_BaseHwnd;
  Jx_Window* m_LastModal;
  JX_HWND m_LastModalHwnd;
};

// Keeps a counted window alive for a scope (its handle map entry may hold
// the last reference and go while the loop runs).
class WindowHold {
 public:
  explicit WindowHold(Jx_Window* w) : m_W(Jx_Object::GetRefCount(w) > 0 ? w : nullptr) { Jx_Object::AddRef(m_W); }
  ~WindowHold() { Jx_Object::Release(m_W); }
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;

 private:
  Jx_Window* m_W;
};

bool IsDescendant(JX_HWND ancestor, JX_HWND hwnd) {
  for (JX_HWND p = JxPortGetParent(hwnd); p; p = JxPortGetParent(p))
    if (p == ancestor) return true;
  return false;
}

// Input a covered, disabled window must not see while a modal window runs.
bool IsCoveredInput(uint32_t m) {
  return m == JX_WM_ACTIVATE || m == 0x1C || m == JX_WM_SETCURSOR || m == JX_WM_MOUSEACTIVATE || m == 0x84 ||
         m == JX_WM_NCACTIVATE || (m >= 0xA0 && m <= 0xA9) || (m >= 0x2A0 && m <= 0x2A3) ||
         (m >= 0x200 && m <= 0x20D);
}

void Deliver(const Jx_PortMsg& msg) {
  JxPortTranslateMessage(&msg);
  JxPortDispatchMessage(&msg);
}

// Two nodes stand for the same element when they are one node or neither
// has a script object.
bool ModalSameElement(Jx_SGNode* a, Jx_SGNode* b) {
  return a == b || (a && b && !a->HasScriptElement() && !b->HasScriptElement());
}

bool IsControl(const Jx_SGNode* n) {
  return n && (n->GetNodeType() & JX_NODETYPE_CONTROL) == JX_NODETYPE_CONTROL;
}
bool IsInput(const Jx_SGNode* n) { return n && n->GetNodeType() == JX_NODETYPE_INPUT; }

// An icon-text node inside a plain container: its own press handling owns
// the mouse until the button goes up.
bool IsContainedIconText(Jx_SGNode* n) {
  if (!n || n->GetNodeType() != JX_NODETYPE_ICONTEXT) return false;
  for (Jx_SGNode* p = n->GetParent(); p; p = p->GetParent())
    if (p->GetNodeType() == JX_NODETYPE_CONTAINER) return true;
  return false;
}

// H's only child when it is an input node, else H.
Jx_SGNode* OnlyInputChild(Jx_SGNode* h) {
  Jx_SGNodeArray* children = h->GetChildren();
  if (children && children->GetSize() == 1 && IsInput((*children)[0])) return (*children)[0];
  return h;
}

}  // namespace

int Jx_Window::DoModalLoop(int64_t vw) {
  WindowHold hold(this);
  ++m_nModalDepth;
  {
    ModalScope scope(this);
    if (JxPortGetFocus() != m_hWnd) {
      bool restore = false;
      {
        Jx_AutoLock lock(m_ListLock);
        for (int i = 0; i < m_WrapperNodes.GetSize() && !restore; ++i)
          restore = m_WrapperNodes[i] && m_WrapperNodes[i]->m_bRestoreWindowFocus;
      }
      if (restore && m_hWnd) JxPortSetFocus(m_hWnd);
    }
    Jx_PortMsg msg;
    for (;;) {
      const int got = JxPortGetMessage(&msg, nullptr, 0, 0);
      if (got < 0) continue;
      if (got == 0) {
        // The outer loop must end too; its exit code goes with it.
        JxPortPostQuitMessage(static_cast<int>(msg.wParam));
        --m_nStopCnt;
        break;
      }
      if (msg.message == JX_WM_NULL && !msg.hwnd) {
        Deliver(msg);
      } else {
        Jx_Window* target = GetWindowObject(msg.hwnd);
        if (target && target->WalkPreTranslateTree(msg)) continue;
        Deliver(msg);
      }
      Jx_VirtualWindow* v = Jx_VirtualWindow::Lookup(vw);
      if (m_nStopCnt != 0 && !(v && v->m_bStop)) continue;
      m_bStop = 0;
      break;
    }
    Jx_VirtualWindow::Remove(vw);
    --m_nModalDepth;
  }
  return 1;
}

void Jx_Window::StopModalLoop(int64_t vw) {
  if (vw == 0) {
    m_bStop = 1;
    return;
  }
  if (Jx_VirtualWindow* v = Jx_VirtualWindow::Lookup(vw)) v->m_bStop = 1;
}

int Jx_Window::RunModalWindow() {
  WindowHold hold(this);
  // The depth stays: the window is gone when the loop ends, and while it is
  // destroyed its depth wakes the loop and re-enables the parent.
  ++m_nModalDepth;
  // The owner takes no input while the window runs; the window's
  // destruction gives the count back (OnDestroy).
  Jx_Window* owner = m_bDestroying.load() ? nullptr : GetWindowObject(m_hParentWnd);
  if (owner && owner != this) owner->SetEnableByRef(0, nullptr, 1, 0);
  bool quit = false;
  int quitCode = 0;
  // The session asked the run to end: the window closes as the frames
  // close then, its "onclose" told but not asked, and once it is gone the
  // quit goes on to the loop outside, which closes what is left. A window
  // opened while the run ends (from an "onclose") closes at once; the loop
  // that took that quit posts it again.
  bool closedForEnd = false;
  const auto closeForEnd = [&] {
    if (closedForEnd || JxPortGetEndSignal() == 0 || m_bDestroying.load()) return;
    closedForEnd = true;
    CloseWindow();
  };
  {
    ModalScope scope(this);
    closeForEnd();
    Jx_PortMsg msg;
    while (!m_bDestroying.load()) {
      const int got = JxPortGetMessage(&msg, nullptr, 0, 0);
      if (got < 0) continue;
      if (got == 0) {
        // Kept for the outer loop: dropping it would leave the process
        // running once the windows are gone.
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        closeForEnd();
        continue;
      }
      if (!JxPortIsWindow(m_hWnd) || msg.message == JX_WM_NULL || !msg.hwnd) {
        Deliver(msg);
        continue;
      }
      Jx_Window* target = GetWindowObject(msg.hwnd);
      if (msg.hwnd != m_hWnd && target && !IsDescendant(m_hWnd, msg.hwnd) && m_ChildWindows.Find(target) < 0 &&
          (!target->m_hWnd || !JxPortIsWindowEnabled(target->m_hWnd)) && IsCoveredInput(msg.message))
        continue;
      if (target && target->WalkPreTranslateTree(msg)) continue;
      Deliver(msg);
      if (!JxPortIsWindow(m_hWnd)) break;
    }
  }
  if (quit) JxPortPostQuitMessage(quitCode);
  return 1;
}

void Jx_Window::SetEnableByRef(int enable, Jx_Window* except, int, int useLockCount) {
  if (this == except) return;
  int16_t& count = useLockCount == 1 ? m_nLockCount : m_nDisableCount;
  if (enable != 1) {
    if (m_nLockCount == 0 && m_nDisableCount == 0 && m_hWnd) {
      JxPortInvalidateRect(m_hWnd, nullptr);
      JxPortEnableWindow(m_hWnd, false);
    }
    ++count;
    return;
  }
  if (count > 0) --count;
  if (m_nLockCount == 0 && m_nDisableCount == 0 && m_hWnd) {
    JxPortInvalidateRect(m_hWnd, nullptr);
    JxPortEnableWindow(m_hWnd, true);
  }
}

void Jx_Window::LockWindows(int lock, Jx_Window* except, int useLockCount) {
  SetEnableByRef(!lock, except, 1, useLockCount);
}

int Jx_Window::WalkPreTranslateTree(const Jx_PortMsg& msg) {
  if (m_bDestroying.load() || m_nLastFocusedElement == 0) return 0;
  Jx_SGNode* f = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(m_nLastFocusedElement));
  if (!f) return 0;
  auto hitTest = [&]() -> Jx_SGNode* {
    const Jx_Point p{static_cast<int16_t>(msg.lParam & 0xFFFF), static_cast<int16_t>((msg.lParam >> 16) & 0xFFFF)};
    return m_pSceneGraph->HitTest2(m_pSceneGraph->GetRootNode(), p);
  };
  Jx_SGNode* pressed =
      m_nPressedElement ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(m_nPressedElement)) : nullptr;
  const uint32_t m = msg.message;
  if (m == JX_WM_LBUTTONDOWN || m == JX_WM_LBUTTONDBLCLK || m == JX_WM_RBUTTONDOWN ||
      (m == JX_WM_RBUTTONUP && msg.wParam == 0)) {
    Jx_SGNode* h = hitTest();
    if (!h) return 0;
    if (h == f) return f->PreTranslateMessage(msg);
    if (m != JX_WM_LBUTTONDOWN && m != JX_WM_RBUTTONUP) return 0;
    if (IsInput(f) && IsControl(h) && h->IsChild(f)) return f->PreTranslateMessage(msg);
    return OnlyInputChild(h)->PreTranslateMessage(msg);
  }
  if (m == JX_WM_RBUTTONUP) return f->PreTranslateMessage(msg);
  if (m == JX_WM_LBUTTONUP) {
    if (pressed && ModalSameElement(pressed, f)) return f->PreTranslateMessage(msg);
    if (!IsInput(f) || IsContainedIconText(pressed)) return 0;
    Jx_SGNode* h = hitTest();
    if (!h) return 0;
    if (h != f) h = OnlyInputChild(h);
    return h == f ? f->PreTranslateMessage(msg) : 0;
  }
  if (m == JX_WM_MOUSEMOVE) {
    if (pressed && ModalSameElement(pressed, f)) return f->PreTranslateMessage(msg);
    if (!pressed || !IsInput(f) || IsContainedIconText(pressed)) return 0;
    if (f->GetNodeType() == JX_NODETYPE_SCROLLABLE) return 0;
    Jx_SGNode* h = hitTest();
    if (!h || !(IsControl(h) || IsInput(h))) return 0;
    return ModalSameElement(h, f) ? f->PreTranslateMessage(msg) : 0;
  }
  return f->PreTranslateMessage(msg);
}

int Jx_Window::TranslateAcceleratorW(const Jx_PortMsg& msg) {
  int result = -1;
  ForEachWrapperNode([&](Jx_SGWrapperNode* n, int) {
    if (result == 1 || !n || !n->m_WrapperObject.IsWindowed() || !n->m_WrapperObject.GetComponentWnd()) return;
    result = n->m_WrapperObject.TranslateAcceleratorW(msg) ? 1 : 0;
  });
  return result;
}
