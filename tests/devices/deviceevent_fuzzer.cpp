// Fuzzes what outside peers hand to the device events: a bridge result
// text (UTF-16, parsed and mapped to an event) and device bytes and names
// (made into event JSON). Every event text must be one JSON object whose
// value text decodes back to the bytes, one character per byte.
#include <jansson.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/bluetooth/jx_bleevents.h"
#include "sysutil/jx_systemutil_deviceapi.h"

namespace {

void Check(const std::string& json, const char* member, const std::string* bytes) {
  // A byte 0 is the character U+0000, which JSON writes as an escape.
  json_t* root = json_loads(json.c_str(), JSON_ALLOW_NUL, nullptr);
  if (!json_is_object(root)) std::abort();
  if (bytes) {
    const json_t* v = json_object_get(root, member);
    // Each character below 256, one per byte.
    const std::string text(json_string_value(v), json_string_length(v));
    if (Jx_BleEvents::ByteText(*bytes) != text) std::abort();
  }
  json_decref(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  Jx_SystemUtil::ResultDeviceAPI(wide.c_str());  // no poster: parses and maps only
  Check(Jx_BleEvents::ValueRead("6E400001-B5A3-F393-E0A9-E50E24DCCA9E", bytes), "message", &bytes);
  Check(Jx_BleEvents::Notification(bytes, bytes), "message", &bytes);
  Check(Jx_BleEvents::ScanResult(bytes, bytes), "devicename", nullptr);
  Check(Jx_BleEvents::Error(bytes), "errormsg", nullptr);
  return 0;
}
