// A temporary HOME for the settings tests: the runtime's folders are made
// below it, never in the real user's folders. It is set before main runs,
// because the runtime keeps its folders for the whole process.
#ifndef TESTS_HOST_SETTINGS_HOME_H
#define TESTS_HOST_SETTINGS_HOME_H

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_files.h"
#include "common/test_home.h"

inline const std::string& SettingsHome() {
  static const std::string home = JxTestUseTempHome("drovana-settings-", JxTestXdg::kUnset);
  return home;
}

// Removes the temporary HOME when the test program ends.
struct SettingsHomeCleanup {
  SettingsHomeCleanup() { SettingsHome(); }
  ~SettingsHomeCleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(SettingsHome(), ignored);
  }
};
inline SettingsHomeCleanup g_settingsHomeCleanup;

// The runtime's settings folder below the temporary HOME.
inline std::string SettingsFolder() { return SettingsHome() + "/.cache/Kwendorf/Drovana N/21/"; }
// The folder of the profile files, which the application keeps.
inline std::string ProfileFolder() { return SettingsHome() + "/.local/share/Kwendorf/Drovana N/21/"; }

inline std::string ReadText(const std::string& path) { return JxTestReadFile(path); }

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string SettingsFixture(const std::string& name) {
  return JxTestFixture("tests/host/fixtures/settings/" + name);
}

inline std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
inline Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

#endif  // TESTS_HOST_SETTINGS_HOME_H
