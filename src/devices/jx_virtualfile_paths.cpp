// The path operations of the virtual file: remove, existence, copy and
// move, folders, and the "fileattrlist" listing.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "basic/jx_dir.h"
#include "basic/jx_findpattern.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_path.h"
#include "devices/jx_fileattribute.h"
#include "devices/jx_virtualfile.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// Listing options.
enum : int { kListAll = 0x01, kListFiles = 0x02, kListFolders = 0x04, kListDeep = 0x08, kListCaseSensitive = 0x10 };

// Renames without replacing what the new path names (as the system's move
// of a file does): 1, or 0 with the cause in Jx_File::GetLastError.
int RenameNoReplace(const Jx_XString& from, const Jx_XString& to) {
  const std::string a = Jx_Path::ToSystemPath(from), b = Jx_Path::ToSystemPath(to);
  if (a.empty() || b.empty()) {
    Jx_File::SetLastErrorFromErrno(EINVAL);
    return 0;
  }
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
    Jx_File::SetLastErrorFromErrno(0);
    return 1;
  }
  const int err = errno;
  if (err != EXDEV && err != EINVAL && err != ENOSYS) {
    Jx_File::SetLastErrorFromErrno(err);
    return 0;
  }
  // Another file system (or no support for the flag): copy and delete,
  // never over an existing file.
  if (Jx_Dir::IsExist(to)) {
    Jx_File::SetLastErrorFromErrno(EEXIST);
    return 0;
  }
  return Jx_File::Move(from, to);
}

Jx_XString Joined(const Jx_XString& a, const char16_t* between, const Jx_XString& b) {
  Jx_XString text = a;
  text.Append(between);
  text.Append(b);
  return text;
}

int SystemErrorCode() { return Jx_File::GetLastError() == 2 ? JX_VF_ENOTFOUND : JX_VF_EIO; }

struct ListState {
  std::vector<Jx_ObjectPtrT<Jx_FileAttribute>>* list;
  Jx_FindPattern* pattern;
  int option;
};

// Lists the open folder `folderFd` (taken over and closed) into the
// state's list and, deep, every real sub-folder below it: links are never
// followed, and entry names go to the system as they came from it. false
// when the folder cannot be read.
bool ListFolder(int folderFd, ListState& state) {
  DIR* dir = folderFd >= 0 ? fdopendir(folderFd) : nullptr;
  if (!dir) {
    if (folderFd >= 0) close(folderFd);
    return false;
  }
  const int option = state.option;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const Jx_XString name = Jx_XString::FromUtf8(e->d_name);
    struct stat st;
    const bool isDir = fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    const bool considered =
        (option & (kListAll | kListDeep)) || ((option & kListFiles) && !isDir) || ((option & kListFolders) && isDir);
    if (!considered) continue;
    const bool matches = !state.pattern || IsMatchedPattern(state.pattern, name) >= 1;
    if (matches && ((option & kListAll) || ((option & kListFiles) && !isDir) || ((option & kListFolders) && isDir))) {
      Jx_ObjectPtrT<Jx_FileAttribute> record(new Jx_FileAttribute);
      if (record && record->GetStatAt(dirfd(dir), e->d_name) == 1) state.list->push_back(record);
    }
    if ((option & kListDeep) && isDir)
      ListFolder(openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), state);
  }
  closedir(dir);
  return true;
}

}  // namespace

int Jx_VirtualFile::Remove(const Jx_XString& path, int& ok, int sync) {
  ok = 0;
  Jx_XString full;
  if (ResolvePath(path, full) != 0) {
    SetError(JX_VF_EIO);
    return -1;
  }
  switch (CheckAccess(full, JX_VFOP_REMOVE, sync)) {
    case Access::kRefused: return 0;
    case Access::kPending: return JX_VF_PENDING;
    case Access::kGranted: break;
  }
  if (Jx_File::Delete(full) != 1) {
    SetError(JX_VF_EIO);
    return -1;
  }
  ok = 1;
  return 0;
}

int Jx_VirtualFile::IsExist(const Jx_XString& path, int& exists, int sync) {
  exists = 0;
  Jx_XString full;
  if (ResolvePath(path, full) != 0) return 0;
  switch (CheckAccess(full, JX_VFOP_EXIST, sync)) {
    case Access::kRefused: return 0;  // answered as "does not exist"
    case Access::kPending: return JX_VF_PENDING;
    case Access::kGranted: break;
  }
  exists = Jx_Dir::IsExist(full);
  return 0;
}

