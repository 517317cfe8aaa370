// A hash map keyed by shared strings that also keeps its entries in
// insertion order (positions 0 .. count-1).
//
// Keys hash with djb2 over their UTF-16 units (h = 5381, h = h * 33 + unit,
// 32-bit); a handle without a block hashes to 0. Keys are equal when both
// have blocks with the same units, or when both have none: a handle without
// a block does not equal an empty block.
// Buckets: 5 at construction, made at the first Add; rebuilt with
// max(count + buckets, 5) buckets when an Add finds more than twice as many
// entries as buckets, and with max(count, 5) when a Delete leaves fewer than
// a quarter.
// The value type V is held by value in the entry and released with the
// entry (its destructor); Jx_StringMapNoValue makes a set of keys. V must be
// default-constructible and copyable. Not thread-safe: the owner guards it.
#ifndef JX_STRINGMAP_H
#define JX_STRINGMAP_H

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "basic/jx_array.h"
#include "basic/jx_hashbuckets.h"
#include "basic/jx_xstring.h"
#include "memalloc/jx_memalloc.h"

struct Jx_StringMapNoValue {};

// djb2 of a string handle's units; 0 for a handle without a block.
uint32_t JxStringMapHash(const Jx_XString& key);
// Equal units in both blocks, or no block in either (a handle without a
// block does not equal an empty block).
inline bool JxStringMapKeysEqual(const Jx_XString& a, const Jx_XString& b) {
  if (!a.HasBlock() || !b.HasBlock()) return a.HasBlock() == b.HasBlock();
  return a.View() == b.View();
}

template <class V = Jx_StringMapNoValue>
class Jx_StringMapT {
 public:
  struct Entry {
    uint32_t m_nHash;
    int32_t m_nPosition;
    Entry* m_pNext;
    Jx_XString m_Key;
    V m_Value;
  };
  static constexpr int kMinBuckets = Jx_CountedBucketsT<Entry>::kMinBuckets;

  Jx_StringMapT() = default;
  Jx_StringMapT(const Jx_StringMapT&) = delete;
  Jx_StringMapT& operator=(const Jx_StringMapT&) = delete;
  ~Jx_StringMapT() { RemoveAll(); }

  static uint32_t Hash(const Jx_XString& key) { return JxStringMapHash(key); }

  int GetCount() const { return m_Table.GetCount(); }
  int GetBucketCount() const { return m_Table.GetBucketCount(); }
  // REQUIRES: 0 <= position < GetCount().
  Entry* GetAt(int position) const { return m_pEntries[position]; }
  const Jx_XString& GetKeyAt(int position) const { return m_pEntries[position]->m_Key; }
  V& GetValueAt(int position) const { return m_pEntries[position]->m_Value; }

  // The entry with that hash and an equal key, or null; *bucket (when given)
  // receives hash mod bucket count.
  Entry* Find(uint32_t hash, const Jx_XString& key, int* bucket = nullptr) const {
    if (bucket) *bucket = m_Table.IndexOf(hash);
    return m_Table.Find(hash, [&key](const Entry* e) { return JxStringMapKeysEqual(e->m_Key, key); });
  }

  // The address of the key's value, or null.
  V* Lookup(const Jx_XString& key) const {
    Entry* e = Find(Hash(key), key);
    return e ? &e->m_Value : nullptr;
  }
  // The key's position, or -1.
  int FindPosition(const Jx_XString& key) const {
    Entry* e = Find(Hash(key), key);
    return e ? e->m_nPosition : -1;
  }

  // Adds the key with an empty value (or a copy of `value`) and returns its
  // position; -1 when the key is present (the map stays unchanged) or memory
  // ran out.
  int Add(uint32_t hash, const Jx_XString& key) { return AddEntry(hash, key, V{}); }
  int Add(const Jx_XString& key) { return AddEntry(Hash(key), key, V{}); }
  int Add(const Jx_XString& key, const V& value) { return AddEntry(Hash(key), key, value); }

  // Removes n entries in insertion order from a position (n clipped to the
  // count); the later entries move down and are renumbered. 1, or 0 when
  // nothing was removed.
  int Delete(int position, int n = 1) {
    const int count = GetCount();
    if (position < 0 || position >= count) return 0;
    if (n > count - position) n = count - position;
    if (n <= 0) return 0;
    for (int i = position; i < position + n; ++i) {
      Entry* e = m_pEntries[i];
      m_Table.Remove(e);
      FreeEntry(e);
    }
    std::memmove(m_pEntries + position, m_pEntries + position + n,
                 sizeof(Entry*) * static_cast<uint32_t>(count - position - n));
    for (int i = position; i < count - n; ++i) m_pEntries[i]->m_nPosition = i;
    m_Table.Shrink();
    return 1;
  }
  int Remove(const Jx_XString& key) {
    int position = FindPosition(key);
    return position < 0 ? 0 : Delete(position, 1);
  }

  // Rebuilds the buckets with max(n, 5) buckets; when memory runs out the
  // old buckets stay.
  void Rehash(int n) { m_Table.Rehash(n); }

  // Releases every entry (value, then key), frees the entry and bucket
  // arrays; count and capacity 0, the bucket count stays.
  void RemoveAll() {
    for (int i = 0; i < GetCount(); ++i) FreeEntry(m_pEntries[i]);
    _JxMemFree(m_pEntries);
    m_Table.Clear(GetBucketCount());
    m_pEntries = nullptr;
    m_nAlloc = 0;
  }

 private:
  static void FreeEntry(Entry* e) {
    e->~Entry();  // the value, then the key
    _JxMemFree(e);
  }

  int AddEntry(uint32_t hash, const Jx_XString& key, const V& value) {
    if (Find(hash, key)) return -1;
    const int count = GetCount();
    if (count == INT32_MAX) return -1;
    if (count + 1 > m_nAlloc) {
      int capacity = JxArrayGrowCapacity(m_nAlloc, count + 1, sizeof(Entry*));
      if (capacity < 0) return -1;
      auto** entries = static_cast<Entry**>(_JxMemAlloc(sizeof(Entry*) * static_cast<uint64_t>(capacity)));
      if (!entries) return -1;
      if (m_pEntries) {
        std::memmove(entries, m_pEntries, sizeof(Entry*) * static_cast<uint32_t>(count));
        _JxMemFree(m_pEntries);
      }
      m_pEntries = entries;
      m_nAlloc = capacity;
    }
    if (!m_Table.IsMade()) {
      if (!m_Table.Make()) return -1;
    } else if (count > 2 * GetBucketCount()) {
      Rehash(count + GetBucketCount());
    }
    auto* e = static_cast<Entry*>(_JxMemAlloc(sizeof(Entry)));
    if (!e) return -1;
    new (e) Entry{hash, -1, nullptr, key, value};
    m_Table.Add(e);
    e->m_nPosition = count;
    m_pEntries[count] = e;
    return count;
  }

  Entry** m_pEntries = nullptr;
  Jx_CountedBucketsT<Entry> m_Table;
  int32_t m_nAlloc = 0;
};

#endif  // JX_STRINGMAP_H
