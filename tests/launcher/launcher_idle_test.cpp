// The message loop's idle phases and the long-quiet work, over a scripted
// queue of the headless back end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/test_heap.h"
#include "host/jx_codecachelink.h"
#include "host/jx_platformglobal.h"
#include "launcher/jx_launcherapp.h"
#include "port/jx_port_window.h"

namespace {

int g_commits = 0;

// Counts the platform object's long-quiet work (it commits the code cache).
class CountingCacheLink : public Jx_CodeCacheLink {
 public:
  int GetCodeCacheData(const Jx_XString&, Jx_Buffer&, int, int&, const Jx_XString&) override { return -1; }
  void PushCodeCache(const Jx_CacheWriteItem&) override {}
  void ThreadCodeCache() override {}
  int CheckCodeCacheFile(const Jx_XString&, int) override { return 0; }
  int ClearCodeCacheFile(const Jx_XString&, int) override { return 0; }
  int PrepareCacheData() override { return 0; }
  int CommitOnIdle() override {
    ++g_commits;
    return 0;
  }
  void SetUpdateType(int) override {}
};

// Plays a script of messages: one message each time an idle phase ends,
// then WM_QUIT. Records every idle call.
class ScriptedApp : public Jx_LauncherApp {
 public:
  std::vector<uint32_t> script;  // messages, one per completed phase
  size_t next = 0;
  std::vector<int> counts;
  int phases = 0;
  uint64_t timer = 0;

  int OnIdle(int count) override {
    counts.push_back(count);
    const int more = Jx_LauncherApp::OnIdle(count);
    if (count == 500) {
      ++phases;
      if (next < script.size()) {
        const uint32_t m = script[next++];
        JxPortPostMessage(nullptr, m, 0, 0);
        // After a mouse move only a due timer wakes the loop.
        if (m == JX_WM_MOUSEMOVE) timer = JxPortSetTimer(nullptr, 0, 10, nullptr);
      } else {
        if (timer) JxPortKillTimer(nullptr, timer);
        timer = 0;
        JxPortPostQuitMessage(7);
      }
    }
    return more;
  }
};

class LauncherIdleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { JxPortWndSetBackend(JX_PORT_WND_HEADLESS); }
  void SetUp() override {
    g_commits = 0;
    Jx_LauncherApp::s_nIdlePeriod = 0;
    pg = new Jx_PlatformGlobal;
    pg->SetCacheManager(nullptr, new CountingCacheLink);
    app.SetPlatformGlobal(pg);
  }
  Jx_PlatformGlobal* pg = nullptr;
  ScriptedApp app;
};

TEST_F(LauncherIdleTest, OnePhaseCallsIdleForCountsZeroTo500) {
  EXPECT_EQ(app.Run(), 7);
  ASSERT_EQ(app.counts.size(), 501u);
  for (int i = 0; i <= 500; ++i) ASSERT_EQ(app.counts[i], i);
  EXPECT_EQ(Jx_LauncherApp::s_nIdlePeriod, 1);
}

TEST_F(LauncherIdleTest, LongQuietWorkRunsOnThe2001stPhase) {
  struct Case {
    const char* name;
    std::vector<uint32_t> script;
    int commits;
  };
  const uint32_t key = JX_WM_KEYDOWN, tick = JX_WM_TIMER, move = JX_WM_MOUSEMOVE;
  std::vector<Case> cases;
  // Timer ticks start new phases without resetting the count.
  cases.push_back({"2000 timer ticks", std::vector<uint32_t>(2000, tick), 1});
  cases.push_back({"1999 timer ticks", std::vector<uint32_t>(1999, tick), 0});
  // A key press resets it: 2001 phases more are needed.
  std::vector<uint32_t> withKey(2000, tick);
  withKey[1000] = key;
  cases.push_back({"key press midway", withKey, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_commits = 0;
    Jx_LauncherApp::s_nIdlePeriod = 0;
    app.script = c.script;
    app.next = 0;
    app.phases = 0;
    app.counts.clear();
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(app.phases, static_cast<int>(c.script.size()) + 1);
    EXPECT_EQ(g_commits, c.commits);
  }
  // A mouse move after an ended phase starts none: the next phase comes
  // with the timer that follows it.
  app.script = {move};
  app.next = 0;
  app.phases = 0;
  app.counts.clear();
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(app.phases, 2);
  EXPECT_EQ(app.counts.size(), 1002u);
}

// The memory goes back once per quiet spell: after the first quiet spell,
// not again while only timers come, again after a key press and another
// spell.
class QuietApp : public Jx_LauncherApp {
 public:
  int phases = 0;
  int gives = 0;
  int givesBeforeKey = -1;
  uint64_t timer = 0;

  void GiveBackMemory() override {
    ++gives;
    Jx_LauncherApp::GiveBackMemory();
  }
  int OnIdle(int count) override {
    const int more = Jx_LauncherApp::OnIdle(count);
    if (count != 500) return more;
    switch (++phases) {
      case 2:  // the quiet tick's phase: a timer that is no activity
        timer = JxPortSetTimer(nullptr, 0, 100, nullptr);
        break;
      case 3:
        JxPortKillTimer(nullptr, timer);
        givesBeforeKey = gives;
        JxPortPostMessage(nullptr, JX_WM_KEYDOWN, 0, 0);
        break;
      case 5:
        JxPortPostQuitMessage(3);
        break;
      default:  // 1 and 4: quiet
        break;
    }
    return more;
  }
};

TEST_F(LauncherIdleTest, FreedMemoryGoesBackOncePerQuietSpell) {
  QuietApp quiet;
  quiet.SetPlatformGlobal(pg);
  quiet.SetGiveBackAfter(20);
  EXPECT_EQ(quiet.Run(), 3);
  EXPECT_EQ(quiet.phases, 5);
  EXPECT_EQ(quiet.givesBeforeKey, 1);
  EXPECT_EQ(quiet.gives, 2);
}

// The process's anonymous memory (heaps, stacks, pixel buffers), in KB.
long AnonymousKb() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  long kb = -1;
  if (!f) return kb;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Anonymous: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// A worker thread frees a large block, then 4 MB of small ones: its heap
// gives the 4 MB back at once, though a freed large block would by default
// have raised the allocator's trim threshold past them for good.
TEST(LauncherHeap, AWorkersFreedHeapGoesBack) {
#ifdef JX_TEST_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's own allocator decides the memory";
#endif
  JxKeepHeapTopsSmall();
  const long before = AnonymousKb();
  ASSERT_GT(before, 0);
  std::thread([] {
    constexpr size_t kLarge = 16 << 20;
    void* large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, kLarge);
    std::free(large);
    std::vector<void*> blocks(1024);
    for (void*& b : blocks) {
      b = std::malloc(4000);
      ASSERT_NE(b, nullptr);
      std::memset(b, 1, 4000);
    }
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
  }).join();
  EXPECT_LT(AnonymousKb() - before, 1024);
}

}  // namespace
