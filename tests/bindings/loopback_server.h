// A server on 127.0.0.1 for one connection: `serve` gets the accepted
// socket on a thread of its own, which is joined when the server goes.
#ifndef TESTS_BINDINGS_LOOPBACK_SERVER_H
#define TESTS_BINDINGS_LOOPBACK_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int)> serve) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 1);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, serve] {
      const int fd = accept(m_listener, nullptr, nullptr);
      m_accepted = true;
      if (fd < 0) return;
      serve(fd);
      close(fd);
    });
  }
  ~LoopbackServer() {
    // Only a server nobody connected to is woken: a connection still
    // waiting in the queue is served first.
    pollfd waiting = {m_listener, POLLIN, 0};
    if (!m_accepted && poll(&waiting, 1, 0) == 0) shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_accepted{false};
  std::thread m_thread;
};

#endif  // TESTS_BINDINGS_LOOPBACK_SERVER_H
