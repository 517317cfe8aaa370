// The push client functions of the script object: script names a client
// by a 32-bit handle of the push handle map; every function but the first
// and the last does nothing (and answers undefined, or false for the three
// yes/no results) when the handle names no client.
#include <ctime>
#include <sys/time.h>

#include "bindings/jx_installers.h"
#include "bindings/jx_nativeargs.h"
#include "bindings/services/jx_pushfunctions.h"
#include "port/jx_port_error.h"
#include "net/jx_pushobject.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// Hands a message to the owner window and waits until its thread ran it.
int SendToWindow(JX_HWND owner, Jx_PushObject* client, Jx_PushMessage* message) {
  // The answer is -1 when the owner has no window object. The two pointers travel as plain
  // numbers, which works because the send does not return until the message has been handled.
  Jx_Window* window = Jx_Window::GetWindowObject(owner);
  if (!window) return -1;
  Jx_WndMsgParam p1, p2;
  p1.SetValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(client)));
  p2.SetValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(message)));
  const int rc = window->SendWindowMessage(kJxPushWindowMessage, p1, p2, nullptr);
  // A queue that stayed full is no lost window: the client tries again.
  if (rc == -1 && JxPortGetLastError() == JX_ERROR_NOT_ENOUGH_QUOTA) return JX_PUSH_WINDOW_BUSY;
  return rc;
}

// Posts a delivery to the owner window, waiting for room in a full queue
// until `cancel` ends the wait.
int PostToWindow(JX_HWND owner, Jx_Object* delivery, const Jx_PortPostCancel* cancel) {
  // Unlike the send above, this returns before the delivery is handled, so the delivery goes in as
  // an object, not as a plain number, and must outlive the call.
  Jx_Window* window = Jx_Window::GetWindowObject(owner);
  if (!window) return -1;
  Jx_WndMsgParam p1, p2;
  p1.SetObject(delivery);
  return window->PostWindowMessageWaiting(kJxPushWindowMessage, p1, p2, cancel, nullptr);
}

int PushDelivery(Jx_Object* delivery) { return Jx_PushObject::OnPushDelivery(delivery); }

// The loop of a synchronous connect pre-translates as the modal loops do.
bool PreTranslate(const Jx_PortMsg& msg) {
  Jx_Window* target = Jx_Window::GetWindowObject(msg.hwnd);
  return target && target->WalkPreTranslateTree(msg);
}

// The casts are unchecked: the pointers must be the client and the message that SendToWindow
// packed, in that order.
int PushFrames(void* client, void* message) {
  return Jx_PushObject::OnPushFrames(static_cast<Jx_PushObject*>(client), static_cast<Jx_PushMessage*>(message));
}

// Null both for an argument that does not convert and for a handle that is not in the map. The
// pointer is borrowed: callers use it within the call and keep none.
Jx_PushObject* ClientOf(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (!JxArgUint32(info, 0, handle)) return nullptr;
  return Jx_PushObjectHandleManager::FromHandle(handle);
}

void ReturnBool(const Jx_NativeCall& info, bool value) { info.GetReturnValue().Set(value); }

// The helper's answer is ignored; 0 is what stays when it stores nothing.
int32_t Int(const Jx_NativeCall& info, int index) {
  int32_t value = 0;
  JxArgInt32(info, index, value);
  return value;
}

void CreateTelvoHandle(const Jx_NativeCall& info) {
  uint32_t windowHandle = 0;
  JxArgUint32(info, 1, windowHandle);
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(windowHandle);
  // A window handle that names nothing gives a client without an owner window rather than an
  // error. The client exists before the first argument is checked, so the refusal below has to
  // shut it down; script then gets undefined.
  Jx_ObjectPtrT<Jx_PushObject> client(new Jx_PushObject(window ? window->m_hWnd : nullptr));
  if (!info[0]->IsObject()) {
    client->Shutdown();
    return;
  }
  client->SetRefElement(info[0]);
  const uint32_t handle = Jx_PushObjectHandleManager::CreateHandleValue(client.Get());
  // The value alone finds nothing: this entry is what lets ClientOf resolve the handle, so it is
  // made before script gets the number.
  Jx_PushObjectHandleManager::SetHandle(handle, client.Get());
  info.GetReturnValue().Set(handle);
}