int Jx_VirtualFile::CreateDirectoryW(const Jx_XString& path, int all, int& ok, int sync) {
  ok = 0;
  Jx_XString full;
  if (ResolvePath(path, full) != 0) {
    SetError(JX_VF_EIO);
    return -1;
  }
  // The canonical path has no trailing separator; without `all` its parent
  // (and so every folder above) must exist.
  if (!all && !Jx_Dir::IsDir(Jx_Path::GetPurePath(full))) {
    SetError(JX_VF_ENOTFOUND);
    return -1;
  }
  switch (CheckAccess(full, JX_VFOP_MKDIR, sync)) {
    case Access::kRefused: return -1;
    case Access::kPending: return JX_VF_PENDING;
    case Access::kGranted: break;
  }
  ok = Jx_Dir::MakeDir(full) == 1 ? 1 : 0;
  if (!ok) SetError(JX_VF_EIO);
  return 0;
}

int Jx_VirtualFile::RemoveFolder(const Jx_XString& full, int all) {
  if (all) return Jx_Dir::DeleteDir(full, true) == 1 ? 1 : 0;
  const std::string sys = Jx_Path::ToSystemPath(full);
  if (sys.empty()) return 0;
  // The folder must be the folder itself, not a link put in its place.
  const int fd = open(sys.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : 0;  // only a missing folder counts as removed
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) continue;
    unlinkat(dirfd(dir), e->d_name, 0);  // failures leave the file, and the removal below fails
  }
  closedir(dir);
  return rmdir(sys.c_str()) == 0 ? 1 : 0;
}

int Jx_VirtualFile::DeleteDirectory(const Jx_XString& path, int all, int& ok, int sync) {
  ok = 0;
  Jx_XString full;
  if (ResolvePath(path, full) != 0) {
    SetError(JX_VF_EREMOVE);
    return -1;
  }
  switch (CheckAccess(full, JX_VFOP_RMDIR | (all == 1 ? 1 : 0), sync)) {
    case Access::kRefused: return -1;
    case Access::kPending: return JX_VF_PENDING;
    case Access::kGranted: break;
  }
  ok = RemoveFolder(full, all == 1 ? 1 : 0);
  if (!ok) SetError(JX_VF_EREMOVE);
  return 0;
}

int Jx_VirtualFile::RenameDirectory(const Jx_XString& path, const Jx_XString& name, int& ok, int sync) {
  ok = 0;
  Jx_XString oldFull, newFull;
  if (ResolvePath(path, oldFull) != 0 || ResolvePath(Joined(Jx_Path::GetPurePath(oldFull), u"", name), newFull) != 0) {
    SetError(JX_VF_EIO);
    return 0;
  }
  const bool personal = IsPersonal(oldFull) && IsPersonal(newFull);
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  if (!personal && !(platform == nullptr && m_bInternalAccess)) {
    if (!platform || !platform->CanAccessNonPrivate(0)) {
      SetError(JX_VF_EPERM);
      return 0;
    }
    const bool trusted = platform->IsTrustPath(Jx_Path::GetPurePath(oldFull)) &&
                         platform->IsTrustPath(Jx_Path::GetPurePath(newFull));
    if (!trusted) {
      // The two paths travel as one text joined by "|": a path that holds
      // one could not be told apart, so it is refused.
      if (oldFull.Find(u'|') >= 0 || newFull.Find(u'|') >= 0 ||
          AskUser(JX_PGMSG_FILE_CONFIRM, Joined(oldFull, u"|", newFull), JX_VFOP_RENAMEDIR, sync ? 1 : 0, sync) != 0) {
        SetError(JX_VF_EPERM);
        return 0;
      }
      return JX_VF_PENDING;
    }
  }
  ok = RenameNoReplace(oldFull, newFull);
  if (!ok) SetError(JX_VF_EIO);
  return 0;
}

