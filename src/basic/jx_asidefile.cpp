#include "basic/jx_asidefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "basic/jx_lock.h"

namespace {

constexpr std::string_view kMark = ".~";
constexpr size_t kHexDigits = 16;
// The longest pid text (2^22 is the kernel's limit; ten digits hold any).
constexpr size_t kPidDigits = 10;
// Room the name needs beside the target's: ".", the mark, the pid, "-" and
// the hex digits.
constexpr size_t kNameRoom = 1 + kMark.size() + kPidDigits + 1 + kHexDigits;

// The target's name, cut (at a character boundary) so that the aside name
// stays within the system's limit; the pid and digits alone tell it apart.
std::string_view CutTarget(std::string_view target) {
  const size_t room = NAME_MAX - kNameRoom;
  if (target.size() <= room) return target;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;
  return target.substr(0, cut);
}

bool IsRunning(pid_t pid) { return pid == getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// Folders swept lately by JxRemoveDeadAsideFilesNowAndThen.
struct Swept {
  std::string path;
  dev_t dev;
  ino_t ino;
  std::chrono::steady_clock::time_point when;
};
constexpr auto kSweepEvery = std::chrono::seconds(10);
constexpr size_t kSweptKept = 32;
Jx_Mutex g_sweptLock;
std::vector<Swept> g_swept JX_GUARDED_BY(g_sweptLock);

// Whether the folder is due for a sweep; marks it swept when it is. A
// folder is known by its path and its inode: a new folder in the place of
// a removed one is a folder of its own.
bool DueForSweep(std::string_view path, dev_t dev, ino_t ino) {
  const auto now = std::chrono::steady_clock::now();
  Jx_MutexLock hold(g_sweptLock);
  for (Swept& s : g_swept) {
    if (s.dev != dev || s.ino != ino || s.path != path) continue;
    if (now - s.when < kSweepEvery) return false;
    s.when = now;
    return true;
  }
  if (g_swept.size() >= kSweptKept) g_swept.erase(g_swept.begin());
  g_swept.push_back({std::string(path), dev, ino, now});
  return true;
}

}  // namespace

int JxOpenAsideFile(int dirFd, std::string_view target, mode_t mode, std::string& name) {
  const std::string_view kept = CutTarget(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t random = 0;
    arc4random_buf(&random, sizeof random);
    char tail[48];
    std::snprintf(tail, sizeof tail, ".~%ld-%016llx", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(random));
    name.resize(1 + kept.size());
    name[0] = '.';
    kept.copy(name.data() + 1, kept.size());
    name += tail;
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool JxIsAsideFileName(std::string_view name, pid_t& pid) {
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  std::string_view rest = name.substr(mark + kMark.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash > kPidDigits || rest.size() != dash + 1 + kHexDigits) return false;
  long long value = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + (rest[i] - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  if (value <= 0 || value > INT_MAX) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

void JxRemoveDeadAsideFiles(int dirFd) {
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  const uid_t me = ::geteuid();
  while (dirent* entry = ::readdir(dir)) {
    pid_t pid = 0;
    if (!JxIsAsideFileName(entry->d_name, pid) || IsRunning(pid)) continue;
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_uid != me || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

void JxRemoveDeadAsideFilesNowAndThen(int dirFd, std::string_view folder) {
  struct stat st;
  if (::fstat(dirFd, &st) != 0 || !DueForSweep(folder, st.st_dev, st.st_ino)) return;
  JxRemoveDeadAsideFiles(dirFd);
}
