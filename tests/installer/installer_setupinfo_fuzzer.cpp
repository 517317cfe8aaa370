// The setup-info reader over any bytes: load, walk every shortcut, read its
// attributes.
#include <cstddef>
#include <cstdint>

#include "installer/jx_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool rootRequired : {true, false}) {
    Jx_Xml xml;
    if (!xml.LoadMemory(reinterpret_cast<const char*>(data), size, rootRequired)) continue;
    int walked = 0;
    for (auto* node = xml.FindElement(u"shortcut"); node && walked < 10000; node = xml.FindNextElement(u"shortcut")) {
      for (const char16_t* name : {u"id", u"location", u"icon", u"target", u"command"}) xml.GetAttribute(name);
      ++walked;
    }
  }
  return 0;
}
