// Outside executables: the resource container's reader and the icon-file
// reader.
#include "installer/jx_exeresource.h"
#include "installer_fuzz_common.h"
#include "port/jx_port_rescontainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Jx_XString path = Jx_XString::FromUtf8(FuzzFile("exe", data, size));
  Jx_ResContainer container;
  if (container.Load(path) == 0) container.Find(JX_RT_STRING, 44u);
  // The same bytes as an icon file for a program that cannot be updated.
  Jx_XString missing = Jx_XString::FromUtf8(FuzzFolder() + "/missing-program");
  ReplaceExeIcon(missing, path);
  return 0;
}
