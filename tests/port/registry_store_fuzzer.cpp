// A damaged or hostile registry store file: reads and a write over it must
// end in a result; a file that cannot be parsed is never overwritten.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "port/jx_port_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static const std::string folder = [] {
    const std::string home = JxTestMakeScratch("registry_fuzz");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    mkdir((home + "/Kwendorf").c_str(), 0700);
    mkdir((home + "/Kwendorf/Registry").c_str(), 0700);
    return home + "/Kwendorf/Registry/";
  }();
  JxTestWriteFile(folder + "HKEY_CURRENT_USER.reg", data, size);
  JX_HKEY key = nullptr;
  if (JxRegOpenKeyEx(JX_HKEY_CURRENT_USER, u"Software\\Kwendorf", 0, JX_KEY_ALL_ACCESS, &key) == 0) {
    uint8_t buffer[256];
    uint32_t type = 0, length = sizeof buffer;
    (void)JxRegQueryValueEx(key, u"Version", &type, buffer, &length);
    const uint32_t one = 1;
    (void)JxRegSetValueEx(key, u"Fuzz", JX_REG_DWORD, reinterpret_cast<const uint8_t*>(&one), sizeof one);
    JxRegCloseKey(key);
  }
  return 0;
}
