// The window object: class registration, creation, the close protocol,
// destruction and the small operations on the native window.
#include "window/jx_window.h"

#include <v8.h>

#include <cmath>
#include <mutex>

#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "sysutil/jx_platformlink.h"
#include "host/jx_eventhandler.h"
#include "window/jx_tooltipwindow.h"
#include "window/jx_windowdroptarget.h"
#include "sysutil/jx_touchapihandler.h"
#include "window/jx_windowsurface.h"
#include "window/jx_wndmsgrecord.h"

// The script handles a window holds; all live on the UI thread.
struct Jx_WindowScript {
  v8::Global<v8::Object> m_Window;
  v8::Global<v8::Function> m_CreationCallback;
};

uint32_t Jx_Window::WM_WINDOW_MESSAGE = 0;
Jx_Window* Jx_Window::s_pRunBaseWnd = nullptr;
uint32_t Jx_Window::s_nRunBaseMessage = 0;

namespace {

// Style word bits that are the runtime's own.
enum : uint32_t {
  kStyleOverlapped = 0x1,
  kStyleShowNoActivate = 0x8,
  kStyleNoActivate = 0x800,
  kStyleLayered = 0x1000,
};
const uint32_t kPassThrough = JX_WS_POPUP | JX_WS_CHILD | JX_WS_VISIBLE | JX_WS_DISABLED | JX_WS_SYSMENU |
                              JX_WS_THICKFRAME;

bool RegisterWindowClass() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    Jx_PortWndClass cls;
    cls.name = Jx_Window::kClassName;
    cls.proc = &Jx_Window::_JxWndProc;
    cls.extraBytes = Jx_Window::kExtraBytes;
    ok = JxPortRegisterClass(cls);
  });
  return ok;
}

}  // namespace

Jx_ObjectHandleMapT<Jx_Window>& Jx_Window::WindowHandleMap() {
  static Jx_ObjectHandleMapT<Jx_Window> map;
  return map;
}

Jx_Window::Jx_Window()
    : m_pSceneGraph(new Jx_SceneGraph), m_pEventHandler(new Jx_EventHandler), m_pScript(new Jx_WindowScript) {
  m_pSceneGraph->SetOwnerWindow(this);
  static std::once_flag once;
  std::call_once(once, [] {
    WM_WINDOW_MESSAGE = JxPortRegisterWindowMessage(kMessageName);
    // The system utilities reach a window's platform object through here.
    Jx_SysUtilPlatformLink link = Jx_SystemUtil::GetPlatformLink();
    link.fromWindow = [](Jx_Window* window) { return window ? window->GetPlatformGlobal() : nullptr; };
    Jx_SystemUtil::SetPlatformLink(link);
  });
}

Jx_Window::~Jx_Window() {
  if (!m_bDestroying) Destroy();
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  // Records still waiting for this window are released, never delivered
  // to a freed object.
  Jx_WndMsgRecordTable::PurgeWindow(this);
  DisposePointerState();
  delete m_pDropTarget;
  m_pDropTarget = nullptr;
  DisposeTouch();
  delete m_pScript;
  m_pScript = nullptr;
  // A command queued after the destruction must not outlive the window:
  // the hand-shake runs again before the graph goes.
  Jx_PreRenderManager::GetManager()->DestroyWindowCommands(this);
  delete m_pSurface;
  m_pSurface = nullptr;
  delete m_pSceneGraph;
  m_pSceneGraph = nullptr;
}

