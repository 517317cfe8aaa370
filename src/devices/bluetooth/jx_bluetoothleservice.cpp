/*
 * Carries out reads, writes and subscriptions on the characteristics of one Bluetooth LE service.
 * Each request looks its characteristic up by UUID, calls the port with the path found, and
 * reports through the sink given at construction. The result codes are 0 throughout, so the events
 * alone tell how a request ended. A non-zero m_nSubscription marks the one live subscription,
 * which the destructor ends if nobody did before.
 */
#include "devices/bluetooth/jx_bluetoothleservice.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "devices/bluetooth/jx_bleevents.h"
#include "window/jx_window.h"

namespace {

// Applies to the "integer" form only, both to the announced size and to the number of values read.
constexpr int kMaxWriteBytes = 12;

// The 36-character GUID form in upper case, or empty.
std::string GuidText(const char* text) {
  // Short forms such as "2a19" fail the length test. Upper-casing lets a request in lower case
  // match the stored UUID, which FindCharacteristic compares exactly.
  if (!text || std::strlen(text) != 36) return {};
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? out[i] != '-' : !std::isxdigit(static_cast<unsigned char>(out[i]))) return {};
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  }
  return out;
}

// An integer as the basic library's text reader takes it (base prefixes).
long ReadInteger(const std::string& piece) { return std::strtol(piece.c_str(), nullptr, 0); }

}  // namespace

// Reads every descriptor once. The values are not kept; only a failure shows, as an error event.
Jx_BluetoothLEService::Jx_BluetoothLEService(const Jx_PortBleService& service, const Jx_BleEventSink& sink)
    : m_Service(service), m_Sink(sink) {
  for (const Jx_PortBleCharacteristic& c : m_Service.characteristics) {
    for (const std::string& d : c.descriptors) {
      std::string value, error;
      if (JxPortBleReadValue(d, value, error) != JX_PORT_BLE_OK) FireErrorEvent(error);
    }
  }
}

// Ends the subscription without firing any event, unlike method_unsubscribe.
Jx_BluetoothLEService::~Jx_BluetoothLEService() {
  if (m_nSubscription) {
    std::string error;
    JxPortBleUnsubscribe(m_nSubscription, error);
  }
}

// The result points into m_Service, so it must not outlive this object. A null or malformed UUID
// gives null, like one that is not found.
const Jx_PortBleCharacteristic* Jx_BluetoothLEService::FindCharacteristic(const char* uuid) const {
  const std::string wanted = GuidText(uuid);
  if (wanted.empty()) return nullptr;
  for (const Jx_PortBleCharacteristic& c : m_Service.characteristics)
    if (c.uuid == wanted) return &c;
  return nullptr;
}

void Jx_BluetoothLEService::FireErrorEvent(const std::string& text) const {
  m_Sink.Fire(u"_onerror", Jx_BleEvents::Error(text));
}

int Jx_BluetoothLEService::method_readCharacteristic(const char* uuid) {
  const Jx_PortBleCharacteristic* c = FindCharacteristic(uuid);
  // An unknown characteristic, or one that does not offer reading, ends without an event.
  if (!c || !(c->flags & JX_PORT_BLE_READ)) return 0;
  std::string value, error;
  const int rc = JxPortBleReadValue(c->path, value, error);
  if (rc == JX_PORT_BLE_OK)
    m_Sink.Fire(u"_onsuccess", Jx_BleEvents::ValueRead(m_Service.uuid, value));
  else if (rc == JX_PORT_BLE_TIMEOUT)
    FireErrorEvent(error);  // a read the device never answers still ends
  return 0;
}

// Makes the bytes to write; `value` must not be null. Any type but "integer" gives exactly 8
// bytes, cut or padded with zeros, so "on" becomes 6F 6E and six zeros. The "integer" form is a
// size, a colon and values: "3:1,0x10,255" gives 01 10 FF, "4:1" gives 01 00 00 00 and "2:1,2,3"
// gives 01 02.
std::string Jx_BluetoothLEService::WriteBytes(const char* value, const char* type) {
  if (!type || std::strcmp(type, "integer") != 0) {
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8 && value[i]; ++i) bytes[i] = value[i];
    return bytes;
  }
  const std::string text(value);
  const size_t colon = text.find(':');
  // Without a colon the whole text is the size, so "3" gives three zero bytes.
  long size = ReadInteger(text.substr(0, colon));
  if (size < 0) size = 0;
  if (size > kMaxWriteBytes) size = kMaxWriteBytes;
  std::string bytes(kMaxWriteBytes, '\0');
  int count = 0;
  if (colon != std::string::npos) {
    size_t at = colon + 1;
    while (at <= text.size() && count < kMaxWriteBytes) {
      // A comma or a blank ends a piece, so "1, 2" yields an empty piece between them, which is
      // skipped.
      const size_t end = text.find_first_of(", ", at);
      const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      // Only the low 8 bits count: -1 becomes FF and 256 becomes 00. Base prefixes apply, so "010"
      // is 8.
      if (!piece.empty()) bytes[count++] = static_cast<char>(ReadInteger(piece) & 0xFF);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

int Jx_BluetoothLEService::method_writecharacteristics(const char* uuid, const char* value, const char* type) {
  const Jx_PortBleCharacteristic* c = FindCharacteristic(uuid);
  if (!c || !value) return 0;
  // Asks for a response unless the characteristic offers only writing without one; with neither
  // flag set a response is still requested.
  const bool request = (c->flags & JX_PORT_BLE_WRITE) || !(c->flags & JX_PORT_BLE_WRITE_NO_RESPONSE);
  std::string error;
  if (JxPortBleWriteValue(c->path, WriteBytes(value, type), request, error) != JX_PORT_BLE_OK)
    FireErrorEvent(error);
  else
    m_Sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(90));
  return 0;
}

int Jx_BluetoothLEService::method_subscribe(const char* uuid) {
  const Jx_PortBleCharacteristic* c = FindCharacteristic(uuid);
  if (!c || !(c->flags & JX_PORT_BLE_NOTIFY)) return 0;
  std::string error;
  // One subscription per service: a new one replaces the old.
  if (m_nSubscription) {
    // A failure here is not reported, and the new subscription is tried regardless.
    JxPortBleUnsubscribe(m_nSubscription, error);
    m_nSubscription = 0;
  }
  // The callback captures copies instead of `this`, so a notification needs nothing from the
  // service object.
  const Jx_BleEventSink sink = m_Sink;
  const std::string serviceUuid = m_Service.uuid;
  auto onValue = [sink, serviceUuid](const std::string& value) {
    if (!value.empty()) sink.Fire(u"_onsubscriberesult", Jx_BleEvents::Notification(serviceUuid, value));
  };
  if (JxPortBleSubscribe(c->path, onValue, m_nSubscription, error) != JX_PORT_BLE_OK) {
    // Back to 0, whatever the port stored, because any other value would count as a live
    // subscription.
    m_nSubscription = 0;
    FireErrorEvent(error);
  } else {
    m_Sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(60));
  }
  return 0;
}

int Jx_BluetoothLEService::method_unsubscribe() {
  // Silent when nothing is subscribed, which lets Disconnect call this on every service.
  if (!m_nSubscription) return 0;
  std::string error;
  const int rc = JxPortBleUnsubscribe(m_nSubscription, error);
  m_nSubscription = 0;  // the notifications have stopped either way
  if (rc != JX_PORT_BLE_OK)
    FireErrorEvent(error);
  else
    m_Sink.Fire(u"_onsuccess", Jx_BleEvents::Reason(70));
  return 0;
}
