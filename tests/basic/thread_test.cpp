#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "basic/jx_socket.h"
#include "basic/jx_thread.h"

namespace {

struct Probe {
  std::atomic<int> runs{0};
  std::string name;
  int tid = 0;
  bool sawCurrent = false;
};

unsigned RecordAndReturn(void* p) {
  auto* probe = static_cast<Probe*>(p);
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  probe->name = buf;
  probe->tid = Jx_Thread::GetCurrentThreadId();
  probe->sawCurrent = Jx_Thread::GetCurrent() != nullptr;
  probe->runs++;
  return 7;
}

unsigned SpinUntilStopped(void* p) {
  auto* probe = static_cast<Probe*>(p);
  probe->runs++;
  while (!Jx_Thread::IsCurrentStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

unsigned Ignore(void*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}

TEST(JxThread, RunsNamedAndRestarts) {
  Jx_Thread t(u"dv-ins-listen-and-more");
  Probe probe;
  ASSERT_EQ(t.CreateThread(RecordAndReturn, &probe), 0);
  EXPECT_EQ(t.Join(), 0);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.name, "dv-ins-listen-a");  // 15 bytes kept
  EXPECT_NE(probe.tid, Jx_Thread::GetCurrentThreadId());
  EXPECT_TRUE(probe.sawCurrent);
  EXPECT_EQ(t.GetExitCode(), 7u);
  EXPECT_FALSE(t.IsRunning());
  // An ended thread can be started again; the name may change.
  ASSERT_EQ(t.Start(RecordAndReturn, &probe, u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"), 0);
  EXPECT_EQ(t.StopThread(0), 0);
  EXPECT_EQ(probe.runs, 2);
  EXPECT_EQ(probe.name, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");  // cut on a character boundary
  EXPECT_EQ(Jx_Thread::GetCurrent(), nullptr);
  EXPECT_FALSE(Jx_Thread::IsCurrentStopRequested());
}

TEST(JxThread, StopRequestsAndWaits) {
  Jx_Thread t(u"dv-te");
  Probe probe;
  ASSERT_EQ(t.CreateThread(SpinUntilStopped, &probe), 0);
  while (probe.runs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.IsRunning());
  EXPECT_NE(t.GetThreadId(), 0);
  EXPECT_EQ(t.CreateThread(SpinUntilStopped, &probe), -1);  // still running
  EXPECT_EQ(t.StopThread(0), 0);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetThreadId(), 0);
  EXPECT_EQ(t.StopThread(0), 0);  // nothing left to stop

  // A routine that ignores the request outlasts a short wait.
  ASSERT_EQ(t.CreateThread(Ignore, nullptr), 0);
  EXPECT_EQ(t.StopThread(20), -1);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.StopThread(0), 0);
}

// A thread blocked in accept (or a read) ends when it is stopped.
TEST(JxThread, StopWakesABlockedSocketWait) {
  Jx_Socket listener;
  ASSERT_EQ(listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
  struct Ctx {
    Jx_Socket* listener;
    int result = 1;
    int status = 0;
  } ctx{&listener};
  Jx_Thread t(u"dv-ins");
  ASSERT_EQ(t.CreateThread(
                [](void* p) -> unsigned {
                  auto* c = static_cast<Ctx*>(p);
                  Jx_Socket client;
                  c->result = c->listener->Accept(client);
                  c->status = c->listener->GetLastError();
                  return 0;
                },
                &ctx),
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t.StopThread(0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(ctx.result, -1);
  EXPECT_EQ(ctx.status, JX_WSAEINTR);
}

// Stopping from the thread itself records the request and returns, also
// when the routine runs before CreateThread has returned to its caller
// (over many rounds that start order is bound to occur).
TEST(JxThread, StopFromInsideDoesNotDeadlock) {
  static Jx_Thread t(u"self");
  static std::atomic<int> result{99};
  for (int round = 0; round < 2000; ++round) {
    result = 99;
    ASSERT_EQ(t.CreateThread(
                  [](void*) -> unsigned {
                    result = t.StopThread(0);
                    return Jx_Thread::IsCurrentStopRequested() ? 5 : 6;
                  },
                  nullptr, 256 * 1024),  // small: the sanitizers map shadow memory per stack
              0);
    ASSERT_EQ(t.Join(), 0);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(t.GetExitCode(), 5u) << "round " << round;
  }
}

// A worker may destroy its own thread object as its last act; nothing
// touches the object's memory after that.
TEST(JxThread, RoutineMayDestroyItsOwnObject) {
  alignas(Jx_Thread) static unsigned char storage[sizeof(Jx_Thread)];
  static std::atomic<int> tid{0};
  auto* t = new (storage) Jx_Thread(u"dv-gone");
  ASSERT_EQ(t->CreateThread(
                [](void* p) -> unsigned {
                  static_cast<Jx_Thread*>(p)->~Jx_Thread();
                  std::memset(storage, 0xAB, sizeof storage);
                  tid = Jx_Thread::GetCurrentThreadId();
                  return 3;
                },
                t),
            0);
  // Wait for the system thread itself to be gone, not just the routine.
  while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string task = "/proc/self/task/" + std::to_string(tid.load());
  struct stat st;
  for (int i = 0; i < 5000 && ::stat(task.c_str(), &st) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (unsigned char byte : storage) ASSERT_EQ(byte, 0xAB);
}

}  // namespace
