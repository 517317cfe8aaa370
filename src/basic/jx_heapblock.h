// The shared block operations behind strings, 8-bit strings and buffers
// (jx_xstring.h describes the block). Internal to the basic library.
#ifndef JX_HEAPBLOCK_H
#define JX_HEAPBLOCK_H

#include <cstdint>
#include <cstring>

#include "basic/jx_refcount.h"
#include "memalloc/jx_memalloc.h"

template <class Heap, class Unit>
struct Jx_HeapBlockT {
  // The largest capacity whose whole block (allocator header, block head,
  // units and terminator) still has an int32 size.
  static constexpr int32_t kMaxCapacity =
      static_cast<int32_t>((INT32_MAX - JX_MEM_HEADER_SIZE - sizeof(Heap)) / sizeof(Unit) - 1);

  static Unit* Data(Heap* h) { return reinterpret_cast<Unit*>(h + 1); }

  static int32_t RefCount(const Heap* h) { return h ? JxCountWord(h).load(std::memory_order_relaxed) : 0; }
  static void AddRef(Heap* h) {
    if (h) JxCountWord(h).fetch_add(1, std::memory_order_relaxed);
  }
  // A block seen held once (acquire) can be gained by nobody else, so the
  // last holder frees it without the atomic decrement.
  static void Release(Heap* h) {
    if (!h) return;
    if (JxCountWord(h).load(std::memory_order_acquire) == 1 ||
        JxCountWord(h).fetch_sub(1, std::memory_order_acq_rel) == 1)
      _JxMemFreeHeapNode(reinterpret_cast<char*>(h) - JX_MEM_HEADER_SIZE);
  }
  // Acquire: a block seen held once may be written in place at once, so the
  // last reads by the thread that dropped the other reference must be over.
  static bool IsShared(const Heap* h) { return !h || JxCountWord(h).load(std::memory_order_acquire) != 1; }

  // Handle operations. Assign adds the reference before it releases, so
  // assigning a handle to itself is safe.
  static void Assign(Heap*& target, Heap* source) {
    AddRef(source);
    Release(target);
    target = source;
  }
  static void MoveInto(Heap*& target, Heap*& source) {
    if (&target == &source) return;
    Release(target);
    target = source;
    source = nullptr;
  }
  static void Clear(Heap*& handle) {
    Heap* h = handle;
    handle = nullptr;
    Release(h);
  }

  static uint64_t BlockBytes(int64_t capacity) { return sizeof(Heap) + (capacity + 1) * sizeof(Unit); }

  // A new block held once, with length 0, or null. It comes from the plain
  // entry point, whose header is the heap node's: the heap-node entry fills
  // a large block's bytes with a pattern, and nothing past a block's length
  // is ever read, so that fill would only fault in the pages of room that
  // a growing output may never use.
  static Heap* Alloc(int64_t capacity) {
    if (capacity < 0 || capacity > kMaxCapacity) return nullptr;
    auto* h = static_cast<Heap*>(_JxMemAlloc(BlockBytes(capacity)));
    if (!h) return nullptr;
    JxCountWord(h).store(1, std::memory_order_relaxed);
    h->m_nLength = 0;
    h->m_nAlloc = static_cast<int32_t>(capacity);
    Data(h)[0] = 0;
    return h;
  }

  // The block held alone, with room for `capacity` units (more than it
  // has), its length and units kept; null when memory ran out, and then
  // the block is unchanged. A large block grows where it is or is moved by
  // the system heap without copying its pages.
  static Heap* Regrow(Heap* h, int64_t capacity) {
    if (capacity > kMaxCapacity) return nullptr;
    void* node = _JxMemReallocHeapNode(h, 0, BlockBytes(capacity));
    if (!node) return nullptr;
    auto* grown = reinterpret_cast<Heap*>(static_cast<char*>(node) + JX_MEM_HEADER_SIZE);
    // A pooled block that moved has a count word of its own to set.
    JxCountWord(grown).store(1, std::memory_order_relaxed);
    grown->m_nAlloc = static_cast<int32_t>(capacity);
    return grown;
  }

