#include "bindings/elements/jx_windowfunctions.h"

#include <cstdint>
#include <string_view>

#include "basic/jx_array.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_saturate.h"
#include "bindings/elements/jx_elementsetter.h"
#include "bindings/elements/jx_windowrefreshfunctions.h"
#include "bindings/jx_installers.h"
#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "net/jx_platformloads.h"
#include "net/jx_typedresource.h"
#include "render/jx_imageobject.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"
#include "window/jx_startupwindows.h"
#include "window/jx_virtualwindow.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// ---- the calling pattern of the family

void ReturnHandle(const Jx_NativeCall& info, uint64_t handle) {
  info.GetReturnValue().Set(static_cast<uint32_t>(handle));
}

// ---- creation

struct CreateArgs {
  Jx_Window* parent = nullptr;
  uint32_t flags = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int callbackIndex = 0;
};

bool ReadGeometry(const Jx_NativeCall& info, CreateArgs& a) {
  return JxArgInt32(info, 3, a.x) && JxArgInt32(info, 4, a.y) && JxArgInt32(info, 5, a.width) &&
         JxArgInt32(info, 6, a.height);
}

// Makes the native window, registers it under a new handle, keeps the
// script object and the creation callback and posts the callback's call.
// The new window, or null when it could not be made (nothing registered).
Jx_Window* MakeWindow(const Jx_NativeCall& info, const CreateArgs& a, Jx_ObjectPtrT<Jx_Window>& hold) {
  if (!hold) return nullptr;
  Jx_Window* window = hold.Get();
  if (!window->Create(a.flags, a.x, a.y, a.width, a.height, a.parent ? a.parent->m_hWnd : nullptr, 1)) return nullptr;
  const uint64_t handle = Jx_Window::WindowHandleMap().CreateHandleValue();
  Jx_Window::WindowHandleMap().SetHandle(handle, window);
  window->SetWindowHandle(handle);
  if (info[1]->IsObject()) window->SetWindowScriptObject(info[1].As<v8::Object>());
  if (info[a.callbackIndex]->IsFunction()) window->SetCreationCallback(info[a.callbackIndex].As<v8::Function>());
  Jx_WndMsgParam p1, p2;
  p1.SetValue(static_cast<int64_t>(handle));
  p2.SetObject(window);
  window->PostWindowMessage(JX_WINMSG_CREATED, p1, p2, nullptr);
  return window;
}

// The common start of the creating functions: the window object, the
// parent argument, the geometry and the platform object of the context.
// False when the call ends here.
bool BeginCreate(const Jx_NativeCall& info, Jx_ObjectPtrT<Jx_Window>& hold, CreateArgs& a) {
  if (!hold) return false;
  a.parent = JxArgWindow(info, 0);
  if (!ReadGeometry(info, a)) return false;
  hold->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  return true;
}

// The hidden platform window of the platform object, or null.
Jx_Window* PlatformWindow(Jx_PlatformGlobal* platform) {
  Jx_StartupWindows* windows = Jx_StartupWindows::Of(platform);
  Jx_Window* window = windows ? windows->GetPlatformWindow() : nullptr;
  return window && window->m_hWnd && !window->m_bDestroying ? window : nullptr;
}

uint32_t OrdinaryFlags(const Jx_NativeCall& info) { return JxArgBool(info, 8) ? 0x90001000u : 0x90000000u; }

int Clamp12000(int value) { return value > 12000 ? 12000 : value; }

// The end of an icon's load: the picture becomes the window's icon unless
// the window went meanwhile or asked for another icon since.
class IconArrival : public Jx_LoadCompletion {
 public:
  IconArrival(Jx_Window* window, const Jx_XString& url)
      : m_Window(window), m_Url(url), m_nRequest(window->m_nIconRequest) {}
  void OnLoadEnded(int status, const Jx_XString&, const Jx_Buffer& bytes) override {
    Jx_Window* w = m_Window.Get();
    if (status != 0 || !w->m_hWnd || w->IsDestroying() || w->m_nIconRequest != m_nRequest) return;
    Jx_ObjectPtrT<Jx_ImageObject> image =
        Jx_PlatformLoads::GetImageObject(bytes, JxImageUrlIsSvg(m_Url) ? u"svg" : u"");
    if (image) w->SetIcon(image->GetIconHandle());
  }

