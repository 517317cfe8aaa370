#include "port/jx_port_endsignal.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "port/jx_port_window.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Read and written in the handler: lock-free, so safe there.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_requested{0};  // the first signal's number
int g_pipe[2] = {-1, -1};

std::atomic<int> g_endSignal{0};  // set once the UI thread was told
std::atomic<bool> g_exiting{false};  // the program's own end has reached its exit handlers
uint64_t g_uiThread = 0;
int g_limitMs = 0;

void OnEndSignal(int sig) {
  if (g_requested.exchange(sig) != 0) {
    // Asked twice: the signal's own action. The signal is blocked while its
    // handler runs, so it lands when this returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
    return;
  }
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  while (write(g_pipe[1], &number, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

// The thread that turns the first signal into the UI thread's quit and
// holds the time limit from then on.
void WatchForEnd() {
  pthread_setname_np(pthread_self(), "dv-endsignal");
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = read(g_pipe[0], &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  g_endSignal.store(number);
  JxPortPostThreadQuit(g_uiThread, 0);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += g_limitMs / 1000;
  deadline.tv_nsec += static_cast<long>(g_limitMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  // An end that got as far as the exit handlers keeps its own exit code.
  if (!g_exiting.load()) _exit(128 + number);
}

void NoteExit() { g_exiting.store(true); }

}  // namespace

bool JxPortWatchEndSignals(int limitMs) {
  if (g_pipe[0] >= 0) return false;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  // One byte is ever written; the handler must never wait all the same.
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  g_uiThread = JxPortGetCurrentThreadId();
  g_limitMs = limitMs;
  atexit(NoteExit);
  // The UI thread's queue exists from here on, so the quit has somewhere to go.
  Jx_PortMsg msg;
  JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_NOREMOVE | JX_PM_QUEUEONLY);
  try {
    std::thread(WatchForEnd).detach();
  } catch (const std::system_error&) {
    return false;
  }
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndSignals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  return true;
}

int JxPortGetEndSignal() { return g_endSignal.load(); }