  static int32_t Length(const Unit* data) {
    if (!data) return 0;
    size_t n = 0;
    while (data[n] && n < static_cast<size_t>(kMaxCapacity) + 1) ++n;
    return n > static_cast<size_t>(kMaxCapacity) ? -2 : static_cast<int32_t>(n);
  }
  // Resolves a length argument: -1 means up to the terminator. -2 for
  // arguments that cannot be used (other negatives, too long, null data
  // with a length).
  static int32_t Resolve(const Unit* data, int length) {
    if (length == -1) return Length(data);
    if (length < 0 || length > kMaxCapacity || (!data && length > 0)) return -2;
    return length;
  }

  static Heap* Create(const Unit* data, int length) {
    length = Resolve(data, length);
    if (length < 0) return nullptr;
    Heap* h = Alloc(length);
    if (!h) return nullptr;
    if (length) std::memcpy(Data(h), data, length * sizeof(Unit));
    SetLength(h, length);
    return h;
  }

  static void SetLength(Heap* h, int32_t length) {
    h->m_nLength = length;
    Data(h)[length] = 0;
  }

  // The capacity to grow to for `need` units: at least doubling, so that
  // appending one unit at a time costs amortised constant time, at least
  // kMinGrowBytes of units, so that a text built from short pieces does
  // not move for each of its first few pieces, and then the whole of the
  // pooled block that holds it (pooled blocks come in steps of 8 bytes),
  // so that the block's slack is used before the next move.
  static constexpr int64_t kMinGrowBytes = 64;
  static int64_t GrowCapacity(const Heap* h, int64_t need) {
    int64_t doubled = h ? static_cast<int64_t>(h->m_nAlloc) * 2 : 0;
    int64_t capacity = need > doubled ? need : doubled;
    if (capacity < kMinGrowBytes / static_cast<int64_t>(sizeof(Unit)))
      capacity = kMinGrowBytes / static_cast<int64_t>(sizeof(Unit));
    const int64_t bytes = static_cast<int64_t>(sizeof(Heap)) + (capacity + 1) * static_cast<int64_t>(sizeof(Unit));
    if (bytes <= JX_MEM_POOLED_MAX) {
      const int64_t block = (bytes + JX_MEM_POOLED_STEP - 1) & ~int64_t{JX_MEM_POOLED_STEP - 1};
      capacity = (block - static_cast<int64_t>(sizeof(Heap))) / static_cast<int64_t>(sizeof(Unit)) - 1;
    }
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    return capacity < need ? -1 : capacity;
  }

  static bool Aliases(const Heap* h, const Unit* p) {
    if (!h || !p) return false;
    auto* begin = reinterpret_cast<const Unit*>(h + 1);
    return p >= begin && p <= begin + h->m_nAlloc;
  }

  // A block held by this handle alone with the given length and at least
  // the given capacity; the first min(old length, length) units are kept
  // and the rest of the new length is zero. On bad arguments or when memory
  // ran out the old block is released and the result is null.
  static Heap* GetSafe(Heap* self, int length, int capacity) {
    if (capacity < length) capacity = length;
    if (length < 0 || capacity > kMaxCapacity) {
      Release(self);
      return nullptr;
    }
    const int32_t oldLength = self ? self->m_nLength : 0;
    if (self && !IsShared(self) && (self->m_nAlloc >= capacity || (length > 0 && oldLength > 0))) {
      // Held alone: kept, or grown with what it holds when any of that stays.
      if (self->m_nAlloc < capacity) {
        Heap* grown = Regrow(self, capacity);
        if (!grown) {
          Release(self);
          return nullptr;
        }
        self = grown;
      }
      if (length > oldLength) std::memset(Data(self) + oldLength, 0, (length - oldLength) * sizeof(Unit));
      SetLength(self, length);
      return self;
    }
    Heap* h = Alloc(capacity);
    if (!h) {
      Release(self);
      return nullptr;
    }
    const int32_t keep = oldLength < length ? oldLength : length;
    if (keep) std::memcpy(Data(h), Data(self), keep * sizeof(Unit));
    if (length > keep) std::memset(Data(h) + keep, 0, (length - keep) * sizeof(Unit));
    SetLength(h, length);
    Release(self);
    return h;
  }

