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
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_Listener, 1);
    socklen_t length = sizeof address;
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this, serve] {
      const int fd = accept(m_Listener, nullptr, nullptr);
      m_Accepted = true;
      if (fd < 0) return;
      serve(fd);
      close(fd);
    });
  }
  ~LoopbackServer() {
    // Only a server nobody connected to is woken: a connection still
    // waiting in the queue is served first.
    pollfd waiting = {m_Listener, POLLIN, 0};
    if (!m_Accepted && poll(&waiting, 1, 0) == 0) shutdown(m_Listener, SHUT_RDWR);
    m_Thread.join();
    close(m_Listener);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  int Port() const { return m_Port; }

 private:
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Accepted{false};
  std::thread m_Thread;
};

#endif  // TESTS_BINDINGS_LOOPBACK_SERVER_H