int Jx_Window::Create(uint32_t style, int x, int y, int width, int height, JX_HWND parent, int makeSurface) {
  m_hParentWnd = parent;
  if (!RegisterWindowClass()) return 0;
  uint32_t native = (style & kStyleOverlapped) ? uint32_t{JX_WS_OVERLAPPEDWINDOW} : 0u;
  native |= style & kPassThrough;
  native |= JX_WS_CLIPSIBLINGS | JX_WS_CLIPCHILDREN;
  if (style & kStyleNoActivate) {
    m_bActivatable = 0;
    m_nExStyle |= JX_WS_EX_NOACTIVATE;
  }
  if (style & kStyleLayered) m_bLayered = 1;
  // A window always shown without activation is a menu's or a tooltip's:
  // a short-lived helper that the desktop does not manage.
  if (style & kStyleShowNoActivate) m_nExStyle |= JX_WS_EX_TOOLWINDOW | JX_WS_EX_NOACTIVATE;
  if (Jx_Window* p = GetWindowObject(parent)) p->m_ChildWindows.Add(this);
  // Shown only once the object is linked, so that the first messages
  // find it.
  JX_HWND hwnd = JxPortCreateWindow(m_nExStyle, kClassName, nullptr, native & ~JX_WS_VISIBLE, x, y, width, height,
                                    parent);
  if (!hwnd) return 0;
  m_hWnd = hwnd;
  JxPortSetWindowLongPtr(hwnd, kTagOffset, kWindowTag);
  JxPortSetWindowLongPtr(hwnd, kObjectOffset, reinterpret_cast<int64_t>(this));
  Jx_PortWndRect client;
  JxPortGetClientRect(hwnd, &client);
  if (m_bLayered) {
    Jx_PortWndRect shown;
    JxPortGetWindowRect(hwnd, &shown);
    SetRecordedRect(shown);
    m_nExStyle |= JX_WS_EX_LAYERED;
  } else {
    SetRecordedRect(client);
  }
  {
    Jx_AutoLock lock(m_pSceneGraph->GetLock());
    m_pSceneGraph->SetSceneSize(client.right - client.left, client.bottom - client.top);
  }
  JxPortSetWindowLongPtr(hwnd, JX_GWL_EXSTYLE, m_nExStyle);
  RecordMaxTrackSize();
  // Touch messages come to a registered window; without them the touch
  // manager has no stream.
  m_bTouchRegistered = Jx_TouchApiHandler::RegisterTouchWindow(hwnd, 0);
  if (style & kStyleShowNoActivate) m_bShowNoActivate = 1;
  if (m_nDesktopRole != JX_WNDROLE_NORMAL) JxPortSetWindowRole(hwnd, m_nDesktopRole);
  if (native & JX_WS_VISIBLE) JxPortShowWindow(hwnd, m_bShowNoActivate ? JX_SW_SHOWNA : JX_SW_SHOW);
  // Files may be dropped on every window. Hosts that run embedded take none
  // once the host records its run mode.
  m_pDropTarget = new Jx_WindowDropTarget(this);
  m_pDropTarget->Register();
  if (!makeSurface) return 1;
  if (m_bMainFrame) {
    // The development tool learns the main frame's handle.
    if (Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext())
      host->SetupWindowHandleForDebug(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)));
  }
  // The back buffer at the client size; its first resize paints the scene
  // and presents it. An application's main frame waits for the size its
  // script gives it (or for its first paint), so that it is not painted at
  // the creation size first.
  m_pSurface = new Jx_WindowSurface;
  const int resizeNow = !(m_bMainFrame && m_pPG && !Jx_PlatformGlobal::GetDesignMode());
  m_pSurface->MakeBackendContext(this, m_hWnd, m_bLayered, client.right - client.left, client.bottom - client.top,
                                 resizeNow);
  JxPortSetTimer(hwnd, JX_TIMER_REPAINT, kRepaintTickMs, nullptr);
  UpdateTaskbarInfo();
  return 1;
}

Jx_Window* Jx_Window::GetWindowObject(JX_HWND hwnd) {
  if (!hwnd || !JxPortIsWindow(hwnd)) return nullptr;
  if (JxPortGetWindowLongPtr(hwnd, kTagOffset) != kWindowTag) return nullptr;
  return reinterpret_cast<Jx_Window*>(JxPortGetWindowLongPtr(hwnd, kObjectOffset));
}

