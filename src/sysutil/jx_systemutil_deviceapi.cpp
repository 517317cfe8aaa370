#include "sysutil/jx_systemutil_deviceapi.h"

#include <jansson.h>

#include <string>

#include "basic/jx_scriptutil.h"

namespace {

Jx_SystemUtil::BluetoothLERoute g_route = nullptr;
Jx_SystemUtil::DeviceEventPoster g_poster = nullptr;

// Script thread only. Never destroyed: the engine may be gone at exit.
struct Kept {
  v8::Global<v8::Value> receiver, function, second, system, drovana;
};
Kept& K() {
  static Kept* kept = new Kept;
  return *kept;
}

void Keep(v8::Global<v8::Value>& kept, v8::Local<v8::Value> value) {
  kept.Reset();
  if (!value.IsEmpty()) kept.Reset(v8::Isolate::GetCurrent(), value);
}

// The member text "name":"value" exactly as it stands (no white space).
bool Has(const std::u16string_view command, const char16_t* member) {
  return command.find(member) != std::u16string_view::npos;
}

}  // namespace

void Jx_SystemUtil::SetDeviceRoutes(BluetoothLERoute route, DeviceEventPoster poster) {
  g_route = route;
  g_poster = poster;
}

int Jx_SystemUtil::ExecDeviceAPI(const Jx_XString& command) {
  const std::u16string_view text = command.View();
  if (!Has(text, u"\"windows_platform\":\"WIN32\"")) {
    // The outside device bridge is not part of this runtime's build.
    return 0;
  }
  if (!Has(text, u"\"div\":\"BluetoothLE\"") || Has(text, u"\"method\":\"constructor\"")) return 1;
  const std::string utf8 = command.ToUtf8();
  json_t* root = json_loadb(utf8.data(), utf8.size(), 0, nullptr);
  if (!root) return 0;
  const json_t* handle = json_object_get(root, "objecthandle");
  const bool known = json_is_integer(handle) && json_integer_value(handle) > 0 &&
                     json_integer_value(handle) <= static_cast<json_int_t>(UINT32_MAX);
  const uint32_t number = known ? static_cast<uint32_t>(json_integer_value(handle)) : 0;
  json_decref(root);
  if (known && g_route) g_route(number, text.data(), static_cast<int>(text.size()));
  return 1;
}

int Jx_SystemUtil::FireDeviceEvent(const Jx_XString& objectId, uint32_t window, const Jx_XString& name,
                                   const Jx_XString& json) {
  if (g_poster) g_poster(window, objectId, name, json);
  return 0;
}

int Jx_SystemUtil::OnDeviceEvent(const Jx_XString& objectId, const Jx_XString& name, const Jx_XString& json) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || K().function.IsEmpty()) return -1;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = K().function.Get(isolate);
  if (!function->IsFunction()) return -1;
  v8::Local<v8::Context> context;
  if (!function.As<v8::Function>()->GetCreationContext().ToLocal(&context)) return -1;
  v8::Context::Scope contextScope(context);
  v8::Local<v8::Value> argv[3] = {objectId.ToV8String(isolate), name.ToV8String(isolate), json.ToV8String(isolate)};
  v8::Local<v8::Value> receiver = K().receiver.IsEmpty() ? v8::Local<v8::Value>() : K().receiver.Get(isolate);
  return Jx_ScriptUtil::CallFunction(function, receiver, 3, argv) == JX_SCRIPT_OK ? 0 : -1;
}

void Jx_SystemUtil::SetCallback(v8::Local<v8::Value> receiver, v8::Local<v8::Value> function,
                                v8::Local<v8::Value> second) {
  Keep(K().receiver, receiver);
  Keep(K().function, function);
  Keep(K().second, second);
}

void Jx_SystemUtil::SetSystemObj(v8::Local<v8::Value> object) { Keep(K().system, object); }

void Jx_SystemUtil::SetDrovanaObj(v8::Local<v8::Value> object) { Keep(K().drovana, object); }

void Jx_SystemUtil::ResetDeviceCallbacks() {
  K().receiver.Reset();
  K().function.Reset();
  K().second.Reset();
  K().system.Reset();
  K().drovana.Reset();
}
