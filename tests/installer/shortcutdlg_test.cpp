/*
 * Checks the installer's shortcut handling against real files in a temporary home and values in
 * the ported registry. The fixture tests drive the dialog through a headless window backend:
 * inputs are set, the dialog is created, clicks or keys are sent, messages are pumped until it
 * ends, and then the argument file, desktop entries and registry values are examined. A separate
 * test feeds documents to the XML reader, whose element walk is what finds shortcuts. The last
 * test combines both subjects, making shortcuts again from a setup info file according to the
 * command line. The tests share one home for the whole process, so each must clear away what it
 * wrote.
 */
#include "installer/jx_shortcutdlg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "common/test_home.h"
#include "installer/jx_installerdlg.h"
#include "installer/jx_registry.h"
#include "installer/jx_xml.h"
#include "port/jx_port_desktopentry.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_profile.h"

namespace {

namespace fs = std::filesystem;

// The static is initialised once, on the first call, so the environment changes happen once per
// process. Callers that resolve folders must come after that first call, which is why SetUp begins
// with it.
const std::string& Home() {
  static const std::string home = [] {
    std::string h = JxTestUseTempHome("drovana-shortcut-", JxTestXdg::kSubfolders);
    setenv("TMPDIR", (h + "/tmp").c_str(), 1);
    fs::create_directories(h + "/tmp");
    return h;
  }();
  return home;
}

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

// Creates the folder as well as naming it, since the tests list it and put files in it. The result
// is joined directly to file names, as in desktop + name, so it has to end in a slash.
std::string Folder(int csidl) {
  BQEngineInstallUtil util;
  Jx_XString f;
  util.GetSpecialFolder(csidl, f);
  fs::create_directories(U8(f));
  return U8(f);
}

// Creates the parent folders first, because an output stream does not create them. An existing
// file is truncated and replaced.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

const Jx_XString kEntry = Jx_XString(JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE);

// The tests expect an empty string here when no shortcut was recorded, so an absent value and an
// empty one are not told apart.
Jx_XString EntryValue(const char16_t* name) { return ReadRegistryString(JX_HKEY_LOCAL_MACHINE, kEntry, name); }

// Fixes what the dialog would otherwise take from its surroundings. The language 0x11 is Japanese,
// and the font expected in the table test depends on it.
struct QuietEnv : Jx_InstallerDlgEnv {
  int UiPrimaryLanguage() override { return 0x11; }
  std::string IconBytes() override { return std::string(); }
};

// Dispatches messages until the dialog has ended. The state is read before each fetch, so a dialog
// that a click has already ended is not waited on for one more message.
void Pump(JX_HWND dialog) {
  Jx_PortMsg m;
  Jx_PortDlgState state;
  while (JxPortGetDlgState(dialog, &state) && !state.ended && JxPortGetMessage(&m, nullptr, 0, 0) > 0)
    JxPortDispatchMessage(&m);
}

class ShortcutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home();
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    desktop = Folder(JX_CSIDL_DESKTOP);
    programs = Folder(JX_CSIDL_PROGRAMS);
    // This has to be the path the installer itself works out for its launcher. The setup info test
    // compares the two.
    launcher = Home() + "/.local/opt/Kwendorf/Drovana N/21/drovana";
    Write(launcher, "launcher");
  }
  // Also called at the start of each table row, so it must work when there is little or nothing
  // left to delete. The error codes keep a missing folder from throwing. The desktop and programs
  // folders themselves stay, as later checks list them.
  void TearDown() override {
    JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, kEntry);
    for (const std::string& f : {desktop, programs}) {
      std::error_code ec;
      for (auto& e : fs::directory_iterator(f, ec)) fs::remove(e.path(), ec);
    }
    std::error_code ec;
    fs::remove_all(Home() + "/.local/opt", ec);
  }
  std::string desktop, programs, launcher;
  QuietEnv env;
};

