// The installer's dialogs on the display, and the setup program started
// twice at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/test_files.h"
#include "common/test_hang_limit.h"
#include "common/test_home.h"
#include "installer/jx_installerdlg.h"
#include "installer/jx_registry.h"
#include "installer/jx_shortcutdlg.h"
#include "port/jx_port_error.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_rescontainer.h"

namespace {

namespace fs = std::filesystem;

struct GuiEnv : Jx_InstallerDlgEnv {
  int threadsAsked = 0;
  uint32_t CheckSetupFile() override { return JX_ERROR_SUCCESS; }
  int UiPrimaryLanguage() override { return 0x09; }
  int GetDiskFreeMB(const Jx_XString&, uint32_t& mb) override {
    mb = 1000;
    return 1;
  }
  std::vector<Jx_XString> Arguments() override { return {u"DrovanaNSetup"}; }
  void Pause(JX_HWND, int) override {}
  std::unique_ptr<CBQEngineInstallThread> MakeInstallThread(Jx_InstallOwner*) override {
    ++threadsAsked;
    return nullptr;
  }
};

uint32_t At(const std::vector<uint32_t>& pixels, int width, int x, int y) {
  return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
}

GdkWindow* NativeOf(const char* title) {
  GdkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0)
      found = gtk_widget_get_window(GTK_WIDGET(l->data));
  g_list_free(tops);
  return found;
}

// Runs messages until the dialog shows the white band and both lines.
bool WaitDrawn(JX_HWND dialog, int bandId, int buttonId, std::vector<uint32_t>* pixels, int* w, int* h) {
  const std::vector<Jx_PortDlgLine> lines = JxInstallerDialogLines(dialog, bandId, buttonId);
  if (lines.size() != 2) return false;
  JxPortSetTimer(dialog, 77, 20, nullptr);
  Jx_PortMsg m;
  bool drawn = false;
  for (const JxTestHangLimit limit; !limit.Passed() && !drawn && JxPortGetMessage(&m, nullptr, 0, 0) > 0;) {
    JxPortDispatchMessage(&m);
    JxPortFlushWindows();
    drawn = JxPortCaptureWindow(dialog, pixels, w, h) && *h > lines[1].rect.top &&
            At(*pixels, *w, 3, 3) == 0xFFFFFF && At(*pixels, *w, 3, lines[0].rect.top) == 0x9D9D9D &&
            At(*pixels, *w, 3, lines[1].rect.top) == 0x9D9D9D;
  }
  JxPortKillTimer(dialog, 77);
  return drawn;
}

