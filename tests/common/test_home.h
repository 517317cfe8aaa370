// A private HOME for a test program, so that the runtime's folders are made
// below a fresh temporary folder and never in the real user's folders.
#ifndef TESTS_COMMON_TEST_HOME_H
#define TESTS_COMMON_TEST_HOME_H

#include <stdlib.h>

#include <string>

#include "common/test_scratch.h"

// Where the XDG base folders (data, cache, config) point: unset (the
// runtime's defaults below HOME), at HOME itself, or at its subfolders
// data/, cache/ and config/.
enum class JxTestXdg { kUnset, kAtHome, kSubfolders };

// Makes a fresh scratch folder <prefix>XXXXXX (see test_scratch.h: it goes
// when the program ends, or earlier with JxTestRemoveScratch) and sets HOME
// and the XDG base folders to it. Returns its path; "/nonexistent-test-home"
// when it cannot be made.
inline std::string JxTestUseTempHome(const char* prefix, JxTestXdg xdg) {
  const std::string made = JxTestMakeScratch(prefix);
  const std::string home = made.empty() ? "/nonexistent-test-home" : made;
  setenv("HOME", home.c_str(), 1);
  const char* const names[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
  const char* const subfolders[] = {"/data", "/cache", "/config"};
  for (int i = 0; i < 3; ++i) {
    switch (xdg) {
      case JxTestXdg::kUnset: unsetenv(names[i]); break;
      case JxTestXdg::kAtHome: setenv(names[i], home.c_str(), 1); break;
      case JxTestXdg::kSubfolders: setenv(names[i], (home + subfolders[i]).c_str(), 1); break;
    }
  }
  return home;
}

#endif  // TESTS_COMMON_TEST_HOME_H