int Jx_VirtualFile::CopyOrMove(const Jx_XString& source, const Jx_XString& target, int move, int& code, int sync) {
  code = 0;
  if (!move) {
    // A copy needs a full location as its target.
    Jx_XString converted;
    Jx_SystemUtil::ConvertRealPath(target, Jx_XString(), converted, Jx_XString());
    if (!Jx_SystemUtil::IsFullUrl(converted)) {
      code = JX_VF_EIO;
      return -1;
    }
  }
  Jx_XString from, to;
  if (ResolvePath(source, from) != 0 || ResolvePath(target, to) != 0) {
    code = JX_VF_EIO;
    return -1;
  }
  // Both ends are checked: the source is read (copy) or taken away (move)
  // as the target is written.
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  const auto allowed = [&](const Jx_XString& full) {
    return IsPersonal(full) || (platform && platform->IsTrustPath(Jx_Path::GetPurePath(full)));
  };
  if (!(allowed(from) && allowed(to))) {
    if (!platform || !platform->CanAccessNonPrivate(0) || from.Find(u'|') >= 0 || to.Find(u'|') >= 0) {
      code = JX_VF_EPERM;
      return -1;
    }
    const int flags = JX_VFOP_OPEN | (move ? JX_VFOP_MOVE : JX_VFOP_COPY) | JX_VFOP_RENAMEDIR;
    if (AskUser(JX_PGMSG_FILE_CONFIRM, Joined(from, u"|", to), flags, sync ? 1 : 0, sync) != 0) {
      code = JX_VF_EPERM;
      return -1;
    }
    return JX_VF_PENDING;
  }
  const int done = move ? RenameNoReplace(from, to) : Jx_File::Copy(from, to, false);
  if (!done) {
    code = SystemErrorCode();
    return -1;
  }
  return 0;
}

int Jx_VirtualFile::FinishConfirmed(int flags, const Jx_XString& path, int& reason, int& exists) {
  exists = 1;
  int code = 0;
  const int bar = path.Find(u'|');
  const Jx_XString first = bar >= 0 ? path.GetLeft(bar) : path;
  const Jx_XString second = bar >= 0 ? path.GetMid(bar + 1) : Jx_XString();
  if ((flags & JX_VFOP_OPEN) && (flags & (JX_VFOP_COPY | JX_VFOP_MOVE))) {
    const bool move = (flags & JX_VFOP_MOVE) != 0;
    reason = move ? JX_VFR_MOVE : JX_VFR_COPY;
    const int done = bar < 0 ? 0 : move ? RenameNoReplace(first, second) : Jx_File::Copy(first, second, false);
    if (!done) code = bar < 0 ? JX_VF_EIO : SystemErrorCode();
  } else if (flags & JX_VFOP_OPEN) {
    reason = JX_VFR_OPEN;
    return OpenResolved(path, flags & ~JX_VFOP_OPEN);
  } else if (flags & JX_VFOP_REMOVE) {
    reason = JX_VFR_REMOVE;
    if (Jx_File::Delete(path) != 1) code = JX_VF_EIO;
  } else if (flags & JX_VFOP_EXIST) {
    reason = JX_VFR_ISEXIST;
    exists = Jx_Dir::IsExist(path);
  } else if (flags & JX_VFOP_MKDIR) {
    reason = JX_VFR_MKDIR;
    if (Jx_Dir::MakeDir(path) != 1) code = JX_VF_EIO;
  } else if (flags & JX_VFOP_RMDIR) {
    reason = JX_VFR_RMDIR;
    if (RemoveFolder(path, flags & 1) != 1) code = JX_VF_EREMOVE;
  } else if (flags & JX_VFOP_RENAMEDIR) {
    reason = JX_VFR_RENAMEDIR;
    if (bar < 0 || !RenameNoReplace(first, second)) code = JX_VF_EIO;
  } else {
    code = JX_VF_EPARAM;
  }
  if (code) SetError(code);
  return code;
}

int Jx_VirtualFile::GetFileList(const Jx_XString& path, const Jx_XString& pattern, int option, Jx_XString& out) {
  Jx_XString full;
  if (ResolvePath(path, full) != 0) {
    SetError(JX_VF_ENOTFOUND);
    return -1;
  }
  if (!(option & (kListAll | kListFiles | kListFolders))) option |= kListAll;
  if (!pattern.IsEmpty() && pattern.GetData()[0] == u'*') {
    SetError(JX_VF_EPATTERN);
    return -1;
  }
  Jx_FindPattern* compiled = nullptr;
  if (!pattern.IsEmpty()) {
    compiled = FindPatternCompile(pattern, (option & kListCaseSensitive) ? 0 : 1);
    if (!compiled) {
      SetError(JX_VF_EPATTERN);
      return -1;
    }
  }
  std::vector<Jx_ObjectPtrT<Jx_FileAttribute>> list;
  ListState state{&list, compiled, option};
  const std::string sys = Jx_Path::ToSystemPath(full);
  const bool listed =
      !sys.empty() && ListFolder(open(sys.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), state);
  FindPatternClose(compiled);
  if (!listed) {
    SetError(JX_VF_ENOTFOUND);
    return -1;
  }
  // Entries stay in the order the folders gave them.
  std::string json = "{\"fileattrlist\":[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) json += ',';
    list[i]->AppendJson(json);
  }
  json += "]}";
  out.Append(Jx_XString::FromUtf8(json));
  return 0;
}
