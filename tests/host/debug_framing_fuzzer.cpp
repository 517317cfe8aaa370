// Fuzzes the IDE debugger bridge's framing: the input is what a tool wrote
// before it closed the connection; messages are read until one is refused
// or the connection ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "host/jx_debugbridge.h"

namespace {

// A message announced above 1 MB and within the limit is made whole before
// its body is read: such an input costs time and takes the path of any
// message whose body is cut short, so it is left out.
bool AnnouncesMegabytes(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 4 <= size && (data[at] & 0x80);) {
    const uint32_t length = (uint32_t{data[at] & 0x7Fu} << 24) | (uint32_t{data[at + 1]} << 16) |
                            (uint32_t{data[at + 2]} << 8) | data[at + 3];
    if (length > (1u << 20) && length <= static_cast<uint32_t>(JX_DEBUG_MAX_MESSAGE)) return true;
    at += 4 + size_t{length};
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || AnnouncesMegabytes(data, size)) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const ssize_t written = write(fds[1], data, size);
  shutdown(fds[1], SHUT_WR);
  if (written == static_cast<ssize_t>(size)) {
    Jx_DebugConnection connection(1);
    connection.m_socket.Attach(fds[0]);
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
