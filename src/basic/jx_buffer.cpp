// Byte-buffer blocks and their handle. Lengths are never "up to a
// terminator" here: a negative length is refused.
#include "basic/jx_heapblock.h"
#include "basic/jx_xstring.h"

namespace {
using BufferBlock = Jx_HeapBlockT<Jx_BuffHeap, uint8_t>;
// Stands in for a null pointer of length 0, so the block functions are handed a readable address
// even when there is nothing to copy.
const uint8_t kNoBytes[1] = {0};
const uint8_t* Bytes(const void* data) { return data ? static_cast<const uint8_t*>(data) : kNoBytes; }
}  // namespace

int32_t Jx_BuffHeap::GetRefCount() const { return BufferBlock::RefCount(this); }
void Jx_BuffHeap::AddRef(Jx_BuffHeap* self) { BufferBlock::AddRef(self); }
void Jx_BuffHeap::Release(Jx_BuffHeap* self) { BufferBlock::Release(self); }

// Null with length 0 is accepted and becomes a zero-length block. A null pointer with a positive
// length, or a negative length, gives null instead.
Jx_BuffHeap* Jx_BuffHeap::CreateBuffHeap(const void* data, int length) {
  if (length < 0 || (!data && length > 0)) return nullptr;
  return BufferBlock::Create(Bytes(data), length);
}
Jx_BuffHeap* Jx_BuffHeap::GetSafeBuff(Jx_BuffHeap* self, int length, int capacity) {
  return BufferBlock::GetSafe(self, length, capacity);
}
Jx_BuffHeap* Jx_BuffHeap::SetBuffData(Jx_BuffHeap* self, const void* data, int length) {
  // Refused arguments hand back the same block, so the caller's handle stays valid and its bytes
  // stay as they were.
  if (length < 0 || (!data && length > 0)) return self;
  return BufferBlock::Set(self, Bytes(data), length);
}
Jx_BuffHeap* Jx_BuffHeap::AppendBuffData(Jx_BuffHeap* self, const void* data, int length) {
  if (length < 0 || (!data && length > 0)) return self;
  return BufferBlock::Append(self, Bytes(data), length);
}

// Passes the check in CreateBuffHeap because the length is 0.
const Jx_Buffer Jx_Buffer::_JxNullBuffer(nullptr, 0);

// If no block could be made, the handle stays null and reads as an empty buffer; the constructor
// reports nothing else.
Jx_Buffer::Jx_Buffer(const void* data, int length) : m_pHeap(Jx_BuffHeap::CreateBuffHeap(data, length)) {}
// The copy shares the block and takes a reference of its own, which its destructor gives back.
Jx_Buffer::Jx_Buffer(const Jx_Buffer& other) : m_pHeap(other.m_pHeap) { BufferBlock::AddRef(m_pHeap); }
// Releases the block without clearing the handle, which dies here.
Jx_Buffer::~Jx_Buffer() { BufferBlock::Release(m_pHeap); }

Jx_Buffer& Jx_Buffer::operator=(const Jx_Buffer& other) {
  BufferBlock::Assign(m_pHeap, other.m_pHeap);
  return *this;
}

Jx_Buffer& Jx_Buffer::operator=(Jx_Buffer&& other) noexcept {
  BufferBlock::MoveInto(m_pHeap, other.m_pHeap);
  return *this;
}

void Jx_Buffer::Empty() { BufferBlock::Clear(m_pHeap); }
