/*
 * Writes resources into copies of real ELF programs and reads them back, checking that the
 * programs still run and that failed updates leave the files as they were. The resources sit in a
 * container after the program image, and an update is begun, filled with entries and then
 * committed in one step. On top of that the tests cover string blocks, icon groups, and a program
 * that reads strings and payloads from its own file. Two tests start other processes and judge
 * them by exit code, printed text or the files they write. Scratch files go under the shared test
 * home, so names used there must not clash.
 */
#include "installer/jx_exeresource.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "installer/jx_installproc.h"
#include "installer/jx_registry.h"
#include "installer/jx_setupoptions.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_process.h"
#include "port/jx_port_rescontainer.h"
#include "port/jx_port_resource.h"
#include "port/port_test_env.h"

namespace {

namespace fs = std::filesystem;

Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

// A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A small real program to rewrite.
std::string Program(const std::string& name) {
  std::string path = g_jxTestHome.Path(name);
  // The copied program does nothing and exits with 0, so its exit code is enough to show that a
  // rewritten copy still loads and runs. Overwriting lets a name be used again.
  fs::copy_file("/bin/true", path, fs::copy_options::overwrite_existing);
  return path;
}

// The strings of block `block` of a file, entry by entry.
std::vector<std::u16string> Block(const std::string& exe, uint32_t block) {
  // A block is 16 strings in a row, each a 16-bit count of UTF-16 units followed by that many
  // units, with no terminator. A block that is absent gives an empty vector, so check the size
  // before indexing unless the block is known to exist.
  Jx_ResContainer c;
  EXPECT_EQ(c.Load(X(exe)), 0u);
  std::vector<std::u16string> out;
  const Jx_ResEntry* e = c.Find(JX_RT_STRING, block);
  if (!e) return out;
  size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    uint16_t n;
    // Copied out byte by byte because the data has no guaranteed 16-bit alignment at pos.
    std::memcpy(&n, e->data.data() + pos, 2);
    std::u16string s(n, u'\0');
    std::memcpy(s.data(), e->data.data() + pos + 2, n * 2u);
    out.push_back(s);
    // "Sales" takes 2 + 5 * 2 = 12 bytes and an empty string takes 2. After 16 strings pos must
    // equal the size of the data, which rules out trailing bytes.
    pos += 2 + n * 2u;
  }
  EXPECT_EQ(pos, e->data.size());
  return out;
}

TEST(ResourceContainer, RoundTripKeepsTheProgramRunnable) {
  const std::string exe = Program("prog");
  // An unusual mode, so that a rewritten file given default permissions would be noticed.
  chmod(exe.c_str(), 0751);
  const std::string before = Bytes(exe);
  Jx_ResContainer empty;
  // A program without a container is valid input: the load succeeds and finds no entries.
  EXPECT_EQ(empty.Load(X(exe)), 0u);
  EXPECT_TRUE(empty.Entries().empty());

  // Entries collected in the update reach the file when it is ended with false. Types and ids may
  // each be a number or a name, and the language is part of what identifies an entry.
  Jx_ResUpdate* u = JxPortBeginUpdateResource(X(exe));
  ASSERT_NE(u, nullptr);
  const std::string payload(100000, 'p');
  EXPECT_TRUE(JxPortUpdateResource(u, u"XFILES", 101u, 0, payload.data(), static_cast<uint32_t>(payload.size())));
  EXPECT_TRUE(JxPortUpdateResource(u, u"RESOURCE", u"Template", 1042, "t", 1));
  ASSERT_EQ(JxPortEndUpdateResource(u, false), 0u);

  Jx_ResContainer c;
  ASSERT_EQ(c.Load(X(exe)), 0u);
  ASSERT_NE(c.Find(u"XFILES", 101u), nullptr);
  EXPECT_EQ(c.Find(u"XFILES", 101u)->data, payload);
  EXPECT_EQ(c.Find(u"RESOURCE", u"Template", 0), nullptr) << "another language";
  EXPECT_NE(c.Find(u"RESOURCE", u"Template", 1042), nullptr);
  EXPECT_EQ(Bytes(exe).compare(0, before.size(), before), 0) << "the image is untouched";
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u) << "mode kept";
  EXPECT_EQ(RunProcessAndWait({X(exe)}, true), 0) << "the loader ignores the container";

  // Removing every entry gives back the bare image.
  u = JxPortBeginUpdateResource(X(exe));
  // Null data with size 0 removes an entry. Once the last one is gone the container itself goes
  // too, so the file is byte for byte what it was at the start.
  JxPortUpdateResource(u, u"XFILES", 101u, 0, nullptr, 0);
  JxPortUpdateResource(u, u"RESOURCE", u"Template", 1042, nullptr, 0);
  ASSERT_EQ(JxPortEndUpdateResource(u, false), 0u);
  EXPECT_EQ(Bytes(exe), before);
}

