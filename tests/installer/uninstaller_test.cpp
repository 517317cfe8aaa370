/*
 * Runs the uninstaller against an imitation of an installed product: files, shortcuts, an
 * uninstall entry, shared file counts and a browser emulation value, all under a temporary home.
 * SetUp lays these out but leaves the entry unwritten, so a test can first change the values and
 * then store them. JxUninstall is then called with a setup key, a quiet flag and a scripted user
 * interface. The checks cover both sides: what must be gone, and what must survive because another
 * install counts it, another entry names it or it lies outside the permitted folders.
 */
#include "installer/jx_uninstaller.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/test_home.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "port/jx_port_productcode.h"

namespace {

namespace fs = std::filesystem;

const std::string& Home() {
  static const std::string home = JxTestUseTempHome("drovana-uninstall-", JxTestXdg::kSubfolders);
  return home;
}

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const Jx_XString kEntry = Jx_XString(JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE);
// Each value is named by a file's full path and holds the number of installs using that file.
const char16_t kShared[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char16_t kEmulation[] =
    u"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// Stands in for the user. Ask returns the preset answer and counts the questions, while Tell
// stores the messages so a test can count them as well.
struct Ui : Jx_UninstallUi {
  bool answer = true;
  int asked = 0;
  std::vector<std::string> told;
  bool Ask(const Jx_XString&) override {
    ++asked;
    return answer;
  }
  void Tell(const Jx_XString& text) override { told.push_back(U8(text)); }
};

// False means that the key or the value is missing. The caller's variable is written only on
// success, so it keeps its starting value otherwise.
bool HasDword(const char16_t* keyName, const Jx_XString& name, uint32_t* value = nullptr) {
  Jx_Registry key;
  uint32_t v = 0;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, keyName, JX_KEY_ALL_ACCESS) || !key.QueryDword(name.GetData(), v)) return false;
  if (value) *value = v;
  return true;
}

class UninstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    BQEngineInstallUtil util;
    // File names are appended to the three folder paths without a separator, so each has to end in
    // a slash. The install path has none, and its files are written with a leading one.
    programs = U8(util.GetProgramFilesFolder());
    Jx_XString d, p;
    util.GetSpecialFolder(JX_CSIDL_DESKTOP, d);
    util.GetSpecialFolder(JX_CSIDL_PROGRAMS, p);
    desktop = U8(d);
    menu = U8(p);
    install = programs + "Kwendorf/Drovana N/21";
    // What an install leaves.
    Write(install + "/drovana", "launcher");
    Write(install + "/drovana.ini", "[ARGUMENTS]");
    // The argument file is left read-only, so the uninstaller has to cope with deleting such a
    // file.
    fs::permissions(install + "/drovana.ini", fs::perms::owner_read);
    Write(install + "/DrovanaN_Uninstaller", "uninstaller");
    Write(install + "/Ledger/start.json", "{}");
    Write(desktop + "Ledger.desktop", "[Desktop Entry]");
    Write(menu + "Ledger.desktop", "[Desktop Entry]");
    Write(Home() + "/keep/precious.txt", "keep");
    // These are the values of the uninstall entry, held in a map so that a test can replace single
    // ones before WriteEntry stores them.
    values = {{u"DisplayName", u"Ledger"},
              {u"InstallLocation", X(install).GetData()},
              {u"InstallProjectPath", X(install + "/Ledger").GetData()},
              {u"ExcuteName", u"drovana"},
              {u"ShortCutDeskTop", X(desktop + "Ledger.desktop").GetData()},
              {u"ShortCutPrograms", X(menu + "Ledger.desktop").GetData()}};
    Jx_Registry shared;
    ASSERT_TRUE(shared.Create(JX_HKEY_LOCAL_MACHINE, kShared, JX_KEY_ALL_ACCESS));
    // One count shared with another install, one of this install alone.
    shared.SetDword(X(install + "/drovana").GetData(), 2);
    shared.SetDword(X(install + "/DrovanaN_Uninstaller").GetData(), 1);
    Jx_Registry emulation;
    ASSERT_TRUE(emulation.Create(JX_HKEY_LOCAL_MACHINE, kEmulation, JX_KEY_ALL_ACCESS));
    emulation.SetDword(u"drovana", 11000);
  }
  // Can be called repeatedly: a successful uninstall deletes the entry, and the next run needs it
  // back. Changes made to the map after this call do not reach the registry.
  void WriteEntry() {
    Jx_Registry key;
    ASSERT_TRUE(key.Create(JX_HKEY_LOCAL_MACHINE, kEntry, JX_KEY_ALL_ACCESS));
    for (const auto& [name, value] : values) key.SetString(name.c_str(), value.c_str());
  }
  // Deletes the default entry but not those a test creates under other setup keys; such a test
  // must delete them itself. The emulation key stays, and SetUp sets its value afresh.
  void TearDown() override {
    JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, kEntry);
    JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, kShared);
    std::error_code ec;
    fs::remove_all(Home() + "/.local", ec);
    fs::remove_all(Home() + "/keep", ec);
    fs::remove(desktop + "Ledger.desktop", ec);
    fs::remove(menu + "Ledger.desktop", ec);
  }
  std::string programs, desktop, menu, install;
  std::map<std::u16string, std::u16string> values;
  Ui ui;
};

