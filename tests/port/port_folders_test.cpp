/*
 * Sets XDG variables, HOME and a user-dirs.dirs file, then compares the folder texts that
 * JxPortGetKnownFolder returns; the last test does the same for the executable's path. The lookups
 * go through Folder. The environment is shared by the whole process, so a test that changes a
 * variable puts it back before it ends.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_folders.h"
#include "port/port_test_env.h"

namespace {

std::string Folder(Jx_PortFolder f) {
  Jx_XString out;
  return JxPortGetKnownFolder(f, out) == 0 ? out.ToUtf8() : "<none>";
}

TEST(FoldersTest, KnownFoldersMapToTheXdgFolders) {
  const std::string h = g_jxTestHome.root;
  struct Row {
    Jx_PortFolder folder;
    std::string expected;
  } rows[] = {
      {Jx_PortFolder::kRoamingAppData, h + "/data/"},
      {Jx_PortFolder::kLocalAppData, h + "/cache/"},
      {Jx_PortFolder::kLocalAppDataLow, h + "/cache/"},
      {Jx_PortFolder::kConfig, h + "/config/"},
      {Jx_PortFolder::kDocuments, h + "/Documents/"},
      {Jx_PortFolder::kDesktop, h + "/Desktop/"},
      {Jx_PortFolder::kProfile, h + "/"},
      {Jx_PortFolder::kStartup, h + "/config/autostart/"},
      {Jx_PortFolder::kStartMenuPrograms, h + "/data/applications/"},
      {Jx_PortFolder::kTemp, h + "/tmp/"},
      {Jx_PortFolder::kPrograms, h + "/.local/opt/"},
      {Jx_PortFolder::kCommonAppData, h + "/data-dirs/"},
      {Jx_PortFolder::kCommonStartMenuPrograms, h + "/data-dirs/applications/"},
  };
  for (const Row& r : rows) EXPECT_EQ(Folder(r.folder), r.expected);
}

TEST(FoldersTest, AllUsersFoldersTakeTheFirstAbsoluteListEntry) {
  // XDG_DATA_DIRS has to be set at this point: a std::string cannot be built from the null that
  // getenv returns otherwise.
  const std::string saved = getenv("XDG_DATA_DIRS");
  struct Row {
    const char* list;  // nullptr: unset
    std::string data, startup;
  } rows[] = {
      {"relative:/srv/share:/usr/share", "/srv/share/", "/etc/xdg/autostart/"},
      {"", "/usr/local/share/", "/etc/xdg/autostart/"},
      {nullptr, "/usr/local/share/", "/etc/xdg/autostart/"},
  };
  // With no config list the startup folder falls back to /etc/xdg in each row, whatever the data
  // list says.
  unsetenv("XDG_CONFIG_DIRS");
  for (const Row& r : rows) {
    if (r.list) setenv("XDG_DATA_DIRS", r.list, 1); else unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(Folder(Jx_PortFolder::kCommonAppData), r.data);
    EXPECT_EQ(Folder(Jx_PortFolder::kCommonStartMenuPrograms), r.data + "applications/");
    EXPECT_EQ(Folder(Jx_PortFolder::kCommonStartup), r.startup);
  }
  // Only the first entry counts: /opt/xdg gives /opt/xdg/autostart/, and the empty entry after it
  // is not reached.
  setenv("XDG_CONFIG_DIRS", "/opt/xdg::/etc/xdg", 1);
  EXPECT_EQ(Folder(Jx_PortFolder::kCommonStartup), "/opt/xdg/autostart/");
  unsetenv("XDG_CONFIG_DIRS");
  setenv("XDG_DATA_DIRS", saved.c_str(), 1);
}

TEST(FoldersTest, UserDirsAndRelativeValues) {
  const std::string h = g_jxTestHome.root;
  std::filesystem::create_directories(h + "/config");
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // first lookup.
  std::ofstream(h + "/config/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                 "XDG_DESKTOP_DIR=\"relative\"\n";
  EXPECT_EQ(Folder(Jx_PortFolder::kDocuments), h + "/Dokumente/");
  EXPECT_EQ(Folder(Jx_PortFolder::kDesktop), h + "/Desktop/") << "a relative value is ignored";
  // Left in place, the file would move kDocuments away from the h/Documents/ that the first test
  // expects.
  std::filesystem::remove(h + "/config/user-dirs.dirs");

  setenv("XDG_CACHE_HOME", "not/absolute", 1);
  EXPECT_EQ(Folder(Jx_PortFolder::kLocalAppData), h + "/.cache/");
  setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
}

TEST(FoldersTest, WithoutHomeTheAccountsHomeFolderCounts) {
  // Only folder texts are computed here: nothing below the account's real
  // home folder is read or made.
  const passwd* account = getpwuid(getuid());
  if (!account || !account->pw_dir || account->pw_dir[0] != '/') GTEST_SKIP() << "no account entry";
  std::string home = account->pw_dir;
  // Lookups end in a slash, so /home/u has to become /home/u/ to compare equal.
  if (home.back() != '/') home += '/';
  const std::string saved = getenv("HOME");
  unsetenv("HOME");
  // An absolute XDG_CACHE_HOME would decide the cache folder and hide the missing HOME.
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(Folder(Jx_PortFolder::kLocalAppDataLow), home + ".cache/") << "never a folder at the root";
  EXPECT_EQ(Folder(Jx_PortFolder::kProfile), home);
  // A relative HOME counts as none.
  setenv("HOME", "relative", 1);
  EXPECT_EQ(Folder(Jx_PortFolder::kProfile), home);
  setenv("HOME", saved.c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_jxTestHome.root + "/cache").c_str(), 1);
}

TEST(FoldersTest, TheProgramsFolderIsItsOwn) {
  Jx_XString folder, path;
  ASSERT_EQ(JxPortGetExecutableFolder(folder), 0);
  ASSERT_EQ(JxPortGetExecutablePath(path), 0);
  // Holds only while the test program is named port_folders_test.
  EXPECT_EQ(path.ToUtf8(), folder.ToUtf8() + "port_folders_test");
}

}  // namespace
