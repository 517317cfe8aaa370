// The program as a user starts it: bad command lines, failed starts and a
// start without a display end with the failure exit code and leave no
// process behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_scratch.h"

extern char** environ;

namespace {

std::string g_home;

// Runs the program with the arguments (on the headless back end: the usage
// box answers at once) and gives its exit code, or -1000 when it did not
// exit.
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
    // No display here: the usage box answers at once, and a failed start
    // has no splash to stay on.
    setenv("DROVANA_WINDOW_BACKEND", "headless", 1);
  }
};

// Every file and folder under `root`, as paths below it, in order.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    found.push_back(entry.path().string().substr(root.size()));
  std::sort(found.begin(), found.end());
  return found;
}

// The program started with the environment `env`, its standard error in
// `errors`: its exit code, or -1000 when it had not ended within the bound
// (a guard against a hang only: it is then killed).
int RunWithEnvironment(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& errors) {
  std::vector<char*> argv{const_cast<char*>(DROVANA_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, DROVANA_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1001;
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 2400) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1000;
    }
    usleep(50 * 1000);
  }
  return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1000;
}

// Started where no display opens, the program says which display it could
// not open and ends with the failure exit code before it writes anything:
// no profile, cache, log or document in the user's folders.
TEST(LauncherProgramNoDisplay, EndsAtOnceNamingTheDisplayAndWritesNothing) {
  // A display nobody serves.
  ASSERT_NE(access("/tmp/.X11-unix/X987", F_OK), 0);
  const struct {
    const char* what;
    const char* display;  // null: DISPLAY unset
    const char* named;
  } rows[] = {
      {"DISPLAY unset", nullptr, "cannot open display '' (DISPLAY is not set)"},
      {"DISPLAY naming a display nobody serves", ":987", "cannot open display ':987'"},
  };
  const std::string scratch = JxTestMakeScratch("launcher-nodisplay-");
  ASSERT_FALSE(scratch.empty());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string home = scratch + "/" + std::to_string(&r - rows);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    for (const char* folder : {"/Documents", "/.local", "/.local/share", "/.cache", "/.config", "/tmp"})
      ASSERT_EQ(mkdir((home + folder).c_str(), 0700), 0) << folder;
    const std::vector<std::string> before = Tree(home);
    std::vector<std::string> env{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                 "XDG_CACHE_HOME=" + home + "/.cache", "XDG_CONFIG_HOME=" + home + "/.config",
                                 "TMPDIR=" + home + "/tmp"};
    // The sanitizers' settings too (the leak checker's list of the toolkit's
    // own allocations among them), as every program a test starts has them.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    if (r.display) env.push_back(std::string("DISPLAY=") + r.display);
    const std::string errors = home + ".err";
    EXPECT_EQ(RunWithEnvironment({"-k", "guestbook", "-s", "http://127.0.0.1:1/bootstrap.json"}, env, errors), -2);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(r.named), std::string::npos) << said;
    EXPECT_EQ(Tree(home), before);
  }
}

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
