// The tools sample's update check from end to end: the program started on
// the sample served by a loopback HTTP server whose bootstrap offers a newer
// engine and module set. The engine's setup program here is a small script
// signed by a test signer the user trusts: it records its run, "installs"
// the new runtime (the uninstall entry's version) and starts the launcher
// again with the options it was handed. A copy whose bytes differ from what
// was signed is refused and nothing of it runs; the signed one runs, the
// program ends, and the launcher it starts again brings the module set up
// to date and shows the new release.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "../port/test_signers.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_registry.h"
#include "program_display.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Drovana tools";

std::string g_home, g_site, g_runtime;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The runtime's uninstall entry, as its setup program leaves it.
void SetInstalledVersion(const std::u16string& version) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE, JX_KEY_ALL_ACCESS, &key,
                             nullptr),
            0u);
  for (auto [name, value] : {std::pair<const char16_t*, std::u16string>{u"DisplayVersion", version},
                              {u"InternalName", u"DrovanaNSetup_x64"}})
    JxRegSetValueEx(key, name, JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                    static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)));
  JxRegCloseKey(key);
}

// A file the server serves again with other bytes is dated ahead: the
// server's dates go by the second, and a start within the same second as
// the last download of the old bytes would hear "not modified" and take
// its cached copy.
void DateAhead(const std::string& file) {
  static int ahead = 0;
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(10 * ++ahead));
}

