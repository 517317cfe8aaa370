/*
 * Runs sockets on top of poll, so that a wait ends on readiness, on a time limit, on the calling
 * thread's stop request or on a Close from another thread. Listen and Connect resolve an address
 * and try the results in turn through Open; Accept hands a new descriptor to another object
 * through Attach. Calls that wait or transfer hold a Use, and while one is held Close leaves the
 * actual closing to the last of them. The cause of a failed send, receive or connect stays in
 * m_nLastError.
 */
#include "basic/jx_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_thread.h"

namespace {

std::atomic<int> g_envCount{0};

// Monotonic, so that setting the system clock does not shift a deadline. A time of 2 s and
// 345678901 ns gives 2345.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on fd and for the calling thread's stop. 1 ready,
// 0 time over, -1 failure; `status` gets the cause.
int PollFd(int fd, short events, int waitMs, std::atomic<int>& status) {
  if (fd < 0) {
    status = JX_WSAENOTSOCK;
    return -1;
  }
  // A stop already asked for wins over a ready descriptor, so a loop of short waits still ends.
  if (Jx_Thread::IsCurrentStopRequested()) {
    status = JX_WSAEINTR;
    return -1;
  }
  pollfd fds[2] = {{fd, events, 0}, {Jx_Thread::GetCurrentStopFd(), POLLIN, 0}};
  nfds_t n = fds[1].fd >= 0 ? 2 : 1;
  const int64_t deadline = waitMs > 0 ? NowMs() + waitMs : 0;
  for (;;) {
    // A negative waitMs looks once without waiting, 0 waits without limit and a positive one runs
    // to the deadline. The rest is worked out anew in each round: with waitMs 500 and a signal
    // after 200 ms, the next poll gets 300.
    int timeout = waitMs < 0 ? 0 : waitMs == 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    int rc = ::poll(fds, n, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) {
      status = Jx_Socket::MapErrno(errno);
      return -1;
    }
    if (n == 2 && fds[1].revents) {
      status = JX_WSAEINTR;
      return -1;
    }
    if (rc == 0) {
      status = JX_WSAETIMEDOUT;
      return 0;
    }
    if (fds[0].revents & POLLNVAL) {
      status = JX_WSAENOTSOCK;
      return -1;
    }
    // POLLERR and POLLHUP count as ready too: the caller's next call on the descriptor then
    // reports the cause.
    return 1;
  }
}

struct AddrInfoList {
  addrinfo* head = nullptr;
  ~AddrInfoList() {
    if (head) ::freeaddrinfo(head);
  }
};

int ResolveStatus(int gai) {
  switch (gai) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAMILY: return JX_WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return 11002;
    case EAI_SYSTEM: return Jx_Socket::MapErrno(errno);
    default: return 11003;
  }
}

}  // namespace

Jx_Socket::~Jx_Socket() { Close(); }

// The user count and the descriptor are taken under the lock that Close holds while it swaps in
// -1. So either Close sees this user and puts off the closing, or this Use gets -1. Uses may nest,
// as when Connect calls SetNonBlocking.
Jx_Socket::Use::Use(const Jx_Socket& socket) : m_Socket(socket) {
  Jx_LightLock lock(socket.m_UseLock);
  ++socket.m_nUsers;
  m_nFd = socket.m_hSocket.load(std::memory_order_acquire);
}

// The last user out takes the whole list, which can hold several descriptors when the object was
// closed and opened again while a call was still running. They are closed after the lock is
// released, so ::close does not hold up other callers.
Jx_Socket::Use::~Use() {
  std::vector<int> closing;
  {
    Jx_LightLock lock(m_Socket.m_UseLock);
    if (--m_Socket.m_nUsers == 0) closing.swap(m_Socket.m_PendingClose);
  }
  for (int fd : closing) ::close(fd);
}

int Jx_Socket::InitSocketEnv() {
  g_envCount.fetch_add(1);
  return 0;
}

void Jx_Socket::CleanUpSocketEnv() {
  int n = g_envCount.load();
  // A failed exchange reloads n, so the test against 0 is made on the current value. With a count
  // of 1 and two threads here, one stores 0 and the other reads 0 and leaves.
  while (n > 0 && !g_envCount.compare_exchange_weak(n, n - 1)) {
  }
}

