// The script's WebSocket connections: create a client (which starts
// connecting), close it with a code and reason of the script's choice, and
// send text or binary messages. Events reach the client's callbacks later.
#include "basic/jx_v8wrapobject.h"
#include "bindings/jx_installers.h"
#include "bindings/jx_nativeargs.h"
#include "bindings/services/jx_websocketfunctions.h"
#include "devices/jx_deviceserviceobject.h"
#include "host/jx_platformglobal.h"
#include "net/jx_websocketclient.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

Jx_WebSocketClient* ClientArg(const Jx_NativeCall& info) {
  if (info.Length() < 1 || info[0]->IsNull()) return nullptr;
  return dynamic_cast<Jx_WebSocketClient*>(Jx_V8WrapObject::FromValue(info[0]));
}

// Events travel with the client counted; the window hands them back to it.
// The reader thread posts them and waits while the window's queue is full:
// no event is dropped, and the peer is slowed down through the connection.
int PostEvent(Jx_Object* window, uint32_t id, Jx_WebSocketClient* client, const Jx_XString& text) {
  auto* target = dynamic_cast<Jx_Window*>(window);
  if (!target) return -1;
  Jx_WndMsgParam p1, p2;
  p1.SetObject(client);
  if (id == JX_WM_WEBSOCKET_MESSAGE) p2.SetString(text);
  return target->PostWindowMessageWaiting(id, p1, p2, nullptr);
}

void HandleEvent(Jx_Window*, uint32_t id, void* client, const Jx_XString& text) {
  Jx_WebSocketClient::HandleWindowMessage(client, id, text);
}

void CreateWebSocketHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  Jx_ObjectPtrT<Jx_WebSocketClient> client(new Jx_WebSocketClient);
  if (!client) return;
  Jx_XString url;
  JxArgText(info, 1, url);
  client->SetPlatformWindow(
      Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext()));
  if (client->Open(url, 30, 0, 60, 0, 0, 2, 0) < 0) return;
  v8::Local<v8::Object> wrapper = client->WrapForScript(isolate, info[0], info[2], info[3]);
  if (wrapper.IsEmpty()) {
    client->CloseWebSocketHandle();
    return;
  }
  info.GetReturnValue().Set(wrapper);
}

void DesroyWebSocketHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_WebSocketClient* client = ClientArg(info);
  if (!client) return;
  int32_t code = 0;
  if (info.Length() > 1 && JxArgInt32(info, 1, code)) client->SetCloseStatus(static_cast<uint16_t>(code & 0xFFFF));
  Jx_XString reason;
  if (info.Length() > 2 && JxArgText(info, 2, reason)) client->SetCloseReason(reason);
  client->CloseWebSocketHandle();
}

void SendWebSocketHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_WebSocketClient* client = ClientArg(info);
  if (!client || !client->IsOpen()) return;
  Jx_XString type, text1, text2, data;
  int32_t number = 0;
  JxArgText(info, 1, type);
  JxArgInt32(info, 2, number);
  JxArgText(info, 3, text1);
  JxArgText(info, 4, text2);
  JxArgText(info, 5, data);
  client->Send(type, number, text1, text2, data);
}

const Jx_NativeFunctionRow kWebSocketFunctions[] = {
    {u"__createWebSocketHandle", CreateWebSocketHandle},
    {u"__desroyWebSocketHandle", DesroyWebSocketHandle},
    {u"__sendWebSocketHandle", SendWebSocketHandle},
};

}  // namespace

const Jx_NativeFunctionRow* JxWebSocketFunctionRows(int& count) {
  count = static_cast<int>(sizeof kWebSocketFunctions / sizeof kWebSocketFunctions[0]);
  return kWebSocketFunctions;
}

void InstallWebSocketFunctions(Jx_NativeFunctionList& functions) {
  Jx_WebSocketClient::SetEventPoster(PostEvent);
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.webSocketEvent = HandleEvent;
  Jx_WindowLinks::SetMessageLinks(links);
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxWebSocketFunctionRows(count);
  functions.Add(rows, count);
}