void Click(const char* title, JX_HWND dialog, int id) {
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetDlgItemRect(dialog, id, &r));
  GdkWindow* native = NativeOf(title);
  ASSERT_NE(native, nullptr);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  ASSERT_TRUE(gdk_test_simulate_button(native, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
  ASSERT_TRUE(gdk_test_simulate_button(native, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE));
}

template <typename Done>
void RunUntil(JX_HWND dialog, Done done) {
  JxPortSetTimer(dialog, 78, 20, nullptr);
  Jx_PortMsg m;
  for (const JxTestHangLimit limit; !limit.Passed() && !done() && JxPortGetMessage(&m, nullptr, 0, 0) > 0;)
    JxPortDispatchMessage(&m);
  if (JxPortIsWindow(dialog)) JxPortKillTimer(dialog, 78);
}

bool Ended(JX_HWND dialog) {
  Jx_PortDlgState s;
  return JxPortGetDlgState(dialog, &s) && s.ended;
}

class InstallerGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = JxTestUseTempHome("drovana-gui-", JxTestXdg::kSubfolders);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    fs::create_directories(home + "/tmp");
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    // The setup's single-copy lock lives in the runtime folder: a private
    // one keeps other tests' setups out of this one's way.
    fs::create_directories(home + "/run");
    fs::permissions(home + "/run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  void SetUp() override { ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK)); }
  static std::string home;
};
std::string InstallerGui::home;

TEST_F(InstallerGui, MainDialogShownThenInstallAndCancelClicked) {
  GuiEnv env;
  CBQEngineInstallerDlg dialog(&env);
  const JX_HWND hwnd = dialog.Create();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(env.threadsAsked, 1);
  // A cancelled run shows Install again.
  dialog.OnInstallMessage(5, 1);
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(WaitDrawn(hwnd, 1015, JX_IDCANCEL, &pixels, &w, &h));
  Jx_PortDlgState state;
  JxPortGetDlgState(hwnd, &state);
  Jx_PortWndRect status, cancel;
  JxPortGetDlgItemRect(hwnd, 1019, &status);
  JxPortGetDlgItemRect(hwnd, JX_IDCANCEL, &cancel);
  // Template positions in dialog units.
  EXPECT_EQ(status.left, (25 * state.baseX + 2) / 4);
  EXPECT_EQ(status.top, (34 * state.baseY + 4) / 8);
  EXPECT_EQ(cancel.left, (236 * state.baseX + 2) / 4);
  EXPECT_EQ(w, (285 * state.baseX + 2) / 4);
  // The status text "Installation is cancelled." is drawn dark.
  int dark = 0;
  for (int y = status.top; y < status.bottom; ++y)
    for (int x = status.left; x < status.right; ++x) dark += At(pixels, w, x, y) == 0x191919 ? 1 : 0;
  EXPECT_GT(dark, 20);

  // The header picture from the setup's icon file, whose images are
  // PNG-compressed: it covers its place in the white band.
  const std::string icon = JxTestReadFile(JX_SETUP_ICON);
  ASSERT_TRUE(JxPortSetDlgPicture(hwnd, 1024, icon.data(), icon.size()));
  Jx_PortWndRect picture;
  JxPortGetDlgItemRect(hwnd, 1024, &picture);
  int coloured = 0;
  const bool drawn = WaitDrawn(hwnd, 1015, JX_IDCANCEL, &pixels, &w, &h);
  ASSERT_TRUE(drawn);
  for (int y = picture.top; y < picture.bottom; ++y)
    for (int x = picture.left; x < picture.right; ++x) coloured += At(pixels, w, x, y) != 0xFFFFFF ? 1 : 0;
  EXPECT_GT(coloured, (picture.right - picture.left) * (picture.bottom - picture.top) / 4);

  // A row's progress: the bar is back and filled to its share, and the
  // per-file text is drawn below the status line, not over it.
  dialog.OnInstallMessage(2, 0);
  dialog.SetProgress(u"drovana ( 3 / 9 )", 9, 3);
  ASSERT_TRUE(WaitDrawn(hwnd, 1015, JX_IDCANCEL, &pixels, &w, &h));
  Jx_PortWndRect bar, file;
  JxPortGetDlgItemRect(hwnd, 1016, &bar);
  JxPortGetDlgItemRect(hwnd, 1009, &file);
  const int barY = (bar.top + bar.bottom) / 2, third = bar.left + (bar.right - bar.left) / 3;
  EXPECT_EQ(At(pixels, w, bar.left + 3, barY), 0x06B025u);
  EXPECT_EQ(At(pixels, w, third - 3, barY), 0x06B025u);
  EXPECT_EQ(At(pixels, w, third + 6, barY), 0xE6E6E6u);
  EXPECT_LE(status.bottom, file.top);
  int fileDark = 0;
  for (int y = file.top; y < file.bottom; ++y)
    for (int x = file.left; x < file.right; ++x) fileDark += (At(pixels, w, x, y) & 0x808080) == 0 ? 1 : 0;
  EXPECT_GT(fileDark, 20);
  dialog.OnInstallMessage(5, 1);

  Click("Installation - Setup Engine", hwnd, 1008);
  RunUntil(hwnd, [&] { return env.threadsAsked == 2; });
  EXPECT_EQ(env.threadsAsked, 2);
  Click("Installation - Setup Engine", hwnd, JX_IDCANCEL);
  RunUntil(hwnd, [&] { return Ended(hwnd); });
  EXPECT_TRUE(Ended(hwnd));
}

TEST_F(InstallerGui, ShortcutDialogShownAndFinished) {
  GuiEnv env;
  CBQEngineInstallerShortCutDlg dialog(&env);
  dialog.Inputs().applicationKey = u"DEFAULT_APPLICATION_KEY";
  const JX_HWND hwnd = dialog.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(WaitDrawn(hwnd, 1020, JX_IDOK, &pixels, &w, &h));
  Click("Installation - Setup Engine", hwnd, 1013);
  RunUntil(hwnd, [&] { return JxPortSendDlgItemMessage(hwnd, 1013, JX_BM_GETCHECK, 0, 0) == JX_BST_UNCHECKED; });
  EXPECT_EQ(JxPortSendDlgItemMessage(hwnd, 1013, JX_BM_GETCHECK, 0, 0), JX_BST_UNCHECKED);
  Click("Installation - Setup Engine", hwnd, JX_IDOK);
  RunUntil(hwnd, [&] { return Ended(hwnd); });
  Jx_PortDlgState state;
  JxPortGetDlgState(hwnd, &state);
  EXPECT_EQ(state.result, JX_IDOK);
}

pid_t Start(const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST_F(InstallerGui, SecondCopyEndsAtOnceWhileTheFirstRuns) {
  // The first copy holds its lock before it makes its private temporary
  // folder, in a temporary folder of its own.
  const std::string tmp = home + "/copies-tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  // A setup with its launcher payload, so that it gets past its own check.
  const std::string setup = home + "/packed-setup";
  fs::copy_file(JX_SETUP_PROGRAM, setup, fs::copy_options::overwrite_existing);
  {
    const std::string launcher = JxTestReadFile(JX_STANDIN_V1);
    Jx_ResUpdate* update = JxPortBeginUpdateResource(Jx_XString::FromUtf8(setup));
    ASSERT_NE(update, nullptr);
    JxPortUpdateResource(update, u"XFILES", 133, 0, launcher.data(), static_cast<uint32_t>(launcher.size()));
    ASSERT_EQ(JxPortEndUpdateResource(update, false), 0u);
  }
  const pid_t first = Start(setup);
  ASSERT_GT(first, 0);
  bool up = false;
  const JxTestHangLimit firstLimit;
  int firstStatus = 0;
  while (!up && !firstLimit.Passed() && waitpid(first, &firstStatus, WNOHANG) == 0) {
    up = !fs::is_empty(tmp);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the core to the process awaited
  }
  if (!up) {
    kill(first, SIGKILL);
    waitpid(first, &firstStatus, 0);
    FAIL() << "the first copy did not come up";
  }
  const JxTestHangLimit secondLimit;
  const pid_t second = Start(setup);
  int status = -1;
  // Bounded: a second copy that ran on would otherwise hold the test.
  pid_t ended = 0;
  while ((ended = waitpid(second, &status, WNOHANG)) == 0 && !secondLimit.Passed())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the core to the process awaited
  if (ended == 0) {
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
  }
  // It ended by itself while the first still ran; how fast depends on the
  // machine's load, so no time is asked of it.
  EXPECT_NE(ended, 0) << "the second copy ran on";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(waitpid(first, &firstStatus, WNOHANG), 0);
  // A copy that crashed leaves no lock behind.
  kill(first, SIGKILL);
  waitpid(first, &firstStatus, 0);
  EXPECT_TRUE(up);
  const int lock = JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 200);
  EXPECT_GE(lock, 0);
  JxPortReleaseSingleCopyLock(lock);
}

// No display (none named, or one that does not open): the setup says why
// and fails, having written nothing in the home, the working folder or the
// temporary folder.
TEST_F(InstallerGui, WithoutADisplayTheSetupSaysWhyAndFails) {
  for (const char* display : {static_cast<const char*>(nullptr), ":97"}) {
    SCOPED_TRACE(display ? display : "unset");
    JxScratchDir home("nodisplay-home-"), work("nodisplay-work-"), temp("nodisplay-tmp-");
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (display)
        setenv("DISPLAY", display, 1);
      else
        unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("HOME", home.path().c_str(), 1);
      for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
      setenv("TMPDIR", temp.path().c_str(), 1);
      if (chdir(work.path().c_str()) != 0) _exit(126);
      dup2(err[1], 2);
      close(err[0]);
      execl(JX_SETUP_PROGRAM, JX_SETUP_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    for (const JxScratchDir* dir : {&home, &work, &temp})
      EXPECT_TRUE(fs::is_empty(dir->path())) << dir->path();
  }
}

}  // namespace
