#include "port/jx_port_pixelmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "memalloc/jx_memalloc.h"

namespace {

// Below this the heap's own pages are mostly in place already.
constexpr size_t kMappedFrom = size_t{256} << 10;

}  // namespace

void* JxPortAllocPixelMemory(size_t bytes, bool cleared) {
  if (bytes == 0) return nullptr;
  if (bytes < kMappedFrom) {
    void* p = _JxMemAlloc(bytes);
    if (p && cleared) std::memset(p, 0, bytes);
    return p;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void JxPortFreePixelMemory(void* memory, size_t bytes) {
  if (!memory) return;
  if (bytes < kMappedFrom)
    _JxMemFree(memory);
  else
    munmap(memory, bytes);
}

size_t JxPortShrinkPixelMemory(void* memory, size_t bytes, size_t keep) {
  // Heap memory stays as it is (it is small); mapped memory keeps whole
  // pages, and as much as makes it mapped memory still, so that it is
  // freed the way it was made.
  if (!memory || bytes < kMappedFrom || keep >= bytes) return bytes;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t kept = (std::max(keep, kMappedFrom) + page - 1) / page * page;
  if (kept >= bytes) return bytes;
  if (munmap(static_cast<char*>(memory) + kept, bytes - kept) != 0) return bytes;
  return kept;
}
