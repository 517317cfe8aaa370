// The engine update against a loopback server: the installed version read
// from the uninstall entry, the option archive's setup version, the setup
// program downloaded with its detached signature into the engine update's
// own folder and started with the launch text; and every refusal (a
// tampered, untrusted, unsigned or empty download, a foreign domain, a
// setting holding a quote, nothing installed, nothing newer) starting
// nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "port/jx_port_productcode.h"
#include "port/jx_port_registry.h"
#include "sysutil/jx_updateitem.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/platform/jx_updateengine.h"
#include "sysutil/platform/update_fixture.h"
#include "sysutil/zip_builder.h"

namespace fs = std::filesystem;

namespace {

void WriteUninstallEntry(const std::u16string& key, const std::u16string& version, const std::u16string& name) {
  JX_HKEY h = nullptr;
  const std::u16string path = std::u16string(JX_UNINSTALL_KEY) + key;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, path.c_str(), JX_KEY_ALL_ACCESS, &h, nullptr), 0u);
  for (const auto& [value, text] : {std::pair{u"DisplayVersion", version}, std::pair{u"InternalName", name}}) {
    if (text.empty()) {
      JxRegDeleteValue(h, value);
      continue;
    }
    JxRegSetValueEx(h, value, JX_REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                    static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)));
  }
  JxRegCloseKey(h);
}

class UpdateEngineTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    fs::remove_all(EngineFolder());
    fs::remove_all(SettingsFolder() + "SetupResource");
    WriteUninstallEntry(u"{TESTKEY}", u"21.0.0.1800", u"DrovanaNSetup_x64");
    m_Fifo = m_Home + "/setup.fifo";
    fs::remove(m_Fifo);
    ASSERT_EQ(mkfifo(m_Fifo.c_str(), 0600), 0);
    // The setup program stands in for the real one: it hands its launch
    // text back through the pipe.
    const std::string setup = "#!/bin/sh\nprintf '%s' \"$1\" > '" + m_Fifo + "'\n";
    Serve("/engine/DrovanaNSetup", setup, "good");
    Serve("/engine/SetupResource.zip",
          ZipBuild({{"SetupResource.ini", "[Windows_x64]\r\nSetupVersion=21.0.0.1900\r\n"}}), nullptr);
  }

  int Update(const std::string& version, const std::string& url, const char16_t* key = u"TESTKEY") {
    Jx_UpdateEngine engine;
    engine.SetPlatformGlobal(m_Platform);
    return engine.Update(X(version), X(url), key, Jx_XString());
  }
  // What the started setup program received.
  std::string LaunchArgument() {
    const int fd = open(m_Fifo.c_str(), O_RDONLY);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
  }
  std::string EngineFolder() { return SettingsFolder() + "Cache/EngineUpdate/"; }

  std::string m_Fifo;
};

