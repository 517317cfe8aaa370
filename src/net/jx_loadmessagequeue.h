#ifndef JX_LOADMESSAGEQUEUE_H
#define JX_LOADMESSAGEQUEUE_H

// The load notifications' way to the platform window, in the order they
// were decided. A notification decides what to post under its resource
// manager's lock, which the UI thread takes as well, so it must not wait
// for room in the window's queue there: it takes its place here under the
// lock (Add) and posts after leaving it (Deliver). One thread at a time
// posts what waits, oldest first, so a load's last message always follows
// its progress messages.
//
// A full window queue holds the posting worker back until the UI thread
// makes room: nothing is dropped, and the transfer slows down instead. Two
// kinds of caller never wait for room:
// - the UI thread itself: it would wait for itself, so its posts go in
//   beyond the queue's limit;
// - a worker while the UI thread is blocked until load workers report (a
//   synchronous load, the start-up's module wait; BeginUiWait/EndUiWait):
//   the UI thread makes no room before a free worker has ended its load, so
//   a worker that meets a full queue leaves its message here and goes on.
//   The UI thread posts what was left when its wait ends.
// Once closed (the run ends; the workers are about to be joined) nothing
// waits any more and what is left is dropped.
//
// Threads: Add and Deliver on any thread; BeginUiWait, EndUiWait and Close
// on the UI thread. m_Lock is a leaf lock (only the port's own locks are taken
// under it) and is never held while posting.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "net/jx_resourceitem.h"
#include "port/jx_port_window.h"

class Jx_LoadMessageQueue {
 public:
  // `window`: the window's side of the moment (null: none), read at each post.
  explicit Jx_LoadMessageQueue(const std::atomic<Jx_LoadMessageSink*>& window) : m_Window(window) {}
  ~Jx_LoadMessageQueue() { Close(); }
  Jx_LoadMessageQueue(const Jx_LoadMessageQueue&) = delete;
  Jx_LoadMessageQueue& operator=(const Jx_LoadMessageQueue&) = delete;

  // Takes the message's place, holding one reference to the item; never
  // waits. The message's ticket, 0 once closed.
  uint64_t Add(unsigned message, intptr_t value, Jx_ResourceItem* item);
  // Posts what waits, up to and including the ticket's message (see above
  // for who waits). Non-zero when that message was queued or is left for
  // the UI thread; 0 once closed and for ticket 0.
  int Deliver(uint64_t ticket);
  // The UI thread blocks until load workers report, and is done with it.
  // Waits may nest.
  void BeginUiWait();
  void EndUiWait();
  void Close();

 private:
  struct Entry {
    unsigned message;
    intptr_t value;
    Jx_ObjectPtrT<Jx_ResourceItem> item;
  };
  using Spent = std::vector<Jx_ObjectPtrT<Jx_ResourceItem>>;
  // REQUIRES: m_bPosting set by the caller. Posts until nothing waits, or
  // until the rest must be left for the UI thread, leaving the lock while
  // a post may wait. Posted and dropped entries' references go to `spent`,
  // to be let go after the lock. The analysis cannot follow a scoped lock
  // left and taken again through a reference: the body is not checked.
  void PostWaiting(Jx_MutexLock& g, bool uiThread, Spent& spent) JX_REQUIRES(m_Lock) JX_NO_THREAD_SAFETY_ANALYSIS;
  bool OnWindowThread() const;

  const std::atomic<Jx_LoadMessageSink*>& m_Window;
  Jx_Mutex m_Lock;
  std::condition_variable m_Done;                      // an entry left m_Waiting, or the poster stopped
  std::deque<Entry> m_Waiting JX_GUARDED_BY(m_Lock);
  uint64_t m_nAdded JX_GUARDED_BY(m_Lock) = 0;         // tickets handed out
  uint64_t m_nDone JX_GUARDED_BY(m_Lock) = 0;          // tickets posted or dropped, oldest first
  bool m_bPosting JX_GUARDED_BY(m_Lock) = false;       // a thread posts what waits
  int m_nUiWaits JX_GUARDED_BY(m_Lock) = 0;
  bool m_bClosed JX_GUARDED_BY(m_Lock) = false;
  // Ends a worker's wait for room when the UI thread begins a wait or the
  // queue closes; reset (under m_Lock) when the last UI wait ends.
  Jx_PortPostCancel m_Cancel;
};

#endif  // JX_LOADMESSAGEQUEUE_H
