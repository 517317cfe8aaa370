// What the update tests share: the test program's platform object with a
// running script engine and real loads over a loopback server that serves
// a table of files (each optionally with a detached signature by one of the
// test signers, "good" being the trusted one) and logs every request; the
// start-up link records the message boxes.
#ifndef TESTS_SYSUTIL_PLATFORM_UPDATE_FIXTURE_H
#define TESTS_SYSUTIL_PLATFORM_UPDATE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_apploads.h"
#include "common/test_startuplink.h"
#include "host/engine_fixture.h"
#include "net/jx_loadrequest.h"
#include "net/jx_platformloads.h"
#include "port/http_test_server.h"
#include "port/test_signers.h"

inline std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
inline Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class JxTestBoxLink : public JxTestStartupLink {
 public:
  void ShowMessageBox(const Jx_XString& text, const Jx_XString& caption) override {
    boxes.push_back(U8(caption) + ": " + U8(text));
  }
  std::vector<std::string> boxes;
};

class UpdateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform_ = engine_fixture::Platform();
    home_ = engine_fixture::HomeFolder();
    ASSERT_TRUE(signers_.Make(home_ + "/signing"));
    signers_.Trust("good", home_ + "/Kwendorf/TrustedSigners");
  }

  void SetUp() override {
    ASSERT_NE(platform_->GetIsolate(), nullptr);
    loads_ = new Jx_PlatformLoads(*platform_);
    platform_->SetLoadLink(loads_);
    road_.Start(platform_, loads_);
    platform_->SetStartupLink(&link_);
    platform_->m_strAppKey = u"app";
    platform_->m_strCmdBootstrapUrl = X(server_.Url("/app/boot.json"));
    platform_->m_strBootstrapUrl = platform_->m_strCmdBootstrapUrl;
  }

  void TearDown() override {
    road_.Stop();
    platform_->SetLoadLink(nullptr);
    platform_->SetStartupLink(nullptr);
    platform_->m_strAppKey.Empty();
    platform_->m_strCmdBootstrapUrl.Empty();
    platform_->m_strBootstrapUrl.Empty();
  }

  // Serves `body` at `path`, with its signature at path + ".sig" when a
  // signer is named.
  void Serve(const std::string& path, const std::string& body, const char* signer) {
    std::lock_guard<std::mutex> g(lock_);
    files_[path] = body;
    files_.erase(path + ".sig");
    if (!signer) return;
    const std::filesystem::path file = home_ + "/signing/payload";
    std::ofstream(file, std::ios::binary) << body;
    ASSERT_EQ(signers_.Sign(file, signer), 0);
    files_[path + ".sig"] = ReadText(file.string() + ".sig");
  }
  void Drop(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    files_.erase(path);
  }
  // Answers `path` with exactly these bytes (a lying or broken answer).
  void ServeRaw(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> g(lock_);
    raw_[path] = bytes;
  }
  JxTestReply Reply(const std::string& request) {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [path, bytes] : raw_) {
      if (request.rfind("GET " + path + " ", 0) == 0) return {bytes};
    }
    for (const auto& [path, body] : files_) {
      if (request.rfind("GET " + path + " ", 0) == 0) return {JxTestAnswer("200 OK", "", body)};
    }
    return {JxTestAnswer("404 Not Found", "", "no such file")};
  }
  // The paths requested so far, in order.
  std::vector<std::string> Requested() {
    std::vector<std::string> paths;
    for (const std::string& r : server_.Requests()) paths.push_back(r.substr(4, r.find(' ', 4) - 4));
    return paths;
  }
  std::string SettingsFolder() const { return home_ + "/Kwendorf/Drovana N/21/"; }

  static inline Jx_PlatformGlobal* platform_ = nullptr;
  static inline std::string home_;
  static inline TestSigners signers_;
  std::mutex lock_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> raw_;
  JxTestHttpServer server_{[this](const std::string& r) { return Reply(r); }};
  JxTestBoxLink link_;
  Jx_PlatformLoads* loads_ = nullptr;
  JxTestLoadsRoad road_;
};

#endif  // TESTS_SYSUTIL_PLATFORM_UPDATE_FIXTURE_H
