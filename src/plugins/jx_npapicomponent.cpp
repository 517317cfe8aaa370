/*
 * Joins a wrapper node to one plug-in instance and carries script calls, window geometry and
 * pictures between them. Create has to run before the plug-in can be used: it makes the link to
 * the UI thread, a window if the node is windowed, the picture, and then loads the instance.
 * Script values are converted to NPVariants, handed to the plug-in's scriptable object and
 * converted back. A windowless picture is copied from the instance's surface into m_pImage under
 * the node's lock, and two atomic flags settle between the pre-render and UI threads who asks for
 * a paint and who shows it.
 */
#include "plugins/jx_npapicomponent.h"

#include <v8.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "basic/jx_wndmsgparam.h"
#include "plugins/jx_npapibrowser.h"
#include "plugins/jx_npapiinstance.h"
#include "plugins/jx_pluginconvert.h"
#include "plugins/jx_pluginobjecthandlemanager.h"
#include "plugins/jx_pluginobjectwrapper.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgwrappernode.h"
#include "scenegraph/jx_wrapperobject.h"
#include "window/jx_window.h"

// The component's end of work posted to the UI thread. The component
// clears it when it goes; posted work that finds it cleared does nothing.
class Jx_NpapiLink : public Jx_WndMsgTarget {
 public:
  enum : unsigned { kPaint = 1, kCall = 2 };
  // The link holds its own reference on the host window, given back in the destructor, so Post
  // does not depend on the component to keep the window alive.
  explicit Jx_NpapiLink(Jx_Window* host) : m_pHost(host) {
    if (host) Jx_Object::AddRef(host);
  }
  ~Jx_NpapiLink() override {
    if (m_pHost) Jx_Object::Release(m_pHost);
  }
  // For kCall the first value is the function's address and the second its argument, as
  // RunOnUiThread packs them.
  int WindowMessageProc(unsigned id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (!m_pComponent) return 0;
    if (id == kPaint) {
      m_pComponent->PaintRequested();
    } else if (id == kCall) {
      auto proc = reinterpret_cast<void (*)(void*)>(p1.m_nValue);
      if (proc) proc(reinterpret_cast<void*>(p2.m_nValue));
    }
    return 0;
  }
  // Any thread: 0 when posted.
  int Post(unsigned id, int64_t a, int64_t b) {
    // Without a host window nothing can be posted. UpdateImage relies on this -1 to take back its
    // request flag.
    if (!m_pHost) return -1;
    Jx_WndMsgParam p1, p2;
    p1.SetValue(a);
    p2.SetValue(b);
    return m_pHost->PostWindowMessage(id, p1, p2, this);
  }
  Jx_Window* m_pHost;
  // Written and read on the UI thread only.
  Jx_NpapiComponent* m_pComponent = nullptr;
};

namespace {

// An empty handle leaves the name empty, so the lookup gets an empty text and not a null name.
NPIdentifier StringIdentifierOf(v8::Local<v8::Value> value) {
  Jx_XString name;
  if (!value.IsEmpty()) name.Set(value);
  return JxNpGetStringIdentifier(name.ToUtf8().c_str());
}

// The starting value for results: a plug-in that reports success without writing one then yields
// void and not stray bytes.
NPVariant Void() {
  NPVariant v;
  v.type = NPVariantType_Void;
  v.value.objectValue = nullptr;
  return v;
}

class NpapiFactory final : public Jx_PluginComponentFactory {
 public:
  Jx_PluginComponent* NewComponent(Jx_WrapperObject*) override { return new Jx_NpapiComponent(); }
  int StartComponent(Jx_PluginComponent* component) override {
    auto* c = dynamic_cast<Jx_NpapiComponent*>(component);
    return c ? c->Create() : -1;
  }
};

NpapiFactory g_npapicomponentFactory;

}  // namespace

Jx_NpapiComponent::Jx_NpapiComponent() = default;

