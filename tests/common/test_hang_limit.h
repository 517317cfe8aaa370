// How long a test waits for what should happen before it calls the run
// broken: far beyond what the busiest machine needs, so that only a hang
// reaches it. Waits end on the condition, never on a count of turns of a
// loop or of repaints, which depend on how fast the machine runs.
#ifndef TESTS_COMMON_TEST_HANG_LIMIT_H
#define TESTS_COMMON_TEST_HANG_LIMIT_H

#include <chrono>

class JxTestHangLimit {
 public:
  explicit JxTestHangLimit(std::chrono::seconds limit = std::chrono::seconds(90))
      : m_End(std::chrono::steady_clock::now() + limit) {}
  bool Passed() const { return std::chrono::steady_clock::now() > m_End; }

 private:
  std::chrono::steady_clock::time_point m_End;
};

#endif  // TESTS_COMMON_TEST_HANG_LIMIT_H
