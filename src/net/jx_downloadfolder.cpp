#include "net/jx_downloadfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "port/jx_port_folders.h"

namespace {

// Makes each missing folder of `path` (absolute, ending in '/'); the last
// with `mode`.
bool MakeFolders(const std::string& path, mode_t mode) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    const bool last = at + 1 == path.size();
    if (::mkdir(part.c_str(), last ? mode : 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

int JxPrivateDownloadFolder(Jx_XString& out) {
  out.Empty();
  Jx_XString base;
  if (JxPortGetKnownFolder(Jx_PortFolder::kLocalAppData, base) != 0 || base.IsEmpty()) return -1;
  const std::string folder = base.ToUtf8() + "Kwendorf/Drovana N/21/download/";
  if (folder[0] != '/' || !MakeFolders(folder, 0700)) return -1;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return -1;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return -1;
  out = Jx_XString::FromUtf8(folder);
  return 0;
}

bool JxIsDownloadFileName(const Jx_XString& name) {
  return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}
