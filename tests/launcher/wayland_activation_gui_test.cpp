// The program on a Wayland compositor of the test's own (mutter, headless,
// with a virtual monitor, on a private session bus), started the way a
// desktop starts it: a launcher window (wayland_launcher.py) is clicked,
// asks the compositor for an activation token and hands it to the program
// it starts. The sample runs once; the launcher's window then comes in
// front of it and takes the click. A second start of the sample with the
// token ends at once and brings the first copy forward: the compositor
// takes the activation from the launcher's window, and the first copy's
// request carries that very token (read from the toolkit's protocol trace,
// WAYLAND_DEBUG).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../common/test_home.h"
#include "program_display.h"

namespace {

// A process in a group of its own, ended whole with its group; its output
// in a file, its standard input a pipe that closes when it is ended.
class Group {
 public:
  Group(const std::vector<std::string>& args, const std::string& output) {
    int in[2];
    if (pipe(in) != 0) return;
    m_Pid = fork();
    if (m_Pid == 0) {
      setsid();
      dup2(in[0], 0);
      close(in[1]);
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    m_In = in[1];
  }
  ~Group() {
    if (m_In >= 0) close(m_In);
    if (m_Pid <= 0) return;
    kill(-m_Pid, SIGTERM);
    waitpid(m_Pid, nullptr, 0);
  }

 private:
  pid_t m_Pid = -1;
  int m_In = -1;
};

// The value after "<key> " on the last line of the text that has one;
// empty when none does.
std::string Last(const std::string& text, const std::string& key) {
  const std::string lines = "\n" + text;
  const size_t at = lines.rfind("\n" + key + " ");
  if (at == std::string::npos) return std::string();
  const size_t start = at + key.size() + 2;
  return lines.substr(start, lines.find('\n', start) - start);
}

TEST(WaylandActivation, ASecondStartWithTheLaunchersTokenBringsTheFirstForward) {
  const std::string home = JxTestUseTempHome("wayland-activation-", JxTestXdg::kUnset);
  const std::string runtime = home + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string bootstrap = home + "/bootstrap.json";
  ASSERT_TRUE(WriteDiskBootstrap(bootstrap, DROVANA_SAMPLE_DIR));
  {
    // The session bus's address, for the launcher's input through the
    // compositor.
    const std::string busFile = home + "/bus";
    Group mutter({"dbus-run-session", "--", "sh", "-c",
                  "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + busFile +
                      "' && exec mutter --headless --wayland --no-x11 --virtual-monitor 1280x1024 "
                      "--wayland-display drovana-wl"},
                 home + "/mutter.log");
    ASSERT_TRUE(WaitUntil([&] { return access((runtime + "/drovana-wl").c_str(), F_OK) == 0; }, 60))
        << ReadFile(home + "/mutter.log");
    std::string bus = ReadFile(busFile);
    bus = bus.substr(0, bus.find('\n'));
    ASSERT_FALSE(bus.empty());
    setenv("WAYLAND_DISPLAY", "drovana-wl", 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("WAYLAND_DEBUG", "1", 1);
    const std::string firstOut = home + "/first.out";
    Process first({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, firstOut);
    // Shown, and listening for later copies.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(firstOut).find(".set_title(\"Drovana sample\")") != std::string::npos; },
                          60))
        << ReadFile(firstOut).substr(0, 4000);
    const std::string socket = runtime + "/Kwendorf/Locks/*.sock";
    ASSERT_TRUE(WaitUntil([&] {
      glob_t g{};
      const bool found = glob(socket.c_str(), 0, nullptr, &g) == 0;
      globfree(&g);
      return found;
    }, 60));
    // The launcher comes in front and is clicked.
    unsetenv("WAYLAND_DEBUG");
    const std::string launcherOut = home + "/launcher.out";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    Group launcher({JxTestPython(), "-u", DROVANA_WAYLAND_LAUNCHER}, launcherOut);
    std::string token;
    ASSERT_TRUE(WaitUntil([&] { return !(token = Last(ReadFile(launcherOut), "token")).empty(); }, 60))
        << ReadFile(launcherOut);
    ASSERT_EQ(Last(ReadFile(launcherOut), "focused"), "1") << ReadFile(launcherOut);
    const std::string activate = ".activate(\"" + token + "\", wl_surface@";
    EXPECT_EQ(ReadFile(firstOut).find(activate), std::string::npos);
    setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
    Process second({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, home + "/second.out");
    unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(second.WaitExit(60), -2) << ReadFile(home + "/second.out");
    EXPECT_TRUE(WaitUntil([&] { return Last(ReadFile(launcherOut), "focused") == "0"; }, 60))
        << "the launcher stayed in front\n" << ReadFile(launcherOut);
    EXPECT_NE(ReadFile(firstOut).find(activate), std::string::npos) << "the first copy's activation with the token";
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(60), 0);
    for (const char* name : {"WAYLAND_DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS"}) unsetenv(name);
  }
  JxTestRemoveScratch(home);
}

}  // namespace
