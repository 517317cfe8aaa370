#include "port/jx_port_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>

#include "basic/jx_ascii.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "port/jx_port_folders.h"

namespace {

// Profile files are small; a larger one is not a profile.
constexpr int kMaxProfileSize = 4 << 20;

std::u16string_view Trimmed(std::u16string_view s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A text that stays on its line and inside its field: no control
// character (a CR or LF would start a line of its own, which a reader
// takes as another key or section).
bool IsLineSafe(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
  return true;
}

Jx_Mutex g_lockPathsMutex;
std::map<int, std::string> g_lockPaths JX_GUARDED_BY(g_lockPathsMutex);

}  // namespace

int JxPortReadProfileString(const Jx_XString& path, const char16_t* section, const char16_t* key,
                            const char16_t* fallback, Jx_XString& out) {
  Jx_XString text;
  const std::u16string_view wantSection(section ? section : u""), wantKey(key ? key : u"");
  if (Jx_File::ReadFile(path, text, JX_CP_ACP, kMaxProfileSize) == 0) {
    std::u16string_view all = text.View();
    bool inSection = false, sectionSeen = false;
    while (!all.empty()) {
      size_t eol = all.find(u'\n');
      std::u16string_view line = Trimmed(all.substr(0, eol));
      all = eol == std::u16string_view::npos ? std::u16string_view() : all.substr(eol + 1);
      if (!line.empty() && line.front() == u'[') {
        size_t close = line.find(u']');
        std::u16string_view name = Trimmed(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1));
        if (inSection) break;  // the first section of the name counts
        inSection = !sectionSeen && JxEqualsNoCaseAscii(name, wantSection);
        sectionSeen = sectionSeen || inSection;
        continue;
      }
      if (!inSection || line.empty() || line.front() == u';') continue;
      size_t eq = line.find(u'=');
      if (eq == std::u16string_view::npos || !JxEqualsNoCaseAscii(Trimmed(line.substr(0, eq)), wantKey)) continue;
      std::u16string_view value = Trimmed(line.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (value.size() > static_cast<size_t>(kJxProfileValueMax)) value = value.substr(0, kJxProfileValueMax);
      out = Jx_XString(value);
      return 1;
    }
  }
  out = Jx_XString(fallback ? fallback : u"");
  return 0;
}

int JxPortWriteProfileSection(const Jx_XString& path, const char16_t* section,
                              const std::vector<std::pair<Jx_XString, Jx_XString>>& pairs) {
  if (!IsLineSafe(section ? section : u"")) return -1;
  for (const auto& [key, value] : pairs)
    if (!IsLineSafe(key.View()) || !IsLineSafe(value.View()) || key.Find(u'=') >= 0) return -1;
  Jx_XString text = u"[";
  text.Append(section ? section : u"");
  text.Append(u"]\r\n");
  for (const auto& [key, value] : pairs) {
    text.Append(key);
    text.Append(u"=");
    text.Append(value);
    text.Append(u"\r\n");
  }
  return Jx_File::WriteFile(path, text, JX_CP_ACP) < 0 ? -1 : 0;
}

Jx_XString JxPortLauncherIniPath(const Jx_XString& launcherPath) {
  Jx_XString path = Jx_Path::ToSlashes(launcherPath);
  int slash = path.ReverseFind(u'/');
  int dot = path.ReverseFind(u'.');
  if (dot > slash) path = path.GetLeft(dot);
  path.Append(u".ini");
  return path;
}

bool JxPortSingleCopyFolder(Jx_XString& folder) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    folder = Jx_XString::FromUtf8(runtime);
    folder.Append(u"/");
  } else if (JxPortGetKnownFolder(Jx_PortFolder::kConfig, folder) != 0) {
    return false;
  }
  folder.Append(u"Kwendorf/Locks/");
  return Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE) != 0;
}

int JxPortAcquireSingleCopyLock(const char16_t* name, int timeoutMs) {
  if (!name || !*name) return -1;
  for (const char16_t* c = name; *c; ++c)
    if (*c == u'/' || *c == u'\\') return -1;  // a name, never a path
  Jx_XString folder;
  if (!JxPortSingleCopyFolder(folder)) return -1;
  Jx_XString file = folder;
  file.Append(name);
  file.Append(u".lock");
  const std::string path = Jx_Path::ToSystemPath(file);
  // The lock belongs to the open file: it goes when the process ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, JX_PRIVATE_FILE_MODE);
    if (fd < 0) return -1;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // A holder removes the file when it releases the lock: a lock won
        // on a file no longer at its name counts for nothing.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
          Jx_MutexLock hold(g_lockPathsMutex);
          g_lockPaths[fd] = path;
          return fd;
        }
        break;
      }
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        close(fd);
        return -1;
      }
      timespec step{0, 10 * 1000 * 1000};
      nanosleep(&step, nullptr);
    }
    close(fd);
  }
}

void JxPortReleaseSingleCopyLock(int handle) {
  if (handle < 0) return;
  std::string path;
  {
    Jx_MutexLock hold(g_lockPathsMutex);
    auto it = g_lockPaths.find(handle);
    if (it != g_lockPaths.end()) {
      path = it->second;
      g_lockPaths.erase(it);
    }
  }
  // Removed while still held, so that nothing of the lock stays behind;
  // the folders go too when nothing else is in them.
  if (!path.empty() && unlink(path.c_str()) == 0) {
    const size_t slash = path.find_last_of('/');
    const std::string locks = path.substr(0, slash);
    if (rmdir(locks.c_str()) == 0) rmdir(locks.substr(0, locks.find_last_of('/')).c_str());
  }
  close(handle);
}
