// Fuzzes the push client's reading of the server's reply to its AUTH frame.
// The first byte picks the protocol version; the rest is what the server
// wrote before it closed the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "net/jx_pushconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // A reply announced above 1 MB (and within the limit) is made whole
  // before its body is read: it costs time and takes the path of any reply
  // cut short, so it is left out.
  if (size >= 7) {
    const uint32_t length = (uint32_t{data[3]} << 24) | (uint32_t{data[4]} << 16) | (uint32_t{data[5]} << 8) | data[6];
    if (length > (1u << 20) && length <= kJxPushMaxFrameLength) return 0;
  }
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const ssize_t written = write(fds[1], data + 1, size - 1);
  shutdown(fds[1], SHUT_WR);
  if (written == static_cast<ssize_t>(size - 1)) {
    Jx_PushConnection connection;
    connection.m_nVersion = (data[0] & 1) ? 3 : 2;
    connection.m_UserId = u"user";
    connection.m_SessionId = u"session";
    connection.m_ProjectId = u"project";
    connection.m_Socket.Attach(fds[0]);
    fds[0] = -1;
    switch (connection.Authenticate(1)) {
      case 0: case -1: case -2: case -3: case -5: case -6: case -7: break;
      default: __builtin_trap();  // no other answer is documented
    }
  }
  if (fds[0] >= 0) close(fds[0]);
  close(fds[1]);
  return 0;
}
