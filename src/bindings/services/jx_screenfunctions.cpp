// What script asks about the machine, the runtime and the screen. Each
// function asks one service and hands its answer back; nothing is kept
// between calls.
#include "basic/jx_lock.h"
#include "basic/jx_saturate.h"
#include "basic/jx_scriptutil.h"
#include "bindings/services/jx_desktopfunctions.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "render/jx_rect.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgnode.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "sysutil/jx_touchapihandler.h"
#include "window/jx_window.h"

namespace {

void ReturnInt(const Jx_NativeCall& info, int32_t value) {
  info.GetReturnValue().Set(v8::Integer::New(info.GetIsolate(), value));
}

// A text service: whatever text it left, whatever it answered.
void ReturnServiceText(const Jx_NativeCall& info, int (*service)(Jx_XString&)) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString text;
  service(text);
  JxReturnText(info, text);
}

// The monitor number of the first argument; an argument that is exactly
// undefined (absent too) leaves `undefinedArg` set.
int32_t MonitorArg(const Jx_NativeCall& info, bool& undefinedArg) {
  int32_t monitor = 0;
  JxArgInt32(info, 0, monitor);
  undefinedArg = info[0]->IsUndefined();
  return monitor;
}

// The primary screen's size when the argument is undefined, else the
// numbered monitor's (0 x 0 for a number that names none).
Jx_Point ScreenSizeArg(const Jx_NativeCall& info) {
  bool undefinedArg = false;
  const int32_t monitor = MonitorArg(info, undefinedArg);
  if (undefinedArg) return {Jx_SystemUtil::GetScreenWidth(), Jx_SystemUtil::GetScreenHeight()};
  int width = 0, height = 0;
  Jx_SystemUtil::GetScreenSize(monitor, width, height);
  return {width, height};
}

// The work area of the numbered monitor, or of the one under the pointer
// when the argument is undefined.
Jx_Rect AvailArea(const Jx_NativeCall& info) {
  bool undefinedArg = false;
  int32_t monitor = MonitorArg(info, undefinedArg);
  if (undefinedArg) monitor = Jx_SystemUtil::GetMonitorIndex(Jx_SystemUtil::GetCursorX(), Jx_SystemUtil::GetCursorY());
  Jx_Rect work{};
  Jx_SystemUtil::GetScreenWorkArea(monitor, work);
  return work;
}

// A coordinate under the node's effective scale: c x 100 / s in 64 bits,
// truncated toward zero, kept in the integer range.
int32_t Unscale(int32_t c, int scale) {
  return JxClampToInt32(static_cast<int64_t>(c) * 100 / scale);
}

// The element's node when it has a window (the framework window that owns
// it); null otherwise.
Jx_SGNode* NodeWithWindow(const Jx_NativeCall& info, Jx_Window*& window) {
  uint32_t handle = 0;
  JxArgUint32(info, 0, handle);
  Jx_SGNode* node = Jx_ElementHandleManager::FromHandle(handle);
  window = node ? dynamic_cast<Jx_Window*>(node->GetWindow()) : nullptr;
  return window ? node : nullptr;
}

// The real rectangle of the node with the overflow clip switched on along
// its chain while it is measured (the rectangle then ends at what each
// ancestor shows), and cleared again afterwards.
Jx_Rect ClippedRect(Jx_Window* window, Jx_SGNode* node, bool update) {
  Jx_SceneGraph* graph = window->GetSceneGraph();
  Jx_AutoLock lock(graph->GetLock());
  for (Jx_SGNode* n = node; n; n = n->GetParent()) n->SetOverflowClip(1);
  if (update) node->UpdateRealBoundRect(1);
  Jx_Rect rect{};
  graph->GetElementRect(node, rect);
  for (Jx_SGNode* n = node; n; n = n->GetParent()) n->SetOverflowClip(0);
  return rect;
}

