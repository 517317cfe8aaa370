// A worker thread that runs tasks one at a time in the order given; made
// on the first task.
#ifndef JX_BLELANE_H
#define JX_BLELANE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "basic/jx_lock.h"

class Jx_BleLane {
 public:
  Jx_BleLane() = default;
  Jx_BleLane(const Jx_BleLane&) = delete;
  Jx_BleLane& operator=(const Jx_BleLane&) = delete;
  ~Jx_BleLane() { Stop(nullptr); }

  // False once stopped.
  bool Post(std::function<void()> task);
  // Drops the tasks not yet begun, runs `last` after the running one, and
  // waits for the thread to end.
  void Stop(std::function<void()> last);

 private:
  void Loop();
  Jx_Mutex m_Lock;
  std::condition_variable m_Cv;
  std::deque<std::function<void()>> m_Tasks JX_GUARDED_BY(m_Lock);
  bool m_bStopping JX_GUARDED_BY(m_Lock) = false;
  // Started under the lock by the first task; once the lane is stopping
  // nothing starts it again, so Stop joins it without the lock.
  std::thread m_Thread;
};

#endif  // JX_BLELANE_H
