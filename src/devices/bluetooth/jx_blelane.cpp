/*
 * Runs queued tasks in turn on one thread: Post fills the queue, Loop empties it, and Stop ends
 * both for good. Stop must not be called from a task, since the thread would then join itself.
 */
#include "devices/bluetooth/jx_blelane.h"

#include <utility>

bool Jx_BleLane::Post(std::function<void()> task) {
  Jx_MutexLock lock(m_Lock);
  if (m_bStopping) return false;
  m_Tasks.push_back(std::move(task));
  if (!m_Thread.joinable()) m_Thread = std::thread([this] { Loop(); });
  m_Cv.notify_one();
  return true;
}

void Jx_BleLane::Stop(std::function<void()> last) {
  Jx_MutexLock lock(m_Lock);
  if (m_bStopping) return;
  m_bStopping = true;
  m_Tasks.clear();
  const bool running = m_Thread.joinable();
  if (running && last) m_Tasks.push_back(std::move(last));
  m_Cv.notify_one();
  lock.Unlock();
  if (running) {
    m_Thread.join();
  } else if (last) {
    // No task was ever accepted, so there is no thread and `last` runs on the caller's.
    last();
  }
}

void Jx_BleLane::Loop() {
  Jx_MutexLock lock(m_Lock);
  for (;;) {
    while (!m_bStopping && m_Tasks.empty()) lock.Wait(m_Cv);
    // Tested after the wait rather than m_bStopping, so that the `last` task queued by Stop still
    // runs.
    if (m_Tasks.empty()) return;
    std::function<void()> task = std::move(m_Tasks.front());
    m_Tasks.pop_front();
    lock.Unlock();
    task();
    // Destroys the task's captures while the lock is free, since their destructors may run code of
    // their own.
    task = nullptr;
    lock.Lock();
  }
}
