// An archive module put in place over its older version by a process that
// is killed (SIGKILL) at one step after another: extraction, the recorded
// switch, the removal of the old files, the moves. After the next start has
// finished what it found, the folder holds the old version whole or the new
// one whole, never a mix, and nothing of the run is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sysutil/platform/jx_updatearchive.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/zip_builder.h"

namespace fs = std::filesystem;

namespace {

int g_steps = 0;
int g_killAt = 0;

void CountStep() {
  if (++g_steps == g_killAt) raise(SIGKILL);
}

// Relative path -> content of every file below `folder`.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// A version of the archive: many files, one of its own, a list of them.
std::vector<ZipTestEntry> Version(const std::string& tag, const std::string& own) {
  std::vector<ZipTestEntry> entries;
  std::string list;
  for (int i = 0; i < 30; ++i) {
    const std::string name = (i % 3 ? "" : "sub/") + std::to_string(i) + ".js";
    entries.emplace_back(name, tag + " " + name);
    list += std::to_string(i) + "," + name + "\n";
  }
  entries.emplace_back(own, tag);
  list += "99," + own + "\n";
  entries.emplace_back("Include_Files.txt", list);
  return entries;
}

class UpdateArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "updatearchiveXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern + "/";
    m_Target = m_Root + "Content/app/";
    m_Journals = m_Root + "ModuleUpdate/Switches/";
    std::ofstream(m_Root + "v1.vzip", std::ios::binary) << ZipBuild(Version("v1", "only-v1.txt"));
    std::ofstream(m_Root + "v2.vzip", std::ios::binary) << ZipBuild(Version("v2", "only-v2.txt"));
    m_Module.m_nType = JX_UPDATEFILE_FILE;
    m_Module.m_strName = u"pack.vzip";
    m_Module.m_strTarget = Jx_XString::FromUtf8(m_Target);
    fs::create_directories(m_Target);  // as the module update makes it first
  }
  void TearDown() override { fs::remove_all(m_Root); }

  int Install(const std::string& archive) {
    return Jx_UpdateArchive::Install(Jx_XString::FromUtf8(m_Journals), m_Module, Jx_XString::FromUtf8(m_Root + archive),
                                     nullptr);
  }
  // Installs v2 in a child process killed at step `killAt` (0: never);
  // whether it was killed.
  bool KilledInstall(int killAt) {
    const pid_t pid = fork();
    if (pid == 0) {
      g_steps = 0;
      g_killAt = killAt;
      Jx_UpdateArchive::SetStepProc(&CountStep);
      _exit(Install("v2.vzip") == 0 ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
  }
  // What a start leaves: nothing but the live folder, with a user's file.
  void ExpectOnlyLiveFolder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Root + "Content")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"app"});
    for (const auto& entry : fs::directory_iterator(m_Journals)) EXPECT_EQ(entry.path().filename(), "switch.lock");
  }

  std::string m_Root, m_Target, m_Journals;
  Jx_UpdateModule m_Module;
};

TEST_F(UpdateArchiveTest, AKilledUpdateLeavesOneWholeVersion) {
  ASSERT_EQ(Install("v1.vzip"), 0);
  std::ofstream(m_Target + "user.txt") << "mine";
  const std::map<std::string, std::string> v1 = Files(m_Target);
  ASSERT_EQ(v1.count("only-v1.txt"), 1u);
  ASSERT_EQ(v1.count("pack.vzip_Include_Files.txt"), 1u);

  // The steps of a whole run: 32 entries staged, the switch recorded, the
  // old files removed, 31 files moved in.
  ASSERT_FALSE(KilledInstall(0));
  const std::map<std::string, std::string> v2 = Files(m_Target);
  EXPECT_EQ(v2.count("only-v1.txt"), 0u);
  EXPECT_EQ(v2.at("only-v2.txt"), "v2");
  EXPECT_EQ(v2.at("sub/0.js"), "v2 sub/0.js");
  EXPECT_EQ(v2.at("user.txt"), "mine");
  EXPECT_EQ(v2.size(), v1.size());
  ExpectOnlyLiveFolder();

  struct Case {
    int killAt;
    bool switched;  // the new version is what the next start finds
  } cases[] = {{1, false}, {16, false}, {32, false}, {33, true}, {34, true}, {35, true}, {50, true}, {65, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.killAt);
    fs::remove_all(m_Target);
    fs::create_directories(m_Target);
    ASSERT_EQ(Install("v1.vzip"), 0);
    std::ofstream(m_Target + "user.txt") << "mine";
    ASSERT_TRUE(KilledInstall(c.killAt));
    Jx_UpdateArchive::FinishInterrupted(Jx_XString::FromUtf8(m_Journals));
    EXPECT_EQ(Files(m_Target), c.switched ? v2 : v1);
    ExpectOnlyLiveFolder();
  }
}

// A first install killed while it extracts leaves nothing of it behind; an
// archive with an entry that cannot be extracted leaves the installed
// version as it was.
TEST_F(UpdateArchiveTest, WhatIsNotSwitchedLeavesNoTrace) {
  ASSERT_TRUE(KilledInstall(5));
  Jx_UpdateArchive::FinishInterrupted(Jx_XString::FromUtf8(m_Journals));
  EXPECT_TRUE(Files(m_Root + "Content").empty());
  ExpectOnlyLiveFolder();

  ASSERT_EQ(Install("v1.vzip"), 0);
  const std::map<std::string, std::string> v1 = Files(m_Target);
  std::vector<ZipTestEntry> bad = Version("v3", "only-v3.txt");
  bad.emplace_back("../escape.txt", "no");
  std::ofstream(m_Root + "v3.vzip", std::ios::binary) << ZipBuild(bad);
  EXPECT_EQ(Install("v3.vzip"), -1);
  EXPECT_EQ(Files(m_Target), v1);
  EXPECT_FALSE(fs::exists(m_Root + "Content/escape.txt"));
  ExpectOnlyLiveFolder();
}

}  // namespace