void PositionInFrame(const Jx_NativeCall& info, bool popup) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const bool update = JxArgBool(info, 1);
  v8::Local<v8::Array> result = v8::Array::New(isolate, 2);
  info.GetReturnValue().Set(result);
  Jx_Window* window = nullptr;
  Jx_SGNode* node = NodeWithWindow(info, window);
  if (!node) return;
  const Jx_Rect rect = ClippedRect(window, node, update);
  int32_t x = rect.left, y = rect.top, bottom = rect.bottom;
  // A node scaled to under 1% truncates to 0: it has no scale to divide by,
  // and its position is taken as it stands.
  const int scale = node->GetEffectiveScale();
  if (scale != 100 && scale > 0) {
    x = window->GetBaseScrollPositionX() + Unscale(x, scale);
    y = window->GetBaseScrollPositionY() + Unscale(y, scale);
    bottom = window->GetBaseScrollPositionY() + Unscale(bottom, scale);
  }
  result->Set(context, 0, v8::Integer::New(isolate, x)).Check();
  result->Set(context, 1, v8::Integer::New(isolate, y)).Check();
  if (popup) result->Set(context, 2, v8::Integer::New(isolate, bottom)).Check();
}

}  // namespace

void JxGetOSType(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetOs); }
void JxGetOSVersion(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetOsVersionString); }
void JxGetSystemType(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetSystemType); }
void JxGetComputerName(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetComputerNameW); }
void JxGetCPUArchitecture(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetProcessorArch); }
void JxGetCPUType(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetProcessorType); }
void JxGetLoginUser(const Jx_NativeCall& info) { ReturnServiceText(info, Jx_SystemUtil::GetLoginUserName); }

void JxGetSystemLanguage(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_XString locale = Jx_SystemUtil::GetLocale();
  JxReturnText(info, locale.GetLength() < 2 ? Jx_XString(u"en") : locale);
}

void JxGetTaskbarSize(const Jx_NativeCall& info) { ReturnInt(info, Jx_SystemUtil::GetTaskBarSize()); }
void JxGetCPUCount(const Jx_NativeCall& info) { ReturnInt(info, Jx_SystemUtil::GetProcessorCount()); }

void JxGetNavigatorName(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  const char16_t* name = u"drovana";
  if (Jx_PlatformGlobal* host = JxNativeHost()) {
    const int32_t word = host->m_nRunFlags;
    switch (word & 0xF) {
      case 2: name = u"drovana ActiveX"; break;
      case 4: name = u"drovana Plugin"; break;
      case 8: name = u"drovana DesignMode"; break;
      default: break;
    }
    if ((word & 0xF0F) == 0x100) name = u"drovana EmbedRuntime";
    if ((word & 0xF0F) == 0x200) name = u"drovana EmbedPlugin";
  }
  JxReturnText(info, Jx_XString(name));
}

void JxGetNavigatorFullName(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  JxReturnText(info, Jx_XString(u"Drovana N Engine (x64)"));
}

void JxGetSupportTouch(const Jx_NativeCall& info) {
  info.GetReturnValue().Set(Jx_TouchApiHandler::IsSupportTouch() != 0);
}

void JxGetCurrentScreenID(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host || !host->m_strScreenId.HasBlock()) return;
  JxReturnText(info, host->m_strScreenId);
}

void JxIsPluginMode(const Jx_NativeCall& info) {
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) {
    info.GetReturnValue().Set(false);
    return;
  }
  const int32_t word = host->m_nRunFlags;
  info.GetReturnValue().Set(!((word & 0xF) == 1 || (word & 0xF0F) == 0x100));
}

void JxIsPhone(const Jx_NativeCall& info) { info.GetReturnValue().Set(false); }

void JxGetHResultFromWin32(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  if (!info[0]->IsInt32()) return;
  const int32_t n = info[0].As<v8::Int32>()->Value();
  const uint32_t h = n > 0 ? ((static_cast<uint32_t>(n) & 0xFFFF) | 0x80070000u) : static_cast<uint32_t>(n);
  JxReturnText(info, Jx_XString::Format(u"%x", h));
}

void JxGetRandomValue(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  v8::Local<v8::Value> value;
  Jx_ScriptUtil::CompileAndRun(Jx_XString(u"drovana"), Jx_XString(u"(function(){ return Math.random(); })()"), value);
  if (!value.IsEmpty()) info.GetReturnValue().Set(value);
}

