// Window state events to script: focus, move, size, the size limits, the
// close request and a second launch of the application.
#include <v8.h>

#include <algorithm>

#include "basic/jx_saturate.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "host/jx_profilexml.h"
#include "host/jx_eventhandler.h"
#include "port/jx_port_oleacc.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sginputnode.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "text/jx_caret.h"
#include "text/jx_inputcontext.h"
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
bool StateIsDescendant(JX_HWND ancestor, JX_HWND hwnd) {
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
  // A focused edit control gets its caret and input method back.
  if (Jx_SGInputNode* input = FocusedInputNode()) input->m_InputContext.SetFocus();
  // Assistive tools hear where the keyboard is in the window they come
  // back to, as they do when the focus moves inside it; posted, so that
  // they hear it after the desktop told them the window is active.
  if (m_nLastFocusedElement)
    if (Jx_SGNode* last = Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(m_nLastFocusedElement));
        last && !last->IsDestroyed())
      last->NotifyEvent(EVENT_OBJECT_FOCUS, 0, 0);
  if (!HasHandlers()) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  FireWindowOnly(this, u"onactivate", true);
  return 0;
}

// Focus leaving for a window that is no framework window, in a window that
// hosts plug-ins: a plug-in element asked to hand the focus back once
// (while an element of the form was focused last) gets it back, and focus
// that stays inside the window is no deactivation. True when handled.
bool Jx_Window::TakesFocusBackFromPlugin(JX_HWND gets) {
  bool handled = false, takeBack = false;
  ForEachWrapperNode([&](Jx_SGWrapperNode* node, int) {
    if (handled) return;
    if (node->m_bRestoreWindowFocus && !node->m_WrapperObject.GetComponentWnd()) {
      Jx_SGNode* last = m_nLastFocusedElement
                            ? Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(m_nLastFocusedElement))
                            : nullptr;
      if (last && last->GetNodeType() != JX_NODETYPE_WRAPPER && gets) {
        node->SetRestoreWindowFocus(0);
        handled = takeBack = true;
        return;
      }
    }
    if (StateIsDescendant(m_hWnd, gets)) handled = true;
  });
  // Outside the list's lock: the focus change runs window procedures.
  if (takeBack) JxPortSetFocus(m_hWnd);
  return handled;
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
  } else if (!to && TakesFocusBackFromPlugin(gets)) {
    return 0;
  }
  // The edit engine that owns the caret loses it.
  if (FocusedInputNode())
    if (auto* owner = static_cast<Jx_InputContext*>(Jx_Caret::GetOwner())) owner->KillFocus();
  if (!m_pEventHandler || m_pEventHandler->GetCount() == 0 || StateIsDescendant(m_hWnd, gets)) return 0;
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
  SetRecordedRect(Jx_PortWndRect{x, y, x + width, y + height});
  return 0;
}

