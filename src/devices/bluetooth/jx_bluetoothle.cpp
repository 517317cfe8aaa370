/*
 * Turns JSON requests from script into Bluetooth LE calls and sends the outcomes back as window
 * messages. ExecDeviceAPI parses a request on the calling thread, freezes it together with its
 * sink and address, and posts it to the lane, where Run carries it out through the port functions
 * and the discovered services. The service slots and the held and connected flags are touched here
 * only by lane tasks and the final cleanup, so they take no lock; the two address strings are
 * shared between threads under m_AddressLock. Characteristic requests need a connect and then a
 * discoverServices before them, because a slot is empty until discovery fills it.
 */
#include "devices/jx_bluetoothle.h"

#include <jansson.h>

#include <cstring>
#include <condition_variable>
#include <memory>
#include <vector>

#include "devices/bluetooth/jx_bleevents.h"
#include "devices/bluetooth/jx_blelane.h"
#include "devices/bluetooth/jx_bluetoothleservice.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_bluetooth.h"
#include "sysutil/jx_systemutil_deviceapi.h"
#include "window/jx_window.h"
#include "window/jx_windowmessagelinks.h"

namespace {

// The position in this table is the slot number that indexes m_pServices, and only services listed
// here can be read, written or subscribed to.
const char* const kSlotUuids[Jx_BluetoothLE::kSlots] = {
    "00001800-0000-1000-8000-00805F9B34FB",  // Generic Access
    "00001801-0000-1000-8000-00805F9B34FB",  // Generic Attribute
    "00001803-0000-1000-8000-00805F9B34FB",  // Link Loss
    "6E400001-B5A3-F393-E0A9-E50E24DCCA9E",  // Nordic UART
    "00001802-0000-1000-8000-00805F9B34FB",  // Immediate Alert
    "00001804-0000-1000-8000-00805F9B34FB",  // Tx Power
};

// Exact, case-sensitive, as requests must name them.
int SlotOf(const std::string& uuid) {
  for (int i = 0; i < Jx_BluetoothLE::kSlots; ++i)
    if (uuid == kSlotUuids[i]) return i;
  return -1;
}

// A handle that no longer resolves to an object drops the request without an answer.
void RouteRequest(uint32_t objectHandle, const char16_t* text, int length) {
  Jx_ObjectPtrT<Jx_BluetoothLE> device(Jx_BluetoothLE::HandleMap().FromHandle(objectHandle));
  if (device) device->ExecDeviceAPI(text, length);
}

// Sends an event for an object known only by its id. Window 0 gives a null window, which Fire
// ignores, and the result is 0 either way.
int PostEvent(uint32_t window, const Jx_XString& objectId, const Jx_XString& name, const Jx_XString& json) {
  Jx_BleEventSink sink;
  sink.m_strObjectId = objectId.ToUtf8();
  sink.m_pWindow = window ? Jx_Window::WindowHandleMap().FromHandle(window) : nullptr;
  sink.Fire(Jx_XString(name).GetData(), json.ToUtf8());
  return 0;
}

// Without a current platform object the answer is no, and so it is for every bundle value but 1.
bool BridgeAllowed() {
  Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  return host && host->GetAppBundle() == 1;
}

void DeviceEvent(const Jx_XString& objectId, const Jx_XString& name, const Jx_XString& json) {
  Jx_SystemUtil::OnDeviceEvent(objectId, name, json);
}

}  // namespace

void Jx_BluetoothLE::InstallRoutes() {
  Jx_SystemUtil::SetDeviceRoutes(RouteRequest, PostEvent, BridgeAllowed);
  // Read, changed in one member and written back, so that links installed by others survive.
  Jx_WindowMessageLinks links = Jx_WindowLinks::GetMessageLinks();
  links.deviceEvent = DeviceEvent;
  Jx_WindowLinks::SetMessageLinks(links);
}

// Posts one event record to the window; a sink without a window is silent. Items 0, 1 and 5 carry
// the object id, the event name and the JSON.
void Jx_BleEventSink::Fire(const char16_t* name, const std::string& json) const {
  if (!m_pWindow) return;
  auto* record = new Jx_DeviceEventRecord;
  record->m_strItems[0] = Jx_XString::FromUtf8(m_strObjectId);
  record->m_strItems[1] = Jx_XString(name);
  record->m_strItems[5] = Jx_XString::FromUtf8(json);
  Jx_WndMsgParam p1, p2;
  p1.SetValue(reinterpret_cast<intptr_t>(record));
  p2.SetValue(0);
  // A non-zero result means that the message was not taken, so the record is still owned here.
  // After a 0 it must not be touched again.
  if (m_pWindow->PostWindowMessage(1808, p1, p2, nullptr) != 0) delete record;
}

