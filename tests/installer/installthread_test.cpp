/*
 * Runs whole installations inside a throwaway home folder and checks the files, registry values
 * and owner messages they leave behind. A case builds a payload, packs it into a copy of a small
 * real program, and lets RunInstall drive the install thread from Start to Join. RecordingOwner
 * plays the dialog: it answers the preparation's message by naming the install step, so one call
 * covers both steps. FakeSleeper takes the place of the pauses, which lets a case cancel at a
 * chosen point. Home has to be constructed before a setup is packed or run, since it sets the
 * environment that the expected paths depend on.
 */
#include "installer/jx_installthread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "common/test_home.h"
#include "installer/jx_exeresource.h"
#include "installer/jx_installproc.h"
#include "installer/jx_registry.h"
#include "installer/jx_setupoptions.h"
#include "installer_test_zip.h"
#include "port/jx_port_desktopentry.h"
#include "port/jx_port_error.h"
#include "port/jx_port_process.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_rescontainer.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

// A fresh HOME with its XDG folders and temporary folder for each test.
struct Home {
  std::string root;
  // GetTempFolder keeps returning the same path until RemoveTempFolder is called. The old folder
  // is therefore dropped before the environment changes, or a path under the previous home would
  // stay in use.
  Home() {
    RemoveTempFolder();
    root = JxTestUseTempHome("drovana-install-", JxTestXdg::kSubfolders);
    // The system-wide folders are moved below the test's home as well, so that a shortcut for all
    // users lands in data-dirs/applications and not in the machine's own folders.
    setenv("XDG_DATA_DIRS", (root + "/data-dirs").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/config-dirs").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    fs::create_directories(root + "/tmp");
  }
  ~Home() {
    // The temporary folder goes first, while the home around it still exists. The error_code form
    // of remove_all does not report failures by throwing, which matters because an exception
    // leaving a destructor ends the program.
    RemoveTempFolder();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Both paths end in a slash, so names are appended directly. The registry value InstallLocation
  // has no such slash, which is why its check spells the path out.
  std::string Install() const { return root + "/.local/opt/Kwendorf/Drovana N/21/"; }
  std::string Cache() const { return root + "/cache/Kwendorf/Drovana N/21/Cache/"; }
};

// The archive exists on disk only while it is read back. One scratch path can therefore serve
// several archives in turn, and nothing of it is left in the home when the installer runs.
std::string ZipBytes(const std::string& scratch, const std::vector<JxTestZipEntry>& entries) {
  JxTestMakeZip(scratch, entries);
  std::string bytes = JxTestReadFile(scratch);
  fs::remove(scratch);
  return bytes;
}

// An icon file with one 1x1 image.
std::string IconBytes() {
  // The explicit length is needed because the literal begins with a null character: without it the
  // string would end there and be empty. The append below passes its length for the same reason.
  std::string icon("\0\0\1\0\1\0", 6);
  const unsigned char entry[16] = {1, 1, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0};
  icon.append(reinterpret_cast<const char*>(entry), 16);
  return icon + "BGRA";
}

// Resources by number, binary ones and texts apart, because PackSetup writes them by different
// calls. Tests alter the maps between DefaultPayload and PackSetup; later changes do not reach the
// packed program.
struct Payload {
  std::map<int, std::string> files;
  std::map<int, std::string> strings;
};

// The payload the product build would pack, with small stand-ins.
Payload DefaultPayload(const Home& home, const char* launcher = JX_STANDIN_V1) {
  const std::string scratch = home.root + "/scratch.zip";
  Payload p;
  p.files[133] = JxTestReadFile(launcher);
  p.files[233] = JxTestReadFile("/bin/true");
  p.files[243] = IconBytes();
  // The archives hold differently named files, so the names found after a run tell which archives
  // were unpacked and where. ModesPlaceTheApplicationFiles relies on this: mode 1 shows fw.js
  // beside app.vfdl, while mode 2 has app.vfdl but no fw.js.
  p.files[257] = ZipBytes(scratch, {{"fw.js", "framework"}});
  p.files[268] = ZipBytes(scratch, {{"app.vfdl", "form"}, {"Include_Files.txt", "list"}});
  p.files[318] = ZipBytes(scratch, {{"libdrovanalib.so", "core"}, {"libBMemLib.so", "mem"}});
  p.files[320] = "\xEF\xBB\xBF";
  p.files[323] = ZipBytes(scratch, {{"res.css", "style"}});
  p.files[327] = "splash";
  return p;
}

// A setup program: a small real program with the payload and strings in
// its resource container.
std::string PackSetup(const Home& home, const Payload& payload) {
  const std::string path = home.root + "/DrovanaNSetup";
  // Overwriting is needed because a test may pack twice in one home, as the run with the newer
  // launcher does; the copy also starts again without the earlier payload.
  fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
  Jx_ResUpdate* update = JxPortBeginUpdateResource(X(path));
  EXPECT_NE(update, nullptr);
  // The binary resources are gathered in one update and finished by JxPortEndUpdateResource. The
  // texts follow only then, because addRTString works on the program by its path and not through
  // the open update.
  for (const auto& [id, data] : payload.files)
    JxPortUpdateResource(update, u"XFILES", static_cast<uint32_t>(id), 0, data.data(),
                         static_cast<uint32_t>(data.size()));
  EXPECT_EQ(JxPortEndUpdateResource(update, false), 0u);
  for (const auto& [id, text] : payload.strings) EXPECT_EQ(addRTString(id, X(path), X(text)), 1);
  return path;
}

// Stands in for the dialog's pauses; lets a test act at a given pause.
struct FakeSleeper : Jx_InstallSleeper {
  // Gets the length asked for and the number of row pauses so far, the current one included.
  std::function<void(int ms, int rowPause)> onPause;
  int rowPauses = 0;
  void Pause(int ms) override {
    // A pause of 100 ms counts as the one before a row. Counting comes ahead of the callback, so
    // the first row is seen as 1. Nothing sleeps here, so a run does not wait out its pauses.
    if (ms == 100) ++rowPauses;
    if (onPause) onPause(ms, rowPauses);
  }
};

// The dialog as the thread sees it: records what it is told and names the
// install step when the preparation reports, as the dialog does.
struct RecordingOwner : Jx_InstallOwner {
  // Atomic because RunInstall stores it on the test's thread while the install thread is already
  // running and may ask GetStep.
  std::atomic<int> step{0};
  // Has to be set before Start, since PostInstallMessage calls through it. It points to a local of
  // RunInstall and must not be used after that returns.
  CBQEngineInstallThread* thread = nullptr;
  Jx_SetupOptions options;
  // The reply to every question. The default declines, so a test has to agree explicitly.
  bool answer = false;
  std::mutex lock;
  std::condition_variable changed;
  // Shared between the posting and the waiting thread, so it is read and written under lock until
  // the thread has been joined.
  bool finished = false;
  // Pairs of step and source, in order of arrival. Source 1 marks the final message, on which
  // RunInstall stops waiting.
  std::vector<std::pair<int, int>> messages;
  std::vector<std::string> progress, questions;
  Jx_InstallWriteBack back;

  int GetStep() override { return step.load(); }
  void PostInstallMessage(int s, int source) override {
    {
      // The lock covers only the recording. It is released before StepNamed is called, so the
      // install thread object is never entered with it held.
      std::lock_guard<std::mutex> hold(lock);
      messages.emplace_back(s, source);
      finished = source == 1;
    }
    if (s == JX_INSTALL_STEP_INSTALL && source == 0) {
      // The step is stored before StepNamed, so that a thread woken by the call already finds the
      // new value through GetStep.
      step.store(s);
      thread->StepNamed();
    }
    changed.notify_all();
  }
  void ShowProgress(const Jx_XString& text, int, int) override { progress.push_back(U8(text)); }
  void SetWriteBack(const Jx_InstallWriteBack& values) override { back = values; }
  bool AskYesNo(const Jx_XString& question) override {
    questions.push_back(U8(question));
    return answer;
  }
  const Jx_SetupOptions& GetOptions() override { return options; }
};

// One press of Install: the thread prepares and installs; the result.
int RunInstall(const std::string& setup, RecordingOwner& owner, FakeSleeper& sleeper,
               std::function<void(CBQEngineInstallThread&)> before = nullptr) {
  // The thread object lives only for this call, so one run cannot pass state to the next through
  // it. What a test wants to keep is in owner.
  CBQEngineInstallThread thread(&owner, X(setup), &sleeper);
  owner.thread = &thread;
  // The hook runs when the object exists but its thread does not. A test can keep the pointer or
  // query the object here without racing the installation.
  if (before) before(thread);
  EXPECT_TRUE(thread.Start());
  owner.step.store(JX_INSTALL_STEP_PREPARE);
  thread.StepNamed();
  {
    std::unique_lock<std::mutex> hold(owner.lock);
    // The predicate also covers a final message that came before the wait began: finished is then
    // true already and the wait returns at once. There is no timeout, so a run that posts no
    // message with source 1 would block here.
    owner.changed.wait(hold, [&] { return owner.finished; });
  }
  // After the join no other thread touches owner, so its lists can be read without the lock, and
  // the local thread object can be destroyed.
  thread.Join();
  // The outcome is the step of the last message: {2, 0} followed by {3, 1} gives 3, which is
  // JX_INSTALL_DONE. With no message at all it is 0.
  return owner.messages.empty() ? 0 : owner.messages.back().first;
}

// The value is named by the file's full path. A key that cannot be opened and a missing value both
// give 0, so a check for 0 means that no use of the file is recorded.
uint32_t SharedCount(const std::string& file) {
  Jx_Registry key;
  uint32_t count = 0;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", JX_KEY_ALL_ACCESS) ||
      !key.QueryDword(X(file).GetData(), count))
    return 0;
  return count;
}

// A value that was not written is expected to come back as an empty text; ShortcutsByType uses
// this for shortcuts that were not made.
std::string EntryValue(const char16_t* setupKey, const char16_t* name) {
  return U8(ReadRegistryString(JX_HKEY_LOCAL_MACHINE, UninstallKeyName(setupKey).GetData(), name));
}

// Tells a file left alone from one replaced by a new file, even when the bytes are equal. lstat
// looks at a link itself, and a missing file gives 0, so comparing inodes means something only if
// the file is known to exist.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Does not follow links, so a link whose target is gone still counts as present. Following it
// would let a leftover link pass a check for absence.
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// The four runs share one home and build on each other: first installation, same version again,
// newer launcher, then a second launcher name. Their order cannot be changed.
TEST(InstallThread, FirstInstallReinstallAndNewerLauncher) {
  Home home;
  const std::string setup = PackSetup(home, DefaultPayload(home));
  const std::string I = home.Install();
  {
    RecordingOwner owner;
    FakeSleeper sleeper;
    EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
    // The preparation ends with {2, 0} and the installation with {3, 1}. In the progress texts
    // below, the first number is the row's place in the list of nine and not a count of rows run,
    // so the passed-over rows 2 to 5 show up as a gap.
    EXPECT_EQ(owner.messages, (std::vector<std::pair<int, int>>{{2, 0}, {3, 1}})) << "each step once";
    // Without options and customisation only the runtime's rows run.
    EXPECT_EQ(owner.progress, (std::vector<std::string>{"drovana ( 1 / 9 )", "Resource.zip ( 6 / 9 )",
                                                        "start.json ( 7 / 9 )", "DrovanaN_Uninstaller ( 8 / 9 )",
                                                        "BinaryDLL.zip ( 9 / 9 )"}));
    EXPECT_EQ(U8(owner.back.launcherPath), I + "drovana");
  }
  struct stat st {};
  ASSERT_EQ(stat((I + "drovana").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the launcher can run";
  // Goes further than the mode bits: the launcher is started without arguments and must exit with
  // 0, so the copy has to be a complete program.
  EXPECT_EQ(RunProcessAndWait({X(I + "drovana")}, true), 0);
  for (const char* present : {"DrovanaN_Uninstaller", "libdrovanalib.so", "libBMemLib.so"})
    EXPECT_TRUE(Exists(I + present)) << present;
  for (const char* absent : {"Resource.zip", "start.json", "BinaryDLL.zip", "drovanalib.zip", "Archive00.vzip",
                             "DrovanaN_SetupEngine.ico", "drovana_splash.png", "res.css"})
    EXPECT_FALSE(Exists(I + absent)) << absent << ": unpacked or copied and deleted again, or passed over";
  // Home creates this folder and the test archives are built elsewhere, so anything found in it
  // would have come from the installer.
  EXPECT_TRUE(fs::is_empty(home.root + "/tmp")) << "the private temporary folder is gone";
  EXPECT_EQ(SharedCount(I + "libdrovanalib.so"), 1u);
  EXPECT_EQ(IsUninstallEntryPresent(u"DEFAULT_SETUPKEY"), 1);
  EXPECT_EQ(EntryValue(u"DEFAULT_SETUPKEY", u"InstallLocation"), home.root + "/.local/opt/Kwendorf/Drovana N/21");

  // The same version again: the launcher stays, the rest is copied, and the
  // counts rise only on a first installation.
  const ino_t launcher = Inode(I + "drovana"), uninstaller = Inode(I + "DrovanaN_Uninstaller");
  {
    // A run needs an owner of its own. In a used one finished is already true, so the wait in
    // RunInstall could end before the new run does, and the messages would pile up.
    RecordingOwner owner;
    FakeSleeper sleeper;
    EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
  }
  // An equal inode shows that the launcher was not written again; a different one shows that the
  // uninstaller was replaced although its bytes are the same.
  EXPECT_EQ(Inode(I + "drovana"), launcher);
  EXPECT_NE(Inode(I + "DrovanaN_Uninstaller"), uninstaller);
  EXPECT_EQ(SharedCount(I + "libdrovanalib.so"), 1u);

  // A newer launcher replaces the installed one.
  const std::string newer = PackSetup(home, DefaultPayload(home, JX_STANDIN_V2));
  RecordingOwner owner;
  FakeSleeper sleeper;
  EXPECT_EQ(RunInstall(newer, owner, sleeper), JX_INSTALL_DONE);
  EXPECT_NE(Inode(I + "drovana"), launcher);
  Jx_XString version;
  // Returns 0 on success. The version comes back with commas between its four parts.
  EXPECT_EQ(GetFileVersionString(u"drovana", X(I), version), 0);
  EXPECT_EQ(U8(version), "2,0,0,0");

  // Another application's launcher, under its own name beside the installed
  // one of the same version, is installed: the copy compared is its own.
  {
    // Same setup and folder as the run before, only the name differs. If the version were compared
    // with that of drovana, both would be 2,0,0,0, the launcher would be passed over, and the
    // query for Notes below would fail.
    RecordingOwner other;
    other.options.m_OptionsLoaded = 1;
    other.options.m_ProgramName = u"Notes";
    other.options.m_RenameExecutable = u"Notes";
    other.options.m_InstallLocation = u"Kwendorf/Drovana N/21";
    FakeSleeper quiet;
    EXPECT_EQ(RunInstall(newer, other, quiet), JX_INSTALL_DONE);
    EXPECT_EQ(GetFileVersionString(u"Notes", X(I), version), 0);
    EXPECT_EQ(U8(version), "2,0,0,0");
  }
}

// A launcher that carries no version is never installed: on a first
// installation that leaves no launcher, and the step fails before anything
// is recorded.
TEST(InstallThread, ALauncherWithoutAVersionFailsAFirstInstall) {
  Home home;
  // /bin/true is a program that runs but has no version for the installer to compare.
  const std::string setup = PackSetup(home, DefaultPayload(home, "/bin/true"));
  RecordingOwner owner;
  FakeSleeper sleeper;
  EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_FAILED);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with the prefix. Only the number is fixed here; the wording after it is left open.
  EXPECT_EQ(U8(owner.back.errorText).rfind("* 11: ", 0), 0u) << U8(owner.back.errorText);
  EXPECT_FALSE(Exists(home.Install() + "drovana"));
  EXPECT_EQ(IsUninstallEntryPresent(u"DEFAULT_SETUPKEY"), 0);
  EXPECT_EQ(SharedCount(home.Install() + "libdrovanalib.so"), 0u);
}

TEST(InstallThread, ModesPlaceTheApplicationFiles) {
  struct Row {
    const char* what;
    std::map<int, std::string> strings;
    int mode;
    std::vector<std::string> present, absent;  // below the home folder
    // A value starting with a slash is a path below the home, which the last check turns into a
    // file address. Other values are compared as they stand.
    std::string bootstrap;                     // written back
  } rows[] = {
      {"mode 1: beside the runtime",
       {{700, "Sales"}, {707, "Archive00.vzip"}, {708, "lib"}},
       1,
       {".local/opt/Kwendorf/Drovana N/21/Sales/app.vfdl", ".local/opt/Kwendorf/Drovana N/21/Sales/fw.js",
        ".local/opt/Kwendorf/Drovana N/21/Sales/res.css", ".local/opt/Kwendorf/Drovana N/21/Sales/start.json",
        ".local/opt/Kwendorf/Drovana N/21/Sales_Uninstaller", "cache/Kwendorf/Drovana N/21/Cache/Other/keep"},
       {".local/opt/Kwendorf/Drovana N/21/Archive00.vzip", ".local/opt/Kwendorf/Drovana N/21/drovanalib.zip",
        ".local/opt/Kwendorf/Drovana N/21/DrovanaN_Uninstaller", "cache/Kwendorf/Drovana N/21/Cache/Sales"},
       // By its address: the space of the folder's name encoded.
       "/.local/opt/Kwendorf/Drovana%20N/21/Sales/start.json"},
      {"mode 2: in the project cache",
       {{700, "Sales"}, {705, "http://h/app/start.json"}, {707, "Archive00.vzip"}},
       2,
       {"cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/app.vfdl",
        "cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/start.json",
        "cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/res.css",
        "cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/Include_Files.txt",
        "cache/Kwendorf/Drovana N/21/Cache/Sales/old"},
       {"cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/Include_Files2.txt",
        "cache/Kwendorf/Drovana N/21/projects/Sales/httphappstartjson/fw.js",
        ".local/opt/Kwendorf/Drovana N/21/Sales"},
       "http://h/app/start.json"},
      {"mode 3: the application comes from its server",
       {{705, "http://h/start.json"}},
       3,
       {".local/opt/Kwendorf/Drovana N/21/drovana"},
       {".local/opt/Kwendorf/Drovana N/21/app.vfdl", ".local/opt/Kwendorf/Drovana N/21/res.css",
        "cache/Kwendorf/Drovana N/21/projects"},
       "http://h/start.json"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Home home;
    Payload payload = DefaultPayload(home);
    payload.strings = r.strings;
    const std::string setup = PackSetup(home, payload);
    // Caches of this and of another application.
    for (const char* old : {"Sales/old", "Other/keep"}) {
      // The stream below does not create folders, so the parents are made first. Mode 1 must clear
      // the cache of Sales but leave that of Other, while mode 2 leaves the cached file of Sales
      // in place as well.
      fs::create_directories(fs::path(home.Cache() + old).parent_path());
      std::ofstream(home.Cache() + old) << "cached";
    }
    RecordingOwner owner;
    FakeSleeper sleeper;
    int mode = -1;
    EXPECT_EQ(RunInstall(setup, owner, sleeper, [&](CBQEngineInstallThread& t) {
                // The mode is read after InitInstance but before Start, while no second thread
                // exists. The installation that follows has to succeed all the same.
                t.InitInstance();
                mode = t.GetInstallMode();
              }),
              JX_INSTALL_DONE);
    EXPECT_EQ(mode, r.mode);
    for (const std::string& p : r.present) EXPECT_TRUE(Exists(home.root + "/" + p)) << p;
    for (const std::string& p : r.absent) EXPECT_FALSE(Exists(home.root + "/" + p)) << p;
    // The bootstrap installed in the home: by its absolute file address.
    EXPECT_EQ(U8(owner.back.bootstrap), r.bootstrap[0] == '/' ? "file://" + home.root + r.bootstrap : r.bootstrap);
  }
}

// m_ProgramName is deliberately left unset. A cache folder is the Cache path plus the
// application's name, so with an empty name it would be Cache itself, and clearing it would take
// the files of Other too.
TEST(InstallThread, AnEmptyProgramNameNeverClearsEveryApplicationsCache) {
  Home home;
  const std::string setup = PackSetup(home, DefaultPayload(home));
  const std::string project = home.root + "/project/";
  // The archive has to be made before start.json: the stream on the next line does not create
  // folders, so the project folder must exist by then.
  JxTestMakeZip(project + "app.vzip", {{"app.vfdl", "form"}});
  std::ofstream(project + "start.json") << "{}";
  fs::create_directories(home.Cache() + "Other");
  std::ofstream(home.Cache() + "Other/keep") << "cached";
  RecordingOwner owner;
  owner.options.m_OptionsLoaded = 1;
  owner.options.m_BootstrapJson = u"start.json";
  // The bootstrap is marked as local, and the archive and start file are given by their full paths
  // in the project folder, so the application comes from there and not from the payload.
  owner.options.m_BootstrapIsLocal = 1;
  owner.options.m_ApplicationArchive = X(project + "app.vzip");
  owner.options.m_StartFile = X(project + "start.json");
  owner.options.m_InstallLocation = u"Kwendorf/Drovana N/21";
  owner.options.m_ShortcutInstallType = u"none";
  FakeSleeper sleeper;
  EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
  EXPECT_TRUE(Exists(home.Cache() + "Other/keep"));
  EXPECT_TRUE(Exists(home.Install() + "app.vfdl")) << "mode 1 without a name unpacks into the install folder";
  EXPECT_TRUE(Exists(home.Install() + "start.json"));
}

TEST(InstallThread, ShortcutsByType) {
  // Without the validator the test fails instead of passing with its format check left out.
  if (std::string(JX_DESKTOP_FILE_VALIDATE).empty()) GTEST_FAIL() << "desktop-file-validate is not installed";
  struct Row {
    const char* type;
    const char* allUsers;  // string 407
    bool desktop, programs;
    // Relative to the home, and empty where no entry in the programs menu is expected; the path
    // built from it is then not checked for presence. With string 407 set to TRUE only this folder
    // changes, the desktop one stays in the user's home.
    const char* programsFolder;
  } rows[] = {
      {"none", "False", false, false, ""},
      {"desktop", "False", true, false, ""},
      {"startmenu", "False", false, true, "/data/applications/"},
      {"all", "False", true, true, "/data/applications/"},
      {"userselect", "False", false, false, ""},
      {"all", "TRUE", true, true, "/data-dirs/applications/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.allUsers);
    Home home;
    Payload payload = DefaultPayload(home);
    payload.strings = {{407, r.allUsers}};
    const std::string setup = PackSetup(home, payload);
    RecordingOwner owner;
    owner.options.m_OptionsLoaded = 1;
    // The quotes and spaces have to survive three places: the file name of the shortcut, the paths
    // in the registry, and the name read back from the entry.
    owner.options.m_ProgramName = u"Sales \"Q\" App";
    // Expected again in lower case in the window class, as drovana-k1. The uninstall entry is
    // still found under DEFAULT_SETUPKEY, so this key does not name it.
    owner.options.m_ApplicationKey = u"K1";
    owner.options.m_BootstrapJson = u"http://h/start.json";
    owner.options.m_InstallLocation = u"Kwendorf/Drovana N/21";
    owner.options.m_ShortcutInstallType = X(r.type);
    FakeSleeper sleeper;
    ASSERT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
    const std::string launcher = home.Install() + "drovana";
    EXPECT_EQ(U8(owner.back.shortcutType), r.type);
    EXPECT_EQ(Exists(U8(JxPortLauncherIniPath(X(launcher)))), r.desktop || r.programs)
        << "the argument file goes with the shortcuts";
    const std::string desktop = home.root + "/Desktop/Sales \"Q\" App.desktop";
    const std::string programs = home.root + r.programsFolder + "Sales \"Q\" App.desktop";
    EXPECT_EQ(Exists(desktop), r.desktop);
    if (r.programs) {
      EXPECT_TRUE(Exists(programs));
    }
    EXPECT_EQ(EntryValue(u"DEFAULT_SETUPKEY", u"ShortCutDeskTop"), r.desktop ? desktop : "");
    EXPECT_EQ(EntryValue(u"DEFAULT_SETUPKEY", u"ShortCutPrograms"), r.programs ? programs : "");
    for (const std::string& link : {desktop, programs}) {
      if (!Exists(link)) continue;
      EXPECT_EQ(RunProcessAndWait({X(JX_DESKTOP_FILE_VALIDATE), X(link)}, true), 0) << link;
      Jx_PortDesktopEntry entry;
      ASSERT_EQ(JxPortReadDesktopEntry(X(link), entry), 0u);
      // The install path contains a space, in "Drovana N". One element means that the command was
      // quoted correctly; without quoting it would be read back as two. The assertion also guards
      // the access to exec[0].
      ASSERT_EQ(entry.exec.size(), 1u);
      EXPECT_EQ(U8(entry.exec[0]), launcher);
      EXPECT_EQ(U8(entry.name), "Sales \"Q\" App");
      EXPECT_EQ(U8(entry.icon), home.Install() + "DrovanaN_SetupEngine.ico");
      // The launcher, started without arguments, names its windows after
      // the key of its argument file, and ends the startup sequence.
      EXPECT_EQ(U8(entry.windowClass), "drovana-k1");
      EXPECT_TRUE(entry.startupNotify);
    }
  }
}

// A plain installation runs five rows, so 1 to 5 cancel once before each of them, and 0 cancels
// before any row has begun.
TEST(InstallThread, CancelAtEachPoint) {
  // 0: during the preparation; k: before the k-th row that is installed.
  for (int at = 0; at <= 5; ++at) {
    SCOPED_TRACE(at);
    Home home;
    const std::string setup = PackSetup(home, DefaultPayload(home));
    RecordingOwner owner;
    FakeSleeper sleeper;
    CBQEngineInstallThread* running = nullptr;
    // running is captured by reference and filled in by the hook of RunInstall, which comes before
    // Start. It is therefore set by the time the thread makes its first pause.
    sleeper.onPause = [&](int ms, int rowPause) {
      if ((at == 0 && ms == 1500) || (at > 0 && ms == 100 && rowPause == at)) running->Cancel();
    };
    EXPECT_EQ(RunInstall(setup, owner, sleeper, [&](CBQEngineInstallThread& t) { running = &t; }),
              JX_INSTALL_CANCELLED);
    // The preparation's message arrives even when the cancel came during the preparation; the
    // cancelled end then follows as the final message.
    EXPECT_EQ(owner.messages, (std::vector<std::pair<int, int>>{{2, 0}, {5, 1}}));
    // With at = 3 the pause before the third row cancels, so two progress texts are there. The
    // launcher is the first row, so it exists from at = 2 on.
    EXPECT_EQ(static_cast<int>(owner.progress.size()), at > 0 ? at - 1 : 0) << "rows done before the cancel stay";
    EXPECT_EQ(Exists(home.Install() + "drovana"), at > 1);
    // Holds even for at = 5, where four rows are already in place: a cancelled installation is not
    // registered.
    EXPECT_EQ(IsUninstallEntryPresent(u"DEFAULT_SETUPKEY"), 0);
    EXPECT_TRUE(fs::is_empty(home.root + "/tmp"));
  }
}

TEST(InstallThread, AFailingRowStopsTheStepWithItsErrorText) {
  Home home;
  const std::string setup = PackSetup(home, DefaultPayload(home));
  // A folder with content sits where a file has to go, so the row cannot succeed. Unlike a missing
  // permission, this also stops a test running as root.
  fs::create_directories(home.Install() + "DrovanaN_Uninstaller/inside");
  RecordingOwner owner;
  FakeSleeper sleeper;
  EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_FAILED);
  EXPECT_EQ(U8(owner.back.errorText).rfind("* ", 0), 0u) << U8(owner.back.errorText);
  // A prefix with a one-digit number, such as "* 2: ", takes five characters, so a longer text has
  // a message after it.
  EXPECT_GT(owner.back.errorText.GetLength(), 5);
  EXPECT_TRUE(Exists(home.Install() + "drovana")) << "rows before the failure stay";
  EXPECT_TRUE(fs::is_directory(home.Install() + "DrovanaN_Uninstaller/inside")) << "nothing lost";
  // The launcher is row 1, the blocked uninstaller row 8 and the libraries row 9, so these checks
  // cover what lies on both sides of the failure.
  EXPECT_FALSE(Exists(home.Install() + "libdrovanalib.so")) << "later rows are not run";
  EXPECT_EQ(IsUninstallEntryPresent(u"DEFAULT_SETUPKEY"), 0);
  EXPECT_EQ(SharedCount(home.Install() + "libdrovanalib.so"), 0u);
}

TEST(InstallThread, SetupsWithoutAPayloadFailWithoutWritingAnything) {
  for (const char* kind : {"no container", "corrupt container"}) {
    SCOPED_TRACE(kind);
    Home home;
    std::string setup = home.root + "/DrovanaNSetup";
    fs::copy_file("/bin/true", setup);
    if (std::string(kind) == "corrupt container") {
      setup = PackSetup(home, DefaultPayload(home));
      // Opened for reading and writing because output alone would empty the file. Seven bytes are
      // overwritten starting 60 before the end, which keeps the length unchanged; the stream
      // closes with this block, before the setup is run.
      std::fstream f(setup, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(-60, std::ios::end);
      f << "garbage";
    }
    RecordingOwner owner;
    FakeSleeper sleeper;
    EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_FAILED);
    // A damaged container is reported with the same number as a missing one.
    EXPECT_EQ(U8(owner.back.errorText).rfind("* 2: ", 0), 0u) << U8(owner.back.errorText);
    EXPECT_FALSE(Exists(home.Install() + "drovana")) << "a launcher without a version is passed over";
    EXPECT_EQ(IsUninstallEntryPresent(u"DEFAULT_SETUPKEY"), 0);
  }
}

// The run still has to end as done: entries that may not be unpacked are passed over and do not
// fail the row, and the first library is still installed.
TEST(InstallThread, HostileArchivesLinksAndReadOnlyFilesAtTargets) {
  Home home;
  Payload payload = DefaultPayload(home);
  payload.files[318] = ZipBytes(home.root + "/scratch.zip", {{"libdrovanalib.so", "core"},
                                                             {"../../escaped.so", "evil"},
                                                             {"/tmp/absolute-payload.so", "evil"},
                                                             {"lying.so", "wrong crc", 1},
                                                             {"libBMemLib.so", "mem"}});
  const std::string setup = PackSetup(home, payload);
  const std::string I = home.Install();
  fs::create_directories(I);
  // A read-only uninstaller and links planted where payload files go.
  std::ofstream(I + "DrovanaN_Uninstaller") << "old";
  chmod((I + "DrovanaN_Uninstaller").c_str(), 0444);
  // Both links below point to this file. If a payload file were written through a link instead of
  // replacing it, this content would change.
  std::ofstream(home.root + "/outside") << "mine";
  fs::create_symlink(home.root + "/outside", I + "libBMemLib.so");
  fs::create_symlink(home.root + "/outside", I + "drovana");
  RecordingOwner owner;
  FakeSleeper sleeper;
  EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
  EXPECT_EQ(JxTestReadFile(home.root + "/outside"), "mine");
  EXPECT_NE(JxTestReadFile(I + "DrovanaN_Uninstaller"), "old") << "a read-only file is still replaced";
  EXPECT_EQ(JxTestReadFile(I + "libdrovanalib.so"), "core");
  EXPECT_FALSE(Exists(I + "lying.so"));
  // Two levels up from the install folder is Kwendorf. Two levels up from a private folder below
  // tmp is the home itself, so the next check covers an archive unpacked there first.
  EXPECT_FALSE(Exists(home.root + "/.local/opt/Kwendorf/escaped.so"));
  EXPECT_FALSE(Exists(home.root + "/escaped.so"));
  EXPECT_FALSE(Exists("/tmp/absolute-payload.so"));
  EXPECT_TRUE(fs::is_empty(home.root + "/tmp"));
}

// Starts the installed launcher and waits until it runs its own image.
uint32_t StartInstalledCopy(const std::string& launcher) {
  uint32_t pid = 0;
  // With this argument the launcher keeps running; without arguments it ends with 0, as the first
  // test shows.
  const char16_t* args[] = {u"wait"};
  EXPECT_EQ(JxPortCreateProcess(X(launcher).GetData(), args, 1, false, &pid), 0u);
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  for (;;) {
    std::error_code ec;
    // Until the new process has loaded the launcher, this link can still name another program, and
    // the installer would not recognise it as a running copy. A failed read gives an empty path,
    // which does not match, so the loop tries again.
    if (fs::read_symlink(exe, ec) == launcher) return pid;
    // A short pause, not a spin: on a busy machine the spin takes the core
    // the launcher needs to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(InstallThread, RunningCopiesAreEndedOnlyWhenTheUserAgrees) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    Home home;
    const std::string setup = PackSetup(home, DefaultPayload(home));
    {
      RecordingOwner owner;
      FakeSleeper sleeper;
      ASSERT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
    }
    const uint32_t pid = StartInstalledCopy(home.Install() + "drovana");
    RecordingOwner owner;
    owner.answer = yes;
    FakeSleeper sleeper;
    // Declining does not stop the installation: both answers end as done, and in both cases the
    // question is asked exactly once.
    EXPECT_EQ(RunInstall(setup, owner, sleeper), JX_INSTALL_DONE);
    EXPECT_EQ(owner.questions, std::vector<std::string>{U8(Jx_XString(kJxInstallEndCopiesQuestion))});
    int code = 0;
    if (yes) {
      // Waits without limit, so the test goes on only once the launcher has really ended.
      EXPECT_EQ(JxPortWaitProcess(pid, -1, &code), 0u);
    } else {
      // A wait of 0 only asks about the state, and a timeout means that the process is still
      // alive. It is then killed and waited for, so that it does not outlive the home it was
      // started from.
      EXPECT_EQ(JxPortWaitProcess(pid, 0, &code), static_cast<uint32_t>(JX_ERROR_TIMEOUT)) << "left running";
      kill(static_cast<pid_t>(pid), SIGKILL);
      JxPortWaitProcess(pid, -1, &code);
    }
  }
}

// Start refuses when there is no owner to report to, so there is nothing to join. The path of the
// setup names no existing file, which must not matter here.
TEST(InstallThread, WithoutAnOwnerNothingRuns) {
  Home home;
  CBQEngineInstallThread thread(nullptr, X(home.root + "/none"));
  EXPECT_FALSE(thread.Start());
  EXPECT_EQ(thread.InitInstance(), 0);
}

}  // namespace
