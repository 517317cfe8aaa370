/*
 * Carries device requests from script to their handler and brings the answers back as script
 * events. ExecDeviceAPI sends a request either to the installed Bluetooth LE route or to the
 * bridge library, which it opens on first need. Bridge answers enter through ResultDeviceAPI, are
 * matched to an event name and handed to the installed poster; OnDeviceEvent later calls the
 * script function kept by SetCallback. SetDeviceRoutes has to run first, since without its
 * pointers the bridge stays closed and routed requests and events are dropped.
 */
#include "sysutil/jx_systemutil_deviceapi.h"

#include <jansson.h>

#include <string>

#include <strings.h>

#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "basic/jx_scriptutil.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_module.h"

namespace {

Jx_SystemUtil::BluetoothLERoute g_route = nullptr;
// Read on whichever thread a result arrives, without a lock, so it must be in place before the
// bridge is opened.
Jx_SystemUtil::DeviceEventPoster g_poster = nullptr;
bool (*g_bridgeAllowed)() = nullptr;

// The open bridge; script thread.
using ResultProc = int (*)(const char16_t*);
using BridgeEntry = void (*)(const char16_t*, ResultProc, uint8_t);
JX_HMODULE g_bridge = nullptr;
BridgeEntry g_entry = nullptr;

// ExecDeviceAPI tests this text like any other command, so its "method" member must keep this
// exact spelling without blanks to be passed on.
constexpr const char16_t* kShutdown = u"{\"id\":0000, \"div\":\"System\", \"method\":\"exitApplication\", \"params\":\"\"}";

// Null matches nothing, not even null. This lets missing JSON members and the empty second method
// slots of the table go through without separate tests.
bool Same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The event name of a result, or null.
const char16_t* EventName(const char* div, const char* method, const char* eventId) {
  // ids and names run in parallel: position 0 is the success event and position 1 the error event.
  struct Row {
    const char* div;
    const char* methods[2];
    const char* ids[2];
    const char16_t* names[2];
  };
  static const Row kRows[] = {
      {"Acceleration", {"getCurrentAcceleration", "watchStart"}, {"onrecvsuccess", "onrecverror"},
       {u"_onrecvsuccess", u"_onrecverror"}},
      {"Camera", {"takePicture", nullptr}, {"oncapture", "onerror"}, {u"_oncapture", u"_onerror"}},
      {"Geolocation", {"getCurrentPosition", "watchStart"}, {"onrecvsuccess", "onrecverror"},
       {u"_onrecvsuccess", u"_onrecverror"}},
      {"Network", {"isReachable", "watchStart"}, {"onrecvsuccess", "onrecverror"},
       {u"_onrecvsuccess", u"_onrecverror"}},
      {"Sms", {"deleteMessage", nullptr}, {"ondeletemessage", "onerror"}, {u"_ondeletemessage", u"_onerror"}},
      {"Sms", {"readMessageList", nullptr}, {"onreadmessagelist", "onerror"}, {u"_onreadmessagelist", u"_onerror"}},
      {"Sms", {"recvStart", nullptr}, {"onrecvmessage", "onerror"}, {u"_onrecvmessage", u"_onerror"}},
  };
  // Area and method must both match before the event id is compared. "Camera", "takePicture" and
  // "oncapture" give "_oncapture"; the same id under "Sms" gives null.
  for (const Row& row : kRows) {
    if (!Same(div, row.div) || !(Same(method, row.methods[0]) || Same(method, row.methods[1]))) continue;
    for (int i = 0; i < 2; ++i)
      if (Same(eventId, row.ids[i])) return row.names[i];
  }
  return nullptr;
}

// Script thread only. Never destroyed: the engine may be gone at exit.
struct Kept {
  // These are strong handles: the script objects stay alive until the handle is replaced or reset.
  v8::Global<v8::Value> receiver, function, second, system, drovana;
};
Kept& K() {
  static Kept* kept = new Kept;
  return *kept;
}

void Keep(v8::Global<v8::Value>& kept, v8::Local<v8::Value> value) {
  // The old handle is dropped before the test, so an empty value clears the slot instead of
  // leaving the previous object in it.
  kept.Reset();
  if (!value.IsEmpty()) kept.Reset(v8::Isolate::GetCurrent(), value);
}

// The member text "name":"value" exactly as it stands (no white space).
bool Has(const std::u16string_view command, const char16_t* member) {
  return command.find(member) != std::u16string_view::npos;
}

}  // namespace

void Jx_SystemUtil::SetDeviceRoutes(BluetoothLERoute route, DeviceEventPoster poster, bool (*bridgeAllowed)()) {
  g_route = route;
  g_poster = poster;
  g_bridgeAllowed = bridgeAllowed;
}

int Jx_SystemUtil::OpenDeviceAPI() {
  JxDebugMsg(u"<<Jx_SystemUtil::OpenDeviceAPI[]>>\n");
  // Asked on each call, before anything is loaded, so a missing or refusing check keeps the
  // library out.
  if (!g_bridgeAllowed || !g_bridgeAllowed()) return 0;
  if (!g_bridge) {
    Jx_XString folder;
    if (JxPortGetExecutableFolder(folder) != 0) return 0;
    for (const char16_t* name : {u"libdrovanaUWPBridge.so", u"drovanaUWPBridge.so"}) {
      const Jx_XString path = Jx_Path::Join(folder, name);
      // The first file that both exists and loads wins; one that exists but does not load lets the
      // loop try the second name.
      if (Jx_Dir::IsExist(path) && (g_bridge = JxPortLoadModule(path)) != nullptr) break;
    }
    if (!g_bridge) return 0;
  }
  // Looked up again on each call. If the export is missing, g_bridge stays set, and the next call
  // skips the folder search and only repeats this lookup.
  g_entry = reinterpret_cast<BridgeEntry>(JxPortGetProcAddress(g_bridge, "DrovanaUWPFunction"));
  return g_entry ? 1 : 0;
}