 private:
  Jx_ObjectPtrT<Jx_Window> m_Window;
  const Jx_XString m_Url;
  const uint64_t m_nRequest;
};

// The picture at an address as the window's icon: at once when it is at
// hand (loaded before, or a "data:" address), otherwise when its load ends,
// so that the window never waits for a server that is slow to answer.
void SetIconFromUrl(Jx_Window* w, Jx_PlatformGlobal* platform, Jx_XString url) {
  auto* loads = platform ? dynamic_cast<Jx_PlatformLoads*>(platform->GetLoadLink()) : nullptr;
  if (!w || !loads || url.IsEmpty()) return;
  ++w->m_nIconRequest;
  url = JxLocalCopyUrl(platform, url);
  if (Jx_ObjectPtrT<Jx_ImageObject> image = loads->GetImageObject(url, 0, 0, Jx_XString(), 0)) {
    w->SetIcon(image->GetIconHandle());
    return;
  }
  Jx_ObjectPtrT<IconArrival> arrival(new IconArrival(w, url));
  // A picture is never refused by the sandbox rule (as the form's pictures
  // are not): nothing to ask the user.
  loads->LoadNativeData(url, JX_CACHELEVEL_DYNAMIC, 0, 0, true, arrival.Get());
}

void CreateWindowHandle(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_Window> hold(new Jx_Window);
  CreateArgs a;
  if (!BeginCreate(info, hold, a)) return;
  a.flags = OrdinaryFlags(info);
  const bool mainWindow = JxArgBool(info, 10);
  const bool noActivate = JxArgBool(info, 12);
  Jx_PlatformGlobal* platform = hold->GetPlatformGlobal();
  // Without a parent of its own a window other than the main window hangs
  // under the hidden platform window, unless argument 9 is null or true.
  if (JxArgBool(info, 9))
    a.parent = nullptr;
  else if (!mainWindow && !info[9]->IsNull() && !a.parent && platform)
    a.parent = PlatformWindow(platform);
  a.width = Clamp12000(a.width);
  a.height = Clamp12000(a.height);
  if (mainWindow && platform && platform->m_WindowRect.GetSize() == 4) {
    // The launch geometry of the command line and profile wins where given
    // (a size so given is not bounded).
    const int32_t* launch[] = {&platform->m_WindowRect[0], &platform->m_WindowRect[1], &platform->m_WindowRect[2],
                               &platform->m_WindowRect[3]};
    int* target[] = {&a.x, &a.y, &a.width, &a.height};
    for (int i = 0; i < 4; ++i)
      if (*launch[i] != -9999) *target[i] = *launch[i];
  }
  if (mainWindow && platform) platform->SetMainWindow(hold.Get());
  hold->m_bMainFrame = mainWindow ? 1 : 0;
  if (noActivate) a.flags |= 0x800;
  a.callbackIndex = 11;
  Jx_Window* window = MakeWindow(info, a, hold);
  if (!window) {
    // The object goes with this call: the platform object may not keep it.
    if (platform && platform->GetMainWindow() == hold.Get()) platform->SetMainWindow(nullptr);
    return;
  }
  // The application's main window shows the icon its bootstrap names.
  if (mainWindow && platform) SetIconFromUrl(window, platform, platform->m_strAppIconUrl);
  if (noActivate) {
    window->ShowWindow(JX_SW_SHOWNOACTIVATE);
  } else {
    window->ShowWindow(JX_SW_SHOW);
    if (info[12]->IsNullOrUndefined())
      window->SetFocus(1);
    else
      window->SetForground();
  }
  JxQueueDirtyRectRefresh(window);
  ReturnHandle(info, window->GetWindowHandle());
}

void CreateModalAsyncWindowHandle(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_Window> hold(new Jx_Window);
  CreateArgs a;
  if (!BeginCreate(info, hold, a)) return;
  if (!a.parent) a.parent = PlatformWindow(hold->GetPlatformGlobal());
  a.flags = OrdinaryFlags(info);
  a.callbackIndex = 10;
  Jx_Window* window = MakeWindow(info, a, hold);
  if (!window) return;
  window->ShowWindow(JX_SW_SHOW);
  JxQueueDirtyRectRefresh(window);
  ReturnHandle(info, window->GetWindowHandle());
}

