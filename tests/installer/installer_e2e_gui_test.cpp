// The setup program from end to end: packed with a small payload, started
// beside its option archives with a launch text, run twice, then the
// installed uninstaller run quietly.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_files.h"
#include "common/test_hang_limit.h"
#include "common/test_home.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "installer_test_zip.h"
#include "port/jx_port_desktopentry.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_rescontainer.h"
#include "port/jx_port_window.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

std::string ZipBytes(const std::string& scratch, const std::vector<JxTestZipEntry>& entries) {
  JxTestMakeZip(scratch, entries);
  std::string bytes = JxTestReadFile(scratch);
  fs::remove(scratch);
  return bytes;
}

// Every file, folder and link below the folder, the registry store's files
// and the per-user locks among them. The desktop session's own folders
// belong to no install and are left out: its bus folder (~/.dbus, made
// when a toolkit starts a session bus because none is set) and its input
// method's (the address folder that the toolkit's input-method module
// makes in the configuration folder wherever a desktop input method is
// installed).
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  const auto desktops = [](const std::string& name) {
    for (const char* folder : {"/.dbus", "/config/ibus", "/.config/ibus"})
      if (name == folder || name.rfind(std::string(folder) + "/", 0) == 0) return true;
    return false;
  };
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().string().substr(root.size());
    if (desktops(name)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    entries.insert(name + (it->is_directory() && !it->is_symlink() ? "/" : ""));
  }
  return entries;
}

// Runs the program with its arguments (its standard output into `output`
// when one is named); its exit code, or -1 when it did not end within the
// bound (it is then killed).
int RunProgram(const std::vector<std::string>& args, int boundSeconds, const std::string& output = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!output.empty()) {
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, killed = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!ended.wait_for(hold, std::chrono::seconds(boundSeconds), [&] { return done; })) {
      killed = true;
      kill(pid, SIGKILL);
    }
  });
  int status = 0;
  waitpid(pid, &status, 0);
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  ended.notify_all();
  guard.join();
  if (killed || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The launcher runs detached: waits for its record to hold `count` runs.
std::vector<std::string> WaitForRuns(const std::string& record, size_t count) {
  const JxTestHangLimit limit;
  std::vector<std::string> lines;
  for (;;) {
    lines.clear();
    std::ifstream in(record);
    size_t runs = 0;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      if (line == "--") ++runs;
    }
    if (runs >= count || limit.Passed()) return lines;
    // A short pause, not a spin: on a busy machine the spin takes the core
    // the launcher needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Jx_XString EntryValue(const char16_t* name) {
  return ReadRegistryString(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE, name);
}

uint32_t SharedCount(const std::string& file) {
  Jx_Registry key;
  uint32_t count = 0;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", JX_KEY_READ) ||
      !key.QueryDword(X(file).GetData(), count))
    return 0;
  return count;
}

std::string Needed(const std::string& program) {
  std::string out;
  if (FILE* p = popen(("readelf -d '" + program + "'").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p))
      if (std::strstr(buffer, "(NEEDED)")) out += buffer;
    pclose(p);
  }
  return out;
}

// A home of its own, with the folders a user has, and a folder beside it
// for the setup program.
struct Places {
  std::string home, work, run, record;
};

