// The script's own HTTP requests: create a request object, start a
// request on it, abort its pending load and read the raw answer headers.
// The functions only read their arguments; the request object runs the
// load and its completion calls the script back on the UI thread.
#include "basic/jx_v8wrapobject.h"
#include "bindings/jx_installers.h"
#include "bindings/jx_nativeargs.h"
#include "bindings/services/jx_httpfunctions.h"
#include "host/jx_platformglobal.h"
#include "net/jx_httprequestobject.h"

namespace {

Jx_HttpRequestObject* RequestArg(const Jx_NativeCall& info, int index) {
  if (info.Length() <= index || info[index]->IsNull()) return nullptr;
  return dynamic_cast<Jx_HttpRequestObject*>(Jx_V8WrapObject::FromValue(info[index]));
}

// A new object of the host with `receiver` as the `this` of its callbacks.
Jx_HttpRequestObject* NewRequest(Jx_PlatformGlobal* platform, v8::Local<v8::Value> receiver) {
  auto* object = new Jx_HttpRequestObject;
  if (!object) return nullptr;
  object->SetPlatform(platform);
  object->SetTarget(receiver);
  return object;
}

void JxCreateHttpRequestHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().SetNull();
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  Jx_HttpRequestObject* object = NewRequest(platform, info[0]);
  if (!object) return;
  Jx_V8WrapObject::MakeWrapObjectToReturn(info, object);
  if (info.GetReturnValue().Get()->IsUndefined()) info.GetReturnValue().SetNull();
}

void JxRequestHttpRequestHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  Jx_ObjectPtrT<Jx_HttpRequestObject> object(RequestArg(info, 0));
  const bool made = !object;
  if (made) object = NewRequest(platform, info[0]);
  if (!object) return;
  Jx_XString method, url, headers, body;
  JxArgText(info, 1, method);
  JxArgText(info, 2, url);
  const int async = JxArgBool(info, 3) ? 1 : 0;
  // Arguments 4 and 5 are read by callers but carry nothing the load uses.
  JxArgText(info, 6, headers);
  JxArgText(info, 7, body);
  object->SetCompletionCallback(info[8]);
  object->SetReadyStateCallback(info[9]);
  const uint32_t id = object->method_request(method, url, async, body, object->GetTarget(), info[8], headers);
  if (made && id != 0) Jx_V8WrapObject::MakeWrapObjectToReturn(info, object);
  if (info.GetReturnValue().Get()->IsUndefined()) info.GetReturnValue().SetNull();
}

// True only when the object's own pending load was found and cancelled.
void JxAbortHttpRequestHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_HttpRequestObject* object = RequestArg(info, 0);
  int cancelled = 0;
  if (object) object->method_abort(cancelled);
  info.GetReturnValue().Set(cancelled != 0);
}

void JxGetAllResponseHeaderHttpRequestHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().SetNull();
  Jx_HttpRequestObject* object = RequestArg(info, 0);
  Jx_XString text;
  int flag = 0;
  if (object && object->method_getResponseHeader(text, flag) == 0 && flag)
    info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

const Jx_NativeFunctionRow kHttpFunctions[] = {
    {u"__createHttpRequestHandle", JxCreateHttpRequestHandle},
    {u"__requestHttpRequestHandle", JxRequestHttpRequestHandle},
    {u"__abortHttpRequestHandle", JxAbortHttpRequestHandle},
    {u"__getAllResponseHeaderHttpRequestHandle", JxGetAllResponseHeaderHttpRequestHandle},
};

}  // namespace

const Jx_NativeFunctionRow* JxHttpFunctionRows(int& count) {
  count = static_cast<int>(sizeof(kHttpFunctions) / sizeof(kHttpFunctions[0]));
  return kHttpFunctions;
}

void InstallHttpFunctions(Jx_NativeFunctionList& functions) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxHttpFunctionRows(count);
  functions.Add(rows, count);
}