void CreatePopupWindowHandle(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_Window> hold(new Jx_Window);
  CreateArgs a;
  if (!BeginCreate(info, hold, a)) return;
  a.flags = 0x80001808u;
  a.callbackIndex = 7;
  Jx_Window* window = MakeWindow(info, a, hold);
  if (!window) return;
  window->ShowWindow(JX_SW_SHOW);
  ReturnHandle(info, window->GetWindowHandle());
}

// Returns only once the window is gone: other script runs inside its
// nested loop meanwhile, its creation callback among them.
void CreateModalWindowHandle(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_Window> hold(new Jx_Window);
  CreateArgs a;
  if (!BeginCreate(info, hold, a)) return;
  if (!a.parent) a.parent = Jx_Window::GetRunBaseWnd();
  a.flags = OrdinaryFlags(info);
  if (JxArgBool(info, 11)) a.x = a.y = a.width = a.height = 0;
  a.callbackIndex = 10;
  // The desktop keeps a modal window above its owner and sends the user to it.
  hold->m_nDesktopRole = JX_WNDROLE_DIALOG;
  Jx_Window* window = MakeWindow(info, a, hold);
  if (!window) return;
  const uint64_t handle = window->GetWindowHandle();
  window->ShowWindow(JX_SW_SHOW);
  window->SetFocus(1);
  JxQueueDirtyRectRefresh(window);
  window->RunModalWindow();
  ReturnHandle(info, handle);
}

void CloseWindowHandle(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_Window> window(JxArgWindow(info, 0));
  if (window) window->CloseWindow();
  info.GetReturnValue().Set(window.Get() != nullptr);
}

void IsWindowHandlePrepared(const Jx_NativeCall& info) { info.GetReturnValue().Set(JxArgWindow(info, 0) != nullptr); }

void GetWindowFromWindowHandle(const Jx_NativeCall& info) {
  Jx_Window* window = JxArgWindow(info, 0);
  if (!window) return;
  v8::Local<v8::Object> object = window->GetWindowScriptObject();
  if (!object.IsEmpty()) info.GetReturnValue().Set(object);
}

void GetWindowHwndHandle(const Jx_NativeCall& info) {
  if (Jx_Window* window = JxArgWindow(info, 0))
    info.GetReturnValue().Set(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window->m_hWnd) & 0xFFFFFFFFu));
}

// ---- state getters

template <class Read>
void Getter(const Jx_NativeCall& info, Read read) {
  if (Jx_Window* window = JxArgWindow(info, 0)) read(*window);
}

Jx_PortWndRect WindowRect(Jx_Window& w) {
  Jx_PortWndRect r;
  w.GetWindowRect(&r);
  return r;
}

int ClientExtent(Jx_Window& w, bool width) {
  Jx_PortWndRect r;
  w.GetClientRect(&r);
  const double extent = width ? r.right - r.left : r.bottom - r.top;
  const double scale = w.GetViewportScale();
  return static_cast<int>(extent / scale);
}

void GetPosX(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) { info.GetReturnValue().Set(WindowRect(w).left); });
}
void GetPosY(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) { info.GetReturnValue().Set(WindowRect(w).top); });
}
void GetOuterWidth(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) {
    const Jx_PortWndRect r = WindowRect(w);
    info.GetReturnValue().Set(r.right - r.left);
  });
}
void GetOuterHeight(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) {
    const Jx_PortWndRect r = WindowRect(w);
    info.GetReturnValue().Set(r.bottom - r.top);
  });
}
void GetClientWidth(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) { info.GetReturnValue().Set(ClientExtent(w, true)); });
}
void GetClientHeight(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) { info.GetReturnValue().Set(ClientExtent(w, false)); });
}
void CheckWindowHandleActive(const Jx_NativeCall& info) {
  Getter(info, [&](Jx_Window& w) { info.GetReturnValue().Set(w.IsActive() != 0); });
}

// ---- setters

void SetArea(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  int x = 0, y = 0, width = 0, height = 0;
  if (!w || !JxArgInt32(info, 1, x) || !JxArgInt32(info, 2, y) || !JxArgInt32(info, 3, width) ||
      !JxArgInt32(info, 4, height))
    return;
  w->MoveWindow(x, y, width, height);
}

void SetPos(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  int x = 0, y = 0;
  if (w && JxArgInt32(info, 1, x) && JxArgInt32(info, 2, y)) w->MoveWindow(x, y);
}