// Close comes first, while the instance, picture and link all still exist. The picture is taken
// out of the node's list before it is deleted, under the node's lock, so the node cannot paint
// freed memory.
Jx_NpapiComponent::~Jx_NpapiComponent() {
  Close(0);
  delete m_pInstance;
  m_pInstance = nullptr;
  if (m_pImage) {
    Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
    Jx_AutoLock lock(node ? &node->m_Lock : nullptr);
    // Runs from the end so that Delete does not shift entries still to be looked at. Without a
    // node it starts at -1 and does nothing.
    for (int i = node ? node->m_ImageList.GetSize() - 1 : -1; i >= 0; --i)
      if (node->m_ImageList[i] == m_pImage) node->m_ImageList.Delete(i);
    delete m_pImage;
    m_pImage = nullptr;
  }
  if (m_pLink) {
    m_pLink->m_pComponent = nullptr;
    Jx_Object::Release(m_pLink);
  }
}

void Jx_NpapiComponent::EnsureInstance() {
  if (!m_pInstance) m_pInstance = new Jx_NpapiInstance(this);
}

// With no link or no window handle there is no thread to compare with, and the caller's thread
// counts as the UI thread: work then runs at once instead of being posted.
bool Jx_NpapiComponent::OnUiThread() const {
  const JX_HWND host = m_pLink && m_pLink->m_pHost ? m_pLink->m_pHost->m_hWnd : nullptr;
  return !host || JxPortGetWindowThreadId(host) == JxPortGetCurrentThreadId();
}

Jx_Window* Jx_NpapiComponent::ScriptWindow() const {
  Jx_Window* window = m_hComponentWnd ? Jx_Window::GetWindowObject(JxPortGetParent(m_hComponentWnd)) : nullptr;
  return window ? window : HostWindow();
}

// Link, picture and instance are made only if absent, so a second Create reuses them and Load
// closes the plug-in that was running.
int Jx_NpapiComponent::Create() {
  if (!m_pOwner || m_pOwner->GetMIMEType().IsEmpty()) return -1;
  Jx_Window* host = HostWindow();
  if (!m_pLink) {
    m_pLink = new Jx_NpapiLink(host);
    Jx_Object::AddRef(m_pLink);
    m_pLink->m_pComponent = this;
  }
  JX_HWND native = m_pOwner->GetHostWnd();
  // The window must exist before Load, whose first NPP_SetWindow already passes the socket inside
  // it. A windowless plug-in gets the host window's handle instead.
  if (m_pOwner->IsWindowed()) {
    const uint32_t style = (m_pOwner->IsPopupStyle() ? JX_WS_POPUP : JX_WS_CHILD) | JX_WS_VISIBLE;
    CreateComponentWindow(style, 0, 0, 0, 0, m_pOwner->GetHostWnd());
    native = m_hComponentWnd;
  }
  if (!m_pImage) {
    m_pImage = new Jx_RawImage();
    m_pImage->SetDefaultStretchProc();
  }
  EnsureInstance();
  const int loaded = m_pInstance->Load(m_pOwner->GetMIMEType(), m_pOwner->GetPendingAttributes(), native);
  if (loaded == 0) m_bLoaded = 1;
  return loaded;
}

// The argument is ignored: the component window goes whatever the caller passes. The instance
// object, the picture and the link stay, so Create can load again.
void Jx_NpapiComponent::Close(int) {
  // Script must not reach the plug-in's objects once it is destroyed.
  Jx_PluginObjectHandleManager::GetManager()->ReleaseComponentHandles(this);
  if (m_pInstance) m_pInstance->Close();
  m_bLoaded = 0;
  if (m_pComponentWnd) {
    // The window may already have lost its handle; the component's reference is released either
    // way.
    if (m_pComponentWnd->m_hWnd) m_pComponentWnd->Destroy();
    Jx_Object::Release(m_pComponentWnd);
    m_pComponentWnd = nullptr;
    m_hComponentWnd = nullptr;
  }
}

void Jx_NpapiComponent::GetComponentHandle(v8::Local<v8::Value>& out) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  out = v8::Undefined(isolate);
  NPObject* object = m_pInstance ? m_pInstance->GetScriptableObject() : nullptr;
  if (!object) return;
  const int32_t handle = Jx_PluginObjectHandleManager::GetManager()->Register(
      object, this, JX_PLUGINOBJ_NPAPI | JX_PLUGINOBJ_TOP);
  // Going through uint32_t keeps the number positive: a handle of -1 reaches script as 4294967295.
  // A handle of 0 means none was registered, and script sees undefined.
  if (handle) out = v8::NumberObject::New(isolate, static_cast<double>(static_cast<uint32_t>(handle)));
}