TEST_F(UninstallerTest, RemovesWhatTheInstallMadeAndOnlyOnce) {
  WriteEntry();
  ASSERT_EQ(JxUninstall(u"DEFAULT_SETUPKEY", true, ui), JX_UNINSTALL_DONE);
  EXPECT_EQ(ui.asked, 0);
  // The launcher is counted by another install too: it stays, with the
  // folder; the rest went.
  EXPECT_TRUE(fs::exists(install + "/drovana"));
  for (const char* file : {"/drovana.ini", "/DrovanaN_Uninstaller", "/Ledger"})
    EXPECT_FALSE(fs::exists(install + file)) << file;
  EXPECT_FALSE(fs::exists(desktop + "Ledger.desktop"));
  EXPECT_FALSE(fs::exists(menu + "Ledger.desktop"));
  EXPECT_TRUE(fs::exists(Home() + "/keep/precious.txt"));
  // The launcher's count started at 2, and this install's share is taken off, leaving 1. The
  // uninstaller's count went from 1 to 0, and there the value itself is deleted along with the
  // file.
  uint32_t count = 0;
  EXPECT_TRUE(HasDword(kShared, X(install + "/drovana"), &count));
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(HasDword(kShared, X(install + "/DrovanaN_Uninstaller")));
  // The emulation value goes although the launcher file stays. A remaining count does not hold it,
  // unlike another application's entry that names the same launcher, as the next test shows.
  EXPECT_FALSE(HasDword(kEmulation, u"drovana"));
  Jx_Registry entry;
  EXPECT_FALSE(entry.Open(JX_HKEY_LOCAL_MACHINE, kEntry, JX_KEY_READ));

  // Run again: no entry, nothing touched.
  EXPECT_EQ(JxUninstall(u"DEFAULT_SETUPKEY", true, ui), JX_UNINSTALL_NO_ENTRY);
  // The interface is shared by both runs, so this is the total: one message across the two.
  EXPECT_EQ(ui.told.size(), 1u);

  // The other install's removal lowers the last count: the folder is left
  // empty and goes, and the empty product folders and the programs folder
  // the install made go with it.
  WriteEntry();
  ASSERT_EQ(JxUninstall(u"DEFAULT_SETUPKEY", true, ui), JX_UNINSTALL_DONE);
  EXPECT_FALSE(fs::exists(install));
  EXPECT_FALSE(fs::exists(programs + "Kwendorf"));
  EXPECT_FALSE(fs::exists(programs));
  EXPECT_TRUE(fs::exists(Home() + "/keep/precious.txt"));
}

// Two applications in the runtime's folder that share the launcher, its
// argument file and the icon: removing one keeps what the other's entry
// names, and the folder with them.
TEST_F(UninstallerTest, FilesAnotherApplicationUsesStay) {
  // Each application has its own uninstaller beside the shared files. The stray file is recorded
  // nowhere, so it must survive and keeps the folder from being empty.
  Write(install + "/Ledger_Uninstaller", "uninstaller");
  Write(install + "/Other_Uninstaller", "uninstaller");
  Write(install + "/DrovanaN_SetupEngine.ico", "icon");
  Write(install + "/stray.txt", "not the install's");
  values[u"UninstallString"] = X(install + "/Ledger_Uninstaller").GetData();
  values[u"ShortCutIcon"] = X(install + "/DrovanaN_SetupEngine.ico").GetData();
  // The setup key selects the registry key, so the two applications have separate entries and
  // neither uses the default one.
  const Jx_XString ledgerKey = UninstallKeyName(u"LEDGER"), otherKey = UninstallKeyName(u"OTHER");
  for (const auto& [key, uninstaller] : {std::pair{ledgerKey, std::string("/Ledger_Uninstaller")},
                                         std::pair{otherKey, std::string("/Other_Uninstaller")}}) {
    Jx_Registry entry;
    ASSERT_TRUE(entry.Create(JX_HKEY_LOCAL_MACHINE, key, JX_KEY_ALL_ACCESS));
    for (const auto& [name, value] : values) entry.SetString(name.c_str(), value.c_str());
    // Overwrites the value just copied from the map, so the entries agree on everything except
    // their uninstaller. That difference is why one uninstaller goes and the other stays.
    entry.SetString(u"UninstallString", X(install + uninstaller).GetData());
  }
  ASSERT_EQ(JxUninstall(u"LEDGER", true, ui), JX_UNINSTALL_DONE);
  EXPECT_FALSE(fs::exists(install + "/Ledger_Uninstaller"));
  EXPECT_FALSE(fs::exists(install + "/DrovanaN_Uninstaller")) << "no other install counts it";
  // The launcher would stay on its count alone, which only falls from 2 to 1. The argument file,
  // the icon and the project folder have no count set here and stay because the other entry names
  // them.
  for (const char* file : {"/drovana", "/drovana.ini", "/DrovanaN_SetupEngine.ico", "/Other_Uninstaller",
                           "/stray.txt", "/Ledger/start.json"})
    EXPECT_TRUE(fs::exists(install + file)) << file;
  // The shortcuts the other entry names too stay; the browser emulation
  // value of their shared launcher as well.
  EXPECT_TRUE(fs::exists(desktop + "Ledger.desktop"));
  EXPECT_TRUE(HasDword(kEmulation, u"drovana"));
  Jx_Registry entry;
  EXPECT_FALSE(entry.Open(JX_HKEY_LOCAL_MACHINE, ledgerKey, JX_KEY_READ));
  EXPECT_TRUE(entry.Open(JX_HKEY_LOCAL_MACHINE, otherKey, JX_KEY_READ));
  // The entry is closed before its key is deleted. The deletion is needed here because TearDown
  // knows only the default entry.
  entry.Close();
  JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, otherKey);
}

