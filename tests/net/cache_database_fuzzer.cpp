// A damaged cache database and content file: the input is cut into the
// database file and the content file of one entry; opening, reading the
// entry, the trust lists and a write must end in results, never a crash.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/test_files.h"
#include "basic/jx_array.h"
#include "common/test_scratch.h"
#include "net/jx_cachemanager.h"

namespace {

// The one "*.db" file in the folder (named with its final '/').
std::string FindDatabase(const std::string& folder) {
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) found = folder + name;
    }
    closedir(d);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  // The cache's root ends with its separator: its database lies in it.
  static const std::string root = JxTestMakeScratch("cache_fuzz") + "/";
  const Jx_XString key(u"http://127.0.0.1/app/page.js"), appKey(u"fuzz"), appUrl(u"http://127.0.0.1/app/");
  static const std::string database = [&] {
    Jx_CacheManager first;
    first.Init(appKey, Jx_XString::FromUtf8(root), appUrl, 0);
    first.Close();
    return FindDatabase(root);
  }();
  if (database.empty()) __builtin_trap();  // the input would never reach it
  const size_t cut = std::min<size_t>(size - 1, size_t(data[0]) * (size - 1) / 255);
  JxTestWriteFile(database, data + 1, cut);
  JxTestWriteFile(root + "fuzz/" + Jx_CacheManager::ContentNameOf(key).ToUtf8(), data + 1 + cut, size - 1 - cut);
  Jx_CacheManager cache;
  if (cache.Init(appKey, Jx_XString::FromUtf8(root), appUrl, 0) == 0) {
    Jx_XString etag, date;
    Jx_Buffer content;
    int length = 0;
    (void)cache.GetCacheInfo(key, 4, Jx_XString(), etag, date, content, length);
    (void)cache.GetCacheData(key, content);
    Jx_XStrArray domains;
    Jx_ArrayT<int> ports;
    (void)cache.GetTrustDomain(Jx_XString(u"user"), domains, ports);
    (void)cache.SetCacheData(key, Jx_XString(), Jx_XString(u"e"), Jx_XString(), 4, content);
  }
  cache.Close();
  return 0;
}
