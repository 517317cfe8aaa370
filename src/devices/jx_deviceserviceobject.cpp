#include "devices/jx_deviceserviceobject.h"

#include <algorithm>
#include <vector>

#include "basic/jx_scriptutil.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"
#include "window/jx_startupwindows.h"
#include "window/jx_window.h"

namespace {

// Objects whose count of requests under way changed on another thread; each
// holds a reference until the script thread settles its hold.
Jx_Mutex g_SettleLock;
std::vector<Jx_DeviceServiceObject*> g_settle JX_GUARDED_BY(g_SettleLock);

// Every living object, for the end of the run.
Jx_Mutex g_LivingLock;
std::vector<Jx_DeviceServiceObject*>& Living() JX_REQUIRES(g_LivingLock) {
  static std::vector<Jx_DeviceServiceObject*> living;
  return living;
}

// The wrapper's private property that holds [receiver, success, error].
constexpr char kCallbacksKey[] = "drovana.device.callbacks";

}  // namespace

// One request under way: the object's wrapper stays held while it lives.
class Jx_DeviceServiceObject::PendingHold : public Jx_Object {
 public:
  explicit PendingHold(Jx_DeviceServiceObject* object) : m_pObject(object) { object->BeginPending(); }
  ~PendingHold() override { m_pObject->EndPending(); }

 private:
  Jx_ObjectPtrT<Jx_DeviceServiceObject> m_pObject;
};

Jx_DeviceServiceObject::Jx_DeviceServiceObject() {
  Jx_MutexLock lock(g_LivingLock);
  Living().push_back(this);
}

// No request is under way when the last reference goes, so the hold is
// empty: it keeps the wrapper, which holds a reference of its own.
Jx_DeviceServiceObject::~Jx_DeviceServiceObject() {
  Jx_MutexLock lock(g_LivingLock);
  std::vector<Jx_DeviceServiceObject*>& living = Living();
  living.erase(std::remove(living.begin(), living.end(), this), living.end());
}

void Jx_DeviceServiceObject::CloseForEnd() {}

void Jx_DeviceServiceObject::CloseAllForEnd() {
  SettleHolds();
  // Counted while they close: closing may drop the last other reference.
  std::vector<Jx_ObjectPtrT<Jx_DeviceServiceObject>> objects;
  {
    Jx_MutexLock lock(g_LivingLock);
    for (Jx_DeviceServiceObject* object : Living())
      if (Jx_Object::TryAddRef(object)) objects.emplace_back().Attach(object);
  }
  for (const Jx_ObjectPtrT<Jx_DeviceServiceObject>& object : objects) {
    object->CloseForEnd();
    // Nothing is under way any more: the wrapper may go.
    object->m_Hold.Reset();
  }
}

Jx_ObjectPtrT<Jx_Object> Jx_DeviceServiceObject::HoldWrapper() { return Jx_ObjectPtrT<Jx_Object>(new PendingHold(this)); }

void Jx_DeviceServiceObject::BeginPending() {
  if (m_nPending.fetch_add(1) == 0) UpdateHold();
}

void Jx_DeviceServiceObject::EndPending() {
  if (m_nPending.fetch_sub(1) == 1) UpdateHold();
}

void Jx_DeviceServiceObject::UpdateHold() {
  if (!m_pIsolate) return;
  if (v8::Isolate::TryGetCurrent() != m_pIsolate) {
    Jx_Object::AddRef(this);
    Jx_MutexLock lock(g_SettleLock);
    g_settle.push_back(this);
    return;
  }
  // Each change of the count to or from 0 ends here, on this thread, after
  // the change: the last one to run reads the final count.
  if (m_nPending.load() == 0) {
    m_Hold.Reset();
  } else if (m_Hold.IsEmpty()) {
    v8::HandleScope scope(m_pIsolate);
    v8::Local<v8::Object> wrapper = GetWrapper(m_pIsolate);
    if (!wrapper.IsEmpty()) m_Hold.Reset(m_pIsolate, wrapper);
  }
}

void Jx_DeviceServiceObject::SettleHolds() {
  v8::Isolate* current = v8::Isolate::TryGetCurrent();
  if (!current) return;
  std::vector<Jx_DeviceServiceObject*> mine;
  {
    Jx_MutexLock lock(g_SettleLock);
    for (auto it = g_settle.begin(); it != g_settle.end();) {
      if ((*it)->m_pIsolate == current) {
        mine.push_back(*it);
        it = g_settle.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Jx_DeviceServiceObject* object : mine) {
    object->UpdateHold();
    Jx_Object::Release(object);
  }
}

Jx_Window* Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal* platform) {
  Jx_StartupWindows* windows = Jx_StartupWindows::Of(platform);
  Jx_Window* window = windows ? windows->GetPlatformWindow() : nullptr;
  return window && window->m_hWnd && !window->m_bDestroying ? window : nullptr;
}

v8::Local<v8::Object> Jx_DeviceServiceObject::Wrap(v8::Isolate* isolate, Jx_DeviceServiceObject* object,
                                                  v8::Local<v8::Value> receiver, v8::Local<v8::Value> success,
                                                  v8::Local<v8::Value> error) {
  SettleHolds();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> wrapper = MakeWrapObject(isolate, object);
  if (wrapper.IsEmpty()) return {};
  v8::Local<v8::Value> items[3] = {receiver, success, error};
  if (!KeepScriptValues(isolate, wrapper, kCallbacksKey, items, 3)) return {};
  object->m_pIsolate = isolate;
  return scope.Escape(wrapper);
}

int Jx_DeviceServiceObject::CallCallback(bool success, int argc, v8::Local<v8::Value>* argv) {
  if (!m_pIsolate || v8::Isolate::TryGetCurrent() != m_pIsolate) return 0;
  v8::Local<v8::Object> wrapper = GetWrapper(m_pIsolate);
  v8::Local<v8::Value> function = KeptScriptValue(m_pIsolate, wrapper, kCallbacksKey, success ? 1 : 2);
  if (function.IsEmpty()) return 0;
  return Jx_ScriptUtil::CallFunction(function, KeptScriptValue(m_pIsolate, wrapper, kCallbacksKey, 0), argc, argv);
}

void Jx_DeviceServiceObject::GetCallbacks(v8::Isolate* isolate, v8::Local<v8::Value>* receiver,
                                          v8::Local<v8::Value>* success) const {
  *receiver = v8::Local<v8::Value>();
  *success = v8::Local<v8::Value>();
  if (!m_pIsolate || m_pIsolate != isolate) return;
  v8::Local<v8::Object> wrapper = GetWrapper(isolate);
  *receiver = KeptScriptValue(isolate, wrapper, kCallbacksKey, 0);
  *success = KeptScriptValue(isolate, wrapper, kCallbacksKey, 1);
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
  // Asked from a request under way, so the hold is taken without the engine.
  request->m_pHold = HoldWrapper();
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
