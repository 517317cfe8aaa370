/*
 * Adds a wait to the clock's current time; two parts below a second sum to under two, so one carry
 * suffices.
 */
#include "basic/jx_deadline.h"

timespec JxDeadlineAfter(clockid_t clock, uint32_t milliseconds) {
  timespec deadline{};
  clock_gettime(clock, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}
