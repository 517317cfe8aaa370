// The chained bucket array shared by the hash tables of the system (handle
// maps, string maps, event handler tables, the font faces' tables, the
// selector index), the string hash they use, and the counted table with the
// load rule the maps keep.
//
// A table owns only its bucket array (from _JxMemAlloc); the entries belong
// to the map that files them. An entry type has a `uint32_t m_nHash` and an
// `Entry* m_pNext`; an entry sits in bucket m_nHash mod bucket count, at
// the head of the chain when pushed. The array is made on demand (Make), so
// a table that never holds anything allocates nothing; until then Resize
// only sets the bucket count it will be made with. A table of one bucket
// keeps it inline: a map of many small tables pays no allocation for them.
// How many buckets a map keeps as it grows and shrinks is the map's own
// rule; Jx_CountedBucketsT holds the one most maps keep.
// Not thread-safe: the map's owner guards it.
#ifndef JX_HASHBUCKETS_H
#define JX_HASHBUCKETS_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "memalloc/jx_memalloc.h"

// djb2 over UTF-16 units: h = 5381, then h = h * 33 + unit, 32-bit. A
// seed other than 5381 goes on from an earlier hash (keys of several parts).
constexpr uint32_t JxStringHash(std::u16string_view units, uint32_t seed = 5381) {
  uint32_t h = seed;
  for (char16_t c : units) h = h * 33u + c;
  return h;
}

template <class Entry>
class Jx_HashBucketsT {
 public:
  // REQUIRES: buckets > 0.
  explicit Jx_HashBucketsT(int buckets) : m_nBuckets(buckets) {}
  Jx_HashBucketsT(const Jx_HashBucketsT&) = delete;
  Jx_HashBucketsT& operator=(const Jx_HashBucketsT&) = delete;
  ~Jx_HashBucketsT() { Release(m_pBuckets); }

  int GetBucketCount() const { return m_nBuckets; }
  bool IsMade() const { return m_pBuckets != nullptr; }
  int IndexOf(uint32_t hash) const { return static_cast<int>(hash % static_cast<uint32_t>(m_nBuckets)); }

  // Makes the (empty) array when there is none; false when memory ran out.
  bool Make() {
    if (!m_pBuckets) m_pBuckets = Alloc(m_nBuckets);
    return m_pBuckets != nullptr;
  }

  // The first entry of the chain the hash falls in (null without an array).
  Entry* Chain(uint32_t hash) const { return m_pBuckets ? m_pBuckets[IndexOf(hash)] : nullptr; }

  // The first entry of the hash's chain with that hash for which
  // same(entry) holds, or null.
  template <class Same>
  Entry* Find(uint32_t hash, Same same) const {
    for (Entry* e = Chain(hash); e; e = e->m_pNext)
      if (e->m_nHash == hash && same(e)) return e;
    return nullptr;
  }

  // Puts the entry at the head of its chain. REQUIRES: IsMade().
  void Push(Entry* e) {
    Entry** bucket = &m_pBuckets[IndexOf(e->m_nHash)];
    e->m_pNext = *bucket;
    *bucket = e;
  }

  // Takes the entry out of its chain. REQUIRES: the entry is in the table.
  void Unlink(Entry* e) {
    Entry** link = &m_pBuckets[IndexOf(e->m_nHash)];
    while (*link != e) link = &(*link)->m_pNext;
    *link = e->m_pNext;
  }

  // Refiles every entry into n buckets (chains walked bucket by bucket).
  // Without an array only the count changes. False when memory ran out: the
  // old array stays, and still finds every entry.
  bool Resize(int n) {
    if (n == 1 && m_pBuckets == &m_pSingle) return true;
    if (!m_pBuckets) {
      m_nBuckets = n;
      return true;
    }
    Entry** buckets = Alloc(n);
    if (!buckets) return false;
    Entry** old = m_pBuckets;
    const int oldCount = m_nBuckets;
    m_pBuckets = buckets;
    m_nBuckets = n;
    for (int i = 0; i < oldCount; ++i) {
      for (Entry* e = old[i]; e;) {
        Entry* next = e->m_pNext;
        Push(e);
        e = next;
      }
    }
    Release(old);
    return true;
  }

