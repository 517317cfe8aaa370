// The absolute moment a wait of some milliseconds ends, on a given clock, in
// the form the timed pthread waits take.
#ifndef JX_DEADLINE_H
#define JX_DEADLINE_H

#include <time.h>

#include <cstdint>

// Now on `clock` plus `milliseconds`, normalised (tv_nsec below a second).
timespec JxDeadlineAfter(clockid_t clock, uint32_t milliseconds);

#endif  // JX_DEADLINE_H
