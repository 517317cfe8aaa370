// What the platform object asks of its loads.
//
// The loads live above the host (in the loading subsystem): they make
// resource items and load requests and call script back when a load ends.
// The platform object holds them through this interface, which the
// loading subsystem implements and installs (Jx_PlatformGlobal::SetLoadLink);
// the platform object deletes them when it is destroyed or they are
// replaced.
//
// Threads: the UI thread.
#ifndef JX_LOADLINK_H
#define JX_LOADLINK_H

#include <cstdint>

class Jx_Object;

// The platform window's load messages.
enum : unsigned {
  JX_WM_LOADLINK_COMPLETE = 2816,
  JX_WM_LOADLINK_ERROR = 2817,
  JX_WM_LOADLINK_PARTIAL = 2818,
  JX_WM_LOADLINK_CANCELED = 2819,
  JX_WM_LOADLINK_UNTRUSTED_CERT = 3376,
};

// The platform window's timer that purges released images.
constexpr uint64_t JX_TIMER_LOADLINK_ZOMBIE_IMAGES = 65543;

class Jx_LoadLink {
 public:
  virtual ~Jx_LoadLink() = default;
  // 0 when the pending load was found and canceled, else non-zero.
  virtual int CancelLoad(uint32_t id) = 0;
  // Timer 65543 of the platform window fired.
  virtual void KillZombieImageResource() = 0;
  // A load message of the platform window (2816 to 2819, 3376) with its
  // first parameter and the item it carries: the completion handler of the
  // item's kind runs. The handler's result, or -1.
  virtual int HandleLoadMessage(unsigned message, intptr_t value, Jx_Object* item) = 0;
};

#endif  // JX_LOADLINK_H
