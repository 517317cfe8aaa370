/*
 * Keeps messages in arrival order under one mutex and counts their payload bytes to decide whether
 * a waiting producer may go on. A batch runs through TakeAll, its handling and then
 * FinishHandOver, in that order, because the hand-over flag stays set until the last of these
 * looks for newcomers.
 */
#include "net/jx_pushdeliveryqueue.h"

#include "net/jx_pushconnection.h"

int64_t Jx_PushDeliveryQueue::BytesOf(const Jx_PushMessage* message) {
  // dynamic_cast gives null for a missing payload as well as for another type, so both count as 0
  // bytes.
  const auto* frame = dynamic_cast<const Jx_PushFrame*>(message->m_Payload.Get());
  return frame ? frame->m_Payload.GetLength() : 0;
}

bool Jx_PushDeliveryQueue::HasRoomFor(int64_t bytes) const {
  // An empty queue takes a message above kMaxBytes, which would otherwise wait for room that
  // cannot come.
  return m_Items.empty() || (static_cast<int>(m_Items.size()) < kMaxMessages && m_nBytes + bytes <= kMaxBytes);
}

int Jx_PushDeliveryQueue::Put(Jx_PushMessage* message, const std::function<bool()>& giveUp) {
  const int64_t bytes = BytesOf(message);
  Jx_MutexLock lock(m_Lock);
  if (giveUp) {
    while (!HasRoomFor(bytes) && !m_bClosed && !giveUp()) lock.Wait(m_Room);
    // Asked again after the wait, so a producer told to quit drops its message even when there is
    // room.
    if (!m_bClosed && giveUp()) return JX_PUSHQ_DROPPED;
  }
  if (m_bClosed) return JX_PUSHQ_DROPPED;
  m_Items.emplace_back(message);
  m_nBytes += bytes;
  if (m_bHandOver) return JX_PUSHQ_QUEUED;
  m_bHandOver = true;
  return JX_PUSHQ_HANDOVER;
}

void Jx_PushDeliveryQueue::TakeAll(std::vector<Jx_ObjectPtrT<Jx_PushMessage>>& out) {
  {
    Jx_MutexLock lock(m_Lock);
    out.reserve(out.size() + m_Items.size());
    for (auto& item : m_Items) out.push_back(std::move(item));
    m_Items.clear();
    m_nBytes = 0;
  }
  m_Room.notify_all();
}

bool Jx_PushDeliveryQueue::FinishHandOver() {
  Jx_MutexLock lock(m_Lock);
  m_bHandOver = !m_Items.empty() && !m_bClosed;
  return m_bHandOver;
}

void Jx_PushDeliveryQueue::Close() {
  // Declared outside the block, so the messages are released after the mutex is.
  std::deque<Jx_ObjectPtrT<Jx_PushMessage>> dropped;
  {
    Jx_MutexLock lock(m_Lock);
    m_bClosed = true;
    dropped.swap(m_Items);
    m_nBytes = 0;
  }
  m_Room.notify_all();
}

void Jx_PushDeliveryQueue::Wake() {
  // Taking the mutex orders the caller's change of what giveUp reads
  // before the waiters' next look at it.
  { Jx_MutexLock lock(m_Lock); }
  m_Room.notify_all();
}

int Jx_PushDeliveryQueue::GetCount() {
  Jx_MutexLock lock(m_Lock);
  return static_cast<int>(m_Items.size());
}
