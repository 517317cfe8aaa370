// Integer-keyed hash maps and the generator of handle values.
//
// Script sees the system's objects (elements, windows, trays, push clients,
// timers ...) only as 32-bit handles drawn from a Jx_HandleSequence and
// resolved through these maps, so a stale or invented handle finds nothing.
//
// Table rules shared by every map here: chained buckets, 5 at construction,
// the bucket array (from _JxMemAlloc) made at the first insertion. An entry
// (from _JxMemAlloc) holds the key's low 32 bits as its hash, the next entry
// of its chain, the key and the value; it matches a key when both its hash
// and its key equal it. After an insertion that makes the count exceed the
// bucket count the buckets become count + bucket count; after a removal that
// leaves the count below bucket count / 4 they become max(count, 5). So a map
// holds between a quarter and one entry per bucket, never fewer than 5
// buckets.
//
// Not thread-safe: a manager that shares a map between threads guards it
// (the element, accessible-object, tray and timer managers with a spin-lock
// word, jx_lock.h, held for each whole lookup, insertion and removal).
#ifndef JX_HANDLEMAP_H
#define JX_HANDLEMAP_H

#include <cstdint>
#include <new>
#include <type_traits>

#include "basic/jx_array.h"
#include "basic/jx_hashbuckets.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "memalloc/jx_memalloc.h"

// Generator of unique 32-bit handle values: a seeded walk through a
// permutation of the 32-bit values, so one generator yields 2^32 values
// without repetition (0 among them). Two generators seeded with the same
// value still differ, through a process-wide seed counter.
class Jx_HandleSequence {
 public:
  // Seeded with the current time in seconds.
  Jx_HandleSequence();
  explicit Jx_HandleSequence(uint32_t seed);

  uint32_t Next();

  // The permutation of the 32-bit values the generator walks.
  static uint32_t Permute(uint32_t x);

  uint32_t m_nIndex = 0;
  uint32_t m_nOffset = 0;
};

// What a table does with a value it takes or lets go.
template <class V>
struct Jx_PlainValuePolicy {
  static void Hold(const V&) {}
  static void Drop(const V&) {}
};
template <class T>
struct Jx_CountedValuePolicy {
  static void Hold(T* p) { Jx_Object::AddRef(p); }
  static void Drop(T* p) { Jx_Object::Release(p); }
};

template <class K, class V, class Policy>
class Jx_HashTableT {
 public:
  static_assert(std::is_integral_v<K>, "keys are integers");
  struct Entry {
    uint32_t m_nHash;
    Entry* m_pNext;
    K m_Key;
    V m_Value;
  };
  static constexpr int kMinBuckets = Jx_CountedBucketsT<Entry>::kMinBuckets;

  Jx_HashTableT() = default;
  Jx_HashTableT(const Jx_HashTableT&) = delete;
  Jx_HashTableT& operator=(const Jx_HashTableT&) = delete;
  ~Jx_HashTableT() { RemoveAll(); }

  int GetCount() const { return m_Table.GetCount(); }
  int GetBucketCount() const { return m_Table.GetBucketCount(); }

  // Inserts, or replaces the value of an existing key (the old value is
  // dropped, the new one held). 1 on success; 0 when memory ran out, with
  // the map unchanged.
  int SetAt(K key, V value) {
    const uint32_t hash = static_cast<uint32_t>(key);
    if (Entry* e = FindEntry(key)) {
      Policy::Hold(value);
      V old = e->m_Value;
      e->m_Value = value;
      Policy::Drop(old);
      return 1;
    }
    if (!m_Table.Make()) return 0;
    auto* e = static_cast<Entry*>(_JxMemAlloc(sizeof(Entry)));
    if (!e) return 0;
    Policy::Hold(value);
    new (e) Entry{hash, nullptr, key, value};
    m_Table.Add(e);
    m_Table.Grow();
    return 1;
  }

  // The value of the key, or a null (zero) value.
  V Lookup(K key) const {
    Entry* e = FindEntry(key);
    return e ? e->m_Value : V{};
  }
  bool Contains(K key) const { return FindEntry(key) != nullptr; }

  // Removes the key's entry and drops its value; false when absent.
  bool RemoveKey(K key) {
    Entry* e = FindEntry(key);
    if (!e) return false;
    m_Table.Remove(e);
    V value = e->m_Value;
    _JxMemFree(e);
    m_Table.Shrink();
    Policy::Drop(value);
    return true;
  }

  // Rebuilds the bucket array with max(n, 5) buckets. When memory runs out
  // the old buckets stay (the map stays correct).
  void Rehash(int n) { m_Table.Rehash(n); }

  // Frees every entry and the bucket array, dropping every value; count 0,
  // bucket count back to 5.
  void RemoveAll() {
    m_Table.ForEach([](Entry* e) {
      V value = e->m_Value;
      _JxMemFree(e);
      Policy::Drop(value);
    });
    m_Table.Clear();
  }

  // Calls f(key, value) for every entry. REQUIRES: f does not change the map.
  template <class F>
  void ForEach(F f) const {
    m_Table.ForEach([&f](const Entry* e) { f(e->m_Key, e->m_Value); });
  }

 protected:
  Entry* FindEntry(K key) const {
    return m_Table.Find(static_cast<uint32_t>(key), [key](const Entry* e) { return e->m_Key == key; });
  }

  Jx_CountedBucketsT<Entry> m_Table;
};

// Handle map from 64-bit keys (32-bit handles widened with zeros) to plain
// pointers; removal and emptying do nothing to the values. Each map has its
// own generator (from the general heap).
template <class T, class Policy = Jx_PlainValuePolicy<T>>
class Jx_HandleMapT : public Jx_HashTableT<uint64_t, T, Policy> {
 public:
  Jx_HandleMapT() : m_pSequence(new (std::nothrow) Jx_HandleSequence()) {}
  virtual ~Jx_HandleMapT() {
    delete m_pSequence;
    m_pSequence = nullptr;
    this->RemoveAll();
  }

  // The next value of the map's generator (0 when it could not be made).
  uint64_t CreateHandleValue() { return m_pSequence ? m_pSequence->Next() : 0; }
  // An existing key keeps its entry and takes the new value. 1, or 0 when
  // memory ran out.
  int SetHandle(uint64_t key, T value) { return this->SetAt(key, value); }
  T FromHandle(uint64_t key) const { return this->Lookup(key); }
  bool RemoveHandle(uint64_t key) { return this->RemoveKey(key); }

 protected:
  Jx_HandleSequence* m_pSequence;
};

// The same map for scene-graph nodes, tray icons and menus.
template <class T>
class Jx_ElementHandleMapT : public Jx_HandleMapT<T> {};

// Handle map of counted objects (windows, virtual windows, push clients):
// the map holds one reference per entry, dropped on removal and emptying
// (the object is deleted at 0). FromHandle lends the pointer without a
// reference.
template <class T>
class Jx_ObjectHandleMapT : public Jx_HandleMapT<T*, Jx_CountedValuePolicy<T>> {};

// Map from an integer key to counted objects (timers by id, sessions by
// id); the map holds one reference per entry. TPtr and TKeyTrait name the
// counted pointer and the key's trait; keys hash by their low 32 bits.
template <class K, class T, class TPtr = Jx_ObjectPtrT<T>, class TKeyTrait = Jx_TraitT<K>>
class Jx_ObjectHashMapT : public Jx_HashTableT<K, T*, Jx_CountedValuePolicy<T>> {
 public:
  // A counted pointer to the key's object, or an empty one.
  TPtr Find(K key) const { return TPtr(this->Lookup(key)); }
};

#endif  // JX_HANDLEMAP_H
