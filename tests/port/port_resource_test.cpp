/*
 * Checks that strings and data blocks registered in tables are found by number, and that version
 * numbers and version texts are read from binaries on disk. The program is its own sample: the two
 * version strings declared below are built into it and read back through /proc/self/exe. Malformed
 * samples are written under the private temp folder of the test home, two of them made from this
 * same executable, and must give an error with nothing found.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_error.h"
#include "port/jx_port_resource.h"
#include "port/port_test_env.h"

namespace {

const Jx_PortStringEntry kStrings[] = {{101, u"Loading..."}, {102, u"0123456789"}};
const uint8_t kBytes[] = {1, 2, 3};
const Jx_PortDataEntry kData[] = {{10, 7, kBytes, sizeof(kBytes)}};

JX_PORT_DECLARE_VERSION_STRING(g_testMimeTypes, "040904E4", "MIMEType", "a/x|b/y");
JX_PORT_DECLARE_VERSION_STRING(g_testDescription, "040904E4", "FileDescription", "t\xc3\xa9st");

TEST(ResourceTest, StringsAndDataOfTheMainProgram) {
  // The address of kStrings doubles as the key of the module: JxPortModuleOf takes it below, while
  // a null module reaches the same tables.
  JxPortRegisterResources(&kStrings, kStrings, 2, kData, 1);
  char16_t buffer[6];
  // Room for six units means five characters and the terminator, so "Loading..." is cut to "Loadi"
  // and the result counts 5, without the terminator.
  EXPECT_EQ(JxPortLoadString(nullptr, 101, buffer, 6), 5);
  EXPECT_EQ(std::u16string(buffer), u"Loadi");
  char16_t big[32];
  EXPECT_EQ(JxPortLoadString(JxPortModuleOf(&kStrings), 102, big, 32), 10);
  EXPECT_EQ(JxPortLoadString(nullptr, 999, big, 32), 0);
  EXPECT_EQ(JxPortLoadString(nullptr, 101, big, 0), 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(JxPortFindResource(nullptr, 10, 7, &data, &size));
  EXPECT_EQ(size, 3u);
  // Compares addresses, not contents: the lookup hands out the registered array itself, so a
  // registered block must outlive its users.
  EXPECT_EQ(data, kBytes);
  EXPECT_FALSE(JxPortFindResource(nullptr, 11, 7, &data, &size));
  Jx_XString file;
  ASSERT_EQ(JxPortGetModuleFileName(nullptr, file), 0u);
  EXPECT_NE(file.ToUtf8().find("port_resource_test"), std::string::npos);
}

TEST(ResourceTest, FileVersionsAreReadFromDisk) {
  bool found = false;
  uint32_t ms = 0, ls = 0;
  ASSERT_EQ(JxPortReadFileVersion(u"/proc/self/exe", &found, &ms, &ls), 0u);
  ASSERT_TRUE(found);
  EXPECT_GT(ms, 0u) << "the runtime's own version";

  const std::string text = g_jxTestHome.Path("tmp/plain.txt");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(text) << "not a binary";
  EXPECT_EQ(JxPortReadFileVersion(Jx_XString::FromUtf8(text).GetData(), &found, &ms, &ls), JX_ERROR_BAD_FORMAT);
  // A binary cut short after its header: every offset is checked.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string head(256, '\0');
  self.read(head.data(), 256);
  const std::string cut = g_jxTestHome.Path("tmp/cut.so");
  std::ofstream(cut, std::ios::binary) << head;
  EXPECT_EQ(JxPortReadFileVersion(Jx_XString::FromUtf8(cut).GetData(), &found, &ms, &ls), JX_ERROR_BAD_FORMAT);
  // The first read set found to true, so a failing call has to clear it.
  EXPECT_FALSE(found);
  EXPECT_EQ(JxPortReadFileVersion(u"/nonexistent", &found, &ms, &ls), JX_ERROR_FILE_NOT_FOUND);
}

TEST(ResourceTest, VersionTextsAreReadFromDisk) {
  struct Case {
    const char* language;
    const char* name;
    bool found;
    std::u16string text;
  } cases[] = {
      {"040904E4", "MIMEType", true, u"a/x|b/y"},
      {"040904E4", "FileDescription", true, u"t\u00e9st"},
      {"04090000", "MIMEType", false, u""},
      {"040904E4", "ProductName", false, u""},
  };
  for (const Case& c : cases) {
    Jx_XString text;
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // case. A missing text is no error: the call still returns 0, with an empty text.
    bool found = !c.found;
    EXPECT_EQ(JxPortReadFileVersionString(u"/proc/self/exe", c.language, c.name, text, &found), 0u) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(std::u16string(text.View()), c.text) << c.name;
  }
  // A record that lost its mark is malformed, not skipped.
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(self)), {});
  // The length is given because the mark holds a zero byte: 4 + 8 + 1 + 8 = 21. Without it the
  // string would end after "JXVS040904E4".
  const std::string mark("JXVS040904E4\0MIMEType", 21);
  ASSERT_NE(bytes.find(mark), std::string::npos);
  // Changes every match, since the literal above can itself be stored in the executable as a
  // further copy.
  for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) bytes[at] = 'X';
  const std::string broken = g_jxTestHome.Path("tmp/broken.so");
  std::ofstream(broken, std::ios::binary) << bytes;
  Jx_XString text;
  bool found = true;
  EXPECT_EQ(JxPortReadFileVersionString(Jx_XString::FromUtf8(broken).GetData(), "040904E4", "MIMEType", text, &found),
            JX_ERROR_BAD_FORMAT);
  EXPECT_FALSE(found);
}

TEST(ResourceTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = g_jxTestHome.Path("tmp/libpipe.so");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Jx_XString path = Jx_XString::FromUtf8(fifo);
  // Runs on its own thread, so that an open that blocks on the pipe cannot hang the test itself.
  auto read = std::async(std::launch::async, [&path] {
    bool found = false;
    uint32_t ms = 0, ls = 0;
    return JxPortReadFileVersion(path.GetData(), &found, &ms, &ls);
  });
  if (read.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    // Let the blocked reader go, so that the test ends.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // The future of std::async waits for its thread when destroyed, so returning from FAIL with
    // the reader still blocked would never end. A non-blocking open for writing succeeds only
    // while a reader is there, hence the check.
    if (fd >= 0) close(fd);
    FAIL() << "reading the version of a named pipe waited for a writer";
  }
  EXPECT_EQ(read.get(), JX_ERROR_ACCESS_DENIED);
}

}  // namespace