// The sample's bootstrap with the server's offer: the engine's and the
// module set's versions. Dated ahead, so no cached copy passes for it.
void Offer(const std::string& engine, const std::string& modules) {
  std::string text = ReadFile(std::string(DROVANA_TOOLS_DIR) + "/bootstrap.json");
  for (auto [from, to] : {std::pair<std::string, std::string>{"\"21.0.0.1800\"", "\"" + engine + "\""},
                          {"\"1.0.0\"", "\"" + modules + "\""}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  const std::string file = g_site + "/bootstrap.json";
  WriteText(file, text);
  DateAhead(file);
}

std::string Trace() { return FilesText(g_runtime + "logs/drovana_*.log") + FilesText(g_runtime + "drovana_*.log"); }

bool WaitStatus(const std::string& text) {
  return WaitUntil([&] { return Trace().find("status: " + text) != std::string::npos; }, 60);
}

// A ZIP archive of a file or folder below the home folder, by its relative
// name.
int Zip(const std::string& archive, const std::string& file) {
  return std::system(("cd '" + g_home + "' && /usr/bin/python3 -m zipfile -c '" + archive + "' '" + file + "'").c_str());
}

// Every file of that name below the home folder but outside the server's.
std::string Copies(const std::string& name) {
  return JxTestShellOutput("find '" + g_home + "' -path '" + g_site + "' -prune -o -name '" + name + "' -print");
}

TEST(ToolsUpdate, ATamperedSetupIsRefusedTheSignedOneRestartsOnTheNewVersion) {
  g_home = JxTestUseTempHome("tools-update-", JxTestXdg::kUnset);
  g_runtime = g_home + "/.cache/Kwendorf/Drovana N/21/";
  g_site = g_home + "/site";
  ASSERT_TRUE(WriteLogSettings(g_runtime + "Config/tools"));
  fs::copy(DROVANA_TOOLS_DIR, g_site, fs::copy_options::recursive);
  fs::create_directories(g_site + "/update");
  XSetErrorHandler(IgnoreXErrors);
  g_display = XOpenDisplay(nullptr);
  ASSERT_NE(g_display, nullptr);

  // The user trusts the test signer; the runtime in place is 21.0.0.1800,
  // and the new one's entry is kept for the setup program to put in place.
  TestSigners signers;
  ASSERT_TRUE(signers.Make(g_home + "/signing"));
  signers.Trust("good", g_home + "/.config/Kwendorf/TrustedSigners");
  const std::string registry = g_home + "/.config/Kwendorf/Registry/HKEY_LOCAL_MACHINE.reg";
  SetInstalledVersion(u"21.0.0.1900");
  fs::copy_file(registry, g_home + "/installed.reg");
  SetInstalledVersion(u"21.0.0.1800");

  const std::string record = g_home + "/setup.record", tampered = g_home + "/tampered.ran";
  const std::string script =
      "#!/bin/sh\n"
      "echo \"$$ $*\" >> '" + record + "'\n"
      "cp '" + g_home + "/installed.reg' '" + registry + "'\n"
      // The launch text: single-quoted words between the option's quotes.
      "a=${1#/vISSCRIPTCMDLINE=\\\"\\\"}; a=${a%\\\"\\\"}\n"
      "eval \"set -- $a\"\n"
      "shift\n"
      "exec '" DROVANA_PROGRAM "' \"$@\" > '" + g_home + "/restarted.out' 2>&1\n";
  // Its options beside it: the edition's version, which the program
  // compares with the one in place.
  WriteText(g_home + "/SetupResource.ini", "[Windows_x64]\r\nSetupVersion=21.0.0.1900\r\n");
  ASSERT_EQ(Zip(g_site + "/update/SetupResource.zip", "SetupResource.ini"), 0);
  const std::string setup = g_site + "/update/DrovanaNSetup.exe";
  WriteText(setup, script);
  ASSERT_EQ(signers.Sign(setup, "good"), 0);
  // The bytes changed after signing: a line that would show it ran.
  WriteText(setup, "#!/bin/sh\ntouch '" + tampered + "'\n" + script.substr(10));

  Server server;
  server.Start(g_site, g_home + "/server.log");
  ASSERT_GT(server.Port(), 0) << server.Log();
  const std::vector<std::string> command = {DROVANA_PROGRAM, "-k", "tools", "-s", server.Url("bootstrap.json")};

  // The tampered setup: fetched, refused, gone; the start goes on with
  // the release in place.
  Offer("21.0.0.1900", "1.0.0");
  {
    Process program(command, g_home + "/first.out");
    const Window main = WaitWindow(program.Pid(), kTitle);
    ASSERT_NE(main, 0u) << ReadFile(g_home + "/first.out");
    EXPECT_TRUE(WaitStatus("Ready. Version 1.0.")) << Trace();
    EXPECT_NE(server.Log().find("GET /update/DrovanaNSetup.exe "), std::string::npos) << server.Log();
    CloseWindow(main);
    EXPECT_EQ(program.WaitExit(60), 0);
  }
  EXPECT_FALSE(fs::exists(tampered));
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(Copies("DrovanaNSetup.exe*"), "");

  // The signed setup with a newer module set: the program hands over to
  // the setup and ends; the launcher it starts updates the modules and
  // shows the new release, and does not update the engine again.
  WriteText(setup, script);
  DateAhead(setup);
  fs::create_directories(g_home + "/data");
  WriteText(g_home + "/data/release.json", "{ \"version\": \"1.1\" }\n");
  ASSERT_EQ(Zip(g_site + "/update/tools-modules.zip", "data"), 0);
  Offer("21.0.0.1900", "1.1.0");
  ASSERT_EQ(std::system(("rm -f '" + g_runtime + "'drovana_*.log '" + g_runtime + "'logs/drovana_*.log").c_str()), 0);
  {
    Process program(command, g_home + "/second.out");
    EXPECT_EQ(program.WaitExit(120), 0) << ReadFile(g_home + "/second.out");
  }
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(record).empty(); }, 60));
  const std::string run = ReadFile(record);
  const pid_t restarted = std::atoi(run.c_str());
  EXPECT_NE(run.find("'-k' 'tools' '-s' '" + server.Url("bootstrap.json") + "'"), std::string::npos) << run;
  EXPECT_FALSE(fs::exists(tampered));
  const Window main = WaitWindow(restarted, kTitle);
  ASSERT_NE(main, 0u) << ReadFile(g_home + "/restarted.out");
  EXPECT_TRUE(WaitStatus("Ready. Version 1.1.")) << Trace();
  EXPECT_EQ(std::count(run.begin(), run.end(), '\n'), 1) << run;
  CloseWindow(main);
  EXPECT_TRUE(WaitUntil([&] { return kill(restarted, 0) != 0; }, 60));
  EXPECT_EQ(ReadFile(record), run) << "the engine updated twice";

  server.Stop();
  XCloseDisplay(g_display);
  if (!::testing::Test::HasFailure()) fs::remove_all(g_home);
}

}  // namespace