// One request as the script thread read it.
struct Jx_BluetoothLE::Request {
  // Everything the worker needs is copied in here, so that Run does not read members which a later
  // request may be changing on the script thread.
  std::string method;
  Jx_BleEventSink sink;
  std::string address;
  bool hasService = false;
  std::string service;
  // Absent members are absent, not empty.
  std::unique_ptr<std::string> characteristic, value, valueType;
};

Jx_BluetoothLE::Jx_BluetoothLE() : m_pLane(new Jx_BleLane) {}

// DropServices is handed to Stop as the last task, so the services are deleted after any running
// call has finished with them. The lane itself can go only once Stop has returned.
Jx_BluetoothLE::~Jx_BluetoothLE() {
  // A call in progress ends (at the latest when it times out); the requests
  // not begun are dropped.
  m_pLane->Stop([this] { DropServices(); });
  delete m_pLane;
}

Jx_ObjectHandleMapT<Jx_BluetoothLE>& Jx_BluetoothLE::HandleMap() {
  // Allocated and never deleted, so the map stays usable while other static objects are being
  // destroyed at exit.
  static auto* map = new Jx_ObjectHandleMapT<Jx_BluetoothLE>;
  return *map;
}

const char* Jx_BluetoothLE::SlotUuid(int slot) { return slot >= 0 && slot < kSlots ? kSlotUuids[slot] : nullptr; }

// Takes a snapshot of the object id and window as they are now; a later change of either does not
// affect a sink already made.
Jx_BleEventSink Jx_BluetoothLE::Sink() const {
  Jx_BleEventSink sink;
  sink.m_strObjectId = m_strObjectId.ToUtf8();
  sink.m_pWindow = m_nWindowHandle ? Jx_Window::WindowHandleMap().FromHandle(static_cast<uint32_t>(m_nWindowHandle))
                                   : nullptr;
  return sink;
}

// Services go before the release, because their destructors may still unsubscribe through the
// port. Clearing the slots and both flags makes a second run harmless, and m_bHeld pairs one
// release with one acquire.
void Jx_BluetoothLE::DropServices() {
  for (Jx_BluetoothLEService*& s : m_pServices) {
    delete s;
    s = nullptr;
  }
  if (m_bHeld) JxPortBleRelease();
  m_bHeld = false;
  m_bConnected = false;
}

// Queued rather than done at once, so requests accepted earlier finish while their services still
// exist. A refused post needs no handling: the lane refuses only once stopped, and the stop does
// the same cleanup.
void Jx_BluetoothLE::OnDestroy() {
  m_pLane->Post([this] { DropServices(); });
}

// Text that is not JSON, or has no string "method", is dropped without an event. The remaining
// members are optional. Object state is updated first and the request is filled from it
// afterwards, so the order of the steps below matters.
void Jx_BluetoothLE::ExecDeviceAPI(const char16_t* text, int length) {
  if (!text || length < 0) return;
  const std::string utf8 = Jx_XString(text, length).ToUtf8();
  json_t* root = json_loadb(utf8.data(), utf8.size(), JSON_DECODE_ANY, nullptr);
  if (!root) return;
  const json_t* method = json_object_get(root, "method");
  if (!json_is_string(method)) {
    json_decref(root);
    return;
  }
  auto request = std::make_shared<Request>();
  request->method = json_string_value(method);
  const json_t* id = json_object_get(root, "id");
  // Once a non-zero id is held, later ids are ignored, which keeps the number from being appended
  // twice: a prefix "ble" with id 7 becomes "ble7" and stays so.
  if (m_nObjectId == 0 && json_is_integer(id)) {
    m_nObjectId = static_cast<int>(json_integer_value(id));
    m_strObjectId = Jx_XString::FromUtf8(m_strObjectId.ToUtf8() + std::to_string(m_nObjectId));
  }
  const json_t* window = json_object_get(root, "windowhandle");
  // A request without a window handle keeps using the one from an earlier request.
  if (json_is_integer(window)) m_nWindowHandle = static_cast<int>(json_integer_value(window));
  const json_t* params = json_object_get(root, "params");
  // Gives null for a missing member, for one that is not a string, and for all names when "params"
  // is not an object.
  auto text_of = [params](const char* name) -> std::unique_ptr<std::string> {
    const json_t* v = json_is_object(params) ? json_object_get(params, name) : nullptr;
    return json_is_string(v) ? std::make_unique<std::string>(json_string_value(v), json_string_length(v)) : nullptr;
  };
  // Remembered across requests, so a connect or disconnect that names no address uses the last one
  // given.
  if (auto address = text_of("device_address")) {
    Jx_MutexLock lock(m_AddressLock);
    m_strAddress = *address;
  }
  if (auto service = text_of("service_uuid")) {
    request->hasService = true;
    request->service = *service;
  }
  request->characteristic = text_of("characteristic_uuid");
  request->value = text_of("value");
  request->valueType = text_of("valuetype");
  // Frees the strings that jansson owns, which is possible only now that all members needed have
  // been copied.
  json_decref(root);

  // Made after the id and window updates above, so that even the first request answers to the
  // right object.
  request->sink = Sink();
  {
    Jx_MutexLock lock(m_AddressLock);
    request->address = m_strAddress;
  }
  if (request->method == "destroy") {
    OnDestroy();
    return;
  }
  // Request holds unique_ptr members and cannot be copied, while std::function needs a copyable
  // callable; sharing the request solves that and keeps it alive until the task is gone.
  m_pLane->Post([this, request] { Run(*request); });
}

