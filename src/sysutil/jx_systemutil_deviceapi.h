// The device-API bridge: device requests from script (JSON texts) and the
// device events that answer them. Requests for the in-process Bluetooth LE
// objects go to the route the device services install; the others go to
// the outside bridge library "drovanaUWPBridge" (libdrovanaUWPBridge.so in
// the runtime's own folder, nowhere else), opened only when the host's
// app-bundle flag is set. Every event reaches script through message 1808
// and the device callback that script gave.
//
// The bridge library exports
//   extern "C" void DrovanaUWPFunction(const char16_t* command,
//                                      int (*result)(const char16_t* json), uint8_t flag);
// `command` is the runtime's and is valid only during the call; `result`
// may be called from any thread, with a zero-terminated UTF-16 JSON text.
#ifndef JX_SYSTEMUTIL_DEVICEAPI_H
#define JX_SYSTEMUTIL_DEVICEAPI_H

#include <v8.h>

#include <cstdint>

#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

// Runs a request on the script thread: a "WIN32" Bluetooth LE request goes
// to the device object its integer "objecthandle" names (a text that is
// not JSON gives 0; an unknown number reaches nothing); other requests go to
// the bridge. 1 when handled or passed on, 0 when not.
int ExecDeviceAPI(const Jx_XString& command);
// 1 when the bridge's entry point is available; script thread.
int OpenDeviceAPI();
// Passes the shut-down command to an open bridge and forgets it. 1.
int CloseDeviceAPI();
// A result of the bridge (any thread): 1 when it is a JSON object, else 0;
// the known area, operation and event id raise a device event.
int ResultDeviceAPI(const char16_t* json);

// Posts a device event to the script window `window` (a window handle);
// dropped when it names no window. Any thread. 0.
int FireDeviceEvent(const Jx_XString& objectId, uint32_t window, const Jx_XString& name, const Jx_XString& json);

// On the window's thread: calls the device function with the receiver and
// the three texts. 0 when it ran, -1 otherwise (none kept, or it threw).
int OnDeviceEvent(const Jx_XString& objectId, const Jx_XString& name, const Jx_XString& json);

// Replace the kept script handles (an empty value clears its handle).
void SetCallback(v8::Local<v8::Value> receiver, v8::Local<v8::Value> function, v8::Local<v8::Value> second);
void SetSystemObj(v8::Local<v8::Value> object);
void SetDrovanaObj(v8::Local<v8::Value> object);
// Drops every kept handle (before the engine goes).
void ResetDeviceCallbacks();

// Installed by the device services at start-up.
using BluetoothLERoute = void (*)(uint32_t objectHandle, const char16_t* text, int length);
using DeviceEventPoster = int (*)(uint32_t window, const Jx_XString& objectId, const Jx_XString& name,
                                  const Jx_XString& json);
// `bridgeAllowed`: whether the current script context's host has its
// app-bundle flag set.
void SetDeviceRoutes(BluetoothLERoute route, DeviceEventPoster poster, bool (*bridgeAllowed)());

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_DEVICEAPI_H
