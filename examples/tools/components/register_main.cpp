// Registers the tools sample's component for the user who runs it, in the
// user's registry store that the runtime reads:
//   Software\Classes\CLSID\{...}\InprocServer32   the library's path
//   Software\Classes\CLSID\{...}\ProgID           DrovanaTools.Summary
//   Software\Classes\DrovanaTools.Summary\CLSID   {...}
// below HKEY_CURRENT_USER. The library is the one named on the command
// line, else the one beside this program. Exit code 0 when all is written.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_registry.h"
#include "summary_ids.h"

namespace {

bool SetDefault(const std::u16string& path, const std::u16string& value) {
  JX_HKEY key = nullptr;
  if (JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, (u"Software\\Classes\\" + path).c_str(), JX_KEY_ALL_ACCESS, &key,
                       nullptr) != 0)
    return false;
  const uint32_t done = JxRegSetValueEx(key, nullptr, JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                        static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)));
  JxRegCloseKey(key);
  return done == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library;
  if (argc > 1) {
    library = argv[1];
  } else {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::perror("drovana-tools-register"), 1;
    self[n] = '\0';
    library = std::string(self, std::string(self).rfind('/') + 1) + "libdrovanatoolssummary.so";
  }
  char resolved[PATH_MAX];
  if (!realpath(library.c_str(), resolved)) {
    std::fprintf(stderr, "drovana-tools-register: no library at %s\n", library.c_str());
    return 1;
  }
  const std::u16string clsid = TOOLS_SUMMARY_CLSID, progId = TOOLS_SUMMARY_PROGID;
  if (!SetDefault(u"CLSID\\" + clsid + u"\\InprocServer32", Jx_XString::FromUtf8(resolved).GetData()) ||
      !SetDefault(u"CLSID\\" + clsid + u"\\ProgID", progId) || !SetDefault(progId + u"\\CLSID", clsid)) {
    std::fprintf(stderr, "drovana-tools-register: the user's registry store refused the registration\n");
    return 1;
  }
  std::printf("registered %s\n", resolved);
  return 0;
}
