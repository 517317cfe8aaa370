// The messages of one push client on their way to its owner window: the
// records its reader received and the reports of its other threads, in the
// order they were put.
//
// The owner's thread takes everything that has arrived in one go, so a
// burst of records costs one hand-over between threads, not one each. The
// queue is bounded: a producer that may wait (the reader) waits while it is
// full, so a busy window slows the reader, and through the socket the
// server, and nothing is dropped. The other producers (the UI thread, the
// timers, the connect thread) never wait; what they put is little.
//
// One hand-over is outstanding at a time: Put tells the producer when it
// must schedule one, and FinishHandOver, after a batch was handled, says
// whether another is needed.
//
// Threads: any; everything under the queue's own mutex, which is never
// held while a message is handled.
#ifndef JX_PUSHDELIVERYQUEUE_H
#define JX_PUSHDELIVERYQUEUE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>

#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"

// One message for the owner window: its type (a received frame's type, or
// one of the client's local types) and what it carries.
class Jx_PushMessage : public Jx_Object {
 public:
  int32_t m_nType = 0;
  Jx_ObjectPtrT<Jx_Object> m_Payload;  // a Jx_PushFrame, a Jx_PushResult or nothing
};

class Jx_PushDeliveryQueue {
 public:
  // Bounds of what may wait: messages, and bytes of their frames' payloads
  // (a message always fits into an empty queue).
  static constexpr int kMaxMessages = 8192;
  static constexpr int64_t kMaxBytes = 32 * 1024 * 1024;

  enum PutResult : int {
    JX_PUSHQ_QUEUED = 0,    // a hand-over is already on its way
    JX_PUSHQ_HANDOVER = 1,  // the caller must schedule a hand-over
    JX_PUSHQ_DROPPED = -1,  // closed, or the wait was given up
  };

  // Appends the message. With `giveUp` set the caller waits while the queue
  // is full, until there is room or giveUp() holds (then the message is
  // dropped); without it the message goes in at once.
  int Put(Jx_PushMessage* message, const std::function<bool()>& giveUp = nullptr);
  // The messages that have arrived, oldest first (appended to `out`).
  void TakeAll(std::vector<Jx_ObjectPtrT<Jx_PushMessage>>& out);
  // After a hand-over: true when messages wait, so another hand-over must
  // be scheduled; false ends the outstanding one.
  bool FinishHandOver();
  // Drops what waits and refuses from now on; wakes every waiting producer.
  void Close();
  // Wakes waiting producers so that they look at their giveUp again.
  void Wake();
  int GetCount();

 private:
  static int64_t BytesOf(const Jx_PushMessage* message);
  // A message of `bytes` fits now.
  bool HasRoomFor(int64_t bytes) const JX_REQUIRES(m_Lock);

  Jx_Mutex m_Lock;
  std::condition_variable m_Room;
  std::deque<Jx_ObjectPtrT<Jx_PushMessage>> m_Items JX_GUARDED_BY(m_Lock);
  int64_t m_nBytes JX_GUARDED_BY(m_Lock) = 0;
  bool m_bHandOver JX_GUARDED_BY(m_Lock) = false;
  bool m_bClosed JX_GUARDED_BY(m_Lock) = false;
};

#endif  // JX_PUSHDELIVERYQUEUE_H