// Turns errno into Winsock error numbers. Some causes share a code: ECONNRESET and EPIPE both give
// 10054, so a caller has one value to test for a lost connection. An errno with no entry is
// returned unchanged.
int Jx_Socket::MapErrno(int err) {
  switch (err) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return err;
  }
}

int Jx_Socket::UpdateSocketError() {
  m_nLastError = MapErrno(errno);
  return -1;
}

// An object holds one descriptor at a time, so the old one goes first. SOCK_CLOEXEC keeps the new
// one out of programs started by exec.
int Jx_Socket::Open(int family, int type, int protocol) {
  Close();
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return UpdateSocketError();
  m_hSocket.store(fd, std::memory_order_release);
  return 0;
}

int Jx_Socket::Listen(int port, const char16_t* address, int backlog, int options) {
  m_nLastError = 0;
  if (port < 0 || port > 65535) {
    m_nLastError = 10022;
    return -1;
  }
  if (backlog <= 0) backlog = 10;
  // Kept for Accept, which applies JX_SOCK_NODELAY to each connection it takes.
  m_nOptions = options;
  std::string host = address ? Jx_XString(address).ToUtf8() : std::string();
  if (host == "*") host.clear();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  // Every interface: IPv6 first (it takes IPv4 too when dual-stack), then IPv4.
  hints.ai_family = host.empty() ? AF_INET6 : AF_UNSPEC;
  std::string service = std::to_string(port);
  AddrInfoList list;
  int gai = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list.head);
  AddrInfoList fallback;
  if (host.empty()) {
    hints.ai_family = AF_INET;
    ::getaddrinfo(nullptr, service.c_str(), &hints, &fallback.head);
    if (gai != 0) {
      std::swap(list.head, fallback.head);
      gai = list.head ? 0 : gai;
    }
  }
  if (gai != 0) {
    m_nLastError = ResolveStatus(gai);
    return -1;
  }
  // The fallback list is reached only when no address of the first could be bound, since the first
  // success returns.
  for (addrinfo* lists[2] = {list.head, fallback.head}; addrinfo* first : lists) {
    for (addrinfo* ai = first; ai; ai = ai->ai_next) {
      if (Open(ai->ai_family, SOCK_STREAM, IPPROTO_TCP) != 0) continue;
      {
        Use use(*this);
        const int fd = use.Fd();
        int one = 1, zero = 0;
        // Both options must be set before bind, which is where they take effect.
        if (fd >= 0 && (options & JX_SOCK_REUSEADDR)) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (fd >= 0 && ai->ai_family == AF_INET6 && host.empty())
          ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        if (fd >= 0 && ::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, backlog) == 0) return 0;
        if (fd >= 0) UpdateSocketError();
        else m_nLastError = JX_WSAENOTSOCK;
      }
      int keep = m_nLastError;
      Close();
      m_nLastError = keep;
    }
  }
  if (m_nLastError == 0) m_nLastError = 10047;
  return -1;
}

int Jx_Socket::Accept(Jx_Socket& client, int waitMs) {
  Use use(*this);
  const int fd = use.Fd();
  if (waitMs < 0) waitMs = 0;  // without limit, as 0 (a negative wait would not wait at all)
  for (;;) {
    int rc = PollFd(fd, POLLIN, waitMs, m_nLastError);
    if (rc <= 0) return -1;
    // A Close from another thread wakes the wait (the descriptor stays
    // open until this call leaves): it is not used again.
    if (GetHandle() != fd) {
      m_nLastError = JX_WSAENOTSOCK;
      return -1;
    }
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      // Another waiter or a vanished connection took it: wait again.
      if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) continue;
      return UpdateSocketError();
    }
    if (m_nOptions & JX_SOCK_NODELAY) {
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    client.Attach(c);
    client.m_nLastError = 0;
    m_nLastError = 0;
    return 0;
  }
}

