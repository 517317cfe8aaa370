/*
 * Tests how setup gets its options: UnzipToFolder unpacks an archive, FindSetupResource finds and
 * unpacks the option and project archives, and the JSON or INI loader fills the fields of
 * Jx_SetupOptions, which ReadCommandLine then adds to. The loaders are also called directly with
 * small texts, one rule to a row. The tests share the cache and temp folders of the test home, so
 * the one that places option archives removes them at its end.
 */
#include "installer/jx_setupoptions.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/jx_installutil.h"
#include "installer/jx_setupunzip.h"
#include "installer_test_zip.h"
#include "port/port_test_env.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

using Entry = JxTestZipEntry;

void MakeZip(const std::string& path, const std::vector<Entry>& entries) { JxTestMakeZip(path, entries); }

// FindSetupResource looks here, below the cache folder, for SetupResource.zip and
// ProjectResource.zip. The path ends in a slash, so file names can be appended directly.
std::string UserOptionFolder() { return g_jxTestHome.root + "/cache/Kwendorf/Drovana N/21/SetupResource/"; }

TEST(SetupOptions, UnzipRefusesHostileAndLyingEntries) {
  const std::string zip = g_jxTestHome.Path("hostile.zip");
  const std::string dest = g_jxTestHome.Path("unzipped");
  // The result counts the refused entries: the two that climb out with "..", the absolute path and
  // the one with a wrong checksum make 4. The remaining entries are still unpacked, and the name
  // ending in a slash becomes a folder.
  MakeZip(zip, {{"good/a.txt", "fine"},
                {"../escaped.txt", "evil"},
                {"good/../../escaped2.txt", "evil"},
                {"/abs.txt", "evil"},
                {"bad.txt", "wrong crc", 1},
                {"dir/", ""}});
  EXPECT_EQ(UnzipToFolder(X(zip), X(dest)), 4);
  std::ifstream in(dest + "/good/a.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "fine");
  EXPECT_TRUE(fs::is_directory(dest + "/dir"));
  EXPECT_FALSE(fs::exists(dest + "/bad.txt"));
  EXPECT_FALSE(fs::exists(g_jxTestHome.Path("escaped.txt")));
  EXPECT_FALSE(fs::exists(g_jxTestHome.Path("escaped2.txt")));
  EXPECT_FALSE(fs::exists("/abs.txt"));

  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // unpacked. An archive that cannot be opened gives -1, not a count.
  std::ofstream(g_jxTestHome.Path("not.zip")) << "PK but not an archive";
  EXPECT_EQ(UnzipToFolder(X(g_jxTestHome.Path("not.zip")), X(dest)), -1);
  std::string bytes;
  {
    std::ifstream whole(zip, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  }
  // A zip file keeps its directory at the end, so the first half alone has no list of entries to
  // work from.
  std::ofstream(g_jxTestHome.Path("cut.zip"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(UnzipToFolder(X(g_jxTestHome.Path("cut.zip")), X(dest + "2")), -1);
}

TEST(SetupOptions, FindsUnpacksAndPrefersTheIniFile) {
  BQEngineInstallUtil util;
  // Must run before the archives are made, as it checks the answer when there is nothing to find.
  Jx_SetupOptions none;
  EXPECT_EQ(none.FindSetupResource(util), 0) << "no archive";

  // Both option files are in the archive with different program names, so the name found shows
  // which of them was read.
  MakeZip(UserOptionFolder() + "SetupResource.zip",
          {{"SetupResource.ini", "[Common]\r\nProgramName=FromIni\r\nBootStrapJson=./start.json\r\n"},
           {"SetupResource.json", "{\"Common\":{\"programname\":\"FromJson\"}}"},
           {"app.ico", "icon"}});
  // The project archive supplies the start file and the .vzip application archive, whose full
  // paths are checked below.
  MakeZip(UserOptionFolder() + "ProjectResource.zip", {{"start.json", "{}"}, {"sales.vzip", "z"}});
  Jx_SetupOptions options;
  EXPECT_EQ(options.FindSetupResource(util), 1);
  EXPECT_EQ(U8(options.m_ProgramName), "FromIni");
  // "./start.json" counts as local: the field keeps "start.json" and m_StartFile gets its path in
  // the unpacked project folder.
  EXPECT_EQ(options.m_BootstrapIsLocal, 1);
  EXPECT_EQ(U8(options.m_BootstrapJson), "start.json");
  const std::string project = U8(GetTempFolder()) + "ProjectResource_x64/";
  EXPECT_EQ(U8(options.m_ProjectFolder), project);
  EXPECT_EQ(U8(options.m_ApplicationArchive), project + "sales.vzip");
  EXPECT_EQ(U8(options.m_StartFile), project + "start.json");
  EXPECT_EQ(U8(options.m_InstallLocation), "Kwendorf/Drovana N/21") << "the INI fallback";
  EXPECT_EQ(U8(options.m_ShortcutInstallType), "none");

  // A second run starts from fresh folders.
  MakeZip(UserOptionFolder() + "SetupResource.zip", {{"SetupResource.json", "{\"Common\":{}}"}});
  Jx_SetupOptions second;
  EXPECT_EQ(second.FindSetupResource(util), 1);
  EXPECT_TRUE(second.m_ProgramName.IsEmpty());
  EXPECT_FALSE(fs::exists(U8(second.m_OptionFolder) + "SetupResource.ini"));
  // Takes the archives away so that no later search finds them.
  fs::remove_all(UserOptionFolder());
}

// Reads a JSON option text with an option folder holding a.ico and s.png
// and a project folder holding start.json.
int LoadJson(const std::string& json, Jx_SetupOptions& options) {
  // The named files must really exist, because the loader checks them: a missing icon gives -1 and
  // a missing start file gives 0. The option text lies outside both folders. Both folder fields
  // are set before the load, which looks the names up in them.
  const std::string root = g_jxTestHome.Path("json/");
  fs::create_directories(root + "opt");
  fs::create_directories(root + "proj");
  for (const char* f : {"opt/a.ico", "opt/s.png", "opt/s.txt", "proj/start.json"}) std::ofstream(root + f) << "x";
  options.m_OptionFolder = X(root + "opt/");
  options.m_ProjectFolder = X(root + "proj/");
  std::ofstream(root + "o.json", std::ios::binary) << json;
  return options.LoadSetupResourceJson(X(root + "o.json"));
}

TEST(SetupOptions, JsonRules) {
  // A result of 1 means loaded, 0 refused and -1 an icon or splash image that cannot be used.
  // Browser versions are normalised, "09" to "9", while "12" becomes "false". Only the last part
  // of an icon or image path counts, so "dir/s.png" finds s.png in the option folder. The shortcut
  // type falls back to "none" when Common has other members, but stays empty when Common is
  // missing or null.
  struct Row {
    std::string json;
    int result;
    std::string programName, shortcut, browser, bootstrap;
  } rows[] = {
      {"\xEF\xBB\xBF// comment\n{\"Common\":{\"programname\":\"Sales\",\"shortcutinstalltype\":\"DeskTop\"}}", 1,
       "Sales", "desktop", "", ""},
      {"{\"Common\":{\"shortcutinstalltype\":\"desktop,startmenu\"}}", 1, "", "desktop,startmenu", "", ""},
      {"{}", 1, "", "", "", ""},
      {"{\"Common\":null}", 1, "", "", "", ""},
      {"{\"Common\":{\"programname\":\"x\"}", 0, "", "", "", ""},
      {"{\"Common\":{\"externalsetupresource\":\"FALSE\",\"programname\":\"x\"}}", 0, "", "", "", ""},
      {"{\"Common\":{\"updatebrowser\":\"09\"}}", 1, "", "none", "9", ""},
      {"{\"Common\":{\"updatebrowser\":\"12\"}}", 1, "", "none", "false", ""},
      {"{\"Common\":{\"updatebrowser\":\"TRUE\"}}", 1, "", "none", "true", ""},
      {"{\"Common\":{\"bootstrapjson\":\"HTTPS://h/s.json\"}}", 1, "", "none", "", "HTTPS://h/s.json"},
      {"{\"Common\":{\"bootstrapjson\":\"ftp://h/s.json\"}}", 1, "", "none", "", "http://ftp://h/s.json"},
      {"{\"Common\":{\"bootstrapjson\":\"./start.json\"}}", 1, "", "none", "", "start.json"},
      {"{\"Common\":{\"bootstrapjson\":\"start.xml\"}}", 0, "", "", "", "start.xml"},
      {"{\"Common\":{\"bootstrapjson\":\"missing.json\"}}", 0, "", "", "", "missing.json"},
      {"{\"Common\":{\"bootstrapjson\":\"../../etc/x.json\"}}", 0, "", "", "", "../../etc/x.json"},
      {"{\"Common\":{\"shortcuticonfile\":\"C:\\\\x\\\\a.ico\"}}", 1, "", "none", "", ""},
      {"{\"Common\":{\"shortcuticonfile\":\"b.ico\"}}", -1, "", "none", "", ""},
      {"{\"Common\":{\"splashimagepath\":\"s.txt\"}}", -1, "", "none", "", ""},
      {"{\"Common\":{\"splashimagepath\":\"dir/s.png\"}}", 1, "", "none", "", ""},
      // Values that would leave their folders.
      {"{\"Common\":{\"installlocation\":\"/etc\"}}", 0, "", "", "", ""},
      {"{\"Common\":{\"installlocation\":\"a/../../x\"}}", 0, "", "", "", ""},
      {"{\"Common\":{\"programname\":\"../x\"}}", 0, "", "", "", ""},
      {"{\"Common\":{\"renameexcutable\":\"a/b\"}}", 0, "", "", "", ""},
      // Members of other types and text that is not UTF-8.
      {"{\"Common\":{\"programname\":5}}", 0, "", "", "", ""},
      {"{\"Common\":{\"programname\":\"\xff\xfe\"}}", 0, "", "", "", ""},
      {"{\"Common\":[1,2]}", 0, "", "", "", ""},
      {std::string(10000, '[') + std::string(10000, ']'), 0, "", "", "", ""},
  };
  for (const Row& r : rows) {
    // Each row needs fresh options, since a refused text can leave some fields set, such as the
    // bootstrap "start.xml".
    Jx_SetupOptions options;
    EXPECT_EQ(LoadJson(r.json, options), r.result) << r.json.substr(0, 80);
    EXPECT_EQ(U8(options.m_ProgramName), r.programName) << r.json.substr(0, 80);
    // The shortcut type is compared only after a full load; the text in the other rows is not
    // checked.
    if (r.result == 1) {
      EXPECT_EQ(U8(options.m_ShortcutInstallType), r.shortcut) << r.json;
    }
    EXPECT_EQ(U8(options.m_UpdateBrowser), r.browser) << r.json;
    EXPECT_EQ(U8(options.m_BootstrapJson), r.bootstrap) << r.json;
  }
  // The escapes reduce to a single backslash in the location, which the loader turns into a slash.
  // The engine key and the version come from the Windows_x64 section, not from Common.
  Jx_SetupOptions full;
  ASSERT_EQ(LoadJson("{\"Common\":{\"onlyone\":\"true\",\"installlocation\":\"Apps\\\\Sales\"},"
                     "\"Windows_x64\":{\"enginesetupkey\":\"k\",\"setupversion\":\"1.2\"}}",
                     full),
            1);
  EXPECT_EQ(U8(full.m_OnlyOne), "true");
  EXPECT_EQ(U8(full.m_InstallLocation), "Apps/Sales");
  EXPECT_EQ(U8(full.m_EngineSetupKey), "k");
  EXPECT_EQ(U8(full.m_SetupVersion), "1.2");
}

TEST(SetupOptions, IniRules) {
  const std::string file = g_jxTestHome.Path("o.ini");
  // A key that is present but empty stays empty, while a missing one, or one standing before any
  // section, gives "none". Of two equal keys the first wins and is put in lower case, so "ALL"
  // followed by "desktop" gives "all". A refused file leaves both fields empty.
  struct Row {
    std::string ini;
    int result;
    std::string shortcut, location;
  } rows[] = {
      {"[Common]\nShortcutInstallType=\n", 1, "", "Kwendorf/Drovana N/21"},
      {"[Common]\n", 1, "none", "Kwendorf/Drovana N/21"},
      {"ShortcutInstallType=all\n", 1, "none", "Kwendorf/Drovana N/21"},
      {"[Common]\nShortcutInstallType=ALL\nShortcutInstallType=desktop\nInstallLocation=Apps\\x\n", 1, "all", "Apps/x"},
      {"[Common]\nInstallLocation=..\\..\\x\n", 0, "", ""},
      {"[Common]\nExternalSetupResource=false\n", 0, "", ""},
  };
  for (const Row& r : rows) {
    // The stream closes within the statement, so the loader sees the whole text of this row and
    // nothing of the last.
    std::ofstream(file, std::ios::binary) << r.ini;
    Jx_SetupOptions options;
    EXPECT_EQ(options.LoadSetupResourceIni(X(file)), r.result) << r.ini;
    EXPECT_EQ(U8(options.m_ShortcutInstallType), r.shortcut) << r.ini;
    EXPECT_EQ(U8(options.m_InstallLocation), r.location) << r.ini;
  }
  std::ofstream(file, std::ios::binary) << "[Common]\nOnlyOne=true\n";
  Jx_SetupOptions options;
  EXPECT_EQ(options.LoadSetupResourceIni(X(file)), 1);
  EXPECT_TRUE(options.m_OnlyOne.IsEmpty()) << "only a JSON file sets it";
}

TEST(SetupOptions, CommandLine) {
  // The install mode makes setup quiet only when options were loaded: "Quiet" with loaded 1 gives
  // 1, "quiet" with loaded 0 gives 0. On the command line /QUIET needs its value, and /S does not
  // count as quiet. Launch text without quotes around it is ignored.
  struct Row {
    std::vector<Jx_XString> args;
    int loaded;
    const char* mode;
    int quiet;
    std::string launch;
  } rows[] = {
      {{u"setup", u"/QUIET", u"true"}, 0, "", 1, ""},
      {{u"setup", u"/S", u"-K", u"a"}, 0, "", 0, ""},
      {{u"setup"}, 1, "Quiet", 1, ""},
      {{u"setup"}, 0, "quiet", 0, ""},
      {{u"setup", u"/vISSCRIPTCMDLINE=\"-k app -s x.json\"\""}, 0, "", 0, "\"-k app -s x.json"},
      {{u"setup", u"/vISSCRIPTCMDLINE=-k app"}, 0, "", 0, ""},
  };
  for (const Row& r : rows) {
    Jx_SetupOptions options;
    // Set by hand in place of a loader run, before the command line is read, because
    // ReadCommandLine looks at both fields.
    options.m_OptionsLoaded = r.loaded;
    options.m_InstallMode = X(r.mode);
    options.ReadCommandLine(r.args);
    EXPECT_EQ(options.m_Quiet, r.quiet);
    EXPECT_EQ(U8(options.m_LaunchText), r.launch);
  }
  // An unset string still returns its placeholder text, so a caller has to ask
  // JxSetupCustomStringIsSet before using it as a path.
  EXPECT_EQ(U8(JxSetupCustomString(706)), "DEFAULT_INSTALL_PATH");
  EXPECT_FALSE(JxSetupCustomStringIsSet(706));
}

}  // namespace
