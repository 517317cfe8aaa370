// The script engine's array-buffer memory, taken from the pooled allocator.
//
// Include only from script-engine code: this header brings in v8.h.
#ifndef JX_ARRAYBUFFERALLOCATOR_H
#define JX_ARRAYBUFFERALLOCATOR_H

#include <v8.h>

class Jx_ArrayBufferAllocator : public v8::ArrayBuffer::Allocator {
 public:
  // Zero-filled.
  void* Allocate(size_t length) override;
  void* AllocateUninitialized(size_t length) override;
  void Free(void* data, size_t length) override;
};

#endif  // JX_ARRAYBUFFERALLOCATOR_H