int Jx_Socket::Connect(const char16_t* host, int port, int options, int timeoutMs) {
  m_nLastError = 0;
  // In two's complement -1 has every bit set and would switch on every option.
  if (options < 0) options = 0;
  if (!host || !*host || port <= 0 || port > 65535) {
    m_nLastError = 10022;
    return -1;
  }
  std::string name = Jx_XString(host).ToUtf8();
  // "[::1]" is how an IPv6 address appears in addresses.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  AddrInfoList list;
  std::string service = std::to_string(port);
  int gai = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list.head);
  if (gai == EAI_NONAME || gai == EAI_ADDRFAMILY) {
    // AI_ADDRCONFIG hides loopback-only families; ask again without it.
    hints.ai_flags = AI_NUMERICSERV;
    gai = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list.head);
  }
  if (gai != 0) {
    m_nLastError = ResolveStatus(gai);
    return -1;
  }
  // One deadline covers all addresses together: with timeoutMs 3000 and a first address refused
  // after 1000 ms, the second has 2000 left. A timeoutMs of 0 or less means no limit.
  const int64_t deadline = timeoutMs > 0 ? NowMs() + timeoutMs : 0;
  bool timedOut = false;
  for (addrinfo* ai = list.head; ai; ai = ai->ai_next) {
    if (Open(ai->ai_family, SOCK_STREAM, IPPROTO_TCP) != 0) continue;
    // 1 connected, 0 time over, -1 failed (the status says why).
    int outcome = -1;
    {
      // A Close from another thread (which cancels the connection) leaves
      // the descriptor open until this use of it ends.
      Use use(*this);
      const int fd = use.Fd();
      // Non-blocking mode makes connect return at once with EINPROGRESS, so the wait can be done
      // in PollFd with its time limit and stop check.
      int rc = fd >= 0 ? SetNonBlocking(true) : -1;
      if (rc == 0) rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
      if (fd < 0) {
        m_nLastError = JX_WSAENOTSOCK;
      } else if (rc != 0 && errno == EINPROGRESS) {
        int left = 0;
        if (timeoutMs > 0) {
          left = static_cast<int>(deadline - NowMs());
          // PollFd takes 0 as waiting without limit, so time that has run out becomes -1: one look
          // without waiting.
          if (left <= 0) left = -1;
        }
        const int w = PollFd(fd, POLLOUT, left, m_nLastError);
        if (w > 0) {
          int err = 0;
          socklen_t len = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          if (err == 0 && GetHandle() != fd) err = ENOTSOCK;  // closed meanwhile
          outcome = err == 0 ? 1 : -1;
          if (err != 0) m_nLastError = MapErrno(err);
        } else {
          outcome = w;
        }
      } else if (rc == 0) {
        outcome = 1;
      } else {
        UpdateSocketError();
      }
      if (outcome == 1 && !(options & JX_SOCK_NONBLOCK)) SetNonBlocking(false);
    }
    if (outcome == 1) {
      m_nLastError = 0;
      return 0;
    }
    if (outcome == 0) {
      timedOut = true;
      Close();
      break;
    }
    const int keep = m_nLastError;
    Close();
    m_nLastError = keep;
    if (keep == JX_WSAEINTR) return -1;
  }
  if (timedOut) {
    m_nLastError = JX_WSAETIMEDOUT;
    return -2;
  }
  if (m_nLastError == 0) m_nLastError = JX_WSAECONNREFUSED;
  return -1;
}

int Jx_Socket::SendPacket(const void* data, int length) {
  Use use(*this);
  const int fd = use.Fd();
  if (fd < 0 || length < 0 || (!data && length > 0)) {
    m_nLastError = fd < 0 ? JX_WSAENOTSOCK : 10022;
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  int sent = 0;
  // send may take only part: for 1000 bytes of which 600 go out, the next round sends 400 from p +
  // 600. The result is therefore the full length or -1, and after -1 some bytes may already be
  // gone.
  while (sent < length) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = ::send(fd, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (PollFd(fd, POLLOUT, 0, m_nLastError) <= 0) return -1;
      continue;
    }
    return UpdateSocketError();
  }
  m_nLastError = 0;
  return sent;
}

