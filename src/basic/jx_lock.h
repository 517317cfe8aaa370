// Locks: the thread mutex, its scoped holder, a plain mutex for code that
// waits on a condition variable, a light mutex for state that is seldom
// contended, and the spin-lock word that a few handle managers keep.
//
// The mutexes are capabilities of clang's thread-safety analysis (see
// jx_threadannotations.h): members say which lock guards them, functions
// which lock they require. AssertHeld() checks at run time, in builds
// without NDEBUG, that the calling thread holds the mutex.
#ifndef JX_LOCK_H
#define JX_LOCK_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "basic/jx_threadannotations.h"

// A recursive mutex (the owning thread may enter it again) with an
// initialised flag, so that destroying it twice, or destroying one whose
// initialisation failed, is harmless. The analysis does not know that it
// is recursive: a function that takes it twice itself is refused, one that
// calls another that takes it again is not.
class JX_CAPABILITY("mutex") Jx_ThreadMutex {
 public:
  Jx_ThreadMutex();
  ~Jx_ThreadMutex();
  Jx_ThreadMutex(const Jx_ThreadMutex&) = delete;
  Jx_ThreadMutex& operator=(const Jx_ThreadMutex&) = delete;

  void Lock() JX_ACQUIRE();
  void Unlock() JX_RELEASE();
  bool TryLock() JX_TRY_ACQUIRE(true);
  // Destroys the mutex now (the destructor then does nothing).
  void Destroy();
  bool IsInitialized() const { return m_bInit != 0; }
  // Stops the program when the calling thread does not hold the mutex
  // (builds without NDEBUG; a mutex whose initialisation failed passes).
  void AssertHeld() const JX_ASSERT_CAPABILITY(this);

 private:
  pthread_mutex_t m_Mutex;
  uint8_t m_bInit = 0;
#ifndef NDEBUG
  // The holding thread (0: none) and how often it entered.
  std::atomic<pthread_t> m_Owner{0};
  int m_Depth = 0;
#endif
};

// Holds a mutex for a scope, so that every return path leaves it.
class JX_SCOPED_CAPABILITY Jx_AutoLock {
 public:
  explicit Jx_AutoLock(Jx_ThreadMutex* mutex) JX_ACQUIRE(mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Lock();
  }
  explicit Jx_AutoLock(Jx_ThreadMutex& mutex) JX_ACQUIRE(mutex) : m_pMutex(&mutex) { m_pMutex->Lock(); }
  ~Jx_AutoLock() JX_RELEASE() { Unlock(); }
  Jx_AutoLock(const Jx_AutoLock&) = delete;
  Jx_AutoLock& operator=(const Jx_AutoLock&) = delete;

  // Leaves the mutex early; the destructor then does nothing.
  void Unlock() JX_RELEASE() {
    if (m_pMutex) m_pMutex->Unlock();
    m_pMutex = nullptr;
  }

 private:
  Jx_ThreadMutex* m_pMutex;
};

// A plain mutex (not recursive) for state that a thread waits on with a
// condition variable.
class JX_CAPABILITY("mutex") Jx_Mutex {
 public:
  constexpr Jx_Mutex() = default;
  Jx_Mutex(const Jx_Mutex&) = delete;
  Jx_Mutex& operator=(const Jx_Mutex&) = delete;

  void Lock() JX_ACQUIRE() {
    m_Mu.lock();
    NoteAcquired();
  }
  void Unlock() JX_RELEASE() {
    NoteReleased();
    m_Mu.unlock();
  }
  // Stops the program when the calling thread does not hold the mutex
  // (builds without NDEBUG).
  void AssertHeld() const JX_ASSERT_CAPABILITY(this) {
#ifndef NDEBUG
    assert(pthread_equal(m_Owner.load(std::memory_order_relaxed), pthread_self()));
#endif
  }

 private:
  friend class Jx_MutexLock;
  void NoteAcquired() {
#ifndef NDEBUG
    m_Owner.store(pthread_self(), std::memory_order_relaxed);
#endif
  }
  void NoteReleased() {
#ifndef NDEBUG
    m_Owner.store(0, std::memory_order_relaxed);
#endif
  }

