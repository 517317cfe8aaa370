/*
 * Checks that aliases such as %CACHE% resolve to real folders and that paths are judged by the
 * folder they lie in, using folders under the test home. FakeLink builds a link whose lambdas
 * answer from the global g_fake and record calls in it; a test installs the link with
 * SetPlatformLink, sets g_fake, calls the function and reads g_fake back. Both outlive a single
 * test, so a test that depends on them sets them itself.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "port/port_test_env.h"
#include "sysutil/jx_platformlink.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

std::string Settings() { return g_jxTestHome.Path("cache/Kwendorf/Drovana N/21/"); }
std::string Docs() { return g_jxTestHome.Path("Documents/"); }

// The result code is checked with EXPECT, which does not stop the test, so after a failure the
// caller still compares whatever out holds.
std::string Resolve(const char16_t* path, const Jx_XString& componentName = Jx_XString(),
                    const char16_t* componentPath = u"") {
  Jx_XString out;
  EXPECT_EQ(ConvertRealPath(path, componentPath, out, componentName), 0);
  return U8(out);
}

// A platform object that answers as the test says.
struct FakePlatform {
  int canAccess = 1;
  int trusted = 0;
  int confirm = 0;
  int confirmCalls = 0;
  std::string trustedFolder;
} g_fake;

Jx_SysUtilPlatformLink FakeLink(bool withPlatform) {
  Jx_SysUtilPlatformLink link;
  // Serves only as an address that is not null: the lambdas ignore the pointer and read g_fake
  // directly. Being static, it needs no capture in them.
  static Jx_PlatformGlobal* const kPlatform = reinterpret_cast<Jx_PlatformGlobal*>(&g_fake);
  if (withPlatform) {
    link.fromCurrentContext = [] { return kPlatform; };
    link.fromWindow = [](Jx_Window*) { return kPlatform; };
  }
  link.getApplicationKey = [](Jx_PlatformGlobal*, Jx_XString& out) {
    out = u"appkey";
    return true;
  };
  link.canAccessNonPrivate = [](Jx_PlatformGlobal*, int) { return g_fake.canAccess; };
  link.isTrustPath = [](Jx_PlatformGlobal*, const Jx_XString& folder) {
    g_fake.trustedFolder = folder.ToUtf8();
    return g_fake.trusted;
  };
  link.callUserConfirm = [](Jx_PlatformGlobal*, const Jx_XString&, int, int, const Jx_XString&) {
    ++g_fake.confirmCalls;
    return g_fake.confirm;
  };
  return link;
}

TEST(PathTest, AliasesResolveToTheSettingsFolder) {
  SetPlatformLink(FakeLink(true));
  const std::string s = Settings();
  // An unknown alias such as %FOO%, and the empty one in %%, give the settings folder. A percent
  // sign without a partner stays as text: in a%USERAPP%b%c the first two enclose an alias and the
  // third is kept. Backslashes come out as slashes, and the case of an alias name does not matter.
  struct Row {
    const char16_t* path;
    std::string expected;
  } rows[] = {
      {u"%USERAPP%data\\a.txt", s + "data/a.txt"},
      {u"%INSTALLROOT%data\\a.txt", s + "data/a.txt"},
      {u"%FOO%data\\a.txt", s + "data/a.txt"},
      {u"%userapp%x", s + "x"},
      {u"%DROVANA RESOURCE%x", s + "x"},
      {u"%THEME%", s + "Cache/Theme/"},
      {u"%CACHE%t", s + "Cache/t"},
      {u"%COMPONENT%", s + "Component/"},
      {u"%MYDOCUMENT%a", Docs() + "a"},
      {u"%USERAPPLOCAL%", g_jxTestHome.Path("cache/")},
      {u"%PROGRAMFILES%", s},
      {u"50% off", "50% off"},
      {u"%%", s},
      {u"a%USERAPP%b%c", "a" + s + "b%c"},
  };
  for (const Row& r : rows) EXPECT_EQ(Resolve(r.path), r.expected) << U8(r.path);
  EXPECT_EQ(Resolve(u"%EXECUTE%"), U8(Jx_XString::FromUtf8(
                                       std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/")));
  EXPECT_EQ(Resolve(u"%COMPONENT%x", Jx_XString(), u"/opt/comp/"), "/opt/comp/x");
  Jx_XString cache;
  EXPECT_EQ(GetDefaultCachePath(cache), 0);
  EXPECT_EQ(U8(cache), s + "Cache/");
  EXPECT_TRUE(std::filesystem::is_directory(s + "Cache/Temp"));
}

TEST(PathTest, ComponentHomeUsesTheApplicationKeyOnlyForTheSharedEmptyString) {
  const std::string s = Settings();
  SetPlatformLink(FakeLink(true));
  EXPECT_EQ(Resolve(u"%COMPONENTHOME%", Jx_XString::_JxNullString), s + "Component/appkey/");
  EXPECT_EQ(Resolve(u"%COMPONENTHOME%", Jx_XString(u"mod")), s + "Component/mod/");
  // This link still has getApplicationKey, so it is the missing platform object that leaves the
  // key out of the path.
  SetPlatformLink(FakeLink(false));
  EXPECT_EQ(Resolve(u"%COMPONENTHOME%", Jx_XString::_JxNullString), s + "Component/");
}

// The component path contains the alias it stands for, so replacing aliases until none is left
// would never finish. Endless resolution would show as a hang; the text is only required not to be
// empty.
TEST(PathTest, ResolutionEndsEvenWhenAPathNamesItself) {
  EXPECT_FALSE(Resolve(u"%COMPONENT%", Jx_XString(), u"%COMPONENT%").empty());
}

TEST(PathTest, AliasSubPathsLieInsideTheFoldersThemselves) {
  const std::string s = Settings();
  std::filesystem::create_directories(s);
  std::error_code ec;
  std::filesystem::create_directory_symlink(g_jxTestHome.Path("tmp"), s + "out", ec);
  // Without the link, out/x would be an ordinary path inside the settings folder and its expected
  // 0 would be wrong.
  ASSERT_FALSE(ec);
  // The folder itself counts as inside, even without its final slash. In the .. row, four steps up
  // from 21 pass Drovana N, Kwendorf and cache and end at the test home, outside the settings
  // folder.
  struct Row {
    std::string path;
    int result;
  } rows[] = {
      {s + "logs", 1},
      {s.substr(0, s.size() - 1), 1},
      {Docs() + "a/b", 1},
      // The folder's text inside another path, or left again by "..", or a
      // link inside it that leads out, is not inside it.
      {g_jxTestHome.Path("tmp") + s, 0},
      {s + "../../../../x", 0},
      {s + "out/x", 0},
      {"ab", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(IsAliasSubPath(Jx_XString::FromUtf8(r.path)), r.result) << r.path;
}

TEST(PathTest, ExecutableExtensions) {
  // Case is ignored in the match, but the ending comes back as written, dot included. A name that
  // is only an ending counts; js without a dot does not.
  struct Row {
    const char16_t* name;
    int result;
    const char* ending;
  } rows[] = {{u"SETUP.EXE", 1, ".EXE"}, {u"x.js", 1, ".js"},          {u"a.vbscript", 1, ".vbscript"},
              {u"run.sh", 1, ".sh"},     {u"w.Gadget", 1, ".Gadget"},  {u"readme.txt", 0, ""},
              {u".js", 1, ".js"},        {u"js", 0, ""},               {u"", 0, ""}};
  for (const Row& r : rows) {
    Jx_XString out;
    EXPECT_EQ(IsExecuteExt(r.name, out), r.result) << U8(r.name);
    EXPECT_EQ(U8(out), r.ending);
  }
}

TEST(PathTest, RandomFileNames) {
  Jx_XString out;
  GetRandomFileName(Jx_XString(), Jx_XString(), &out);
  // With no text the hash keeps its starting value 5381, which is 0x1505. The single character
  // below gives 177670, which is 0x2B606; both are padded to eight hexadecimal digits.
  EXPECT_EQ(U8(out), "DV0000001505");
  GetRandomFileName(Jx_XString(), u"a", &out);
  EXPECT_EQ(U8(out), "DV000002B606");  // 5381 * 33 + 97
}

TEST(PathTest, PathsUnderFolders) {
  // Whole path parts are compared, with case, after . and .. are worked out: /a/bc is not under
  // /a/b, and /a/b/../c is judged as /a/c. A folder counts as under itself.
  struct Row {
    const char16_t* path;
    const char16_t* base;
    int under;
  } rows[] = {{u"/A/b/c.txt", u"/A/b", 1},   {u"/A/b/c.txt", u"\\A\\b\\", 1}, {u"/a", u"/a/b", 0},
              {u"/a/bc", u"/a/b", 0},        {u"/a/b/../c", u"/a/b", 0},      {u"/a//b/./c", u"/a/b", 1},
              {u"/a/B/c", u"/a/b", 0},       {u"a/b", u"/a", 0},              {u"/a", u"/a", 1}};
  for (const Row& r : rows) EXPECT_EQ(IsPathUnderOf(r.path, r.base), r.under) << U8(r.path) << " " << U8(r.base);
}

TEST(PathTest, DocumentsAndStartupFolders) {
  EXPECT_EQ(U8(MakeFileName(u"y.txt")), Docs() + "y.txt");
  EXPECT_EQ(U8(MakeFileName(u"sub\\..\\y.txt")), Docs() + "y.txt");
  EXPECT_EQ(U8(MakeFileName(u"\\x\\y.txt")), "/x/y.txt");
  EXPECT_EQ(IsPersonalPath(Jx_XString::FromUtf8(Docs() + "a")), 1);
  EXPECT_EQ(IsPersonalPath(u"/etc/passwd"), 0);
  EXPECT_EQ(IsPersonalPath(u""), 0);
  EXPECT_EQ(IsStartMenuPath(Jx_XString::FromUtf8(g_jxTestHome.Path("config/autostart/x.desktop"))), 1);
  EXPECT_EQ(IsStartMenuPath(u"C:/Users/u/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/x"), 1);
  EXPECT_EQ(IsStartMenuPath(Jx_XString::FromUtf8(g_jxTestHome.Path("config/other"))), 0);
  Jx_XString folder;
  EXPECT_EQ(GetFolderPath(38, folder), -1);
  EXPECT_EQ(GetFolderPath(26, folder), 0);
  EXPECT_EQ(U8(folder), g_jxTestHome.Path("data/"));
}

TEST(PathTest, FilesOutsideTheDocumentsFolderFollowTheTrustRules) {
  SetPlatformLink(FakeLink(true));
  Jx_Window* window = reinterpret_cast<Jx_Window*>(&g_fake);
  Jx_XString out(u"unchanged");
  // Inside the documents folder: no question.
  g_fake = FakePlatform{0, 0, 0, 0, ""};
  EXPECT_EQ(GetPersonalPathForFileName(u"a.txt", window, out), 1);
  EXPECT_EQ(U8(out), Docs() + "a.txt");
  // Confined to the private area: refused without asking.
  out = u"unchanged";
  EXPECT_EQ(GetPersonalPathForFileName(u"/srv/x/a.txt", window, out), 0);
  EXPECT_EQ(U8(out), "unchanged");
  // confirm is 0 as well, so the result alone could not show whether the user was asked; the count
  // does.
  EXPECT_EQ(g_fake.confirmCalls, 0);
  // A trusted folder passes; an untrusted one asks the user.
  g_fake = FakePlatform{1, 1, 0, 0, ""};
  EXPECT_EQ(GetPersonalPathForFileName(u"/srv/x/a.txt", window, out), 1);
  EXPECT_EQ(g_fake.trustedFolder, "/srv/x");
  g_fake = FakePlatform{1, 0, 0, 0, ""};
  EXPECT_EQ(GetPersonalPathForFileName(u"/srv/x/a.txt", window, out), 0);
  EXPECT_EQ(g_fake.confirmCalls, 1);
  g_fake.confirm = 1;
  EXPECT_EQ(GetPersonalPathForFileName(u"/srv/../srv/y.txt", window, out), 1);
  EXPECT_EQ(U8(out), "/srv/y.txt");
  // A link inside the documents folder that leads out of it is outside.
  std::filesystem::create_directories(Docs());
  std::filesystem::create_directories(g_jxTestHome.Path("elsewhere"));
  std::error_code ec;
  std::filesystem::create_directory_symlink(g_jxTestHome.Path("elsewhere"), Docs() + "away", ec);
  ASSERT_FALSE(ec);
  g_fake = FakePlatform{0, 0, 0, 0, ""};
  out = u"unchanged";
  // canAccess is 0, so the refusal shows that the link was followed: by its text the path lies in
  // the documents folder and would pass, as a.txt did above.
  EXPECT_EQ(GetPersonalPathForFileName(u"away/a.txt", window, out), 0);
  EXPECT_EQ(U8(out), "unchanged");
  // No window, no platform object: nothing to decide with.
  EXPECT_EQ(GetPersonalPathForFileName(u"/srv/z.txt", nullptr, out), 1);
}

TEST(PathTest, SmallFileAndEnvironmentHelpers) {
  const Jx_XString path = Jx_XString::FromUtf8(g_jxTestHome.Path("tmp/saved.bin"));
  std::ofstream(path.ToUtf8()) << "a much longer old content";
  Jx_Buffer buffer("new", 3);
  EXPECT_EQ(SaveFileFromBuffer(path, buffer), 0);
  std::ifstream in(path.ToUtf8());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "new") << "the old tail must not survive";
  EXPECT_EQ(SaveFileFromBuffer(u"/nonexistent/dir/f", buffer), -1);

  // Copied before the change, because the text getenv points to may not survive it, and put back
  // at the end since PATH belongs to the whole process.
  const std::string old = getenv("PATH") ? getenv("PATH") : "";
  EXPECT_EQ(SetEnvironmentPath(u"/opt/drovana/bin"), 1);
  EXPECT_EQ(std::string(getenv("PATH")), "/opt/drovana/bin:" + old);
  setenv("PATH", old.c_str(), 1);
}

}  // namespace
