// Fuzzes what the push client makes of a message layout document and of a
// received frame's records. The first byte cuts the rest into a layout
// document, read after a fixed one, and a frame body (code, payload and
// trailer), split as the reader splits it and delivered to script
// callbacks as the owner window delivers it.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdint>
#include <memory>

#include "net/jx_pushobject.h"

// The engine keeps the bookkeeping of its heap where the leak checker
// does not look; none of what it reports there is this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libnode.so\n"; }

namespace {

const char kLayout[] =
    "<message_layout>"
    "<message id='NOTI'><f id='x' key='true'/><f id='y' check='1'/></message>"
    "<Svc type='QUOT' repeat='1'><f id='a' size='8'/><f id='b' key='1'/><f id='c'/></Svc>"
    "</message_layout>";

void Ignore(const v8::FunctionCallbackInfo<v8::Value>&) {}

// The engine, entered for good with one context.
v8::Isolate* Engine() {
  static v8::Isolate* isolate = [] {
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* made = v8::Isolate::New(params);
    made->Enter();
    v8::HandleScope scope(made);
    v8::Context::New(made)->Enter();
    return made;
  }();
  return isolate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  v8::Isolate* isolate = Engine();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const size_t cut = 1 + data[0] * (size - 1) / 255;

  Jx_ObjectPtrT<Jx_PushObject> client(new Jx_PushObject(nullptr));
  client->SetAsync(0);  // nothing is queued: no worker runs here
  v8::Local<v8::Function> callback = v8::Function::New(context, Ignore).ToLocalChecked();
  client->SetCallOnTelvo(callback);
  client->SetCallOnSuccess(callback);
  client->SetCallOnError(callback);
  client->SetCallOnKeepAlive(callback);
  if (!client->ParseLayout(Jx_Buffer(kLayout, sizeof kLayout - 1))) __builtin_trap();
  (void)client->ParseLayout(Jx_Buffer(data + 1, static_cast<int>(cut - 1)));

  Jx_ObjectPtrT<Jx_PushFrame> frame(new Jx_PushFrame);
  const int length = static_cast<int>(size - cut);
  if (Jx_PushConnection::SplitBody(data + cut, length, static_cast<uint32_t>(length), frame) == 0) {
    Jx_ObjectPtrT<Jx_PushMessage> message(new Jx_PushMessage);
    message->m_nType = Jx_PushConnection::MessageTypeOfCode(frame->m_Code);
    message->m_Payload = frame.Get();
    Jx_PushObject::OnPushFrames(client, message);
  }
  client->Shutdown();
  return 0;
}
