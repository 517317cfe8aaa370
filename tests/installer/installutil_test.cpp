/*
 * Checks the installer's helper functions for path macros, file addresses, folder trees, the
 * temporary folder, disk space, special folders and setup texts. Several tests run a table of
 * inputs against expected results, with paths built from the root of g_jxTestHome. That home is
 * shared, so the tests work under different names in it, and what one leaves behind is visible to
 * the next. The temporary folder is state of the whole process as well, so tests that use it
 * remove it when they finish.
 */
#include "installer/jx_installutil.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "installer/jx_setupstrings.h"
#include "port/port_test_env.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

TEST(InstallUtil, PathMacros) {
  BQEngineInstallUtil util;
  const std::string low = g_jxTestHome.root + "/cache/";
  const std::string v = low + "Kwendorf/Drovana N/21/";
  // The rows fix the rules: macro names ignore case, text before a macro is dropped and
  // backslashes after it become slashes, so C:\x\%CACHE%a.zip ends as Cache/a.zip. An unknown name
  // such as %FOO% gives the version folder, and a single percent sign changes nothing.
  struct Row {
    const char* path;
    // Replaces the default Component folder when it is not empty. It may hold a macro itself:
    // %CACHE%c/ turns %COMPONENT%m.js into Cache/c/m.js.
    const char* component;
    std::string expected;
  } rows[] = {
      {"%CACHE%", "", v + "Cache/"},
      {"C:\\x\\%CACHE%a.zip", "", v + "Cache/a.zip"},
      {"%cache%sub\\b.txt", "", v + "Cache/sub/b.txt"},
      {"%FOO%x", "", v + "x"},
      {"%INSTALLROOT%", "", low + "Kwendorf/Drovana N/"},
      {"%THEME%", "", v + "Cache/Theme/"},
      {"%USERAPP%", "", v},
      {"%USERAPPLOCAL%", "", low},
      {"%COMPONENT%m.js", "", v + "Component/m.js"},
      {"%COMPONENT%m.js", "%CACHE%c/", v + "Cache/c/m.js"},
      {"%MYDOCUMENT%d", "", g_jxTestHome.root + "/Documents/d"},
      {"a%b", "", "a%b"},
      {"plain/path", "", "plain/path"},
      {"", "", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(U8(util.ExpandPathMacro(X(r.path), X(r.component), 0)), r.expected) << r.path;
  // Compared with the function's own result, because the folder depends on where the test program
  // was built.
  EXPECT_EQ(U8(util.ExpandPathMacro(u"%EXECUTE%", u"", 0)), U8(GetModuleFolder()));
  // A component folder naming itself ends instead of looping for ever.
  Jx_XString looped = util.ExpandPathMacro(u"%COMPONENT%", u"%COMPONENT%", 0);
  EXPECT_EQ(U8(looped), "%COMPONENT%");
}

TEST(InstallUtil, TextHelpers) {
  // The nine characters between the letters are removed, not replaced, so different names can
  // become equal: a.b and ab both give ab.
  EXPECT_EQ(U8(BQEngineInstallUtil::MakeSafeFileName(u"a.b/c:d\\e*f?g<h>i|j")), "abcdefghij");
  EXPECT_EQ(U8(BQEngineInstallUtil::PathToFileUrl(u"/a/b.png \t")), "file:///a/b.png");
  // Encoded: a folder name holding "?", "#" or "%" stays part of the path.
  EXPECT_EQ(U8(BQEngineInstallUtil::PathToFileUrl(u" /h/q?a#b%20c/start.json")),
            "file:///h/q%3Fa%23b%2520c/start.json");
  // Text that already has a scheme is returned as it is, even with a backslash in it.
  EXPECT_EQ(U8(BQEngineInstallUtil::PathToFileUrl(u"https://x/y\\z")), "https://x/y\\z");
  Jx_XString folder = u"/a";
  BQEngineInstallUtil::AddBackslash(folder);
  BQEngineInstallUtil::AddBackslash(folder);
  EXPECT_EQ(U8(folder), "/a/");
}

TEST(InstallUtil, ExistenceAndFolderTrees) {
  const std::string root = g_jxTestHome.Path("trees");
  EXPECT_EQ(BQEngineInstallUtil::CreateDirectoryTree(X(root + "/a/b/c/")), 0);
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
  EXPECT_EQ(BQEngineInstallUtil::CreateDirectoryTree(X(root + "/a/b/c")), 0) << "exists already";
  std::ofstream(root + "/file") << "x";
  // The mask keeps the upper half of the result, 0x8007, which marks a wrapped system error. The
  // lower half holds the error number and is left open.
  EXPECT_EQ(static_cast<uint32_t>(BQEngineInstallUtil::CreateDirectoryTree(X(root + "/file/sub"))) & 0xFFFF0000u,
            0x80070000u);
  EXPECT_EQ(BQEngineInstallUtil::CreateDirectoryTree(u""), static_cast<int>(0x80004005u));

  struct Row {
    std::string path;
    int exists;
  } rows[] = {{"", 0}, {root + "/a/", 1}, {"file://" + root + "/a/b", 1}, {"FILE://" + root + "/file", 1},
              {root + "/missing", 0}};
  for (const Row& r : rows) EXPECT_EQ(IsExist(X(r.path)), r.exists) << r.path;

  EXPECT_EQ(BQEngineInstallUtil::DeleteFileForce(X(root + "/missing")), 0);
  // Takes away write permission, which the forced delete has to cope with. It returns 1 for a file
  // it deleted, as opposed to 0 for the missing one above.
  chmod((root + "/file").c_str(), 0444);
  EXPECT_EQ(BQEngineInstallUtil::DeleteFileForce(X(root + "/file")), 1);
  EXPECT_FALSE(fs::exists(root + "/file"));

  // Only an empty folder is removed: a still holds b, while c has nothing in it.
  EXPECT_EQ(RemoveFolder(X(root + "/a")), 0) << "not empty";
  EXPECT_EQ(RemoveFolder(X(root + "/a/b/c")), 1);
}

TEST(InstallUtil, FolderTreeDeleteNeverFollowsLinks) {
  const std::string root = g_jxTestHome.Path("links");
  fs::create_directories(root + "/victim");
  std::ofstream(root + "/victim/keep") << "precious";
  fs::create_directories(root + "/tree/sub");
  std::ofstream(root + "/tree/sub/f") << "x";
  // Links are placed at three spots: deep inside the tree, directly in it, and as the path handed
  // to the delete. In all of them only the link may go, never what it points to.
  fs::create_directory_symlink(root + "/victim", root + "/tree/sub/planted");
  fs::create_symlink(root + "/victim/keep", root + "/tree/filelink");
  fs::create_directory_symlink(root + "/victim", root + "/toplink");

  EXPECT_EQ(DeleteFolderTree(X(root + "/tree/")), 1);
  EXPECT_FALSE(fs::exists(root + "/tree"));
  EXPECT_EQ(DeleteFolderTree(X(root + "/toplink")), 1);
  // Looks at the link itself, so the check does not depend on whether the victim folder survived.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/toplink")));
  EXPECT_TRUE(fs::exists(root + "/victim/keep"));
  EXPECT_EQ(DeleteFolderTree(u""), 0);
  EXPECT_EQ(DeleteFolderTree(X(root + "/missing")), 0);
}

TEST(InstallUtil, TempFolderIsPrivateAndStable) {
  Jx_XString temp = GetTempFolder();
  ASSERT_FALSE(temp.IsEmpty());
  const std::string path = U8(temp);
  EXPECT_EQ(path.rfind(g_jxTestHome.root + "/tmp/", 0), 0u) << path;
  EXPECT_EQ(path.back(), '/');
  // lstat does not follow links, so a link to a folder would fail the check below. The mode 0700
  // keeps other users out.
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  // The path is remembered between calls, so all users of the folder within one process share it
  // until RemoveTempFolder.
  EXPECT_EQ(U8(GetTempFolder()), path);
  RemoveTempFolder();
  EXPECT_FALSE(fs::exists(path));
  Jx_XString next = GetTempFolder();
  EXPECT_NE(U8(next), path) << "a fresh name each time one is made";
  RemoveTempFolder();
}

// A setup killed before its cleanup leaves its folder; the next one removes
// it, and nothing of a setup that still runs or that is not a folder.
TEST(InstallUtil, TempFoldersOfEndedSetupsAreRemoved) {
  const std::string tmp = g_jxTestHome.root + "/tmp/";
  // Yields a process number that belonged to a real process and is now free. The child leaves by
  // _exit so that it does not run the test program's exit handlers, and waitpid is needed because
  // an ended child keeps its number until it is collected.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  int status = 0;
  waitpid(ended, &status, 0);
  const std::string gone = tmp + "drovana-setup-" + std::to_string(ended) + "-Ab12Cd";
  // The parent of the test program serves as a setup that is still running. The other two kept
  // names are a link carrying the ended number and a folder with no number at all.
  const std::string running = tmp + "drovana-setup-" + std::to_string(getppid()) + "-Ab12Cd";
  const std::string link = tmp + "drovana-setup-" + std::to_string(ended) + "-link";
  const std::string other = tmp + "drovana-setup-notes";
  fs::create_directories(gone + "/SetupResource_x64");
  std::ofstream(gone + "/SetupResource_x64/SetupResource.ini") << "[Common]\n";
  fs::create_directories(running);
  fs::create_directories(other);
  fs::create_directory_symlink(other, link);
  // Forgets any folder in use, so that the next call has to make a new one; after it the leftover
  // must be gone.
  RemoveTempFolder();
  ASSERT_FALSE(GetTempFolder().IsEmpty());
  EXPECT_FALSE(fs::exists(gone));
  for (const std::string& kept : {running, other}) EXPECT_TRUE(fs::is_directory(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  RemoveTempFolder();
  for (const std::string& path : {running, other, link}) fs::remove(path);
}

TEST(InstallUtil, DiskSpaceDatesAndRights) {
  uint32_t mb = 0;
  ASSERT_EQ(GetDiskFreeMB(X(g_jxTestHome.root), mb), 1);
  struct statvfs vfs;
  ASSERT_EQ(statvfs(g_jxTestHome.root.c_str(), &vfs), 0);
  // Shifting by 20 turns bytes into megabytes: 256 free blocks of 4096 bytes give 1. Free space
  // can change between the two readings, hence the tolerance of 64.
  const uint64_t expected = (uint64_t(vfs.f_bavail) * vfs.f_frsize) >> 20;
  EXPECT_NEAR(double(mb), double(expected), 64.0);
  EXPECT_EQ(GetDiskFreeMB(u"/no/such/volume", mb), 0);

  const std::string file = g_jxTestHome.Path("dated");
  std::ofstream(file) << "x";
  // Access and modification time are set alike, in whole seconds since 1970, which is also the
  // unit of the result.
  struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  int64_t date = 0;
  EXPECT_EQ(GetFileDate(X(file), date), 1);
  EXPECT_EQ(date, 1700000000);
  EXPECT_EQ(GetFileDate(u"/no/such/file", date), 0);

  // The check makes nothing: the nearest existing folder counts.
  EXPECT_EQ(IsUserAdmin(), 1);
  // Holds only as long as no earlier test has created this folder in the shared home.
  EXPECT_FALSE(fs::exists(g_jxTestHome.root + "/.local/opt"));
  fs::create_directories(g_jxTestHome.root + "/.local/opt");
  EXPECT_EQ(IsUserAdmin(), 1);
  // Root may write whatever the mode bits say, so a refusal can only be seen as an ordinary user.
  // The mode is restored afterwards to make the folder writable again.
  if (geteuid() != 0) {
    chmod((g_jxTestHome.root + "/.local/opt").c_str(), 0500);
    EXPECT_EQ(IsUserAdmin(), 0);
    chmod((g_jxTestHome.root + "/.local/opt").c_str(), 0700);
  }

  Jx_XString name;
  EXPECT_FALSE(U8(GetOsName(name)).empty());
  EXPECT_EQ(U8(name), U8(GetOsEditionName()));
}

TEST(InstallUtil, FolderTable) {
  BQEngineInstallUtil util;
  const std::string h = g_jxTestHome.root;
  struct Row {
    int csidl;
    std::string expected;
  } rows[] = {
      {JX_CSIDL_DESKTOP, h + "/Desktop/"},         {JX_CSIDL_PROGRAMS, h + "/data/applications/"},
      {JX_CSIDL_STARTMENU, h + "/data/applications/"}, {JX_CSIDL_PERSONAL, h + "/Documents/"},
      {JX_CSIDL_PROGRAM_FILES, h + "/.local/opt/"}, {JX_CSIDL_APPDATA, h + "/data/"},
      {JX_CSIDL_LOCAL_APPDATA, h + "/cache/"},     {JX_CSIDL_STARTUP, h + "/config/autostart/"},
      {JX_CSIDL_COMMON_PROGRAMS, h + "/data-dirs/applications/"},
  };
  for (const Row& r : rows) {
    Jx_XString out;
    EXPECT_EQ(util.GetSpecialFolder(r.csidl, out), 0) << r.csidl;
    EXPECT_EQ(U8(out), r.expected) << r.csidl;
  }
  // A folder that does not exist on this platform gives an error and leaves the output empty.
  Jx_XString none;
  EXPECT_NE(util.GetSpecialFolder(JX_CSIDL_WINDOWS, none), 0) << "no Windows folder here";
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(U8(GetLocalLowFolder()), h + "/cache/");
  int m_Rows = 0;
  // The table ends at the row with resourceId -1. The count is checked afterwards, because an
  // empty table would pass the name check without testing anything.
  for (const JX_INSTALL_FILE* f = g_jxEngineFileTable; f->resourceId != -1; ++f, ++m_Rows)
    EXPECT_EQ(std::u16string_view(f->fileName).find(u".exe"), std::u16string_view::npos);
  EXPECT_GT(m_Rows, 0);
}

TEST(InstallUtil, SetupStringsAndGuiFont) {
  // Numbers without a text, here 999 and -1, give an empty string, and the leading space of 814 is
  // part of its text.
  struct Row {
    int id;
    const char* text;
  } rows[] = {
      {201, "Drovana N engine installation is in preparation. Please wait for a moment."},
      {210, "Error occurred during installation process."},
      {310, "Require more space to install the program. (Remaining Capacity: %u(M), Required Capacity: %u(M) )"},
      {814, " Desktop"},
      {300, "Drovana N Drovana Runtime Environment"},
      {999, ""},
      {-1, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(U8(JxSetupString(r.id)), r.text) << r.id;
  // The text holds two %u, so the arguments are passed as unsigned values, in the order remaining
  // and then required.
  EXPECT_EQ(U8(Jx_XString::Format(JxSetupString(310).GetData(), 29u, 30u)),
            "Require more space to install the program. (Remaining Capacity: 29(M), Required Capacity: 30(M) )");

  // The face the font system really uses, with or without a display.
  EXPECT_FALSE(U8(GetDefaultGuiFontName()).empty());
}

}  // namespace