Jx_Window* Jx_Window::GetRootWindow() {
  for (JX_HWND h = m_hWnd; h; h = JxPortGetParent(h)) {
    Jx_Window* w = GetWindowObject(h);
    if (w && !w->m_bShowNoActivate) return w;
  }
  return nullptr;
}

void Jx_Window::DisposeScript() {
  if (!m_pScript) return;
  m_pScript->m_Window.Reset();
  m_pScript->m_CreationCallback.Reset();
}

void Jx_Window::SetWindowScriptObject(v8::Local<v8::Object> object) {
  if (m_pScript) m_pScript->m_Window.Reset(v8::Isolate::GetCurrent(), object);
}

v8::Local<v8::Object> Jx_Window::GetWindowScriptObject() {
  if (!m_pScript || m_pScript->m_Window.IsEmpty()) return {};
  return m_pScript->m_Window.Get(v8::Isolate::GetCurrent());
}

v8::Local<v8::Value> Jx_Window::GetScriptReceiver(v8::Isolate* isolate) {
  v8::Local<v8::Object> self = GetWindowScriptObject();
  return self.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : self.As<v8::Value>();
}

void Jx_Window::SetCreationCallback(v8::Local<v8::Function> callback) {
  if (m_pScript) m_pScript->m_CreationCallback.Reset(v8::Isolate::GetCurrent(), callback);
}

bool Jx_Window::HasCreationCallback() const { return m_pScript && !m_pScript->m_CreationCallback.IsEmpty(); }

v8::Local<v8::Function> Jx_Window::TakeCreationCallback() {
  if (!m_pScript || m_pScript->m_CreationCallback.IsEmpty()) return {};
  v8::Local<v8::Function> callback = m_pScript->m_CreationCallback.Get(v8::Isolate::GetCurrent());
  m_pScript->m_CreationCallback.Reset();
  return callback;
}

namespace {

// Runs "onclose" in the current context's global object; the result in
// *result. 1 when a handler ran.
int RunOnClose(Jx_Window* w, v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return 0;
  v8::Local<v8::Value> arg = w->GetWindowScriptObject();
  if (arg.IsEmpty()) arg = v8::Undefined(isolate);
  return Jx_EventHandler::Fire(w->GetEventHandler(), u"onclose", context->Global(), 1, &arg, result);
}

}  // namespace

bool Jx_Window::HasHandlers() const { return m_pEventHandler && m_pEventHandler->GetCount() > 0; }

void Jx_Window::CloseWindow() {
  // Script is touched only when a handler was registered, so windows work
  // without a script engine.
  if (HasHandlers()) {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    RunOnClose(this, nullptr);
  }
  DisposeScript();
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  PostWindowMessage(JX_WINMSG_DESTROY, Jx_WndMsgParam(), Jx_WndMsgParam());
}

void Jx_Window::CloseWindowCallback() {
  if (HasHandlers()) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> result;
    if (RunOnClose(this, &result) && !result.IsEmpty() && !result->IsUndefined() &&
        !result->BooleanValue(isolate))
      return;  // the handler keeps the window open
  }
  DisposeScript();
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  PostWindowMessage(JX_WINMSG_DESTROY, Jx_WndMsgParam(), Jx_WndMsgParam());
}

