// One GATT service of the device a Bluetooth LE device object has chosen:
// made by discovery, it reads the descriptors of its characteristics and
// serves reads, writes and notifications of them. Its events go to the
// device object's sink as it was at discovery. Runs on the device object's
// worker thread; notifications arrive on the Bluetooth layer's thread.
#ifndef JX_BLUETOOTHLESERVICE_H
#define JX_BLUETOOTHLESERVICE_H

#include <cstdint>
#include <string>

#include "devices/jx_bluetoothle.h"
#include "port/jx_port_bluetooth.h"

class Jx_BluetoothLEService {
 public:
  // The descriptor pass: every descriptor is read; failures are error
  // events. (The Bluetooth service writes the client configuration itself
  // when a subscription starts.)
  Jx_BluetoothLEService(const Jx_PortBleService& service, const Jx_BleEventSink& sink);
  // Removes the subscription first: no notification runs after this.
  ~Jx_BluetoothLEService();
  Jx_BluetoothLEService(const Jx_BluetoothLEService&) = delete;
  Jx_BluetoothLEService& operator=(const Jx_BluetoothLEService&) = delete;

  // Each gives 0; UUIDs and values are UTF-8, null when absent.
  int method_readCharacteristic(const char* uuid);
  // "integer": "size:byte,byte …" (at most 12 bytes; further pieces are
  // ignored); anything else: the first 8 bytes of the text, zero-filled.
  // Without a value nothing is written.
  int method_writecharacteristics(const char* uuid, const char* value, const char* type);
  int method_subscribe(const char* uuid);
  int method_unsubscribe();

  // The characteristic whose UUID the GUID text names (any case), or null.
  const Jx_PortBleCharacteristic* FindCharacteristic(const char* uuid) const;
  void FireErrorEvent(const std::string& text) const;

  const std::string& GetUuid() const { return m_Service.uuid; }

  // The bytes a write of `value` as `type` sends.
  static std::string WriteBytes(const char* value, const char* type);

 private:
  Jx_PortBleService m_Service;
  Jx_BleEventSink m_Sink;
  uint64_t m_nSubscription = 0;  // 0: none
};

#endif  // JX_BLUETOOTHLESERVICE_H
