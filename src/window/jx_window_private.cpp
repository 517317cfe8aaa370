// The window's table of private message ids (records without a target).
#include <v8.h>

#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "scenegraph/jx_sgcommand.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

Jx_WindowMessageLinks g_links;

void* Ptr(const Jx_WndMsgParam& p) { return p.m_nKind == JX_WMP_VALUE ? p.m_pValue : nullptr; }

void NoLink(uint32_t id) { JxDebugMsg("window: message %u has no handler in this build\n", id); }

// 3072: the creation callback of the window in p2, called once.
void RunCreationCallback(Jx_Window* receiver, Jx_Window* created, int64_t handle);

// 2307: the answer of a style read queued for this window goes to its own
// "onstylevalue" handler with the window's object, the callback number and
// the text.
void FireStyleValue(Jx_Window* w, int64_t callback, const Jx_XString& text) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (w->m_bDestroying || !w->HasHandlers() || !isolate || !isolate->InContext()) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> object = w->GetWindowScriptObject();
  v8::Local<v8::Value> self = object.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : object.As<v8::Value>();
  v8::Local<v8::Value> argv[3] = {self, v8::Number::New(isolate, static_cast<double>(callback)),
                                  text.ToV8String(isolate)};
  Jx_EventHandler::Fire(w->GetEventHandler(), u"onstylevalue", self, 3, argv);
}

// ---- the handlers of the private messages, one a message (or a family)

using Param = Jx_WndMsgParam;

// 1555: an editing engine's new scroll offsets.
int OnInputContextScrolledMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  auto* pos = static_cast<Jx_ScrollPosRecord*>(Ptr(p2));
  if (Ptr(p1) && pos) w->OnInputContextScrolled(Ptr(p1), pos->x, pos->y);
  delete pos;
  return 0;
}

// 1792: a mouse move at a client point.
int OnMouseMoveAtMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (g_links.mouseMoveAt) g_links.mouseMoveAt(w, static_cast<int>(p1.m_nValue), static_cast<int>(p2.m_nValue));
  return 0;
}

// 1793: a refresh asked for from another thread.
int OnRefreshPendingMessage(Jx_Window* w) JX_REQUIRES(g_UiThread) {
  // Taken before painting, so that a request made meanwhile (the caret
  // thread's) is kept for the next refresh.
  if (w->m_bRefreshPending.exchange(0) == 1 && !w->m_bDestroying) w->UpdateWindow();
  return 0;
}

// 1794: a device call's result.
int OnDeviceResultMessage(uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  int result = 0;
  auto* info = static_cast<Jx_DeveiceAPIEventInfo*>(Ptr(p2));
  if (Ptr(p1) && info) {
    if (g_links.deviceResult)
      result = g_links.deviceResult(Ptr(p1), info);
    else
      NoLink(id);
  }
  delete info;
  return result;
}

// 1802: a connectivity check's result.
int OnConnectivityResultMessage(uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (!Ptr(p2)) return 0;
  if (g_links.connectivityResult)
    g_links.connectivityResult(Ptr(p1), Ptr(p2));
  else
    NoLink(id);
  return 0;
}

// 1795: an accessibility event of a node.
int OnAccessibilityNotifyMessage(Jx_Window* w, uint32_t id, const Param& p1, const Param& p2)
    JX_REQUIRES(g_UiThread) {
  auto* pair = static_cast<Jx_NotifyEventRecord*>(Ptr(p2));
  if (Ptr(p1) && pair) {
    if (g_links.accessibilityNotify)
      g_links.accessibilityNotify(w, Ptr(p1), pair->event, pair->child);
    else
      NoLink(id);
  }
  delete pair;
  return 0;
}

// 1796: the cursor is set again.
int OnSetCursorMessage(Jx_Window* w) JX_REQUIRES(g_UiThread) {
  if (w->m_hWnd) JxPortPostMessage(w->m_hWnd, JX_WM_SETCURSOR, reinterpret_cast<uint64_t>(w->m_hWnd), 1);
  return 0;
}

// 1797: the start-up failed; the platform object shows why.
int OnStartFailureMessage(uint32_t id, const Param& p1) JX_REQUIRES(g_UiThread) {
  auto* host = dynamic_cast<Jx_PlatformGlobal*>(p1.GetObject());
  if (!host) return 0;
  if (g_links.showStartFailure)
    g_links.showStartFailure(host);
  else
    NoLink(id);
  return 0;
}

// 1800: the region of a window with rounded corners.
int OnRecalcRegionMessage(Jx_Window* w, uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  // The render thread names the window by its scene-graph side.
  auto* target = Ptr(p2) == static_cast<Jx_SGWindowLink*>(w) ? w : nullptr;
  if (!p1.GetObject() || !target) return 0;
  if (g_links.recalcWindowRegion)
    g_links.recalcWindowRegion(target, p1.GetObject());
  else
    NoLink(id);
  return 0;
}