  // Calls f(entry) for every entry, bucket by bucket; f may unlink or free
  // the entry it is given but not change the table otherwise.
  template <class F>
  void ForEach(F f) const {
    if (!m_pBuckets) return;
    for (int i = 0; i < m_nBuckets; ++i) {
      for (Entry* e = m_pBuckets[i]; e;) {
        Entry* next = e->m_pNext;
        f(e);
        e = next;
      }
    }
  }

  // Frees the array (not the entries); the next Make makes one of `buckets`.
  void Free(int buckets) {
    Release(m_pBuckets);
    m_pBuckets = nullptr;
    m_nBuckets = buckets;
  }

 private:
  Entry** Alloc(int n) {
    if (n == 1) {
      m_pSingle = nullptr;
      return &m_pSingle;
    }
    auto** buckets = static_cast<Entry**>(_JxMemAlloc(sizeof(Entry*) * static_cast<uint64_t>(n)));
    if (buckets) std::memset(static_cast<void*>(buckets), 0, sizeof(Entry*) * static_cast<size_t>(n));
    return buckets;
  }

  void Release(Entry** buckets) {
    if (buckets != &m_pSingle) _JxMemFree(buckets);
  }

  Entry** m_pBuckets = nullptr;
  Entry* m_pSingle = nullptr;
  int32_t m_nBuckets;
};

// The bucket array with its entry count and the load rule the maps share:
// never fewer than kMinBuckets buckets; Grow after an insertion and Shrink
// after removals keep between a quarter and one entry per bucket. The
// caller files and takes out entries with Add and Remove, and frees them.
template <class Entry>
class Jx_CountedBucketsT {
 public:
  static constexpr int kMinBuckets = 5;

  Jx_CountedBucketsT() = default;
  Jx_CountedBucketsT(const Jx_CountedBucketsT&) = delete;
  Jx_CountedBucketsT& operator=(const Jx_CountedBucketsT&) = delete;

  int GetCount() const { return m_nCount; }
  int GetBucketCount() const { return m_Buckets.GetBucketCount(); }
  bool IsMade() const { return m_Buckets.IsMade(); }
  int IndexOf(uint32_t hash) const { return m_Buckets.IndexOf(hash); }
  bool Make() { return m_Buckets.Make(); }

  template <class Same>
  Entry* Find(uint32_t hash, Same same) const {
    return m_Buckets.Find(hash, same);
  }

  // Files the entry and counts it. REQUIRES: IsMade().
  void Add(Entry* e) {
    m_Buckets.Push(e);
    ++m_nCount;
  }
  // Takes the entry out and uncounts it. REQUIRES: the entry is filed.
  void Remove(Entry* e) {
    m_Buckets.Unlink(e);
    --m_nCount;
  }

  // Takes out every entry for which pred(entry) holds, bucket by bucket,
  // and hands each to take(entry) (which may free it). How many went.
  template <class Pred, class Take>
  int RemoveIf(Pred pred, Take take) {
    int removed = 0;
    m_Buckets.ForEach([&](Entry* e) {
      if (!pred(e)) return;
      Remove(e);
      ++removed;
      take(e);
    });
    return removed;
  }

  // After an insertion: more entries than buckets make count + buckets.
  void Grow() {
    if (m_nCount > GetBucketCount()) Rehash(m_nCount + GetBucketCount());
  }
  // After removals: fewer entries than a quarter of the buckets make
  // max(count, kMinBuckets).
  void Shrink() {
    if (m_nCount < GetBucketCount() / 4) Rehash(m_nCount);
  }
  // Refiles the entries into max(n, kMinBuckets) buckets; when memory runs
  // out the old buckets stay (and still find every entry).
  void Rehash(int n) {
    const int m = n > kMinBuckets ? n : kMinBuckets;
    if (m != GetBucketCount()) m_Buckets.Resize(m);
  }

  // Calls f(entry) for every entry, bucket by bucket; f may free the entry
  // it is given but not change the table otherwise.
  template <class F>
  void ForEach(F f) const {
    m_Buckets.ForEach(f);
  }

  // Forgets every entry (the caller frees them) and frees the array; the
  // next Make makes one of `buckets`.
  void Clear(int buckets = kMinBuckets) {
    m_Buckets.Free(buckets);
    m_nCount = 0;
  }

 private:
  Jx_HashBucketsT<Entry> m_Buckets{kMinBuckets};
  int32_t m_nCount = 0;
};

#endif  // JX_HASHBUCKETS_H
