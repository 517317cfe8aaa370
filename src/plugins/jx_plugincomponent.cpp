// The behaviour every backend inherits: its own child window, the
// placement of that window through zoom and scrolling with a clipping
// region, the captured picture that stands in while the native window
// would paint over framework elements, and event delivery to script.
#include "scenegraph/jx_plugincomponent.h"

#include <v8.h>

#include <vector>

#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_wrapperscript.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "host/jx_eventhandler.h"
#include "window/jx_window.h"

Jx_PluginComponent::~Jx_PluginComponent() {
  // Records of this component's objects must not keep a freed component.
  Jx_PluginObjectHandleManager::GetManager()->ReleaseComponentHandles(this);
  JxPluginComponentGone(this);
  if (m_pComponentWnd) {
    if (m_pComponentWnd->m_hWnd && JxPortIsWindow(m_pComponentWnd->m_hWnd)) m_pComponentWnd->Destroy();
    Jx_Object::Release(m_pComponentWnd);
  }
}

Jx_Window* Jx_PluginComponent::HostWindow() const {
  return m_pOwner ? Jx_Window::GetWindowObject(m_pOwner->GetHostWnd()) : nullptr;
}

int Jx_PluginComponent::CreateComponentWindow(uint32_t style, int x, int y, int width, int height, JX_HWND parent) {
  auto* window = new Jx_Window();
  if (!window) return 0;
  Jx_Object::AddRef(window);  // the component's reference
  if (m_pComponentWnd) {
    if (m_pComponentWnd->m_hWnd) m_pComponentWnd->Destroy();
    Jx_Object::Release(m_pComponentWnd);
  }
  m_pComponentWnd = window;
  const int made = window->Create(style, x, y, width, height, parent, 1);
  m_hComponentWnd = window->m_hWnd;
  return made;
}

void Jx_PluginComponent::Release(int closeNow) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  if (closeNow == 1) Close(1);
  Jx_SGWindowLink* window = node->GetWindow();
  m_pOwner = nullptr;
  const bool firing = m_bFiring != 0;
  // The component dies on the host window's thread. A component without
  // its own window goes that way too (nothing else would delete it). A
  // window that lets go of the message at once has closed it already:
  // nothing of it is touched after the post.
  if (JxPostPluginClose(window, this) == 0) return;
  if (firing) {
    JxPluginCloseAfterEvent(this);
    return;
  }
  Close(0);
  delete this;
}

void Jx_PluginComponent::GetComponentHandle(v8::Local<v8::Value>& out) {
  out = v8::Undefined(v8::Isolate::GetCurrent());
}

void Jx_PluginComponent::CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
}

void Jx_PluginComponent::GetAttribute(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
}

void Jx_PluginComponent::OnEnterSizeMove() {
  m_bInSizeMove = 1;
  Jx_Window* host = HostWindow();
  if (m_bLoaded && host && host->m_bLayered && m_pOwner && m_pOwner->IsWindowed() && m_pOwner->IsPopupStyle()) return;
  CreateDeactivateBitmap();
  if (m_bLoaded && m_hComponentWnd) JxPortShowWindow(m_hComponentWnd, JX_SW_HIDE);
}

void Jx_PluginComponent::OnExitSizeMove() {
  m_bShowPending = 1;
  m_bInSizeMove = 0;
  RequestUpdatePosition();
}

void Jx_PluginComponent::RequestUpdatePosition() {
  // Any thread: reads the node's window through its link only.
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  Jx_SGWindowLink* window = node ? node->GetWindow() : nullptr;
  if (!window) return;
  if (!m_bInSizeMove || (m_bLoaded && window->IsLayeredWindow())) PostToHost(3336, reinterpret_cast<intptr_t>(this), 0);
}

void Jx_PluginComponent::BeginDeactivate() {
  if (!m_hComponentWnd || m_bDeactivated || !m_pOwner) return;
  Jx_Window* parent = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
  if (!parent) parent = HostWindow();
  if (!parent) return;
  Jx_WndMsgParam node, none;
  node.SetValue(reinterpret_cast<intptr_t>(m_pOwner->GetNode()));
  parent->PostWindowMessage(3333, node, none, nullptr);
  m_bDeactivated = 1;
  JxPortShowWindow(m_hComponentWnd, JX_SW_HIDE);
  JxPortSetTimer(m_hComponentWnd, JX_TIMER_DEACTIVATE_END, 75, nullptr);
  m_bShowPending = 1;
}

