// The program as a user starts it: bad command lines and failed starts
// end with the failure exit code and leave no process behind.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/test_home.h"

extern char** environ;

namespace {

std::string g_home;

// Runs the program with the arguments (no display: the usage box answers
// at once) and gives its exit code, or -1000 when it did not exit.
int RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1001;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1000;
  return static_cast<signed char>(WEXITSTATUS(status));
}

class LauncherProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("launcher-program-", JxTestXdg::kSubfolders);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(LauncherProgramTest, BadCommandLinesEndWithUsageExit) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"-k", "app"}, {"-s", "http://127.0.0.1:1/b.json"}, {"-k", "....\\", "-s", "b"}, {"-oo", "1"}};
  for (const auto& line : lines) EXPECT_EQ(RunProgram(DROVANA_PROGRAM, line), -2) << line.size();
}

TEST_F(LauncherProgramTest, ArgumentFileBesideTheProgramIsRead) {
  // A copy of the program with its own argument file.
  const std::string folder = g_home + "/bin";
  mkdir(folder.c_str(), 0700);
  const std::string copy = folder + "/drovana";
  {
    std::ifstream in(DROVANA_PROGRAM, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  chmod(copy.c_str(), 0700);
  // The copy finds the libraries beside the original.
  const std::string original = DROVANA_PROGRAM;
  setenv("LD_LIBRARY_PATH", original.substr(0, original.rfind('/')).c_str(), 1);
  // Without the bootstrap address the usage exit follows.
  std::ofstream(folder + "/drovana.ini") << "[ARGUMENTS]\napplicationkey=app\n";
  EXPECT_EQ(RunProgram(copy, {}), -2);
  // With both, the start goes on to the bootstrap, which cannot be
  // fetched: with no splash window to show it the program ends.
  std::ofstream(folder + "/drovana.ini")
      << "[ARGUMENTS]\napplicationkey=fromini\nbjson=http://127.0.0.1:1/none.json\nsplashimage=none\n";
  EXPECT_EQ(RunProgram(copy, {}), -2);
  // The profile of that key was written: the command line was the file's.
  std::ifstream profile(g_home + "/data/Kwendorf/Drovana N/21/drovana.xml");
  const std::string text((std::istreambuf_iterator<char>(profile)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("fromini"), std::string::npos);
}

TEST_F(LauncherProgramTest, FailedStartEnds) {
  EXPECT_EQ(RunProgram(DROVANA_PROGRAM, {"-k", "app", "-s", "http://127.0.0.1:1/b.json"}), -2);
  EXPECT_EQ(RunProgram(DROVANA_PROGRAM, {"-k", "app", "-s", "http://127.0.0.1:1/b.json", "-oo", "1"}), -2);
}

}  // namespace
