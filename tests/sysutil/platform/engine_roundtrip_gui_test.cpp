// The engine update end to end with the real setup program: version A
// installed quietly, the server offers B's setup program (packed here with a
// small payload and signed by the trusted test signer); the update checks
// and starts it, B installs over A and starts the launcher again with the
// run's own options, and the uninstall entry then reads B.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "port/jx_port_productcode.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_rescontainer.h"
#include "sysutil/platform/jx_updateengine.h"
#include "sysutil/platform/update_fixture.h"
#include "sysutil/zip_builder.h"

namespace fs = std::filesystem;

namespace {

// The setup program with its payload: the stand-in launcher, the
// uninstaller and the icon, and small archives for the rest.
std::string PackSetup(const std::string& path) {
  fs::copy_file(JX_SETUP_PROGRAM, path, fs::copy_options::overwrite_existing);
  const std::pair<int, std::string> payload[] = {
      {133, ReadText(JX_STANDIN_V1)},
      {233, ReadText(JX_UNINSTALLER_PROGRAM)},
      {243, ReadText(JX_SETUP_ICON)},
      {257, ZipBuild({{"fw.js", "framework"}})},
      {268, ZipBuild({{"app.vfdl", "form"}})},
      {318, ZipBuild({{"libdrovanalib.so", "core"}})},
      {320, std::string("{}")},
      {323, ZipBuild({{"res.css", "style"}})},
      {327, std::string("splash")},
  };
  Jx_ResUpdate* update = JxPortBeginUpdateResource(X(path));
  EXPECT_NE(update, nullptr);
  if (!update) return ReadText(path);
  for (const auto& [id, data] : payload)
    JxPortUpdateResource(update, u"XFILES", static_cast<uint32_t>(id), 0, data.data(),
                         static_cast<uint32_t>(data.size()));
  EXPECT_EQ(JxPortEndUpdateResource(update, false), 0u);
  return ReadText(path);
}

std::string OptionArchive(const std::string& version) {
  return ZipBuild({{"SetupResource.ini", "[Common]\r\nApplicationKey=app\r\nInstallMode=quiet\r\n"
                                         "[Windows_x64]\r\nSetupVersion=" + version + "\r\n"}});
}

std::string InstalledVersion() {
  JX_HKEY key = nullptr;
  if (JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE, 0, JX_KEY_READ, &key) != 0)
    return "";
  char16_t buffer[64] = {};
  uint32_t type = 0, size = sizeof buffer - sizeof(char16_t);
  const bool read = JxRegQueryValueEx(key, u"DisplayVersion", &type, reinterpret_cast<uint8_t*>(buffer), &size) == 0;
  JxRegCloseKey(key);
  return read ? U8(Jx_XString(buffer)) : "";
}

// The stand-in launcher appends its arguments, then "--", to the record.
std::vector<std::string> WaitForRun(const std::string& record) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if ((!lines.empty() && lines.back() == "--") || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the core to the process awaited
  }
}

class EngineRoundTripTest : public UpdateServerTest {};

TEST_F(EngineRoundTripTest, TheOfferedSetupInstallsOverTheOldOneAndStartsTheLauncherAgain) {
  const std::string work = m_Home + "/setup-work/";
  fs::create_directories(work);
  const std::string record = m_Home + "/launcher.record";
  setenv("JX_STANDIN_RECORD", record.c_str(), 1);
  const std::string options = SettingsFolder() + "SetupResource/";
  fs::create_directories(options);

  // Version A, installed quietly.
  std::ofstream(options + "SetupResource.zip", std::ios::binary) << OptionArchive("21.0.0.1800");
  const std::string setupA = work + "DrovanaNSetup";
  PackSetup(setupA);
  const pid_t pid = fork();
  if (pid == 0) {
    execl(setupA.c_str(), setupA.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(InstalledVersion(), "21.0.0.1800");
  fs::remove(record);

  // The server offers B.
  Serve("/engine/DrovanaNSetup", PackSetup(work + "DrovanaNSetupB"), "good");
  Serve("/engine/SetupResource.zip", OptionArchive("21.0.0.1900"), nullptr);
  Jx_UpdateEngine engine;
  engine.SetPlatformGlobal(m_Platform);
  ASSERT_EQ(engine.Update(u"21.0.0.1900", u"../engine/DrovanaNSetup", JX_DROVANA_PRODUCT_CODE, Jx_XString()), 0);

  const std::string url = m_Server.Url("/app/boot.json");
  EXPECT_EQ(WaitForRun(record),
            (std::vector<std::string>{"/S", "-k", "app", "-s", url, "-ct", "60", "-US", "true", "--"}));
  EXPECT_EQ(InstalledVersion(), "21.0.0.1900");
  unsetenv("JX_STANDIN_RECORD");
}

}  // namespace