void Jx_Window::Destroy() {
  // A counted window stays alive to the end of this call even when its
  // handle map entry held the last reference.
  Jx_Window* hold = Jx_Object::GetRefCount(this) > 0 ? this : nullptr;
  Jx_Object::AddRef(hold);
  if (s_pRunBaseWnd == this) s_pRunBaseWnd = nullptr;
  if (Jx_Window* p = GetWindowObject(m_hParentWnd)) {
    const int i = p->m_ChildWindows.Find(this);
    if (i >= 0) p->m_ChildWindows.Delete(i);
  }
  if (m_hWnd) {
    KillAllTimers(m_hWnd);
    // Before the kill: nothing may start the tick again from here on.
    m_nRepaintTick.store(kTickDead);
    JxPortKillTimer(m_hWnd, JX_TIMER_REPAINT);
    if (m_bTouchRegistered) Jx_TouchApiHandler::UnregisterTouchWindow(m_hWnd);
    m_bTouchRegistered = 0;
    UnRegisterInputDevice();
  }
  if (m_hWnd && JxPortIsWindow(m_hWnd)) {
    if (m_nModalDepth > 0 && m_hParentWnd && JxPortGetActiveWindow() == m_hWnd) {
      m_bDestroying = 1;
      JxPortSetActiveWindow(m_hParentWnd);
    }
    m_bDestroying = 1;
    JxPortDestroyWindow(m_hWnd);  // WM_DESTROY reaches OnDestroy
  }
  m_bDestroying = 1;
  Jx_Object::Release(hold);
}

void Jx_Window::OnDestroy() {
  m_bDestroying = 1;
  ClearWindowQueueMessage();
  // The handle map's entry or the nodes' entries in the element-window map
  // may hold the last reference: a counted window stays alive to the end of
  // this function.
  Jx_Window* self = Jx_Object::GetRefCount(this) > 0 ? this : nullptr;
  Jx_Object::AddRef(self);
  // From here no render command of the window runs; once the pre-render
  // thread has dropped the queued ones, the tree can go.
  Jx_PreRenderManager::GetManager()->DestroyWindowCommands(this);
  if (m_hWnd) KillAllTimers(m_hWnd);
  m_pSceneGraph->Destroy();
  delete m_pSurface;
  m_pSurface = nullptr;
  DisposeScript();
  DisposePointerState();
  delete m_pDropTarget;
  m_pDropTarget = nullptr;
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  if (m_pTooltipWnd) {
    m_pTooltipWnd->Destroy();
    Jx_Object::Release(m_pTooltipWnd);
    m_pTooltipWnd = nullptr;
  }
  m_pTooltipNode = nullptr;
  if (m_pPG && m_pPG->GetMainWindow() == this) m_pPG->SetMainWindow(nullptr);
  if (m_nWindowHandle) {
    WindowHandleMap().RemoveHandle(m_nWindowHandle);
    m_nWindowHandle = 0;
  }
  if (m_bMainFrame && !m_hParentWnd) {
    JxPortPostQuitMessage(0);
  } else if (m_nModalDepth > 0) {
    JxPortPostMessage(m_hWnd, JX_WM_NULL, 0, 0);
    Jx_Window* parent = GetWindowObject(m_hParentWnd);
    if (parent && parent != this) {
      if (parent->m_nDisableCount > 0) --parent->m_nDisableCount;
      if (parent->m_nLockCount == 0 && parent->m_nDisableCount == 0) parent->SetEnable(1);
    }
  }
  // Later messages of the native window (its last one included) find no
  // object: the release below may free it.
  if (m_hWnd) {
    JxPortSetWindowLongPtr(m_hWnd, kTagOffset, 0);
    JxPortSetWindowLongPtr(m_hWnd, kObjectOffset, 0);
  }
  Jx_Object::Release(self);
}

int Jx_Window::MoveWindow(int x, int y) {
  return m_hWnd ? JxPortSetWindowPos(m_hWnd, nullptr, x, y, 0, 0, JX_SWP_NOSIZE | JX_SWP_NOZORDER) : 0;
}

int Jx_Window::MoveWindow(int x, int y, int width, int height) {
  return m_hWnd ? JxPortMoveWindow(m_hWnd, x, y, width, height, false) : 0;
}

int Jx_Window::ResizeWindow(int width, int height) {
  return m_hWnd ? JxPortSetWindowPos(m_hWnd, nullptr, 0, 0, width, height, JX_SWP_NOMOVE | JX_SWP_NOZORDER) : 0;
}