TEST(ResourceContainer, BadFilesAreRefusedAndFailedCommitsChangeNothing) {
  const std::string exe = Program("bad");
  // Gives the file a valid container first, so that the truncated and flipped rows below damage a
  // real one.
  ASSERT_EQ(addRTString(700, X(exe), u"Sales"), 1);
  const std::string good = Bytes(exe);
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"not ELF", "#!/bin/sh\necho hi\n"},
      {"truncated container", good.substr(0, good.size() - 7)},
      {"flipped byte", [&] {
         std::string b = good;
         b[b.size() - 45] ^= 1;
         return b;
       }()},
      {"empty", ""},
  };
  for (const Row& r : rows) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Load opens the file.
    std::ofstream(g_jxTestHome.Path("corrupt"), std::ios::binary) << r.bytes;
    Jx_ResContainer c;
    EXPECT_EQ(c.Load(X(g_jxTestHome.Path("corrupt"))), static_cast<uint32_t>(JX_ERROR_BAD_FORMAT)) << r.what;
    EXPECT_EQ(addRTString(700, X(g_jxTestHome.Path("corrupt")), u"x"), 0) << r.what;
    EXPECT_EQ(Bytes(g_jxTestHome.Path("corrupt")), r.bytes) << r.what;
  }

  // A commit interrupted before the new file replaces the old one.
  JxPortSetResourceCommitHookForTesting([](const char*) { return false; });
  EXPECT_EQ(addRTString(706, X(exe), u"Apps/Sales"), 0) << "a failed commit is a failure";
  // The hook is global state, so it is cleared at once; otherwise commits in later tests would
  // fail as well.
  JxPortSetResourceCommitHookForTesting(nullptr);
  EXPECT_EQ(Bytes(exe), good);
  // Counts the temporary files that a commit writes beside the program. An interrupted commit must
  // remove its own.
  size_t leftovers = 0;
  for (const auto& e : fs::directory_iterator(g_jxTestHome.root))
    leftovers += e.path().filename().string().find(".jxres-") != std::string::npos;
  EXPECT_EQ(leftovers, 0u);
}

TEST(ExeResources, StringBlocks) {
  const std::string exe = Program("uninstaller");
  ASSERT_EQ(addRTString(706, X(exe), u"Apps/Sales"), 1);
  // String id n is in block n / 16 + 1 at slot n % 16. So 706 = 44 * 16 + 2 goes to block 45, slot
  // 2, and 700 = 43 * 16 + 12 goes to block 44, slot 12.
  std::vector<std::u16string> b45 = Block(exe, 45);
  ASSERT_EQ(b45.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b45[i], i == 2 ? u"Apps/Sales" : u"") << i;

  ASSERT_EQ(addRTString(701, X(exe), u"1.0"), 1);
  ASSERT_EQ(addRTString(700, X(exe), u"Sales"), 1);
  // Replaces the "1.0" written just before. The other 15 slots of the block must survive each
  // rewrite.
  ASSERT_EQ(addRTString(701, X(exe), u""), 1);
  std::vector<std::u16string> b44 = Block(exe, 44);
  ASSERT_EQ(b44.size(), 16u);
  EXPECT_EQ(b44[12], u"Sales");
  EXPECT_EQ(b44[13], u"") << "an empty text writes length 0";
  EXPECT_EQ(Block(exe, 45)[2], u"Apps/Sales") << "other blocks kept";
  EXPECT_EQ(addRTString(700, u"/no/such/file", u"x"), 0);

  Jx_UninstallInputs in;
  in.programName = u"Sales";
  in.launcherName = u"DEFAULT_DROVANA_NAME";
  in.installLocation = u"Apps/Sales";
  in.setupKey = u"KEY";
  Jx_XString error;
  const std::string uninstaller = Program("uninstaller2");
  ASSERT_TRUE(WriteCustomStrings(X(uninstaller), in, error));
  EXPECT_EQ(Block(uninstaller, 44)[12], u"Sales");
  EXPECT_EQ(Block(uninstaller, 44)[15], u"") << "a placeholder is not written";
  EXPECT_EQ(Block(uninstaller, 44)[14], u"KEY");
  EXPECT_EQ(Block(uninstaller, 45)[2], u"Apps/Sales");
  EXPECT_FALSE(WriteCustomStrings(u"/no/such/file", in, error));
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // message begins with "* ".
  EXPECT_EQ(error.ToUtf8().rfind("* ", 0), 0u);
}

