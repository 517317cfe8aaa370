/*
 * Puts a process-wide loaded flag in front of the platform's touch calls: each forwarding call
 * tests it and reaches the port only when it is set. IsSupportTouch stands apart and answers from
 * its own cached value, whatever the flag says.
 */
#include "sysutil/jx_touchapihandler.h"

#include <atomic>

#include "port/jx_port_display.h"

namespace {

std::atomic<int> g_loaded{0};
// -1 means not asked yet; after the first question it stays 0 or 1, even across Release and Load.
std::atomic<int> g_support{-1};

}  // namespace

int Jx_TouchApiHandler::Load() {
  g_loaded = 1;
  return 1;
}

int Jx_TouchApiHandler::Release() {
  g_loaded = 0;
  return 1;
}

int Jx_TouchApiHandler::IsLoaded() { return g_loaded.load(); }

int Jx_TouchApiHandler::IsSupportTouch() {
  if (g_support.load() < 0) g_support = JxPortHasTouchInput() ? 1 : 0;
  return g_support.load();
}

int Jx_TouchApiHandler::GetTouchInputInfo(uint64_t handle, uint32_t count, Jx_PortTouchInput* inputs, int size) {
  if (!g_loaded || size != static_cast<int>(sizeof(Jx_PortTouchInput))) return 0;
  return JxPortGetTouchInputInfo(handle, count, inputs) ? 1 : 0;
}

int Jx_TouchApiHandler::CloseTouchInputHandle(uint64_t handle) {
  return g_loaded && JxPortCloseTouchInputHandle(handle) ? 1 : 0;
}

int Jx_TouchApiHandler::RegisterTouchWindow(JX_HWND hwnd, uint32_t flags) {
  return g_loaded && JxPortRegisterTouchWindow(hwnd, flags) ? 1 : 0;
}

int Jx_TouchApiHandler::UnregisterTouchWindow(JX_HWND hwnd) {
  return g_loaded && JxPortUnregisterTouchWindow(hwnd) ? 1 : 0;
}

int Jx_TouchApiHandler::IsTouchWindow(JX_HWND hwnd, uint32_t* flags) {
  // Cleared before the loaded test, so the caller reads 0 here whatever the answer.
  if (flags) *flags = 0;
  return g_loaded && JxPortIsTouchWindow(hwnd) ? 1 : 0;
}
