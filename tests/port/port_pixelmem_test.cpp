// Pixel memory: buffers of every size come zeroed and writable, give back
// their tail in place, and leave nothing of their mapping once freed,
// whether it lies on large pages or small ones.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "port/jx_port_pixelmem.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// How many pages of the range are mapped.
size_t MappedPages(const void* start, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  unsigned char state = 0;
  size_t mapped = 0;
  for (size_t at = 0; at < bytes; at += page) {
    void* p = const_cast<char*>(static_cast<const char*>(start) + at);
    if (mincore(p, page, &state) == 0) {
      ++mapped;
    } else {
      EXPECT_EQ(errno, ENOMEM);
    }
  }
  return mapped;
}

bool AllZero(const uint8_t* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i]) return false;
  return true;
}

TEST(PortPixelMemoryTest, BuffersShrinkInPlaceAndLeaveNothingMapped) {
  const struct {
    size_t asked, keep;
  } cases[] = {
      {100 << 10, 50 << 10},      // from the heap: stays as it is
      {600 << 10, 300 << 10},     // small pages
      {3 * kMiB / 2, 1200 << 10}, // on one large page, which it keeps
      {3 * kMiB, 1900 << 10},     // on two, keeps one
      {4 * kMiB, 300 << 10},      // on two, keeps too little for one
      {9 * kMiB, 9 * kMiB},       // keeps all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    auto* p = static_cast<uint8_t*>(JxPortAllocPixelMemory(c.asked));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, c.asked));
    std::memset(p, 0x5a, c.asked);
    const size_t size = JxPortShrinkPixelMemory(p, c.asked, c.keep);
    EXPECT_GE(size, c.keep);
    EXPECT_LE(size, c.asked);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t mapped = JxPortPixelMemoryRoom((c.asked + page - 1) / page * page);
    if (c.asked >= (256 << 10) && size < c.asked) {
      // Given back past what its mapping keeps.
      const size_t kept = JxPortPixelMemoryRoom((size + page - 1) / page * page);
      EXPECT_EQ(MappedPages(p + kept, mapped - kept), 0u);
    }
    // What is kept is still there, and written again.
    EXPECT_EQ(p[c.keep - 1], 0x5a);
    std::memset(p, 0xa5, c.keep);
    JxPortFreePixelMemory(p, size);
    if (c.asked >= (256 << 10)) {
      EXPECT_EQ(MappedPages(p, mapped), 0u);
    }
  }
}

}  // namespace
