// Test programs of port/ and sysutil/ run with a private HOME and private
// XDG folders, made before any code reads them, and removed at exit; the
// real user folders are never touched.
#ifndef PORT_TEST_ENV_H
#define PORT_TEST_ENV_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/test_home.h"

struct JxTestHome {
  std::string root;

  JxTestHome() {
    root = JxTestUseTempHome("drovana-test-", JxTestXdg::kSubfolders);
    setenv("XDG_DATA_DIRS", (root + "/data-dirs").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    std::filesystem::create_directories(root + "/tmp");
  }
  ~JxTestHome() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string Path(const std::string& sub) const { return root + "/" + sub; }
};

inline JxTestHome g_jxTestHome;

#endif  // PORT_TEST_ENV_H
