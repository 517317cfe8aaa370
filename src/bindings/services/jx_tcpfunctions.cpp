/*
 * Lets script create, open, read, write, close and destroy TCP client sockets. A create call
 * returns a wrapper object, which script passes back as argument 0 of the other calls, where
 * SocketArg turns it into the native socket again. Text is converted between script strings and
 * bytes with a code page that script may name. Failures are reported through the return value:
 * false, or an array that starts with false.
 */
#include "bindings/services/jx_tcpfunctions.h"

#include "basic/jx_astring.h"
#include "basic/jx_findcodepage.h"
#include "devices/jx_tcpclientsocketobject.h"
#include "host/jx_platformglobal.h"

namespace {

// Null stands for a missing or null argument and for a wrapper of some other native class, which
// the dynamic_cast rejects.
Jx_TCPClientSocketObject* SocketArg(const Jx_NativeCall& info) {
  if (info.Length() < 1 || info[0]->IsNull()) return nullptr;
  return dynamic_cast<Jx_TCPClientSocketObject*>(Jx_V8WrapObject::FromValue(info[0]));
}

// The code page named by argument `index` (read when there are more
// arguments than `index` and it is not undefined); 0, the system's, without
// a name.
unsigned CodePageArg(const Jx_NativeCall& info, int index) {
  // A failed conversion of the name also ends as 0.
  Jx_XString name;
  if (info.Length() <= index || info[index]->IsUndefined() || !JxArgText(info, index, name)) return 0;
  return jx_findcodepage(name);
}

}  // namespace

void JxCreateTCPClientSocket(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (info.Length() < 3 || !platform) return;
  auto* socket = new Jx_TCPClientSocketObject(platform);
  if (!socket) return;
  // The three script arguments go to Wrap unchanged. When it yields no object, the call answers
  // undefined.
  v8::Local<v8::Object> wrapper = Jx_DeviceServiceObject::Wrap(isolate, socket, info[0], info[1], info[2]);
  if (!wrapper.IsEmpty()) info.GetReturnValue().Set(wrapper);
}

void JxDestroyTCPClientSocket(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // The wrapper's own reference goes when the engine collects it; until
  // then it finds no socket.
  if (Jx_TCPClientSocketObject* socket = SocketArg(info)) {
    socket->Destroy();
    Jx_DeviceServiceObject::DetachWrapper(info[0]);
  }
}

void JxOpenTCPClientSocket(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // Set first, so that every early return below answers false.
  info.GetReturnValue().Set(false);
  Jx_TCPClientSocketObject* socket = SocketArg(info);
  Jx_XString host;
  // These values apply when script leaves the arguments out.
  int32_t port = 0, timeout = 10000;
  if (!socket || info.Length() < 2 || !JxArgText(info, 1, host)) return;
  if (info.Length() >= 3 && !JxArgInt32(info, 2, port)) return;
  if (info.Length() >= 4 && !JxArgInt32(info, 3, timeout)) return;
  int ok = 0;
  // Success needs both a return status of 0 and a nonzero ok.
  info.GetReturnValue().Set(socket->method_open(host, port, timeout, ok) == 0 && ok != 0);
}

void JxCloseTCPClientSocket(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_TCPClientSocketObject* socket = SocketArg(info);
  int ok = 0;
  // Without a socket ok stays 0 and the answer is false.
  if (socket) socket->method_close(ok);
  info.GetReturnValue().Set(ok != 0);
}

void JxReadTCPClientSocket(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> result = v8::Array::New(isolate, 2);
  info.GetReturnValue().Set(result);
  // Index 1 is left unset, so a failed read gives [false, undefined].
  if (result->Set(context, 0, v8::False(isolate)).IsNothing()) return;
  Jx_TCPClientSocketObject* socket = SocketArg(info);
  int32_t size = 0, option = 0;
  if (!socket || info.Length() < 3 || !JxArgInt32(info, 2, size)) return;
  const bool line = JxArgBool(info, 1);
  if (info.Length() >= 4 && !JxArgInt32(info, 3, option)) return;
  const unsigned codePage = CodePageArg(info, 4);
  Jx_Buffer bytes;
  int ok = 0;
  if (line)
    socket->method_readLine(bytes, size, option, ok);
  else
    socket->method_read(bytes, size, option, ok);
  if (!ok) return;
  if (result->Set(context, 0, v8::True(isolate)).IsNothing()) return;
  // A read that succeeds with no bytes gives [true, undefined], not an empty string.
  if (bytes.GetLength() > 0) {
    const Jx_XString text =
        Jx_XString::FromAStr(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength(), codePage);
    result->Set(context, 1, text.ToV8String(isolate)).FromMaybe(false);
  }
}

void JxWriteTCPClientSocket(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_TCPClientSocketObject* socket = SocketArg(info);
  Jx_XString text;
  if (!socket || info.Length() < 2 || !JxArgText(info, 1, text)) return;
  // The length sent is counted in converted bytes, which can differ from the number of characters.
  const Jx_AString bytes = Jx_AString::FromXStr(text, CodePageArg(info, 2));
  int ok = 0;
  socket->method_write(Jx_Buffer(bytes.GetData(), bytes.GetLength()), ok);
  info.GetReturnValue().Set(ok != 0);
}
