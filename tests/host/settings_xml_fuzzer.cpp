// The profile and configuration files as anyone may have left them: both
// readers take any bytes, and a profile read from them is saved again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/test_files.h"
#include "common/test_scratch.h"
#include "host/jx_configxml.h"
#include "host/jx_profilexml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const std::string home = [] {
    const std::string dir = JxTestMakeScratch("settings_fuzz");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) setenv(name, dir.c_str(), 1);
    return dir;
  }();
  const Jx_XString key(u"fuzz"), bootstrap(u"http://127.0.0.1/boot.json");
  if (data[0] & 1) {
    // Where the profile lives is what a first load makes.
    static const std::string profilePath = [&] {
      Jx_ProfileXml first;
      first.Load(key, bootstrap, Jx_XString(u"drovana.xml"));
      const std::string path = first.GetFilePath().ToUtf8();
      first.Close();
      return path;
    }();
    JxTestWriteFile(profilePath, data + 1, size - 1);
    Jx_ProfileXml profile;
    if (profile.Load(key, bootstrap, Jx_XString(u"drovana.xml")) == 0) {
      Jx_XString value;
      profile.GetPrivateSettingValue(u"UpdateEngine", value);
      profile.GetPublicSettingValue(u"Language", value);
      profile.SetPublicSettingValue(u"Fuzz", Jx_XString(u"1"));
      profile.Save();
    }
    profile.Close();
  } else {
    const std::string path = home + "/config.xml";
    JxTestWriteFile(path, data + 1, size - 1);
    Jx_ConfigXml config;
    (void)config.Load(key, bootstrap, Jx_XString::FromUtf8(path));
    config.Close();
  }
  return 0;
}
