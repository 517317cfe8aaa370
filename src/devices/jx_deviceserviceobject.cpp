#include "devices/jx_deviceserviceobject.h"

#include <vector>

#include "basic/jx_scriptutil.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"
#include "window/jx_startupwindows.h"
#include "window/jx_window.h"

struct Jx_DeviceServiceObject::ScriptRefs {
  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Value> receiver, success, error;
};

namespace {

// References left behind by objects released off the script thread.
std::mutex g_pendingLock;
std::vector<void*> g_pending;

}  // namespace

Jx_DeviceServiceObject::~Jx_DeviceServiceObject() {
  if (!m_pRefs) return;
  if (v8::Isolate::TryGetCurrent() == m_pRefs->isolate) {
    delete m_pRefs;
  } else {
    // Handles belong to the script thread: it drops them later. Should the
    // engine be gone by then, they stay unreleased rather than touch it.
    std::lock_guard<std::mutex> lock(g_pendingLock);
    g_pending.push_back(m_pRefs);
  }
}

void Jx_DeviceServiceObject::DisposePendingReferences() {
  v8::Isolate* current = v8::Isolate::TryGetCurrent();
  if (!current) return;
  std::vector<void*> mine;
  {
    std::lock_guard<std::mutex> lock(g_pendingLock);
    for (auto it = g_pending.begin(); it != g_pending.end();) {
      if (static_cast<ScriptRefs*>(*it)->isolate == current) {
        mine.push_back(*it);
        it = g_pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (void* refs : mine) delete static_cast<ScriptRefs*>(refs);
}

Jx_Window* Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal* platform) {
  Jx_StartupWindows* windows = Jx_StartupWindows::Of(platform);
  Jx_Window* window = windows ? windows->GetPlatformWindow() : nullptr;
  return window && window->m_hWnd && !window->m_bDestroying ? window : nullptr;
}

void Jx_DeviceServiceObject::SetCallbacks(v8::Isolate* isolate, v8::Local<v8::Value> receiver,
                                          v8::Local<v8::Value> success, v8::Local<v8::Value> error) {
  DisposePendingReferences();
  if (!m_pRefs) {
    m_pRefs = new ScriptRefs;
    m_pRefs->isolate = isolate;
  }
  m_pRefs->receiver.Reset(isolate, receiver);
  m_pRefs->success.Reset(isolate, success);
  m_pRefs->error.Reset(isolate, error);
}

int Jx_DeviceServiceObject::CallCallback(bool success, int argc, v8::Local<v8::Value>* argv) {
  if (!m_pRefs || v8::Isolate::TryGetCurrent() != m_pRefs->isolate) return 0;
  v8::Isolate* isolate = m_pRefs->isolate;
  v8::Global<v8::Value>& callback = success ? m_pRefs->success : m_pRefs->error;
  if (callback.IsEmpty()) return 0;
  v8::Local<v8::Value> function = callback.Get(isolate);
  v8::Local<v8::Value> receiver = m_pRefs->receiver.IsEmpty() ? v8::Local<v8::Value>() : m_pRefs->receiver.Get(isolate);
  return Jx_ScriptUtil::CallFunction(function, receiver, argc, argv);
}

void Jx_DeviceServiceObject::GetCallbacks(v8::Isolate* isolate, v8::Local<v8::Value>* receiver,
                                          v8::Local<v8::Value>* success) const {
  *receiver = v8::Local<v8::Value>();
  *success = v8::Local<v8::Value>();
  if (!m_pRefs || m_pRefs->isolate != isolate) return;
  if (!m_pRefs->receiver.IsEmpty()) *receiver = m_pRefs->receiver.Get(isolate);
  if (!m_pRefs->success.IsEmpty()) *success = m_pRefs->success.Get(isolate);
}

int Jx_DeviceServiceObject::OnDeviceResult(Jx_DeveiceAPIEventInfo*) { return 0; }

int Jx_DeviceServiceObject::AskUser(unsigned id, const Jx_XString& text, int word1, int word2, int sync) {
  Jx_Window* window = GetPlatformWindow();
  if (!window || !m_pPlatformGlobal) return -1;
  auto* request = new Jx_UserConfirmRequest;
  if (!request) return -1;
  request->m_nKind = 0;
  request->m_strText = text;
  request->m_nWord1 = word1;
  request->m_nWord2 = word2;
  // Both parameters count their objects: the file and the request live
  // while the message travels, whatever script does meanwhile.
  Jx_WndMsgParam p1, p2;
  p1.SetObject(this);
  p2.SetObject(request);
  const int sent = sync ? window->SendWindowMessage(id, p1, p2, m_pPlatformGlobal)
                        : window->PostWindowMessage(id, p1, p2, m_pPlatformGlobal);
  return sent == 0 ? 0 : -1;
}

void Jx_DeviceServiceObject::DetachWrapper(v8::Local<v8::Value> wrapper) {
  if (!Jx_V8WrapObject::FromValue(wrapper)) return;
  wrapper.As<v8::Object>()->SetInternalField(0, v8::Undefined(v8::Isolate::GetCurrent()));
}
