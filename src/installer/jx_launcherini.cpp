// The argument file that a launcher copy reads when it is started without
// arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "basic/jx_path.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_profile.h"

namespace {

// The value as the argument file holds it: its reader drops blanks around
// a value and one pair of enclosing quotes, so a value that would lose
// either is enclosed in quotation marks, which the reader takes off again.
Jx_XString ProfileValue(const Jx_XString& value) {
  const std::u16string_view v = value.View();
  if (v.empty()) return value;
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  const bool enclosed = v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
  if (!blank(v.front()) && !blank(v.back()) && !enclosed) return value;
  Jx_XString quoted(u"\"");
  quoted.Append(value);
  quoted.Append(u"\"");
  return quoted;
}

}  // namespace

int BQEngineInstallUtil::WriteLauncherIni(const Jx_XString& launcherPath, const Jx_XString& applicationKey,
                                          const Jx_XString& bootstrap, const Jx_XString& splashImage,
                                          Jx_XString& splashMessage, const Jx_XString& autoUpdate,
                                          const Jx_XString& splashConfig, const Jx_XString& onlyOne) {
  const Jx_XString path = JxPortLauncherIniPath(launcherPath);
  const std::string file = Jx_Path::ToSystemPath(path);
  if (file.empty()) return 0;
  // Every write starts from an empty file: no key of an earlier install
  // survives (a read-only file is no obstacle to its owner's unlink).
  unlink(file.c_str());

  std::vector<std::pair<Jx_XString, Jx_XString>> pairs;
  pairs.emplace_back(u"applicationkey", ProfileValue(applicationKey));
  pairs.emplace_back(u"bjson", ProfileValue(bootstrap));
  if (!splashImage.IsEmpty() && splashImage.CompareNoCase(u"DEFAULT_SPLASH_IMAGE") != 0)
    pairs.emplace_back(u"splashimage", ProfileValue(splashImage));
  if (splashMessage.CompareNoCase(u"none") == 0)
    splashMessage = u"none";
  else if (splashMessage.IsEmpty() || splashMessage.CompareNoCase(u"DEFAULT_SPLASH_MESSAGE") == 0)
    splashMessage = u"default";
  pairs.emplace_back(u"splashmessage", splashMessage);
  if (!splashConfig.IsEmpty() && splashConfig.CompareNoCase(u"false") != 0)
    pairs.emplace_back(u"splashconfig", splashConfig);
  if (autoUpdate.CompareNoCase(u"auto") == 0 || autoUpdate.CompareNoCase(u"manual") == 0)
    pairs.emplace_back(u"autoupdate", autoUpdate);
  if (onlyOne.CompareNoCase(u"true") == 0) pairs.emplace_back(u"onlyone", onlyOne);

  if (JxPortWriteProfileSection(path, u"ARGUMENTS", pairs) != 0) return 0;
  // Read-only, as the launcher's own copy expects; Linux has no hidden
  // attribute that keeps the name.
  struct stat st;
  if (stat(file.c_str(), &st) == 0) chmod(file.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  return 1;
}
