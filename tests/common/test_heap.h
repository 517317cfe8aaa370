// What the heap holds, for tests that count the bytes work leaves behind.
#ifndef TESTS_COMMON_TEST_HEAP_H
#define TESTS_COMMON_TEST_HEAP_H

#include <malloc.h>

#include <cstddef>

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
