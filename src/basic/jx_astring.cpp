// 8-bit string blocks and their handle.
#include "basic/jx_heapblock.h"
#include "basic/jx_xstring.h"

namespace {
using Block = Jx_HeapBlockT<Jx_AStrHeap, char>;
}

int32_t Jx_AStrHeap::GetRefCount() const { return Block::RefCount(this); }
void Jx_AStrHeap::AddRef(Jx_AStrHeap* self) { Block::AddRef(self); }
void Jx_AStrHeap::Release(Jx_AStrHeap* self) { Block::Release(self); }

// Null text counts as empty text: the block is asked for with "" and length 0, whatever length the
// caller passed.
Jx_AStrHeap* Jx_AStrHeap::CreateAStrHeap(const char* text, int length) {
  return Block::Create(text ? text : "", text ? length : 0);
}
Jx_AStrHeap* Jx_AStrHeap::GetSafeAStr(Jx_AStrHeap* self, int length, int capacity) {
  return Block::GetSafe(self, length, capacity);
}
// Null text is passed on as null, but its length is forced to 0, so a stray length is never
// applied to a null pointer. Callers keep the returned block in place of self, as Append does in
// the handle.
Jx_AStrHeap* Jx_AStrHeap::SetAStrData(Jx_AStrHeap* self, const char* text, int length) {
  return Block::Set(self, text, text ? length : 0);
}
Jx_AStrHeap* Jx_AStrHeap::AppendAStrData(Jx_AStrHeap* self, const char* text, int length) {
  return Block::Append(self, text, text ? length : 0);
}

// Null text leaves the handle without a block, and the accessors then report length 0 and "".
// Non-null text, even "", goes through CreateAStrHeap.
Jx_AString::Jx_AString(const char* text, int length)
    : m_pHeap(text ? Jx_AStrHeap::CreateAStrHeap(text, length) : nullptr) {}
Jx_AString::Jx_AString(const Jx_AString& other) : m_pHeap(other.m_pHeap) { Block::AddRef(m_pHeap); }
Jx_AString::~Jx_AString() { Empty(); }

Jx_AString& Jx_AString::operator=(const Jx_AString& other) {
  Block::Assign(m_pHeap, other.m_pHeap);
  return *this;
}

Jx_AString& Jx_AString::operator=(Jx_AString&& other) noexcept {
  Block::MoveInto(m_pHeap, other.m_pHeap);
  return *this;
}

void Jx_AString::Empty() { Block::Clear(m_pHeap); }