// Runs on the lane, one request at a time. A method name that matches no branch does nothing and
// fires nothing.
void Jx_BluetoothLE::Run(const Request& r) {
  const Jx_BleEventSink& sink = r.sink;
  if (r.method == "scanStart") {
    std::vector<Jx_PortBleDevice> devices;
    std::string error;
    // The list is fetched before the first event, so a failed listing fires neither 10 nor 11, and
    // results always stand between the two.
    if (JxPortBleListDevices(devices, error) != JX_PORT_BLE_OK) return;
    sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(10));
    for (const Jx_PortBleDevice& d : devices)
      sink.Fire(u"_onscanresult", Jx_BleEvents::ScanResult(d.name, d.address));
    sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(11));
  } else if (r.method == "scanStop") {
    // scanStart delivers its whole list within one task, so by the time this task runs there is
    // nothing left to stop.
    sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(20));
  } else if (r.method == "connect") {
    Connect(sink, r.address);
  } else if (r.method == "discoverServices") {
    Discover(sink, r.address);
  } else if (r.method == "disconnect") {
    Disconnect(sink, r.address);
  } else if (r.method == "subscribe" || r.method == "unsubscribe" || r.method == "writeCharacteristic" ||
             r.method == "readCharacteristic") {
    // Nothing reaches the device before a connect succeeded.
    const int slot = r.hasService ? SlotOf(r.service) : -1;
    // Null for a missing or unlisted service, before a connect, and for a listed service that
    // discovery has not found; the request then ends silently.
    Jx_BluetoothLEService* service = slot >= 0 && m_bConnected ? m_pServices[slot] : nullptr;
    if (!service) return;
    const char* characteristic = r.characteristic ? r.characteristic->c_str() : nullptr;
    if (r.method == "subscribe")
      service->method_subscribe(characteristic);
    else if (r.method == "unsubscribe")
      service->method_unsubscribe();
    else if (r.method == "writeCharacteristic")
      service->method_writecharacteristics(characteristic, r.value ? r.value->c_str() : nullptr,
                                           r.valueType ? r.valueType->c_str() : nullptr);
    else
      service->method_readCharacteristic(characteristic);
  }
}

int Jx_BluetoothLE::Connect(const Jx_BleEventSink& sink, const std::string& address) {
  // Acquired on the first connect only and kept over later ones, until DropServices releases it.
  if (!m_bHeld) {
    if (JxPortBleAcquire() != 0) {
      sink.Fire(u"_onerror", Jx_BleEvents::NotSupported());
      return -1;
    }
    m_bHeld = true;
  }
  // With no address the port is not asked to connect, and the success event below still follows.
  if (!address.empty()) {
    std::string error;
    const int rc = JxPortBleConnect(address, error);
    if (rc != JX_PORT_BLE_OK && rc != JX_PORT_BLE_NO_DEVICE) {
      sink.Fire(u"_onerror", Jx_BleEvents::Error(error));
      return rc == JX_PORT_BLE_NO_SERVICE ? -1 : 0;
    }
    // Kept apart from m_strAddress, which a later request may change; method_isConnected asks
    // about this one. It is not updated when the port reports no device.
    if (rc == JX_PORT_BLE_OK) {
      Jx_MutexLock lock(m_AddressLock);
      m_strConnectedAddress = address;
    }
  }
  m_bConnected = true;
  sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(30));
  return 0;
}

