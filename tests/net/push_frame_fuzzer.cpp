// Fuzzes the push frame reader: the input is what a server wrote before it
// closed the connection; frames are read until one is refused.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "net/jx_pushconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const ssize_t written = write(fds[1], data, size);
  shutdown(fds[1], SHUT_WR);
  if (written == static_cast<ssize_t>(size)) {
    Jx_PushConnection connection;
    connection.m_Socket.Attach(fds[0]);
    fds[0] = -1;
    for (int i = 0; i < 1000; ++i) {
      Jx_PushFrame frame;
      if (connection.ReadFrame(&frame, 1) != 0) break;
      (void)Jx_PushConnection::MessageTypeOfCode(frame.m_Code);
    }
  }
  if (fds[0] >= 0) close(fds[0]);
  close(fds[1]);
  return 0;
}