Places UsePlaces(const char* prefix) {
  Places p;
  p.home = JxTestUseTempHome(prefix, JxTestXdg::kSubfolders);
  setenv("TMPDIR", (p.home + "/tmp").c_str(), 1);
  unsetenv("XDG_DESKTOP_DIR");
  for (const char* folder : {"/tmp", "/Desktop", "/data", "/config", "/cache"}) fs::create_directories(p.home + folder);
  // A private runtime folder: the setup's single-copy lock is not shared
  // with other tests' setups.
  p.run = p.home + "-run";
  fs::create_directories(p.run);
  fs::permissions(p.run, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", p.run.c_str(), 1);
  p.work = p.home + "-setup";
  fs::create_directories(p.work);
  p.record = p.work + ".record";
  setenv("JX_STANDIN_RECORD", p.record.c_str(), 1);
  return p;
}

void RemovePlaces(const Places& p) {
  std::error_code ec;
  for (const std::string& path : {p.home, p.work, p.run, p.record}) fs::remove_all(path, ec);
}

// The setup program with its payload, in the work folder.
std::string PackedSetup(const Places& p) {
  const std::string setup = p.work + "/DrovanaNSetup";
  fs::copy_file(JX_SETUP_PROGRAM, setup);
  const std::string scratch = p.work + ".zip";
  const std::pair<int, std::string> payload[] = {
      {133, JxTestReadFile(JX_STANDIN_V1)},
      {233, JxTestReadFile(JX_UNINSTALLER_PROGRAM)},
      {243, JxTestReadFile(JX_SETUP_ICON)},
      {257, ZipBytes(scratch, {{"fw.js", "framework"}})},
      {268, ZipBytes(scratch, {{"app.vfdl", "form"}, {"Include_Files.txt", "list"}})},
      {318, ZipBytes(scratch, {{"libdrovanalib.so", "core"}})},
      {320, std::string("{}")},
      {323, ZipBytes(scratch, {{"res.css", "style"}})},
      {327, std::string("splash")},
  };
  Jx_ResUpdate* update = JxPortBeginUpdateResource(X(setup));
  EXPECT_NE(update, nullptr);
  if (!update) return setup;
  for (const auto& [id, data] : payload)
    JxPortUpdateResource(update, u"XFILES", static_cast<uint32_t>(id), 0, data.data(),
                         static_cast<uint32_t>(data.size()));
  EXPECT_EQ(JxPortEndUpdateResource(update, false), 0u);
  return setup;
}

const std::string kInstallFolder = "/.local/opt/Kwendorf/Drovana N/21/";

TEST(InstallerEndToEnd, InstallTwiceThenUninstall) {
  const Places places = UsePlaces("drovana-e2e-");
  const std::string &home = places.home, &work = places.work, &record = places.record;
  const std::string setup = PackedSetup(places);
  JxTestMakeZip(work + "/SetupResource.zip",
                {{"SetupResource.ini",
                  "[Common]\r\nProgramName=Ledger\r\nApplicationKey=LEDGER-KEY\r\nBootStrapJson=start.json\r\n"
                  "ShortcutInstallType=all\r\nInstallMode=quiet\r\n"}});
  JxTestMakeZip(work + "/ProjectResource.zip", {{"start.json", "{\"app\":\"ledger\"}"}, {"Ledger.vzip", "app"}});
  // No project library: the program names none.
  const std::string needed = Needed(setup);
  EXPECT_NE(needed.find("libc.so"), std::string::npos);
  for (const char* library : {"BMemLib", "BBasicLib", "drovana", "libnode"})
    EXPECT_EQ(needed.find(library), std::string::npos) << needed;

  const std::set<std::string> before = Tree(home);
  const std::string launchArg = "/vISSCRIPTCMDLINE=\"\" -K LEDGER-KEY -S 'a b.json'\"\"";
  ASSERT_EQ(RunProgram({setup, launchArg}, 120), 0);

  const std::string install = home + kInstallFolder;
  for (const char* file : {"drovana", "Ledger_Uninstaller", "drovana.ini", "DrovanaN_SetupEngine.ico"})
    EXPECT_TRUE(fs::exists(install + file)) << file;
  struct stat st;
  ASSERT_EQ(stat((install + "drovana.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  const std::string ini = JxTestReadFile(install + "drovana.ini");
  EXPECT_EQ(ini.rfind("[ARGUMENTS]\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("applicationkey=LEDGER-KEY\r\n"), std::string::npos) << ini;

  BQEngineInstallUtil util;
  Jx_XString desktopFolder, programsFolder;
  util.GetSpecialFolder(JX_CSIDL_DESKTOP, desktopFolder);
  util.GetSpecialFolder(JX_CSIDL_PROGRAMS, programsFolder);
  for (const std::string& link : {U8(desktopFolder) + "Ledger.desktop", U8(programsFolder) + "Ledger.desktop"}) {
    ASSERT_TRUE(fs::exists(link)) << link;
    if (!std::string(JX_DESKTOP_FILE_VALIDATE).empty()) {
      EXPECT_EQ(RunProcessAndWait({X(JX_DESKTOP_FILE_VALIDATE), X(link)}, true), 0) << link;
    }
    Jx_PortDesktopEntry entry;
    ASSERT_EQ(JxPortReadDesktopEntry(X(link), entry), 0u);
    ASSERT_FALSE(entry.exec.empty());
    EXPECT_EQ(U8(entry.exec[0]), install + "drovana");
    // A picture the desktop can show: the icon's largest image as PNG, in
    // the user's icon folders.
    const std::string icon = U8(entry.icon);
    EXPECT_EQ(icon.rfind(home + "/data/icons/hicolor/256x256/apps/drovana-DrovanaN_SetupEngine-", 0), 0u) << icon;
    EXPECT_EQ(JxTestReadFile(icon).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << icon;
  }
  EXPECT_EQ(U8(EntryValue(u"DisplayName")), "Ledger");
  EXPECT_EQ(U8(EntryValue(u"ExcuteName")), "drovana");
  EXPECT_EQ(U8(EntryValue(u"UninstallString")), install + "Ledger_Uninstaller");
  EXPECT_EQ(U8(EntryValue(u"ShortCutDeskTop")), U8(desktopFolder) + "Ledger.desktop");
  EXPECT_EQ(SharedCount(install + "drovana"), 1u);
  // The launcher started with the launch text's words as its arguments.
  EXPECT_EQ(WaitForRuns(record, 1), (std::vector<std::string>{"-K", "LEDGER-KEY", "-S", "a b.json", "--"}));

  // A second install over the first: the same files, the counts kept (the
  // entry was there), the launcher started again.
  const std::set<std::string> first = Tree(home);
  ASSERT_EQ(RunProgram({setup, launchArg}, 120), 0);
  EXPECT_EQ(Tree(home), first);
  EXPECT_EQ(SharedCount(install + "drovana"), 1u);
  EXPECT_EQ(WaitForRuns(record, 2).size(), 10u);

  // The installed uninstaller, quietly: what the install made is gone.
  ASSERT_EQ(RunProgram({U8(EntryValue(u"UninstallString")), "--quiet"}, 60), 0);
  std::set<std::string> after = Tree(home);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(U8(EntryValue(u"DisplayName")).empty());
  Jx_Registry entry;
  EXPECT_FALSE(entry.Open(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE, JX_KEY_READ));
  EXPECT_EQ(SharedCount(install + "drovana"), 0u);

  RemovePlaces(places);
}

// A setup that ended without its cleanup (killed with a question open)
// left its private folder; `pid` is a process that no longer runs.
std::string AbandonedTempFolder(const Places& p) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string folder = p.home + "/tmp/drovana-setup-" + std::to_string(child) + "-Zz9Yy8";
  fs::create_directories(folder + "/SetupResource_x64");
  std::ofstream(folder + "/SetupResource_x64/SetupResource.json") << "{}";
  return folder;
}

// Options as JSON without an install location, with an application key
// that would add a line of its own to the launcher's argument file.
TEST(InstallerEndToEnd, JsonOptionsWithoutALocationAndAForgedKey) {
  const Places places = UsePlaces("drovana-e2e-json-");
  const std::string& home = places.home;
  const std::string setup = PackedSetup(places);
  JxTestMakeZip(places.work + "/SetupResource.zip",
                {{"SetupResource.json",
                  "{\"Common\":{\"programname\":\"Ledger\",\"applicationkey\":\"LEDGER\\r\\nbjson=http://"
                  "evil.example/start.json\",\"bootstrapjson\":\"start.json\",\"shortcutinstalltype\":\"desktop\","
                  "\"installmode\":\"quiet\"}}"}});
  JxTestMakeZip(places.work + "/ProjectResource.zip", {{"start.json", "{\"app\":\"ledger\"}"}, {"Ledger.vzip", "app"}});
  const std::set<std::string> before = Tree(home);
  const std::string abandoned = AbandonedTempFolder(places);

  ASSERT_EQ(RunProgram({setup}, 120), 0);
  // The files in the default folder, which the entry names.
  const std::string install = home + kInstallFolder;
  for (const char* file : {"drovana", "Ledger_Uninstaller", "DrovanaN_SetupEngine.ico"})
    EXPECT_TRUE(fs::exists(install + file)) << file;
  EXPECT_FALSE(fs::exists(home + "/.local/opt/drovana")) << "nothing in the programs folder itself";
  EXPECT_EQ(U8(EntryValue(u"InstallLocation")) + "/", install);
  // The forged key is refused whole: no argument file, so no shortcut.
  EXPECT_FALSE(fs::exists(install + "drovana.ini"));
  EXPECT_FALSE(fs::exists(home + "/Desktop/Ledger.desktop"));
  // The abandoned folder went with this run's own.
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::is_empty(home + "/tmp"));

  ASSERT_EQ(RunProgram({U8(EntryValue(u"UninstallString")), "--quiet"}, 60), 0);
  EXPECT_EQ(Tree(home), before);
  RemovePlaces(places);
}

// True once a window of the title is on the display.
bool WindowShown(const std::string& title) {
  const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A setup file cut short says so before it makes anything.
TEST(InstallerEndToEnd, ACutSetupIsRefusedBeforeAnythingIsMade) {
  const Places places = UsePlaces("drovana-e2e-cut-");
  const std::string setup = PackedSetup(places);
  fs::resize_file(setup, fs::file_size(setup) - 100);
  const std::set<std::string> before = Tree(places.home);
  const std::string log = places.work + "/stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    freopen(log.c_str(), "w", stderr);
    execl(setup.c_str(), setup.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool shown = false;
  int status = 0;
  while (!shown && std::chrono::steady_clock::now() < deadline && waitpid(pid, &status, WNOHANG) == 0) {
    shown = WindowShown("DrovanaNSetup");
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The message box is up and waits for the user: the setup is ended here.
  const std::string trace = JxTestReadFile(log);
  const std::set<std::string> during = Tree(places.home);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(WindowShown("Installation - Setup Engine")) << "the main dialog never came up";
  EXPECT_NE(trace.find("@@>> [SetupRuntime] OnCreate() 111\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("OnCreate() 222"), std::string::npos) << "refused by its first check";
  EXPECT_EQ(during, before);
  RemovePlaces(places);
}

// ---------------------------------------------------------------- the setup as the product build packs it

// The files below a folder as archive entries, named from the folder.
std::vector<JxTestZipEntry> FolderEntries(const std::string& root) {
  std::vector<JxTestZipEntry> entries;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      entries.push_back({fs::relative(e.path(), root).string(), JxTestReadFile(e.path().string())});
  return entries;
}

// The setup program with the launcher, the uninstaller and the runtime's
// libraries as built (beside the launcher), put in by the build's own
// packing tool. `launcher` replaces the launcher when given.
std::string BuiltSetup(const Places& p, const std::string& launcher = JX_LAUNCHER_PROGRAM) {
  const std::string setup = p.work + "/DrovanaNSetup", payload = p.work + "-payload/";
  fs::copy_file(JX_SETUP_PROGRAM, setup);
  const std::string bin = fs::path(JX_LAUNCHER_PROGRAM).parent_path().string() + "/";
  std::vector<JxTestZipEntry> libraries;
  for (const char* name : {"libBMemLib.so", "libBBasicLib.so", "libdrovanalib.so", "libBFrameworkLib.so",
                           "libdrovanaWinRTLib.so", "libdrovanawebkit.so"})
    libraries.push_back({name, JxTestReadFile(bin + name)});
  JxTestMakeZip(payload + "BinaryDLL.zip", libraries);
  JxTestMakeZip(payload + "drovanalib.zip", {});
  JxTestMakeZip(payload + "Resource.zip", {});
  JxTestMakeZip(payload + "Archive00.vzip", {{"temp.txt", ""}});
  std::ofstream(payload + "start.json", std::ios::binary) << "\xEF\xBB\xBF";
  const std::pair<const char*, std::string> files[] = {
      {"133", launcher},
      {"233", JX_UNINSTALLER_PROGRAM},
      {"243", JX_SETUP_ICON},
      {"257", payload + "drovanalib.zip"},
      {"268", payload + "Archive00.vzip"},
      {"318", payload + "BinaryDLL.zip"},
      {"320", payload + "start.json"},
      {"323", payload + "Resource.zip"},
      {"327", JX_SETUP_SPLASH},
  };
  std::vector<std::string> pack{JX_RESPACK_PROGRAM, setup};
  for (const auto& [id, path] : files) pack.insert(pack.end(), {"--file", "XFILES", id, path});
  EXPECT_EQ(RunProgram(pack, 120), 0);
  fs::remove_all(payload);
  return setup;
}

// An application as its option archives describe it: the sample of
// examples/sample packed in the setup (mode 1), shortcuts everywhere.
struct App {
  std::string name, key, launcher, icon;
  std::string LinkIn(const Jx_XString& folder) const { return U8(folder) + name + ".desktop"; }
};

void WriteOptions(const Places& p, const App& app) {
  std::string ini = "[Common]\r\nProgramName=" + app.name + "\r\nApplicationKey=" + app.key +
                    "\r\nBootStrapJson=start.json\r\nShortcutInstallType=all\r\nInstallMode=quiet\r\n";
  std::vector<JxTestZipEntry> options;
  if (app.launcher != "drovana") ini += "RenameExcutable=" + app.launcher + "\r\n";
  if (!app.icon.empty()) {
    ini += "ShortcutIconFile=" + app.icon + "\r\n";
    options.push_back({app.icon, JxTestReadFile(JX_SETUP_ICON)});
  }
  ini += "[Windows_x64]\r\nEngineSetupKey=" + app.key + "\r\n";
  options.push_back({"SetupResource.ini", ini});
  fs::remove(p.work + "/SetupResource.zip");
  fs::remove(p.work + "/ProjectResource.zip");
  JxTestMakeZip(p.work + "/SetupResource.zip", options);
  const std::string sample = JX_SAMPLE_DIR;
  JxTestMakeZip(p.work + "/" + app.name + ".vzip", FolderEntries(sample));
  const std::string archive = JxTestReadFile(p.work + "/" + app.name + ".vzip");
  JxTestMakeZip(p.work + "/ProjectResource.zip",
                {{"start.json", JxTestReadFile(sample + "/bootstrap.json")}, {app.name + ".vzip", archive}});
  fs::remove(p.work + "/" + app.name + ".vzip");
}

std::string AppValue(const App& app, const char16_t* name) {
  Jx_XString key = JX_UNINSTALL_KEY;
  key.Append(u"{");
  key.Append(X(app.key));
  key.Append(u"}");
  Jx_Registry entry;
  char16_t buffer[2048];
  uint32_t bytes = sizeof buffer;
  if (!entry.Open(JX_HKEY_LOCAL_MACHINE, key, JX_KEY_READ) || !entry.QueryString(name, buffer, &bytes)) return "";
  return U8(Jx_XString(buffer));
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Starts the application through its desktop entry, as the desktop does,
// and waits for its window: the window's class and process, after the
// window was closed again; empty when no window came.
struct Started {
  std::string windowClass;
  bool ended = false;
};

Started StartThroughEntry(const Places& p, const std::string& entry) {
  Started started;
  const std::string out = p.work + "/xwindow.out";
  Jx_PortDesktopEntry read;
  EXPECT_EQ(JxPortReadDesktopEntry(X(entry), read), 0u);
  pid_t direct = 0;
  if (!read.exec.empty() && U8(read.exec[0]).find('%') != std::string::npos) {
    // GLib's launcher looks for the program under its still escaped name
    // ("%%") and refuses the entry: it runs as a menu that reads the entry
    // itself runs it.
    direct = fork();
    if (direct == 0) {
      std::vector<std::string> words;
      for (const Jx_XString& w : read.exec) words.push_back(U8(w));
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      if (!read.workingFolder.IsEmpty() && chdir(U8(read.workingFolder).c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    EXPECT_GT(direct, 0);
  } else {
    EXPECT_EQ(RunProgram({"/usr/bin/gio", "launch", entry}, 60), 0);
  }
  const std::string python = JxTestPython();
  if (RunProgram({python, JX_XWINDOW, "wait", "Drovana sample", "120"}, 150, out) != 0) return started;
  const std::string window = Trimmed(JxTestReadFile(out));
  RunProgram({"/usr/bin/xprop", "-id", window, "WM_CLASS", "_NET_WM_PID"}, 30, out);
  const std::string props = JxTestReadFile(out);
  // WM_CLASS(STRING) = "name", "class"
  const size_t quote = props.find(", \"");
  if (quote != std::string::npos)
    started.windowClass = props.substr(quote + 3, props.find('"', quote + 3) - quote - 3);
  const size_t pidAt = props.find("_NET_WM_PID(CARDINAL) = ");
  const long pid = pidAt == std::string::npos ? -1 : std::atol(props.c_str() + pidAt + 24);
  RunProgram({python, JX_XWINDOW, "close", window}, 30);
  EXPECT_EQ(RunProgram({python, JX_XWINDOW, "gone", window, "60"}, 90), 0);
  const JxTestHangLimit limit;
  while (pid > 0 && !limit.Passed()) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  started.ended = pid > 0 && !limit.Passed();
  if (direct > 0) waitpid(direct, nullptr, 0);
  return started;
}

// Programs started from a folder whose name holds a quotation mark: under
// the address sanitizer their leak report at exit must not ask its symbol
// reader, whose line protocol cannot name such a file and then waits for
// ever. The report still names the modules, which the leak suppressions
// match.
struct UnsymbolizedSanitizerReports {
  std::optional<std::string> before;
  UnsymbolizedSanitizerReports() {
    if (const char* options = getenv("ASAN_OPTIONS")) {
      before = options;
      setenv("ASAN_OPTIONS", (*before + ":symbolize=0").c_str(), 1);
    }
  }
  ~UnsymbolizedSanitizerReports() {
    if (before) setenv("ASAN_OPTIONS", before->c_str(), 1);
  }
};

TEST(InstallerEndToEnd, TwoApplicationsSideBySideWithTheLauncherAsBuilt) {
  const UnsymbolizedSanitizerReports unsymbolized;
  // A home whose name holds a space, quotes, and what an address would
  // take for its query, its fragment and an escape.
  const Places places = UsePlaces("drovana e2e \"q'?a#b%20c-");
  const std::string& home = places.home;
  // The launcher as built carries the product's version: the setup installs
  // it over nothing and over older copies only.
  Jx_XString version;
  ASSERT_EQ(GetFileVersionString(u"drovana", X(fs::path(JX_LAUNCHER_PROGRAM).parent_path().string()), version), 0);
  EXPECT_FALSE(version.IsEmpty());
  const std::string setup = BuiltSetup(places);
  const App ledger{"Ledger", "LEDGER-KEY", "drovana", ""}, notes{"Notes", "Notes.Key", "notes-app", "notes.ico"};
  for (const App& app : {ledger, notes}) {
    WriteOptions(places, app);
    ASSERT_EQ(RunProgram({setup}, 180), 0) << app.name;
  }

  const std::string install = home + kInstallFolder;
  BQEngineInstallUtil util;
  Jx_XString desktopFolder, programsFolder;
  util.GetSpecialFolder(JX_CSIDL_DESKTOP, desktopFolder);
  util.GetSpecialFolder(JX_CSIDL_PROGRAMS, programsFolder);
  for (const App& app : {ledger, notes}) {
    SCOPED_TRACE(app.name);
    for (const char* file : {"", ".ini"}) EXPECT_TRUE(fs::exists(install + app.launcher + file)) << file;
    // The bootstrap packed in the setup, by its absolute address, its
    // path percent-encoded.
    const std::string ini = JxTestReadFile(install + app.launcher + ".ini");
    const size_t at = ini.find("\r\nbjson=file://");
    ASSERT_NE(at, std::string::npos) << ini;
    const std::string address = ini.substr(at + 2, ini.find("\r\n", at + 2) - at - 2);
    EXPECT_EQ(address.find_first_of(" \"'?#"), std::string::npos) << address;
    EXPECT_NE(address.find("%20%22q%27%3Fa%23b%2520c-"), std::string::npos) << address;
    EXPECT_EQ(address.substr(address.size() - app.name.size() - 12), "/" + app.name + "/start.json") << address;
    for (const std::string& link : {app.LinkIn(desktopFolder), app.LinkIn(programsFolder)}) {
      if (!std::string(JX_DESKTOP_FILE_VALIDATE).empty()) {
        EXPECT_EQ(RunProgram({JX_DESKTOP_FILE_VALIDATE, link}, 60), 0) << link;
      }
      Jx_PortDesktopEntry entry;
      ASSERT_EQ(JxPortReadDesktopEntry(X(link), entry), 0u) << link;
      EXPECT_EQ(entry.exec.size(), 1u);
      EXPECT_EQ(U8(entry.exec[0]), install + app.launcher);
      EXPECT_TRUE(entry.startupNotify);
      EXPECT_EQ(U8(entry.windowClass), JxPortWindowClassOfApplication(std::u16string(X(app.key).View())));
    }
  }
  EXPECT_EQ(SharedCount(install + "libdrovanalib.so"), 2u);

  // Started through its menu entry, the first shows its form in windows of
  // the class its entries name.
  const std::string ledgerEntry = ledger.LinkIn(programsFolder);
  Started run = StartThroughEntry(places, ledgerEntry);
  EXPECT_EQ(run.windowClass, "drovana-ledger-key");
  EXPECT_TRUE(run.ended);

  // The second removed with its own uninstaller: its files go, the first's
  // and the shared runtime stay.
  ASSERT_EQ(RunProgram({AppValue(notes, u"UninstallString"), "--quiet"}, 60), 0);
  for (const char* file : {"notes-app", "notes-app.ini", "Notes_Uninstaller", "notes.ico", "Notes"})
    EXPECT_FALSE(fs::exists(install + file)) << file;
  EXPECT_FALSE(fs::exists(notes.LinkIn(desktopFolder)));
  EXPECT_FALSE(fs::exists(notes.LinkIn(programsFolder)));
  for (const char* file : {"drovana", "drovana.ini", "Ledger_Uninstaller", "DrovanaN_SetupEngine.ico",
                           "Ledger/start.json", "libdrovanalib.so"})
    EXPECT_TRUE(fs::exists(install + file)) << file;
  EXPECT_EQ(SharedCount(install + "libdrovanalib.so"), 1u);
  EXPECT_TRUE(AppValue(notes, u"DisplayName").empty());
  EXPECT_EQ(AppValue(ledger, u"DisplayName"), "Ledger");
  run = StartThroughEntry(places, ledgerEntry);
  EXPECT_EQ(run.windowClass, "drovana-ledger-key");
  EXPECT_TRUE(run.ended);

  // The last one out takes the runtime and its folder with it.
  ASSERT_EQ(RunProgram({AppValue(ledger, u"UninstallString"), "--quiet"}, 60), 0);
  EXPECT_FALSE(fs::exists(home + "/.local/opt"));
  EXPECT_FALSE(fs::exists(ledgerEntry));
  EXPECT_EQ(SharedCount(install + "libdrovanalib.so"), 0u);
  RemovePlaces(places);
}

// A launcher without a version (as the launcher was built before it
// carried one) cannot be installed: the setup says so and ends with a
// failure, having made no entry.
TEST(InstallerEndToEnd, ASetupWhoseLauncherCannotInstallFails) {
  const Places places = UsePlaces("drovana-e2e-noversion-");
  const std::string setup = BuiltSetup(places, "/bin/true");
  WriteOptions(places, App{"Ledger", "LEDGER-KEY", "drovana", ""});
  const pid_t pid = fork();
  if (pid == 0) {
    execl(setup.c_str(), setup.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The failure's message box waits for the user; it is closed as its
  // close box closes it.
  const std::string out = places.work + "/xwindow.out", python = JxTestPython();
  EXPECT_EQ(RunProgram({python, JX_XWINDOW, "wait", "DrovanaNSetup", "120"}, 150, out), 0);
  RunProgram({python, JX_XWINDOW, "close", Trimmed(JxTestReadFile(out))}, 30);
  int status = 0;
  const JxTestHangLimit limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (limit.Passed()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string install = places.home + kInstallFolder;
  EXPECT_FALSE(fs::exists(install + "drovana"));
  EXPECT_FALSE(fs::exists(install + "drovana.ini"));
  EXPECT_FALSE(fs::exists(places.home + "/Desktop/Ledger.desktop"));
  EXPECT_TRUE(AppValue(App{"Ledger", "LEDGER-KEY", "drovana", ""}, u"DisplayName").empty());
  RemovePlaces(places);
}

}  // namespace
