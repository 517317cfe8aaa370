// A worker thread that runs tasks one at a time in the order given; made
// on the first task.
#ifndef JX_BLELANE_H
#define JX_BLELANE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
  std::mutex m_Mu;
  std::condition_variable m_Cv;
  std::deque<std::function<void()>> m_Tasks;
  bool m_bStopping = false;
  std::thread m_Thread;
};

#endif  // JX_BLELANE_H
