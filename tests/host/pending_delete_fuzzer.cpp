// The pending-delete list a start reads before anything else: any bytes
// (the list is a file anyone with the user's rights may have edited). Only
// the reading and splitting run; nothing named in it is deleted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "host/jx_platformglobal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static const std::string list = JxTestMakeScratch("pending_delete_fuzz") + "/pendingdelete.lst";
  JxTestWriteFile(list, data, size);
  Jx_XStrArray paths;
  if (Jx_PlatformGlobal::ReadPendingDeletes(Jx_XString::FromUtf8(list.c_str()), paths) != 0) return 0;
  // Every entry is one non-empty line.
  for (int i = 0; i < paths.GetSize(); ++i)
    if (paths[i].IsEmpty() || paths[i].Find(u'\n') >= 0) abort();
  return 0;
}
