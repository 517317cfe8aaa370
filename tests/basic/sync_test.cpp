// Locks, events, queues and the window-message parameter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_queue.h"
#include "basic/jx_wndmsgparam.h"

namespace {

std::atomic<int> g_destroyed{0};

class Item : public Jx_Object {
 public:
  explicit Item(int v) : value(v) {}
  ~Item() override { g_destroyed.fetch_add(1); }
  int value;
};

TEST(LockTest, MutexIsRecursiveAndSafeToDestroyTwice) {
  Jx_ThreadMutex m;
  EXPECT_TRUE(m.IsInitialized());
  {
    Jx_AutoLock outer(m);
    // The owner may enter again (in a function of its own: the analysis
    // takes the mutex for one that is not recursive).
    [&m] {
      Jx_AutoLock inner(&m);
      [&m] {
        const bool again = m.TryLock();
        EXPECT_TRUE(again);
        if (again) m.Unlock();
      }();
    }();
    m.AssertHeld();  // still the holder after the inner entries left
  }
  std::thread other([&m] {
    const bool taken = m.TryLock();
    EXPECT_TRUE(taken);
    if (taken) m.Unlock();
  });
  other.join();
  m.Destroy();
  EXPECT_FALSE(m.IsInitialized());
  m.Lock();  // a destroyed mutex does nothing
  m.Unlock();
  Jx_AutoLock none(static_cast<Jx_ThreadMutex*>(nullptr));
}

// The holder is known again after a condition wait, which leaves the mutex
// while it sleeps (AssertHeld stops the program otherwise).
TEST(LockTest, PlainMutexHolderAfterAWait) {
  Jx_Mutex mu;
  std::condition_variable cv;
  std::atomic<bool> ready{false};
  std::thread other([&] {
    Jx_MutexLock hold(mu);
    mu.AssertHeld();
    ready = true;
    cv.notify_all();
  });
  {
    Jx_MutexLock hold(mu);
    while (!ready) hold.Wait(cv);
    mu.AssertHeld();
  }
  other.join();
}

TEST(LockTest, SpinLockWordExcludes) {
  int32_t word = 0;
  int64_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i) {
        Jx_SpinLock guard(&word);
        ++total;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(total, 200000);
  EXPECT_EQ(word, 0);
}

// Threads that find the light mutex held sleep until it is let go, and
// every holder is alone: a long hold with waiters queued behind it, then
// four threads taking it in turns.
TEST(LockTest, LightMutexExcludesAndWakesItsWaiters) {
  Jx_LightMutex mu;
  int64_t total = 0;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  mu.Lock();
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      ++started;
      for (int i = 0; i < 50000; ++i) {
        Jx_LightLock guard(mu);
        ++total;
      }
    });
  while (started < 4) std::this_thread::yield();
  total = -1;  // still held: no thread has counted yet
  mu.Unlock();
  for (auto& th : threads) th.join();
  EXPECT_EQ(total, 199999);
}

TEST(EventTest, AutoAndManualReset) {
  Jx_SingleEvent autoEvent;
  ASSERT_TRUE(autoEvent.Create(false, true));
  EXPECT_EQ(autoEvent.Wait(0), JX_WAIT_OBJECT_0);
  EXPECT_EQ(autoEvent.Wait(10), JX_WAIT_TIMEOUT);  // reset by the first wait

  Jx_SingleEvent manual;
  ASSERT_TRUE(manual.Create(true, false));
  EXPECT_EQ(manual.Wait(0), JX_WAIT_TIMEOUT);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), JX_WAIT_OBJECT_0);
  EXPECT_EQ(manual.Wait(0), JX_WAIT_OBJECT_0);  // stays signalled
  manual.Reset();
  EXPECT_EQ(manual.Wait(0), JX_WAIT_TIMEOUT);

  Jx_SingleEvent none;
  EXPECT_EQ(none.Wait(0), JX_WAIT_FAILED);
  EXPECT_EQ(none.Set(), 0);
  none.Close();
}

