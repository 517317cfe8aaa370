// Files of the tests: fixtures in the source tree, read whole. ctest names
// the source tree in DROVANA_SOURCE_DIR; without it paths are taken from the
// current folder.
#ifndef TESTS_COMMON_TEST_FILES_H
#define TESTS_COMMON_TEST_FILES_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The path of `relative` (e.g. "tests/net/fixtures") in the source tree.
inline std::string JxTestSourcePath(const std::string& relative) {
  const char* root = std::getenv("DROVANA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + relative;
}

// The bytes of a file; empty when it cannot be read.
inline std::string JxTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes of a file of the source tree.
inline std::string JxTestFixture(const std::string& relative) { return JxTestReadFile(JxTestSourcePath(relative)); }

#endif  // TESTS_COMMON_TEST_FILES_H
