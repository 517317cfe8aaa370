#include "scenegraph/jx_wrapperobject.h"

#include <atomic>
#include <utility>

#include "scenegraph/jx_plugincomponent.h"
#include "scenegraph/jx_sgwindowlink.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

// The host window's message that closes and deletes a component there.
constexpr unsigned kCloseComponent = 3334;

}  // namespace

Jx_WrapperObject::~Jx_WrapperObject() { Destroy(0); }

bool Jx_WrapperObject::OnHostThread() const {
  const uint64_t owner = m_hHostWnd ? JxPortGetWindowThreadId(m_hHostWnd) : 0;
  // A host window that is gone leaves no other thread to hand over to.
  return owner == 0 || owner == JxPortGetCurrentThreadId();
}

Jx_PluginComponent* Jx_WrapperObject::EnsureComponent(int kind) {
  if (m_pComponent) return m_pComponent;
  // ActiveX: the ActiveX backend registers its factory here.
  // NPAPI: the NPAPI backend registers its factory here.
  Jx_PluginComponentFactory* factory = JxGetPluginComponentFactory(kind);
  if (!factory) return nullptr;
  Jx_PluginComponent* made = factory->NewComponent(this);
  if (made) {
    made->m_pOwner = this;
    m_nComponentKind = kind;
    Jx_AutoLock lock(m_pNode->m_Lock);
    m_pComponent = made;
  }
  return made;
}

int Jx_WrapperObject::CreateWrapperComponent() {
  int kind = -1;
  if (!m_strClassId.IsEmpty() || !m_strClassId64.IsEmpty())
    kind = JX_PLUGIN_ACTIVEX;
  else if (!m_strMIMEType.IsEmpty())
    kind = JX_PLUGIN_NPAPI;
  if (kind < 0 || m_bDestroyed) return -1;
  Jx_PluginComponent* component = EnsureComponent(kind);
  if (!component) return -1;
  // An existing component is started again by the factory that made it
  // (a web-view component has none: it is started only once).
  Jx_PluginComponentFactory* factory = JxGetPluginComponentFactory(m_nComponentKind);
  return factory ? factory->StartComponent(component) : -1;
}

namespace {
std::atomic<Jx_WebViewComponentMaker> g_webViewMaker{nullptr};
std::atomic<Jx_WrapperCloseRoute> g_closeRoute{nullptr};
}  // namespace

void JxSetWebViewComponentMaker(Jx_WebViewComponentMaker maker) { g_webViewMaker = maker; }

void JxSetWrapperCloseRoute(Jx_WrapperCloseRoute route) { g_closeRoute = route; }

int Jx_WrapperObject::CreateWrapperComponent(Jx_WinRTControl* control) {
  if (m_pComponent || m_bDestroyed) return -1;
  Jx_WebViewComponentMaker maker = g_webViewMaker.load();
  return maker ? maker(this, control) : -1;
}

int Jx_WrapperObject::AttachComponent(Jx_PluginComponent* component) {
  if (m_pComponent || !component || m_bDestroyed) return -1;
  component->m_pOwner = this;
  m_nComponentKind = -1;
  Jx_AutoLock lock(m_pNode->m_Lock);
  m_pComponent = component;
  return 0;
}

void Jx_WrapperObject::Install() {
  const int kind = !m_strClassId.IsEmpty() ? JX_PLUGIN_ACTIVEX : !m_strMIMEType.IsEmpty() ? JX_PLUGIN_NPAPI : -1;
  if (kind < 0 && !m_pComponent) return;
  if (Jx_PluginComponent* c = EnsureComponent(kind)) c->Install();
}

int Jx_WrapperObject::IsInstalled() {
  const int kind = !m_strClassId.IsEmpty() ? JX_PLUGIN_ACTIVEX : !m_strMIMEType.IsEmpty() ? JX_PLUGIN_NPAPI : -1;
  if (kind < 0) return 0;
  Jx_PluginComponent* c = EnsureComponent(kind);
  return c ? c->IsInstalled() : 0;
}

int Jx_WrapperObject::IsLoaded() const { return m_pComponent ? m_pComponent->m_bLoaded : 0; }

JX_HWND Jx_WrapperObject::GetComponentWnd() const { return m_pComponent ? m_pComponent->m_hComponentWnd : nullptr; }

void Jx_WrapperObject::SetPosition(int x, int y) {
  if (m_pComponent) m_pComponent->SetPosition(x, y);
}

int Jx_WrapperObject::PreTranslateMessage(const Jx_PortMsg& msg) {
  return m_pComponent ? m_pComponent->PreTranslateMessage(msg) : 0;
}

int Jx_WrapperObject::TranslateAcceleratorW(const Jx_PortMsg& msg) {
  return m_pComponent ? m_pComponent->TranslateAccelerator(msg) : 0;
}