// Takes the client out of the map with no disconnect call here; from then on the handle resolves
// to null and functions given it do nothing.
void DestroyTelvoHandle(const Jx_NativeCall& info) {
  uint32_t handle = 0;
  if (JxArgUint32(info, 0, handle)) Jx_PushObjectHandleManager::RemoveHandle(handle);
}

void ConnectTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  if (!client) return;
  const Jx_XString user = JxArgTextOf(info, 1), session = JxArgTextOf(info, 2), project = JxArgTextOf(info, 3);
  // The settings go in before Connect, so that it starts with them in place. Arguments 4 to 7 are
  // read as integers.
  client->SetRetry(Int(info, 4));
  client->SetTimeout(Int(info, 5));
  client->SetControlRetry(Int(info, 6));
  client->SetKeepTimeout(Int(info, 7));
  client->SetConnectArgs(user, session, project);
  // The ninth argument is optional: a call with eight has Length 8 and passes 0.
  client->Connect(info.Length() > 8 && JxArgBool(info, 8) ? 1 : 0);
}

void DisconnectTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  ReturnBool(info, client && client->Disconnect(1, 1) != 0);
}

void CommandTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  if (!client) return;
  const Jx_XString code = JxArgTextOf(info, 1), a1 = JxArgTextOf(info, 2), a2 = JxArgTextOf(info, 3), a3 = JxArgTextOf(info, 4);
  // The last two texts are optional, so a call with six arguments fills a4 and leaves a5 empty.
  const Jx_XString a4 = info.Length() > 5 ? JxArgTextOf(info, 5) : Jx_XString();
  const Jx_XString a5 = info.Length() > 6 ? JxArgTextOf(info, 6) : Jx_XString();
  client->Command(code, a1, a2, a3, a4, a5);
}

void ResumeTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  ReturnBool(info, client && client->Resume() != 0);
}

void SuspendTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  ReturnBool(info, client && client->Suspend() != 0);
}

void SendResponseTelvoHandle(const Jx_NativeCall& info) {
  if (Jx_PushObject* client = ClientOf(info)) client->SendResponse(JxArgTextOf(info, 1));
}

void RequestMessageTelvoHandle(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  if (!client) return;
  const Jx_XString topic = JxArgTextOf(info, 1);
  // Stays empty when the third argument is no array; the request still goes out with the topic
  // alone.
  Jx_XStrArray ids;
  if (info[2]->IsArray()) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> array = info[2].As<v8::Array>();
    // The length is read again after every element: a getter may change it.
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> element;
      // A getter that throws ends the call before anything is requested, and its exception stays
      // pending for script.
      if (!array->Get(context, i).ToLocal(&element)) return;
      Jx_XString text;
      text.Set(element);
      ids.Add(text);
    }
  }
  client->RequestMessage(topic, ids);
}

// The setter is a template argument, so each one yields its own plain function with the signature
// that the table rows need.
template <void (Jx_PushObject::*Setter)(int)>
void ClientIntSetter(const Jx_NativeCall& info) {
  if (Jx_PushObject* client = ClientOf(info)) (client->*Setter)(Int(info, 1));
}

template <void (Jx_PushObject::*Setter)(int)>
void BoolSetter(const Jx_NativeCall& info) {
  if (Jx_PushObject* client = ClientOf(info)) (client->*Setter)(JxArgBool(info, 1) ? 1 : 0);
}

void SetLayoutURL(const Jx_NativeCall& info) {
  const Jx_XString url = JxArgTextOf(info, 1);
  if (Jx_PushObject* client = ClientOf(info)) client->SetLayoutURL(url);
}

