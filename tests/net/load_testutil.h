// The UI thread of the load tests: a window on the headless back end that
// receives the load messages (2816-2819, 3376) the items post, and a wait
// that pumps its queue until the message a test needs has arrived.
#ifndef LOAD_TESTUTIL_H
#define LOAD_TESTUTIL_H

#include <gtest/gtest.h>

#include <vector>

#include "net/jx_resourceitem.h"
#include "port/jx_port_window.h"

struct JxTestLoadMessage {
  uint32_t id;
  Jx_ResourceItem* item;
};

class JxTestLoadWindow : public Jx_LoadMessageSink {
 public:
  JxTestLoadWindow() {
    EXPECT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    static bool registered = false;
    if (!registered) {
      Jx_PortWndClass cls;
      cls.name = u"JxTestLoadWindow";
      cls.proc = Proc;
      registered = JxPortRegisterClass(cls);
    }
    m_Hwnd = JxPortCreateWindow(0, u"JxTestLoadWindow", nullptr, 0, 0, 0, 1, 1, nullptr);
    EXPECT_NE(m_Hwnd, nullptr);
    Current() = this;
  }
  ~JxTestLoadWindow() override {
    // Messages still waiting hold a reference to their item.
    Jx_PortMsg m;
    while (JxPortPeekMessage(&m, m_Hwnd, 0, 0, 1)) JxPortDispatchMessage(&m);
    JxPortDestroyWindow(m_Hwnd);
    for (auto& r : received) Jx_Object::Release(r.item);
    Current() = nullptr;
  }

  bool IsAlive() override { return true; }
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    Jx_Object::AddRef(item);
    if (JxPortPostMessage(m_Hwnd, message, static_cast<uint64_t>(value), reinterpret_cast<int64_t>(item))) return 1;
    Jx_Object::Release(item);
    return 0;
  }
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    Jx_Object::AddRef(item);
    return static_cast<int>(JxPortSendMessage(m_Hwnd, message, static_cast<uint64_t>(value),
                                              reinterpret_cast<int64_t>(item)));
  }

  // Runs the UI thread's loop until a message with `id` has been handled.
  const JxTestLoadMessage& WaitFor(uint32_t id) {
    for (;;) {
      for (const auto& r : received)
        if (r.msg.id == id && !r.taken) {
          r.taken = true;
          return r.msg;
        }
      Jx_PortMsg m;
      if (JxPortGetMessage(&m, nullptr, 0, 0) <= 0) ADD_FAILURE() << "message loop ended";
      JxPortDispatchMessage(&m);
    }
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const auto& r : received) ids.push_back(r.msg.id);
    return ids;
  }

  struct Record {
    JxTestLoadMessage msg;
    Jx_ResourceItem* item;
    mutable bool taken = false;
  };
  std::vector<Record> received;

 private:
  static JxTestLoadWindow*& Current() {
    static JxTestLoadWindow* current = nullptr;
    return current;
  }
  static int64_t Proc(JX_HWND hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    if ((msg >= JX_WM_LOAD_COMPLETE && msg <= JX_WM_LOAD_CANCELED) || msg == JX_WM_UNTRUSTED_PRIVATE_CERT) {
      auto* item = reinterpret_cast<Jx_ResourceItem*>(lParam);
      if (Current()) Current()->received.push_back({{msg, item}, item});
      return 1;
    }
    return JxPortDefWindowProc(hwnd, msg, wParam, lParam);
  }

  JX_HWND m_Hwnd = nullptr;
};

#endif  // LOAD_TESTUTIL_H
