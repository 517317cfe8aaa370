// The platform window as load tests stand it up, shared by the tests of
// the loads and of what builds on them.
#ifndef TESTS_COMMON_TEST_LOADSWINDOW_H
#define TESTS_COMMON_TEST_LOADSWINDOW_H

#include <utility>
#include <vector>

#include "basic/jx_event.h"
#include "net/jx_platformloads.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window.h"

// A headless window whose procedure hands each load message to the loads,
// as the platform window will; every message holds one reference to its
// item (the image request carries none).
class JxTestLoadsWindow : public Jx_LoadMessageSink {
 public:
  static Jx_PlatformLoads*& Loads() {
    static Jx_PlatformLoads* loads = nullptr;
    return loads;
  }
  static Jx_SingleEvent& Painted() {
    static Jx_SingleEvent painted;
    return painted;
  }
  // The load messages in the order the window ran them: id and first parameter.
  static std::vector<std::pair<uint32_t, intptr_t>>& Seen() {
    static std::vector<std::pair<uint32_t, intptr_t>> seen;
    return seen;
  }
  static int64_t Proc(JX_HWND h, uint32_t msg, uint64_t w, int64_t l) {
    if (msg == JX_WM_PAINT) Painted().Set();
    if (msg == JX_WM_TIMER && w == kJxImageRequestTimer) {
      JxPortKillTimer(h, w);
      return Loads() ? Loads()->HandleLoadMessage(JX_WM_IMAGE_REQUEST, 0, nullptr) : -1;
    }
    if (msg >= JX_WM_LOAD_COMPLETE && msg <= JX_WM_LOAD_CANCELED) Seen().emplace_back(msg, static_cast<intptr_t>(w));
    if ((msg >= JX_WM_LOAD_COMPLETE && msg <= JX_WM_LOAD_CANCELED) || msg == JX_WM_IMAGE_REQUEST) {
      auto* item = reinterpret_cast<Jx_ResourceItem*>(l);
      const int rc = Loads() ? Loads()->HandleLoadMessage(msg, static_cast<intptr_t>(w), item) : -1;
      Jx_Object::Release(item);
      return rc;
    }
    return JxPortDefWindowProc(h, msg, w, l);
  }
  // toolkit: a shown top-level window of the display's toolkit (as the
  // start's splash is) in place of the headless one.
  explicit JxTestLoadsWindow(bool toolkit = false) {
    if (!toolkit) {
      static const bool headless = (JxPortWndSetBackend(JX_PORT_WND_HEADLESS), true);
      (void)headless;
    }
    static const bool registered = [] {
      Jx_PortWndClass cls;
      cls.name = u"PlatformLoadsTestWindow";
      cls.proc = &JxTestLoadsWindow::Proc;
      return JxPortRegisterClass(cls);
    }();
    (void)registered;
    window = toolkit ? JxPortCreateWindow(0, u"PlatformLoadsTestWindow", u"", JX_WS_POPUP | JX_WS_VISIBLE, 40, 40, 200,
                                          100, nullptr)
                     : JxPortCreateWindow(0, u"PlatformLoadsTestWindow", u"", 0, 0, 0, 10, 10, nullptr);
  }
  ~JxTestLoadsWindow() override { JxPortDestroyWindow(window); }
  bool IsAlive() override { return window != nullptr; }
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    Jx_Object::AddRef(item);
    if (JxPortPostMessage(window, message, static_cast<uint64_t>(value), reinterpret_cast<int64_t>(item))) return 1;
    Jx_Object::Release(item);
    return 0;
  }
  int SendLoadMessage(unsigned, intptr_t, Jx_ResourceItem*) override { return 0; }
  // As the platform window: a worker may wait for room, the window's own
  // thread posts beyond the queue's limit.
  int PostLoadMessageInOrder(unsigned message, intptr_t value, Jx_ResourceItem* item, bool wait,
                             const Jx_PortPostCancel* cancel) override {
    Jx_Object::AddRef(item);
    const auto w = static_cast<uint64_t>(value);
    const auto l = reinterpret_cast<int64_t>(item);
    JxPortSetLastError(0);
    if (wait ? JxPortPostMessageWaiting(window, message, w, l, cancel) : JxPortPostMessage(window, message, w, l))
      return 1;
    Jx_Object::Release(item);
    const uint32_t error = JxPortGetLastError();
    return error == JX_ERROR_NOT_ENOUGH_QUOTA || error == JX_ERROR_OPERATION_ABORTED ? -1 : 0;
  }
  bool IsWindowThread() override { return JxPortGetWindowThreadId(window) == JxPortGetCurrentThreadId(); }
  JX_HWND window = nullptr;
};

#endif  // TESTS_COMMON_TEST_LOADSWINDOW_H