int Jx_Window::SetWindowPos(JX_HWND insertAfter, int x, int y, int width, int height, uint32_t flags) {
  return m_hWnd && JxPortSetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags) ? 1 : 0;
}

void Jx_Window::GetWindowRect(Jx_PortWndRect* rect) { GetWindowRect(m_hWnd, rect); }

void Jx_Window::GetWindowRect(JX_HWND hwnd, Jx_PortWndRect* rect) {
  if (hwnd && rect) JxPortGetWindowRect(hwnd, rect);
}

void Jx_Window::GetClientRect(Jx_PortWndRect* rect) {
  if (m_hWnd && rect) JxPortGetClientRect(m_hWnd, rect);
}

int Jx_Window::ShowWindow(int cmd) {
  if (!m_hWnd) return 0;
  if (cmd) {
    const int r = JxPortShowWindow(m_hWnd, m_bShowNoActivate ? JX_SW_SHOWNA : cmd);
    if (cmd == JX_SW_SHOW) JxPortInvalidateRect(m_hWnd, nullptr);
    // Where no window manager answers, no size message tells of a restore.
    if (JxPortGetWindowThreadId(m_hWnd) == JxPortGetCurrentThreadId()) {
      g_UiThread.AssertCurrent();
      ResumeHeldFrames();
    }
    return r;
  }
  if (!m_hParentWnd || JxPortIsWindowVisible(m_hParentWnd)) return JxPortShowWindow(m_hWnd, JX_SW_HIDE);
  if (JxPortIsWindowVisible(m_hWnd))
    return JxPortSetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                              JX_SWP_HIDEWINDOW | JX_SWP_NOACTIVATE | JX_SWP_NOZORDER | JX_SWP_NOOWNERZORDER |
                                  JX_SWP_NOMOVE | JX_SWP_NOSIZE);
  return 0;
}

int Jx_Window::SetVisible(int visible) {
  if ((visible != 0) != (IsVisible() != 0)) {
    if (!m_hWnd) return 0;
    ShowWindow(visible ? JX_SW_SHOW : 0);
  }
  return 1;
}

int Jx_Window::IsVisible() { return m_hWnd && JxPortIsWindowVisible(m_hWnd) ? 1 : 0; }
int Jx_Window::IsActive() { return m_hWnd && JxPortGetActiveWindow() == m_hWnd ? 1 : 0; }

int Jx_Window::SetEnable(int enable) { return m_hWnd ? (JxPortEnableWindow(m_hWnd, enable == 1) ? 1 : 0) : 0; }
int Jx_Window::GetEnable() { return m_hWnd && JxPortIsWindowEnabled(m_hWnd) ? 1 : 0; }

void Jx_Window::SetFocus(int focus) { JxPortSetFocus(focus ? m_hWnd : nullptr); }
void Jx_Window::SetActivate() {
  if (!m_hWnd) return;
  JxPortSetActiveWindow(m_hWnd);
  JxPortPresentWindow(m_hWnd);
}

void Jx_Window::InvalidateRect(const Jx_PortWndRect& rect) {
  if (m_hWnd) JxPortInvalidateRect(m_hWnd, &rect);
}

Jx_Rect Jx_Window::GetWindowRect() {
  Jx_AutoLock lock(m_pSceneGraph->GetLock());
  const Jx_PortWndRect r = m_rcWindow;
  return Jx_Rect{r.left, r.top, r.right, r.bottom};
}

void Jx_Window::SetRecordedRect(const Jx_PortWndRect& rect) {
  Jx_AutoLock lock(m_pSceneGraph->GetLock());
  m_rcWindow = rect;
}

namespace {
int64_t Pack(int32_t a, int32_t b) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b));
}
}  // namespace

