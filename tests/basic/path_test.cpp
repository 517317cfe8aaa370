/*
 * Checks path handling in two layers. The table tests cover functions that work on the text alone:
 * normalizing, splitting, joining and converting to and from file addresses. The fixture tests
 * build real folders and symbolic links, since canonical paths and the containment checks based on
 * them depend on what is on disk. The same ".." can therefore give different answers in the two
 * layers when it follows a link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "basic/jx_path.h"
#include "tempdir.h"

namespace {

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const char* utf8) { return Jx_XString::FromUtf8(utf8); }

// Backslashes become slashes and runs of them collapse. ".." removes the component before it, is
// dropped at the root, and is kept in a relative path with nothing left to remove: in
// "../x/../../y" the second ".." cancels x and the third stays, giving "../../y". A path that
// cancels out becomes ".", not an empty string. A trailing slash survives after a name, but not
// after "." or "..".
TEST(JxPath, NormalizeTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"a", "a"},
      {"C:\\Trusted\\..\\Windows\\x", "C:/Windows/x"},
      {"\\\\server\\share", "/server/share"},
      {"/a//b///c", "/a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../../x", "/x"},
      {"../x/../../y", "../../y"},
      {"a/..", "."},
      {"./", "."},
      {"/a/b/", "/a/b/"},
      {"a\\b\\", "a/b/"},
      {"/a/b/..", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(Jx_Path::NormalizePath(X(c.in))), c.out) << "in: " << c.in;
}

// The folder keeps its slash, so folder and name put together give the input again. The extension
// starts at the last dot of the name; a dot that opens the name, or one in a folder, does not
// count.
TEST(JxPath, SplitTable) {
  struct Case {
    const char* in;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/logs/app.log", "/logs/", "app.log", ".log"},
      {"app.tar.gz", "", "app.tar.gz", ".gz"},
      {"/logs/", "/logs/", "", ""},
      {"/x", "/", "x", ""},
      {"/home/u/.profile", "/home/u/", ".profile", ""},
      {"/a.d/file", "/a.d/", "file", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Jx_Path::GetPurePath(X(c.in))), c.folder) << c.in;
    EXPECT_EQ(U8(Jx_Path::GetFileName(X(c.in))), c.name) << c.in;
    EXPECT_EQ(U8(Jx_Path::GetExtension(X(c.in))), c.ext) << c.in;
  }
}

TEST(JxPath, JoinAndAbsolute) {
  EXPECT_EQ(U8(Jx_Path::Join(X("/a"), X("b"))), "/a/b");
  EXPECT_EQ(U8(Jx_Path::Join(X("/a/"), X("b"))), "/a/b");
  // Leading slashes of the second part are dropped, so an absolute path there cannot replace the
  // first part.
  EXPECT_EQ(U8(Jx_Path::Join(X("/a/"), X("//etc/passwd"))), "/a/etc/passwd");
  EXPECT_EQ(U8(Jx_Path::Join(X(""), X("b"))), "b");
  EXPECT_TRUE(Jx_Path::IsAbsolute(X("/x")));
  EXPECT_TRUE(Jx_Path::IsAbsolute(X("\\x")));
  EXPECT_FALSE(Jx_Path::IsAbsolute(X("x/y")));
  EXPECT_FALSE(Jx_Path::IsAbsolute(X("")));
  EXPECT_EQ(Jx_Path::ToSystemPath(X("a\\b")), "a/b");
  // A zero character would cut the path at the system call.
  EXPECT_EQ(Jx_Path::ToSystemPath(Jx_XString(std::u16string_view(u"/tmp/a\0b", 8))), "");
}

// File addresses: every byte but the unreserved ones and '/' is escaped, so
// that the path comes back whole; an address's query and fragment are not
// part of its path, and a path written raw into an address reads the same.
TEST(JxPath, FileUrlTable) {
  // These rows must convert both ways. The percent sign is escaped too: a file name holding "%20"
  // becomes "%2520" and reads back as "%20", not as a space.
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/a/b.json", "file:///a/b.json"},
      {"/home/q?a#b%20c/x y/start.json", "file:///home/q%3Fa%23b%2520c/x%20y/start.json"},
      {"/-._~/\"'+&=;:@!$(),*", "file:///-._~/%22%27%2B%26%3D%3B%3A%40%21%24%28%29%2C%2A"},
      {"/\xC3\xBC\xD0\xB6/\xE4\xB8\xAD", "file:///%C3%BC%D0%B6/%E4%B8%AD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U8(Jx_Path::ToFileUrl(X(c.path))), c.url) << c.path;
    EXPECT_EQ(U8(Jx_Path::FromFileUrl(X(c.url))), c.path) << c.url;
  }
  // These rows are only read, since ToFileUrl would write them differently. Query and fragment are
  // cut off before decoding, so a raw '?' ends the path while "%3F" turns into a '?' inside it.
  const struct {
    const char* url;
    const char* path;
  } reads[] = {
      {"file:///a/b.json?v=2#top", "/a/b.json"},
      {"FILE:///a/b%3Fc.json#x?y", "/a/b?c.json"},
      {"file:///home/u/app/start.json", "/home/u/app/start.json"},  // raw, as an earlier setup wrote it
      {"file:///100%/x%zz/y%2", "/100%/x%zz/y%2"},                  // no escapes: as it stands
      {"file:///a%2Fb", "/a/b"},
      {"file://", ""},
  };
  for (const auto& r : reads) EXPECT_EQ(U8(Jx_Path::FromFileUrl(X(r.url))), r.path) << r.url;
}

class JxPathFs : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The folders are chosen to mislead a plain text comparison: "/trustedx" begins with the text
    // "/trusted", one link leads out of the folder and another leads to nothing.
    ASSERT_EQ(mkdir(S("/trusted").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(S("/trustedx").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(S("/other").c_str(), 0700), 0);
    ASSERT_EQ(symlink(S("/other").c_str(), S("/trusted/link").c_str()), 0);
    ASSERT_EQ(symlink(S("/nowhere").c_str(), S("/trusted/dangling").c_str()), 0);
  }
};

TEST_F(JxPathFs, CanonicalResolvesLinksAndMissingTail) {
  Jx_XString out;
  // The link is replaced by its target, and the part that does not exist yet is appended as it
  // stands, so a file can be checked before it is created.
  ASSERT_EQ(Jx_Path::GetCanonicalPath(P("/trusted/link/new/file.txt"), out), 0);
  EXPECT_EQ(U8(out), m_Root + "/other/new/file.txt");
  ASSERT_EQ(Jx_Path::GetCanonicalPath(P("/trusted/../other/./"), out), 0);
  EXPECT_EQ(U8(out), m_Root + "/other");
  // ".." after a link climbs from where the link leads, as the system does.
  ASSERT_EQ(mkdir(S("/other/x").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(S("/other/x/y").c_str(), 0700), 0);
  ASSERT_EQ(symlink(S("/other/x/y").c_str(), S("/trusted/deep").c_str()), 0);
  ASSERT_EQ(Jx_Path::GetCanonicalPath(P("/trusted/deep/../z/new"), out), 0);
  // deep leads to /other/x/y, so ".." gives /other/x. Cancelling it in the text first would give
  // /trusted/z/new, a path that wrongly looks inside the folder.
  EXPECT_EQ(U8(out), m_Root + "/other/x/z/new");
  EXPECT_FALSE(Jx_Path::IsPathUnder(P("/trusted"), P("/trusted/deep/../z")));
  // ".." after a missing name goes back to /trusted; deep then leads to /other/x/y, and two steps
  // up end at /other.
  ASSERT_EQ(Jx_Path::GetCanonicalPath(P("/trusted/missing/../deep/../.."), out), 0);
  EXPECT_EQ(U8(out), m_Root + "/other");
  // A dangling link cannot be resolved: no canonical form.
  EXPECT_EQ(Jx_Path::GetCanonicalPath(P("/trusted/dangling/x"), out), -1);
  // out still held the previous result, so a failure has to clear it.
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(JxPathFs, UnderComparesWholeComponentsOfCanonicalPaths) {
  struct Case {
    const char* path;
    bool under;
  } cases[] = {
      {"/trusted", true},
      {"/trusted/", true},
      {"/trusted/a/b.txt", true},
      {"/trustedx/a.txt", false},          // a longer name is not inside
      {"/trusted/../other/a.txt", false},  // ".." leaves the folder
      {"/trusted/link/a.txt", false},      // the link leads elsewhere
      {"/trusted/dangling/a.txt", false},  // cannot be resolved
  };
  // The folder counts as under itself, and a path that cannot be resolved counts as outside.
  for (const auto& c : cases) EXPECT_EQ(Jx_Path::IsPathUnder(P("/trusted"), P(c.path)), c.under) << c.path;
  EXPECT_TRUE(Jx_Path::IsSamePath(P("/trusted/link"), P("/other")));
  EXPECT_FALSE(Jx_Path::IsSamePath(P("/trusted"), P("/trustedx")));
  EXPECT_TRUE(Jx_Path::IsPathUnder(X("/"), P("/other")));
  // An empty folder contains nothing; it is not taken as the root or the current folder.
  EXPECT_FALSE(Jx_Path::IsPathUnder(X(""), P("/other")));
}

}  // namespace
