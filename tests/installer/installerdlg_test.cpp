/*
 * Drives the install dialog without a display: the headless window backend holds the controls, and
 * a fake environment answers the dialog's questions and records what it asks for. Most tests
 * create the dialog, hand it install messages or timer ids directly, then compare control states
 * and the recorded boxes, pauses, timers and started programs. One test runs a real install thread
 * and pumps the message queue until the cancellation arrives. The tests share one temporary home
 * and one uninstall entry, so the fixture clears the entry before and after each test.
 */
#include "installer/jx_installerdlg.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "common/test_home.h"
#include "installer/jx_registry.h"
#include "port/jx_port_error.h"
#include "installer/jx_shortcutdlg.h"
#include "port/jx_port_productcode.h"

namespace {

namespace fs = std::filesystem;

// One home for the whole program: the installer keeps some folders for the
// life of the process.
const std::string& Home() {
  // The lambda runs once, on the first call, and later calls return the same path. It points
  // TMPDIR into the new home, so it must run before code that looks up either folder.
  static const std::string home = [] {
    std::string h = JxTestUseTempHome("drovana-dialog-", JxTestXdg::kSubfolders);
    setenv("TMPDIR", (h + "/tmp").c_str(), 1);
    fs::create_directories(h + "/tmp");
    return h;
  }();
  return home;
}

// The macros are adjacent string literals, so the compiler joins them into one key path.
const Jx_XString kEntry = Jx_XString(JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE);

// Deletes the old key first, so no value of an earlier row or test survives. An empty map
// therefore means that no entry exists at all.
void WriteEntry(const std::map<std::u16string, std::u16string>& values) {
  JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, kEntry);
  if (values.empty()) return;
  Jx_Registry key;
  ASSERT_TRUE(key.Create(JX_HKEY_LOCAL_MACHINE, kEntry, JX_KEY_ALL_ACCESS));
  for (const auto& [name, value] : values) key.SetString(name.c_str(), value.c_str());
}

// The system as the dialog sees it, answered by the test.
struct FakeEnv : Jx_InstallerDlgEnv {
  uint32_t setupFile = JX_ERROR_SUCCESS;
  int admin = 1;
  Jx_XString os = u"Linux";
  int diskAnswer = 1;
  uint32_t freeMB = 1000;
  // Text and type of each message box, in the order shown.
  std::vector<std::pair<std::u16string, uint32_t>> boxes;
  std::vector<int> pauses;
  // Running timers, id to milliseconds. KillTimer erases the id, so comparing the whole map also
  // proves that an older timer was stopped.
  std::map<int, uint32_t> timers;
  // One word list for each StartProgram call. Nothing is really started.
  std::vector<std::vector<std::u16string>> started;
  int shortcutDialogs = 0;
  bool makeThread = false;
  // Not owned. It is handed to the install thread, so it must outlive the dialog that holds the
  // thread.
  Jx_InstallSleeper* sleeper = nullptr;

