// The reference count that counted blocks and objects keep in the
// allocator's block header, 8 bytes in front of their first byte.
#ifndef JX_REFCOUNT_H
#define JX_REFCOUNT_H

#include <atomic>
#include <cstdint>

#include "memalloc/jx_memalloc.h"

// The count word of a block or object that came from BMemLib.
inline std::atomic_ref<int32_t> JxCountWord(const void* p) {
  return std::atomic_ref<int32_t>(
      *reinterpret_cast<int32_t*>(const_cast<char*>(static_cast<const char*>(p)) - JX_MEM_COUNT_OFFSET));
}

#endif  // JX_REFCOUNT_H