// Cuts the window's region to the rounded border of its first "mainframe"
// control (any case), at once on this thread.
void RefitRegion(Jx_Window* w) {
  Jx_SceneGraph* graph = w->GetSceneGraph();
  if (!graph) return;
  uint32_t widths[4] = {0, 0, 0, 0};
  JX_SG_BORDER_ROUND_INFO round;
  {
    Jx_AutoLock lock(graph->GetLock());
    Jx_SGScrollableContainerNode* root = graph->GetRootNode();
    Jx_SGNode* frame = nullptr;
    for (int i = 0; root && !frame; ++i) {
      Jx_SGNode* child = root->GetChild(i);
      if (!child) return;
      if (child->GetNodeType() == JX_NODETYPE_CONTROL && child->GetAttachedControlUniqueID().CompareNoCase(u"mainframe") == 0)
        frame = child;
    }
    if (!JxSGRoundBorderOf(frame, widths, &round)) return;
  }
  w->RecalcWindowRegion(widths[0], widths[1], widths[2], widths[3], 1, &round);
}

// Message 1800: the rounded border the region command found.
void RecalcFromRecord(Jx_Window* target, Jx_Object* object) {
  if (auto* record = dynamic_cast<Jx_SGBorderRoundRecord*>(object))
    target->RecalcWindowRegion(record->widths[0], record->widths[1], record->widths[2], record->widths[3],
                               record->kind, &record->round);
}

// A size times the zoom; a negative size counts as 0 (the product is not
// read as an unsigned number, which would make a window millions of pixels
// wide).
int Zoomed(int32_t size, int zoom) {
  const int64_t product = static_cast<int64_t>(zoom) * size / 100;
  if (product <= 0) return 0;
  return JxClampToInt32(product);
}

void SetSize(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  int32_t width = 0, height = 0;
  if (!w || !JxArgInt32(info, 1, width) || !JxArgInt32(info, 2, height)) return;
  int cx = Zoomed(width, w->GetZoomPercent());
  int cy = Zoomed(height, w->GetZoomPercent());
  int maxWidth = 0, maxHeight = 0;
  if (!w->IsSizeMove() && Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext() &&
      w->GetMaxSize(maxWidth, maxHeight)) {
    if (cx > maxWidth) cx = maxWidth;
    if (cy > maxHeight) cy = maxHeight;
  }
  w->ResizeWindow(cx, cy);
  RefitRegion(w);
}

void SetZoom(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  int percent = 0;
  if (w && JxArgInt32(info, 1, percent)) w->ZoomSceneGraph(percent);
}

bool ArgNumber(const Jx_NativeCall& info, int index, double& out) {
  v8::Maybe<double> value = info[index]->NumberValue(info.GetIsolate()->GetCurrentContext());
  out = value.FromMaybe(0);
  return value.IsJust();
}

void SetViewportScale(const Jx_NativeCall& info) {
  const int flag = JxArgBool(info, 1) ? 1 : 0;
  double scale = 0, third = 0, fourth = 0;
  if (!ArgNumber(info, 2, scale) || !ArgNumber(info, 3, third) || !ArgNumber(info, 4, fourth)) return;
  if (Jx_Window* w = JxArgWindow(info, 0)) w->SetViewportScale(flag, scale, third, fourth);
}

template <class Act>
void Setter(const Jx_NativeCall& info, Act act) {
  if (Jx_Window* w = JxArgWindow(info, 0)) act(*w);
}

void SetVisible(const Jx_NativeCall& info) {
  Setter(info, [&](Jx_Window& w) { w.SetVisible(JxArgBool(info, 1) ? 1 : 0); });
}
void SetEnable(const Jx_NativeCall& info) {
  Setter(info, [&](Jx_Window& w) { w.SetEnable(JxArgBool(info, 1) ? 1 : 0); });
}
void SetFocus(const Jx_NativeCall& info) {
  Setter(info, [](Jx_Window& w) { w.SetFocus(1); });
}
void SetActivate(const Jx_NativeCall& info) {
  Setter(info, [](Jx_Window& w) { w.SetActivate(); });
}
void SetForeground(const Jx_NativeCall& info) {
  Setter(info, [](Jx_Window& w) { w.SetForground(); });
}
void SetTopmost(const Jx_NativeCall& info) {
  Setter(info, [&](Jx_Window& w) { w.SetTopmost(JxArgBool(info, 1) ? 1 : 0); });
}

