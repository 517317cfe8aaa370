#include "net/jx_ssvtextwriter.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Blocks are limited to int32 lengths; one unit stays for the terminator.
constexpr int64_t kMaxUnits = INT_MAX / 2 - 16;
constexpr int64_t kMaxBytes = INT_MAX - 16;

int64_t NextCapacity(int64_t capacity, int64_t needed, int64_t maxUnits) {
  return std::min<int64_t>(maxUnits, std::max<int64_t>(needed, capacity * 2 + 64));
}

// A large output is written front to back, page after page: it asks for
// huge pages, so that filling it costs one page fault per 2 MB instead of
// one per 4 KB (the faults were most of the cost of a fresh output). Only
// the whole huge pages inside the block are marked; the system gives
// ordinary pages where it has no huge ones.
void PreferHugePages(void* data, int64_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < static_cast<int64_t>(4 * kHuge)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes)) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Grows a block of the basic library to hold `more` further units after
// `length` (kept), to twice its size at least. On failure the writer is marked
// failed; when the library released the block, what was written is gone.
template <class Heap, class Unit, class Grow>
bool GrowBlock(Heap*& heap, Unit*& data, int& length, int& capacity, bool& failed, int64_t more, int64_t maxUnits,
               Grow getSafe) {
  if (failed) return false;
  const int64_t needed = static_cast<int64_t>(length) + more;
  if (more < 0 || needed > maxUnits) {
    failed = true;
    return false;
  }
  const int wanted = static_cast<int>(NextCapacity(capacity, needed, maxUnits));
  // The block keeps what was written. Before the first write it may still be
  // a caller's block shared with others, which must not be touched: the
  // library copies a shared block instead of reusing it.
  if (heap && length > 0) heap->m_nLength = length;
  Heap* grown = getSafe(heap, length, wanted);
  if (!grown) {
    heap = nullptr;
    data = nullptr;
    length = capacity = 0;
    failed = true;
    return false;
  }
  if (grown != heap || grown->m_nAlloc != capacity)
    PreferHugePages(grown->GetData(), static_cast<int64_t>(grown->m_nAlloc) * static_cast<int64_t>(sizeof(Unit)));
  heap = grown;
  data = grown->GetData();
  capacity = grown->m_nAlloc;
  return true;
}

// Hands the written block over to the result type (terminated, with its
// length) and leaves the writer empty.
template <class Out, class Heap, class Unit>
Out AdoptBlock(Heap*& heap, Unit*& data, int& length, int& capacity) {
  heap->m_nLength = length;
  data[length] = 0;
  Out out = Out::Adopt(heap);
  heap = nullptr;
  data = nullptr;
  length = capacity = 0;
  return out;
}

}  // namespace

Jx_SsvTextWriter::~Jx_SsvTextWriter() { Jx_XStrHeap::Release(m_pHeap); }

bool Jx_SsvTextWriter::Grow(int64_t more) {
  return GrowBlock(m_pHeap, m_pData, m_nLength, m_nCapacity, m_bFailed, more, kMaxUnits, Jx_XStrHeap::GetSafeXStr);
}

Jx_XString Jx_SsvTextWriter::Take() {
  if (!m_pHeap) return Jx_XString(u"", 0);
  return AdoptBlock<Jx_XString>(m_pHeap, m_pData, m_nLength, m_nCapacity);
}

Jx_SsvByteWriter::~Jx_SsvByteWriter() { Jx_BuffHeap::Release(m_pHeap); }

bool Jx_SsvByteWriter::Grow(int64_t more) {
  return GrowBlock(m_pHeap, m_pData, m_nLength, m_nCapacity, m_bFailed, more, kMaxBytes, Jx_BuffHeap::GetSafeBuff);
}

bool Jx_SsvByteWriter::EndVarLen(int offset, int exclude) {
  if (offset < 0 || m_bFailed) return false;
  const int64_t length = m_nLength - offset - 2 - exclude;
  if (length <= 0x7FFF) {
    m_pData[offset] = static_cast<uint8_t>(length >> 8);
    m_pData[offset + 1] = static_cast<uint8_t>(length);
    return true;
  }
  if (length > 0x7FFFFFFF || !Reserve(2)) {
    m_bFailed = true;
    return false;
  }
  std::memmove(m_pData + offset + 4, m_pData + offset + 2, static_cast<size_t>(length + exclude));
  m_nLength += 2;
  const uint32_t v = static_cast<uint32_t>(length) | 0x80000000u;
  m_pData[offset] = static_cast<uint8_t>(v >> 24);
  m_pData[offset + 1] = static_cast<uint8_t>(v >> 16);
  m_pData[offset + 2] = static_cast<uint8_t>(v >> 8);
  m_pData[offset + 3] = static_cast<uint8_t>(v);
  return true;
}

Jx_Buffer Jx_SsvByteWriter::Take() {
  if (!m_pHeap) return Jx_Buffer();
  return AdoptBlock<Jx_Buffer>(m_pHeap, m_pData, m_nLength, m_nCapacity);
}
