// The handle generator.
#include <atomic>
#include <ctime>

#include "basic/jx_handlemap.h"

namespace {

constexpr uint32_t kPrime = 4294967291u;  // the largest prime below 2^32
// Process-wide, so that generators seeded in the same second differ.
std::atomic<uint32_t> g_seedCounter{0};

}  // namespace

// A permutation of the 32-bit values: quadratic residues modulo the prime,
// mirrored for the upper half; the 5 values from the prime up map to
// themselves.
uint32_t Jx_HandleSequence::Permute(uint32_t x) {
  if (x >= kPrime) return x;
  const uint32_t r = static_cast<uint32_t>(static_cast<uint64_t>(x) * x % kPrime);
  return x <= kPrime / 2 ? r : kPrime - r;
}

Jx_HandleSequence::Jx_HandleSequence() : Jx_HandleSequence(static_cast<uint32_t>(time(nullptr))) {}

Jx_HandleSequence::Jx_HandleSequence(uint32_t seed) {
  const uint32_t counter = g_seedCounter.fetch_add(1, std::memory_order_relaxed);
  m_nIndex = Permute(Permute(seed) + 0x682F0161u);
  m_nOffset = Permute(Permute(seed + counter) + 0x46790905u);
}

uint32_t Jx_HandleSequence::Next() {
  const uint32_t i = m_nIndex++;
  return Permute((Permute(i) + m_nOffset) ^ 0x5BF03635u);
}