  uint32_t CheckSetupFile() override { return setupFile; }
  int IsUserAdmin() override { return admin; }
  Jx_XString GetOsName() override { return os; }
  // The free space is filled in even when the answer is 0, so a test can pair a failed query with
  // whatever number it likes.
  int GetDiskFreeMB(const Jx_XString&, uint32_t& mb) override {
    mb = freeMB;
    return diskAnswer;
  }
  // Only records the length, so the dialog's waits cost the tests no time.
  void Pause(JX_HWND, int ms) override { pauses.push_back(ms); }
  void SetTimer(JX_HWND, int id, uint32_t ms) override { timers[id] = ms; }
  void KillTimer(JX_HWND, int id) override { timers.erase(id); }
  int MessageBox(JX_HWND, const Jx_XString& text, uint32_t type) override {
    boxes.emplace_back(std::u16string(text.View()), type);
    return JX_IDOK;
  }
  std::vector<Jx_XString> Arguments() override { return {u"DrovanaNSetup"}; }
  void StartProgram(const std::vector<Jx_XString>& args) override {
    std::vector<std::u16string> words;
    for (const Jx_XString& a : args) words.emplace_back(a.View());
    started.push_back(words);
  }
  int UiPrimaryLanguage() override { return 0x09; }
  std::string IconBytes() override { return std::string(); }
  // Without makeThread the dialog gets no thread, and the test plays the thread's part by calling
  // OnInstallMessage itself. With it, a real thread is made over a setup path that these tests
  // never create.
  std::unique_ptr<CBQEngineInstallThread> MakeInstallThread(Jx_InstallOwner* owner) override {
    if (!makeThread) return nullptr;
    return std::make_unique<CBQEngineInstallThread>(owner, Jx_XString::FromUtf8(Home() + "/no-setup-file"), sleeper);
  }
  void RunShortcutDialog(CBQEngineInstallerShortCutDlg&, JX_HWND) override { ++shortcutDialogs; }
  void ShowAboutBox(JX_HWND) override {}
};

// Lets the install thread run through its pauses without waiting.
struct NoSleep : Jx_InstallSleeper {
  void Pause(int) override {}
};

// A missing control fails the test but does not stop it; the caller then compares a state that was
// not filled in.
Jx_PortDlgItemState Item(JX_HWND dialog, int id) {
  Jx_PortDlgItemState s;
  EXPECT_TRUE(JxPortGetDlgItemState(dialog, id, &s));
  return s;
}

// Also false when the dialog's state cannot be read, so a false answer alone does not prove that
// the dialog is still open.
bool Ended(JX_HWND dialog) {
  Jx_PortDlgState s;
  return JxPortGetDlgState(dialog, &s) && s.ended;
}

// The home is set up before the backend and the entry are touched. TearDown also drains the
// message queue, so that messages left by one dialog do not reach the next test's message loop.
class InstallerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    WriteEntry({});
  }
  void TearDown() override {
    WriteEntry({});
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) {
    }
  }
  FakeEnv env;
};

