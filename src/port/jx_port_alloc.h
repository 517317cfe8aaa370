// An allocator for standard containers inside port/, so that what the
// platform layer keeps lives in the system's allocator like everything else.
#ifndef JX_PORT_ALLOC_H
#define JX_PORT_ALLOC_H

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "memalloc/jx_memalloc.h"

template <class T>
struct Jx_PortAllocator {
  using value_type = T;
  Jx_PortAllocator() = default;
  template <class U>
  Jx_PortAllocator(const Jx_PortAllocator<U>&) {}  // NOLINT
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = _JxMemAlloc(static_cast<uint64_t>(n * sizeof(T)));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { _JxMemFree(p); }
  template <class U>
  bool operator==(const Jx_PortAllocator<U>&) const { return true; }
};

template <class T>
using Jx_PortVector = std::vector<T, Jx_PortAllocator<T>>;
using Jx_PortU16String = std::basic_string<char16_t, std::char_traits<char16_t>, Jx_PortAllocator<char16_t>>;
using Jx_PortU8String = std::basic_string<char, std::char_traits<char>, Jx_PortAllocator<char>>;

#endif  // JX_PORT_ALLOC_H