TEST_F(UpdateEngineTest, ANewerSignedSetupRunsWithTheLaunchText) {
  // The offered version equals the installed one: the option archive's
  // setup version decides.
  ASSERT_EQ(Update("21.0.0.1800", "../engine/DrovanaNSetup"), 0);
  const std::string url = m_Server.Url("/app/boot.json");
  EXPECT_EQ(LaunchArgument(), "/vISSCRIPTCMDLINE=\"\" '/S' '-k' 'app' '-s' '" + url + "' '-ct' '60' '-US' 'true' \"\"");
  EXPECT_EQ(Requested(), (std::vector<std::string>{"/engine/SetupResource.zip", "/engine/DrovanaNSetup",
                                                   "/engine/DrovanaNSetup.sig", "/engine/SetupResource.zip"}));
  // The program runs from the engine update's own folder; the option
  // archive waits for it in the user's SetupResource folder.
  struct stat st;
  ASSERT_EQ(stat((EngineFolder() + "DrovanaNSetup").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(EngineFolder() + "SetupResource.zip"));
  EXPECT_TRUE(fs::exists(SettingsFolder() + "SetupResource/SetupResource.zip"));
  EXPECT_TRUE(m_Link.boxes.empty());
}

TEST_F(UpdateEngineTest, ALinkWhereTheArchiveIsUnpackedIsRemovedNotFollowed) {
  // Someone's folder, and a link to it planted where the option archive is
  // unpacked: the update must neither empty it nor unpack into it.
  const std::string planted = m_Home + "/planted";
  struct Cleanup {
    std::string path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{planted};
  fs::create_directories(planted + "/sub");
  std::ofstream(planted + "/keep.txt") << "mine";
  std::ofstream(planted + "/sub/keep.txt") << "mine";
  fs::create_directories(EngineFolder());
  fs::create_directory_symlink(planted, EngineFolder() + "SetupResource");

  ASSERT_EQ(Update("21.0.0.1800", "../engine/DrovanaNSetup"), 0);
  EXPECT_NE(LaunchArgument().find("'-US' 'true'"), std::string::npos);
  EXPECT_EQ(ReadText(planted + "/keep.txt"), "mine");
  EXPECT_EQ(ReadText(planted + "/sub/keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(planted + "/SetupResource.ini"));
  // In the link's place a folder of the user's alone.
  struct stat st;
  ASSERT_EQ(lstat((EngineFolder() + "SetupResource").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A refused signature is also told, once for the run, with its reason.
TEST_F(UpdateEngineTest, RefusedDownloadsStartNothingAndAreDeleted) {
  const std::string setup = ReadText(m_Home + "/signing/payload");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool signature;  // refused for its signature
  };
  const Case cases[] = {
      {"tampered", [&] {
         std::lock_guard<std::mutex> g(m_Lock);
         m_Files["/engine/DrovanaNSetup"] += "\nrm -rf /\n";
       }, true},
      {"untrusted signer", [&] { Serve("/engine/DrovanaNSetup", setup, "other"); }, true},
      {"unsigned", [&] { Serve("/engine/DrovanaNSetup", setup, nullptr); }, true},
      {"garbage signature", [&] { Serve("/engine/DrovanaNSetup.sig", "not a signature", nullptr); }, true},
      {"empty body", [&] { Serve("/engine/DrovanaNSetup", "", "good"); }, false},
      {"missing", [&] { Drop("/engine/DrovanaNSetup"); }, false},
      {"shorter than its length", [&] {
         ServeRaw("/engine/DrovanaNSetup", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                                               setup.substr(0, 10));
       }, false},
  };
  const std::string refused = "update of DrovanaNSetup refused: the setup program from " +
                              m_Server.Url("/engine/DrovanaNSetup") + " carries no trusted signature";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serve("/engine/DrovanaNSetup", setup, "good");
    c.prepare();
    const size_t before = engine_fixture::StartErrorLog().size();
    EXPECT_EQ(Update("21.0.0.1900", "../engine/DrovanaNSetup"), -1);
    EXPECT_FALSE(fs::exists(EngineFolder() + "DrovanaNSetup"));
    EXPECT_FALSE(fs::exists(EngineFolder() + "DrovanaNSetup.sig"));
    const std::string log = engine_fixture::StartErrorLog().substr(before);
    const size_t at = log.find(refused);
    EXPECT_EQ(at != std::string::npos, c.signature) << log;
    if (at != std::string::npos) {
      EXPECT_EQ(log.find(refused, at + 1), std::string::npos);
    }
    m_Raw.clear();
  }
}

TEST_F(UpdateEngineTest, UninstallValuesOfTheWrongTypeOrTooLongCountAsMissing) {
  JX_HKEY h = nullptr;
  const std::u16string path = std::u16string(JX_UNINSTALL_KEY) + u"{TESTKEY}";
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, path.c_str(), JX_KEY_ALL_ACCESS, &h, nullptr), 0u);
  const uint32_t number = 21;
  JxRegSetValueEx(h, u"DisplayVersion", JX_REG_DWORD, reinterpret_cast<const uint8_t*>(&number), sizeof number);
  JxRegCloseKey(h);
  Jx_UpdateEngine engine;
  engine.SetPlatformGlobal(m_Platform);
  EXPECT_EQ(U8(engine.GetInstalledVersion(u"TESTKEY")), "");
  EXPECT_EQ(Update("21.0.0.1900", "../engine/DrovanaNSetup"), -1);
  EXPECT_TRUE(Requested().empty());

  const std::u16string longText(300, u'9');
  WriteUninstallEntry(u"{TESTKEY}", longText, longText);
  EXPECT_EQ(U8(engine.GetInstalledVersion(u"{TESTKEY}")), "");
  EXPECT_EQ(U8(engine.GetInstalledSetupName(u"TESTKEY")), "");
  const std::u16string longest(129, u'9');
  WriteUninstallEntry(u"{TESTKEY}", longest, u"DrovanaNSetup_x64");
  EXPECT_EQ(engine.GetInstalledVersion(u"TESTKEY").GetLength(), 129);
}

TEST_F(UpdateEngineTest, NothingIsDownloadedOrStartedWhenTheChecksFail) {
  struct Case {
    const char* what;
    std::string version;
    std::string url;
    const char16_t* key;
    std::u16string installed;  // the uninstall entry's version ("" none)
    const char16_t* appKey;
    std::vector<std::string> requested;
    int boxes;
  };
  const std::vector<std::string> archiveOnly = {"/engine/SetupResource.zip"};
  const Case cases[] = {
      {"foreign domain", "21.0.0.1900", "http://10.1.2.3/engine/DrovanaNSetup", u"TESTKEY", u"21.0.0.1800", u"app", {}, 1},
      {"not installed", "21.0.0.1900", "../engine/DrovanaNSetup", u"TESTKEY", u"", u"app", {}, 0},
      {"no such entry", "21.0.0.1900", "../engine/DrovanaNSetup", u"OTHERKEY", u"21.0.0.1800", u"app", {}, 0},
      {"nothing newer", "21.0.0.1700", "../engine/DrovanaNSetup", u"{TESTKEY}", u"21.0.0.1900", u"app", archiveOnly, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteUninstallEntry(u"{TESTKEY}", c.installed, u"DrovanaNSetup_x64");
    m_Platform->m_strAppKey = c.appKey;
    m_Link.boxes.clear();
    const size_t before = m_Server.Requests().size();
    EXPECT_EQ(Update(c.version, c.url, c.key), -1);
    std::vector<std::string> requested = Requested();
    requested.erase(requested.begin(), requested.begin() + static_cast<long>(before));
    EXPECT_EQ(requested, c.requested);
    EXPECT_EQ(static_cast<int>(m_Link.boxes.size()), c.boxes);
    EXPECT_FALSE(fs::exists(EngineFolder() + "DrovanaNSetup"));
  }
  EXPECT_EQ(m_Link.boxes.size(), 0u);

  // A setting holding a quote is never handed on.
  WriteUninstallEntry(u"{TESTKEY}", u"21.0.0.1800", u"DrovanaNSetup_x64");
  m_Platform->m_strAppKey = u"app' '-x";
  EXPECT_EQ(Update("21.0.0.1900", "../engine/DrovanaNSetup"), -1);
  EXPECT_FALSE(fs::exists(EngineFolder() + "DrovanaNSetup"));
}

TEST_F(UpdateEngineTest, WithoutANewerArchiveTheProgramsOwnVersionDecides) {
  // No option archive on the server, and a program that carries no version:
  // it is not newer than what is installed.
  Drop("/engine/SetupResource.zip");
  EXPECT_EQ(Update("21.0.0.1900", "../engine/DrovanaNSetup"), -1);
  EXPECT_FALSE(fs::exists(EngineFolder() + "DrovanaNSetup"));
  // An edition the table does not know gives no setup version either.
  Serve("/engine/SetupResource.zip",
        ZipBuild({{"SetupResource.json", R"({"Windows_x64":{"setupversion":"21.0.0.1900"}})"}}), nullptr);
  Jx_UpdateEngine engine;
  engine.SetPlatformGlobal(m_Platform);
  const std::string archive = m_Home + "/archive.zip";
  std::ofstream(archive, std::ios::binary)
      << ZipBuild({{"SetupResource.json", R"({"Windows_x64":{"setupversion":"21.0.0.1900"}})"},
                   {"../escape.ini", "[Windows_x64]\r\nSetupVersion=99\r\n"}});
  EXPECT_EQ(U8(engine.GetSetupVersion(u"drovanansetup_X64", X(archive))), "21.0.0.1900");
  EXPECT_EQ(U8(engine.GetSetupVersion(u"OtherSetup", X(archive))), "");
  EXPECT_FALSE(fs::exists(EngineFolder() + "escape.ini"));
  EXPECT_FALSE(fs::exists(EngineFolder() + "SetupResource/SetupResource.json"));
}

// Both update checks take the server the run started from as the
// application's own, whatever the host knows of the application's address
// yet (here nothing): that server, by name or by address and on any port,
// passes; only a foreign one is refused with the warning.
TEST_F(UpdateEngineTest, TheChecksTakeTheStartAddressesServerAsTheApplicationsOwn) {
  struct Case {
    const char* what;
    const char16_t* start;
    const char16_t* address;
    const char16_t* resolved;
    bool passes;
  };
  const Case cases[] = {
      {"own host by name", u"http://apps.example.test:8080/tools/bootstrap.json", u"./update/",
       u"http://apps.example.test:8080/tools/update", true},
      {"own host by address", u"http://10.20.30.40:8080/tools/bootstrap.json", u"./update/",
       u"http://10.20.30.40:8080/tools/update", true},
      {"own host on another port", u"http://apps.example.test:8080/tools/bootstrap.json",
       u"http://apps.example.test:9090/update/", u"http://apps.example.test:9090/update", true},
      {"a foreign domain", u"http://apps.example.test:8080/tools/bootstrap.json", u"http://other.test/update/",
       u"http://other.test/update", false},
  };
  Jx_ObjectPtrT<Jx_UpdateItemContext> context = new Jx_UpdateItemContext;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Platform->m_strCmdBootstrapUrl = c.start;
    m_Platform->m_strBootstrapUrl.Empty();
    m_Link.boxes.clear();
    Jx_UpdateEngine engine;
    engine.SetPlatformGlobal(m_Platform);
    Jx_XString resolved;
    EXPECT_EQ(engine.CheckSetupDomain(c.address, resolved), c.passes ? 0 : -1);
    EXPECT_EQ(U8(resolved), U8(c.resolved));
    Jx_UpdateComponents components(context.Get());
    EXPECT_EQ(components.CheckValidDomain(c.address, resolved, m_Platform), c.passes ? 0 : -1);
    if (c.passes) {
      EXPECT_EQ(U8(resolved), U8(c.resolved) + "/");
    }
    EXPECT_EQ(m_Link.boxes.size(), c.passes ? 0u : 2u);
    for (const std::string& box : m_Link.boxes)
      EXPECT_EQ(box, "drovana - SandBox: Try to Access Unsafe Domain.\nPlease note.\n\n" + U8(c.resolved));
  }
}

}  // namespace
