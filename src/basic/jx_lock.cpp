// The thread mutex.
#include "basic/jx_lock.h"

Jx_ThreadMutex::Jx_ThreadMutex() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Only a successful init sets the flag; while it is 0, Lock and Unlock return at once and
  // TryLock reports false.
  if (pthread_mutex_init(&m_Mutex, &attr) == 0) m_bInit = 1;
  pthread_mutexattr_destroy(&attr);
}

Jx_ThreadMutex::~Jx_ThreadMutex() { Destroy(); }

void Jx_ThreadMutex::Destroy() {
  if (m_bInit == 1) pthread_mutex_destroy(&m_Mutex);
  m_bInit = 0;
}

void Jx_ThreadMutex::Lock() {
  if (!m_bInit) return;
  pthread_mutex_lock(&m_Mutex);
#ifndef NDEBUG
  // Stored after the mutex is gained, so only the holder writes it. Two nested Locks bring m_Depth
  // to 2, and the second Unlock clears the owner.
  m_Owner.store(pthread_self(), std::memory_order_relaxed);
  ++m_Depth;
#endif
}

void Jx_ThreadMutex::Unlock() {
  if (!m_bInit) return;
#ifndef NDEBUG
  // Only the holder counts down; another thread's unlock fails below.
  if (pthread_equal(m_Owner.load(std::memory_order_relaxed), pthread_self()) && --m_Depth == 0)
    m_Owner.store(0, std::memory_order_relaxed);
#endif
  // Comes after the owner is cleared; the other way round, the clearing could wipe out the id that
  // the next holder had just stored.
  pthread_mutex_unlock(&m_Mutex);
}

bool Jx_ThreadMutex::TryLock() {
  if (!m_bInit || pthread_mutex_trylock(&m_Mutex) != 0) return false;
#ifndef NDEBUG
  m_Owner.store(pthread_self(), std::memory_order_relaxed);
  ++m_Depth;
#endif
  return true;
}

void Jx_ThreadMutex::AssertHeld() const {
#ifndef NDEBUG
  assert(!m_bInit || pthread_equal(m_Owner.load(std::memory_order_relaxed), pthread_self()));
#endif
}