TEST_F(ShortcutDialogTest, FinishWritesTheArgumentFileAndTheChosenShortcuts) {
  struct Row {
    const char* what;
    bool desktopBox, programsBox, launcherExists;
    const char16_t* key;
    const char16_t* program;
    // Whether the argument file is expected. The shortcuts hang on it too: without that file none
    // is made, whatever the boxes say.
    bool ini;
  };
  // The two placeholders behave differently. The placeholder key suppresses the file and both
  // shortcuts, while the placeholder name is replaced by the product's own name and everything
  // else proceeds.
  const Row rows[] = {
      {"both boxes", true, true, true, u"APP1", u"Ledger", true},
      {"desktop only", true, false, true, u"APP1", u"Ledger", true},
      {"both cleared", false, false, true, u"APP1", u"Ledger", true},
      {"placeholder key", true, true, true, u"default_application_key", u"Ledger", false},
      {"no launcher", true, true, false, u"APP1", u"Ledger", false},
      {"placeholder name", true, false, true, u"APP1", u"DEFAULT_NAME", true},
  };
  const std::string ini = U8(JxPortLauncherIniPath(X(launcher)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears the previous row's results and also the launcher that SetUp wrote, so the row without
    // a launcher really starts without one.
    TearDown();
    if (row.launcherExists) Write(launcher, "launcher");
    {
      // The key was just deleted, so it is made anew without values. A shortcut path read from it
      // later can come only from this row.
      Jx_Registry key;
      ASSERT_TRUE(key.Create(JX_HKEY_LOCAL_MACHINE, kEntry, JX_KEY_ALL_ACCESS));
    }
    CBQEngineInstallerShortCutDlg dialog(&env);
    Jx_ShortcutDlgInputs& in = dialog.Inputs();
    in.programName = row.program;
    in.launcherPath = X(launcher);
    in.applicationKey = row.key;
    in.bootstrap = u"http://example.test/start.json";
    // With this setup key the dialog records its values under the plain product code, which is the
    // key EntryValue reads.
    in.setupKey = u"DEFAULT_SETUPKEY";
    const JX_HWND hwnd = dialog.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Both boxes start checked; the Japanese fonts apply.
    Jx_PortDlgItemState box;
    JxPortGetDlgItemState(hwnd, 1013, &box);
    EXPECT_EQ(box.check, JX_BST_CHECKED);
    EXPECT_EQ(box.fontFace, u"Meiryo");
    EXPECT_EQ(box.text, u" Desktop");
    // A click toggles the box, so it is sent only for a box the row wants cleared. Control 1013 is
    // the desktop box and 1014 the programs box.
    if (!row.desktopBox) JxPortClickDlgItem(hwnd, 1013);
    if (!row.programsBox) JxPortClickDlgItem(hwnd, 1014);
    JxPortClickDlgItem(hwnd, JX_IDOK);
    Pump(hwnd);
    Jx_PortDlgState state;
    JxPortGetDlgState(hwnd, &state);
    // OK is the result in each row, even where nothing is written: a missing launcher or a
    // placeholder key does not turn it into a cancel.
    EXPECT_EQ(state.result, JX_IDOK);

    const std::string name = std::u16string_view(row.program) == u"DEFAULT_NAME" ? "Drovana N" : "Ledger";
    const bool made = row.ini;
    EXPECT_EQ(fs::exists(ini), row.ini);
    EXPECT_EQ(fs::exists(desktop + name + ".desktop"), made && row.desktopBox);
    EXPECT_EQ(fs::exists(programs + name + ".desktop"), made && row.programsBox);
    // The registry keeps the full path of each shortcut made. For the row "desktop only" this
    // value ends in Ledger.desktop, and the next one is empty.
    EXPECT_EQ(U8(EntryValue(u"ShortCutDeskTop")), made && row.desktopBox ? desktop + name + ".desktop" : "");
    EXPECT_EQ(U8(EntryValue(u"ShortCutPrograms")), made && row.programsBox ? programs + name + ".desktop" : "");
    if (made && row.desktopBox) {
      // The key the dialog was given names the windows' class.
      Jx_PortDesktopEntry entry;
      ASSERT_EQ(JxPortReadDesktopEntry(X(desktop + name + ".desktop"), entry), 0u);
      // The application key is lowercased behind a fixed prefix, so APP1 becomes drovana-app1.
      EXPECT_EQ(U8(entry.windowClass), "drovana-app1");
      EXPECT_TRUE(entry.startupNotify);
    }
    if (fs::exists(ini)) chmod(ini.c_str(), 0644);
  }
}

// The launcher exists and the key is no placeholder, so neither of those reasons can explain a
// missing argument file. What is left is the Escape key, 0x1B, which ends the dialog as a cancel.
TEST_F(ShortcutDialogTest, EscapeChangesNothing) {
  CBQEngineInstallerShortCutDlg dialog(&env);
  dialog.Inputs().launcherPath = X(launcher);
  dialog.Inputs().applicationKey = u"APP1";
  dialog.Inputs().bootstrap = u"http://example.test/start.json";
  const JX_HWND hwnd = dialog.Create(nullptr);
  ASSERT_NE(hwnd, nullptr);
  JxPortSendMessage(hwnd, JX_WM_KEYDOWN, 0x1B, 0);
  Pump(hwnd);
  Jx_PortDlgState state;
  JxPortGetDlgState(hwnd, &state);
  EXPECT_EQ(state.result, JX_IDCANCEL);
  EXPECT_FALSE(fs::exists(U8(JxPortLauncherIniPath(X(launcher)))));
  EXPECT_TRUE(fs::is_empty(desktop));
}

TEST(SetupInfoReader, FindsShortcutsAndRefusesWhatItDoesNotRead) {
  struct Row {
    const char* what;
    std::string xml;
    bool loads;
    std::vector<std::string> ids;  // the walk's shortcuts
  };
  // Shortcuts directly under the root win over a later list, so "only the first list" yields a and
  // not b. Names are case-sensitive, and a document that declares entities is refused whole, even
  // when the entity is a harmless internal one.
  const Row rows[] = {
      {"under the root", "<drovana><shortcut id='a'/><x/><shortcut id='b'/></drovana>", true, {"a", "b"}},
      {"in shortcuts", "<drovana><other/><shortcuts><shortcut id='a'/><shortcut id='b'/></shortcuts></drovana>", true,
       {"a", "b"}},
      {"nested roots", "<drovana><drovana><shortcuts><shortcut id='n'/></shortcuts></drovana></drovana>", true, {"n"}},
      {"only the first list", "<drovana><shortcut id='a'/><shortcuts><shortcut id='b'/></shortcuts></drovana>", true,
       {"a"}},
      {"none", "<drovana><shortcutz/></drovana>", true, {}},
      {"an xml:id that is no name", "<drovana xml:id='23'><shortcut id='a'/></drovana>", true, {"a"}},
      {"wrong root", "<Drovana><shortcut id='a'/></Drovana>", false, {}},
      {"not xml", "shortcut id=a", false, {}},
      {"entities", "<!DOCTYPE drovana [<!ENTITY e 'x'>]><drovana><shortcut id='&e;'/></drovana>", false, {}},
      {"external entity",
       "<!DOCTYPE drovana [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><drovana><shortcut id='&e;'/></drovana>", false,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Jx_Xml xml;
    // The library's messages, validity messages included, are not printed.
    testing::internal::CaptureStderr();
    const int loaded = xml.LoadMemory(row.xml.data(), row.xml.size(), true);
    // Fetching the text also ends the capture. It has to come before the assertion below, which
    // leaves the function when it fails and would leave stderr redirected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(loaded, row.loads ? 1 : 0);
    std::vector<std::string> ids;
    // The reader remembers where the walk stands, and GetAttribute reads from that element, so the
    // id must be taken before moving on. Refused documents pass through here too and must give an
    // empty walk.
    for (auto* n = xml.FindElement(u"shortcut"); n; n = xml.FindNextElement(u"shortcut"))
      ids.push_back(U8(xml.GetAttribute(u"id")));
    EXPECT_EQ(ids, row.ids);
    if (!row.ids.empty()) {
      EXPECT_EQ(U8(xml.GetAttribute(u"missing")), "");
    }
  }
  // Files: a link, a missing file and one beyond the size limit are refused.
  const std::string dir = Home() + "/xml/";
  Write(dir + "ok.xml", "<drovana/>");
  // Well formed, but its two tags add 19 bytes to a body that already fills the limit, so size is
  // the only ground for refusing it.
  Write(dir + "huge.xml", "<drovana>" + std::string(kJxXmlMaxBytes, ' ') + "</drovana>");
  fs::create_symlink(dir + "ok.xml", dir + "link.xml");
  // One reader is used for all four loads. After the first succeeds, the others must still report
  // 0 despite the document loaded before.
  Jx_Xml xml;
  EXPECT_EQ(xml.LoadFile(X(dir + "ok.xml"), true), 1);
  EXPECT_EQ(xml.LoadFile(X(dir + "link.xml"), true), 0);
  EXPECT_EQ(xml.LoadFile(X(dir + "huge.xml"), true), 0);
  EXPECT_EQ(xml.LoadFile(X(dir + "missing.xml"), true), 0);
  fs::remove_all(dir);
}

TEST_F(ShortcutDialogTest, SetupInfoShortcutsAreMadeAgainOnlyForTheSameApplicationAndInTheUsersFolders) {
  const std::string file = U8(GetLocalLowFolder()) + "Kwendorf/Drovana N/21/drovanasetupinfo.xml";
  BQEngineInstallUtil util;
  const Jx_XString launcherPath = JxSetupInfoLauncherPath(util);
  EXPECT_EQ(U8(launcherPath), launcher);
  const std::string elsewhere = Home() + "/elsewhere/";
  fs::create_directories(elsewhere);
  // Values go into single-quoted attributes without escaping, so they must not contain a quote, an
  // ampersand or a less-than sign.
  auto shortcut = [&](const std::string& id, const std::string& location, const std::string& command,
                      const std::string& target = "") {
    return "<shortcut id='" + id + "' location='" + location + "' icon='' target='" + target + "' command='" +
           command + "'/>";
  };
  // Most entries differ from "Same" in one respect, which decides their fate. "Menu" shows that
  // switches, key and address match regardless of case. "Kept" already has this launcher as its
  // target, whereas "Replaced" points to another program.
  Write(file, "<drovana><shortcuts>" + shortcut("Same", desktop, "-K key1 -S http://a/s.json") +
                  shortcut("Menu", programs, "-k KEY1 -s HTTP://A/S.JSON") +
                  shortcut("OtherAddress", desktop, "-K key1 -S http://b/s.json") +
                  shortcut("NoAddress", desktop, "-K key1") +
                  shortcut("Elsewhere", elsewhere, "-K key1 -S http://a/s.json") +
                  shortcut("../Escape", desktop, "-K key1 -S http://a/s.json") +
                  shortcut("Kept", desktop, "-K key1 -S http://a/s.json", launcher) +
                  shortcut("Replaced", desktop, "-K key1 -S http://a/s.json", "/other/drovana") +
                  "</shortcuts></drovana>");
  Write(desktop + "Kept.desktop", "kept");
  Write(desktop + "Replaced.desktop", "old");
  const std::vector<Jx_XString> withoutSwitch = {u"DrovanaNSetup", u"-K", u"key1", u"-S", u"http://a/s.json"};
  // The key and address match here, but without -US TRUE nothing may be made.
  JxCreateShortcutsFromSetupInfo(withoutSwitch, launcherPath);
  EXPECT_FALSE(fs::exists(desktop + "Same.desktop"));

  std::vector<Jx_XString> args = withoutSwitch;
  args.push_back(u"-US");
  args.push_back(u"TRUE");
  JxCreateShortcutsFromSetupInfo(args, launcherPath);
  EXPECT_TRUE(fs::exists(desktop + "Same.desktop"));
  EXPECT_TRUE(fs::exists(programs + "Menu.desktop"));
  EXPECT_FALSE(fs::exists(desktop + "OtherAddress.desktop"));
  EXPECT_FALSE(fs::exists(desktop + "NoAddress.desktop"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // The id "../Escape" would put its file one level above the desktop folder if it were joined to
  // the location unchecked.
  EXPECT_FALSE(fs::exists(Home() + "/Escape.desktop"));
  EXPECT_FALSE(fs::exists(U8(GetLocalLowFolder()) + "Escape.desktop"));
  // The old text survives because the entry's target is already this launcher and the file exists,
  // so there is nothing to make again.
  EXPECT_EQ(JxTestReadFile(desktop + "Kept.desktop"), "kept");
  const std::string replaced = JxTestReadFile(desktop + "Replaced.desktop");
  EXPECT_NE(replaced.find("drovana"), std::string::npos);
  EXPECT_NE(replaced, "old");
  const std::string same = JxTestReadFile(desktop + "Same.desktop");
  EXPECT_NE(same.find(launcher), std::string::npos);
  fs::remove(file);
}

}  // namespace
