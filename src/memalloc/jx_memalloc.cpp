// Pooled allocator: 129 size classes of fixed-size blocks carved out of
// 16384-byte chunks, and the system heap for anything larger.
#include "memalloc/jx_memalloc.h"

#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "memalloc/jx_mempool.h"

#if defined(__SANITIZE_ADDRESS__)
#define JX_MEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JX_MEM_ASAN 1
#endif
#endif

#ifdef JX_MEM_ASAN
#include <sanitizer/asan_interface.h>
// Free pooled blocks are poisoned so that the sanitizer build catches a use
// after free or an overrun into a neighbouring block despite the pooling.
#define JX_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define JX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define JX_POISON(p, n) ((void)(p), (void)(n))
#define JX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace jxmem {
namespace {

constexpr std::array<PoolDesc, kPoolCount> MakePools() {
  std::array<PoolDesc, kPoolCount> pools{};
  for (int i = 0; i < kPoolCount; ++i) {
    int32_t size = 16 + 8 * i;
    pools[i] = PoolDesc{nullptr, nullptr, size, BlocksPerChunk(size), 0};
  }
  return pools;
}

constexpr std::array<uint8_t, kIndexCount> MakeIndex() {
  std::array<uint8_t, kIndexCount> index{};
  for (int i = 0; i < kIndexCount; ++i) index[i] = static_cast<uint8_t>(i < 2 ? 0 : i - 2);
  return index;
}

constinit std::array<PoolDesc, kPoolCount> g_pools = MakePools();
constinit const std::array<uint8_t, kIndexCount> g_index = MakeIndex();

static_assert(BlocksPerChunk(16) == 510 && BlocksPerChunk(24) == 408 && BlocksPerChunk(32) == 340 &&
              BlocksPerChunk(40) == 291 && BlocksPerChunk(952) == 16 && BlocksPerChunk(1000) == 16 &&
              BlocksPerChunk(1008) == 15 && BlocksPerChunk(1040) == 15);

// A test-and-test-and-set lock: a waiter reads the word (which keeps the
// line shared instead of bouncing it between cores with failed exchanges),
// pauses for a short while, and yields only when the holder is slow, as one
// that was preempted is. Measured on a copy with the churn benchmark on 8
// threads: 1.03x yielding after each failed exchange.
class PoolLock {
 public:
  explicit PoolLock(PoolDesc* pool) : m_Word(pool->lock) {
    while (m_Word.exchange(1, std::memory_order_acquire) != 0) {
      int spins = 0;
      while (m_Word.load(std::memory_order_relaxed) != 0) {
        if (++spins < kSpinsBeforeYield) {
          __builtin_ia32_pause();
        } else {
          sched_yield();
          spins = 0;
        }
      }
    }
  }
  ~PoolLock() { m_Word.store(0, std::memory_order_release); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

 private:
  static constexpr int kSpinsBeforeYield = 64;
  std::atomic_ref<int32_t> m_Word;
};

// A pool's block size follows from its place in the table, so the paths
// that know the pool need not read its line before they hold the lock
// (measured on a copy, churn on 8 threads: 1.13x). Both changes together
// measured 1.03x to 1.38x (8 threads, 4 cores) between runs on a machine
// shared with other work.
inline int32_t BlockSizeOf(const PoolDesc* pool) { return 16 + 8 * static_cast<int32_t>(pool - g_pools.data()); }

static_assert(kMaxPooled == JX_MEM_POOLED_MAX && JX_MEM_POOLED_STEP == 8);

inline BlockHeader* HeaderOf(void* data) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(data) - sizeof(BlockHeader));
}
inline void* DataOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

inline BlockHeader* BlockAt(ChunkHeader* chunk, int32_t blockSize, int32_t i) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chunk) + sizeof(ChunkHeader) +
                                        static_cast<size_t>(i) * (blockSize + sizeof(BlockHeader)));
}