TEST_F(InstallerDialogTest, CreationChecksRefuseWithTheirMessages) {
  struct Row {
    const char* what;
    int admin;
    const char16_t* os;
    const char16_t* installed;  // null: no entry
    int diskAnswer;
    uint32_t freeMB;
    bool created;
    const char16_t* message;  // null: no box
    uint32_t type;
    uint32_t setupFile = JX_ERROR_SUCCESS;
  };
  // Built at run time because the folder depends on the temporary home. It must stay alive as long
  // as the rows, since one of them keeps a pointer into it.
  const std::u16string unwritable =
      u"The programs folder ( " + std::u16string(BQEngineInstallUtil().GetProgramFilesFolder().View()) +
      u" ) cannot be written. Please check that you can write it and try again.";
  // The first row would fail the other checks too, so its single box shows that the setup file is
  // checked first. The version rows surround 21.0.0.1800: 21.0.0.1801 is refused, while the same
  // version and 20.9 pass. The space rows sit on either side of the limit: 29 is refused and 30 is
  // accepted. Unknown free space refuses without any box.
  const Row rows[] = {
      {"damaged setup file", 0, u"windows xp", nullptr, 0, 0, false,
       u"The setup file is damaged or incomplete, so nothing was installed. Please get the setup file again.",
       JX_MB_ICONERROR, JX_ERROR_BAD_FORMAT},
      {"programs folder not writable", 0, u"Linux", nullptr, 1, 1000, false, unwritable.c_str(),
       JX_MB_ICONINFORMATION},
      {"old system", 1, u"windows xp", nullptr, 1, 1000, false,
       u"This version cannot be installed since it does not support Windows XP.", JX_MB_ICONINFORMATION},
      {"newer installed", 1, u"Linux", u"21.0.0.1801", 1, 1000, false,
       u"The version ( 21.0.0.1800 ) that you are trying to install is lower than the version ( 21.0.0.1801 ) that "
       u"is already installed.",
       JX_MB_OK},
      {"same installed", 1, u"Linux", u"21.0.0.1800", 1, 1000, true, nullptr, 0},
      {"older installed", 1, u"Linux", u"20.9", 1, 1000, true, nullptr, 0},
      {"29 MiB free", 1, u"Linux", nullptr, 1, 29, false,
       u"Require more space to install the program. (Remaining Capacity: 29(M), Required Capacity: 30(M) )",
       JX_MB_ICONINFORMATION},
      {"30 MiB free", 1, u"Linux", nullptr, 1, 30, true, nullptr, 0},
      {"free space unknown", 1, u"Linux", nullptr, 0, 0, false, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh environment for each row, so the box count belongs to this row alone. It is declared
    // before the dialog, which keeps a pointer to it and is destroyed first.
    FakeEnv e;
    e.setupFile = row.setupFile;
    e.admin = row.admin;
    e.os = row.os;
    e.diskAnswer = row.diskAnswer;
    e.freeMB = row.freeMB;
    if (row.installed) WriteEntry({{u"DisplayVersion", row.installed}});
    else WriteEntry({});
    CBQEngineInstallerDlg dialog(&e);
    const JX_HWND hwnd = dialog.Create();
    EXPECT_EQ(hwnd != nullptr, row.created);
    if (row.message) {
      ASSERT_EQ(e.boxes.size(), 1u);
      EXPECT_EQ(e.boxes[0].first, row.message);
      EXPECT_EQ(e.boxes[0].second, row.type);
    } else {
      EXPECT_TRUE(e.boxes.empty());
    }
  }
}

TEST_F(InstallerDialogTest, ProgressStatesShowTheirTexts) {
  CBQEngineInstallerDlg dialog(&env);
  const JX_HWND hwnd = dialog.Create();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(Item(hwnd, 1017).text, u"Installation Progress");
  EXPECT_EQ(Item(hwnd, 1008).text, u"Install(&S)");
  EXPECT_EQ(Item(hwnd, 1017).fontFace, u"Arial");
  EXPECT_TRUE(Item(hwnd, 1017).fontBold);
  EXPECT_EQ(Item(hwnd, 1017).textColour, 0x191919u);
  EXPECT_TRUE(Item(hwnd, 1018).hasBackground);
  EXPECT_FALSE(Item(hwnd, 1019).hasBackground);

  // The messages are given by hand in the order of a run: 1 for preparation, 2 for installing.
  // Preparation hides Install, Cancel and the bar.
  dialog.OnInstallMessage(1, 0);
  EXPECT_EQ(Item(hwnd, 1019).text, u"Drovana N engine installation is in preparation. Please wait for a moment.");
  EXPECT_FALSE(Item(hwnd, 1008).visible);
  EXPECT_FALSE(Item(hwnd, 2).visible);
  EXPECT_FALSE(Item(hwnd, 1016).visible);
  dialog.OnInstallMessage(2, 0);
  EXPECT_EQ(Item(hwnd, 1019).text, u"Drovana N engine file is now being installed.");
  EXPECT_EQ(dialog.GetStep(), 2);
  // Both pauses asked for so far, one second each; they were recorded, not slept.
  EXPECT_EQ(env.pauses, (std::vector<int>{1000, 1000}));
  // The first row brings back the bar that the preparation hid.
  dialog.ShowProgress(u"drovana ( 1 / 9 )", 9, 1);
  EXPECT_TRUE(Item(hwnd, 1016).visible);
  EXPECT_TRUE(Item(hwnd, 1009).visible);
  EXPECT_EQ(Item(hwnd, 1009).text, u"drovana ( 1 / 9 )");
  EXPECT_EQ(Item(hwnd, 1016).rangeHigh, 9);
  EXPECT_EQ(Item(hwnd, 1016).position, 1);
  // The status line and the per-file text never share a pixel row.
  EXPECT_LE(Item(hwnd, 1019).rect.bottom, Item(hwnd, 1009).rect.top);

  // Cancelled by the install step: the dialog stays, Install is back.
  dialog.OnInstallMessage(5, 1);
  EXPECT_EQ(Item(hwnd, 1019).text, u"Installation is cancelled.");
  EXPECT_TRUE(Item(hwnd, 1008).visible);
  EXPECT_FALSE(Ended(hwnd));

  // A failure shows the thread's text, then closes on the timers.
  Jx_InstallWriteBack back;
  back.errorText = u"* 28: No space left on device";
  dialog.SetWriteBack(back);
  dialog.OnInstallMessage(-1, 1);
  EXPECT_EQ(Item(hwnd, 1019).text, u"Error occurred during installation process.");
  EXPECT_EQ(Item(hwnd, 1009).text, u"* 28: No space left on device");
  // The fake timers never fire, so the test calls OnTimer itself. Timer 103 at 500 ms gives way to
  // 104 at 5000 ms, and only when 104 fires does the dialog end.
  EXPECT_EQ(env.timers, (std::map<int, uint32_t>{{103, 500}}));
  dialog.OnTimer(103);
  EXPECT_EQ(env.timers, (std::map<int, uint32_t>{{104, 5000}}));
  EXPECT_FALSE(Ended(hwnd));
  // Shown first, because the later check that the window is hidden would prove nothing on a window
  // that was never visible.
  JxPortShowWindow(hwnd, JX_SW_SHOW);
  ASSERT_TRUE(JxPortIsWindowVisible(hwnd));
  dialog.OnTimer(104);
  EXPECT_TRUE(env.timers.empty());
  EXPECT_TRUE(Ended(hwnd));
  // Closed before the message is shown, not behind it.
  EXPECT_FALSE(JxPortIsWindowVisible(hwnd));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].first, u"Error occurred during installation process.");
  EXPECT_EQ(env.boxes[0].second, JX_MB_OK | JX_MB_ICONERROR);
}

