// Events between threads: a small event object (manual or automatic reset,
// wait with a time limit) and the holder that owns one.
#ifndef JX_EVENT_H
#define JX_EVENT_H

#include <cstdint>

// Wait results and the endless wait, numbered as the rest of the system
// expects them.
enum : uint32_t {
  JX_WAIT_OBJECT_0 = 0,
  JX_WAIT_TIMEOUT = 258,
  JX_WAIT_FAILED = 0xFFFFFFFFu,
  JX_INFINITE = 0xFFFFFFFFu,
};

struct Jx_EventObject;
using Jx_EventHandle = Jx_EventObject*;

// A new event, or null when it cannot be made. A manual-reset event stays
// signalled until reset and wakes every waiter; an automatic-reset event
// wakes one waiter and goes back to not signalled.
Jx_EventHandle JxCreateEvent(bool manualReset, bool initialState);
// 1 on success, 0 for a null handle.
int JxSetEvent(Jx_EventHandle event);
int JxResetEvent(Jx_EventHandle event);
// Waits until the event is signalled or `milliseconds` passed
// (JX_INFINITE: no limit). JX_WAIT_OBJECT_0, JX_WAIT_TIMEOUT, or
// JX_WAIT_FAILED for a null handle.
uint32_t JxWaitForEvent(Jx_EventHandle event, uint32_t milliseconds);
// Frees the event. REQUIRES: no thread waits on it or will use it again.
void JxCloseEvent(Jx_EventHandle event);

// Owns one event handle, or none.
class Jx_SingleEvent {
 public:
  Jx_SingleEvent() = default;
  ~Jx_SingleEvent() { Close(); }
  Jx_SingleEvent(const Jx_SingleEvent&) = delete;
  Jx_SingleEvent& operator=(const Jx_SingleEvent&) = delete;

  // Makes a new event (closing a held one first); true on success.
  bool Create(bool manualReset = false, bool initialState = false) {
    Close();
    m_hEvent = JxCreateEvent(manualReset, initialState);
    return m_hEvent != nullptr;
  }
  void Close() {
    if (m_hEvent) JxCloseEvent(m_hEvent);
    m_hEvent = nullptr;
  }
  bool IsValid() const { return m_hEvent != nullptr; }
  Jx_EventHandle GetHandle() const { return m_hEvent; }
  int Set() { return JxSetEvent(m_hEvent); }
  int Reset() { return JxResetEvent(m_hEvent); }
  uint32_t Wait(uint32_t milliseconds = JX_INFINITE) { return JxWaitForEvent(m_hEvent, milliseconds); }

 private:
  Jx_EventHandle m_hEvent = nullptr;
};

#endif  // JX_EVENT_H
