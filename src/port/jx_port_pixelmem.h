// Memory for large pixel buffers that are written whole right after they
// are made: a window's scene target, its back buffer, its presented
// picture. A large buffer is mapped with all of its pages in place at once;
// taking each page's first write as a fault costs several times as much
// (ten times in a virtual machine), and these buffers are made on the way
// to a window's first frame and again at each resize. One of a megabyte or
// more is mapped on large pages where the system has them. Smaller buffers
// come from the heap. Either way the memory starts zeroed unless
// the caller writes it all itself (a container's storage).
#ifndef JX_PORT_PIXELMEM_H
#define JX_PORT_PIXELMEM_H

#include <cstddef>
#include <new>
#include <vector>

// Null for zero bytes or when there is no memory.
void* JxPortAllocPixelMemory(size_t bytes, bool cleared = true);
// The size, `bytes` or more, that the buffer's mapping holds: room to grow
// for a buffer that asks for it costs nothing more up to there.
size_t JxPortPixelMemoryRoom(size_t bytes);
// Takes the size the memory was asked with; null is ignored.
void JxPortFreePixelMemory(void* memory, size_t bytes);
// Gives back what lies past the first `keep` bytes, in place (the memory
// stays where it is, its first bytes as they were): the size to free it
// with from now on, `bytes` when nothing could be given back.
size_t JxPortShrinkPixelMemory(void* memory, size_t bytes, size_t keep);

template <class T>
struct Jx_PortPixelAllocator {
  using value_type = T;
  Jx_PortPixelAllocator() = default;
  template <class U>
  Jx_PortPixelAllocator(const Jx_PortPixelAllocator<U>&) {}  // NOLINT
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = JxPortAllocPixelMemory(n * sizeof(T), false);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { JxPortFreePixelMemory(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Jx_PortPixelAllocator<U>&) const { return true; }
};

template <class T>
using Jx_PortPixelVector = std::vector<T, Jx_PortPixelAllocator<T>>;

#endif  // JX_PORT_PIXELMEM_H