// The second argument decides the outcome of message 5: with 0 the dialog ends after a 500 ms
// pause, while with 1, as in the test above, it stays and offers Install again.
TEST_F(InstallerDialogTest, CancelledPreparationCloses) {
  CBQEngineInstallerDlg dialog(&env);
  const JX_HWND hwnd = dialog.Create();
  ASSERT_NE(hwnd, nullptr);
  dialog.OnInstallMessage(5, 0);
  EXPECT_TRUE(Ended(hwnd));
  EXPECT_EQ(env.pauses, (std::vector<int>{500}));
}

TEST_F(InstallerDialogTest, DoneStartsTheInstalledLauncherWithTheLaunchTextAsArguments) {
  const std::string folder = Home() + "/.local/opt/Kwendorf/Drovana N/21";
  fs::create_directories(folder);
  // The space in the name checks that the launcher's path stays one word when it is started.
  std::ofstream(folder + "/my launcher") << "#!/bin/sh\n";
  WriteEntry({{u"InstallLocation", Jx_XString::FromUtf8(folder).GetData()}, {u"ExcuteName", u"my launcher"}});
  struct Row {
    const char16_t* launchText;
    const char16_t* shortcutType;
    std::vector<std::u16string> expected;  // empty: nothing started
    int shortcutDialogs;
  };
  const std::u16string launcher = Jx_XString::FromUtf8(folder + "/my launcher").GetData();
  const Row rows[] = {
      {u"-K key -S \"http://x/a b.json\"; rm -rf ~", u"all",
       {launcher, u"-K", u"key", u"-S", u"http://x/a b.json;", u"rm", u"-rf", u"~"}, 0},
      {u"", u"userselect", {}, 1},
  };
  for (const Row& row : rows) {
    FakeEnv e;
    CBQEngineInstallerDlg dialog(&e);
    const JX_HWND hwnd = dialog.Create();
    ASSERT_NE(hwnd, nullptr);
    dialog.Options().m_LaunchText = row.launchText;
    dialog.Options().m_OptionsLoaded = 1;
    Jx_InstallWriteBack back;
    back.shortcutType = row.shortcutType;
    dialog.SetWriteBack(back);
    dialog.OnInstallMessage(3, 1);
    EXPECT_EQ(Item(hwnd, 1019).text, u"The installation is complete,exit the program.");
    EXPECT_FALSE(Item(hwnd, 2).enabled);
    Jx_PortDlgState state;
    JxPortGetDlgState(hwnd, &state);
    // The dialog is both minimized and ended by the time the message returns.
    EXPECT_TRUE(state.minimized);
    EXPECT_TRUE(state.ended);
    EXPECT_EQ(e.shortcutDialogs, row.shortcutDialogs);
    if (row.expected.empty()) {
      EXPECT_TRUE(e.started.empty());
    } else {
      ASSERT_EQ(e.started.size(), 1u);
      EXPECT_EQ(e.started[0], row.expected);
    }
  }
  // The home is shared by the whole program, and TearDown clears only the entry, so the install
  // folder is removed here.
  fs::remove_all(Home() + "/.local/opt");
}

