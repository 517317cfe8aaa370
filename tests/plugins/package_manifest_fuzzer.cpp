// Fuzzes the reading of a downloaded package's manifest: the input is the
// manifest file's bytes, read as the download reads them.
#include <cstdint>
#include <string>

#include "plugins/jx_codedownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)JxCheckPackageManifest(Jx_XString::FromUtf8(bytes));
  return 0;
}