int64_t Jx_Window::OnSizeEvent(uint64_t type, int64_t lParam) {
  if (m_bDestroying) return 0;
  int width = static_cast<int>(lParam & 0xFFFF), height = static_cast<int>((lParam >> 16) & 0xFFFF);
  if (type == JX_SIZE_MAXIMIZED && m_hWnd) {
    Jx_PortMinMaxInfo info;
    GetMinMaxInfo(&info);
    // Without a monitor the maximised size is 0 by 0: no limit, not an
    // empty window.
    if (info.ptMaxSize.x > 0) width = std::min(width, static_cast<int>(info.ptMaxSize.x));
    if (info.ptMaxSize.y > 0) height = std::min(height, static_cast<int>(info.ptMaxSize.y));
    // Where the maximised window lies is the window manager's (or the
    // port's, without one): a move from here would become the place a
    // window manager restores it to.
  }
  Jx_PortWndRect sized{m_rcWindow.left, m_rcWindow.top, m_rcWindow.left + width, m_rcWindow.top + height};
  if (sized.right < sized.left) std::swap(sized.left, sized.right);
  if (sized.bottom < sized.top) std::swap(sized.top, sized.bottom);
  SetRecordedRect(sized);
  // The layout that "onresize" makes and the resize after it reach the
  // render thread as one pass.
  Jx_PreRenderBatch batch;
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
  // The new size is rendered after what "onresize" laid out for it, so
  // that its first frame shows the new layout, never the old one cut to
  // the new size.
  OnSize();
  ResumeHeldFrames();
  ClampSlideToSize(width, height);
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

void Jx_Window::GetMinMaxInfo(Jx_PortMinMaxInfo* info) {
  if (!info) return;
  Jx_PortWndRect monitor, work;
  if (!m_hWnd || !JxPortGetWindowMonitor(m_hWnd, &monitor, &work)) monitor = work = Jx_PortWndRect();
  info->ptMaxSize = Jx_PortPoint{work.right - work.left, work.bottom - work.top};
  // The desktop's panels leave the work area: one at the left or top edge
  // makes the maximised window start after it.
  info->ptMaxPosition = Jx_PortPoint{work.left - monitor.left, work.top - monitor.top};
}

int64_t Jx_Window::OnGetMinMaxInfo(Jx_PortMinMaxInfo* info) {
  if (m_bDestroying || !info) return 0;
  if (!m_bSizeMove) GetMinMaxInfo(info);
  if (!HasHandlers()) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> result;
  FireWindowOnly(this, u"ongetminmaxinfo", false, &result);
  if (result.IsEmpty() || !result->IsArray()) return 0;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> sizes = result.As<v8::Array>();
  // An element that cannot be made a number leaves its value as it was.
  v8::TryCatch tryCatch(isolate);
  int32_t* targets[2] = {&info->ptMinTrackSize.x, &info->ptMinTrackSize.y};
  for (uint32_t i = 0; i < 2; ++i) {
    v8::Local<v8::Value> element;
    int64_t value = 0;
    if (!sizes->Get(context, i).ToLocal(&element) || !element->IntegerValue(context).To(&value)) continue;
    *targets[i] = JxClampToInt32(value);
  }
  return 0;
}

int64_t Jx_Window::OnDuplicateExecutionMessage() {
  if (!m_bMainFrame || !m_hWnd) return 0;
  if (JxPortIsIconic(m_hWnd)) {
    SendSystemMessage(JX_WM_SYSCOMMAND, JX_SC_RESTORE, 0);
    JxPortShowWindow(m_hWnd, m_bShowNoActivate ? JX_SW_SHOWNA : JX_SW_RESTORE);
  }
  // Bringing the window in front of the other application's is the
  // launcher's, which activated it before it posted this message.
  return OnDuplicateExecution();
}

int64_t Jx_Window::OnDuplicateExecution() {
  if (m_bDestroying || !m_pEventHandler) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || !isolate->InContext()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> handler = m_pEventHandler->FromHandle(Jx_XString(u"onduplicateexecution"));
  // Without a handler the hand-over file stays for whoever reads it.
  if (handler.IsEmpty() || handler->IsNull()) return 0;
  Jx_XString text;
  if (Jx_PlatformGlobal* host = m_pPG ? m_pPG : Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext()) {
    host->m_strGlobalValue.Empty();
    // The later launch named its hand-over file in the profile, under the
    // application's key and the bootstrap address it was started with.
    Jx_ParsedCmd cmd;
    Jx_ProfileXml profile;
    profile.Load(host->m_strAppKey, host->m_strCmdBootstrapUrl, Jx_XString(u"drovana.xml"));
    cmd.UpdateSettingFromProfileXml(&profile);
    profile.Close();
    host->m_strGlobalValueFile = cmd.m_strGlobalValueFile;
    if (host->LoadGlobalValueFile() == 0) host->DeleteGlobalValueFile();
    text = host->m_strGlobalValue;
  }
  v8::Local<v8::Value> self = SelfOf(this, isolate);
  v8::Local<v8::Value> argv[2] = {self, text.ToV8String(isolate)};
  Jx_EventHandler::Fire(m_pEventHandler, u"onduplicateexecution", self, 2, argv);
  return 0;
}
