// Outside archives, extracted below a folder that is emptied after each run.
#include "installer/jx_installutil.h"
#include "installer/jx_setupunzip.h"
#include "installer_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Jx_XString path = Jx_XString::FromUtf8(FuzzFile("a.zip", data, size));
  Jx_XString out = Jx_XString::FromUtf8(FuzzFolder() + "/out/");
  UnzipToFolder(path, out);
  DeleteFolderTree(out);
  return 0;
}