void Jx_PluginComponent::EndDeactivate() {
  if (!m_hComponentWnd || !m_pOwner) return;
  if (m_pComponentWnd && m_pComponentWnd->m_nLeftButtonSeq.load() == 2) return;
  Jx_SGWrapperNode* node = m_pOwner->GetNode();
  // A covered node keeps its picture: the timer asks again in 75 ms.
  if (node && (node->m_bCoveredByModalOverlay || node->m_bCoveredByTopLayer)) return;
  JxPortKillTimer(m_hComponentWnd, JX_TIMER_DEACTIVATE_END);
  m_bDeactivated = 0;
  RequestUpdatePosition();
}

namespace {

using RectList = std::vector<Jx_Rect>;

Jx_Rect Intersect(const Jx_Rect& a, const Jx_Rect& b) {
  Jx_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Jx_Rect{} : r;
}

// a minus b as up to four bands.
void Subtract(const Jx_Rect& a, const Jx_Rect& b, RectList& out) {
  const Jx_Rect c = Intersect(a, b);
  if (c.IsEmpty()) {
    out.push_back(a);
    return;
  }
  if (a.top < c.top) out.push_back({a.left, a.top, a.right, c.top});
  if (c.bottom < a.bottom) out.push_back({a.left, c.bottom, a.right, a.bottom});
  if (a.left < c.left) out.push_back({a.left, c.top, c.left, c.bottom});
  if (c.right < a.right) out.push_back({c.right, c.top, a.right, c.bottom});
}

bool operator!=(const Jx_Rect& a, const Jx_Rect& b) {
  return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

}  // namespace

bool Jx_PluginComponent::PlaceComponent(Jx_Rect* out, std::vector<Jx_PortWndRect>* shape, bool* needRegion) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  *out = Jx_Rect{};
  shape->clear();
  *needRegion = false;
  if (!node) return false;
  Jx_Rect r = node->GetBoundRect();
  const int64_t width = r.right - r.left, height = r.bottom - r.top;
  double zoom = 1.0;
  bool scaled = false;
  {
    Jx_SGNodeLock lock(node);
    for (Jx_SGNode* a = node->GetParent(); a; a = a->GetParent()) {
      if (a->GetNodeType() == JX_NODETYPE_SCROLLABLE) {
        Jx_Point scroll;
        a->GetScrollOffset(scroll);
        r.left -= scroll.x, r.right -= scroll.x, r.top -= scroll.y, r.bottom -= scroll.y;
      }
      const Jx_Rect place = a->GetBoundRect();
      const int32_t f = a->m_nScale;
      if (f == 100) {
        r.left += place.left, r.right += place.left, r.top += place.top, r.bottom += place.top;
        continue;
      }
      // Scale percents of 0 and below shrink to nothing rather than flip.
      const int64_t s = f > 0 ? f : 0;
      auto scale = [s](int32_t v) { return static_cast<int32_t>((int64_t(v) * s + 50) / 100); };
      r = Jx_Rect{scale(r.left) + place.left, scale(r.top) + place.top, scale(r.right), scale(r.bottom)};
      zoom *= s / 100.0;
      scaled = true;
    }
  }
  if (scaled) {
    r.right = static_cast<int32_t>(r.left + static_cast<int64_t>(width * zoom));
    r.bottom = static_cast<int32_t>(r.top + static_cast<int64_t>(height * zoom));
  }
  *out = r;
  if (!m_pComponentWnd || !m_hComponentWnd || m_pComponentWnd->m_bDestroying.load() || !JxPortIsWindow(m_hComponentWnd))
    return false;
  RectList region{r};
  Jx_Rect clip;
  Jx_ArrayT<Jx_Rect> covers;
  {
    Jx_SGNodeLock lock(node);
    node->GetClipRect(clip);
    node->GetSiblingCoverRects(covers);
  }
  if (clip != r) {
    region[0] = Intersect(r, clip);
    *needRegion = true;
  }
  for (int i = 0; i < covers.GetSize(); ++i) {
    *needRegion = true;
    RectList next;
    for (const Jx_Rect& piece : region) Subtract(piece, covers[i], next);
    region.swap(next);
  }
  if (*needRegion) {
    for (const Jx_Rect& p : region)
      if (!p.IsEmpty()) shape->push_back({p.left - r.left, p.top - r.top, p.right - r.left, p.bottom - r.top});
    // A region that covers nothing still is a region: the window shows
    // nothing rather than all of itself.
    if (shape->empty()) shape->push_back({0, 0, 0, 0});
  }
  Jx_Window* parent = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
  if (m_pOwner->IsPopupStyle() && parent) {
    Jx_PortWndRect screen;
    if (parent->m_hWnd && JxPortGetWindowRect(parent->m_hWnd, &screen)) {
      r.left += screen.left, r.right += screen.left, r.top += screen.top, r.bottom += screen.top;
    }
  }
  *out = r;
  return true;
}

