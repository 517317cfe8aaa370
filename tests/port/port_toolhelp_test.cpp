/*
 * Takes snapshots of the running processes and of the modules mapped into a process, then walks
 * them with a First call and repeated Next calls that fill one record until they return false. The
 * tests look for their own program in the lists, as its ids, name and thread count are known here.
 * The caller sets dwSize before a walk and closes the snapshot after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_xstring.h"
#include "port/jx_port_error.h"
#include "port/jx_port_toolhelp.h"

namespace {

std::string Utf8(const char16_t* s) { return Jx_XString(s).ToUtf8(); }

TEST(ToolhelpTest, TheProcessListHoldsThisProgramByItsFileName) {
  JX_HSNAPSHOT snap = JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snap, nullptr);
  JX_PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (bool ok = JxProcess32First(snap, &entry); ok; ok = JxProcess32Next(snap, &entry)) {
    if (entry.th32ProcessID != static_cast<uint32_t>(getpid())) continue;
    found = true;
    // The name has 18 characters, more than the 15 Linux keeps as a process's short name, so a
    // name cut to that length would fail here.
    EXPECT_EQ(Utf8(entry.szExeFile), "port_toolhelp_test");
    EXPECT_EQ(entry.th32ParentProcessID, static_cast<uint32_t>(getppid()));
    EXPECT_GE(entry.cntThreads, 1u);
  }
  EXPECT_TRUE(found);
  // The walk also returns false on failure; this error code is what tells a normal end of the
  // list.
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_NO_MORE_FILES);
  // A record that is too small is refused.
  entry.dwSize = 8;
  EXPECT_FALSE(JxProcess32First(snap, &entry));
  EXPECT_TRUE(JxCloseToolhelp32Snapshot(snap));
  EXPECT_FALSE(JxCloseToolhelp32Snapshot(nullptr));
}

TEST(ToolhelpTest, TheThreadCountIsThatOfTheProcess) {
  // Three threads parked until the snapshot is taken: four in all.
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      std::unique_lock<std::mutex> hold(lock);
      cv.wait(hold, [&] { return release; });
    });
  // No thread can finish before release is set, so all three exist now, even one that has not
  // reached its wait yet.
  JX_HSNAPSHOT snap = JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPPROCESS, 0);
  {
    std::lock_guard<std::mutex> hold(lock);
    release = true;
  }
  cv.notify_all();
  // Joined before the snapshot is asserted: leaving the test with joinable threads would terminate
  // the program.
  for (std::thread& t : threads) t.join();
  ASSERT_NE(snap, nullptr);
  JX_PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  uint32_t count = 0;
  for (bool ok = JxProcess32First(snap, &entry); ok; ok = JxProcess32Next(snap, &entry))
    if (entry.th32ProcessID == static_cast<uint32_t>(getpid())) count = entry.cntThreads;
  JxCloseToolhelp32Snapshot(snap);
  EXPECT_EQ(count, 4u);
}

TEST(ToolhelpTest, TheModuleListHoldsEachMappedFileOnce) {
  JX_HSNAPSHOT snap = JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPMODULE, 0);
  ASSERT_NE(snap, nullptr);
  JX_MODULEENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  // Counters, not flags: a library is usually mapped in several pieces, and listing each piece
  // would give more than 1.
  int self = 0, libc = 0;
  for (bool ok = JxModule32First(snap, &entry); ok; ok = JxModule32Next(snap, &entry)) {
    std::string name = Utf8(entry.szModule);
    if (name == "port_toolhelp_test") ++self;
    // Searching backwards from position 0 is a prefix test: "libc.so.6" matches, "libcrypto.so.3"
    // does not.
    if (name.rfind("libc.so", 0) == 0) {
      ++libc;
      EXPECT_EQ(Utf8(entry.szExePath).front(), '/');
      EXPECT_GT(entry.modBaseSize, 0u);
    }
    EXPECT_EQ(entry.th32ProcessID, static_cast<uint32_t>(getpid()));
  }
  EXPECT_EQ(self, 1);
  EXPECT_EQ(libc, 1);
  JxCloseToolhelp32Snapshot(snap);
}

TEST(ToolhelpTest, FailuresSayWhy) {
  // The id lies above the highest process id Linux can give out, so no such process exists.
  EXPECT_EQ(JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPMODULE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(JxCreateToolhelp32Snapshot(0, 0), nullptr);
  // A deadline that has already passed ends the read at once.
  EXPECT_EQ(JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPMODULE, 0, 0), nullptr);
  EXPECT_EQ(JxPortGetLastError(), JX_ERROR_TIMEOUT);
}

}  // namespace
