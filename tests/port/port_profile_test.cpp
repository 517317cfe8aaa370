/*
 * Checks INI reading and writing, the INI path derived from a launcher's path, and a named lock
 * that one process at a time can hold. The INI files lie below the test home, and lookups go
 * through Read, which turns the result into UTF-8. The lock test forks a holder, waits for its
 * word through a pipe, then kills it to see the lock come free.
 */
#include "port/jx_port_profile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "port/port_test_env.h"

namespace {

Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

std::string Read(const std::string& file, const char16_t* section, const char16_t* key, int* found = nullptr) {
  Jx_XString out;
  int r = JxPortReadProfileString(X(file), section, key, u"<none>", out);
  if (found) *found = r;
  return out.ToUtf8();
}

TEST(ProfileTest, ReadsByPrivateProfileRules) {
  const std::string file = g_jxTestHome.Path("a.ini");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // first read.
  std::ofstream(file) << "orphan=before any section\r\n"
                         "[Common]\r\n"
                         "  ProgramName =  Sales App  \r\n"
                         "programname=second\r\n"
                         "; Comment=x\r\n"
                         "Quoted=\"a b\"\r\n"
                         "Empty=\r\n"
                         "noequals\r\n"
                         "Long=" + std::string(400, 'x') + "\r\n"
                         "Binary=\x01\xff\xfe\r\n"
                         "[Other]\nKey=other\n"
                         "[common]\nLate=late\n";
  // Of two equal keys the first wins, and a repeated section is not merged, so Late is not found.
  // The 400 characters of Long come back as 259.
  struct Row {
    const char16_t *section, *key;
    std::string expected;
    int found;
  } rows[] = {
      {u"common", u"PROGRAMNAME", "Sales App", 1}, {u"Common", u"Quoted", "a b", 1},
      {u"Common", u"Empty", "", 1},                {u"Common", u"orphan", "<none>", 0},
      {u"Common", u"Comment", "<none>", 0},        {u"Common", u"noequals", "<none>", 0},
      {u"Common", u"Long", std::string(259, 'x'), 1}, {u"Other", u"Key", "other", 1},
      {u"Common", u"Late", "<none>", 0},           {u"Missing", u"Key", "<none>", 0},
  };
  for (const Row& r : rows) {
    int found = -1;
    EXPECT_EQ(Read(file, r.section, r.key, &found), r.expected);
    EXPECT_EQ(found, r.found);
  }
  int found = 0;
  EXPECT_FALSE(Read(file, u"Common", u"Binary", &found).empty());
  EXPECT_EQ(found, 1) << "odd bytes are read, never a crash";
  EXPECT_EQ(Read(g_jxTestHome.Path("none.ini"), u"Common", u"Key"), "<none>");
}

TEST(ProfileTest, WritesOneSectionAndReadsItBack) {
  const std::string file = g_jxTestHome.Path("w.ini");
  ASSERT_EQ(JxPortWriteProfileSection(X(file), u"ARGUMENTS", {{u"applicationkey", u"app1"}, {u"bjson", u"s.json"}}),
            0);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "[ARGUMENTS]\r\napplicationkey=app1\r\nbjson=s.json\r\n");
  EXPECT_EQ(Read(file, u"arguments", u"BJSON"), "s.json");
  EXPECT_EQ(JxPortWriteProfileSection(u"/no/such/folder/x.ini", u"A", {}), -1);
}

TEST(ProfileTest, LauncherIniPath) {
  // An extension is cut only from the last part of the path: the dot in "a.b" stays, while ".bin"
  // gives way to ".ini".
  struct Row {
    const char *launcher, *ini;
  } rows[] = {
      {"/home/u/.local/opt/Sales/Sales", "/home/u/.local/opt/Sales/Sales.ini"},
      {"/opt/a.b/Sales.bin", "/opt/a.b/Sales.ini"},
      {"/opt/apps/Sales", "/opt/apps/Sales.ini"},
      {"C:\\Apps\\Sales\\Sales.exe", "C:/Apps/Sales/Sales.ini"},
  };
  for (const Row& r : rows) EXPECT_EQ(JxPortLauncherIniPath(X(r.launcher)).ToUtf8(), r.ini);
}

TEST(ProfileTest, OneCopyHoldsTheLockUntilItEnds) {
  // Set before the fork, so that parent and child look for the lock in the same folder.
  setenv("XDG_RUNTIME_DIR", g_jxTestHome.Path("run").c_str(), 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char ok = JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 0) >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early ends the read below instead of
  // leaving it blocked.
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 50), -1);
  // SIGKILL cannot be caught, so the child runs no release code; waitpid then makes sure it is
  // gone before the lock is tried without waiting.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  int lock = JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 0);
  EXPECT_GE(lock, 0) << "a killed holder leaves the lock free";
  JxPortReleaseSingleCopyLock(lock);
  // A release leaves nothing behind, and the lock can be taken again.
  EXPECT_FALSE(std::filesystem::exists(g_jxTestHome.Path("run/Kwendorf")));
  lock = JxPortAcquireSingleCopyLock(u"DrovanaNEngineInstaller0101010101010101", 0);
  EXPECT_GE(lock, 0);
  JxPortReleaseSingleCopyLock(lock);
  EXPECT_EQ(JxPortAcquireSingleCopyLock(u"../escape", 0), -1);
}

}  // namespace