TEST_F(UninstallerTest, AsksUnlessQuietAndADeclineChangesNothing) {
  WriteEntry();
  ui.answer = false;
  // Not quiet, so the question is put once and the answer is no. Files, shortcut and entry must
  // all be as before, since the decision comes ahead of any removal.
  EXPECT_EQ(JxUninstall(u"DEFAULT_SETUPKEY", false, ui), JX_UNINSTALL_DECLINED);
  EXPECT_EQ(ui.asked, 1);
  EXPECT_TRUE(fs::exists(install + "/drovana"));
  EXPECT_TRUE(fs::exists(desktop + "Ledger.desktop"));
  Jx_Registry entry;
  EXPECT_TRUE(entry.Open(JX_HKEY_LOCAL_MACHINE, kEntry, JX_KEY_READ));
  // Another setup key names another entry.
  EXPECT_EQ(JxUninstall(u"OTHER-KEY", true, ui), JX_UNINSTALL_NO_ENTRY);
}

TEST_F(UninstallerTest, EditedPathsRemoveNothingOutsideTheProgramsAndShortcutFolders) {
  const std::string keep = Home() + "/keep";
  // The link itself lies inside the programs folder while its target lies outside, so comparing
  // path text alone would accept it.
  fs::create_symlink(keep, programs + "Kwendorf/Linked");
  Write(desktop + "Docs/notes.desktop", "mine");
  struct Row {
    const char* what;
    std::string location, project, shortcut;
  };
  // The install folder is five levels below the home, at .local/opt/Kwendorf/Drovana N/21. Five
  // steps up and then keep therefore lead from a path that begins inside the programs folder to
  // the protected one. The last row also names a file in a subfolder of the desktop, which must
  // not be taken for a shortcut of the install.
  const Row rows[] = {
      {"outside", keep, keep, keep + "/precious.txt"},
      {"programs folder itself", programs, programs + "Kwendorf/..", Home() + "/.bashrc"},
      {"climbing out", install + "/../../../../../keep", programs + "Kwendorf/Drovana N/../../../keep",
       desktop + "../keep/precious.txt"},
      {"through a link", programs + "Kwendorf/Linked", programs + "Kwendorf/Linked/", desktop + "Docs/notes.desktop"},
  };
  Write(Home() + "/.bashrc", "rc");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    values[u"InstallLocation"] = X(row.location).GetData();
    values[u"InstallProjectPath"] = X(row.project).GetData();
    values[u"ShortCutDeskTop"] = X(row.shortcut).GetData();
    // Needed in each row, because the run before it deleted the entry.
    WriteEntry();
    // Paths that are refused are passed over, not reported as a failure: the run still ends as
    // done.
    EXPECT_EQ(JxUninstall(u"DEFAULT_SETUPKEY", true, ui), JX_UNINSTALL_DONE);
    EXPECT_TRUE(fs::exists(keep + "/precious.txt"));
    EXPECT_TRUE(fs::exists(programs));
    EXPECT_TRUE(fs::exists(Home() + "/.bashrc"));
    EXPECT_TRUE(fs::exists(desktop + "Docs/notes.desktop"));
  }
  // A link that leads out of the programs folder is not the install's.
  EXPECT_TRUE(fs::is_symlink(programs + "Kwendorf/Linked"));
  // TearDown removes only the named shortcuts from the desktop, so this test clears its own folder
  // and file.
  fs::remove_all(desktop + "Docs");
  fs::remove(Home() + "/.bashrc");
}

}  // namespace
