// The event object: a mutex, a condition variable on the monotonic clock
// and the signalled state.
#include "basic/jx_event.h"

#include <pthread.h>
#include <time.h>

#include <new>

#include "basic/jx_deadline.h"

struct Jx_EventObject {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool manualReset;
  bool signalled;
};

Jx_EventHandle JxCreateEvent(bool manualReset, bool initialState) {
  auto* e = new (std::nothrow) Jx_EventObject;
  if (!e) return nullptr;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  const bool ok = pthread_mutex_init(&e->mutex, nullptr) == 0;
  if (!ok || pthread_cond_init(&e->cond, &attr) != 0) {
    if (ok) pthread_mutex_destroy(&e->mutex);
    pthread_condattr_destroy(&attr);
    delete e;
    return nullptr;
  }
  pthread_condattr_destroy(&attr);
  e->manualReset = manualReset;
  e->signalled = initialState;
  return e;
}

int JxSetEvent(Jx_EventHandle e) {
  if (!e) return 0;
  pthread_mutex_lock(&e->mutex);
  e->signalled = true;
  if (e->manualReset) pthread_cond_broadcast(&e->cond);
  else pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
  return 1;
}

int JxResetEvent(Jx_EventHandle e) {
  if (!e) return 0;
  pthread_mutex_lock(&e->mutex);
  e->signalled = false;
  pthread_mutex_unlock(&e->mutex);
  return 1;
}

uint32_t JxWaitForEvent(Jx_EventHandle e, uint32_t milliseconds) {
  if (!e) return JX_WAIT_FAILED;
  timespec deadline{};
  if (milliseconds != JX_INFINITE) deadline = JxDeadlineAfter(CLOCK_MONOTONIC, milliseconds);
  pthread_mutex_lock(&e->mutex);
  uint32_t result = JX_WAIT_OBJECT_0;
  while (!e->signalled) {
    if (milliseconds == JX_INFINITE) {
      pthread_cond_wait(&e->cond, &e->mutex);
    } else if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) != 0 && !e->signalled) {
      result = JX_WAIT_TIMEOUT;
      break;
    }
  }
  if (result == JX_WAIT_OBJECT_0 && !e->manualReset) e->signalled = false;
  pthread_mutex_unlock(&e->mutex);
  return result;
}

void JxCloseEvent(Jx_EventHandle e) {
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
}
