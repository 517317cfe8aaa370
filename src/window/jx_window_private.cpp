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

}  // namespace

void Jx_WindowLinks::SetMessageLinks(const Jx_WindowMessageLinks& links) { g_links = links; }
const Jx_WindowMessageLinks& Jx_WindowLinks::GetMessageLinks() { return g_links; }

int Jx_Window::WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) {
  int result = 0;
  switch (id) {
    case 1555: {
      auto* pos = static_cast<Jx_ScrollPosRecord*>(Ptr(p2));
      if (Ptr(p1) && pos) OnInputContextScrolled(Ptr(p1), pos->x, pos->y);
      delete pos;
      break;
    }
    case 1792:
      if (g_links.mouseMoveAt)
        g_links.mouseMoveAt(this, static_cast<int>(p1.m_nValue), static_cast<int>(p2.m_nValue));
      break;
    case 1793:
      // Taken before painting, so that a request made meanwhile (the caret
      // thread's) is kept for the next refresh.
      if (m_bRefreshPending.exchange(0) == 1 && !m_bDestroying) UpdateWindow();
      break;
    case 1794: {
      auto* info = static_cast<Jx_DeveiceAPIEventInfo*>(Ptr(p2));
      if (Ptr(p1) && info) {
        if (g_links.deviceResult)
          result = g_links.deviceResult(Ptr(p1), info);
        else
          NoLink(id);
      }
      delete info;
      break;
    }
    case 1802:
      if (Ptr(p2)) {
        if (g_links.connectivityResult)
          g_links.connectivityResult(Ptr(p1), Ptr(p2));
        else
          NoLink(id);
      }
      break;
    case 1795: {
      auto* pair = static_cast<Jx_NotifyEventRecord*>(Ptr(p2));
      if (Ptr(p1) && pair) {
        if (g_links.accessibilityNotify)
          g_links.accessibilityNotify(this, Ptr(p1), pair->event, pair->child);
        else
          NoLink(id);
      }
      delete pair;
      break;
    }
    case 1796:
      if (m_hWnd) JxPortPostMessage(m_hWnd, JX_WM_SETCURSOR, reinterpret_cast<uint64_t>(m_hWnd), 1);
      break;
    case 1797:
      if (auto* host = dynamic_cast<Jx_PlatformGlobal*>(p1.GetObject())) {
        if (g_links.showStartFailure)
          g_links.showStartFailure(host);
        else
          NoLink(id);
      }
      break;
    case 1800: {
      // The render thread names the window by its scene-graph side.
      auto* target = Ptr(p2) == static_cast<Jx_SGWindowLink*>(this) ? this : nullptr;
      if (p1.GetObject() && target) {
        if (g_links.recalcWindowRegion)
          g_links.recalcWindowRegion(target, p1.GetObject());
        else
          NoLink(id);
      }
      break;
    }
    case 1801:
      if (p1.GetObject()) {
        if (g_links.decoratedTextHit)
          g_links.decoratedTextHit(p1.GetObject(), p2.GetString());
        else
          NoLink(id);
      }
      break;
    case JX_WM_STYLE_VALUE:
      FireStyleValue(this, p2.m_nKind == JX_WMP_VALUE ? p2.m_nValue : 0, p1.GetString());
      break;
    case 1803:
    case 1804:
      if (g_links.extendedApiEvent)
        result = g_links.extendedApiEvent(Ptr(p1), id == 1803 ? 0 : 1, Ptr(p2));
      else
        NoLink(id);
      break;
    case 1808: {
      auto* record = static_cast<Jx_DeviceEventRecord*>(Ptr(p1));
      if (record) {
        if (g_links.deviceEvent)
          g_links.deviceEvent(record->m_strItems[0], record->m_strItems[1], record->m_strItems[5]);
        else
          NoLink(id);
        delete record;
        if (!m_bDestroying && m_hWnd) SetForground();
      }
      break;
    }
    case JX_WINMSG_CREATED:
      if (auto* created = dynamic_cast<Jx_Window*>(p2.GetObject()))
        RunCreationCallback(this, created, p1.m_nKind == JX_WMP_VALUE ? p1.m_nValue : 0);
      break;
    case JX_WINMSG_CLOSE:
      if (auto* w = dynamic_cast<Jx_Window*>(p2.GetObject())) w->CloseWindowCallback();
      break;
    case JX_WM_FRAME_RENDERED:
      // Frames that ran changed the scene: their repaint follows.
      if (!m_bDestroying && m_AnimationFrames.RunAnimationFrames()) QueueDirtyRefresh();
      break;
    case JX_WINMSG_REPAINT_TICK:
      RestartRepaintTick();
      break;
    case JX_WINMSG_INVALIDATE:
      if (m_hWnd && !m_bDestroying) {
        const auto hi = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) >> 32); };
        const auto lo = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); };
        const Jx_PortWndRect r{hi(p1.m_nValue), lo(p1.m_nValue), hi(p2.m_nValue), lo(p2.m_nValue)};
        JxPortInvalidateRect(m_hWnd, &r);
      }
      break;
    case 3075:
      if (g_links.imageForCommand)
        g_links.imageForCommand(this, p1.GetString(), Ptr(p2));
      else
        NoLink(id);
      break;
    case JX_WINMSG_DESTROY:
      Destroy();
      break;
    case JX_WINMSG_POSTSPLASHWND_CLOSE:
      if (m_pPG && g_links.closeSplash)
        g_links.closeSplash(m_pPG);
      else
        JxDebugMsg("window: splash close without a host\n");
      break;
    case JX_WINMSG_POSTMESSAGE: {
      if (!HasHandlers()) break;
      v8::Isolate* isolate = v8::Isolate::GetCurrent();
      if (!isolate) break;
      v8::HandleScope scope(isolate);
      v8::Local<v8::Value> self = GetWindowScriptObject();
      if (self.IsEmpty()) self = v8::Undefined(isolate);
      v8::Local<v8::Value> argv[2] = {self, p1.GetString().ToV8String(isolate)};
      Jx_EventHandler::Fire(m_pEventHandler, u"onmessage", self, 2, argv);
      break;
    }
    case 3360:
      if (Jx_Object* delivery = p1.GetObject())
        result = g_links.pushDelivery ? g_links.pushDelivery(delivery) : (NoLink(id), 0);
      else if (g_links.pushFrames)
        result = g_links.pushFrames(Ptr(p1), Ptr(p2));
      else
        NoLink(id);
      break;
    case JX_WINMSG_TOUCH:
      if (g_links.touchInput)
        g_links.touchInput(this, static_cast<uint64_t>(p1.m_nValue), p2.m_nValue);
      else
        OnTouchInput(static_cast<uint64_t>(p1.m_nValue), p2.m_nValue);
      break;
    case 3408:
    case 3409:
    case 3410:
    case 3411:
      if (g_links.webSocketEvent)
        // The client travels counted (a plain pointer from older posters).
        g_links.webSocketEvent(this, id, p1.GetObject() ? static_cast<void*>(p1.GetObject()) : Ptr(p1),
                               p2.GetString());
      else
        NoLink(id);
      break;
    default:
      if (id >= 3333 && id <= 3348 && id != 3335) {
        if (g_links.pluginMessage)
          result = g_links.pluginMessage(this, id, p1.m_nValue, p2.m_nValue);
        else
          NoLink(id);
      }
      // Others do nothing.
      break;
  }
  p1.Clear();
  p2.Clear();
  return result;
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
