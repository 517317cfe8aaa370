// Files of the tests: fixtures in the source tree, read whole. ctest names
// the source tree in DROVANA_SOURCE_DIR; without it paths are taken from the
// current folder.
#ifndef TESTS_COMMON_TEST_FILES_H
#define TESTS_COMMON_TEST_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The path of `relative` (e.g. "tests/net/fixtures") in the source tree.
inline std::string JxTestSourcePath(const std::string& relative) {
  const char* root = std::getenv("DROVANA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + relative;
}

// The interpreter of the tests' helper scripts: the system's own. A version
// manager's launcher in the path takes about a second to start each time,
// and the tests start many servers.
inline const char* JxTestPython() {
  static const char* const python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
  return python;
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

// Replaces a file with the bytes (fuzz targets hand their input to readers
// of files this way).
inline void JxTestWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

#endif  // TESTS_COMMON_TEST_FILES_H