void Jx_Window::InvalidateRect(const Jx_Rect& rect) {
  JX_HWND hwnd = m_hWnd;
  if (!hwnd || m_bDestroying) return;
  if (JxPortGetWindowThreadId(hwnd) == JxPortGetCurrentThreadId()) {
    const Jx_PortWndRect r{rect.left, rect.top, rect.right, rect.bottom};
    JxPortInvalidateRect(hwnd, &r);
    return;
  }
  Jx_WndMsgParam p1, p2;
  p1.SetValue(Pack(rect.left, rect.top));
  p2.SetValue(Pack(rect.right, rect.bottom));
  PostWindowMessage(JX_WINMSG_INVALIDATE, p1, p2, nullptr);
}

Jx_RenderCanvas* Jx_Window::GetBackBufferCanvas() { return m_pSurface ? m_pSurface->GetSceneCanvas() : nullptr; }

int Jx_Window::HoldsLastFrame() { return m_pSurface && m_pSurface->IsSceneWhole() ? 1 : 0; }

double Jx_Window::GetDevicePixelRatio() { return m_pSurface ? m_pSurface->GetScale() : 1.0; }

void Jx_Window::RepaintWindow_InThread(const Jx_Rect& rect, bool pluginPass) {
  if (!m_pSurface || m_bDestroying) return;
  bool listed = false, refresh = false;
  {
    // The graph's lock before the list's, as the render takes them: the
    // walk reads real rectangles and widens the pending one.
    Jx_AutoLock graphLock(m_pSceneGraph->GetLock());
    ForEachWrapperNode([&](Jx_SGWrapperNode* n, int index) {
      if (!n) return;
      listed = true;
      // A covered windowed plug-in gives way to its captured picture,
      // which the repaint then shows; the window's thread switches it.
      if (n->m_WrapperObject.IsWindowed() && (n->m_bCoveredByModalOverlay || n->m_bCoveredByTopLayer)) {
        Jx_WndMsgParam p1, p2;
        p1.SetValue(index);
        p2.SetValue(reinterpret_cast<intptr_t>(n));
        PostWindowMessage(3343, p1, p2, nullptr);
      }
      if (pluginPass) {
        n->m_bRepaintToggle = 0;
        return;
      }
      if (n->m_bCoveredByModalOverlay || !n->IsVisible()) return;
      Jx_Rect r;
      n->GetRealBoundRect(r, 1);
      if (r.right <= rect.left || rect.right <= r.left || r.bottom <= rect.top || rect.bottom <= r.top) return;
      if (n->m_bRepaintToggle) {
        n->m_bRepaintToggle = 0;
        return;
      }
      m_pSceneGraph->ExpendDirtyRect(r);
      if (!n->m_bCoveredByTopLayer) refresh = true;
      n->m_bRepaintToggle = 1;
    });
  }
  if (pluginPass ? listed : refresh) QueueDirtyRefresh(!pluginPass);
  m_pSurface->RepaintInThread(this, rect);
}

void Jx_Window::Copy2DesignWindowImageBitmap() {
  if (m_pSurface) m_pSurface->CopyToDesignImage();
}

void Jx_Window::RecordMaxTrackSize() {
  int width = 0, height = 0;
  const bool known = m_hWnd && GetMaxSize(width, height) && width > 0 && height > 0;
  m_nMaxTrackSize.store(known ? uint64_t(uint32_t(width)) << 32 | uint32_t(height) : 0);
}

int Jx_Window::GetMaxTrackSize(Jx_Point& out) {
  const uint64_t size = m_nMaxTrackSize.load();
  out = Jx_Point{};
  if (!size) return 0;
  out.x = int32_t(size >> 32);
  out.y = int32_t(size & 0xffffffffu);
  return 1;
}

void Jx_Window::OnSize() {
  RecordMaxTrackSize();
  if (!m_pSurface || m_bDestroying || !m_hWnd) return;
  Jx_PortWndRect client;
  JxPortGetClientRect(m_hWnd, &client);
  m_pSurface->ResizeWindowDrawBuffer(this, client.right - client.left, client.bottom - client.top);
}