Jx_Rect* Jx_PluginComponent::CalcComponentRect(Jx_Rect* out, int keepRegionWhenUnchanged) {
  std::vector<Jx_PortWndRect> shape;
  bool needRegion = false;
  if (!PlaceComponent(out, &shape, &needRegion)) return out;
  const Jx_Rect r = *out;
  Jx_Window* parent = Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd));
  Jx_Window* target = parent ? parent : HostWindow();
  if (r != m_rcLast) {
    // A moving native window is replaced by its picture until the moves stop.
    if (m_pOwner->IsWindowed() && !m_bDeactivated) BeginDeactivate();
    if (target) JxPostPluginRect(target, this, r);
    m_rcLast = r;
  } else if (keepRegionWhenUnchanged == 1) {
    return out;
  }
  if (target) JxPostPluginRegion(target, m_hComponentWnd, needRegion ? &shape : nullptr);
  return out;
}

int Jx_PluginComponent::FirePluginEvent(const Jx_XString& name, int count, VARIANT* args) {
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!node || !node->HasScriptElement() || !isolate || !isolate->InContext() || count < 0) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> receiver = node->m_pScriptElement->Get(isolate);
  std::vector<v8::Local<v8::Value>> values;
  values.reserve(static_cast<size_t>(count) + 1);
  values.push_back(JxPluginString(isolate, name));
  for (int i = count - 1; i >= 0; --i) values.push_back(ConvertVariantToValue(this, args ? &args[i] : nullptr));
  Jx_WrapperScript* script = Jx_WrapperScript::Of(m_pOwner, false);
  v8::Local<v8::Value> handler;
  if (script) handler = script->m_Handler.FromHandle(u"_on_plugin_event");
  if (handler.IsEmpty()) handler = v8::Undefined(isolate);
  // Held across the call (counted: a handler may make the plug-in raise
  // another event): the handler may destroy the wrapper, which then only
  // posts this component's close.
  ++m_bFiring;
  v8::Local<v8::Value> result;
  const int called = Jx_ScriptUtil::CallFunction(handler, receiver, static_cast<int>(values.size()), values.data(), &result);
  --m_bFiring;
  // Objects handed to an event handler live for the call only.
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i]->IsNumberObject())
      Jx_PluginObjectHandleManager::GetManager()->RemoveHandle(
          static_cast<int32_t>(static_cast<uint32_t>(values[i].As<v8::NumberObject>()->ValueOf())));
  // The handler let go of this component and its close could not wait for
  // the host window (gone, or never reached): it goes now.
  if (m_bFiring == 0 && JxPluginEventDone(this)) {
    Close(0);
    delete this;
  }
  if (called != JX_SCRIPT_OK || result.IsEmpty()) return 0;
  return result->Int32Value(isolate->GetCurrentContext()).FromMaybe(0);
}

int Jx_PluginComponent::FirePluginEventFromThread(const Jx_XString& name, int count, VARIANT* args, int post) {
  Jx_Window* host = HostWindow();
  if (!host || count < 0) return 0;
  return JxSendPluginEvent(host, this, name, count, args, post);
}

void Jx_PluginComponent::PrepareMakeImage() {
  Jx_Window* host = HostWindow();
  if (!host || !m_pOwner) return;
  Jx_WndMsgParam node, none;
  node.SetValue(reinterpret_cast<intptr_t>(m_pOwner->GetNode()));
  host->SendWindowMessage(3333, node, none);
}

int Jx_PluginComponent::CheckPluginObjectTrust() {
  if (m_bRestricted != 1) return 1;
  if (!m_pOwner) return 0;
  Jx_Window* window = m_hComponentWnd ? Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd)) : nullptr;
  if (!window) window = HostWindow();
  Jx_PlatformGlobal* platform = window ? window->GetPlatformGlobal() : nullptr;
  if (!platform) return 0;
  if (platform->IsTrustObject(m_strTrustName)) return 1;
  return platform->CallUserConfirmObject(m_strTrustName, 0) ? 1 : 0;
}