void SetStatus(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  Jx_XString status;
  if (!w || !JxArgText(info, 1, status)) return;
  uint64_t command = 0;
  if (status.CompareNoCase(u"minimize") == 0)
    command = JX_SC_MINIMIZE;
  else if (status == u"maximize")
    command = JX_SC_MAXIMIZE;
  else if (status == u"normal")
    command = JX_SC_RESTORE;
  if (command) w->SendSystemMessage(JX_WM_SYSCOMMAND, command, 0);
}

void ProcSysCommand(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  int command = 0;
  if (w && JxArgInt32(info, 1, command)) w->ProcSysCommand(command);
}

void SetText(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  Jx_XString caption;
  if (!w || !JxArgText(info, 1, caption)) return;
  w->SetText(caption);
  JxQueueDirtyRectRefresh(w);
}

void SetIconObject(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  if (!w || !info[1]->IsObject()) return;
  v8::Local<v8::Object> object = info[1].As<v8::Object>();
  Jx_XString url, value;
  if (!JxPropertyText(info, object, u"_sysurl", url) || !JxPropertyText(info, object, u"value", value)) return;
  SetIconFromUrl(w, Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext(), url);
}

void SetSystemMenuResizable(const Jx_NativeCall& info) {
  Setter(info, [&](Jx_Window& w) { w.SetSystemMenuResizable(JxArgBool(info, 1) ? 1 : 0); });
}

// The two menus at a screen point: true when shown (the choice comes back
// later as a window command).
template <class Show>
void ShowMenu(const Jx_NativeCall& info, Show show) {
  Jx_Window* w = JxArgWindow(info, 0);
  int x = 0, y = 0;
  if (!JxArgInt32(info, 2, x) || !JxArgInt32(info, 3, y)) return;
  info.GetReturnValue().Set(w && show(*w, x, y) != 0);
}

void ShowEditContextMenu(const Jx_NativeCall& info) {
  ShowMenu(info, [](Jx_Window& w, int x, int y) { return w.ShowEditContextMenu(x, y, 0); });
}

void ShowQuickviewMenu(const Jx_NativeCall& info) {
  ShowMenu(info, [](Jx_Window& w, int x, int y) { return w.ShowQuickviewMenu(x, y); });
}

void SetLock(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  if (!w) w = Jx_Window::s_pRunBaseWnd;
  const int lock = JxArgBool(info, 1) ? 1 : 0;
  Jx_Window* except = JxArgWindow(info, 2);
  const int kind = JxArgBool(info, 3) ? 1 : 0;
  if (w) w->LockWindows(lock, except, kind);
}

void BlockWindowHandleMessage(const Jx_NativeCall& info) {
  Setter(info,
         [&](Jx_Window& w) { w.SetBlockWindowMessage((JxArgBool(info, 1) ? 1 : 0) + (JxArgBool(info, 2) ? 2 : 0)); });
}

void PeekMessageQueuePassing(const Jx_NativeCall& info) {
  static const uint32_t kKeyboard[] = {256, 265};
  static const uint32_t kMouse[] = {132, 132, 160, 173, 512, 525, 576, 576};
  Jx_Window* w = JxArgWindow(info, 0);
  if (!w) return;
  if (info.Length() == 1) {
    w->PeekMessageQueuePassing(-1, nullptr);
    return;
  }
  Jx_ArrayT<uint32_t> ranges;
  for (int i = 1; i < info.Length(); ++i) {
    Jx_XString kind;
    if (!JxArgText(info, i, kind)) return;
    if (kind.IsEmpty()) continue;
    if (kind.CompareNoCase(u"undefined") == 0) {
      w->PeekMessageQueuePassing(-1, nullptr);
      return;
    }
    if (kind.CompareNoCase(u"all") == 0) {
      w->PeekMessageQueuePassing(0, nullptr);
      return;
    }
    if (kind.CompareNoCase(u"keyboard") == 0)
      for (uint32_t id : kKeyboard) ranges.Add(id);
    else if (kind.CompareNoCase(u"mouse") == 0)
      for (uint32_t id : kMouse) ranges.Add(id);
  }
  w->PeekMessageQueuePassing(ranges.GetSize(), ranges.GetSize() ? &ranges[0] : nullptr);
}

