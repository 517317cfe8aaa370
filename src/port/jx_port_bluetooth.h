// Bluetooth LE: the devices, GATT services, characteristics and
// descriptors that the system's Bluetooth service (BlueZ, on the system
// bus) knows on its first adapter. The bus address comes from
// DBUS_SYSTEM_BUS_ADDRESS when set (tests point it at a private bus).
//
// Every call blocks the calling thread until the service answers, at most
// kJxPortBleTimeoutMs; callers keep these calls off the UI thread. All
// functions may be called from any thread. Results: 0 success; otherwise
// JX_PORT_BLE_NO_SERVICE (no Bluetooth service on the bus), or
// JX_PORT_BLE_FAILED with the service's own error text in `error`, or
// one of the codes below.
//
// Addresses are 12 upper-case hexadecimal digits without separators; UUIDs
// are the 36-character form in upper case.
#ifndef JX_PORT_BLUETOOTH_H
#define JX_PORT_BLUETOOTH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// JX_PORT_BLE_NO_DEVICE: the first adapter knows no device of the address;
// JX_PORT_BLE_TIMEOUT: unanswered within kJxPortBleTimeoutMs.
enum {
  JX_PORT_BLE_OK = 0,
  JX_PORT_BLE_NO_SERVICE = 1,
  JX_PORT_BLE_FAILED = 2,
  JX_PORT_BLE_NO_DEVICE = 3,
  JX_PORT_BLE_TIMEOUT = 4
};

constexpr int kJxPortBleTimeoutMs = 10000;

struct Jx_PortBleDevice {
  std::string name;     // the alias (or name); empty when it has none
  std::string address;  // 12 upper-case hex digits
};

enum : uint32_t {
  JX_PORT_BLE_READ = 1,
  JX_PORT_BLE_WRITE = 2,                 // write with response
  JX_PORT_BLE_WRITE_NO_RESPONSE = 4,     // write command
  JX_PORT_BLE_NOTIFY = 8,                // notify or indicate
};

struct Jx_PortBleCharacteristic {
  std::string uuid;
  std::string path;                 // names it in the calls below
  uint32_t flags = 0;               // JX_PORT_BLE_* bits
  std::vector<std::string> descriptors;  // descriptor paths, in handle order
};

struct Jx_PortBleService {
  std::string uuid;
  std::string path;
  std::vector<Jx_PortBleCharacteristic> characteristics;  // in handle order
};

// Holds the process-wide bus connection while any holder needs it. 0 when
// the Bluetooth service is on the bus (the hold is then taken), else
// JX_PORT_BLE_NO_SERVICE and nothing is held.
int JxPortBleAcquire();
// Drops one hold; the connection closes with the last.
void JxPortBleRelease();

// The devices of the first adapter, in object order. Needs no hold.
int JxPortBleListDevices(std::vector<Jx_PortBleDevice>& devices, std::string& error);
// Connects, disconnects or asks the device of `address`; a device that the
// service does not know fails with "Device not found". An already
// connected device connects successfully; `connected` is 1 or 0.
// An unknown address fails with JX_PORT_BLE_NO_DEVICE.
int JxPortBleConnect(const std::string& address, std::string& error);
int JxPortBleDisconnect(const std::string& address, std::string& error);
int JxPortBleIsConnected(const std::string& address, int& connected, std::string& error);
// The GATT services of the device, in handle order.
int JxPortBleListServices(const std::string& address, std::vector<Jx_PortBleService>& services, std::string& error);
// The value of a characteristic or descriptor, by path.
int JxPortBleReadValue(const std::string& path, std::string& value, std::string& error);
// Writes a characteristic: as a request (answered) when `request`, else as
// a command.
int JxPortBleWriteValue(const std::string& path, const std::string& value, bool request, std::string& error);

// Starts notifications of a characteristic; `onValue` runs on the layer's
// own thread with each value the device sends. `token` names the
// subscription.
using Jx_PortBleValueCallback = std::function<void(const std::string& value)>;
int JxPortBleSubscribe(const std::string& path, Jx_PortBleValueCallback onValue, uint64_t& token, std::string& error);
// Stops it. When this returns, `onValue` is not running and never runs
// again; the stop request's own failure is still reported. Never call it
// from inside `onValue`.
int JxPortBleUnsubscribe(uint64_t token, std::string& error);

#endif  // JX_PORT_BLUETOOTH_H
