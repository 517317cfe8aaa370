// Path operations of a virtual file: listings (parsed back as JSON),
// folder creation, deletion and renaming, file removal.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace {

using device_fixture::Fixture;
using device_fixture::Result;
using device_fixture::X;

namespace fs = std::filesystem;

// These tests drive virtual file commands against a real folder and compare both the reported
// result and what is left on disk. Before each test SetUp empties a work folder under the
// documents folder. The tests prepare files there through absolute paths, while the commands name
// the same places by relative ones such as "fs/a". A command is built, given its fields and passed
// to Request, whose result carries a status (1 done, 2 failed), a reason or error code, and a
// listing's JSON text.
class FileSystemTest : public ::testing::Test {
 protected:
  // The error code overload keeps remove_all from throwing, while create_directories does throw,
  // so a missing work folder stops the test at once. Only root is cleared here; what tests write
  // under env->outside stays.
  void SetUp() override {
    env = &Fixture();
    root = env->docs + "/fs";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
  }
  Result List(const std::string& path, const std::string& pattern, int option) {
    auto file = device_fixture::NewFile();
    auto* command = new Jx_DCMD_VirtualFile_GetFileList(device_fixture::Window(), file.Get());
    command->m_strPath = X(path);
    command->m_strPattern = X(pattern);
    command->m_nOption = option;
    return device_fixture::Request(file.Get(), command);
  }
  // name -> "size dir readonly" of a listing's JSON.
  static std::map<std::string, std::string> Entries(const std::string& json) {
    std::map<std::string, std::string> out;
    json_error_t error;
    json_t* root = json_loads(json.c_str(), 0, &error);
    EXPECT_NE(root, nullptr) << error.text << " in " << json;
    json_t* list = json_object_get(root, "fileattrlist");
    for (size_t i = 0; i < json_array_size(list); ++i) {
      json_t* e = json_array_get(list, i);
      EXPECT_TRUE(json_is_string(json_object_get(e, "accesstime")));
      EXPECT_STREQ(json_string_value(json_object_get(e, "userid")), "");
      EXPECT_STREQ(json_string_value(json_object_get(e, "groupid")), "");
      out[json_string_value(json_object_get(e, "filename"))] =
          std::to_string(static_cast<int>(json_real_value(json_object_get(e, "size")))) +
          (json_is_true(json_object_get(e, "isdirectory")) ? " dir" : " file") +
          (json_is_true(json_object_get(e, "isreadonly")) ? " ro" : "");
    }
    // Frees the whole tree. The getters above return borrowed references, so the names had to be
    // copied into the map before this.
    json_decref(root);
    return out;
  }
  device_fixture::Env* env = nullptr;
  std::string root;
};

