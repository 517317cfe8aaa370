/*
 * Keeps the points of posted touch messages until the receiver has read them. Posting copies the
 * points into a record under a new handle and sends that handle with JX_WM_TOUCH; the receiver
 * copies them out by handle and then closes it. g_records and g_order hold the same open handles
 * and change together under g_touchMu, which also covers the set of registered windows.
 */
#include "port/jx_port_touch.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "basic/jx_lock.h"

namespace {

Jx_Mutex g_touchMu;
std::set<JX_HWND> g_registered JX_GUARDED_BY(g_touchMu);
std::map<uint64_t, std::vector<Jx_PortTouchInput>> g_records JX_GUARDED_BY(g_touchMu);
std::deque<uint64_t> g_order JX_GUARDED_BY(g_touchMu);  // open handles, oldest first
uint64_t g_next JX_GUARDED_BY(g_touchMu) = 1;

}  // namespace

bool JxPortRegisterTouchWindow(JX_HWND hwnd, uint32_t) {
  if (!JxPortIsWindow(hwnd)) return false;
  Jx_MutexLock g(g_touchMu);
  g_registered.insert(hwnd);
  return true;
}

bool JxPortUnregisterTouchWindow(JX_HWND hwnd) {
  Jx_MutexLock g(g_touchMu);
  return g_registered.erase(hwnd) != 0;
}

bool JxPortIsTouchWindow(JX_HWND hwnd) {
  if (!JxPortIsWindow(hwnd)) return false;
  Jx_MutexLock g(g_touchMu);
  return g_registered.count(hwnd) != 0;
}

bool JxPortGetTouchInputInfo(uint64_t handle, uint32_t count, Jx_PortTouchInput* inputs) {
  Jx_MutexLock g(g_touchMu);
  auto it = g_records.find(handle);
  if (it == g_records.end() || !inputs) return false;
  const size_t n = std::min<size_t>(count, it->second.size());
  std::copy(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(n), inputs);
  return true;
}

bool JxPortCloseTouchInputHandle(uint64_t handle) {
  Jx_MutexLock g(g_touchMu);
  if (!g_records.erase(handle)) return false;
  // The handle was just erased from g_records, so it must still stand in g_order; erasing end()
  // would be undefined.
  g_order.erase(std::find(g_order.begin(), g_order.end(), handle));
  return true;
}

bool JxPortPostTouchInput(JX_HWND hwnd, const Jx_PortTouchInput* inputs, int count) {
  if (!inputs || count <= 0) return false;
  count = std::min<int>(count, JX_PORT_MAX_TOUCH_POINTS);
  uint64_t handle = 0;
  {
    Jx_MutexLock g(g_touchMu);
    if (!g_registered.count(hwnd)) return false;
    // Records nobody closed: the oldest goes to make room.
    if (static_cast<int>(g_order.size()) >= JX_PORT_MAX_TOUCH_RECORDS) {
      g_records.erase(g_order.front());
      g_order.pop_front();
    }
    handle = g_next++;
    g_records[handle].assign(inputs, inputs + count);
    g_order.push_back(handle);
  }
  // Posted after the lock is released. When posting fails nobody will learn the handle, so its
  // record is dropped at once.
  if (JxPortPostMessage(hwnd, JX_WM_TOUCH, static_cast<uint64_t>(count), static_cast<int64_t>(handle))) return true;
  JxPortCloseTouchInputHandle(handle);
  return false;
}
