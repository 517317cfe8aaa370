/*
 * Tests the Linux side of shortcuts: writing and reading desktop entries, the file names and modes
 * of links, and the script text built for a script host. Entries are written, judged by the
 * external desktop-file-validate program and read back, so an escaping error shows up either as a
 * broken file or as a changed text. The script is compared as text only, because no host can run
 * it here, and the call that would start one is checked for its error code.
 */
#include "installer/jx_shortcut.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_desktopentry.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window.h"
#include "port/port_test_env.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

// Runs the validator as a child process and returns its exit code; 0 means the file was accepted.
int Validate(const std::string& file) {
  return RunProcessAndWait({X(JX_DESKTOP_FILE_VALIDATE), X(file)}, true);
}

TEST(DesktopEntry, HostileTextsNeitherAddKeysNorChangeTheCommand) {
  // The path is a macro set by the build and may be empty. Stopping here gives a clear reason
  // instead of a failure for every text.
  ASSERT_FALSE(std::string(JX_DESKTOP_FILE_VALIDATE).empty()) << "desktop-file-validate is not installed";
  // Each text aims at one rule of the format: quotes, backslashes, dollar signs and backticks for
  // the command line, percent signs for field codes, and a line break followed by its own Exec
  // line.
  const std::vector<std::string> hostile = {
      "plain",           "two words",         "q\"uote",     "single'q",   "back\\slash", "dollar$HOME",
      "back`tick`",      "per%cent %f %%u",   "semi;colon",  "new\nline\nExec=/bin/evil", "tab\there",
      " leading space",  "=eq[Desktop Entry]", "ünïcödé 한글", "trailing\\",
  };
  const std::string folder = g_jxTestHome.Path("apps/");
  fs::create_directories(folder);
  int n = 0;
  for (const std::string& text : hostile) {
    SCOPED_TRACE(text);
    Jx_PortDesktopEntry entry;
    entry.name = X(text);
    // The text serves as part of the program path and as an argument, so it must survive both
    // places without splitting into more words.
    entry.exec = {X(g_jxTestHome.Path("my programs/" + text)), X(text), u"-K", X(text)};
    entry.workingFolder = X(g_jxTestHome.Path(text));
    entry.icon = X(g_jxTestHome.Path(text + ".ico"));
    entry.windowClass = X(text);
    // Files are numbered because the texts themselves contain slashes and line breaks.
    const std::string file = folder + "e" + std::to_string(n++) + ".desktop";
    ASSERT_EQ(JxPortWriteDesktopEntry(X(file), entry), 0u);
    EXPECT_EQ(Validate(file), 0) << JxTestReadFile(file);
    Jx_PortDesktopEntry back;
    ASSERT_EQ(JxPortReadDesktopEntry(X(file), back), 0u);
    EXPECT_EQ(U8(back.name), text);
    // Stops on a different word count, since the loop below indexes both lists by the size of the
    // written one.
    ASSERT_EQ(back.exec.size(), entry.exec.size());
    for (size_t i = 0; i < entry.exec.size(); ++i) EXPECT_EQ(U8(back.exec[i]), U8(entry.exec[i]));
    EXPECT_EQ(U8(back.workingFolder), U8(entry.workingFolder));
    EXPECT_EQ(U8(back.icon), U8(entry.icon));
    EXPECT_EQ(U8(back.windowClass), text);
  }

  // Characters without an escape are refused and nothing is written.
  Jx_PortDesktopEntry bad;
  bad.exec = {u"/bin/true"};
  bad.name = u"bell\a";
  EXPECT_EQ(JxPortWriteDesktopEntry(X(folder + "bad.desktop"), bad), static_cast<uint32_t>(JX_ERROR_INVALID_PARAMETER));
  // With a valid name again, the second refusal can only come from the empty command.
  bad.name = u"ok";
  bad.exec.clear();
  EXPECT_EQ(JxPortWriteDesktopEntry(X(folder + "bad.desktop"), bad), static_cast<uint32_t>(JX_ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(fs::exists(folder + "bad.desktop"));
}

TEST(DesktopEntry, ModesLinksAndNames) {
  BQEngineInstallUtil util;
  Jx_XString desktop;
  // The folder comes back with a slash at its end, so "App" is appended directly below.
  ASSERT_EQ(util.GetSpecialFolder(JX_CSIDL_DESKTOP, desktop), 0);
  const std::string target = "/opt/x/drovana";
  // A link in the desktop folder is executable; elsewhere not. The folder
  // of a link is made when missing.
  ASSERT_EQ(util.CreateShortcutByScript(X(U8(desktop) + "App"), X(target), u"-K 'a b' -S s.json", u"", u"", u"", 0), 0);
  const std::string onDesktop = U8(desktop) + "App.desktop";
  struct stat st {};
  ASSERT_EQ(stat(onDesktop.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  Jx_PortDesktopEntry back;
  ASSERT_EQ(JxPortReadDesktopEntry(X(onDesktop), back), 0u);
  // The argument text was split like a shell would do it: the quotes are gone and "a b" is one
  // word. The word after -K is the application key, which gives the class "drovana-a_b" with the
  // blank replaced.
  std::vector<std::string> words;
  for (const Jx_XString& w : back.exec) words.push_back(U8(w));
  EXPECT_EQ(words, (std::vector<std::string>{target, "-K", "a b", "-S", "s.json"}));
  EXPECT_EQ(U8(back.name), "App") << "the file's name stands for an empty description";
  // The desktop matches the application's windows to the entry by the
  // class the launcher gives them.
  EXPECT_EQ(U8(back.windowClass), "drovana-a_b");
  // The entry and this function must agree on the class, otherwise the windows would not match the
  // entry.
  EXPECT_EQ(JxPortWindowClassOfApplication(u"a b"), "drovana-a_b");

  const std::string deep = g_jxTestHome.Path("menu/sub/folder/Tool.DESKTOP");
  ASSERT_EQ(util.CreateShortcutByScript(X(deep), X(target), u"", u"", u"", u"Tool", 0), 0);
  ASSERT_EQ(stat(deep.c_str(), &st), 0) << "an ending in any case gets no second one";
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // back still holds the class of the first entry, so the empty result also shows that reading
  // clears it.
  ASSERT_EQ(JxPortReadDesktopEntry(X(deep), back), 0u);
  EXPECT_TRUE(back.windowClass.IsEmpty()) << "no application key, no class";
  EXPECT_EQ(Validate(onDesktop), 0);

  // ".desktop" is added unless the name already ends in it in any case. Other endings stay, so
  // "App.lnk" becomes "App.lnk.desktop", and backslashes turn into slashes.
  struct Row {
    const char* link;
    const char* file;
  } names[] = {{"/a/App", "/a/App.desktop"}, {"/a/App.desktop", "/a/App.desktop"},
               {"/a/App.Desktop", "/a/App.Desktop"}, {"\\a\\App.lnk", "/a/App.lnk.desktop"}};
  for (const Row& r : names) EXPECT_EQ(U8(JxShortcutFileName(X(r.link))), r.file) << r.link;
  // The name is completed in the same way here, so it is found with or without its ending.
  EXPECT_EQ(ShortcutExists(X(U8(desktop) + "App")), 1);
  EXPECT_EQ(ShortcutExists(X(onDesktop)), 1);
  EXPECT_EQ(ShortcutExists(X(U8(desktop) + "Missing")), 0);

  // A link planted at the shortcut's name is replaced, not written through;
  // CreateShellLink uses the path as it is.
  const std::string outside = g_jxTestHome.Path("outside.txt");
  std::ofstream(outside) << "mine";
  const std::string planted = g_jxTestHome.Path("menu/Planted");
  // Had the writer followed the link, outside.txt would no longer read "mine".
  fs::create_symlink(outside, planted);
  EXPECT_EQ(CreateShellLink(X(planted), X(target), u"", u"", u"", u"Planted"), 0);
  EXPECT_EQ(JxTestReadFile(outside), "mine");
  EXPECT_FALSE(fs::is_symlink(planted));
  const int missing = CreateShellLink(u"/no/such/folder/x.desktop", X(target), u"", u"", u"", u"");
  // The upper half 0x8007 marks a system error code in the HRESULT form. The lower half holds the
  // code itself and is masked out.
  EXPECT_EQ(static_cast<uint32_t>(missing) & 0xFFFF0000u, 0x80070000u) << "no folder is made";
}

TEST(ShortcutScript, TextsAreEscapedForTheirQuotes) {
  // The shared opening lines of each script. The shell line comes after the folder checks, so it
  // is kept apart from the head.
  const std::string head = "var fso;\r\nfso = new ActiveXObject(\"Scripting.FileSystemObject\");\r\n";
  const std::string shell = "var WshShell = WScript.CreateObject(\"WScript.Shell\");\r\n";
  // CreateFolder makes one level at a time, so "/A" is checked and made before "/A/B", and a link
  // directly under the root needs neither. Empty texts produce no line. Arguments stand in double
  // quotes and the other texts in single ones, each escaping its own kind: /o'x\y becomes
  // '/o\'x\\y'. The line break and quote in the description stay inside its string, so "evil()"
  // remains text.
  struct Row {
    const char *link, *target, *args, *icon, *folder, *description;
    std::string expected;
  } rows[] = {
      {"/A/B/App.desktop", "/opt/x", "", "", "", "",
       head + "if(! fso.FolderExists('/A'))\r\n\tfso.CreateFolder('/A');\r\n" +
           "if(! fso.FolderExists('/A/B'))\r\n\tfso.CreateFolder('/A/B');\r\n" + shell +
           "var oShellLink = WshShell.CreateShortcut('/A/B/App.desktop');\r\n" +
           "oShellLink.TargetPath = '/opt/x';\r\noShellLink.Save();\r\n"},
      {"/L.desktop", "/o'x\\y", "-S \"a\\b\"\n", "/i.ico", "/w", "it's\r\n');evil();//",
       head + shell + "var oShellLink = WshShell.CreateShortcut('/L.desktop');\r\n" +
           "oShellLink.TargetPath = '/o\\'x\\\\y';\r\n" + "oShellLink.Arguments = \"-S \\\"a\\\\b\\\"\\n\";\r\n" +
           "oShellLink.IconLocation = '/i.ico';\r\n" + "oShellLink.WorkingDirectory = '/w';\r\n" +
           "oShellLink.Description = 'it\\'s\\r\\n\\');evil();//';\r\n" + "oShellLink.Save();\r\n"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(U8(JxShortcutScriptText(X(r.link), X(r.target), X(r.args), X(r.icon), X(r.folder), X(r.description))),
              r.expected);

  // No script host exists here: the road ends as for a host that cannot be
  // started, and the script file does not stay behind.
  EXPECT_EQ(CreateShortcutThroughScriptHost(u"/a/App", u"/opt/x", u"", u"", u"", u"", 1),
            static_cast<int>(0x80070000u | JX_ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs::exists(U8(GetTempFolder()) + "_ShortcutJS.js"));
  EXPECT_EQ(BQEngineInstallUtil().IsProtectedModeProcess(), 0);
}

}  // namespace
