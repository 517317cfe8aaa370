// The loopback push server of the push tests (a python3 script beside the
// fixtures) and a stand-in for the owner window: deliveries wait until the
// test thread, which plays the UI thread, has handled them.
#ifndef TESTS_NET_PUSH_TESTUTIL_H
#define TESTS_NET_PUSH_TESTUTIL_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

#include "common/test_files.h"
#include "net/jx_pushobject.h"

extern char** environ;

class JxPushTestServer {
 public:
  // mode: ok, refuse, silent, cut (see the script).
  // With a certificate and key the server speaks TLS.
  JxPushTestServer(const std::string& mode, const std::string& logPath, const std::string& cert = "",
                   const std::string& key = "")
      : m_Log(logPath) {
    std::remove(logPath.c_str());
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = JxTestSourcePath("tests/net/fixtures/push_server.py");
    const char* argv[] = {JxTestPython(), script.c_str(), mode.c_str(), logPath.c_str(),
                          cert.empty() ? nullptr : cert.c_str(), key.c_str(), nullptr};
    if (posix_spawnp(&m_Pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char line[32] = {};
    size_t got = 0;
    while (got + 1 < sizeof line) {
      const ssize_t n = read(fds[0], line + got, 1);
      if (n <= 0 || line[got] == '\n') break;
      ++got;
    }
    close(fds[0]);
    m_nPort = std::atoi(line);
  }
  ~JxPushTestServer() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
    std::remove(m_Log.c_str());
  }
  int Port() const { return m_nPort; }
  // What the server received, one frame a line ("CODE f1|f2").
  std::string Log() const {
    std::ifstream in(m_Log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string m_Log;
  pid_t m_Pid = -1;
  int m_nPort = 0;
};

// The owner window's part: queue the message and wait until the test
// thread ran it (or the window went). It can play a window whose queue is
// full: the next Refuse(n) hand-overs are answered "busy".
class JxPushTestWindow {
 public:
  static JxPushTestWindow& Get() {
    static JxPushTestWindow window;
    return window;
  }
  static int Send(JX_HWND, Jx_PushObject* client, Jx_PushMessage* message) { return Get().Hand(client, message); }
  // The poster's part: queue the delivery and return.
  static int Post(JX_HWND, Jx_Object* delivery, const Jx_PortPostCancel*) { return Get().Queue(delivery); }
  // Posted deliveries not yet run.
  int DeliveriesWaiting() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(std::count_if(m_Queue.begin(), m_Queue.end(), [](const Item& i) { return i.delivery; }));
  }

  void Open() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bOpen = true;
  }
  void Refuse(int count) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nRefuse = count;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bOpen = false;
    m_nRefuse = 0;
    m_Queue.clear();
    m_nHandled = m_nQueued;
    m_Changed.notify_all();
  }
  // Runs handed messages until `done` holds; false when nothing came for
  // a long while (a hung test fails instead of waiting for ever).
  bool PumpUntil(const std::function<bool()>& done) {
    for (;;) {
      if (done()) return true;
      Item item;
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_Queue.empty(); })) return false;
        item = m_Queue.front();
        m_Queue.pop_front();
      }
      if (item.delivery) {
        Jx_PushObject::OnPushDelivery(item.delivery);
        item.delivery = nullptr;  // let go as the window does after the handler
        continue;
      }
      Jx_PushObject::OnPushFrames(item.client, item.message);
      std::lock_guard<std::mutex> lock(m_Mutex);
      ++m_nHandled;
      m_Changed.notify_all();
    }
  }

 private:
  struct Item {
    Jx_PushObject* client = nullptr;
    Jx_PushMessage* message = nullptr;
    Jx_ObjectPtrT<Jx_Object> delivery;
  };
  int Queue(Jx_Object* delivery) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bOpen) return -1;
    Item item;
    item.delivery = delivery;
    m_Queue.push_back(item);
    m_Changed.notify_all();
    return 0;
  }
  int Hand(Jx_PushObject* client, Jx_PushMessage* message) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_bOpen) return -1;
    if (m_nRefuse > 0) {
      --m_nRefuse;
      return JX_PUSH_WINDOW_BUSY;
    }
    m_Queue.push_back({client, message, nullptr});
    const long long ticket = m_nQueued++;
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return !m_bOpen || m_nHandled > ticket; });
    return m_bOpen ? 0 : -1;
  }
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Item> m_Queue;
  long long m_nQueued = 0, m_nHandled = 0;
  int m_nRefuse = 0;
  bool m_bOpen = false;
};

#endif  // TESTS_NET_PUSH_TESTUTIL_H