// Builds an icon file in memory: a 6-byte header, one 16-byte directory entry per image, then the
// image bytes. With three images the data starts at 6 + 48 = 54, and the sizes 10, 11 and 12 give
// offsets 54, 64 and 75. With lie set, the last entry points far beyond the end of the file.
std::string IconFile(int images, bool lie) {
  std::string ico;
  auto put16 = [&](uint16_t v) { ico.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](uint32_t v) { ico.append(reinterpret_cast<const char*>(&v), 4); };
  put16(0);
  put16(1);
  put16(static_cast<uint16_t>(images));
  uint32_t offset = 6 + 16u * images;
  for (int i = 0; i < images; ++i) {
    // Width and height are single bytes, 16, 32 and 64 for three images. A fifth image would need
    // 256, which wraps to 0.
    ico.push_back(static_cast<char>(16 << i));
    ico.push_back(static_cast<char>(16 << i));
    ico.append("\0\0", 2);
    put16(1);
    put16(32);
    put32(10u + i);
    put32(lie && i == images - 1 ? 1000000u : offset);
    offset += 10u + i;
  }
  for (int i = 0; i < images; ++i) ico += std::string(10 + i, static_cast<char>('a' + i));
  return ico;
}

TEST(ExeResources, IconImagesAndGroup) {
  const std::string exe = Program("launcher");
  {
    Jx_ResUpdate* u = JxPortBeginUpdateResource(X(exe));
    // Icon 4 lies outside the three new images and must be kept, while the old MAINICON group must
    // be replaced.
    JxPortUpdateResource(u, JX_RT_ICON, 4u, 1042, "keep", 4);
    JxPortUpdateResource(u, JX_RT_GROUP_ICON, u"MAINICON", 1042, "old", 3);
    ASSERT_EQ(JxPortEndUpdateResource(u, false), 0u);
  }
  std::ofstream(g_jxTestHome.Path("three.ico"), std::ios::binary) << IconFile(3, false);
  ASSERT_EQ(ReplaceExeIcon(X(exe), X(g_jxTestHome.Path("three.ico"))), 1);
  Jx_ResContainer c;
  ASSERT_EQ(c.Load(X(exe)), 0u);
  for (uint32_t i = 1; i <= 3; ++i) {
    const Jx_ResEntry* e = c.Find(JX_RT_ICON, i, 1042);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data, std::string(9 + i, static_cast<char>('a' + i - 1)));
  }
  EXPECT_EQ(c.Find(JX_RT_ICON, 4u, 1042)->data, "keep");
  const Jx_ResEntry* group = c.Find(JX_RT_GROUP_ICON, u"MAINICON", 1042);
  ASSERT_NE(group, nullptr);
  // A group entry is 14 bytes rather than 16, because the 4-byte file offset gives way to a 2-byte
  // image id at byte 12. The third entry's id is therefore at 6 + 28 + 12 = 46.
  ASSERT_EQ(group->data.size(), 6u + 3 * 14u);
  EXPECT_EQ(static_cast<uint8_t>(group->data[6 + 14]), 32) << "second image's width";
  EXPECT_EQ(group->data[6 + 14 * 2 + 12], 3) << "third entry names image 3";

  const std::string before = Bytes(exe);
  std::ofstream(g_jxTestHome.Path("lying.ico"), std::ios::binary) << IconFile(2, true);
  EXPECT_EQ(ReplaceExeIcon(X(exe), X(g_jxTestHome.Path("lying.ico"))), 0);
  // The first directory entry would end at byte 22, so 20 bytes cut it short.
  std::ofstream(g_jxTestHome.Path("short.ico"), std::ios::binary) << IconFile(3, false).substr(0, 20);
  EXPECT_EQ(ReplaceExeIcon(X(exe), X(g_jxTestHome.Path("short.ico"))), 0);
  EXPECT_EQ(Bytes(exe), before);
  std::ofstream(g_jxTestHome.Path("not-elf"), std::ios::binary) << "text";
  EXPECT_EQ(ReplaceExeIcon(X(g_jxTestHome.Path("not-elf")), X(g_jxTestHome.Path("three.ico"))), 1)
      << "a program that cannot be updated keeps its icon";

  // The setup's own icon: six 32-bit images, 256 down to 16 pixels.
  ASSERT_EQ(ReplaceExeIcon(X(exe), X(JxTestSourcePath("src/installer/art/DrovanaN_SetupEngine.ico"))), 1);
  ASSERT_EQ(c.Load(X(exe)), 0u);
  // Looked up again because c has been reloaded; the earlier pointer belongs to the entries of the
  // previous load.
  group = c.Find(JX_RT_GROUP_ICON, u"MAINICON", 1042);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->data.size(), 6u + 6 * 14u);
  const int widths[] = {0, 128, 48, 32, 24, 16};  // 0 stands for 256
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(group->data[6 + 14 * i]), widths[i]);
    EXPECT_EQ(static_cast<uint8_t>(group->data[6 + 14 * i + 6]), 32) << "bits per pixel";
    // The comparison starts at byte 1 because a PNG signature has a non-letter byte before the
    // name. Six images use ids 1 to 6, so the fourth now takes over the id that held "keep".
    EXPECT_EQ(c.Find(JX_RT_ICON, static_cast<uint32_t>(i + 1), 1042)->data.compare(1, 3, "PNG"), 0);
  }
}

