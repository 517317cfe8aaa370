// The hand-over value file a second start leaves for the running copy: any
// name (it comes from a command line or a profile) and any content. Only a
// bare file name in the cache folder is read, and read files are deleted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const std::string folder = [] {
    const std::string home = JxTestMakeScratch("handover_fuzz");
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, home.c_str(), 1);
    Jx_XString cache;
    Jx_SystemUtil::ConvertRealPath(u"%CACHE%", Jx_XString(), cache, Jx_XString());
    return cache.ToUtf8();
  }();
  // NUL-separated: the name, then the file's content.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string name = input.substr(0, cut);
  const std::string content = cut == std::string::npos ? "" : input.substr(cut + 1);
  JxTestWriteFile(folder + "/handover.txt", reinterpret_cast<const uint8_t*>(content.data()), content.size());
  Jx_PlatformGlobal platform;
  platform.m_strGlobalValueFile = data[0] & 1 ? Jx_XString(u"handover.txt") : Jx_XString::FromUtf8(name);
  if (platform.LoadGlobalValueFile() == 0) platform.DeleteGlobalValueFile();
  return 0;
}