int Jx_Socket::Receive(void* data, int length, int waitMs) {
  Use use(*this);
  const int fd = use.Fd();
  if (fd < 0 || length < 0 || (!data && length > 0)) {
    m_nLastError = fd < 0 ? JX_WSAENOTSOCK : 10022;
    return -1;
  }
  for (;;) {
    // Time over is -1 here too, told apart by JX_WSAETIMEDOUT; 0 is left for the end of the stream
    // (or a length of 0).
    if (PollFd(fd, POLLIN, waitMs, m_nLastError) <= 0) return -1;
    if (GetHandle() != fd) {  // closed meanwhile (see Accept)
      m_nLastError = JX_WSAENOTSOCK;
      return -1;
    }
    // Poll can report data that another reader then takes. MSG_DONTWAIT makes recv fail with
    // EAGAIN in that case instead of blocking, and the loop waits again unless waitMs is negative.
    ssize_t n = ::recv(fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR || errno == EAGAIN) {
      if (waitMs < 0) {
        m_nLastError = JX_WSAEWOULDBLOCK;
        return -1;
      }
      continue;
    }
    return UpdateSocketError();
  }
}

int Jx_Socket::WaitForRead(int waitMs) {
  Use use(*this);
  return PollFd(use.Fd(), POLLIN, waitMs, m_nLastError);
}

int Jx_Socket::WaitForWrite(int waitMs) {
  Use use(*this);
  return PollFd(use.Fd(), POLLOUT, waitMs, m_nLastError);
}

int Jx_Socket::WaitForAnyRead(Jx_Socket* const* sockets, int count, int waitMs, uint8_t* ready) {
  if (count <= 0 || Jx_Thread::IsCurrentStopRequested()) return -1;
  std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
  std::vector<std::unique_ptr<Use>> uses;
  uses.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ready[i] = 0;
    // Held until return, so that no descriptor in fds is freed and reused while poll watches it.
    uses.push_back(std::make_unique<Use>(*sockets[i]));
    fds[i] = {uses.back()->Fd(), POLLIN, 0};
    if (fds[i].fd < 0) return -1;
  }
  fds[count] = {Jx_Thread::GetCurrentStopFd(), POLLIN, 0};
  const nfds_t n = fds[count].fd >= 0 ? static_cast<nfds_t>(count) + 1 : static_cast<nfds_t>(count);
  const int64_t deadline = waitMs > 0 ? NowMs() + waitMs : 0;
  for (;;) {
    const int timeout =
        waitMs < 0 ? 0 : waitMs == 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
    const int rc = ::poll(fds.data(), n, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    if (n > static_cast<nfds_t>(count) && fds[count].revents) return -1;
    int found = 0;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents & POLLNVAL) return -1;
      // Any event counts, hang-ups and errors included, so the caller's next read finds out what
      // happened. The result is the number of 1s in ready, or 0 when time is over.
      if (fds[i].revents) {
        ready[i] = 1;
        ++found;
      }
    }
    return found;
  }
}

int Jx_Socket::GetAvailable() {
  Use use(*this);
  int n = 0;
  if (::ioctl(use.Fd(), FIONREAD, &n) != 0) return UpdateSocketError();
  return n;
}

int Jx_Socket::SetNonBlocking(bool on) {
  Use use(*this);
  const int fd = use.Fd();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return UpdateSocketError();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : UpdateSocketError();
}

int Jx_Socket::Close() {
  int fd;
  {
    Jx_LightLock lock(m_UseLock);
    fd = m_hSocket.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return 0;
    // shutdown wakes a thread that waits on this socket or sends on it;
    // close alone would not. While a call still uses the descriptor its
    // number must not be freed (another open could take it, and that call
    // would read or send on the wrong connection): the last to leave
    // closes it.
    ::shutdown(fd, SHUT_RDWR);
    if (m_nUsers > 0) {
      m_PendingClose.push_back(fd);
      return 0;
    }
  }
  return ::close(fd) == 0 ? 0 : UpdateSocketError();
}

// Takes over the descriptor: from here on Close or the destructor closes it.
void Jx_Socket::Attach(int fd) {
  Close();
  m_hSocket.store(fd, std::memory_order_release);
}

// Gives the descriptor up without shutdown or close, so the caller must close it.
int Jx_Socket::Detach() { return m_hSocket.exchange(-1, std::memory_order_acq_rel); }

int Jx_Socket::GetLocalPort() const {
  Use use(*this);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(use.Fd(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  // Ports are in network byte order in both address forms, hence ntohs: the bytes 1F 90 give 8080.
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return -1;
}
