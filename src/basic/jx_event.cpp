// The event object: a mutex, a condition variable (its timed waits run on
// the steady clock) and the signalled state.
#include "basic/jx_event.h"

#include <chrono>
#include <condition_variable>
#include <new>

#include "basic/jx_lock.h"

struct Jx_EventObject {
  Jx_Mutex m_Lock;
  std::condition_variable m_Cond;
  bool m_bManualReset = false;
  bool m_bSignalled JX_GUARDED_BY(m_Lock) = false;
};

Jx_EventHandle JxCreateEvent(bool manualReset, bool initialState) {
  auto* e = new (std::nothrow) Jx_EventObject;
  if (!e) return nullptr;
  e->m_bManualReset = manualReset;
  // The reset kind is fixed before the handle is returned; only the signalled state changes later,
  // under the lock.
  Jx_MutexLock hold(e->m_Lock);
  e->m_bSignalled = initialState;
  return e;
}

int JxSetEvent(Jx_EventHandle e) {
  if (!e) return 0;
  Jx_MutexLock hold(e->m_Lock);
  e->m_bSignalled = true;
  if (e->m_bManualReset) e->m_Cond.notify_all();
  else e->m_Cond.notify_one();
  return 1;
}

int JxResetEvent(Jx_EventHandle e) {
  if (!e) return 0;
  Jx_MutexLock hold(e->m_Lock);
  e->m_bSignalled = false;
  return 1;
}

uint32_t JxWaitForEvent(Jx_EventHandle e, uint32_t milliseconds) {
  if (!e) return JX_WAIT_FAILED;
  // Fixed once, before taking the lock, so early wake-ups do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  Jx_MutexLock hold(e->m_Lock);
  uint32_t result = JX_WAIT_OBJECT_0;
  // The state is tested again after each wake-up, which may be spurious or come after another
  // waiter took the signal.
  while (!e->m_bSignalled) {
    if (milliseconds == JX_INFINITE) {
      hold.Wait(e->m_Cond);
    } else if (!hold.WaitUntil(e->m_Cond, deadline) && !e->m_bSignalled) {
      // A signal that arrives just as the time runs out still counts as success.
      result = JX_WAIT_TIMEOUT;
      break;
    }
  }
  // Taken under the same lock, so one signal releases one waiter; two sets before a wait count as
  // one.
  if (result == JX_WAIT_OBJECT_0 && !e->m_bManualReset) e->m_bSignalled = false;
  return result;
}

void JxCloseEvent(Jx_EventHandle e) { delete e; }
