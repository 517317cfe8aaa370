#include "basic/jx_dir.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"

namespace {

int FailDir(int err = errno) {
  Jx_File::SetLastErrorFromErrno(err);
  return 0;
}

// Gives the folder a default access list of the owner alone (read, write
// and search for the owner, nothing for the group and others), which what
// is made inside it takes in place of the maker's umask, folders passing it
// on. Its entries are the owner, the owning group and others, in the order
// of their tags, as the kernel's access-list attribute lays them out.
void KeepPrivateInside(const std::string& folder) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version;
    Entry entries[3];
  } list{2, {{0x01, 07, 0xFFFFFFFFu}, {0x04, 0, 0xFFFFFFFFu}, {0x20, 0, 0xFFFFFFFFu}}};
  static_assert(sizeof(list) == 4 + 3 * 8 && std::endian::native == std::endian::little,
                "the attribute is little-endian, without padding");
  // A file system without access lists refuses it: nothing more to do.
  ::setxattr(folder.c_str(), "system.posix_acl_default", &list, sizeof(list), 0);
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP || type == FTW_D) ? ::rmdir(path) : ::unlink(path);
  if (rc != 0) Jx_File::SetLastErrorFromErrno(errno);
  // Keep going: remove what can be removed, the folder itself then fails.
  return 0;
}

struct ListState {
  Jx_XStrArray* out;
  bool filesOnly;
  int added;
  bool failed;
};

int AddEntry(void* context, const Jx_XString& name, bool isDir) {
  auto* state = static_cast<ListState*>(context);
  if (state->filesOnly && isDir) return 0;
  if (state->out->Add(name) < 0) {
    state->failed = true;
    return 1;
  }
  ++state->added;
  return 0;
}

}  // namespace

int Jx_Dir::IsExist(const Jx_XString& path) {
  std::string sys = Jx_Path::ToSystemPath(path);
  struct stat st;
  return !sys.empty() && ::lstat(sys.c_str(), &st) == 0 ? 1 : 0;
}

int Jx_Dir::IsDir(const Jx_XString& path) {
  std::string sys = Jx_Path::ToSystemPath(path);
  struct stat st;
  return !sys.empty() && ::stat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int Jx_Dir::IsAbsolutePath(const Jx_XString& path) { return Jx_Path::IsAbsolute(path) ? 1 : 0; }

int Jx_Dir::MakeDir(const Jx_XString& path, int mode) {
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty()) return FailDir(EINVAL);
  return MakeSystemDir(std::move(sys), mode) ? 1 : FailDir();
}

int Jx_Dir::MakeSystemDir(std::string sys, int mode) {
  if (sys.empty()) {
    errno = EINVAL;
    return 0;
  }
  while (sys.size() > 1 && sys.back() == '/') sys.pop_back();
  const mode_t made = mode == JX_DIR_SHARED ? 0777 : JX_PRIVATE_FOLDER_MODE;
  // Make each missing level from the top; an existing folder is fine and
  // keeps its mode.
  bool madeLast = false;
  for (size_t i = 1; i <= sys.size(); ++i) {
    if (i < sys.size() && sys[i] != '/') continue;
    std::string level = sys.substr(0, i);
    madeLast = ::mkdir(level.c_str(), made) == 0;
    if (!madeLast && errno != EEXIST) return 0;
  }
  struct stat st;
  if (::stat(sys.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) {
    errno = EEXIST;
    return 0;
  }
  if (mode == JX_DIR_PRIVATE_STORE && madeLast) KeepPrivateInside(sys);
  Jx_File::SetLastErrorFromErrno(0);
  return 1;
}

int Jx_Dir::DeleteDir(const Jx_XString& path, bool recursive) {
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty()) return FailDir(EINVAL);
  struct stat st;
  if (::lstat(sys.c_str(), &st) != 0) return FailDir();
  if (!S_ISDIR(st.st_mode)) return FailDir(ENOTDIR);
  Jx_File::SetLastErrorFromErrno(0);
  if (recursive) {
    // FTW_PHYS: a link to a folder is unlinked, its target left alone.
    ::nftw(sys.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return ::lstat(sys.c_str(), &st) != 0 && errno == ENOENT ? 1 : 0;
  }
  return ::rmdir(sys.c_str()) == 0 ? 1 : FailDir();
}

int Jx_Dir::EnumEntries(const Jx_XString& path, const char16_t* pattern, Jx_DirEnumProc proc, void* context) {
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty()) return FailDir(EINVAL), -1;
  std::string pat = pattern ? Jx_XString(pattern).ToUtf8() : std::string();
  if (pat == "*.*") pat.clear();
  DIR* dir = ::opendir(sys.c_str());
  if (!dir) return FailDir(), -1;
  int count = 0;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!pat.empty() && ::fnmatch(pat.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      std::string full = sys + "/" + e->d_name;
      isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    ++count;
    if (proc && proc(context, Jx_XString::FromUtf8(e->d_name), isDir)) break;
  }
  ::closedir(dir);
  Jx_File::SetLastErrorFromErrno(0);
  return count;
}

int Jx_Dir::GetList(const Jx_XString& path, Jx_XStrArray& out) {
  ListState state{&out, false, 0, false};
  if (EnumEntries(path, nullptr, AddEntry, &state) < 0 || state.failed) return -1;
  return state.added;
}

int Jx_Dir::GetFileList(const Jx_XString& path, const char16_t* pattern, Jx_XStrArray& out) {
  ListState state{&out, true, 0, false};
  if (EnumEntries(path, pattern, AddEntry, &state) < 0 || state.failed) return -1;
  return state.added;
}