  std::mutex m_Mu;
#ifndef NDEBUG
  std::atomic<pthread_t> m_Owner{0};
#endif
};

// Holds a Jx_Mutex for a scope; the waits leave it while they sleep and
// hold it again when they return.
class JX_SCOPED_CAPABILITY Jx_MutexLock {
 public:
  explicit Jx_MutexLock(Jx_Mutex& mu) JX_ACQUIRE(mu) : m_Mu(mu), m_Lock(mu.m_Mu) { m_Mu.NoteAcquired(); }
  ~Jx_MutexLock() JX_RELEASE() {
    if (m_Lock.owns_lock()) m_Mu.NoteReleased();
  }
  Jx_MutexLock(const Jx_MutexLock&) = delete;
  Jx_MutexLock& operator=(const Jx_MutexLock&) = delete;

  // Leaves the mutex before the scope ends, and takes it again; the
  // destructor leaves it only when it is held.
  void Unlock() JX_RELEASE() {
    m_Mu.NoteReleased();
    m_Lock.unlock();
  }
  void Lock() JX_ACQUIRE() {
    m_Lock.lock();
    m_Mu.NoteAcquired();
  }

  // Sleeps until `cv` is notified (or wakes spuriously).
  void Wait(std::condition_variable& cv) {
    m_Mu.NoteReleased();
    cv.wait(m_Lock);
    m_Mu.NoteAcquired();
  }
  // As Wait, but not past `deadline`; false when it passed.
  bool WaitUntil(std::condition_variable& cv, std::chrono::steady_clock::time_point deadline) {
    m_Mu.NoteReleased();
    const bool notified = cv.wait_until(m_Lock, deadline) == std::cv_status::no_timeout;
    m_Mu.NoteAcquired();
    return notified;
  }
  // As Wait, but not longer than `timeout`; false when it ran out.
  template <class Rep, class Period>
  bool WaitFor(std::condition_variable& cv, std::chrono::duration<Rep, Period> timeout) {
    return WaitUntil(cv, std::chrono::steady_clock::now() + timeout);
  }

 private:
  Jx_Mutex& m_Mu;
  std::unique_lock<std::mutex> m_Lock;
};

// A plain mutex (not recursive) whose free lock and unlock are one atomic
// instruction each, inline, for state that one thread takes many times in
// a row and another only now and then. A thread that finds it held sleeps
// until it is let go (the atomic word's wait), however long that is.
class JX_CAPABILITY("mutex") Jx_LightMutex {
 public:
  constexpr Jx_LightMutex() = default;
  Jx_LightMutex(const Jx_LightMutex&) = delete;
  Jx_LightMutex& operator=(const Jx_LightMutex&) = delete;

  void Lock() JX_ACQUIRE() {
    uint32_t free = kFree;
    if (!m_State.compare_exchange_strong(free, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
      LockSlow();
  }
  void Unlock() JX_RELEASE() {
    if (m_State.exchange(kFree, std::memory_order_release) == kWaited) m_State.notify_all();
  }

 private:
  // kWaited: held, and some thread may sleep on the word, so whoever lets
  // it go wakes the sleepers. A thread that takes it this way leaves it
  // kWaited, since others may still sleep.
  enum : uint32_t { kFree, kHeld, kWaited };
  void LockSlow() {
    while (m_State.exchange(kWaited, std::memory_order_acquire) != kFree) m_State.wait(kWaited, std::memory_order_relaxed);
  }
  std::atomic<uint32_t> m_State{kFree};
};

// Holds a Jx_LightMutex for a scope.
class JX_SCOPED_CAPABILITY Jx_LightLock {
 public:
  explicit Jx_LightLock(Jx_LightMutex& mu) JX_ACQUIRE(mu) : m_Mu(mu) { m_Mu.Lock(); }
  ~Jx_LightLock() JX_RELEASE() { m_Mu.Unlock(); }
  Jx_LightLock(const Jx_LightLock&) = delete;
  Jx_LightLock& operator=(const Jx_LightLock&) = delete;

 private:
  Jx_LightMutex& m_Mu;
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
