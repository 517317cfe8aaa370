/*
 * Builds the per-user download path under the local application data folder, creates and checks
 * it, and tests whether a name stays a single component inside it.
 */
#include "net/jx_downloadfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "port/jx_port_folders.h"

int JxPrivateDownloadFolder(Jx_XString& out) {
  out.Empty();
  Jx_XString base;
  if (JxPortGetKnownFolder(Jx_PortFolder::kLocalAppData, base) != 0 || base.IsEmpty()) return -1;
  const std::string folder = base.ToUtf8() + "Kwendorf/Drovana N/21/download/";
  if (folder[0] != '/' || !Jx_Dir::MakeSystemDir(folder, JX_DIR_PRIVATE)) return -1;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return -1;
  // Any group or other permission bit triggers the chmod: 0755 & 077 leaves 055, while 0700 leaves
  // 0 and is kept.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), JX_PRIVATE_FOLDER_MODE) != 0) return -1;
  out = Jx_XString::FromUtf8(folder);
  return 0;
}

bool JxIsDownloadFileName(const Jx_XString& name) {
  return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}
