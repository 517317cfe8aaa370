// The script engine's array-buffer memory.
#include "host/jx_arraybufferallocator.h"

#include <cstring>

#include "memalloc/jx_memalloc.h"

void* Jx_ArrayBufferAllocator::Allocate(size_t length) {
  void* data = AllocateUninitialized(length);
  // The pool's bytes are cleared here, since script must find a new array buffer zeroed; a failed
  // allocation passes on as null, untouched.
  if (data) std::memset(data, 0, length);
  return data;
}

void* Jx_ArrayBufferAllocator::AllocateUninitialized(size_t length) { return _JxMemAlloc(length); }

void Jx_ArrayBufferAllocator::Free(void* data, size_t) { _JxMemFree(data); }
