// The program on a Wayland compositor of the test's own (headless, with a
// virtual monitor, on a private session bus), started the way a desktop
// starts it. The sample runs once; a launcher window (wayland_launcher.py)
// then comes in front of it and takes a click. A second start of the sample
// with an activation token ends at once and brings the first copy forward:
// the first copy's request carries that very token (read from the toolkit's
// protocol trace, WAYLAND_DEBUG) and the launcher loses the focus. The token
// comes from either of two desktops:
// - under mutter, the launcher asks the compositor for one for its click,
//   as a launcher of its own does before it starts a program;
// - under GNOME Shell, the shell starts the second copy itself through its
//   own launch context, as a click in its dash does, and the token is the
//   one the shell hands the program (a startup sequence of the shell's, not
//   tied to any input of a client).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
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

constexpr const char* kDisplay = "drovana-wl";

class WaylandActivation : public ::testing::Test {
 protected:
  void SetUp() override {
    home = JxTestUseTempHome("wayland-activation-", JxTestXdg::kUnset);
    runtime = home + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    bootstrap = home + "/bootstrap.json";
    firstOut = home + "/first.out";
    launcherOut = home + "/launcher.out";
    ASSERT_TRUE(WriteDiskBootstrap(bootstrap, DROVANA_SAMPLE_DIR));
  }
  void TearDown() override {
    // The launcher, the program and the compositor, in that order.
    launcher.reset();
    if (first && first->Running()) kill(first->Pid(), SIGKILL);
    first.reset();
    compositor.reset();
    for (const char* name : {"WAYLAND_DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS"})
      unsetenv(name);
    JxTestRemoveScratch(home);
  }