int Jx_Window::PostNativeMessage(unsigned id, uint64_t wParam, int64_t lParam) {
  return m_hWnd && JxPortPostMessage(m_hWnd, id, wParam, lParam) ? 0 : -1;
}

void Jx_Window::AddWrapperNode(Jx_SGWrapperNode* node) {
  if (!node) return;
  Jx_AutoLock lock(m_ListLock);
  if (m_WrapperNodes.Find(node) < 0) m_WrapperNodes.Add(node);
}

void Jx_Window::RemoveWrapperNode(Jx_SGWrapperNode* node) {
  Jx_AutoLock lock(m_ListLock);
  const int i = m_WrapperNodes.Find(node);
  if (i >= 0) m_WrapperNodes.Delete(i);
}

void Jx_Window::UpdateWrapperListVisible() {
  Jx_AutoLock lock(m_ListLock);
  for (int i = 0; i < m_WrapperNodes.GetSize(); ++i) {
    Jx_SGWrapperNode* node = m_WrapperNodes[i];
    Jx_Rect r;
    node->GetRealBoundRect(r, 0);
    int visible = r.IsEmpty() ? 0 : 1;
    for (Jx_SGNode* p = node->GetParent(); p && visible; p = p->GetParent()) visible = p->IsVisible();
    node->UpdateOverlapState();
    node->SetParentVisible(visible);
  }
}

void Jx_Window::UpdateWrapperListParentVisible(int visible) {
  Jx_AutoLock lock(m_ListLock);
  for (int i = 0; i < m_WrapperNodes.GetSize(); ++i) m_WrapperNodes[i]->SetParentVisible(visible);
}

void Jx_Window::UpdateWindow() {
  if (m_hWnd && !m_bDestroying) JxPortUpdateWindow(m_hWnd);
}

int Jx_Window::SetText(const Jx_XString& text) {
  // The port's text call stands for the WM_SETTEXT a send would make.
  return m_hWnd && JxPortSetWindowText(m_hWnd, text.GetData()) ? 1 : 0;
}

uint32_t Jx_Window::SetCursor(uint32_t cursorType) {
  if (!m_hWnd) return 0;
  return JxPortSetCursor(m_hWnd, cursorType);
}

int Jx_Window::MessageBoxW(const Jx_XString& text, const Jx_XString& caption, uint32_t type) {
  // Centred over the active window, as a box that covers what the user
  // looks at; over this window when none is active.
  JX_HWND owner = JxPortGetActiveWindow();
  return JxPortMessageBox(owner ? owner : m_hWnd, text.GetData(), caption.GetData(), type);
}

void Jx_Window::ZoomSceneGraph(int percent) {
  if (percent <= 0) {
    JxDebugMsg("window: zoom %d%% refused; the zoom stays %d%%\n", percent, m_nZoomPercent);
    return;
  }
  m_nZoomPercent = percent;
  m_dZoomPercent = percent;
  Jx_AutoLock lock(m_pSceneGraph->GetLock());
  m_pSceneGraph->SetSceneZoom(percent);
}

int Jx_Window::SetViewportScale(int enabled, double scale, double minimum, double maximum) {
  if (!(scale > 0) || !std::isfinite(scale)) {
    JxDebugMsg("window: viewport scale %g refused; the scale stays %g\n", scale, m_dViewportScale);
    return 0;
  }
  if (scale != 1.0) ZoomSceneGraph(static_cast<int>(scale * 100));
  m_bViewportEnabled = enabled;
  m_dViewportScale = scale;
  // A pinch zooms between these: a bound that is not a positive number is
  // refused (the old one stays), so the zoom never reaches 0.
  if (minimum > 0 && std::isfinite(minimum)) m_dViewportMin = minimum;
  if (maximum > 0 && std::isfinite(maximum)) m_dViewportMax = maximum;
  return 1;
}
