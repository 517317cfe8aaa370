// Window state events to script: focus, move, size and the close request.
#include <v8.h>

#include "host/jx_platformglobal.h"
#include "window/jx_eventhandler.h"
#include "window/jx_window.h"

namespace {

v8::Local<v8::Value> SelfOf(Jx_Window* w, v8::Isolate* isolate) {
  v8::Local<v8::Object> self = w->GetWindowScriptObject();
  return self.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : self.As<v8::Value>();
}

bool IsChildWindow(Jx_Window* parent, Jx_Window* child) {
  return parent && child && parent->m_ChildWindows.Find(child) >= 0;
}

// `hwnd` lies inside `ancestor` (a descendant, not the window itself).
bool IsDescendant(JX_HWND ancestor, JX_HWND hwnd) {
  for (JX_HWND h = hwnd ? JxPortGetParent(hwnd) : nullptr; h; h = JxPortGetParent(h))
    if (h == ancestor) return true;
  return false;
}

// Fires `name` with the window's script object alone, in the receiver the
// event names (the global object or the window's script object).
void FireWindowOnly(Jx_Window* w, const char16_t* name, bool globalReceiver, v8::Local<v8::Value>* result = nullptr) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return;
  v8::Local<v8::Value> self = SelfOf(w, isolate);
  v8::Local<v8::Value> receiver = globalReceiver ? isolate->GetCurrentContext()->Global().As<v8::Value>() : self;
  Jx_EventHandler::Fire(w->GetEventHandler(), name, receiver, 1, &self, result);
}

}  // namespace

int64_t Jx_Window::OnActivate(JX_HWND lost) {
  if (m_bDestroying) return 0;
  // Focus coming back from a popup of ours that never activates.
  Jx_Window* from = GetWindowObject(lost);
  if (from && from != this && from->m_bShowNoActivate && IsChildWindow(this, from)) return 0;
  // A focused edit control gets its focus back through its edit engine
  // (text input subsystem) here.
  if (!HasHandlers()) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  FireWindowOnly(this, u"onactivate", true);
  return 0;
}

int64_t Jx_Window::OnDeactivate(JX_HWND gets) {
  if (!m_hWnd || !JxPortIsWindow(m_hWnd) || m_bDestroying) return 0;
  Jx_Window* to = GetWindowObject(gets);
  if (to && to != this) {
    if (to->m_bShowNoActivate && IsChildWindow(this, to)) return 0;
    if (m_bShowNoActivate && !IsChildWindow(to, this)) {
      Jx_Window* root = GetRootWindow();
      if (root && root != this) root->OnDeactivate(gets);
      return 0;
    }
  } else if (!to && m_bShowNoActivate) {
    Jx_Window* root = GetRootWindow();
    if (root && root != this) {
      root->OnDeactivate(gets);
      return 0;
    }
  }
  // Hosted plug-in windows taking the focus back, and the edit engine
  // losing its caret, join with plug-in hosting and text input.
  if (!m_pEventHandler || m_pEventHandler->GetCount() == 0 || IsDescendant(m_hWnd, gets)) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return 0;
  v8::HandleScope scope(isolate);
  if (Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext()) {
    v8::Global<v8::Context>& global = host->GetGlobalScriptContext();
    if (global.IsEmpty() || global.Get(isolate) != isolate->GetEnteredOrMicrotaskContext()) return 0;
  }
  FireWindowOnly(this, u"ondeactivate", true);
  return 0;
}

int64_t Jx_Window::OnMove(int64_t lParam) {
  if (m_bDestroying) return 0;
  const int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  if (HasHandlers()) {
    if (v8::Isolate* isolate = v8::Isolate::GetCurrent(); isolate && isolate->InContext()) {
      v8::HandleScope scope(isolate);
      v8::Local<v8::Value> self = SelfOf(this, isolate);
      v8::Local<v8::Value> argv[3] = {self, v8::Integer::New(isolate, x), v8::Integer::New(isolate, y)};
      Jx_EventHandler::Fire(m_pEventHandler, u"onmove", self, 3, argv);
    }
  }
  if (m_bDestroying) return 0;
  const int width = m_rcWindow.right - m_rcWindow.left, height = m_rcWindow.bottom - m_rcWindow.top;
  m_rcWindow.left = x;
  m_rcWindow.top = y;
  m_rcWindow.right = x + width;
  m_rcWindow.bottom = y + height;
  return 0;
}

int64_t Jx_Window::OnSizeEvent(uint64_t type, int64_t lParam) {
  if (m_bDestroying) return 0;
  const int width = static_cast<int>(lParam & 0xFFFF), height = static_cast<int>((lParam >> 16) & 0xFFFF);
  // Placing a maximized window on its monitor's work area joins with the
  // size limits of the system commands.
  m_rcWindow.right = m_rcWindow.left + width;
  m_rcWindow.bottom = m_rcWindow.top + height;
  if (m_rcWindow.right < m_rcWindow.left) std::swap(m_rcWindow.left, m_rcWindow.right);
  if (m_rcWindow.bottom < m_rcWindow.top) std::swap(m_rcWindow.top, m_rcWindow.bottom);
  OnSize();
  if (HasHandlers()) {
    if (v8::Isolate* isolate = v8::Isolate::GetCurrent(); isolate && isolate->InContext()) {
      v8::HandleScope scope(isolate);
      v8::Local<v8::Value> self = SelfOf(this, isolate);
      const double d = m_dDeviceScale;
      v8::Local<v8::Value> argv[4] = {self, v8::Integer::New(isolate, static_cast<int>(width / d)),
                                      v8::Integer::New(isolate, static_cast<int>(height / d)),
                                      v8::Integer::New(isolate, static_cast<int>(type))};
      Jx_EventHandler::Fire(m_pEventHandler, u"onresize", self, 4, argv);
    }
  }
  // Clamping the slide position to the new size joins with touch input,
  // which owns it.
  return 0;
}

int64_t Jx_Window::OnBeforeClose() {
  if (!HasHandlers()) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> result;
  FireWindowOnly(this, u"onbeforeclose", true, &result);
  if (!result.IsEmpty() && !result->IsUndefined() && !result->BooleanValue(isolate)) return -1;
  return 0;
}