void PostMessage(const Jx_NativeCall& info) {
  Jx_Window* w = JxArgWindow(info, 0);
  if (!w) return;
  // The text delivered is that of the first argument: the window handle.
  Jx_XString text;
  if (!JxArgText(info, 0, text)) return;
  Jx_WndMsgParam p1, p2;
  p1.SetString(text);
  p2.SetObject(w);
  w->PostWindowMessage(JX_WINMSG_POSTMESSAGE, p1, p2, nullptr);
}

// ---- virtual windows and blocking

// The keys whose __blockScript loop runs now, innermost last.
Jx_ArrayT<uint32_t>& BlockedKeys() {
  static Jx_ArrayT<uint32_t> keys;
  return keys;
}

int BlockedIndex(uint32_t key) {
  Jx_ArrayT<uint32_t>& keys = BlockedKeys();
  for (int i = keys.GetSize() - 1; i >= 0; --i)
    if (keys[i] == key) return i;
  return -1;
}

void CreateVirtualWindowHandle(const Jx_NativeCall& info) {
  const uint64_t handle = Jx_VirtualWindow::Create();
  if (!handle) {
    JxDebugMsg("@@@ __blockScript :: __createVirtualWindowHandle == NULL \n");
    info.GetReturnValue().Set(0);
    return;
  }
  ReturnHandle(info, handle);
}

void CloseVirtualWindowHandle(const Jx_NativeCall& info) {
  uint32_t key = 0;
  if (!JxArgUint32(info, 0, key)) return;
  if (!key) JxDebugMsg("@@@ __blockScript :: __closeVirtualWindowHandle == NULL \n");
  Jx_VirtualWindow* v = Jx_VirtualWindow::Lookup(key);
  if (v && key && BlockedIndex(key) >= 0) {
    // A loop waits on this key: closing it releases that loop, which
    // removes the key when it ends, rather than leave it waiting on a key
    // nothing can stop any more.
    v->m_bStop = 1;
    JxPortPostThreadMessage(JxPortGetCurrentThreadId(), JX_WM_NULL, 0, 0);
    return;
  }
  Jx_VirtualWindow::Remove(key);
}

// The window of argument 0, else the window running the base loop; the key
// of argument 1 (0 when not given). False when there is no window.
bool BlockTarget(const Jx_NativeCall& info, const char* name, Jx_Window*& window, uint32_t& key) {
  window = JxArgWindow(info, 0);
  if (!window) window = Jx_Window::GetRunBaseWnd();
  if (!window) return false;
  key = 0;
  if (info.Length() >= 2) {
    if (!JxArgUint32(info, 1, key)) return false;
    if (!key) JxDebugMsg("@@@ %s :: hVirtualWindow == NULL \n", name);
  }
  return true;
}

void BlockScript(const Jx_NativeCall& info) {
  Jx_Window* window = nullptr;
  uint32_t key = 0;
  if (!BlockTarget(info, "__blockScript", window, key)) return;
  // A key that names no virtual window could never be stopped: no loop.
  if (key && !Jx_VirtualWindow::Lookup(key)) return;
  Jx_ObjectPtrT<Jx_Window> hold(window);
  BlockedKeys().Add(key);
  ++window->m_nStopCnt;
  window->DoModalLoop(key);
  const int index = BlockedIndex(key);
  if (index >= 0) BlockedKeys().Delete(index);
}

void UnblockScript(const Jx_NativeCall& info) {
  Jx_Window* window = nullptr;
  uint32_t key = 0;
  if (!BlockTarget(info, "__unblockScript", window, key)) return;
  --window->m_nStopCnt;
  window->StopModalLoop(key);
}