void Jx_NpapiComponent::SetPosition(int x, int y) {
  if (m_pComponentWnd) m_pComponentWnd->MoveWindow(x, y);
}

void Jx_NpapiComponent::CallMethod(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
  if (!m_pInstance || info.Length() < 2) return;
  NPIdentifier name = StringIdentifierOf(info[1]);
  if (!name || !m_pInstance->HasMethod(name)) return;
  // Has to last until Invoke returns. A list does not move its elements as later arguments add to
  // it, so pointers into earlier texts stay valid.
  std::list<std::string> texts;
  // Entry 1 is the method name and the arguments start at 2: with four entries, info[2] and
  // info[3] become args[0] and args[1].
  std::vector<NPVariant> args(static_cast<size_t>(info.Length() - 2));
  for (int i = 2; i < info.Length(); ++i) ConvertValueToNPVariant(info[i], &args[static_cast<size_t>(i - 2)], texts);
  NPVariant result = Void();
  if (m_pInstance->Invoke(name, args.empty() ? nullptr : args.data(), static_cast<uint32_t>(args.size()), &result))
    info.GetReturnValue().Set(ConvertNPVariantToValue(this, result));
}

// A call without a name looks up "undefined", the text that script's undefined value converts to.
void Jx_NpapiComponent::GetAttribute(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
  if (!m_pInstance) return;
  NPIdentifier name =
      info.Length() > 1 ? StringIdentifierOf(info[1]) : JxNpGetStringIdentifier("undefined");
  NPVariant result = Void();
  if (name && m_pInstance->HasProperty(name) && m_pInstance->GetProperty(name, &result))
    info.GetReturnValue().Set(ConvertNPVariantToValue(this, result));
}

// A property the plug-in does not report is skipped silently; nothing is created on its object.
void Jx_NpapiComponent::SetAttribute(const Jx_XString& name, v8::Local<v8::Value> value) {
  if (!m_pInstance) return;
  NPIdentifier id = JxNpGetStringIdentifier(name.ToUtf8().c_str());
  if (!id || !m_pInstance->HasProperty(id)) return;
  std::list<std::string> texts;
  NPVariant v = Void();
  ConvertValueToNPVariant(value, &v, texts);
  m_pInstance->SetProperty(id, &v);
}

// The plug-in gets a copy of the message, and its answer has no effect on the 0 returned.
int Jx_NpapiComponent::PreTranslateMessage(const Jx_PortMsg& msg) {
  if (!m_pInstance) return 0;
  NPEvent event{static_cast<uint16_t>(msg.message), static_cast<uintptr_t>(msg.wParam),
                static_cast<intptr_t>(msg.lParam)};
  m_pInstance->HandleEvent(event);
  return 0;
}

void* Jx_NpapiComponent::GetImageBuffer() { return m_pImage; }

void Jx_NpapiComponent::PaintPicture() {
  // Cleared before painting, so a request that arrives during the paint is posted again and not
  // lost.
  m_bPaintAsked = 0;
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!m_pInstance || !m_pImage || !node || m_pOwner->IsWindowed()) return;
  {
    Jx_AutoLock lock(node->m_Lock);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    if (m_pInstance->PaintWindowless(&pixels, &width, &height) != 0 || !pixels || width <= 0 || height <= 0) {
      // A failed or empty paint drops the old picture, so the node does not go on showing
      // something out of date.
      m_pImage->FreeBuffer();
      return;
    }
    // The node paints a copy: the plug-in's surface is replaced when the
    // node moves or changes size.
    if ((m_pImage->GetWidth() != width || m_pImage->GetHeight() != height || !m_pImage->GetPixels()) &&
        !m_pImage->Create(width, height, 4, 256))
      return;
    // The copy below is a single block, which needs rows without padding: a width of 10 must have
    // a stride of 40.
    if (!m_pImage->GetPixels() || m_pImage->GetStride() != width * 4) return;
    memcpy(m_pImage->GetPixels(), pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Cairo's ARGB32 pixels have their colours already multiplied by alpha, and the picture must
    // be marked to match.
    m_pImage->SetPremultiplied(true);
  }
}