  // Runs `command` (a shell command line that ends by running the
  // compositor) on a private session bus, whose address it leaves in the
  // environment; returns once the compositor's display is up.
  void StartCompositor(const std::string& command) {
    const std::string busFile = home + "/bus";
    compositor = std::make_unique<Group>(
        std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                                 "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + busFile + "' && " + command},
        home + "/compositor.log");
    ASSERT_TRUE(WaitUntil([&] { return access((runtime + "/" + kDisplay).c_str(), F_OK) == 0; }, 60))
        << ReadFile(home + "/compositor.log");
    std::string bus = ReadFile(busFile);
    bus = bus.substr(0, bus.find('\n'));
    ASSERT_FALSE(bus.empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  }

  // The sample's first copy, shown and listening for later copies, with
  // the launcher's window in front of it, clicked.
  void StartFirstCopyBehindTheLauncher() {
    setenv("WAYLAND_DISPLAY", kDisplay, 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("WAYLAND_DEBUG", "1", 1);
    first = std::make_unique<Process>(
        std::vector<std::string>{DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, firstOut);
    unsetenv("WAYLAND_DEBUG");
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
    launcher = std::make_unique<Group>(std::vector<std::string>{JxTestPython(), "-u", DROVANA_WAYLAND_LAUNCHER},
                                       launcherOut);
    ASSERT_TRUE(WaitUntil([&] { return !Last(ReadFile(launcherOut), "token").empty(); }, 60)) << ReadFile(launcherOut);
    ASSERT_EQ(Last(ReadFile(launcherOut), "focused"), "1") << ReadFile(launcherOut);
  }

  // The first copy's window came forward with `token`.
  void ExpectTheFirstCopyForward(const std::string& token) {
    EXPECT_TRUE(WaitUntil([&] { return Last(ReadFile(launcherOut), "focused") == "0"; }, 60))
        << "the launcher stayed in front\n" << ReadFile(launcherOut);
    EXPECT_NE(ReadFile(firstOut).find(".activate(\"" + token + "\", wl_surface@"), std::string::npos)
        << "the first copy's activation with the token";
  }

  void EndFirstCopy() {
    kill(first->Pid(), SIGTERM);
    EXPECT_EQ(first->WaitExit(60), 0);
  }

  std::string home, runtime, bootstrap;
  std::string firstOut, launcherOut;
  std::unique_ptr<Group> compositor, launcher;
  std::unique_ptr<Process> first;
};

TEST_F(WaylandActivation, ASecondStartWithTheLaunchersTokenBringsTheFirstForward) {
  ASSERT_NO_FATAL_FAILURE(StartCompositor(std::string("exec mutter --headless --wayland --no-x11 --virtual-monitor "
                                                      "1280x1024 --wayland-display ") +
                                          kDisplay));
  ASSERT_NO_FATAL_FAILURE(StartFirstCopyBehindTheLauncher());
  const std::string token = Last(ReadFile(launcherOut), "token");
  EXPECT_EQ(ReadFile(firstOut).find(".activate(\"" + token + "\", wl_surface@"), std::string::npos);
  setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
  Process second({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + bootstrap, "-oo", "1"}, home + "/second.out");
  unsetenv("XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(second.WaitExit(60), -2) << ReadFile(home + "/second.out");
  ExpectTheFirstCopyForward(token);
  EndFirstCopy();
}

// What the shell's Eval gives for a script: "(true, '<JSON of its value>')".
std::string ShellEval(const std::string& script) {
  return JxTestCommandOutput("gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
                             "--method org.gnome.Shell.Eval \"" + script + "\" 2>&1");
}

TEST_F(WaylandActivation, ASecondStartByTheShellBringsTheFirstForward) {
  // An extension of the test's own lets the test script the shell (its
  // Eval answers only then); the settings come from a file of the home.
  const std::string extension = home + "/.local/share/gnome-shell/extensions/eval@drovana.test";
  const std::string settings = home + "/.config/glib-2.0/settings";
  ASSERT_EQ(std::system(("mkdir -p '" + extension + "' '" + settings + "'").c_str()), 0);
  std::ofstream(extension + "/metadata.json")
      << "{\"uuid\": \"eval@drovana.test\", \"name\": \"eval\", \"description\": \"test\", \"shell-version\": [\"43\"]}";
  std::ofstream(extension + "/extension.js")
      << "function init() {}\nfunction enable() { global.context.unsafe_mode = true; }\nfunction disable() {}\n";
  std::ofstream(settings + "/keyfile") << "[org/gnome/shell]\nenabled-extensions=['eval@drovana.test']\n";
  // A system bus of the test's own: the shell asks it for the login
  // manager, and must not reach the machine's.
  ASSERT_NO_FATAL_FAILURE(StartCompositor(
      "mkfifo '" + home + "/system-bus' && "
      "{ dbus-daemon --session --nofork --print-address=3 3>'" + home + "/system-bus' & } && "
      "read -r system < '" + home + "/system-bus' && "
      "DBUS_SYSTEM_BUS_ADDRESS=\"$system\" GSETTINGS_BACKEND=keyfile exec gnome-shell --headless --wayland "
      "--virtual-monitor 1280x1024 --wayland-display " + kDisplay));
  ASSERT_TRUE(WaitUntil([] { return ShellEval("global.context.unsafe_mode") == "(true, 'true')"; }, 60))
      << ShellEval("global.context.unsafe_mode") << "\n" << ReadFile(home + "/compositor.log");
  // The shell starts in its overview; the desktop it leaves for is where
  // windows are clicked.
  ASSERT_TRUE(WaitUntil([] {
    return ShellEval("const M = imports.ui.main; if (!M.layoutManager._startingUp) M.overview.hide();"
                     " M.layoutManager._startingUp || M.overview.visible") == "(true, 'false')";
  }, 60));
  ASSERT_NO_FATAL_FAILURE(StartFirstCopyBehindTheLauncher());

  // The shell starts the second copy, which notes the token it was given
  // and its exit code.
  std::ofstream(home + "/second.sh") << "printf '%s' \"${XDG_ACTIVATION_TOKEN:-$DESKTOP_STARTUP_ID}\" > '" << home
                                     << "/second.token'\n'" << DROVANA_PROGRAM << "' -k sample -s 'file://" << bootstrap
                                     << "' -oo 1 > '" << home << "/second.out' 2>&1\necho $? > '" << home
                                     << "/second.code.part'\nmv '" << home << "/second.code.part' '" << home
                                     << "/second.code'\n";
  EXPECT_EQ(ShellEval("const Gio = imports.gi.Gio;"
                      " const info = Gio.AppInfo.create_from_commandline('sh " + home + "/second.sh', 'Drovana sample',"
                      "     Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);"
                      " info.launch([], global.create_app_launch_context(global.display.get_current_time_roundtrip(),"
                      "     -1))"),
            "(true, 'true')");
  ASSERT_TRUE(WaitUntil([&] { return access((home + "/second.code").c_str(), F_OK) == 0; }, 60))
      << ReadFile(home + "/compositor.log");
  EXPECT_EQ(ReadFile(home + "/second.code"), "254\n") << ReadFile(home + "/second.out");
  const std::string token = ReadFile(home + "/second.token");
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, Last(ReadFile(launcherOut), "token"));
  ExpectTheFirstCopyForward(token);
  EXPECT_TRUE(WaitUntil([] { return ShellEval("global.display.focus_window.title") == "(true, '\"Drovana sample\"')"; },
                        60))
      << ShellEval("global.display.focus_window.title");
  EndFirstCopy();
}

}  // namespace
