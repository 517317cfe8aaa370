/*
 * Builds the JSON event texts that the Bluetooth code fires to script. Each event function lists
 * its members and hands them to Dump, which assembles the object and serialises it. Names,
 * identifiers and error texts go through Text, which prefers to keep them as they are, while
 * characteristic values always go through ByteText so that script can recover the bytes. The
 * functions keep no state and can be called in any order.
 */
#include "devices/bluetooth/jx_bleevents.h"

#include <jansson.h>

#include <initializer_list>
#include <utility>

#include "basic/jx_utf8.h"

namespace {

// A text as a JSON string: UTF-8 as it stands, anything else byte by byte.
json_t* Text(const std::string& s) {
  // json_stringn returns null for bytes that are not valid UTF-8, so a device name holding a lone
  // byte FF takes the fallback and arrives as the character U+00FF.
  if (json_t* t = json_stringn(s.data(), s.size())) return t;
  const std::string bytes = Jx_BleEvents::ByteText(s);
  return json_stringn(bytes.data(), bytes.size());
}

using Member = std::pair<const char*, json_t*>;

// Takes over the reference of each value: json_object_set_new steals it, so the single json_decref
// below frees the whole tree. Members appear in the order listed.
std::string Dump(std::initializer_list<Member> members) {
  json_t* o = json_object();
  for (const Member& m : members) json_object_set_new(o, m.first, m.second);
  char* text = json_dumps(o, JSON_COMPACT | JSON_PRESERVE_ORDER);
  // json_dumps returns null on failure; an empty object then stands in, so callers still get
  // parsable JSON.
  std::string out = text ? text : "{}";
  free(text);
  json_decref(o);
  return out;
}

}  // namespace

std::string Jx_BleEvents::ByteText(const std::string& bytes) {
  // A byte from 80 up takes two UTF-8 bytes and a lower one takes one, so twice the input always
  // suffices; E9 becomes C3 A9. The resize then cuts to the length written.
  std::string out(bytes.size() * 2, '\0');
  out.resize(JxLatin1ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                            reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

std::string Jx_BleEvents::Reason(int reason) {
  return Dump({{"eventid", json_string("onsuccess")}, {"reason", json_integer(reason)}});
}

std::string Jx_BleEvents::ScanResult(const std::string& name, const std::string& address) {
  return Dump({{"eventid", json_string("onscanreult")}, {"devicename", Text(name)}, {"deviceaddress", Text(address)}});
}

std::string Jx_BleEvents::NotSupported() {
  return Dump({{"eventid", json_string("onsuccess")},
               {"reason", json_integer(30)},
               {"errortype", json_string("")},
               {"errormessage", json_string("Bluetoothle is not supported")}});
}

std::string Jx_BleEvents::ServiceFound(const std::string& uuid) {
  return Dump({{"eventid", json_string("onsuccess")}, {"reason", json_integer(51)}, {"service_uuid", Text(uuid)}});
}

std::string Jx_BleEvents::ValueRead(const std::string& uuid, const std::string& value) {
  // Converted even when the value happens to be valid UTF-8: the bytes C3 A9 must reach script as
  // two characters, not as one.
  const std::string text = ByteText(value);
  return Dump({{"eventid", json_string("onsuccess")},
               {"reason", json_integer(80)},
               {"service_uuid", Text(uuid)},
               {"message", json_stringn(text.data(), text.size())}});
}

std::string Jx_BleEvents::Notification(const std::string& uuid, const std::string& value) {
  const std::string text = ByteText(value);
  return Dump({{"eventid", json_string("onsubscriberesult")},
               {"service_uuid", Text(uuid)},
               {"message", json_stringn(text.data(), text.size())}});
}

std::string Jx_BleEvents::Error(const std::string& text) {
  return Dump({{"eventid", json_string("onerror")},
               {"errormsg", Text(text.empty() ? "Could not find a description for error" : text)}});
}
