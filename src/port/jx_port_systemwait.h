// Waits of the thread that owns windows that keep those windows alive.
//
// While the thread waits for work of its own (a synchronous load, the
// modules of a start-up pass), the window system's own work goes on: the
// window manager's pings are answered (a desktop offers to kill a window
// that stays silent), exposed windows are painted, pictures presented from
// other threads are shown, the cursor is set. Nothing of the application
// runs meanwhile: its posted messages, its timers and the user's input stay
// queued, in order, for the thread's loop, and the notices that the window
// system gives at once (a move, a size, a change of state, focus,
// activation, capture, enabling or showing) are held and told when the
// thread next looks at its queue outside such a wait, before anything newer,
// so that no handler the application gave them runs in the middle of the
// waiting code and none of them is told out of date.
//
// Threads: the owner thread of the windows (the toolkit's thread on the GTK
// back end); on any other thread only the queued messages that pass run.
#ifndef JX_PORT_SYSTEMWAIT_H
#define JX_PORT_SYSTEMWAIT_H

#include <cstdint>

#include "basic/jx_event.h"
#include "port/jx_port_window.h"

// What a wait waits for.
class Jx_PortSystemWait {
 public:
  virtual ~Jx_PortSystemWait() = default;
  // Whether it has come; waits at most `ms` for it (0: only looks).
  virtual bool Ready(uint32_t ms) = 0;
  // Whether the message first in the thread's queue may run during the
  // wait, besides paint and cursor messages, which always do; a message
  // that may not stays first, and everything behind it waits too.
  virtual bool Passes(const Jx_PortMsg&) { return false; }
};

// Waits until `wait.Ready` answers true (true) or `timeoutMs` ran out
// (false; JX_INFINITE: no limit). The queued messages that pass run before
// each look and once more after the wait.
bool JxPortWaitKeepingWindows(Jx_PortSystemWait& wait, uint32_t timeoutMs);
// The same for an event: JX_WAIT_OBJECT_0 when it was signalled (an
// automatic-reset event is reset by it), JX_WAIT_TIMEOUT, or
// JX_WAIT_FAILED for a null handle.
uint32_t JxPortWaitEventKeepingWindows(Jx_EventHandle event, uint32_t timeoutMs);

// Whether the user wants to leave: the thread's queue holds its quit (the
// session's end, or a window that ends the run) or a close from the window
// system (a close box), which a wait must not hold up. The messages stay
// queued for the thread's loop.
bool JxPortLeaveAsked();

// A window of the runtime's own (not the application's) whose input and
// close run during the waits of its thread, so that the user can end the
// run from it while the thread waits; the calling thread owns the window.
void JxPortRunDuringWaits(JX_HWND hwnd, bool runs);

#endif  // JX_PORT_SYSTEMWAIT_H