// Size of a large block with its header, or 0 when it cannot be represented.
inline uint64_t LargeSize(uint64_t n) {
  if (n > UINT64_MAX - 23) return 0;
  return (n + 23) & ~uint64_t{7};
}

void Unlink(PoolDesc* pool, ChunkHeader* chunk) {
  if (chunk->prev) chunk->prev->next = chunk->next;
  else pool->head = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
}

void InsertAfter(ChunkHeader* at, ChunkHeader* chunk) {
  chunk->prev = at;
  chunk->next = at->next;
  if (at->next) at->next->prev = chunk;
  at->next = chunk;
}

void PushFront(PoolDesc* pool, ChunkHeader* chunk) {
  chunk->prev = nullptr;
  chunk->next = pool->head;
  if (pool->head) pool->head->prev = chunk;
  pool->head = chunk;
}

// Makes a chunk with every block on its free list and puts it at the head.
// REQUIRES: the pool's lock is held and the pool has no open chunk.
bool AddChunk(PoolDesc* pool) {
  auto* chunk = static_cast<ChunkHeader*>(malloc(kChunkSize));
  if (!chunk) return false;
  chunk->magic = kChunkMagic;
  chunk->used = 0;
  chunk->pool = pool;
  const int32_t size = pool->blockSize;
  const int32_t count = pool->blocksPerChunk;
  for (int32_t i = 0; i < count; ++i) {
    BlockHeader* block = BlockAt(chunk, size, i);
    block->link = i + 1 < count ? BlockAt(chunk, size, i + 1) : nullptr;
    block->count = 0;
    JX_POISON(DataOf(block), size);
  }
  chunk->freeList = BlockAt(chunk, size, 0);
  PushFront(pool, chunk);
  pool->lastOpen = chunk;
  return true;
}

BlockHeader* AllocPooled(uint64_t n) {
  const int index = g_index[(n + 7) >> 3];
  PoolDesc* pool = &g_pools[index];
  PoolLock lock(pool);
  if (!pool->lastOpen && !AddChunk(pool)) return nullptr;
  ChunkHeader* chunk = pool->head;
  BlockHeader* block = chunk->freeList;
  chunk->freeList = static_cast<BlockHeader*>(block->link);
  chunk->used++;
  block->link = chunk;
  JX_UNPOISON(DataOf(block), 16 + 8 * index);
  if (!chunk->freeList) {
    if (chunk == pool->lastOpen) {
      pool->lastOpen = nullptr;
    } else {
      // The full chunk moves behind the open ones, in front of the first full.
      Unlink(pool, chunk);
      InsertAfter(pool->lastOpen, chunk);
    }
  }
  return block;
}

BlockHeader* AllocLarge(uint64_t n, bool fill) {
  uint64_t total = LargeSize(n);
  if (total == 0) return nullptr;
  auto* block = static_cast<BlockHeader*>(malloc(total));
  if (!block) return nullptr;
  block->link = nullptr;
  block->count = 0;
  if (fill) memset(DataOf(block), 0xCB, n);
  return block;
}

BlockHeader* Alloc(uint64_t n, bool fillLarge) {
  return n > kMaxPooled ? AllocLarge(n, fillLarge) : AllocPooled(n);
}

