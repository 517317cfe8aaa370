// The channel to the development tool over a local stream socket.
#include "port/jx_port_toolchannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/jx_xstring.h"

namespace {

std::string ChannelPath(uint64_t window) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // A relative value is passed over, since a path built on it would change with the working
  // directory. The fallback name carries the user id because all users share /tmp.
  if (runtime && runtime[0] == '/')
    return std::string(runtime) + "/drovana-tool-" + std::to_string(window) + ".sock";
  return "/tmp/drovana-tool-" + std::to_string(getuid()) + "-" + std::to_string(window) + ".sock";
}

// Only a socket of this user that nobody else may open gets the records.
bool IsOwnSocket(const std::string& path) {
  // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a socket.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // 077 covers the group and other bits: mode 0600 passes, 0660 does not.
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// The file says who made the socket; the peer says who listens behind it
// now. Only the user's own tool gets the record.
bool IsOwnPeer(int fd) {
  struct ucred peer;
  socklen_t length = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)) return false;
  return peer.uid == getuid();
}

using ToolchannelClock = std::chrono::steady_clock;

// Never negative, because poll would take that as no limit; 0 makes it look once and return.
int RemainingMs(ToolchannelClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ToolchannelClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, ToolchannelClock::time_point deadline) {
  for (;;) {
    struct pollfd p = {fd, events, 0};
    int n = poll(&p, 1, RemainingMs(deadline));
    // poll also reports errors and hang-ups that were not asked for; without the wanted event they
    // count as failure.
    if (n > 0) return (p.revents & events) != 0;
    if (n == 0) return false;
    // After a signal the wait goes on with what is left of the deadline, not with the full time.
    if (errno != EINTR) return false;
  }
}

// Sends first and polls only when the socket cannot take more, so the deadline matters only once a
// wait is needed.
bool SendAll(int fd, const uint8_t* data, size_t size, ToolchannelClock::time_point deadline) {
  while (size > 0) {
    // Without MSG_NOSIGNAL a tool that has closed its end would raise SIGPIPE, which by default
    // ends the process.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReceiveAll(int fd, uint8_t* data, size_t size, ToolchannelClock::time_point deadline) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
    } else {
      return false;  // closed before the reply
    }
  }
  return true;
}

// Shifts make the byte order the same on every machine: 0x11223344 is stored as 44 33 22 11.
void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int JxPortGetToolChannelPath(uint64_t window, Jx_XString& out) {
  if (!window) {
    out.Empty();
    return -1;
  }
  out = Jx_XString::FromUtf8(ChannelPath(window));
  return 0;
}

int JxPortSendToolRecord(uint64_t window, uint32_t kind, const void* data, uint32_t size, int timeoutMs,
                         uint32_t* reply) {
  // Null data is allowed with size 0 only; SendAll then returns without touching it and the record
  // is a bare header.
  if (!window || (!data && size)) return -1;
  const std::string path = ChannelPath(window);
  struct sockaddr_un address;
  // The path must fit with its closing zero, which the copy below includes.
  if (path.size() >= sizeof(address.sun_path) || !IsOwnSocket(path)) return -1;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  // One deadline for connecting, both sends and the reply, so a slow step leaves less time for the
  // next.
  const ToolchannelClock::time_point deadline = ToolchannelClock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int result = -1;
  if ((connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) == 0 ||
       ((errno == EINPROGRESS || errno == EAGAIN) && WaitFor(fd, POLLOUT, deadline))) &&
      IsOwnPeer(fd)) {
    // The peer has been checked by now; no byte goes out before that.
    uint8_t header[8];
    PutLE32(header, kind);
    PutLE32(header + 4, size);
    uint8_t answer[4];
    if (SendAll(fd, header, sizeof(header), deadline) &&
        SendAll(fd, static_cast<const uint8_t*>(data), size, deadline) &&
        ReceiveAll(fd, answer, sizeof(answer), deadline)) {
      // Lowest byte first: 05 01 00 00 reads as 0x105, or 261.
      if (reply)
        *reply = static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
                 static_cast<uint32_t>(answer[2]) << 16 | static_cast<uint32_t>(answer[3]) << 24;
      result = 0;
    }
  }
  close(fd);
  return result;
}
