// The shared file lock: recursive for its holder, seen by other processes,
// freed when its holder dies, and a mutex for the threads of one process.
#include "port/jx_port_filelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "port_test_env.h"

namespace {

JxTestHome g_home;

std::string LockPath() { return g_home.root + "/tmp/cache.db.lock"; }

// Whether another process finds the lock taken (asked without waiting).
bool HeldElsewhere() {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(LockPath().c_str(), O_RDWR);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(PortFileLock, RecursiveForItsHolderAndSeenByOtherProcesses) {
  Jx_PortFileLock lock;
  ASSERT_EQ(lock.Open(Jx_XString::FromUtf8(LockPath())), 0);
  EXPECT_FALSE(HeldElsewhere());
  {
    Jx_PortFileLockHolder outer(lock);
    // Entered again in a function of its own: the analysis takes the lock
    // for one that is not recursive.
    [&lock] {
      Jx_PortFileLockHolder inner(lock);
      EXPECT_TRUE(HeldElsewhere());
    }();
    EXPECT_TRUE(HeldElsewhere());
  }
  EXPECT_FALSE(HeldElsewhere());
}

TEST(PortFileLock, AHolderThatDiedLeavesItFree) {
  const pid_t pid = fork();
  if (pid == 0) {
    Jx_PortFileLock held;
    if (held.Open(Jx_XString::FromUtf8(LockPath())) != 0) _exit(2);
    held.Lock();
    _exit(0);  // ends without unlocking
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(HeldElsewhere());
  Jx_PortFileLock lock;
  ASSERT_EQ(lock.Open(Jx_XString::FromUtf8(LockPath())), 0);
  Jx_PortFileLockHolder hold(lock);
  EXPECT_TRUE(HeldElsewhere());
}

TEST(PortFileLock, ThreadsOfOneProcessTakeTurns) {
  Jx_PortFileLock lock;
  ASSERT_EQ(lock.Open(Jx_XString::FromUtf8(LockPath())), 0);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      Jx_PortFileLockHolder hold(lock);
      counter = counter + 1;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  // A file that cannot be made is reported.
  Jx_PortFileLock none;
  EXPECT_EQ(none.Open(Jx_XString::FromUtf8(g_home.root + "/no/such/folder/x.lock")), -1);
}

}  // namespace
