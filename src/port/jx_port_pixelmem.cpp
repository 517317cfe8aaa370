#include "port/jx_port_pixelmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "memalloc/jx_memalloc.h"

namespace {

// Below this the heap's own pages are mostly in place already.
constexpr size_t kMappedFrom = size_t{256} << 10;

// A buffer of half a large page or more is mapped on large pages, its
// mapping rounded up to whole ones: each page's first touch then costs
// what a small page's does (a fault, zeroing), five hundred times fewer of
// them, and a large page given back serves the next buffer whole. (Made
// of small pages, the freed memory soon lies in pieces, and the system
// has to gather a large page at the next resize, or give small ones.)
constexpr size_t kLargePage = size_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// What a mapped buffer of this many bytes maps.
size_t MappedSize(size_t bytes) {
  return bytes >= kLargePage / 2 ? (bytes + kLargePage - 1) / kLargePage * kLargePage : bytes;
}

// The mapping starts at a large page's boundary (the kernel puts large
// pages only there); what was mapped around it to find the boundary is
// given back at once, so the buffer is freed as any other.
void* MapOnLargePages(size_t bytes) {
  const size_t mapped = MappedSize(bytes);
  void* raw = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  const uintptr_t end = start + mapped + kLargePage, used = aligned + mapped;
  if (aligned > start) munmap(raw, aligned - start);
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  void* p = reinterpret_cast<void*>(aligned);
  // Either may be refused (large pages switched off, an older kernel): the
  // pages then come as the first writes touch them. Only the buffer's own
  // pages are asked for: the rounding costs nothing on small pages.
  madvise(p, mapped, MADV_HUGEPAGE);
  madvise(p, bytes, MADV_POPULATE_WRITE);
  return p;
}

}  // namespace

size_t JxPortPixelMemoryRoom(size_t bytes) { return MappedSize(bytes); }

void* JxPortAllocPixelMemory(size_t bytes, bool cleared) {
  if (bytes == 0) return nullptr;
  if (bytes < kMappedFrom) {
    void* p = _JxMemAlloc(bytes);
    if (p && cleared) std::memset(p, 0, bytes);
    return p;
  }
  if (bytes >= kLargePage / 2) return MapOnLargePages(bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void JxPortFreePixelMemory(void* memory, size_t bytes) {
  if (!memory) return;
  if (bytes < kMappedFrom)
    _JxMemFree(memory);
  else
    munmap(memory, MappedSize(bytes));
}

size_t JxPortShrinkPixelMemory(void* memory, size_t bytes, size_t keep) {
  // Heap memory stays as it is (it is small); mapped memory keeps whole
  // pages (whole large pages where it keeps enough to stay on them), and
  // as much as makes it mapped memory still, so that it is freed the way
  // it was made.
  if (!memory || bytes < kMappedFrom || keep >= bytes) return bytes;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t kept = (std::max(keep, kMappedFrom) + page - 1) / page * page;
  if (kept >= bytes) return bytes;
  const size_t mapped = MappedSize(bytes), keptMapped = MappedSize(kept);
  if (keptMapped < mapped && munmap(static_cast<char*>(memory) + keptMapped, mapped - keptMapped) != 0) return bytes;
  return kept;
}