void FreePooled(BlockHeader* block) {
  auto* chunk = static_cast<ChunkHeader*>(block->link);
  PoolDesc* pool = chunk->pool;
  const int32_t blockSize = BlockSizeOf(pool);
  // The block is still the caller's alone: it is cleared before the lock is
  // taken. Clearing it inside the lock measured the same; this form keeps
  // the lock's hold short by construction.
  memset(DataOf(block), 0, blockSize);
  JX_POISON(DataOf(block), blockSize);
  PoolLock lock(pool);
  BlockHeader* oldFree = chunk->freeList;
  block->link = oldFree;
  chunk->freeList = block;
  chunk->used--;
  if (!oldFree) {
    // The chunk was full and is open again: it joins the end of the open run.
    if (chunk == pool->head) {
      if (!pool->lastOpen) pool->lastOpen = chunk;
    } else if (!pool->lastOpen) {
      Unlink(pool, chunk);
      PushFront(pool, chunk);
      pool->lastOpen = chunk;
    } else {
      if (pool->lastOpen->next != chunk) {
        Unlink(pool, chunk);
        InsertAfter(pool->lastOpen, chunk);
      }
      pool->lastOpen = chunk;
    }
  } else if (chunk->used == 0) {
    // An empty chunk goes back to the system heap, unless it is the pool's
    // only open chunk and stands at the head.
    if (chunk == pool->head && chunk == pool->lastOpen) return;
    if (chunk == pool->lastOpen) pool->lastOpen = chunk->prev;
    Unlink(pool, chunk);
    JX_UNPOISON(chunk, kChunkSize);
    free(chunk);
  }
}

void Free(BlockHeader* block) {
  if (!block) return;
  if (!block->link) {
    free(block);
    return;
  }
  FreePooled(block);
}

// Returns the header of the grown block, or null (old block untouched).
BlockHeader* Grow(void* data, uint64_t n, bool heapNode, int ignored) {
  BlockHeader* old = HeaderOf(data);
  if (!old->link) {
    uint64_t total = LargeSize(n);
    if (total == 0) return nullptr;
    auto* block = static_cast<BlockHeader*>(realloc(old, total));
    if (!block) return nullptr;
    block->link = nullptr;
    return block;
  }
  const int32_t blockSize = BlockSizeOf(static_cast<ChunkHeader*>(old->link)->pool);
  if (static_cast<uint64_t>(blockSize) >= n) return old;
  (void)ignored;
  BlockHeader* block = Alloc(n, heapNode);
  if (!block) return nullptr;
  memcpy(DataOf(block), data, blockSize);
  if (heapNode) old->count--;
  FreePooled(old);
  return block;
}

void ReleasePool(void* arg) {
  auto* pool = static_cast<PoolDesc*>(arg);
  PoolLock lock(pool);
  for (ChunkHeader* chunk = pool->head; chunk;) {
    ChunkHeader* next = chunk->next;
    JX_UNPOISON(chunk, kChunkSize);
    free(chunk);
    chunk = next;
  }
  pool->head = nullptr;
  pool->lastOpen = nullptr;
}

}  // namespace
}  // namespace jxmem

extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

// Every pool's chunks go back to the system heap when the library is unloaded
// (or the process exits): one exit handler per pool. The handlers register
// before any ordinary static object of the program is made, so that they run
// after all of them are gone, also where the allocator is linked statically
// into a program that stands alone.
__attribute__((constructor(101))) static void JxMemRegisterExitHandlers() {
  for (auto& pool : jxmem::g_pools) __cxa_atexit(jxmem::ReleasePool, &pool, &__dso_handle);
}

extern "C" {

void* _JxMemAlloc(uint64_t n) {
  jxmem::BlockHeader* block = jxmem::Alloc(n, false);
  return block ? jxmem::DataOf(block) : nullptr;
}

void* _JxMemAllocHeapNode(int, uint64_t n) { return jxmem::Alloc(n, true); }

void _JxMemFree(void* data) {
  if (data) jxmem::Free(jxmem::HeaderOf(data));
}

void _JxMemFreeHeapNode(void* header) { jxmem::Free(static_cast<jxmem::BlockHeader*>(header)); }

void* _JxMemRealloc(void* data, uint64_t n) {
  jxmem::BlockHeader* block = jxmem::Grow(data, n, false, 0);
  return block ? jxmem::DataOf(block) : nullptr;
}

void* _JxMemReallocHeapNode(void* data, int ignored, uint64_t n) { return jxmem::Grow(data, n, true, ignored); }

}  // extern "C"
