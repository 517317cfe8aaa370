// Layout of the allocator's pools and chunks. Only the allocator itself and
// its tests look inside; everybody else sees the block header alone.
#ifndef JX_MEMPOOL_H
#define JX_MEMPOOL_H

#include <stdint.h>

namespace jxmem {

constexpr int kPoolCount = 129;        // block sizes 16, 24, ... 1040
constexpr int kIndexCount = 131;       // indexed by (n + 7) >> 3 for n <= 1040
constexpr uint64_t kMaxPooled = 1040;
constexpr uint64_t kChunkSize = 16384;
constexpr uint32_t kChunkMagic = 0x23456789;

struct ChunkHeader;

// Header in front of every block.
struct BlockHeader {
  // Live pooled block: owning chunk; free pooled block: next free block
  // header of the same chunk; large block: 0.
  void* link;
  int32_t count;     // the users' reference count; see jx_memalloc.h
  int32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);

// One per size class. Guarded by `lock` (a spin lock word, 0 free, 1 held).
// The open chunks (those with a free block) form the front of the list, from
// `head` to `lastOpen`; the full chunks follow.
// Each pool on its own cache line: threads working in different classes do
// not slow each other down.
struct alignas(64) PoolDesc {
  ChunkHeader* head;
  ChunkHeader* lastOpen;
  int32_t blockSize;
  int32_t blocksPerChunk;
  int32_t lock;
};

// Front of each 16384-byte chunk; its blocks follow without gaps.
struct ChunkHeader {
  uint32_t magic;
  int32_t used;
  PoolDesc* pool;
  ChunkHeader* prev;
  ChunkHeader* next;
  BlockHeader* freeList;
};
static_assert(sizeof(ChunkHeader) == 40);

constexpr int32_t BlocksPerChunk(int32_t blockSize) {
  return static_cast<int32_t>((kChunkSize - sizeof(ChunkHeader)) / (blockSize + sizeof(BlockHeader)));
}

}  // namespace jxmem

#endif  // JX_MEMPOOL_H
