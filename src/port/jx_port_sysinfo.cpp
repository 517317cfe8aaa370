/*
 * Asks uname, /etc/os-release, sysconf, gethostname and the password database about the machine
 * and user, and maps the machine string to Windows numbers. The processor type is derived from the
 * architecture number, so a new machine string needs its case in the architecture function first.
 */
#include "port/jx_port_sysinfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "basic/jx_xstring.h"

namespace {

std::string Machine() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.machine;
}

}  // namespace

int JxPortGetOsName(Jx_XString& out) {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
    std::string v = line.substr(12);
    // The size test keeps a lone quote from counting as both ends; "Debian" in quotes becomes
    // Debian.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // An empty value does not end the search; uname answers when no later line does.
    if (!v.empty()) {
      out = Jx_XString::FromUtf8(v);
      return 0;
    }
  }
  utsname u{};
  if (uname(&u) != 0) return -1;
  out = Jx_XString::FromUtf8(std::string(u.sysname) + " " + u.release);
  return 0;
}

uint16_t JxPortGetProcessorArchitecture() {
  std::string m = Machine();
  if (m == "x86_64") return 9;
  // Takes i386 to i686: four characters with "86" at index 2.
  if (m.size() == 4 && m[0] == 'i' && m.compare(2, 2, "86") == 0) return 0;
  if (m == "aarch64" || m == "arm64") return 12;
  if (m.compare(0, 3, "arm") == 0) return 5;
  if (m.compare(0, 4, "mips") == 0) return 1;
  if (m.compare(0, 3, "ppc") == 0) return 3;
  if (m == "ia64") return 6;
  // Also the answer when uname fails, as Machine() is then empty.
  return 0xFFFF;
}

uint32_t JxPortGetProcessorType() {
  switch (JxPortGetProcessorArchitecture()) {
    case 9: return 8664;
    case 0: return 586;
    case 6: return 2200;
    case 3: return 604;
    default: return 0;
  }
}

int JxPortGetProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int JxPortGetNodeName(Jx_XString& out) {
  char name[256];
  if (gethostname(name, sizeof(name)) != 0) return -1;
  // A name that was cut may come without its closing zero.
  name[sizeof(name) - 1] = 0;
  out = Jx_XString::FromUtf8(name);
  return 0;
}

int JxPortGetUserName(Jx_XString& out) {
  char buf[4096];
  passwd pw{}, *result = nullptr;
  // A user without an entry gives 0 with a null result, so both are tested.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof(buf), &result) != 0 || !result || !result->pw_name) {
    const char* user = getenv("USER");
    if (!user || !*user) return -1;
    out = Jx_XString::FromUtf8(user);
    return 0;
  }
  out = Jx_XString::FromUtf8(result->pw_name);
  return 0;
}