TEST(EventTest, WakesAWaiterOnAnotherThreadAndTimesOut) {
  Jx_SingleEvent e;
  ASSERT_TRUE(e.Create());
  std::atomic<uint32_t> result{99};
  std::thread waiter([&] { result = e.Wait(JX_INFINITE); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  e.Set();
  waiter.join();
  EXPECT_EQ(result.load(), JX_WAIT_OBJECT_0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e.Wait(50), JX_WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST(QueueTest, OrderEmptyPopAndRemoveAll) {
  g_destroyed = 0;
  Jx_QueueT<Item> q;
  Item* out = reinterpret_cast<Item*>(0x1);
  EXPECT_EQ(q.Pop(&out), -1);
  EXPECT_EQ(out, reinterpret_cast<Item*>(0x1));  // untouched
  Item* a = new Item(1);
  Item* b = new Item(2);
  q.Push(a);
  q.Push(b);
  EXPECT_EQ(q.Pop(&out), 0);
  EXPECT_EQ(out, a);
  EXPECT_EQ(q.Pop(&out), 0);
  EXPECT_EQ(out, b);
  EXPECT_EQ(q.Pop(&out), -1);
  EXPECT_EQ(q.Count(), 0);
  // The tail is stale but the count tells emptiness: a push after draining
  // starts a new chain.
  q.Push(a);
  EXPECT_EQ(q.Pop(&out), 0);
  EXPECT_EQ(out, a);
  delete a;
  delete b;

  g_destroyed = 0;
  q.Push(new Item(1));
  q.Push(nullptr);
  q.Push(new Item(3));
  q.Push(new Item(4));
  q.RemoveAll();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(g_destroyed.load(), 3);
}

TEST(QueueTest, AttachEmptiesFirst) {
  g_destroyed = 0;
  Jx_QueueT<Item> q;
  q.Push(new Item(0));
  auto* n2 = new Jx_QueueNodeT<Item>{new Item(2), nullptr};
  auto* n1 = new Jx_QueueNodeT<Item>{new Item(1), n2};
  q.Attach(n1, n2, 2);
  EXPECT_EQ(g_destroyed.load(), 1);
  Item* out = nullptr;
  ASSERT_EQ(q.Pop(&out), 0);
  EXPECT_EQ(out->value, 1);
  delete out;
  EXPECT_EQ(q.Count(), 1);
  // The queue's destructor deletes what is left.
}

// Several producers, one consumer: every object arrives once, each
// producer's objects in their order.
TEST(QueueTest, LockedQueueAcrossThreads) {
  g_destroyed = 0;
  Jx_LockedQueueT<Item> q;
  constexpr int kProducers = 4;
  constexpr int kEach = 5000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&q, p] {
      for (int i = 0; i < kEach; ++i) ASSERT_EQ(q.Push(new Item(p * kEach + i)), 0);
    });
  std::vector<int> last(kProducers, -1);
  int received = 0;
  while (received < kProducers * kEach) {
    Item* item = nullptr;
    if (q.Pop(&item) != 0) {
      std::this_thread::yield();
      continue;
    }
    const int producer = item->value / kEach;
    EXPECT_GT(item->value, last[producer]);
    last[producer] = item->value;
    delete item;
    ++received;
  }
  for (auto& th : producers) th.join();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(g_destroyed.load(), kProducers * kEach);
}

TEST(WndMsgParamTest, ClearReleasesByKind) {
  g_destroyed = 0;
  Jx_XString text(u"payload");
  Jx_Buffer bytes("abc", 3);
  Item* obj = new Item(1);
  Jx_Object::AddRef(obj);
  {
    Jx_WndMsgParam s, b, o, v;
    s.SetString(text);
    b.SetBuffer(bytes);
    o.SetObject(obj);
    v.SetValue(42);
    EXPECT_EQ(text.GetHeap()->GetRefCount(), 2);
    EXPECT_EQ(Jx_Object::GetRefCount(obj), 2);
    Jx_WndMsgParam copy = s;
    EXPECT_EQ(text.GetHeap()->GetRefCount(), 3);
    Jx_WndMsgParam& same = copy;
    copy = same;  // assigning to itself keeps the reference
    EXPECT_EQ(text.GetHeap()->GetRefCount(), 3);
    copy = o;
    EXPECT_EQ(text.GetHeap()->GetRefCount(), 2);
    EXPECT_EQ(copy.GetObject(), obj);
    EXPECT_EQ(copy.GetString().HasBlock(), false);
    EXPECT_EQ(s.GetString(), u"payload");
    EXPECT_EQ(b.GetBuffer().GetLength(), 3);
    v.Clear();
    EXPECT_EQ(v.m_nKind, JX_WMP_EMPTY);
    EXPECT_EQ(v.m_pValue, nullptr);
  }
  EXPECT_EQ(text.GetHeap()->GetRefCount(), 1);
  EXPECT_EQ(bytes.GetHeap()->GetRefCount(), 1);
  EXPECT_EQ(Jx_Object::GetRefCount(obj), 1);
  Jx_Object::Release(obj);
  EXPECT_EQ(g_destroyed.load(), 1);
}

// A string handed over in a parameter outlives the caller's own handle and
// is freed with the last parameter, on whichever thread holds it.
TEST(WndMsgParamTest, CarriesAStringToAnotherThread) {
  Jx_WndMsgParam p;
  {
    Jx_XString local(u"handed over");
    p.SetString(local);
  }
  Jx_XString seen;
  std::thread handler([&seen](Jx_WndMsgParam mine) { seen = mine.GetString(); }, p);
  handler.join();
  p.Clear();
  EXPECT_EQ(seen, u"handed over");
  EXPECT_EQ(seen.GetHeap()->GetRefCount(), 1);
}

TEST(WndMsgParamTest, TargetBaseClearsAndReturnsZero) {
  g_destroyed = 0;
  Jx_WndMsgTarget* target = new Jx_WndMsgTarget;
  Jx_Object::AddRef(target);
  Jx_WndMsgParam p1;
  p1.SetObject(new Item(3));
  Jx_WndMsgParam p2;
  p2.SetValue(5);
  EXPECT_EQ(target->WindowMessageProc(2048, p1, p2), 0);
  p1.Clear();
  EXPECT_EQ(g_destroyed.load(), 1);
  Jx_Object::Release(target);
}

}  // namespace