// The node's lock keeps the component from going (Destroy clears the
// pointer under it) while the render thread posts to it.
void Jx_WrapperObject::SetEnable(int enable) {
  Jx_AutoLock lock(m_pNode->m_Lock);
  if (enable == m_bEnable) return;
  m_bEnable = enable;
  if (m_pComponent) m_pComponent->PostEnable(enable);
}

void Jx_WrapperObject::SetVisible(int visible) {
  Jx_AutoLock lock(m_pNode->m_Lock);
  if (visible == m_bVisible) return;
  m_bVisible = visible;
  if (m_pComponent && !m_pComponent->m_bInSizeMove) m_pComponent->PostShow(visible);
}

void Jx_WrapperObject::SetFocus(int focus) {
  m_bFocus = focus;
  if (m_pComponent) m_pComponent->SetFocus(focus);
}

void Jx_WrapperObject::UpdatePosition() {
  Jx_AutoLock lock(m_pNode->m_Lock);
  if (m_pComponent) m_pComponent->RequestUpdatePosition();
}

void Jx_WrapperObject::OnPaint(const Jx_Rect& nodeRect) {
  if (m_pComponent) m_pComponent->UpdateImage(&nodeRect);
}

void* Jx_WrapperObject::GetImageBuffer() { return m_pComponent ? m_pComponent->GetImageBuffer() : nullptr; }

void Jx_WrapperObject::BeginDeactivate() {
  if (m_pComponent) m_pComponent->BeginDeactivate();
}

void Jx_WrapperObject::EndDeactivate() {
  if (m_pComponent) m_pComponent->EndDeactivate();
}

int Jx_WrapperObject::CreateDeactivateBitmap() { return m_pComponent ? m_pComponent->CreateDeactivateBitmap() : 0; }

void Jx_WrapperObject::OnEnterSizeMove() {
  if (m_pComponent) m_pComponent->OnEnterSizeMove();
}

void Jx_WrapperObject::OnExitSizeMove() {
  if (m_pComponent) m_pComponent->OnExitSizeMove();
}

void Jx_WrapperObject::OnMessage(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_pComponent) m_pComponent->OnMessage(hwnd, msg, wParam, lParam);
}

void Jx_WrapperObject::UpdateWindow() {
  Jx_AutoLock lock(m_pNode->m_Lock);
  if (m_pComponent) m_pComponent->RepaintHostWindow();
}

void Jx_WrapperObject::SetScriptSide(Jx_Object* side) {
  if (side == m_pScriptSide) return;
  if (side) Jx_Object::AddRef(side);
  if (m_pScriptSide) Jx_Object::Release(m_pScriptSide);
  m_pScriptSide = side;
}

void Jx_WrapperObject::Destroy(int closeNow) {
  if (m_bDestroyed) return;
  m_bDestroyed = 1;
  Jx_SGWindowLink* window = m_pNode ? m_pNode->GetWindow() : nullptr;
  if (m_pNode) {
    m_pNode->m_bCoveredByModalOverlay = 0;
    m_pNode->m_bPictureRequest = 0;
    if (window) window->RemoveWrapperNode(m_pNode);
  }
  for (int i = 0; i < m_PendingAttributes.GetSize(); ++i) VariantClear(&m_PendingAttributes[i].m_Value);
  m_PendingAttributes.RemoveAll();
  Jx_PluginComponent* component = nullptr;
  {
    Jx_AutoLock lock(m_pNode->m_Lock);
    component = m_pComponent;
    m_pComponent = nullptr;
  }
  Jx_Object* side = m_pScriptSide;
  m_pScriptSide = nullptr;
  if (OnHostThread()) {
    // A component inside its event handler keeps its plug-in open until
    // the host window's close message: the handler still runs. Release
    // lets go of the owner and may delete the component at once.
    if (component) component->Release(component->m_bFiring ? 0 : closeNow);
    if (side) Jx_Object::Release(side);
    return;
  }
  // Off the UI thread (the render thread deleting the node): the component
  // and the script handlers go to the UI thread, which closes and deletes
  // the one and lets go of the other there.
  if (component) component->m_pOwner = nullptr;
  if (!component && !side) return;
  // The script side's reference goes with the message: the UI thread lets
  // go of it. A close that could not be posted leaves the component
  // unreleased rather than close it on a thread that must not touch it.
  Jx_WrapperCloseRoute route = g_closeRoute.load();
  if (window && route) {
    route(window, component, side);
    return;
  }
  Jx_WndMsgParam p1, p2;
  p1.SetValue(reinterpret_cast<intptr_t>(component));
  p2.SetObject(side);
  if (side) Jx_Object::Release(side);  // the parameter holds it now
  if (window) window->HandOverWindowMessage(kCloseComponent, std::move(p1), std::move(p2));
}
