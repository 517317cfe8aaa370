// Outside profile files: sections, keys, values, odd bytes.
#include "installer_fuzz_common.h"
#include "port/jx_port_profile.h"

// Inputs above 1 MiB are skipped. Three keys are looked up in two sections with an empty default,
// all into one reused output string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Jx_XString path = Jx_XString::FromUtf8(FuzzFile("p.ini", data, size));
  Jx_XString out;
  for (const char16_t* key : {u"ProgramName", u"BootStrapJson", u"x"}) {
    JxPortReadProfileString(path, u"Common", key, u"", out);
    JxPortReadProfileString(path, u"ARGUMENTS", key, u"", out);
  }
  return 0;
}
