/*
 * Builds folder paths from the environment, the user database and user-dirs.dirs. Folder picks the
 * rule for a kind, the helpers above it assemble UTF-8 text, and JxPortGetKnownFolder converts the
 * result or reports failure. Among the helpers an empty string means "not found", and it must be
 * passed on before a suffix is added, or a missing home would yield a relative path. The program's
 * own path is read separately, from the proc file system.
 */
#include "port/jx_port_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "basic/jx_xstring.h"

namespace {

// An absolute environment value, or "".
std::string AbsoluteEnv(const char* name) {
  const char* v = getenv(name);
  if (!v || v[0] != '/') return {};
  return v;
}

// $HOME, else the account's home folder from the user database (a service
// or a scheduled job may run without HOME; the folders must not then fall
// to the root of the file system).
std::string Home() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, and 16384 bytes are used then. The strings of
  // pw lie inside buf, so the home folder is copied into the returned string before buf goes away.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{}, *result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_dir ||
      result->pw_dir[0] != '/')
    return {};
  return result->pw_dir;
}

// Empty stays empty, so "not found" does not turn into the root folder "/".
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
  return s;
}

// underHome is appended as it stands and so brings its own final slash: with the variable unset
// and HOME=/home/u, ".cache/" gives /home/u/.cache/.
std::string XdgOr(const char* var, const char* underHome) {
  std::string v = AbsoluteEnv(var);
  if (!v.empty()) return WithSlash(v);
  std::string home = Home();
  if (home.empty()) return {};
  return WithSlash(home) + underHome;
}

// XDG_<name>_DIR="$HOME/..." from user-dirs.dirs; "" when absent.
std::string UserDir(const char* key) {
  std::string config = XdgOr("XDG_CONFIG_HOME", ".config/");
  if (config.empty()) return {};
  std::ifstream in(config + "user-dirs.dirs");
  // The prefix includes the equals sign and the opening quote and must start the line, so
  // commented or indented lines are passed over.
  std::string line, prefix = std::string(key) + "=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    size_t end = line.find('"', prefix.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(prefix.size(), end - prefix.size());
    // With the home /home/u, "$HOME/Desk" becomes /home/u/Desk. The first line with the key
    // decides: if its value is not absolute, the search ends empty and the caller uses its
    // default.
    if (value.compare(0, 5, "$HOME") == 0) {
      std::string home = Home();
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return {};
    return WithSlash(value);
  }
  return {};
}

// The first absolute entry of a colon-separated XDG list, else `fallback`.
std::string FirstOfList(const char* var, const char* fallback) {
  const char* v = getenv(var);
  std::string list = v ? v : "";
  size_t start = 0;
  // For "data::/opt/share" start takes the values 0, 5 and 6: the relative and the empty entry are
  // skipped and /opt/share/ is returned. An unset variable makes one empty pass and gives the
  // fallback.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start && list[start] == '/') return WithSlash(list.substr(start, end - start));
    start = end + 1;
  }
  return fallback;
}

std::string Folder(Jx_PortFolder folder) {
  switch (folder) {
    case Jx_PortFolder::kRoamingAppData: return XdgOr("XDG_DATA_HOME", ".local/share/");
    case Jx_PortFolder::kLocalAppData:
    case Jx_PortFolder::kLocalAppDataLow: return XdgOr("XDG_CACHE_HOME", ".cache/");
    case Jx_PortFolder::kConfig: return XdgOr("XDG_CONFIG_HOME", ".config/");
    case Jx_PortFolder::kDocuments: {
      std::string d = UserDir("XDG_DOCUMENTS_DIR");
      // Empty covers a missing file, a missing key and an unusable value alike; the fixed English
      // folder name under the home is used then.
      if (!d.empty()) return d;
      std::string home = Home();
      return home.empty() ? std::string() : WithSlash(home) + "Documents/";
    }
    case Jx_PortFolder::kDesktop: {
      std::string d = UserDir("XDG_DESKTOP_DIR");
      if (!d.empty()) return d;
      std::string home = Home();
      return home.empty() ? std::string() : WithSlash(home) + "Desktop/";
    }
    case Jx_PortFolder::kProfile: return WithSlash(Home());
    case Jx_PortFolder::kStartup: {
      std::string c = XdgOr("XDG_CONFIG_HOME", ".config/");
      return c.empty() ? c : c + "autostart/";
    }
    case Jx_PortFolder::kStartMenuPrograms: {
      std::string d = XdgOr("XDG_DATA_HOME", ".local/share/");
      return d.empty() ? d : d + "applications/";
    }
    case Jx_PortFolder::kTemp: {
      std::string t = AbsoluteEnv("TMPDIR");
      return t.empty() ? std::string("/tmp/") : WithSlash(t);
    }
    case Jx_PortFolder::kPrograms: {
      std::string home = Home();
      return home.empty() ? home : WithSlash(home) + ".local/opt/";
    }
    case Jx_PortFolder::kCommonAppData: return FirstOfList("XDG_DATA_DIRS", "/usr/local/share/");
    case Jx_PortFolder::kCommonStartMenuPrograms:
      // No test for empty is needed before appending, unlike the per-user cases: FirstOfList
      // returns an absolute entry or the non-empty fallback.
      return FirstOfList("XDG_DATA_DIRS", "/usr/local/share/") + "applications/";
    case Jx_PortFolder::kCommonStartup: return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg/") + "autostart/";
  }
  return {};
}

}  // namespace

int JxPortGetKnownFolder(Jx_PortFolder folder, Jx_XString& out) {
  std::string path = Folder(folder);
  if (path.empty()) {
    out.Empty();
    return -1;
  }
  out = Jx_XString::FromUtf8(path);
  return 0;
}

int JxPortGetExecutablePath(Jx_XString& out) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return -1;
  // readlink writes no terminating zero, so the text is bounded by n.
  out = Jx_XString::FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
  return 0;
}

int JxPortGetExecutableFolder(Jx_XString& out) {
  if (JxPortGetExecutablePath(out) != 0) return -1;
  int slash = out.ReverseFind(u'/');
  // Keeps the slash itself: in "/opt/app/run" it is found at 8, and the first 9 characters give
  // "/opt/app/".
  out = out.GetLeft(slash + 1);
  return 0;
}