// Run in a copy of this program that carries a container: its own strings
// and payload come from its file.
TEST(ExeResources, OwnContainer) {
  // The test plays two parts. The variable is set just for the child process, which runs this
  // branch from the packaged copy; the parent skips it and does the packaging below.
  if (getenv("JX_TEST_OWN_CONTAINER")) {
    EXPECT_EQ(JxSetupCustomString(700).ToUtf8(), "Packaged Sales");
    EXPECT_TRUE(JxSetupCustomStringIsSet(700));
    // No string 706 was written to the copy, so the built-in default comes back.
    EXPECT_EQ(JxSetupCustomString(706).ToUtf8(), "DEFAULT_INSTALL_PATH");
    const std::string out = std::string(getenv("JX_TEST_OWN_CONTAINER")) + "/payload.bin";
    EXPECT_EQ(CreateFileFromResource(101, X(out), u"XFILES"), 1);
    EXPECT_EQ(Bytes(out), "payload");
    EXPECT_EQ(CreateFileFromResource(102, X(out + "2"), u"XFILES"), 0);
    EXPECT_FALSE(fs::exists(out + "2"));
    return;
  }
  EXPECT_EQ(CreateFileFromResource(101, X(g_jxTestHome.Path("none")), u"XFILES"), 0) << "no container";
  Jx_XString self;
  ASSERT_EQ(JxPortGetExecutablePath(self), 0);
  const std::string copy = g_jxTestHome.Path("packaged_test");
  fs::copy_file(self.ToUtf8(), copy);
  ASSERT_EQ(addRTString(700, X(copy), u"Packaged Sales"), 1);
  Jx_ResUpdate* u = JxPortBeginUpdateResource(X(copy));
  JxPortUpdateResource(u, u"XFILES", 101u, 0, "payload", 7);
  ASSERT_EQ(JxPortEndUpdateResource(u, false), 0u);
  // Passes the parent's scratch directory to the child, so that the child writes payload.bin where
  // the parent looks for it.
  setenv("JX_TEST_OWN_CONTAINER", g_jxTestHome.root.c_str(), 1);
  // Without the filter the child would run the whole suite. Failed expectations in the child reach
  // the parent through the exit code.
  int code = RunProcessAndWait({X(copy), u"--gtest_filter=ExeResources.OwnContainer"}, true);
  unsetenv("JX_TEST_OWN_CONTAINER");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Bytes(g_jxTestHome.Path("payload.bin")), "payload");
}

}  // namespace

namespace {

TEST(ExeResources, ThePackagingStepOfTheBuild) {
  const char* bin = getenv("DROVANA_BINARY_DIR");
  const char* src = getenv("DROVANA_SOURCE_DIR");
  if (!bin || !src) GTEST_SKIP() << "run through ctest";
  const std::string program = std::string(bin) + "/bin/respack_fixture";
  const std::string out = g_jxTestHome.Path("fixture-payload");
  Jx_XString outText = X(out);
  // Holds a raw pointer into outText, which must therefore outlive the call.
  const char16_t* args[] = {outText.GetData()};
  char printed[256];
  EXPECT_EQ(JxPortRunForOutput(X(program).GetData(), args, 1, 30000, printed, sizeof printed), 0u);
  EXPECT_EQ(std::string(printed), "Packed Sales\n");
  // The payload packed into the fixture is its own source file, so the extracted copy must match
  // that source exactly. If the source changes, the fixture has to be packed again.
  EXPECT_EQ(Bytes(out), Bytes(std::string(src) + "/tests/installer/respack_fixture.cpp"));
}

}  // namespace
