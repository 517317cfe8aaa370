// A cache root in a fresh temporary folder for each test, the sqlite3
// program to look into the database as a user would, and the log file the
// cache's messages go to.
#ifndef TESTS_NET_CACHE_TESTUTIL_H
#define TESTS_NET_CACHE_TESTUTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_scratch.h"
#include "host/jx_logmanager.h"
#include "port/jx_port_process.h"

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }
inline std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
inline Jx_Buffer Bytes(const std::string& s) { return Jx_Buffer(s.data(), static_cast<int>(s.size())); }
inline std::string Str(const Jx_Buffer& b) {
  return b.IsEmpty() ? std::string() : std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
}

// The log of the whole test program, in its own temporary folder.
inline const std::string& CacheLogPath() {
  static const std::string path = [] {
    std::string p = JxTestMakeScratch("cache_log_") + "/cache.log";
    Jx_LogManager::CreateManager(Jx_XString::FromUtf8(p).GetData(), 64 << 20, 1, false);
    return p;
  }();
  return path;
}

class CacheRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheLogPath();
    m_Dir = JxTestMakeScratch("cache_test_");
    ASSERT_FALSE(m_Dir.empty());
    m_Root = m_Dir + "/cache/";
    std::filesystem::create_directories(m_Root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(m_Root, std::filesystem::perms::owner_all, ignored);
    JxTestRemoveScratch(m_Dir);
  }

  // What the sqlite3 program prints for a query on a file ("|" between
  // columns, one line per row).
  static std::string Sql(const std::string& db, const std::string& query) {
    const Jx_XString args[] = {X("-batch"), X(db), X(query)};
    const char16_t* argv[] = {args[0].GetData(), args[1].GetData(), args[2].GetData()};
    static char out[65536];
    out[0] = 0;
    JxPortRunForOutput(u"sqlite3", argv, 3, 20000, out, sizeof(out));
    return out;
  }

  // The log lines written since `mark` (a size of the log file).
  static std::string LogSince(size_t mark) {
    const std::string text = ReadAll(CacheLogPath());
    return mark < text.size() ? text.substr(mark) : std::string();
  }
  static size_t LogMark() { return ReadAll(CacheLogPath()).size(); }

  std::string m_Dir;
  std::string m_Root;
};

#endif  // TESTS_NET_CACHE_TESTUTIL_H
