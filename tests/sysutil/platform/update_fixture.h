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
    m_Platform = engine_fixture::Platform();
    m_Home = engine_fixture::HomeFolder();
    ASSERT_TRUE(m_Signers.Make(m_Home + "/signing"));
    m_Signers.Trust("good", m_Home + "/Kwendorf/TrustedSigners");
  }

  void SetUp() override {
    ASSERT_NE(m_Platform->GetIsolate(), nullptr);
    m_Loads = new Jx_PlatformLoads(*m_Platform);
    m_Platform->SetLoadLink(m_Loads);
    m_Road.Start(m_Platform, m_Loads);
    m_Platform->SetStartupLink(&m_Link);
    m_Platform->m_strAppKey = u"app";
    m_Platform->m_strCmdBootstrapUrl = X(m_Server.Url("/app/boot.json"));
    m_Platform->m_strBootstrapUrl = m_Platform->m_strCmdBootstrapUrl;
  }

  void TearDown() override {
    m_Road.Stop();
    m_Platform->SetLoadLink(nullptr);
    m_Platform->SetStartupLink(nullptr);
    m_Platform->m_strAppKey.Empty();
    m_Platform->m_strCmdBootstrapUrl.Empty();
    m_Platform->m_strBootstrapUrl.Empty();
  }

  // Serves `body` at `path`, with its signature at path + ".sig" when a
  // signer is named.
  void Serve(const std::string& path, const std::string& body, const char* signer) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Files[path] = body;
    m_Files.erase(path + ".sig");
    if (!signer) return;
    const std::filesystem::path file = m_Home + "/signing/payload";
    std::ofstream(file, std::ios::binary) << body;
    ASSERT_EQ(m_Signers.Sign(file, signer), 0);
    m_Files[path + ".sig"] = ReadText(file.string() + ".sig");
  }
  void Drop(const std::string& path) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Files.erase(path);
  }
  // Answers `path` with exactly these bytes (a lying or broken answer).
  void ServeRaw(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Raw[path] = bytes;
  }
  JxTestReply Reply(const std::string& request) {
    std::lock_guard<std::mutex> g(m_Lock);
    for (const auto& [path, bytes] : m_Raw) {
      if (request.rfind("GET " + path + " ", 0) == 0) return {bytes};
    }
    for (const auto& [path, body] : m_Files) {
      if (request.rfind("GET " + path + " ", 0) == 0) return {JxTestAnswer("200 OK", "", body)};
    }
    return {JxTestAnswer("404 Not Found", "", "no such file")};
  }
  // The paths requested so far, in order.
  std::vector<std::string> Requested() {
    std::vector<std::string> paths;
    for (const std::string& r : m_Server.Requests()) paths.push_back(r.substr(4, r.find(' ', 4) - 4));
    return paths;
  }
  std::string SettingsFolder() const { return m_Home + "/Kwendorf/Drovana N/21/"; }

  static inline Jx_PlatformGlobal* m_Platform = nullptr;
  static inline std::string m_Home;
  static inline TestSigners m_Signers;
  std::mutex m_Lock;
  std::map<std::string, std::string> m_Files;
  std::map<std::string, std::string> m_Raw;
  JxTestHttpServer m_Server{[this](const std::string& r) { return Reply(r); }};
  JxTestBoxLink m_Link;
  Jx_PlatformLoads* m_Loads = nullptr;
  JxTestLoadsRoad m_Road;
};

#endif  // TESTS_SYSUTIL_PLATFORM_UPDATE_FIXTURE_H