// Every name of the window family, in registration order. Rows without a
// function take theirs from the window's repaint code (JxWindowFunctionRows).
Jx_NativeFunctionRow kWindowFunctions[] = {
    {u"__createWindowHandle", CreateWindowHandle},
    {u"__createModalWindowHandle", CreateModalWindowHandle},
    {u"__createModalAsyncWindowHandle", CreateModalAsyncWindowHandle},
    {u"__createPopupWindowHandle", CreatePopupWindowHandle},
    {u"__closeWindowHandle", CloseWindowHandle},
    {u"__isWindowHandlePrepared", IsWindowHandlePrepared},
    {u"__getWindowFromWindowHandle", GetWindowFromWindowHandle},
    {u"__getWindowHandlePosX", GetPosX},
    {u"__getWindowHandlePosY", GetPosY},
    {u"__getWindowHandleOuterWidth", GetOuterWidth},
    {u"__getWindowHandleOuterHeight", GetOuterHeight},
    {u"__getWindowHandleClientWidth", GetClientWidth},
    {u"__getWindowHandleClientHeight", GetClientHeight},
    {u"__setWindowHandleArea", SetArea},
    {u"__setWindowHandlePos", SetPos},
    {u"__setWindowHandleSize", SetSize},
    {u"__setWindowHandleZoom", SetZoom},
    {u"__setWindowHandleViewportScale", SetViewportScale},
    {u"__setWindowHandleVisible", SetVisible},
    {u"__setWindowHandleEnable", SetEnable},
    {u"__setWindowHandleFocus", SetFocus},
    {u"__setWindowHandleActivate", SetActivate},
    {u"__setWindowHandleForeground", SetForeground},
    {u"__setWindowHandleStatus", SetStatus},
    {u"__setWindowHandleResizingBorderSize", JxNativeNoEffect},
    {u"__refreshDirtyRect", nullptr},
    {u"__refreshDirtyRectWithCallBack", nullptr},
    {u"__showQuickviewMenu", ShowQuickviewMenu},
    {u"__setSystemMenuResizable", SetSystemMenuResizable},
    {u"__procSysCommand", ProcSysCommand},
    {u"__setWindowHandleLock", SetLock},
    {u"__setWindowHandleText", SetText},
    {u"__setWindowHandleIconObject", SetIconObject},
    {u"__setWindowHandleTopmost", SetTopmost},
    {u"__showEditContextMenu", ShowEditContextMenu},
    {u"__checkWindowHandleActive", CheckWindowHandleActive},
    {u"__refreshWindowRegion", nullptr},
    {u"__peekWindowHandleMessageQueuePassing", PeekMessageQueuePassing},
    {u"__blockWindowHandleMessage", BlockWindowHandleMessage},
    {u"__createVirtualWindowHandle", CreateVirtualWindowHandle},
    {u"__closeVirtualWindowHandle", CloseVirtualWindowHandle},
    {u"__blockScript", BlockScript},
    {u"__unblockScript", UnblockScript},
    {u"__refreshCssAll", nullptr},
    {u"__requestAnimationFrame", nullptr},
    {u"__cancelAnimationFrame", nullptr},
    {u"__postMessage", PostMessage},
    {u"__dumpSceneGraph", nullptr},
    {u"__dumpSceneGraphToFile", nullptr},
    {u"__exportSceneGraphBitmapToFile", nullptr},
    {u"__flushCommand", nullptr},
    {u"__refresh", nullptr},
    {u"__setRenderingType", nullptr},
    {u"__getWindowHwndHandle", GetWindowHwndHandle},
};

}  // namespace

void JxQueueDirtyRectRefresh(Jx_Window* window) {
  if (!window) return;
  window->m_bRefreshPending = 1;
  auto* command = new Jx_SGCMD_RefreshDirtyRect(window, 0, 0);
  if (command && Jx_SGCommand::RequestToPreRander(command) != 0) delete command;
}

// The repaint, animation-frame and diagnostic names sit in this family's
// order but are built beside the window's repaint code: their rows take the
// functions from there.
const Jx_NativeFunctionRow* JxWindowFunctionRows(int& count) {
  static const bool joined = [] {
    int refreshCount = 0;
    const Jx_NativeFunctionRow* refresh = JxWindowRefreshFunctionRows(refreshCount);
    for (auto& row : kWindowFunctions) {
      if (row.function) continue;
      for (int i = 0; i < refreshCount; ++i)
        if (std::u16string_view(refresh[i].name) == row.name) row.function = refresh[i].function;
    }
    return true;
  }();
  (void)joined;
  count = sizeof(kWindowFunctions) / sizeof(kWindowFunctions[0]);
  return kWindowFunctions;
}

void InstallWindowFunctions(Jx_NativeFunctionList& functions) {
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.recalcWindowRegion = RecalcFromRecord;
  Jx_WindowLinks::SetMessageLinks(links);
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxWindowFunctionRows(count);
  functions.Add(rows, count);
}
