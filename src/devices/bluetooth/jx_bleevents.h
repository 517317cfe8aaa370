// The JSON texts of the Bluetooth LE device and service events, built as
// JSON (names and values escaped). A value reaches script as a text with
// one character per data byte, the character's code being the byte.
#ifndef JX_BLEEVENTS_H
#define JX_BLEEVENTS_H

#include <string>

namespace Jx_BleEvents {

// {"eventid":"onsuccess","reason":N}
std::string Reason(int reason);
// {"eventid":"onscanreult","devicename":…,"deviceaddress":…}
std::string ScanResult(const std::string& name, const std::string& address);
// The connect failure when no Bluetooth service is on the bus.
std::string NotSupported();
// {"eventid":"onsuccess","reason":51,"service_uuid":…}
std::string ServiceFound(const std::string& uuid);
// {"eventid":"onsuccess","reason":80,"service_uuid":…,"message":value}
std::string ValueRead(const std::string& uuid, const std::string& value);
// {"eventid":"onsubscriberesult","service_uuid":…,"message":value}
std::string Notification(const std::string& uuid, const std::string& value);
// {"eventid":"onerror","errormsg":…}; an empty text gets the stock one.
std::string Error(const std::string& text);

// The text of raw bytes: each byte one character of its code, as UTF-8.
std::string ByteText(const std::string& bytes);

}  // namespace Jx_BleEvents

#endif  // JX_BLEEVENTS_H
