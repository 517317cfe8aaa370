// Desktop entries found on disk (shortcuts the setup compares with its own):
// whatever a file holds, reading it never fails badly, and what was read
// comes back unchanged after writing it out again.
#include <cstdlib>

#include "installer_fuzz_common.h"
#include "port/jx_port_desktopentry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  Jx_PortDesktopEntry entry, again;
  if (JxPortReadDesktopEntry(Jx_XString::FromUtf8(FuzzFile("in.desktop", data, size)), entry) != 0) return 0;
  const Jx_XString out = Jx_XString::FromUtf8(FuzzFolder() + "/out.desktop");
  if (JxPortWriteDesktopEntry(out, entry) != 0) return 0;
  if (JxPortReadDesktopEntry(out, again) != 0 || again.exec.size() != entry.exec.size()) std::abort();
  for (size_t i = 0; i < entry.exec.size(); ++i)
    if (!(again.exec[i] == entry.exec[i])) std::abort();
  if (!(again.workingFolder == entry.workingFolder) || !(again.icon == entry.icon) ||
      again.startupNotify != entry.startupNotify)
    std::abort();
  return 0;
}