TEST_F(InstallerDialogTest, CloseDuringTheInstallCancelsTheRunAndKeepsTheDialog) {
  // Declared before the dialog so that it is destroyed after it, since the install thread uses it.
  NoSleep noSleep;
  env.makeThread = true;
  env.sleeper = &noSleep;
  CBQEngineInstallerDlg dialog(&env);
  const JX_HWND hwnd = dialog.Create();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(dialog.HasInstallThread());
  EXPECT_EQ(dialog.GetStep(), 1);
  // The close box: no question, the bar pauses and the thread is told.
  JxPortSendMessage(hwnd, JX_WM_CLOSE, 0, 0);
  // Checked before any message is pumped: the bar pauses inside the close handling itself, not
  // when the thread reports back.
  EXPECT_EQ(Item(hwnd, 1016).barState, JX_PBST_PAUSED);
  EXPECT_TRUE(env.boxes.empty());
  Jx_PortMsg m;
  while (dialog.GetStep() != 5 && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
  EXPECT_EQ(Item(hwnd, 1019).text, u"Installation is cancelled.");
  EXPECT_TRUE(Item(hwnd, 1008).visible);
  // The thread is already released when the cancelled step is shown, while the dialog itself stays
  // open.
  EXPECT_FALSE(dialog.HasInstallThread());
  EXPECT_FALSE(Ended(hwnd));
}

TEST_F(InstallerDialogTest, LinesSitUnderTheBandAndAboveTheButtons) {
  CBQEngineInstallerDlg dialog(&env);
  const JX_HWND hwnd = dialog.Create();
  ASSERT_NE(hwnd, nullptr);
  Jx_PortDlgState state;
  JxPortGetDlgState(hwnd, &state);
  // Band 28 units = 56 px; client 168 units = 336 px; button 12 units = 24 px.
  ASSERT_EQ(state.lines.size(), 2u);
  // One vertical unit is 2 px here. The band ends at 28 * 2 = 56, and the first line sits one
  // pixel lower, at 57. The second sits at 336 - 24 - 20 = 292, which is 20 px above the button's
  // height measured from the bottom.
  EXPECT_EQ(state.lines[0].rect.top, 57);
  EXPECT_EQ(state.lines[1].rect.top, 336 - 24 - 20);
  EXPECT_EQ(state.lines[0].rect.right, 499);
  EXPECT_EQ(state.lines[0].colour, 0x9D9D9Du);
  ASSERT_EQ(state.menu.size(), 1u);
  EXPECT_EQ(state.menu[0].first, 16u);
}

}  // namespace
