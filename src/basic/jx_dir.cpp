#include "basic/jx_dir.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

int Jx_Dir::MakeDir(const Jx_XString& path) {
  std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty()) return FailDir(EINVAL);
  while (sys.size() > 1 && sys.back() == '/') sys.pop_back();
  // Make each missing level from the top; an existing folder is fine.
  for (size_t i = 1; i <= sys.size(); ++i) {
    if (i < sys.size() && sys[i] != '/') continue;
    std::string level = sys.substr(0, i);
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return FailDir();
  }
  struct stat st;
  if (::stat(sys.c_str(), &st) != 0) return FailDir();
  if (!S_ISDIR(st.st_mode)) return FailDir(EEXIST);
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
