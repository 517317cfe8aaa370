/*
 * Builds archives in memory, unpacks them in a temporary folder and checks the files, codes and
 * names that result. Tests that go through Extract see a count of failed entries, or -1 when the
 * archive is refused as a whole; others open Jx_ZipArchive and unpack by index to see the code of
 * a single entry. Damaged entries must fail without spoiling their neighbours or the files already
 * in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "../basic/tempdir.h"
#include "common/test_files.h"
#include "sysutil/jx_systemutil_unzip.h"
#include "sysutil/jx_zipreader.h"
#include "zip_builder.h"

namespace {

class ZipTest : public TempDirTest {
 protected:
  // Writes the archive and extracts it into "/out/"; the failure count.
  int Extract(const std::string& archive, Jx_XStrArray* names = nullptr) {
    // The temporary stream closes at the end of this statement, so the archive is completely on
    // disk before Unzip opens it.
    std::ofstream(S("/a.zip"), std::ios::binary) << archive;
    // The result is ignored because the folder may already exist, as when a test extracts twice.
    mkdir(S("/out").c_str(), 0777);
    return Jx_SystemUtil::Unzip(P("/a.zip"), P("/out/"), names);
  }
  bool Exists(const std::string& rel) const {
    struct stat st;
    // lstat looks at the name itself, so even a dangling link would count as something left
    // behind.
    return lstat(S(rel).c_str(), &st) == 0;
  }
  std::string Read(const std::string& rel) const { return JxTestReadFile(S(rel)); }
};

TEST_F(ZipTest, ExtractsStoredDeflatedFoldersAndNames) {
  std::string big(100000, 'x');
  // Changing each seventh byte keeps the data compressible but not uniform, so misplaced output
  // would show in the comparison.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  ZipTestEntry stored{"a.txt", "alpha"};
  stored.deflate = false;
  Jx_XStrArray names;
  EXPECT_EQ(Extract(ZipBuild({stored, {"sub/", ""}, {"sub/deep/b.bin", big}, {"c\\d.txt", "back"},
                              {"x/../y.txt", "dotdot"}}),
                    &names),
            0);
  EXPECT_EQ(Read("/out/a.txt"), "alpha");
  EXPECT_EQ(Read("/out/sub/deep/b.bin"), big);
  EXPECT_EQ(Read("/out/c/d.txt"), "back");
  EXPECT_EQ(Read("/out/y.txt"), "dotdot");
  // The folder entry is listed too, and the names are the cleaned ones: "c\d.txt" appears as
  // "c/d.txt".
  ASSERT_EQ(names.GetSize(), 5);
  EXPECT_EQ(names[1], Jx_XString(u"sub/"));
  EXPECT_EQ(names[3], Jx_XString(u"c/d.txt"));
}

// Each hostile or damaged entry fails alone, leaves nothing behind, and the
// good entry after it is still extracted.
TEST_F(ZipTest, BadEntriesFailAloneAndLeaveNothing) {
  struct Case {
    const char* what;
    ZipTestEntry entry;
    unsigned code;
    const char* mustNotExist;
  };
  ZipTestEntry badCrc{"crc.txt", "payload"};
  badCrc.crc = 12345;
  ZipTestEntry storedCrc{"crc2.txt", "payload"};
  storedCrc.deflate = false;
  storedCrc.crc = 1;
  ZipTestEntry longer{"long.txt", std::string(5000, 'z')};
  longer.size = 10;
  ZipTestEntry shorter{"short.txt", "abc"};
  shorter.size = 100;
  ZipTestEntry encrypted{"enc.txt", "secret"};
  encrypted.flags = 1;
  ZipTestEntry method12{"bz.txt", "data"};
  method12.method = 12;
  // The packed body of a few bytes claims 2147483647 bytes unpacked. Deflate reaches roughly 1032
  // to 1 at best, so the claim can be refused from the sizes alone.
  ZipTestEntry bomb{"bomb.txt", "x"};
  bomb.size = 0x7FFFFFFF;
  const Case cases[] = {
      {"parent", {"../escape.txt", "x"}, JX_ZR_NAME, "/escape.txt"},
      {"parent after cleaning", {"a/../../escape2.txt", "x"}, JX_ZR_NAME, "/escape2.txt"},
      {"absolute", {"/tmp/abs.txt", "x"}, JX_ZR_NAME, "/out/tmp/abs.txt"},
      {"drive", {"C:\\temp\\a.txt", "x"}, JX_ZR_NAME, "/out/temp/a.txt"},
      {"deflated crc", badCrc, JX_ZR_FLATE, "/out/crc.txt"},
      {"stored crc", storedCrc, JX_ZR_FLATE, "/out/crc2.txt"},
      {"more than declared", longer, JX_ZR_FLATE, "/out/long.txt"},
      {"less than declared", shorter, JX_ZR_FLATE, "/out/short.txt"},
      {"encrypted", encrypted, JX_ZR_PASSWORD, "/out/enc.txt"},
      {"unknown method", method12, JX_ZR_FLATE, "/out/bz.txt"},
      {"impossible ratio", bomb, JX_ZR_CORRUPT, "/out/bomb.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(S("/a.zip"), std::ios::binary) << ZipBuild({c.entry, {"good.txt", "ok"}});
    mkdir(S("/out").c_str(), 0777);
    Jx_ZipArchive* zip = Jx_ZipArchive::Open(P("/a.zip"));
    ASSERT_NE(zip, nullptr);
    zip->SetBaseDir(P("/out"));
    EXPECT_EQ(zip->UnzipItem(0), c.code);
    EXPECT_EQ(zip->UnzipItem(1), JX_ZR_OK);
    // The caller owns the archive that Open returns.
    delete zip;
    EXPECT_FALSE(Exists(c.mustNotExist));
    EXPECT_EQ(Read("/out/good.txt"), "ok");
    // Clearing the folder keeps the good.txt of one case from satisfying the check of the next.
    std::system(("rm -rf '" + S("/out") + "'").c_str());
  }
}

TEST_F(ZipTest, EntriesSharingTheirDataAreRefused) {
  std::string zip = ZipBuild({{"one.txt", std::string(1000, 'a')}, {"two.txt", "b"}});
  // Point the second central record at the first entry's local header.
  const size_t second = zip.rfind(std::string("PK\x01\x02", 4));
  // The local header offset sits 42 bytes into a central record. Four zero bytes make it 0, where
  // the first entry begins, as there is no stub.
  zip.replace(second + 42, 4, std::string(4, '\0'));
  EXPECT_EQ(Extract(zip), 1);
  EXPECT_EQ(Read("/out/one.txt"), std::string(1000, 'a'));
  EXPECT_FALSE(Exists("/out/two.txt"));
  Jx_ZipArchive* archive = Jx_ZipArchive::Open(P("/a.zip"));
  ASSERT_NE(archive, nullptr);
  // The test does not create this folder, so unpacking the first entry has to.
  archive->SetBaseDir(P("/out2"));
  EXPECT_EQ(archive->UnzipItem(0), JX_ZR_OK);
  EXPECT_EQ(archive->UnzipItem(1), JX_ZR_CORRUPT);
  delete archive;
}

TEST_F(ZipTest, FailedEntryKeepsTheInstalledFile) {
  mkdir(S("/out").c_str(), 0777);
  std::ofstream(S("/out/keep.txt")) << "installed";
  ZipTestEntry bad{"keep.txt", "corrupt"};
  // A wrong checksum shows only once the whole body has been unpacked, so the old file must not be
  // given up before that.
  bad.crc = 7;
  EXPECT_EQ(Extract(ZipBuild({bad})), 1);
  EXPECT_EQ(Read("/out/keep.txt"), "installed");
}

TEST_F(ZipTest, StubInFrontLongCommentAndDamagedArchives) {
  // The stub tests the shifted offsets. A comment of 65535 bytes is the longest its 16-bit length
  // allows and puts the end record 65557 bytes before the end of the file, the furthest a reader
  // has to search.
  EXPECT_EQ(Extract(ZipBuild({{"s.txt", "stub"}}, std::string(300, 'M'), std::string(65535, 'c'))), 0);
  EXPECT_EQ(Read("/out/s.txt"), "stub");

  const std::string good = ZipBuild({{"t.txt", "text"}});
  // The end record is 22 bytes long here. Its last six are the central offset and the comment
  // length, so the last row swaps in the offset 0x7FFFFFFF and keeps a length of 0.
  struct {
    const char* what;
    std::string bytes;
  } broken[] = {
      {"empty", ""},
      {"no end record", good.substr(0, good.size() - 22)},
      {"not an archive", std::string(1000, 'q')},
      {"central offset past the end", good.substr(0, good.size() - 6) + std::string("\xff\xff\xff\x7f\0\0", 6)},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(Extract(b.bytes), -1);
  }
  // A truncated body: the record is readable, the data is not.
  std::string cut = ZipBuild({{"t.txt", std::string(4000, 'r') + "tail"}});
  // The first 40 bytes are the 35 of the local header with its name and 5 of the body. Counting
  // back 22 + 46 + 5 from the end keeps the end record and the central record with its name.
  std::string truncated = cut.substr(0, 40) + cut.substr(cut.size() - 22 - 46 - 5);
  EXPECT_EQ(Extract(truncated), -1);
}

TEST_F(ZipTest, TimesComeFromTheExtraBlockOrTheDosTime) {
  ZipTestEntry ut{"ut.txt", "u"};
  // After the two-byte tag comes the length 5, which covers the flag byte and the four-byte Unix
  // time added next.
  ut.extra = std::string("\x55\x54\x05\x00\x01", 5);
  ZipPut32(ut.extra, 1000000000);
  ZipTestEntry dos{"dos.txt", "d"};
  // Seconds are stored halved, so 10 stands for 20.
  dos.dosTime = (45u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 10u;  // 2025-06-15 12:30:20
  EXPECT_EQ(Extract(ZipBuild({ut, dos})), 0);
  struct stat st;
  ASSERT_EQ(stat(S("/out/ut.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  ASSERT_EQ(stat(S("/out/dos.txt").c_str(), &st), 0);
  tm local{};
  time_t t = st.st_mtime;
  // A DOS time carries no zone and is taken as local time, hence localtime_r. tm counts years from
  // 1900 and months from 0, so June 2025 is 125 and 5.
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_year, 125);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 12);
  EXPECT_EQ(local.tm_sec, 20);
}

}  // namespace
