#include "devices/bluetooth/jx_blelane.h"

#include <utility>

bool Jx_BleLane::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_bStopping) return false;
  m_tasks.push_back(std::move(task));
  if (!m_thread.joinable()) m_thread = std::thread([this] { Loop(); });
  m_cv.notify_one();
  return true;
}

void Jx_BleLane::Stop(std::function<void()> last) {
  std::unique_lock<std::mutex> lock(m_mu);
  if (m_bStopping) return;
  m_bStopping = true;
  m_tasks.clear();
  const bool running = m_thread.joinable();
  if (running && last) m_tasks.push_back(std::move(last));
  m_cv.notify_one();
  lock.unlock();
  if (running) {
    m_thread.join();
  } else if (last) {
    last();
  }
}

void Jx_BleLane::Loop() {
  std::unique_lock<std::mutex> lock(m_mu);
  for (;;) {
    m_cv.wait(lock, [this] { return m_bStopping || !m_tasks.empty(); });
    if (m_tasks.empty()) return;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
}
