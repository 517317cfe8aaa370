// What the heap holds, for tests that count the bytes work leaves behind.
#ifndef TESTS_COMMON_TEST_HEAP_H
#define TESTS_COMMON_TEST_HEAP_H

#include <malloc.h>

#include <cstddef>

// Defined where the address sanitizer keeps the heap: its own allocator
// then decides what memory is held and given back.
#if defined(__SANITIZE_ADDRESS__)
#define JX_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JX_TEST_UNDER_ASAN 1
#endif
#endif

// Bytes malloc has handed out and not taken back, its mapped blocks
// included (0 where a sanitizer keeps the heap).
inline size_t JxTestHeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Bytes malloc holds from the system, in use or kept free for later (0
// where a sanitizer keeps the heap).
inline size_t JxTestHeapHeld() {
  const struct mallinfo2 m = mallinfo2();
  return m.arena + m.hblkhd;
}

#endif  // TESTS_COMMON_TEST_HEAP_H