TEST_F(FileSystemTest, ListingsSelectByOptionAndPatternAndEscapeNames) {
  device_fixture::WriteBytes(root + "/empty.txt", "");
  device_fixture::WriteBytes(root + "/one.txt", "1");
  // These two files pin the rounding of sizes, which count units of 1024 bytes rounded up: 1024
  // bytes give 1, 1025 give 2, and the single byte of one.txt gives 1.
  device_fixture::WriteBytes(root + "/k.bin", std::string(1024, 'k'));
  device_fixture::WriteBytes(root + "/k1.bin", std::string(1025, 'k'));
  device_fixture::WriteBytes(root + "/sub/deep.txt", "d");
  // A folder whose name reads as a way back up when taken for a path.
  fs::create_directories(root + "/sub/up\\..");
  // The name holds a quote, a backslash, the control byte 0x1D and a newline. Left unescaped they
  // would break the JSON, so parsing the name back unchanged proves the escaping. The hex escape
  // ends at "g", which is no hex digit.
  device_fixture::WriteBytes(root + "/q\"uote\\back\x1dgs\nnl", "x");
  chmod((root + "/one.txt").c_str(), 0444);
  // A link to a folder outside is listed, never entered.
  device_fixture::WriteBytes(env->outside + "/far/hidden.txt", "h");
  fs::create_directory_symlink(env->outside + "/far", root + "/link");
  using M = std::map<std::string, std::string>;
  // The options are bits. 0x0A is 0x02 (files) with 0x08, which descends and so finds deep.txt;
  // hidden.txt must not show up there, as it lies behind the link. 0x12 is 0x02 with 0x10, which
  // makes "^K1" miss k1.bin.
  const struct {
    const char* name;
    std::string pattern;
    int option;
    M entries;
  } cases[] = {
      {"files and folders", "", 0,
       M{{"empty.txt", "0 file"}, {"one.txt", "1 file ro"}, {"k.bin", "1 file"}, {"k1.bin", "2 file"},
         {"sub", "0 dir"}, {"q\"uote\\back\x1dgs\nnl", "1 file"}, {"link", "0 file"}}},
      {"files at every depth", "\\.txt$", 0x0A, M{{"empty.txt", "0 file"}, {"one.txt", "1 file ro"}, {"deep.txt", "1 file"}}},
      {"folders", "", 0x04, M{{"sub", "0 dir"}}},
      {"pattern ignores case", "^K1", 0x02, M{{"k1.bin", "2 file"}}},
      {"pattern with case", "^K1", 0x12, M{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = List("fs", c.pattern, c.option);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.reason, 8);
    // Changed below before the comparison: "4 dir" becomes "0 dir", keeping the kind under test.
    // The count check stops operator[] from adding an entry that the listing lacks.
    M got = Entries(r.list);
    // The sizes of a folder and of a link are the file system's.
    for (const char* name : {"sub", "link"})
      if (got.count(name)) got[name] = "0" + got[name].substr(got[name].find(' '));
    EXPECT_EQ(got, c.entries);
  }
  chmod((root + "/one.txt").c_str(), 0644);

  fs::create_directories(root + "/none");
  // Compared as raw text, since an empty folder must still give the key with an empty array.
  EXPECT_EQ(List("fs/none", "", 0).list, "{\"fileattrlist\":[]}");
  const struct {
    const char* name;
    std::string path, pattern;
    int code;
  } failures[] = {
      {"leading asterisk", "fs", "*.txt", 1103},
      {"not an expression", "fs", "(", 1103},
      {"missing folder", "fs/absent", "", 1105},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    const Result r = List(f.path, f.pattern, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.reason, f.code);
  }
}

TEST_F(FileSystemTest, FoldersAreCreatedDeletedAndRenamed) {
  // One file object serves all the commands of this test, each request being finished before the
  // next is built.
  auto file = device_fixture::NewFile();
  auto mkdir = [&](const std::string& path, int all) {
    auto* c = new Jx_DCMD_VirtualFile_CreateDirectory(device_fixture::Window(), file.Get());
    c->m_strPath = X(path);
    c->m_nOption = all;
    return device_fixture::Request(file.Get(), c);
  };
  auto rmdir = [&](const std::string& path, int all) {
    auto* c = new Jx_DCMD_VirtualFile_DeleteDirectory(device_fixture::Window(), file.Get());
    c->m_strPath = X(path);
    c->m_nOption = all;
    return device_fixture::Request(file.Get(), c);
  };
  // Without the option a missing parent fails the request and nothing is made; the same path then
  // succeeds with it.
  EXPECT_EQ(mkdir("fs/a/b/c", 0).reason, 1105);
  EXPECT_FALSE(fs::exists(root + "/a"));
  EXPECT_EQ(mkdir("fs/a/b/c", 1).reason, 11);
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));

  // Without `all`: the files directly inside go; a sub-folder keeps the
  // folder (1104).
  device_fixture::WriteBytes(root + "/flat/x.txt", "x");
  // A dot file has to be deleted too, or the folder would not be empty and could not go.
  device_fixture::WriteBytes(root + "/flat/.hidden", "h");
  EXPECT_EQ(rmdir("fs/flat", 0).reason, 12);
  EXPECT_FALSE(fs::exists(root + "/flat"));
  device_fixture::WriteBytes(root + "/a/file.txt", "f");
  // A refused deletion is not undone: file.txt is already gone when 1104 is reported, while b/c
  // remains for the recursive deletion further down.
  const Result kept = rmdir("fs/a", 0);
  EXPECT_EQ(kept.status, 2);
  EXPECT_EQ(kept.reason, 1104);
  EXPECT_FALSE(fs::exists(root + "/a/file.txt"));
  EXPECT_TRUE(fs::exists(root + "/a/b/c"));
  // Deleting a folder that does not exist counts as done, with the same reason as a real deletion.
  EXPECT_EQ(rmdir("fs/never", 0).reason, 12);

  // The whole tree, but not what a link inside leads to.
  device_fixture::WriteBytes(env->outside + "/keep/k.txt", "k");
  fs::create_directory_symlink(env->outside + "/keep", root + "/a/b/link");
  EXPECT_EQ(rmdir("fs/a", 1).reason, 12);
  EXPECT_FALSE(fs::exists(root + "/a"));
  EXPECT_TRUE(fs::exists(env->outside + "/keep/k.txt"));

  fs::create_directories(root + "/x/old");
  auto* rename = new Jx_DCMD_VirtualFile_RenameDirectory(device_fixture::Window(), file.Get());
  rename->m_strOldPath = X("fs/x/old");
  // The new path is a bare name and lands beside the old folder, so fs/x/old becomes fs/x/new.
  rename->m_strNewPath = X("new");
  EXPECT_EQ(device_fixture::Request(file.Get(), rename).reason, 13);
  EXPECT_TRUE(fs::is_directory(root + "/x/new"));
  EXPECT_FALSE(fs::exists(root + "/x/old"));
}

TEST_F(FileSystemTest, RemoveDeletesAFileAndReportsWhatCannotBe) {
  device_fixture::WriteBytes(root + "/gone.txt", "g");
  auto file = device_fixture::NewFile();
  auto remove = [&](const std::string& path) {
    auto* c = new Jx_DCMD_VirtualFile_Remove(device_fixture::Window(), file.Get());
    c->m_strPath = X(path);
    return device_fixture::Request(file.Get(), c);
  };
  EXPECT_EQ(remove("fs/gone.txt").reason, 7);
  EXPECT_FALSE(fs::exists(root + "/gone.txt"));
  // Unlike a missing folder, a missing file is an error, so the second removal of the same path
  // fails.
  const Result again = remove("fs/gone.txt");
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.reason, 1101);
}

}  // namespace