void SetOnEvent(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  if (!client) return;
  // An argument that script leaves out reads as undefined, and all four setters run on each call:
  // a shorter call passes undefined for the rest rather than skipping them.
  client->SetCallOnTelvo(info[1]);
  client->SetCallOnSuccess(info[2]);
  client->SetCallOnError(info[3]);
  client->SetCallOnKeepAlive(info[4]);
}

void SetOnFunction(const Jx_NativeCall& info) {
  Jx_PushObject* client = ClientOf(info);
  if (!client) return;
  client->SetCallGetRandomIPInfo(info[1]);
  client->SetCallSetError(info[2]);
}

void FireErrorEvent(const Jx_NativeCall& info) {
  if (Jx_PushObject* client = ClientOf(info)) client->SendSetError(Int(info, 1), -1, Jx_XString(), Jx_XString());
}

void GetCurrentTime(const Jx_NativeCall& info) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // The parts are not padded: five past nine, 7 seconds and 42000 microseconds read 9:5:7:42. The
  // division keeps the last part within 0 to 999.
  const Jx_XString text = Jx_XString::Format(u"%d:%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec,
                                             static_cast<int>(now.tv_usec / 1000));
  info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

const Jx_NativeFunctionRow kPushFunctions[] = {
    {u"__createTelvoHandle", CreateTelvoHandle},
    {u"__destroyTelvoHandle", DestroyTelvoHandle},
    {u"__connectTelvoHandle", ConnectTelvoHandle},
    {u"__disconnectTelvoHandle", DisconnectTelvoHandle},
    {u"__commandTelvoHandle", CommandTelvoHandle},
    {u"__resumeTelvoHandle", ResumeTelvoHandle},
    {u"__suspendTelvoHandle", SuspendTelvoHandle},
    {u"__sendResponseTelvoHandle", SendResponseTelvoHandle},
    {u"__requestMessageTelvoHandle", RequestMessageTelvoHandle},
    {u"__setTelvoHandleProtocolversion", ClientIntSetter<&Jx_PushObject::SetProtocolVersion>},
    {u"__setTelvoHandleAsync", BoolSetter<&Jx_PushObject::SetAsync>},
    {u"__setTelvoHandleControlRetry", ClientIntSetter<&Jx_PushObject::SetControlRetry>},
    {u"__setTelvoHandleDebug", BoolSetter<&Jx_PushObject::SetDebug>},
    {u"__setTelvoHandleKeepAliveTime", ClientIntSetter<&Jx_PushObject::SetKeepAliveTime>},
    {u"__setTelvoHandleKeepTimeout", ClientIntSetter<&Jx_PushObject::SetKeepTimeout>},
    {u"__setTelvoHandleLayoutURL", SetLayoutURL},
    {u"__setTelvoHandleRetry", ClientIntSetter<&Jx_PushObject::SetRetry>},
    {u"__setTelvoHandleOnEvent", SetOnEvent},
    {u"__setTelvoHandleOnFunction", SetOnFunction},
    {u"__fireTelvoHandleErrorEvent", FireErrorEvent},
    {u"__getTelvoHandleCurrentTime", GetCurrentTime},
};

}  // namespace

// The table is static, so the pointer stays valid, and the count follows its size when a row is
// added.
const Jx_NativeFunctionRow* JxPushFunctionRows(int& count) {
  count = sizeof kPushFunctions / sizeof kPushFunctions[0];
  return kPushFunctions;
}

// The senders and links are in place before the functions are added, so a client made through them
// finds its message routes ready.
void InstallPushFunctions(Jx_NativeFunctionList& functions) {
  // Deliveries of push clients reach their owner window as message 3360.
  Jx_PushObject::SetWindowSender(SendToWindow);
  Jx_PushObject::SetWindowPoster(PostToWindow);
  Jx_PushObject::SetMessageFilter(PreTranslate);
  // The links are read, changed in two fields and stored back, so that the other entries keep what
  // was installed before.
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.pushFrames = PushFrames;
  links.pushDelivery = PushDelivery;
  Jx_WindowLinks::SetMessageLinks(links);
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxPushFunctionRows(count);
  functions.Add(rows, count);
}
