#include "port/jx_port_singlecopy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "basic/jx_lock.h"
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
    memset(&m_Addr, 0, sizeof m_Addr);
    m_Addr.sun_family = AF_UNIX;
    std::string target = path;
    if (target.size() >= sizeof m_Addr.sun_path) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return;
      m_Folder = open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (m_Folder < 0) return;
      target = "/proc/self/fd/" + std::to_string(m_Folder) + path.substr(slash);
    }
    if (path.empty() || target.size() >= sizeof m_Addr.sun_path) return;
    memcpy(m_Addr.sun_path, target.data(), target.size());
    m_Ok = true;
  }
  ~SocketAddress() {
    if (m_Folder >= 0) close(m_Folder);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool ok() const { return m_Ok; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_Addr); }
  socklen_t size() const { return sizeof m_Addr; }

 private:
  sockaddr_un m_Addr;
  int m_Folder = -1;
  bool m_Ok = false;
};

// The startup id of the latest later copy's request, until the holder's
// UI thread takes it.
Jx_Mutex g_startupIdMu;
std::string g_startupId JX_GUARDED_BY(g_startupIdMu);

constexpr size_t kMaxStartupId = 255;

// A later copy's request: 'F' and its startup id, ended by the end of its
// writing. 1: a request (the id empty when it carried none or one that is
// not printable ASCII); 0: no request; -1: the holder stops listening.
// At most 10 s in all.
int ReadRequest(int peer, int wakeFd, std::string* id) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd wait[2] = {{peer, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = poll(wait, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    if (wait[1].revents) return -1;
    char buf[128];
    const ssize_t got = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got < 0) return 0;
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
    if (text.size() > 1 + kMaxStartupId) return 0;
  }
  if (text.empty() || text[0] != 'F') return 0;
  // Spaces included: a desktop's id names the program it starts, as the
  // user reads its name ("gnome-shell/Drovana sample/1234-0-host_TIME5678").
  const bool printable =
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  id->assign(printable ? text.substr(1) : std::string());
  return 1;
}

}  // namespace

std::string Jx_PortSingleCopy::TakeStartupId() {
  Jx_MutexLock g(g_startupIdMu);
  std::string id;
  id.swap(g_startupId);
  return id;
}

int Jx_PortSingleCopy::Connect() {
  const SocketAddress addr(m_Path);
  if (!addr.ok()) return -1;
  m_Peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Peer < 0) return -1;
  if (connect(m_Peer, addr.get(), addr.size()) == 0) {
    timeval limit{10, 0};
    setsockopt(m_Peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return 0;
  }
  close(m_Peer);
  m_Peer = -1;
  return -1;
}

int Jx_PortSingleCopy::NotifyHolder(const std::string& startupId) {
  if (m_Peer < 0) return -1;
  const std::string request = "F" + (startupId.size() <= kMaxStartupId ? startupId : std::string());
  // The end of the writing ends the request; the holder answers once it
  // queued it.
  char answer = 0;
  const int rc = send(m_Peer, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
                         shutdown(m_Peer, SHUT_WR) == 0 && recv(m_Peer, &answer, 1, 0) == 1 && answer == 'K'
                     ? 0
                     : -1;
  close(m_Peer);
  m_Peer = -1;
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
  m_Path = Jx_Path::ToSystemPath(folder) + hex + ".sock";
  m_Lock = JxPortAcquireSingleCopyLock(base.GetData(), 0);
  if (m_Lock < 0) {
    if (Connect() == 0) return 1;
    // The holder is ending (or never listened): it gets a little time.
    m_Lock = JxPortAcquireSingleCopyLock(base.GetData(), waitMs);
    if (m_Lock < 0) return 1;
  }
  // Without a socket later copies cannot reach this one; the name is still
  // held, so they are refused rather than started twice.
  Listen(threadId, message);
  return 0;
}

int Jx_PortSingleCopy::Listen(uint64_t threadId, uint32_t message) {
  const SocketAddress addr(m_Path);
  if (!addr.ok()) return -1;
  // Only the lock holder gets here: a socket file left by a crashed copy
  // is stale.
  unlink(m_Path.c_str());
  m_Listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Listen < 0) return -1;
  if (bind(m_Listen, addr.get(), addr.size()) != 0 || listen(m_Listen, 8) != 0 ||
      pipe2(m_Wake, O_CLOEXEC) != 0) {
    close(m_Listen);
    m_Listen = -1;
    return -1;
  }
  chmod(m_Path.c_str(), 0600);
  const int listenFd = m_Listen, wakeFd = m_Wake[0];
  m_Thread = std::thread([listenFd, wakeFd, threadId, message]() {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      // Only the owner's processes can reach the socket; a peer that says
      // anything else, or does not finish within 10 s, is dropped.
      // Stopping does not wait for it.
      std::string id;
      const int request = ReadRequest(peer, wakeFd, &id);
      if (request < 0) {
        close(peer);
        return;
      }
      if (request > 0) {
        {
          Jx_MutexLock g(g_startupIdMu);
          g_startupId = id;
        }
        if (JxPortPostThreadMessage(threadId, message, 0, 0)) {
          const char ok = 'K';
          send(peer, &ok, 1, MSG_NOSIGNAL);
        }
      }
      close(peer);
    }
  });
  return 0;
}

void Jx_PortSingleCopy::StopListening() {
  if (m_Thread.joinable()) {
    const char c = 0;
    if (write(m_Wake[1], &c, 1) < 0) {
      // The pipe cannot be full with one byte; the join below still ends.
    }
    m_Thread.join();
  }
  for (int& fd : m_Wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (m_Listen >= 0) {
    close(m_Listen);
    m_Listen = -1;
    unlink(m_Path.c_str());
  }
}

void Jx_PortSingleCopy::Release() {
  StopListening();
  if (m_Peer >= 0) close(m_Peer);
  m_Peer = -1;
  JxPortReleaseSingleCopyLock(m_Lock);
  m_Lock = -1;
}