  // Replaces `count` units at `index` of self by `length` units of data:
  // the one edit that Set, Append, Insert and Delete are made of. The data
  // may lie inside self's own block. Bad arguments or a failed allocation
  // leave self unchanged (a null self stays null).
  static Heap* Splice(Heap* self, int32_t index, int32_t count, const Unit* data, int32_t length) {
    const int32_t oldLength = self ? self->m_nLength : 0;
    const int64_t newLength = static_cast<int64_t>(oldLength) - count + length;
    if (newLength > kMaxCapacity) return self;
    const int32_t tail = oldLength - index - count;
    if (self && !IsShared(self) && self->m_nAlloc >= newLength && !Aliases(self, data)) {
      Unit* d = Data(self);
      if (tail) std::memmove(d + index + length, d + index + count, tail * sizeof(Unit));
      if (length) std::memcpy(d + index, data, length * sizeof(Unit));
      SetLength(self, static_cast<int32_t>(newLength));
      return self;
    }
    const bool alone = self && !IsShared(self);
    const int64_t capacity = alone ? GrowCapacity(self, newLength) : newLength;
    if (alone && !Aliases(self, data)) {
      // Grown with its text, then edited in place.
      Heap* grown = Regrow(self, capacity);
      if (!grown) return self;
      Unit* d = Data(grown);
      if (tail) std::memmove(d + index + length, d + index + count, tail * sizeof(Unit));
      if (length) std::memcpy(d + index, data, length * sizeof(Unit));
      SetLength(grown, static_cast<int32_t>(newLength));
      return grown;
    }
    Heap* h = Alloc(capacity);
    if (!h) return self;
    Unit* d = Data(h);
    if (index) std::memcpy(d, Data(self), index * sizeof(Unit));
    if (length) std::memcpy(d + index, data, length * sizeof(Unit));
    if (tail) std::memcpy(d + index + length, Data(self) + index + count, tail * sizeof(Unit));
    SetLength(h, static_cast<int32_t>(newLength));
    Release(self);
    return h;
  }

  static Heap* Set(Heap* self, const Unit* data, int length) {
    length = Resolve(data, length);
    if (length < 0) return self;
    return Splice(self, 0, self ? self->m_nLength : 0, data, length);
  }
  static Heap* Append(Heap* self, const Unit* data, int length) {
    length = Resolve(data, length);
    if (length < 0) return self;
    if (length == 0 && self) return self;
    if (!self) {
      // The first piece of a text that is being built: room for more.
      Heap* h = Alloc(GrowCapacity(nullptr, length));
      if (!h) return nullptr;
      if (length) std::memcpy(Data(h), data, length * sizeof(Unit));
      SetLength(h, length);
      return h;
    }
    return Splice(self, self->m_nLength, 0, data, length);
  }
  // The index is clipped to 0 .. length.
  static Heap* Insert(Heap* self, int index, const Unit* data, int length) {
    length = Resolve(data, length);
    if (length < 0) return self;
    if (length == 0 && self) return self;
    const int32_t oldLength = self ? self->m_nLength : 0;
    if (index < 0) index = 0;
    if (index > oldLength) index = oldLength;
    return Splice(self, index, 0, data, length);
  }
  // Removes up to `count` units at index; nothing for an index outside the
  // text or a count below 1.
  static Heap* Delete(Heap* self, int index, int count) {
    if (!self || index < 0 || index >= self->m_nLength || count <= 0) return self;
    if (count > self->m_nLength - index) count = self->m_nLength - index;
    return Splice(self, index, count, nullptr, 0);
  }
};

#endif  // JX_HEAPBLOCK_H
