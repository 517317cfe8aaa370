// Fuzzes the IDE debugger bridge's framing: the input is what a tool wrote
// before it closed the connection; messages are read until one is refused
// or the connection ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "host/jx_debugbridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const ssize_t written = write(fds[1], data, size);
  shutdown(fds[1], SHUT_WR);
  if (written == static_cast<ssize_t>(size)) {
    Jx_DebugConnection connection(1);
    connection.m_Socket.Attach(fds[0]);
    fds[0] = -1;
    // Every message takes at least its four header bytes.
    for (size_t read = 0; read <= size; read += 4) {
      Jx_Buffer message;
      const int n = connection.Receive(message);
      if (n < 0) break;
      if (n != message.GetLength()) __builtin_trap();  // the count is the message's
    }
  }
  if (fds[0] >= 0) close(fds[0]);
  close(fds[1]);
  return 0;
}
