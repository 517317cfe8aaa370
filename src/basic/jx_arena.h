// Records that all live as long as their owner, carved one after another
// out of chunks: a record costs its own bytes only (no block header each),
// and everything goes at once when the arena is cleared or destroyed.
// Destructors of the records are not run; a record that owns storage of
// its own must release it before the arena goes.
//
// Threads: none; the owner serialises its use.
#ifndef JX_ARENA_H
#define JX_ARENA_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memalloc/jx_memalloc.h"

class Jx_Arena {
 public:
  Jx_Arena() = default;
  Jx_Arena(const Jx_Arena&) = delete;
  Jx_Arena& operator=(const Jx_Arena&) = delete;
  ~Jx_Arena() { Clear(); }

  // `bytes` zeroed bytes aligned to 8, or null when memory ran out (or the
  // request is absurd).
  void* Alloc(size_t bytes) {
    if (bytes > (SIZE_MAX >> 2)) return nullptr;
    bytes = bytes == 0 ? 8 : (bytes + 7) & ~size_t{7};
    void* p;
    if (bytes > kChunkBytes / 4) {
      // A chunk of its own, so that the current chunk's free room keeps
      // serving the small records.
      p = NewChunk(bytes, /*current=*/false);
    } else {
      if (static_cast<size_t>(m_End - m_At) < bytes) {
        char* data = NewChunk(kChunkBytes, /*current=*/true);
        if (!data) return nullptr;
        m_At = data;
        m_End = data + kChunkBytes;
      }
      p = m_At;
      m_At += bytes;
    }
    if (p) std::memset(p, 0, bytes);
    return p;
  }

  // Frees every chunk: every record handed out is gone.
  void Clear() {
    while (m_Chunks) {
      Chunk* next = m_Chunks->next;
      _JxMemFree(m_Chunks);
      m_Chunks = next;
    }
    m_At = m_End = nullptr;
  }

 private:
  struct Chunk {
    Chunk* next;
    uint64_t reserved;  // keeps the records behind it 16-byte aligned
  };
  // Chunks just under the allocator's 16 KB pages.
  static constexpr size_t kChunkBytes = 16384 - 64;

  char* NewChunk(size_t bytes, bool current) {
    auto* chunk = static_cast<Chunk*>(_JxMemAlloc(sizeof(Chunk) + bytes));
    if (!chunk) return nullptr;
    if (current || !m_Chunks) {
      chunk->next = m_Chunks;
      m_Chunks = chunk;
    } else {
      chunk->next = m_Chunks->next;
      m_Chunks->next = chunk;
    }
    return reinterpret_cast<char*>(chunk + 1);
  }

  Chunk* m_Chunks = nullptr;
  char* m_At = nullptr;
  char* m_End = nullptr;
};

#endif  // JX_ARENA_H