void JxGetMonitorCount(const Jx_NativeCall& info) { ReturnInt(info, Jx_SystemUtil::GetMonitorCount()); }

void JxGetMonitorIndex(const Jx_NativeCall& info) {
  if (info.Length() < 1) {
    ReturnInt(info, 0);
    return;
  }
  int32_t x = 0, y = 0;
  JxArgInt32(info, 0, x);
  JxArgInt32(info, 1, y);
  ReturnInt(info, Jx_SystemUtil::GetMonitorIndex(x, y));
}

void JxIsPrimaryMonitor(const Jx_NativeCall& info) {
  int32_t monitor = 0;
  const bool given = info.Length() >= 1;
  if (given) JxArgInt32(info, 0, monitor);
  info.GetReturnValue().Set(given && Jx_SystemUtil::IsPrimaryMonitor(monitor) == 1);
}

void JxGetScreenWidth(const Jx_NativeCall& info) { ReturnInt(info, ScreenSizeArg(info).x); }
void JxGetScreenHeight(const Jx_NativeCall& info) { ReturnInt(info, ScreenSizeArg(info).y); }

void JxGetScreenRect(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  int32_t values[4] = {};
  // The argument count, not an undefined test: an explicit undefined reads
  // as monitor 0, which names no monitor.
  if (info.Length() < 1) {
    values[2] = Jx_SystemUtil::GetScreenWidth();
    values[3] = Jx_SystemUtil::GetScreenHeight();
  } else {
    int32_t monitor = 0;
    JxArgInt32(info, 0, monitor);
    int left = 0, top = 0, right = 0, bottom = 0;
    Jx_SystemUtil::GetScreenRect(monitor, left, top, right, bottom);
    values[0] = left;
    values[1] = top;
    values[2] = right - left;
    values[3] = bottom - top;
  }
  v8::Local<v8::Array> result = v8::Array::New(isolate, 4);
  for (uint32_t i = 0; i < 4; ++i) result->Set(context, i, v8::Integer::New(isolate, values[i])).Check();
  info.GetReturnValue().Set(result);
}

void JxGetScreenAvailWidth(const Jx_NativeCall& info) {
  const Jx_Rect work = AvailArea(info);
  ReturnInt(info, work.right - work.left);
}

void JxGetScreenAvailHeight(const Jx_NativeCall& info) {
  const Jx_Rect work = AvailArea(info);
  ReturnInt(info, work.bottom - work.top);
}

void JxGetCursorX(const Jx_NativeCall& info) { ReturnInt(info, Jx_SystemUtil::GetCursorX()); }
void JxGetCursorY(const Jx_NativeCall& info) { ReturnInt(info, Jx_SystemUtil::GetCursorY()); }

void JxGetElementScreenPosition(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_Window* window = nullptr;
  Jx_SGNode* node = NodeWithWindow(info, window);
  if (!node) return;
  // The rectangle is only right once the render thread has applied what
  // script queued before this call.
  if (Jx_PreRenderManager::GetManager()->GetIncomingCount() > 0) FlushRenderCommands(window);
  Jx_Rect rect{};
  window->GetSceneGraph()->GetElementRect(node, rect);
  int x = rect.left, y = rect.top;
  JxPortClientToScreen(window->m_hWnd, &x, &y);
  const int scale = node->GetEffectiveScale();
  if (scale != 100 && scale > 0) {
    x = Unscale(x, scale);
    y = Unscale(y, scale);
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> result = v8::Array::New(isolate, 2);
  result->Set(context, 0, v8::Integer::New(isolate, x)).Check();
  result->Set(context, 1, v8::Integer::New(isolate, y)).Check();
  info.GetReturnValue().Set(result);
}

void JxGetElementPositionInFrame(const Jx_NativeCall& info) { PositionInFrame(info, false); }
void JxGetPopupElementPositionInFrame(const Jx_NativeCall& info) { PositionInFrame(info, true); }
