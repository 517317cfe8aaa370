// Counted objects, the handle generator, handle maps and the string map.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "basic/jx_handlemap.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"

namespace {

// Counts Probe destructor runs across the tests here, which set it to 0 before relying on it. It
// is atomic because the threaded test deletes probes on several threads.
std::atomic<int> g_deleted{0};

class Probe : public Jx_Object {
 public:
  explicit Probe(int v = 0) : value(v) {}
  ~Probe() override { g_deleted.fetch_add(1); }
  int value;
};

TEST(ObjectPtrTest, CountsAndDeletesAtZero) {
  g_deleted = 0;
  Probe* raw = new Probe(1);
  ASSERT_NE(raw, nullptr);
  // A new object has no references, so the first holder brings the count to 1 and the last release
  // deletes it.
  EXPECT_EQ(Jx_Object::GetRefCount(raw), 0);
  Jx_ObjectPtrT<Probe> a(raw);
  EXPECT_EQ(Jx_Object::GetRefCount(raw), 1);
  {
    Jx_ObjectPtrT<Probe> b = a;
    EXPECT_EQ(Jx_Object::GetRefCount(raw), 2);
    // Taking the same object again must balance its add and release: the count stays 2, not 3 or
    // 1.
    b = raw;  // the object it holds: unchanged
    EXPECT_EQ(Jx_Object::GetRefCount(raw), 2);
  }
  EXPECT_EQ(Jx_Object::GetRefCount(raw), 1);
  // b has left its scope, so this drops the last reference and deletes the probe. raw dangles from
  // here on and must not be read.
  a = nullptr;
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(g_deleted.load(), 1);

  Jx_ObjectPtrT<Probe> c(new Probe(2));
  c.Release();
  EXPECT_EQ(c.Get(), nullptr);
  EXPECT_EQ(g_deleted.load(), 2);
}

// The table fits squaring modulo the prime p = 4294967291, with the result r replaced by p - r for
// x above p / 2. 65536 squared is 2^32, which leaves 5. 2147483645 is the last input squared
// plainly and 2147483646 the first mirrored. As p leaves 3 when divided by 4, the mirrored values
// are exactly the ones squares miss, so no two inputs collide.
TEST(HandleSequenceTest, PermutationValues) {
  struct Case {
    uint32_t x;
    uint32_t p;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {2, 4},
      {65536, 5},                            // 2^32 mod p
      {2147483645, 2147483645ull * 2147483645ull % 4294967291ull},
      {2147483646, 3221225468u},             // p minus the inverse of 4
      {4294967290u, 4294967290u},            // p - 1: r = 1, mirrored
      {4294967291u, 4294967291u},            // from p up: unchanged
      {0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x5BF03635u, 32616105u},
      {123456789u, 2554815075u},
      {3000000000u, 2902188636u},
  };
  for (const Case& c : cases) EXPECT_EQ(Jx_HandleSequence::Permute(c.x), c.p) << c.x;
}

TEST(HandleSequenceTest, SeedingAndNext) {
  Jx_HandleSequence s(1);
  EXPECT_EQ(s.m_nIndex, 4127001161u);  // P(P(1) + 0x682F0161)
  Jx_HandleSequence zero(0);
  // Both fields are overwritten so that the result depends on known state and not on seeding. P(0)
  // is 0 and the offset adds nothing, which leaves P(0x5BF03635), the 32616105 of the table above.
  zero.m_nIndex = 0;
  zero.m_nOffset = 0;
  EXPECT_EQ(zero.Next(), 32616105u);  // P(P(0) ^ 0x5BF03635)
  EXPECT_EQ(zero.m_nIndex, 1u);

  Jx_HandleSequence a(12345);
  Jx_HandleSequence b(12345);
  EXPECT_EQ(a.m_nIndex, b.m_nIndex);
  EXPECT_NE(a.m_nOffset, b.m_nOffset);  // the seed counter differs
  std::set<uint32_t> seen;
  bool differs = false;
  for (int i = 0; i < 100000; ++i) {
    uint32_t va = a.Next();
    // The |= evaluates b.Next() on each pass, which keeps both sequences in step; a
    // short-circuiting || would stop drawing from b after the first difference.
    differs |= va != b.Next();
    // insert reports false for a repeat. Among 100000 random 32-bit values about one repeat would
    // be expected, so this checks for a permutation and not merely for scattered values.
    EXPECT_TRUE(seen.insert(va).second) << i;
  }
  EXPECT_TRUE(differs);
}

TEST(HandleMapTest, BucketsGrowAndShrink) {
  Jx_HandleMapT<int*> map;
  int values[12];
  EXPECT_EQ(map.GetBucketCount(), 5);
  EXPECT_EQ(map.FromHandle(1), nullptr);  // no bucket array yet
  // Bucket counts after insertions 1 to 12. The array grows when the entries would outnumber the
  // buckets, from n to 2n + 1: the 6th entry takes 5 to 11, the 12th takes 11 to 23.
  const int expected[] = {5, 5, 5, 5, 5, 11, 11, 11, 11, 11, 11, 23};
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(map.SetHandle(100 + i, &values[i]), 1);
    EXPECT_EQ(map.GetBucketCount(), expected[i]) << "after insertion " << i + 1;
  }
  for (int i = 0; i < 12; ++i) EXPECT_EQ(map.FromHandle(100 + i), &values[i]);
  // A 64-bit key with the same low 32 bits is a different key.
  EXPECT_EQ(map.FromHandle((uint64_t{1} << 32) | 100), nullptr);
  // An existing key keeps its entry and takes the new value.
  map.SetHandle(100, &values[5]);
  EXPECT_EQ(map.GetCount(), 12);
  EXPECT_EQ(map.FromHandle(100), &values[5]);
  // Removes keys 111 down to 105, which leaves five entries. The limit is an integer division, 23
  // / 4 = 5, and 5 is not below 5, so the array keeps its size.
  for (int i = 11; i >= 5; --i) EXPECT_TRUE(map.RemoveHandle(100 + i));
  EXPECT_FALSE(map.RemoveHandle(999));
  EXPECT_EQ(map.GetBucketCount(), 23);  // 5 entries: not below 23 / 4
  EXPECT_TRUE(map.RemoveHandle(104));
  EXPECT_EQ(map.GetBucketCount(), 5);  // 4 entries: rebuilt to max(4, 5)
  map.RemoveAll();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetBucketCount(), 5);
  int stay = 7;
  map.SetHandle(1, &stay);
  EXPECT_EQ(stay, 7);  // values are never touched
}

