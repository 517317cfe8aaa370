// Outside archives, extracted below a folder that is emptied after each run;
// nothing may appear outside it.
#include <filesystem>

#include "installer/installer_fuzz_common.h"
#include "sysutil/jx_systemutil_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string out = FuzzFolder() + "/out/";
  Jx_XStrArray names;
  Jx_SystemUtil::Unzip(Jx_XString::FromUtf8(FuzzFile("a.zip", data, size)), Jx_XString::FromUtf8(out), &names);
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  return 0;
}
