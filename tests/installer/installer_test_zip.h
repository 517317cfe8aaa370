// ZIP archives made by the installer's tests: stored entries, each of which
// may lie about its CRC-32.
#ifndef INSTALLER_TEST_ZIP_H
#define INSTALLER_TEST_ZIP_H

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct JxTestZipEntry {
  std::string name, data;
  uint32_t crcXor = 0;
};

inline uint32_t JxTestCrc32(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A stored (uncompressed) archive; crcXor makes an entry lie about its CRC.
inline void JxTestMakeZip(const std::string& path, const std::vector<JxTestZipEntry>& entries) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const JxTestZipEntry& e : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip2(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZipRaw(zip, e.data.size(), JxTestCrc32(e.data) ^ e.crcXor), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

#endif  // INSTALLER_TEST_ZIP_H
