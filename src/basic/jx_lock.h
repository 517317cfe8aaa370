// Locks: the thread mutex, its scoped holder, and the spin-lock word that a
// few handle managers keep.
#ifndef JX_LOCK_H
#define JX_LOCK_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

// A recursive mutex (the owning thread may enter it again) with an
// initialised flag, so that destroying it twice, or destroying one whose
// initialisation failed, is harmless.
class Jx_ThreadMutex {
 public:
  Jx_ThreadMutex();
  ~Jx_ThreadMutex();
  Jx_ThreadMutex(const Jx_ThreadMutex&) = delete;
  Jx_ThreadMutex& operator=(const Jx_ThreadMutex&) = delete;

  void Lock();
  void Unlock();
  bool TryLock();
  // Destroys the mutex now (the destructor then does nothing).
  void Destroy();
  bool IsInitialized() const { return m_bInit != 0; }

 private:
  pthread_mutex_t m_Mutex;
  uint8_t m_bInit = 0;
};

// Holds a mutex for a scope, so that every return path leaves it.
class Jx_AutoLock {
 public:
  explicit Jx_AutoLock(Jx_ThreadMutex* mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Lock();
  }
  explicit Jx_AutoLock(Jx_ThreadMutex& mutex) : Jx_AutoLock(&mutex) {}
  ~Jx_AutoLock() { Unlock(); }
  Jx_AutoLock(const Jx_AutoLock&) = delete;
  Jx_AutoLock& operator=(const Jx_AutoLock&) = delete;

  // Leaves the mutex early; the destructor then does nothing.
  void Unlock() {
    if (m_pMutex) m_pMutex->Unlock();
    m_pMutex = nullptr;
  }

 private:
  Jx_ThreadMutex* m_pMutex;
};

// The spin-lock word: 0 free, 1 held. Taking it swaps 0 for 1 and yields the
// processor while another thread holds it; releasing stores 0. Not
// recursive: a thread must not take a word it holds.
inline void JxSpinLockAcquire(int32_t* word) {
  std::atomic_ref<int32_t> w(*word);
  int32_t expected = 0;
  while (!w.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    sched_yield();
  }
}
inline void JxSpinLockRelease(int32_t* word) { std::atomic_ref<int32_t>(*word).store(0, std::memory_order_release); }

// Holds a spin-lock word for a scope.
class Jx_SpinLock {
 public:
  explicit Jx_SpinLock(int32_t* word) : m_pWord(word) { JxSpinLockAcquire(word); }
  ~Jx_SpinLock() { JxSpinLockRelease(m_pWord); }
  Jx_SpinLock(const Jx_SpinLock&) = delete;
  Jx_SpinLock& operator=(const Jx_SpinLock&) = delete;

 private:
  int32_t* m_pWord;
};

#endif  // JX_LOCK_H
