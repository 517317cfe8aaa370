/*
 * Runs Jx_ArchiveEntry::Write against a scratch folder and checks both the code it returns and
 * what is then on disk. The scratch root holds two siblings: dest, which receives the entries, and
 * outside, whose file keep must still read "precious" after entries tried to reach it by name or
 * through a link. The fixture's own Write declares a true size and checksum for the data unless a
 * test falsifies one of them, and the bytes are pulled from memory through Source::Read.
 */
#include "basic/jx_archiveentry.h"
#include "common/test_scratch.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch. Empty data gives 0, which suits the folder entry written
// below.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct Source {
  std::string data;
  size_t pos = 0;
  // Hands out at most length bytes and moves pos on, so a long entry may take several calls; once
  // the data is used up it returns 0 on each further call.
  static int Read(void* context, void* buffer, int length) {
    Source* s = static_cast<Source*>(context);
    size_t n = std::min(static_cast<size_t>(length), s->data.size() - s->pos);
    std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
};

class ArchiveEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = JxTestMakeScratch("drovana-entry-");
    fs::create_directories(root + "/dest");
    fs::create_directories(root + "/outside");
    std::ofstream(root + "/outside/keep") << "precious";
  }
  void TearDown() override { JxTestRemoveScratch(root); }

  int Write(const std::string& name, const std::string& data, int64_t sizeDelta = 0, uint32_t crcXor = 0) {
    Jx_ArchiveEntryInfo info;
    info.name = Jx_XString::FromUtf8(name);
    // The delta changes only the declared size, while the source still delivers all its data. The
    // sum is unsigned, so a negative delta wraps to the smaller value: 8 bytes with -2 declare 6.
    info.size = data.size() + sizeDelta;
    info.crc32 = Crc32(data) ^ crcXor;
    info.modified = 1600000000;
    Source source{data};
    return Jx_ArchiveEntry::Write(Jx_XString::FromUtf8(root + "/dest"), info, Source::Read, &source);
  }
  std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root;
};

TEST_F(ArchiveEntryTest, NamesThatLeaveTheFolderAreRefused) {
  struct Row {
    const char* name;
    const char* relative;  // "" when refused
  } rows[] = {
      {"a/b.txt", "a/b.txt"},   {"a\\b.txt", "a/b.txt"},   {"./a//b.txt", "a/b.txt"},  {"a/../b.txt", "b.txt"},
      {"dir/", "dir/"},         {"../x.txt", ""},          {"a/../../x.txt", ""},      {"/etc/x", ""},
      {"\\etc\\x", ""},         {"C:x.txt", ""},           {"..", ""},                 {".", ""},
      {"", ""},
  };
  // A ".." may cancel a folder named earlier but not climb past the start: "a/../b.txt" becomes
  // "b.txt", while "a/../../x.txt" is refused. Backslashes count as separators, and a trailing
  // slash is kept.
  for (const Row& r : rows)
    EXPECT_EQ(Jx_ArchiveEntry::SafeRelativeName(Jx_XString::FromUtf8(r.name)).ToUtf8(), r.relative) << r.name;
  EXPECT_EQ(Write("../outside/keep", "evil"), JX_ENTRY_BAD_NAME);
  EXPECT_EQ(Write("a/../../outside/keep", "evil"), JX_ENTRY_BAD_NAME);
  EXPECT_EQ(Content(root + "/outside/keep"), "precious");
}

TEST_F(ArchiveEntryTest, WritesFilesWithFoldersAndTimes) {
  ASSERT_EQ(Write("sub/deeper/f.txt", "hello"), JX_ENTRY_OK);
  EXPECT_EQ(Content(root + "/dest/sub/deeper/f.txt"), "hello");
  struct stat st;
  ASSERT_EQ(stat((root + "/dest/sub/deeper/f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);
  // The trailing slash makes this entry a folder.
  EXPECT_EQ(Write("empty/", ""), JX_ENTRY_OK);
  EXPECT_TRUE(fs::is_directory(root + "/dest/empty"));
  ASSERT_EQ(Write("sub/deeper/f.txt", "replaced"), JX_ENTRY_OK);
  EXPECT_EQ(Content(root + "/dest/sub/deeper/f.txt"), "replaced");
}

TEST_F(ArchiveEntryTest, LyingEntriesLeaveNothingBehind) {
  std::ofstream(root + "/dest/old.txt") << "old";
  struct Row {
    int64_t sizeDelta;
    uint32_t crcXor;
    int expected;
  } rows[] = {{0, 1, JX_ENTRY_CRC}, {-2, 0, JX_ENTRY_SIZE}, {5, 0, JX_ENTRY_SIZE}};
  // Each row aims at a file that already exists, so a failed write must also leave the earlier
  // content in place.
  for (const Row& r : rows) EXPECT_EQ(Write("old.txt", "new data", r.sizeDelta, r.crcXor), r.expected);
  EXPECT_EQ(Content(root + "/dest/old.txt"), "old");
  // Only old.txt may remain; a temporary file left in dest by a failed write would raise the count
  // to 2.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(root + "/dest")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no partial output";
}

TEST_F(ArchiveEntryTest, PlantedLinksAreNeverFollowed) {
  fs::create_directory_symlink(root + "/outside", root + "/dest/sub");
  fs::create_symlink(root + "/outside/keep", root + "/dest/file.txt");
  // A link in the folder part refuses the entry whether or not the target exists behind it; a link
  // as the last part is replaced by the new file instead.
  EXPECT_EQ(Write("sub/keep", "evil"), JX_ENTRY_LINK);
  EXPECT_EQ(Write("sub/new", "evil"), JX_ENTRY_LINK);
  EXPECT_EQ(Write("file.txt", "mine"), JX_ENTRY_OK);
  EXPECT_FALSE(fs::is_symlink(root + "/dest/file.txt")) << "the link itself was replaced";
  EXPECT_EQ(Content(root + "/dest/file.txt"), "mine");
  EXPECT_EQ(Content(root + "/outside/keep"), "precious");
  EXPECT_FALSE(fs::exists(root + "/outside/new"));
}

}  // namespace
