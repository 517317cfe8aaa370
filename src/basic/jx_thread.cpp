/*
 * Runs a routine on a pthread and lets its owner ask it to stop. CreateThread resets the stop
 * state and starts Trampoline, which publishes the object in a thread-local pointer, so that
 * static queries made by the routine find their own thread. A stop sets a flag for polling code
 * and makes an eventfd readable for blocked waits. The joinable flag records that a pthread still
 * has to be joined or detached, even after its routine has ended.
 */
#include "basic/jx_thread.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "basic/jx_deadline.h"

namespace {

thread_local Jx_Thread* t_current = nullptr;

// The system keeps 15 bytes of a thread name; cut on a character boundary.
std::string ShortName(const Jx_XString& name) {
  std::string utf8 = name.ToUtf8();
  if (utf8.size() <= 15) return utf8;
  // The byte tested is the first one cut off; while it continues a character, the cut moves back.
  // With 14 ASCII bytes and a two-byte character, byte 15 is a continuation, so 14 bytes stay.
  size_t n = 15;
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return utf8.substr(0, n);
}

void DrainFd(int fd) {
  uint64_t v;
  // A read resets the eventfd's counter to zero; the next one fails at once because the descriptor
  // is non-blocking, which ends the loop.
  while (::read(fd, &v, sizeof v) == sizeof v) {
  }
}

}  // namespace

Jx_Thread::Jx_Thread(const char16_t* name) { SetName(name); }

Jx_Thread::~Jx_Thread() {
  if (m_Joinable) {
    if (OnOwnThread()) {
      // Destroyed by its own routine: the trampoline must not touch the
      // object once the routine returns.
      pthread_detach(m_Handle);
      m_Joinable = false;
      if (t_current == this) t_current = nullptr;
    } else {
      StopThread(0);
    }
  }
  if (m_StopFd >= 0) ::close(m_StopFd);
}

void Jx_Thread::SetName(const char16_t* name) { m_Name = Jx_XString(name ? name : u""); }

int Jx_Thread::CreateThread(Jx_ThreadProc proc, void* param, unsigned stackSize) {
  if (!proc) return -2;
  if (m_Joinable) {
    if (IsRunning() || OnOwnThread()) return -1;
    pthread_join(m_Handle, nullptr);
    m_Joinable = false;
  }
  if (m_StopFd < 0) {
    m_StopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_StopFd < 0) return -2;
  }
  // A stop of the previous run leaves the descriptor readable; undrained, it would wake the new
  // routine's first wait.
  DrainFd(m_StopFd);
  m_Proc = proc;
  m_Param = param;
  m_ExitCode = 0;
  m_Stop.store(false, std::memory_order_release);
  // Set before the thread exists, so that a routine that ends quickly cannot have its final false
  // overwritten.
  m_Running.store(true, std::memory_order_release);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize > 0) pthread_attr_setstacksize(&attr, stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize);
  // The new thread may run before pthread_create returns here; it waits at
  // the gate until the handle and the joinable state are written.
  Jx_MutexLock gate(m_StartGate);
  int rc = pthread_create(&m_Handle, &attr, &Jx_Thread::Trampoline, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    m_Running.store(false, std::memory_order_release);
    return -2;
  }
  m_Joinable = true;
  return 0;
}

void* Jx_Thread::Trampoline(void* p) {
  auto* self = static_cast<Jx_Thread*>(p);
  { Jx_MutexLock gate(self->m_StartGate); }
  t_current = self;
  std::string name = ShortName(self->m_Name);
  if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
  self->m_Tid.store(static_cast<int>(::gettid()), std::memory_order_release);
  const unsigned exitCode = self->m_Proc(self->m_Param);
  // Compares pointers only, without reading through self, which may already be freed here.
  if (t_current != self) return nullptr;  // the routine destroyed its object
  self->m_ExitCode = exitCode;
  self->m_Tid.store(0, std::memory_order_release);
  t_current = nullptr;
  // Last touch of the object: after this the owner may restart it.
  self->m_Running.store(false, std::memory_order_release);
  return nullptr;
}

int Jx_Thread::StopThread(int waitMs) {
  if (!m_Joinable) return 0;
  // The flag goes first, so a waiter woken by the descriptor already finds the stop requested.
  m_Stop.store(true, std::memory_order_release);
  uint64_t one = 1;
  if (m_StopFd >= 0) (void)!::write(m_StopFd, &one, sizeof one);
  if (OnOwnThread()) return 0;
  return WaitEnd(waitMs);
}

int Jx_Thread::Join(int waitMs) {
  if (!m_Joinable) return 0;
  if (OnOwnThread()) return -1;
  return WaitEnd(waitMs);
}

bool Jx_Thread::OnOwnThread() const { return t_current == this; }

int Jx_Thread::WaitEnd(int waitMs) {
  int rc;
  if (waitMs <= 0) {
    rc = pthread_join(m_Handle, nullptr);
  } else {
    // pthread_timedjoin_np takes an absolute CLOCK_REALTIME time, not a duration.
    const timespec deadline = JxDeadlineAfter(CLOCK_REALTIME, static_cast<uint32_t>(waitMs));
    rc = pthread_timedjoin_np(m_Handle, nullptr, &deadline);
  }
  if (rc != 0) return -1;
  // A joined handle must not be joined again; after a timeout the flag stays set, so a later call
  // can wait once more.
  m_Joinable = false;
  return 0;
}

Jx_Thread* Jx_Thread::GetCurrent() { return t_current; }

bool Jx_Thread::IsCurrentStopRequested() { return t_current && t_current->IsStopRequested(); }

int Jx_Thread::GetCurrentStopFd() { return t_current ? t_current->m_StopFd : -1; }

int Jx_Thread::GetCurrentThreadId() { return static_cast<int>(::gettid()); }