// 1801: a hit on decorated text.
int OnDecoratedTextHitMessage(uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (!p1.GetObject()) return 0;
  if (g_links.decoratedTextHit)
    g_links.decoratedTextHit(p1.GetObject(), p2.GetString());
  else
    NoLink(id);
  return 0;
}

// 2307: the answer of a queued style read.
int OnStyleValueMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  FireStyleValue(w, p2.m_nKind == JX_WMP_VALUE ? p2.m_nValue : 0, p1.GetString());
  return 0;
}

// 1803 and 1804: an extended API's event (0) or result (1).
int OnExtendedApiMessage(uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (g_links.extendedApiEvent) return g_links.extendedApiEvent(Ptr(p1), id == 1803 ? 0 : 1, Ptr(p2));
  NoLink(id);
  return 0;
}

// 1808: a device event; the window comes to the front.
int OnDeviceEventMessage(Jx_Window* w, uint32_t id, const Param& p1) JX_REQUIRES(g_UiThread) {
  auto* record = static_cast<Jx_DeviceEventRecord*>(Ptr(p1));
  if (!record) return 0;
  if (g_links.deviceEvent)
    g_links.deviceEvent(record->m_strItems[0], record->m_strItems[1], record->m_strItems[5]);
  else
    NoLink(id);
  delete record;
  if (!w->m_bDestroying && w->m_hWnd) w->SetForground();
  return 0;
}

// 3072: a window was made; its creation callback runs.
int OnCreatedMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (auto* created = dynamic_cast<Jx_Window*>(p2.GetObject()))
    RunCreationCallback(w, created, p1.m_nKind == JX_WMP_VALUE ? p1.m_nValue : 0);
  return 0;
}

// 3073: a window closes.
int OnCloseMessage(const Param& p2) JX_REQUIRES(g_UiThread) {
  if (auto* closing = dynamic_cast<Jx_Window*>(p2.GetObject())) closing->CloseWindowCallback();
  return 0;
}

// 3074: a render pass finished.
int OnFrameRenderedMessage(Jx_Window* w) JX_REQUIRES(g_UiThread) {
  w->OnRenderPassDone();
  return 0;
}

// 3076: a rectangle to invalidate, packed by another thread.
int OnInvalidateMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (!w->m_hWnd || w->m_bDestroying) return 0;
  const auto hi = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) >> 32); };
  const auto lo = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); };
  const Jx_PortWndRect r{hi(p1.m_nValue), lo(p1.m_nValue), hi(p2.m_nValue), lo(p2.m_nValue)};
  JxPortInvalidateRect(w->m_hWnd, &r);
  return 0;
}

// 3075: the image requests of a command.
int OnImageForCommandMessage(Jx_Window* w, uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (g_links.imageForCommand)
    g_links.imageForCommand(w, p1.GetString(), Ptr(p2));
  else
    NoLink(id);
  return 0;
}

// 3331: the splash window closes.
int OnSplashCloseMessage(Jx_Window* w) JX_REQUIRES(g_UiThread) {
  if (w->GetPlatformGlobal() && g_links.closeSplash)
    g_links.closeSplash(w->GetPlatformGlobal());
  else
    JxDebugMsg("window: splash close without a host\n");
  return 0;
}

// 3345: a text posted to the window's "onmessage" handler.
int OnScriptMessage(Jx_Window* w, const Param& p1) JX_REQUIRES(g_UiThread) {
  if (!w->HasHandlers()) return 0;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> self = w->GetWindowScriptObject();
  if (self.IsEmpty()) self = v8::Undefined(isolate);
  v8::Local<v8::Value> argv[2] = {self, p1.GetString().ToV8String(isolate)};
  Jx_EventHandler::Fire(w->GetEventHandler(), u"onmessage", self, 2, argv);
  return 0;
}

// 3360: a push delivery (counted) or push frames.
int OnPushMessage(uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (Jx_Object* delivery = p1.GetObject()) {
    if (g_links.pushDelivery) return g_links.pushDelivery(delivery);
  } else if (g_links.pushFrames) {
    return g_links.pushFrames(Ptr(p1), Ptr(p2));
  }
  NoLink(id);
  return 0;
}

// 3392: touch input.
int OnTouchMessage(Jx_Window* w, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (g_links.touchInput)
    g_links.touchInput(w, static_cast<uint64_t>(p1.m_nValue), p2.m_nValue);
  else
    w->OnTouchInput(static_cast<uint64_t>(p1.m_nValue), p2.m_nValue);
  return 0;
}

// 3408 to 3411: a WebSocket client's events.
int OnWebSocketMessage(Jx_Window* w, uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (g_links.webSocketEvent)
    // The client travels counted (a plain pointer from older posters).
    g_links.webSocketEvent(w, id, p1.GetObject() ? static_cast<void*>(p1.GetObject()) : Ptr(p1), p2.GetString());
  else
    NoLink(id);
  return 0;
}

