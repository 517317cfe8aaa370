// A worker thread with a name and a cooperative stop.
//
// The routine runs on a new thread; StopThread asks it to end and waits.
// Linux has no safe way to kill a thread, so a stop is a request: the
// routine sees it through IsStopRequested(), and every blocking wait of
// Jx_Socket on that thread (accept, connect, wait for read/write) returns
// at once with a failure once the stop is requested. Routines that wait on
// other objects must be woken by their owners (close or set their event).
//
// Threads: Start/StopThread/Join on one object are called by one thread at
// a time (the owner), and StopThread also by the routine itself; IsRunning
// and the static queries are safe anywhere. The routine starts only once
// CreateThread has finished with the object, so a stop or a self-destroy
// from the routine's first line finds the object complete.
#ifndef JX_THREAD_H
#define JX_THREAD_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

typedef unsigned (*Jx_ThreadProc)(void* param);

class Jx_Thread {
 public:
  Jx_Thread() = default;
  explicit Jx_Thread(const char16_t* name);
  // Stops the thread (waiting without limit) when it still runs. The routine
  // may destroy its own object: the thread then ends without touching it.
  ~Jx_Thread();
  Jx_Thread(const Jx_Thread&) = delete;
  Jx_Thread& operator=(const Jx_Thread&) = delete;

  // The name the next start gives the thread; the system keeps the first
  // 15 bytes of its UTF-8 form.
  void SetName(const char16_t* name);
  const Jx_XString& GetName() const { return m_Name; }

  // Starts `proc(param)` on a new thread named as set. 0 on success;
  // -1 when this object's thread still runs, -2 when the system refuses
  // (no resources). A thread that has ended is joined first. stackSize 0
  // takes the system's default.
  int CreateThread(Jx_ThreadProc proc, void* param, unsigned stackSize = 0);
  int Start(Jx_ThreadProc proc, void* param, const char16_t* name) {
    SetName(name);
    return CreateThread(proc, param);
  }

  // Asks the thread to stop and waits for its end: waitMs <= 0 without
  // limit. 0 when it has ended (or none ran); -1 when the time ran out (the
  // thread still runs and may be stopped again). Called on the thread
  // itself it only records the request and returns 0: the routine ends
  // when it returns, and the next start or stop joins it.
  int StopThread(int waitMs = 0);
  // Waits for the routine's own end, without asking it to stop. Results as
  // StopThread.
  int Join(int waitMs = 0);

  bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
  bool IsStopRequested() const { return m_Stop.load(std::memory_order_acquire); }
  // Kernel thread id while running, else 0.
  int GetThreadId() const { return m_Tid.load(std::memory_order_acquire); }
  // The routine's return value once it has ended.
  unsigned GetExitCode() const { return m_ExitCode; }

  // The Jx_Thread running the caller, or null on a thread not made here.
  static Jx_Thread* GetCurrent();
  // True when the calling thread is a Jx_Thread whose stop was requested.
  static bool IsCurrentStopRequested();
  // A descriptor that becomes readable when the calling thread's stop is
  // requested (-1 on a thread not made here). Blocking waits poll it.
  static int GetCurrentStopFd();
  static int GetCurrentThreadId();

 private:
  static void* Trampoline(void* self);
  int WaitEnd(int waitMs);
  bool OnOwnThread() const;

  Jx_XString m_Name;
  Jx_ThreadProc m_Proc = nullptr;
  void* m_Param = nullptr;
  // Held by CreateThread until m_Handle and m_Joinable are written; the new
  // thread passes through it before the routine runs. An order of events,
  // not a guard: the owner's thread alone reads those two afterwards.
  Jx_Mutex m_StartGate;
  pthread_t m_Handle{};
  bool m_Joinable = false;
  int m_StopFd = -1;  // eventfd, made by CreateThread
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_Stop{false};
  std::atomic<int> m_Tid{0};
  unsigned m_ExitCode = 0;
};

#endif  // JX_THREAD_H