int Jx_SystemUtil::CloseDeviceAPI() {
  if (g_bridge) {
    // Must come before the pointers are cleared, because ExecDeviceAPI needs g_entry to deliver
    // the command.
    ExecDeviceAPI(Jx_XString(kShutdown));
    // The library stays loaded: its threads may still answer.
    g_entry = nullptr;
    g_bridge = nullptr;
  }
  return 1;
}

int Jx_SystemUtil::ResultDeviceAPI(const char16_t* text) {
  if (!text) return 0;
  const std::string utf8 = Jx_XString(text).ToUtf8();
  json_t* root = json_loads(utf8.c_str(), 0, nullptr);
  // Parsing failure gives a null root, which jansson's type test and json_decref both accept, so
  // bad JSON and non-object JSON share this exit.
  if (!json_is_object(root)) {
    json_decref(root);
    return 0;
  }
  // The values fetched here are borrowed from root, and div, method and eventId point into its
  // strings. They stay valid only until the json_decref at the end.
  const json_t* id = json_object_get(root, "id");
  const json_t* window = json_object_get(root, "windowhandle");
  const json_t* params = json_object_get(root, "params");
  const char* div = json_string_value(json_object_get(root, "div"));
  const char* method = json_string_value(json_object_get(root, "method"));
  const char* eventId = json_is_object(params) ? json_string_value(json_object_get(params, "eventid")) : nullptr;
  const char16_t* name = EventName(div, method, eventId);
  // An object with an unknown combination raises no event but still returns 1.
  if (name) {
    char* data = json_dumps(params, JSON_COMPACT | JSON_PRESERVE_ORDER);
    // A missing or non-integer id becomes an empty text, and a missing window becomes 0; the event
    // is still sent.
    const std::string objectId = json_is_integer(id) ? std::to_string(json_integer_value(id)) : std::string();
    const uint32_t number = json_is_integer(window) ? static_cast<uint32_t>(json_integer_value(window)) : 0;
    FireDeviceEvent(Jx_XString::FromUtf8(objectId), number, Jx_XString(name), Jx_XString::FromUtf8(data ? data : ""));
    // json_dumps hands over a malloc'd text that the caller frees; free also accepts the null of a
    // failed dump.
    free(data);
  }
  json_decref(root);
  return 1;
}

int Jx_SystemUtil::ExecDeviceAPI(const Jx_XString& command) {
  const std::u16string_view text = command.View();
  JxDebugMsg(u"<<Jx_SystemUtil::ExecDeviceAPI[command=%s]>>\n", command.GetData());
  // The route is chosen by plain text search, so members must be written without blanks around the
  // colon: "method": "takePicture" with a blank would not be recognised further down.
  if (!Has(text, u"\"windows_platform\":\"WIN32\"")) {
    if (!g_entry && OpenDeviceAPI() == 0) return 0;
    // Answered as handled without calling the bridge, though only once the bridge could be opened.
    if (Has(text, u"\"method\":\"constructor\"") || Has(text, u"\"method\":\"destroy\"")) return 1;
    const bool picture = Has(text, u"\"method\":\"takePicture\"");
    if (!picture && !Has(text, u"\"method\":\"getCurrentPosition\"") && !Has(text, u"\"method\":\"isReachable\"") &&
        !Has(text, u"\"method\":\"exitApplication\""))
      return 0;
    // A zero-terminated copy for the bridge, the runtime's again after the call.
    const std::u16string copy(text);
    if (g_entry) g_entry(copy.c_str(), ResultDeviceAPI, picture ? 0 : 1);
    return 1;
  }
  // For "WIN32" requests, other areas and the constructor count as handled with nothing sent.
  if (!Has(text, u"\"div\":\"BluetoothLE\"") || Has(text, u"\"method\":\"constructor\"")) return 1;
  const std::string utf8 = command.ToUtf8();
  json_t* root = json_loadb(utf8.data(), utf8.size(), 0, nullptr);
  if (!root) return 0;
  const json_t* handle = json_object_get(root, "objecthandle");
  // The range test comes before the narrowing to 32 bits; otherwise 4294967297 would turn into
  // handle 1 and reach the wrong object.
  const bool known = json_is_integer(handle) && json_integer_value(handle) > 0 &&
                     json_integer_value(handle) <= static_cast<json_int_t>(UINT32_MAX);
  const uint32_t number = known ? static_cast<uint32_t>(json_integer_value(handle)) : 0;
  json_decref(root);
  // The route gets a view into command with its length, valid while command lives. A handle that
  // fails the test is skipped and the result is still 1.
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
  // Tested before any handle is created, so an event arriving before SetCallback or after
  // ResetDeviceCallbacks ends in -1.
  if (!isolate || K().function.IsEmpty()) return -1;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> function = K().function.Get(isolate);
  if (!function->IsFunction()) return -1;
  v8::Local<v8::Context> context;
  // The call comes from a window message, so the function's own creation context is entered rather
  // than relying on one being current.
  if (!function.As<v8::Function>()->GetCreationContext().ToLocal(&context)) return -1;
  v8::Context::Scope contextScope(context);
  v8::Local<v8::Value> argv[3] = {objectId.ToV8String(isolate), name.ToV8String(isolate), json.ToV8String(isolate)};
  // Without a kept receiver an empty handle is passed on to CallFunction.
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