// The plug-ins' range (3333 to 3348 but 3335); others do nothing.
int OnOtherMessage(Jx_Window* w, uint32_t id, const Param& p1, const Param& p2) JX_REQUIRES(g_UiThread) {
  if (id < 3333 || id > 3348 || id == 3335) return 0;
  if (g_links.pluginMessage) return g_links.pluginMessage(w, id, p1.m_nValue, p2.m_nValue);
  NoLink(id);
  return 0;
}

}  // namespace

void Jx_WindowLinks::SetMessageLinks(const Jx_WindowMessageLinks& links) { g_links = links; }
const Jx_WindowMessageLinks& Jx_WindowLinks::GetMessageLinks() { return g_links; }

int Jx_Window::WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) {
  // Reached through the window's message records.
  g_UiThread.AssertCurrent();
  const int result = DispatchPrivateMessage(id, p1, p2);
  p1.Clear();
  p2.Clear();
  return result;
}

void Jx_Window::FreeUnrunMessage(uint32_t id, Jx_WndMsgParam& p1, Jx_WndMsgParam& p2) {
  // The records the handlers above delete after they ran.
  switch (id) {
    case 1555: delete static_cast<Jx_ScrollPosRecord*>(Ptr(p2)); break;
    case 1794: delete static_cast<Jx_DeveiceAPIEventInfo*>(Ptr(p2)); break;
    case 1795: delete static_cast<Jx_NotifyEventRecord*>(Ptr(p2)); break;
    case 1808: delete static_cast<Jx_DeviceEventRecord*>(Ptr(p1)); break;
    default: return;
  }
  p1.Clear();
  p2.Clear();
}

int Jx_Window::DispatchPrivateMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2) {
  switch (id) {
    case 1555: return OnInputContextScrolledMessage(this, p1, p2);
    case 1792: return OnMouseMoveAtMessage(this, p1, p2);
    case 1793: return OnRefreshPendingMessage(this);
    case 1794: return OnDeviceResultMessage(id, p1, p2);
    case 1795: return OnAccessibilityNotifyMessage(this, id, p1, p2);
    case 1796: return OnSetCursorMessage(this);
    case 1797: return OnStartFailureMessage(id, p1);
    case 1800: return OnRecalcRegionMessage(this, id, p1, p2);
    case 1801: return OnDecoratedTextHitMessage(id, p1, p2);
    case 1802: return OnConnectivityResultMessage(id, p1, p2);
    case 1803:
    case 1804: return OnExtendedApiMessage(id, p1, p2);
    case 1808: return OnDeviceEventMessage(this, id, p1);
    case JX_WM_STYLE_VALUE: return OnStyleValueMessage(this, p1, p2);
    case JX_WINMSG_CREATED: return OnCreatedMessage(this, p1, p2);
    case JX_WINMSG_CLOSE: return OnCloseMessage(p2);
    case JX_WM_FRAME_RENDERED: return OnFrameRenderedMessage(this);
    case 3075: return OnImageForCommandMessage(this, id, p1, p2);
    case JX_WINMSG_INVALIDATE: return OnInvalidateMessage(this, p1, p2);
    case JX_WINMSG_REPAINT_TICK:
      RestartRepaintTick();
      return 0;
    case JX_WINMSG_DESTROY:
      Destroy();
      return 0;
    case JX_WINMSG_POSTSPLASHWND_CLOSE: return OnSplashCloseMessage(this);
    case JX_WINMSG_POSTMESSAGE: return OnScriptMessage(this, p1);
    case 3360: return OnPushMessage(id, p1, p2);
    case JX_WINMSG_TOUCH: return OnTouchMessage(this, p1, p2);
    case 3408:
    case 3409:
    case 3410:
    case 3411: return OnWebSocketMessage(this, id, p1, p2);
    default: return OnOtherMessage(this, id, p1, p2);
  }
}

namespace {

void RunCreationCallback(Jx_Window* receiver, Jx_Window* created, int64_t handle) {
  if (!created->HasCreationCallback()) return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> callback = created->TakeCreationCallback();
  if (context.IsEmpty() || callback.IsEmpty()) return;
  v8::Local<v8::Value> self = receiver->GetWindowScriptObject();
  if (self.IsEmpty()) self = v8::Undefined(isolate);
  v8::Local<v8::Value> argv[2] = {self, v8::Integer::NewFromUnsigned(isolate, static_cast<uint32_t>(handle))};
  Jx_ScriptUtil::ScriptEntry entry(isolate);
  v8::TryCatch tryCatch(isolate);
  tryCatch.SetVerbose(true);
  if (callback->Call(context, context->Global(), 2, argv).IsEmpty() && tryCatch.HasCaught())
    Jx_PlatformGlobal::TraceScriptExceptionMessage(&tryCatch);
}

}  // namespace
