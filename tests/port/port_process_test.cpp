#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "port/jx_port_error.h"
#include "port/jx_port_process.h"

namespace {

TEST(ProcessTest, ArgumentsReachTheProgramUnchangedAndItsExitCodeComesBack) {
  // Each word is one argument: the quote and the semicolon are not shell syntax.
  const char16_t* args[] = {u"-c", u"test \"$1\" = 'a \"b\";c' && exit 7", u"sh", u"a \"b\";c"};
  uint32_t pid = 0;
  ASSERT_EQ(JxPortCreateProcess(u"/bin/sh", args, 4, false, &pid), 0u);
  int code = -1;
  EXPECT_EQ(JxPortWaitProcess(pid, -1, &code), 0u);
  EXPECT_EQ(code, 7);
  // Not a child any more.
  EXPECT_NE(JxPortWaitProcess(pid, 0, &code), 0u);
}

TEST(ProcessTest, MissingProgramsAndBadArgumentsFail) {
  uint32_t pid = 0;
  EXPECT_EQ(JxPortCreateProcess(u"/nonexistent/program", nullptr, 0, false, &pid), JX_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(JxPortCreateProcess(u"no-such-program-on-path", nullptr, 0, false, &pid), JX_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(JxPortCreateProcess(u"", nullptr, 0, false, &pid), JX_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(JxPortCreateProcess(u"/bin/true", nullptr, 1, false, &pid), JX_ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, AProcessCanBeTestedAndEnded) {
  const char16_t* args[] = {u"30"};
  uint32_t pid = 0;
  ASSERT_EQ(JxPortCreateProcess(u"sleep", args, 1, false, &pid), 0u);
  int code = 0;
  EXPECT_EQ(JxPortWaitProcess(pid, 20, &code), JX_ERROR_TIMEOUT);
  EXPECT_EQ(JxPortOpenProcess(pid), 0u);
  EXPECT_TRUE(JxPortIsProcessActive(pid));
  EXPECT_EQ(JxPortTerminateProcess(pid), 0u);
  // Ended, not yet reaped: a zombie does not count as active.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (JxPortIsProcessActive(pid) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(JxPortIsProcessActive(pid));
  EXPECT_EQ(JxPortWaitProcess(pid, -1, &code), 0u);
  EXPECT_EQ(code, 128 + 9);
  if (geteuid() != 0) {
    EXPECT_EQ(JxPortOpenProcess(1), JX_ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(JxPortOpenProcess(0), JX_ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, OutputIsCapturedWithinItsLimitAndTime) {
  char out[8];
  const char16_t* args[] = {u"-c", u"printf 0123456789"};
  EXPECT_EQ(JxPortRunForOutput(u"/bin/sh", args, 2, 5000, out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "0123456");
  const char16_t* slow[] = {u"-c", u"exec sleep 10"};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(JxPortRunForOutput(u"/bin/sh", slow, 2, 50, out, sizeof(out)), JX_ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A program that closes its output and goes on running is still bound
  // by the time limit. (The shells exec their sleep: a sleep left behind
  // would hold the test's output open and keep its runner waiting.)
  const char16_t* quiet[] = {u"-c", u"exec >&-; exec sleep 10"};
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(JxPortRunForOutput(u"/bin/sh", quiet, 2, 200, out, sizeof(out)), JX_ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const char16_t* fail[] = {u"-c", u"exit 3"};
  EXPECT_NE(JxPortRunForOutput(u"/bin/sh", fail, 2, 5000, out, sizeof(out)), 0u);
}

// A shell that leaves a job in the background: the job holds the output
// open after the shell has ended. Each shell prints the job's id first.
TEST(ProcessTest, BackgroundJobsHoldNeitherTheCallNorOnPastItsTimeLimit) {
  struct Case {
    const char16_t* script;
    int timeoutMs;
    uint32_t result;
    bool jobEnded;  // by the call
  } cases[] = {
      // The shell runs past its limit: its job ends with it.
      {u"sleep 30 2>/dev/null & echo $!; exec sleep 30", 300, JX_ERROR_TIMEOUT, true},
      // The shell ends at once: the call returns with it, the job is left.
      {u"sleep 30 2>/dev/null & echo $!", 20000, 0u, false},
      {u"sleep 30 2>/dev/null & echo $!", -1, 0u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeoutMs));
    char out[64];
    const char16_t* args[] = {u"-c", c.script};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JxPortRunForOutput(u"/bin/sh", args, 2, c.timeoutMs, out, sizeof(out)), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const uint32_t job = static_cast<uint32_t>(std::strtoul(out, nullptr, 10));
    ASSERT_NE(job, 0u) << out;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.jobEnded && JxPortIsProcessActive(job) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(JxPortIsProcessActive(job), !c.jobEnded);
    JxPortTerminateProcess(job);
  }
}

}  // namespace
