// The thread mutex.
#include "basic/jx_lock.h"

Jx_ThreadMutex::Jx_ThreadMutex() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(&m_Mutex, &attr) == 0) m_bInit = 1;
  pthread_mutexattr_destroy(&attr);
}

Jx_ThreadMutex::~Jx_ThreadMutex() { Destroy(); }

void Jx_ThreadMutex::Destroy() {
  if (m_bInit == 1) pthread_mutex_destroy(&m_Mutex);
  m_bInit = 0;
}

void Jx_ThreadMutex::Lock() {
  if (m_bInit) pthread_mutex_lock(&m_Mutex);
}
void Jx_ThreadMutex::Unlock() {
  if (m_bInit) pthread_mutex_unlock(&m_Mutex);
}
bool Jx_ThreadMutex::TryLock() { return m_bInit && pthread_mutex_trylock(&m_Mutex) == 0; }
