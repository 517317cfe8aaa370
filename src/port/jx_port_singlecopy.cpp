#include "port/jx_port_singlecopy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "basic/jx_path.h"
#include "port/jx_port_digest.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_window.h"

namespace {

// A socket's address. A path longer than an address holds (a long home
// folder) is reached through its folder's descriptor instead,
// "/proc/self/fd/N/<name>", which stays open while the address is used.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof addr_.sun_path) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return;
      folder_ = open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      target = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
    }
    if (path.empty() || target.size() >= sizeof addr_.sun_path) return;
    memcpy(addr_.sun_path, target.data(), target.size());
    ok_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  sockaddr_un addr_;
  int folder_ = -1;
  bool ok_ = false;
};

}  // namespace

int Jx_PortSingleCopy::Connect() {
  const SocketAddress addr(m_path);
  if (!addr.ok()) return -1;
  m_peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_peer < 0) return -1;
  if (connect(m_peer, addr.get(), addr.size()) == 0) {
    timeval limit{10, 0};
    setsockopt(m_peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return 0;
  }
  close(m_peer);
  m_peer = -1;
  return -1;
}

int Jx_PortSingleCopy::NotifyHolder() {
  if (m_peer < 0) return -1;
  const char front = 'F';
  // The holder answers once it queued the request.
  char answer = 0;
  const int rc = send(m_peer, &front, 1, MSG_NOSIGNAL) == 1 && recv(m_peer, &answer, 1, 0) == 1 && answer == 'K' ? 0 : -1;
  close(m_peer);
  m_peer = -1;
  return rc;
}

int Jx_PortSingleCopy::Claim(const Jx_XString& name, uint64_t threadId, uint32_t message, int waitMs) {
  Release();
  // Thread messages reach only a thread that has a queue: the caller's is
  // made now.
  if (threadId == JxPortGetCurrentThreadId()) {
    Jx_PortMsg none;
    JxPortPeekMessage(&none, nullptr, message, message, JX_PM_NOREMOVE);
  }
  Jx_XString folder;
  if (!JxPortSingleCopyFolder(folder)) return -1;
  const std::string utf8 = name.ToUtf8();
  const std::string hex = JxPortSha256Hex(utf8.data(), utf8.size()).substr(0, 40);
  const Jx_XString base = Jx_XString::FromUtf8(hex);
  m_path = Jx_Path::ToSystemPath(folder) + hex + ".sock";
  m_lock = JxPortAcquireSingleCopyLock(base.GetData(), 0);
  if (m_lock < 0) {
    if (Connect() == 0) return 1;
    // The holder is ending (or never listened): it gets a little time.
    m_lock = JxPortAcquireSingleCopyLock(base.GetData(), waitMs);
    if (m_lock < 0) return 1;
  }
  // Without a socket later copies cannot reach this one; the name is still
  // held, so they are refused rather than started twice.
  Listen(threadId, message);
  return 0;
}

int Jx_PortSingleCopy::Listen(uint64_t threadId, uint32_t message) {
  const SocketAddress addr(m_path);
  if (!addr.ok()) return -1;
  // Only the lock holder gets here: a socket file left by a crashed copy
  // is stale.
  unlink(m_path.c_str());
  m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return -1;
  if (bind(m_listen, addr.get(), addr.size()) != 0 || listen(m_listen, 8) != 0 ||
      pipe2(m_wake, O_CLOEXEC) != 0) {
    close(m_listen);
    m_listen = -1;
    return -1;
  }
  chmod(m_path.c_str(), 0600);
  const int listenFd = m_listen, wakeFd = m_wake[0];
  m_thread = std::thread([listenFd, wakeFd, threadId, message]() {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      // Only the owner's processes can reach the socket; a peer that says
      // anything else, or nothing within 10 s, is dropped. Stopping does
      // not wait for it.
      pollfd wait[2] = {{peer, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(wait, 2, 10000) <= 0 || wait[1].revents) {
        close(peer);
        if (wait[1].revents) return;
        continue;
      }
      char c = 0;
      if (recv(peer, &c, 1, MSG_DONTWAIT) == 1 && c == 'F' && JxPortPostThreadMessage(threadId, message, 0, 0)) {
        const char ok = 'K';
        send(peer, &ok, 1, MSG_NOSIGNAL);
      }
      close(peer);
    }
  });
  return 0;
}

void Jx_PortSingleCopy::StopListening() {
  if (m_thread.joinable()) {
    const char c = 0;
    if (write(m_wake[1], &c, 1) < 0) {
      // The pipe cannot be full with one byte; the join below still ends.
    }
    m_thread.join();
  }
  for (int& fd : m_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (m_listen >= 0) {
    close(m_listen);
    m_listen = -1;
    unlink(m_path.c_str());
  }
}

void Jx_PortSingleCopy::Release() {
  StopListening();
  if (m_peer >= 0) close(m_peer);
  m_peer = -1;
  JxPortReleaseSingleCopyLock(m_lock);
  m_lock = -1;
}