// Replaces the service object of each listed slot, then reports every service found, listed or
// not. A service outside the table gets its event only.
void Jx_BluetoothLE::Discover(const Jx_BleEventSink& sink, const std::string& address) {
  if (!m_bConnected) return;
  std::vector<Jx_PortBleService> services;
  std::string error;
  const int rc = JxPortBleListServices(address, services, error);
  if (rc == JX_PORT_BLE_NO_DEVICE) return;
  if (rc != JX_PORT_BLE_OK) {
    sink.Fire(u"_onerror", Jx_BleEvents::Error(error));
    return;
  }
  for (const Jx_PortBleService& s : services) {
    const int slot = SlotOf(s.uuid);
    if (slot >= 0) {
      // The old service goes first, its subscription before it.
      delete m_pServices[slot];
      // Cleared before the new object is built, so the slot never holds a freed pointer should the
      // construction throw.
      m_pServices[slot] = nullptr;
      m_pServices[slot] = new Jx_BluetoothLEService(s, sink);
    }
    sink.Fire(u"_onsuccess", Jx_BleEvents::ServiceFound(s.uuid));
  }
}

// Subscriptions end first, while the device can still be reached. A service that had one fires its
// own event, so those come before the 40.
void Jx_BluetoothLE::Disconnect(const Jx_BleEventSink& sink, const std::string& address) {
  for (Jx_BluetoothLEService* s : m_pServices)
    if (s) s->method_unsubscribe();
  if (m_bConnected && !address.empty()) {
    std::string error;
    JxPortBleDisconnect(address, error);  // not connected is as good
  }
  sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(40));
}

// These five only return fixed answers; scanning, discovery and disconnecting are done in Run for
// requests that arrive through ExecDeviceAPI.
int Jx_BluetoothLE::method_scanStart() { return 1; }
int Jx_BluetoothLE::method_scanStop() { return 1; }
int Jx_BluetoothLE::method_disconnect() { return 0; }
int Jx_BluetoothLE::method_discoverServices() { return 0; }
int Jx_BluetoothLE::method_close() { return 0; }

namespace {

// The answer of a task on the worker; -1 when the task was dropped.
struct Answer {
  Jx_Mutex m_Lock;
  std::condition_variable cv;
  bool done JX_GUARDED_BY(m_Lock) = false;
  int result JX_GUARDED_BY(m_Lock) = -1;
  // The first value stays and later calls change nothing. The flag changes under the lock, so a
  // waiter cannot miss the wake-up between its test and its wait.
  void Set(int value) {
    Jx_MutexLock lock(m_Lock);
    if (!done) result = value;
    done = true;
    cv.notify_all();
  }
};

// Sets -1 when its task is dropped without running.
struct AnswerGuard {
  std::shared_ptr<Answer> answer;
  ~AnswerGuard() {
    if (answer) answer->Set(-1);
  }
};

}  // namespace

int Jx_BluetoothLE::method_connect() {
  // Runs in request order with the object's other work; the caller (not the
  // script thread) waits. Its answer is the caller's result: no device event.
  auto answer = std::make_shared<Answer>();
  std::string address;
  {
    // Copied at the time of the call, so the task uses this address even if a later request sets
    // another before it runs.
    Jx_MutexLock lock(m_AddressLock);
    address = m_strAddress;
  }
  auto guard = std::make_shared<AnswerGuard>(AnswerGuard{answer});
  if (!m_pLane->Post([this, guard, address] { guard->answer->Set(Connect(Jx_BleEventSink(), address)); })) return -1;
  guard.reset();
  Jx_MutexLock lock(answer->m_Lock);
  while (!answer->done) lock.Wait(answer->cv);
  return answer->result;
}

// The result is inverted: 0 means connected and 1 means not connected, including when no connect
// has succeeded or the port call fails. The port is asked on the caller's thread, outside the
// lane's order.
int Jx_BluetoothLE::method_isConnected() {
  int connected = 0;
  std::string error, address;
  {
    Jx_MutexLock lock(m_AddressLock);
    address = m_strConnectedAddress;
  }
  if (address.empty() || JxPortBleIsConnected(address, connected, error) != JX_PORT_BLE_OK) return 1;
  return connected ? 0 : 1;
}
