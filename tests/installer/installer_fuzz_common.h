// Fuzz targets of the installer write their input to a file in a folder of
// their own, because the code under test reads files.
#ifndef INSTALLER_FUZZ_COMMON_H
#define INSTALLER_FUZZ_COMMON_H

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "common/test_scratch.h"

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const std::string made = JxTestMakeScratch("drovana-fuzz-");
    return made.empty() ? JxTestTempRoot() : made;
  }();
  return folder;
}

inline std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  return path;
}

#endif  // INSTALLER_FUZZ_COMMON_H
