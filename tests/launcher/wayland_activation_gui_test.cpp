// The program on a Wayland compositor of the test's own (mutter, headless,
// with a virtual monitor, on a private session bus): a later copy started
// with the activation token a desktop hands a launched program asks the
// first copy to come forward, and the first copy asks the compositor to
// activate its window with that very token. What the first copy says to the
// compositor is read from the toolkit's protocol trace (WAYLAND_DEBUG).
#include <gtest/gtest.h>

#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../common/test_home.h"
#include "program_display.h"

namespace {

// The compositor and its bus in a process group of their own, ended whole.
class Compositor {
 public:
  Compositor(const std::string& display, const std::string& log) {
    m_Pid = fork();
    if (m_Pid == 0) {
      setsid();
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
      execlp("dbus-run-session", "dbus-run-session", "--", "mutter", "--headless", "--wayland", "--no-x11",
             "--virtual-monitor", "1280x1024", "--wayland-display", display.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Compositor() {
    if (m_Pid <= 0) return;
    kill(-m_Pid, SIGTERM);
    waitpid(m_Pid, nullptr, 0);
  }

 private:
  pid_t m_Pid = -1;
};

TEST(WaylandActivation, ALaterCopysTokenBringsTheFirstForward) {
  const std::string home = JxTestUseTempHome("wayland-activation-", JxTestXdg::kUnset);
  const std::string runtime = home + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string bootstrap = home + "/bootstrap.json";
  ASSERT_TRUE(WriteDiskBootstrap(bootstrap, DROVANA_SAMPLE_DIR));
  {
    Compositor mutter("drovana-wl", home + "/mutter.log");
    ASSERT_TRUE(WaitUntil([&] { return access((runtime + "/drovana-wl").c_str(), F_OK) == 0; }, 60))
        << ReadFile(home + "/mutter.log");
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
    const std::string token = "0f3c-a-desktop-token_TIME0";
    const std::string activate = ".activate(\"" + token + "\", wl_surface@";
    EXPECT_EQ(ReadFile(firstOut).find(activate), std::string::npos);
    setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
    unsetenv("WAYLAND_DEBUG");
    Process second({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, home + "/second.out");
    unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(second.WaitExit(60), -2) << ReadFile(home + "/second.out");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(firstOut).find(activate) != std::string::npos; }, 60))
        << "the first copy's activation with the token";
    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.WaitExit(60), 0);
    for (const char* name : {"WAYLAND_DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE"}) unsetenv(name);
  }
  JxTestRemoveScratch(home);
}

}  // namespace