TEST(HandleMapTest, SixEntriesThenDownToOne) {
  Jx_ElementHandleMapT<void*> map;
  // Null is a valid stored value, so a null from FromHandle would not prove a key absent; the
  // check at the end uses Contains instead.
  for (int i = 1; i <= 6; ++i) map.SetHandle(i, nullptr);
  EXPECT_EQ(map.GetBucketCount(), 11);
  for (int i = 6; i >= 3; --i) map.RemoveHandle(i);
  EXPECT_EQ(map.GetBucketCount(), 11);  // two entries: not below 11 / 4
  map.RemoveHandle(2);
  EXPECT_EQ(map.GetBucketCount(), 5);
  EXPECT_TRUE(map.Contains(1));
}

TEST(HandleMapTest, ObjectMapsHoldOneReferencePerEntry) {
  g_deleted = 0;
  {
    Jx_ObjectHandleMapT<Probe> map;
    Probe* p = new Probe(5);
    const uint64_t h = map.CreateHandleValue();
    map.SetHandle(h, p);
    EXPECT_EQ(Jx_Object::GetRefCount(p), 1);
    EXPECT_EQ(map.FromHandle(h)->value, 5);
    // The map holds the one reference here. Releasing the old value before referencing the new one
    // would pass through 0 and delete the object being stored.
    map.SetHandle(h, p);  // same object again: still one reference
    EXPECT_EQ(Jx_Object::GetRefCount(p), 1);
    map.SetHandle(h + 1, new Probe(6));
    map.RemoveHandle(h);
    EXPECT_EQ(g_deleted.load(), 1);
  }
  EXPECT_EQ(g_deleted.load(), 2);  // the destructor empties the map

  g_deleted = 0;
  Jx_ObjectHashMapT<int32_t, Probe> sessions;
  sessions.SetAt(7, new Probe(7));
  Jx_ObjectPtrT<Probe> held = sessions.Find(7);
  EXPECT_EQ(held->value, 7);
  EXPECT_EQ(Jx_Object::GetRefCount(held), 2);
  // held still owns the first probe, so replacing it in the map deletes nothing until held lets
  // go.
  sessions.SetAt(7, new Probe(8));  // replaces: the old one loses the map's reference
  EXPECT_EQ(g_deleted.load(), 0);
  held.Release();
  EXPECT_EQ(g_deleted.load(), 1);
  sessions.RemoveAll();
  EXPECT_EQ(g_deleted.load(), 2);
  EXPECT_FALSE(sessions.Find(7));
}

