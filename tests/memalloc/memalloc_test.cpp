#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "memalloc/jx_memalloc.h"
#include "memalloc/jx_mempool.h"

namespace {

using jxmem::BlockHeader;
using jxmem::ChunkHeader;
using jxmem::PoolDesc;

BlockHeader* Header(void* data) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(data) - 16); }
ChunkHeader* ChunkOf(void* data) { return static_cast<ChunkHeader*>(Header(data)->link); }
int32_t ClassOf(void* data) { return ChunkOf(data) ? ChunkOf(data)->pool->blockSize : -1; }
int32_t& Count(void* data) { return Header(data)->count; }

struct ClassCase {
  uint64_t request;
  int32_t blockSize;  // -1: a large block
};

TEST(MemAlloc, RequestsMapToSizeClasses) {
  const ClassCase cases[] = {{0, 16},   {1, 16},     {8, 16},     {9, 16},    {16, 16},
                             {17, 24},  {24, 24},    {25, 32},    {100, 104}, {1033, 1040},
                             {1040, 1040}, {1041, -1}, {5000, -1}};
  for (const auto& c : cases) {
    void* p = _JxMemAlloc(c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(ClassOf(p), c.blockSize) << "request " << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    if (c.blockSize > 0) {
      EXPECT_EQ(ChunkOf(p)->magic, jxmem::kChunkMagic);
      EXPECT_EQ(ChunkOf(p)->pool->blocksPerChunk, jxmem::BlocksPerChunk(c.blockSize));
    }
    memset(p, 0x5A, c.request);
    _JxMemFree(p);
  }
  // A large block carries its header and the request rounded up to 8.
  void* large = _JxMemAlloc(1041);
  EXPECT_GE(malloc_usable_size(Header(large)), 1064u);
  EXPECT_EQ(Count(large), 0);
  _JxMemFree(large);
}

TEST(MemAlloc, BlocksPerChunkFigures) {
  const std::pair<int32_t, int32_t> figures[] = {{16, 510}, {24, 408}, {32, 340}, {40, 291},
                                                 {952, 16}, {1000, 16}, {1008, 15}, {1040, 15}};
  for (auto [size, count] : figures) EXPECT_EQ(jxmem::BlocksPerChunk(size), count) << size;
}

TEST(MemAlloc, HeapNodeForms) {
  // Large heap nodes are filled with 0xCB; their data starts 16 bytes on.
  auto* node = static_cast<unsigned char*>(_JxMemAllocHeapNode(0, 2000));
  ASSERT_NE(node, nullptr);
  unsigned char* data = node + 16;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(data[i], 0xCB) << i;
  EXPECT_EQ(Header(data)->link, nullptr);
  _JxMemFreeHeapNode(node);
  _JxMemFreeHeapNode(nullptr);
  _JxMemFree(nullptr);

  auto* small = static_cast<unsigned char*>(_JxMemAllocHeapNode(0, 40));
  EXPECT_EQ(ClassOf(small + 16), 40);
  _JxMemFreeHeapNode(small);
}

TEST(MemAlloc, FreedBlockComesBackClearedWithItsCount) {
  // A class no other test uses, so the free list is predictable.
  auto* p = static_cast<unsigned char*>(_JxMemAlloc(704));
  memset(p, 0xEE, 704);
  Count(p) = 7;
  _JxMemFree(p);
  auto* q = static_cast<unsigned char*>(_JxMemAlloc(700));
  ASSERT_EQ(q, p);
  for (int i = 0; i < 704; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(Count(q), 7);
  Count(q) = 0;
  _JxMemFree(q);
}

TEST(MemAlloc, Reallocation) {
  // Pooled blocks never shrink or move when the request fits.
  auto* p = static_cast<unsigned char*>(_JxMemAlloc(24));
  for (int i = 0; i < 24; ++i) p[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(_JxMemRealloc(p, 20), p);
  EXPECT_EQ(_JxMemRealloc(p, 24), p);
  auto* q = static_cast<unsigned char*>(_JxMemRealloc(p, 25));
  ASSERT_NE(q, p);
  EXPECT_EQ(ClassOf(q), 32);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(q[i], i + 1);

  // Grown into a large block, the old data comes along.
  auto* r = static_cast<unsigned char*>(_JxMemRealloc(q, 3000));
  EXPECT_EQ(ClassOf(r), -1);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(r[i], i + 1);

  // A large block stays large, even when shrunk, and keeps its count word.
  Count(r) = 3;
  auto* s = static_cast<unsigned char*>(_JxMemRealloc(r, 100));
  EXPECT_EQ(ClassOf(s), -1);
  EXPECT_EQ(Count(s), 3);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(s[i], i + 1);
  Count(s) = 0;
  _JxMemFree(s);
}

TEST(MemAlloc, ReallocHeapNodeLowersTheOldCount) {
  auto* p = static_cast<unsigned char*>(_JxMemAlloc(48));
  Count(p) = 5;
  memcpy(p, "heap node text", 15);
  auto* node = static_cast<unsigned char*>(_JxMemReallocHeapNode(p, 0, 48));
  EXPECT_EQ(node, p - 16);  // fits: same header
  EXPECT_EQ(Count(p), 5);
  node = static_cast<unsigned char*>(_JxMemReallocHeapNode(p, 0, 200));
  ASSERT_NE(node, p - 16);
  EXPECT_EQ(Count(p), 4);  // the old header stays readable: only its data is freed
  EXPECT_STREQ(reinterpret_cast<char*>(node + 16), "heap node text");
  EXPECT_EQ(ClassOf(node + 16), 200);
  _JxMemFreeHeapNode(node);
}

TEST(MemAlloc, RequestsThatCannotBeMetFail) {
  // Sizes whose rounding would wrap around must not be served by a small block.
  EXPECT_EQ(_JxMemAlloc(UINT64_MAX), nullptr);
  EXPECT_EQ(_JxMemAlloc(UINT64_MAX - 16), nullptr);
  EXPECT_EQ(_JxMemAllocHeapNode(0, UINT64_MAX - 7), nullptr);

  void* p = _JxMemAlloc(16);
  memset(p, 0x11, 16);
  EXPECT_EQ(_JxMemRealloc(p, UINT64_MAX), nullptr);
  EXPECT_EQ(_JxMemReallocHeapNode(p, 0, UINT64_MAX - 10), nullptr);
  // The failed requests leave the block as it was.
  EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0x11);

  // A request past 2^31 must not pass for one that fits a small block.
  const uint64_t big = (uint64_t{1} << 31) + 8;
  void* q = _JxMemRealloc(p, big);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(ClassOf(q), -1);
  EXPECT_EQ(static_cast<unsigned char*>(q)[15], 0x11);
  _JxMemFree(q);
}

// Chunk list order, observed through the pool descriptor that every live
// pooled block reaches through its chunk.
class ChunkOrder : public ::testing::Test {
 protected:
  std::vector<void*> Fill(uint64_t size, int count) {
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(_JxMemAlloc(size));
    return blocks;
  }
  static std::vector<ChunkHeader*> List(PoolDesc* pool) {
    std::vector<ChunkHeader*> list;
    for (ChunkHeader* c = pool->head; c; c = c->next) list.push_back(c);
    return list;
  }
};

TEST_F(ChunkOrder, EmptyOnlyChunkStaysForReuse) {
  void* p = _JxMemAlloc(1000);  // class 1000, 16 blocks a chunk
  ChunkHeader* chunk = ChunkOf(p);
  PoolDesc* pool = chunk->pool;
  ASSERT_EQ(List(pool).size(), 1u);
  _JxMemFree(p);
  EXPECT_EQ(pool->head, chunk);
  EXPECT_EQ(pool->lastOpen, chunk);
  EXPECT_EQ(chunk->used, 0);
  void* q = _JxMemAlloc(1000);
  EXPECT_EQ(ChunkOf(q), chunk);
  _JxMemFree(q);
}

TEST_F(ChunkOrder, FullChunksFollowTheOpenOnes) {
  const uint64_t size = 1032;  // class 1032, 15 blocks a chunk
  const int per = jxmem::BlocksPerChunk(1032);
  // Three chunks: fill A and B completely, C gets one block.
  std::vector<void*> a = Fill(size, per);
  ChunkHeader* chunkA = ChunkOf(a[0]);
  PoolDesc* pool = chunkA->pool;
  EXPECT_EQ(pool->lastOpen, nullptr);
  std::vector<void*> b = Fill(size, per);
  ChunkHeader* chunkB = ChunkOf(b[0]);
  std::vector<void*> c = Fill(size, 1);
  ChunkHeader* chunkC = ChunkOf(c[0]);
  EXPECT_EQ(List(pool), (std::vector<ChunkHeader*>{chunkC, chunkB, chunkA}));
  EXPECT_EQ(pool->lastOpen, chunkC);

  // A block freed in a full chunk that is not at the head moves that chunk
  // directly behind the last open chunk, and it becomes the last open one.
  _JxMemFree(a[0]);
  EXPECT_EQ(List(pool), (std::vector<ChunkHeader*>{chunkC, chunkA, chunkB}));
  EXPECT_EQ(pool->lastOpen, chunkA);

  // Filling the head chunk makes the next open chunk the head, and the full
  // chunk goes behind the last open one.
  std::vector<void*> more = Fill(size, per - 1);
  for (void* p : more) EXPECT_EQ(ChunkOf(p), chunkC);
  EXPECT_EQ(List(pool), (std::vector<ChunkHeader*>{chunkA, chunkC, chunkB}));
  EXPECT_EQ(pool->head, chunkA);
  EXPECT_EQ(pool->lastOpen, chunkA);

  // Emptying chunks gives them back, except the one left at the head.
  a[0] = _JxMemAlloc(size);
  EXPECT_EQ(ChunkOf(a[0]), chunkA);
  EXPECT_EQ(pool->lastOpen, nullptr);
  for (void* p : b) _JxMemFree(p);
  for (void* p : c) _JxMemFree(p);
  for (void* p : more) _JxMemFree(p);
  for (void* p : a) _JxMemFree(p);
  EXPECT_EQ(List(pool).size(), 1u);
  EXPECT_EQ(pool->head->used, 0);
  EXPECT_EQ(pool->head, pool->lastOpen);
}

// Many threads allocate, fill, hand over and free blocks of every class at
// once. A block handed out twice would show up as a broken fill pattern.
TEST(MemAllocStress, ThreadsNeverShareABlock) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200000;
  struct Block {
    unsigned char* data;
    uint64_t size;
    unsigned char tag;
  };
  std::mutex exchangeLock;
  std::vector<Block> exchange;
  std::atomic<int> broken{0};

  // Every fill pattern, to compare a block with at once (a byte loop here
  // was most of the test's time under the sanitizers).
  static unsigned char filled[256][1200];
  for (int tag = 0; tag < 256; ++tag) memset(filled[tag], tag, sizeof filled[tag]);
  auto check = [&](const Block& b) {
    if (memcmp(b.data, filled[b.tag], b.size) != 0) broken++;
  };

  auto worker = [&](int id) {
    std::mt19937 rng(1234 + id);
    std::vector<Block> live;
    for (int round = 0; round < kRounds; ++round) {
      unsigned op = rng() % 8;
      if (op < 4 || live.empty()) {
        uint64_t size = rng() % 1100;
        bool node = rng() % 2;
        unsigned char* data = node ? static_cast<unsigned char*>(_JxMemAllocHeapNode(0, size)) + 16
                                   : static_cast<unsigned char*>(_JxMemAlloc(size));
        auto tag = static_cast<unsigned char>(rng());
        memset(data, tag, size);
        live.push_back({data, size, tag});
      } else if (op < 6) {
        size_t i = rng() % live.size();
        check(live[i]);
        _JxMemFree(live[i].data);
        live[i] = live.back();
        live.pop_back();
      } else if (op == 6) {
        size_t i = rng() % live.size();
        Block& b = live[i];
        uint64_t size = rng() % 1200;
        check(b);
        auto* grown = static_cast<unsigned char*>(_JxMemRealloc(b.data, size));
        if (memcmp(grown, filled[b.tag], std::min(size, b.size)) != 0) broken++;
        memset(grown, b.tag, size);
        b.data = grown;
        b.size = size;
      } else {
        // Hand a block to another thread, or free one another thread left.
        std::lock_guard<std::mutex> guard(exchangeLock);
        if (exchange.size() < 64) {
          exchange.push_back(live.back());
          live.pop_back();
        } else {
          Block b = exchange.back();
          exchange.pop_back();
          check(b);
          _JxMemFree(b.data);
        }
      }
    }
    for (const Block& b : live) {
      check(b);
      _JxMemFree(b.data);
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
  for (auto& t : threads) t.join();
  for (const Block& b : exchange) {
    check(b);
    _JxMemFree(b.data);
  }
  EXPECT_EQ(broken.load(), 0);
}

}  // namespace
