// The one allocator of the system.
//
// Every block, pooled or large, is preceded by a 16-byte header that all
// deliverables rely on:
//   data - 16  8 bytes  owner chunk of a live pooled block, 0 for a large one
//   data -  8  int32    count word: never interpreted here; reference-counted
//                       strings, buffers and objects keep their count in it
//   data -  4  4 bytes  unused
// The header address is called a heap node; the *HeapNode entry points take
// or return it instead of the data pointer.
//
// Requests of up to 1040 bytes come from 129 size-class pools (16, 24, ...
// 1040 bytes); larger ones go to the system heap with the same header. All
// entry points are safe to call from any thread. A request that cannot be met
// (the system heap is exhausted, or the size cannot be represented) returns
// null; nothing is logged.
#ifndef JX_MEMALLOC_H
#define JX_MEMALLOC_H

#include <stddef.h>
#include <stdint.h>

#if defined(BMEMLIB_BUILD)
#define JX_MEMLIB_API __attribute__((visibility("default")))
#else
#define JX_MEMLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A new block of at least n bytes; its data is not cleared.
JX_MEMLIB_API void* _JxMemAlloc(uint64_t n);

// A new block of at least n bytes, returned as its heap node (data at +16).
// A large block's n data bytes are filled with 0xCB.
JX_MEMLIB_API void* _JxMemAllocHeapNode(int ignored, uint64_t n);

// Gives a block back; null is ignored. A pooled block's data is cleared.
JX_MEMLIB_API void _JxMemFree(void* data);
JX_MEMLIB_API void _JxMemFreeHeapNode(void* header);

// Grows a live block (never null). Pooled blocks are never shrunk: a request
// that fits returns the same block. On failure null is returned and the old
// block stays valid and unchanged.
JX_MEMLIB_API void* _JxMemRealloc(void* data, uint64_t n);

// As _JxMemRealloc, but returns the heap node. When the block moves, the old
// block's count word is lowered by one (not atomically) before it is freed,
// so only a caller that holds the block alone may use it.
JX_MEMLIB_API void* _JxMemReallocHeapNode(void* data, int ignored, uint64_t n);

#ifdef __cplusplus
}
#endif

// Positions inside the block header, relative to the data pointer.
#define JX_MEM_HEADER_SIZE 16
#define JX_MEM_COUNT_OFFSET 8
// Pooled block sizes: data bytes rounded up to a multiple of the step (at
// least 16), for requests up to the maximum.
#define JX_MEM_POOLED_MAX 1040
#define JX_MEM_POOLED_STEP 8

#endif  // JX_MEMALLOC_H