void Jx_NpapiComponent::PaintRequested() {
  PaintPicture();
  // Set before the repaint is queued. Otherwise the pre-render thread could find it still 0 and
  // ask for another paint, and each repaint would cause the next.
  m_bPictureFresh = 1;
  // The node's repaint shows the new picture without asking again.
  Jx_Window* host = HostWindow();
  if (host && m_pInstance) host->InvalidateRect(m_pInstance->GetPaintRect());
}

void Jx_NpapiComponent::UpdateImage(const Jx_Rect* nodeRect) {
  if (!m_pOwner || m_pOwner->IsWindowed() || !nodeRect || !m_pInstance) return;
  if (OnUiThread()) {
    PaintPicture();
    return;
  }
  // The pre-render thread: a picture painted for this repaint is shown as
  // it is; otherwise the UI thread is asked (once) for a new one, and the
  // last picture shows meanwhile.
  if (m_bPictureFresh.exchange(0)) return;
  // exchange returns the old value, so the first caller posts and later ones skip until
  // PaintPicture clears the flag. If posting fails the flag is taken back, or no later repaint
  // could ask again.
  if (!m_bPaintAsked.exchange(1) && (!m_pLink || m_pLink->Post(Jx_NpapiLink::kPaint, 0, 0) != 0)) m_bPaintAsked = 0;
}

// Only the two addresses are posted, so what `data` points to must live until `proc` has run.
void Jx_NpapiComponent::RunOnUiThread(void (*proc)(void*), void* data) {
  if (!proc) return;
  if (OnUiThread()) {
    proc(data);
    return;
  }
  if (m_pLink)
    m_pLink->Post(Jx_NpapiLink::kCall, static_cast<int64_t>(reinterpret_cast<intptr_t>(proc)),
                  static_cast<int64_t>(reinterpret_cast<intptr_t>(data)));
}

void Jx_NpapiComponent::UpdatePosition() {
  if (!m_pInstance) return;
  Jx_Rect r;
  CalcComponentRect(&r, 0);
  if (m_pComponentWnd) {
    // A plug-in with its own window counts from that window's corner: {100, 50, 300, 200} becomes
    // {0, 0, 200, 150}.
    const Jx_Rect inside{0, 0, r.right - r.left, r.bottom - r.top};
    m_pInstance->SetWindowRect(&inside);
    if (m_bShowPending) {
      m_pComponentWnd->ShowWindow(JX_SW_SHOWNOACTIVATE);
      m_bShowPending = 0;
    }
    return;
  }
  Jx_SGWrapperNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  // SetWindowRect frees the surface that PaintPicture reads under this same lock.
  Jx_AutoLock lock(node ? &node->m_Lock : nullptr);
  m_pInstance->SetWindowRect(&r);
}

void Jx_NpapiComponent::Show(int show) {
  if (m_pComponentWnd) m_pComponentWnd->ShowWindow(show ? JX_SW_SHOWNOACTIVATE : JX_SW_HIDE);
}

void Jx_NpapiComponent::Enable(int enable) {
  if (m_pComponentWnd) m_pComponentWnd->SetEnable(enable);
}

// Only looks up the library's path and loads nothing, so 1 does not promise that Create will
// succeed.
int Jx_NpapiComponent::IsInstalled() {
  EnsureInstance();
  Jx_XString path;
  return m_pOwner && JxNpFindPluginPath(m_pOwner->GetMIMEType(), path) == 0 ? 1 : 0;
}

void JxInstallNpapiBackend() {
  // A factory registered before (a test's own backend) stays.
  if (!JxGetPluginComponentFactory(JX_PLUGIN_NPAPI)) JxSetPluginComponentFactory(JX_PLUGIN_NPAPI, &g_npapicomponentFactory);
  // Set even when another factory was kept above.
  JxSetNPIdentifierProc(JxNpGetStringIdentifier);
}