// Inserters, readers and removers on several threads under the spin-lock
// word, as the element manager uses its map.
TEST(HandleMapTest, ConcurrentUseUnderTheLockWord) {
  g_deleted = 0;
  // Static storage lets the thread lambda use the map and the lock while capturing just t.
  static Jx_ObjectHandleMapT<Probe> map;
  static int32_t lock = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      std::vector<uint64_t> mine;
      for (int i = 0; i < 3000; ++i) {
        // One guard spans drawing the handle, the Contains check and the insertion; otherwise
        // another thread could change the map between those steps.
        Jx_SpinLock guard(&lock);
        const uint64_t h = map.CreateHandleValue();
        ASSERT_FALSE(map.Contains(h));
        map.SetHandle(h, new Probe(t));
        mine.push_back(h);
        // Runs for i = 0, 3, 6 and so on, 1000 times per thread, and removes that thread's oldest
        // handle. The other 2000 are left for the loop below, which takes the lock anew for each
        // removal.
        if (i % 3 == 0) {
          ASSERT_EQ(map.FromHandle(mine.front())->value, t);
          ASSERT_TRUE(map.RemoveHandle(mine.front()));
          mine.erase(mine.begin());
        }
      }
      for (uint64_t h : mine) {
        Jx_SpinLock guard(&lock);
        ASSERT_EQ(map.FromHandle(h)->value, t);
        ASSERT_TRUE(map.RemoveHandle(h));
      }
    });
  }
  // The checks below read the map without the lock, so the threads must have ended first.
  for (auto& th : threads) th.join();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetBucketCount(), 5);
  EXPECT_EQ(g_deleted.load(), 6 * 3000);
}

TEST(StringMapTest, RebuildsAtTheTwelfthInsertion) {
  Jx_StringMapT<> set;
  char16_t name[] = u"k0";
  for (int i = 0; i < 11; ++i) {
    // Rewrites the second character, which gives the keys "ka" to "kk".
    name[1] = static_cast<char16_t>(u'a' + i);
    EXPECT_EQ(set.Add(Jx_XString(name)), i);
    EXPECT_EQ(set.GetBucketCount(), 5);
  }
  EXPECT_EQ(set.Add(Jx_XString(u"twelfth")), 11);
  EXPECT_EQ(set.GetBucketCount(), 16);
  for (int i = 0; i < 11; ++i) {
    name[1] = static_cast<char16_t>(u'a' + i);
    // Positions follow insertion order and must survive the rebuild to 16 buckets.
    EXPECT_EQ(set.FindPosition(Jx_XString(name)), i);
  }
  // Deleting down to three entries (below 16 / 4) rebuilds to 5 buckets.
  EXPECT_EQ(set.Delete(0, 9), 1);
  EXPECT_EQ(set.GetCount(), 3);
  EXPECT_EQ(set.GetBucketCount(), 5);
  // Positions 0 to 8 are gone and the rest moved down, so the former position 9, 'a' + 9 = 'j', is
  // now the first.
  EXPECT_EQ(set.GetKeyAt(0), u"k" u"j");
  // Position 3 is one past the last entry, so nothing is deleted and the result is 0.
  EXPECT_EQ(set.Delete(3, 1), 0);
  set.RemoveAll();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetBucketCount(), 5);
}

TEST(StringMapTest, KeysValuesAndPositions) {
  Jx_StringMapT<Jx_XString> headers;
  Jx_XString key(u"Content-Type");
  EXPECT_EQ(headers.Add(key, Jx_XString(u"text/html")), 0);
  EXPECT_EQ(headers.Add(key, Jx_XString(u"other")), -1);  // present: unchanged
  EXPECT_EQ(*headers.Lookup(key), u"text/html");
  EXPECT_EQ(key.GetHeap()->GetRefCount(), 2);  // the map shares the key
  headers.Add(Jx_XString(u"b"), Jx_XString(u"2"));
  headers.Add(Jx_XString(u"c"), Jx_XString(u"3"));
  EXPECT_EQ(headers.Delete(0), 1);
  EXPECT_EQ(key.GetHeap()->GetRefCount(), 1);
  EXPECT_EQ(headers.FindPosition(Jx_XString(u"b")), 0);
  EXPECT_EQ(headers.FindPosition(Jx_XString(u"c")), 1);
  EXPECT_EQ(headers.GetValueAt(1), u"3");

  // A handle without a block hashes to 0 and equals only another such.
  Jx_StringMapT<> set;
  EXPECT_EQ(Jx_StringMapT<>::Hash(Jx_XString()), 0u);
  EXPECT_EQ(Jx_StringMapT<>::Hash(Jx_XString(u"")), 5381u);
  // The hash starts at 5381 and for each character multiplies by 33 and adds it: 5381 * 33 + 97 =
  // 177670.
  EXPECT_EQ(Jx_StringMapT<>::Hash(Jx_XString(u"a")), 5381u * 33 + 97);
  EXPECT_EQ(set.Add(Jx_XString()), 0);
  EXPECT_EQ(set.Lookup(Jx_XString(u"")), nullptr);
  EXPECT_NE(set.Lookup(Jx_XString()), nullptr);
  EXPECT_EQ(set.Add(Jx_XString()), -1);

  g_deleted = 0;
  {
    Jx_StringMapT<Jx_ObjectPtrT<Probe>> modules;
    modules.Add(Jx_XString(u"m"), Jx_ObjectPtrT<Probe>(new Probe(1)));
    EXPECT_EQ((*modules.Lookup(Jx_XString(u"m")))->value, 1);
  }
  EXPECT_EQ(g_deleted.load(), 1);
}

}  // namespace
