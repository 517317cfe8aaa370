/*
 * Finds which local user owns the far end of a connected TCP socket, and hands out random bytes
 * from OpenSSL. The socket's two ends and the rows of the kernel's table are all brought into one
 * form, Endpoint, so that a row can be matched by plain comparison. A failed step on the socket or
 * the table ends in -1, which the same-user check turns into false. Nothing is shared between
 * calls.
 */
#include "port/jx_port_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Endpoint {
  unsigned char addr[16];  // network byte order
  int addrLength = 0;      // 4 or 16
  unsigned port = 0;
};

bool ToEndpoint(const sockaddr_storage& ss, Endpoint& e) {
  if (ss.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
    std::memcpy(e.addr, &a.sin_addr, 4);
    e.addrLength = 4;
    e.port = ntohs(a.sin_port);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
    std::memcpy(e.addr, &a.sin6_addr, 16);
    e.addrLength = 16;
    e.port = ntohs(a.sin6_port);
    return true;
  }
  return false;
}

// "0100007F:1F90": the address as 32-bit words in the kernel's own byte
// order, then the port.
bool ParseEndpoint(const char* text, int addrLength, Endpoint& e) {
  const char* colon = std::strchr(text, ':');
  // An IPv4 address has 8 digits before the colon, an IPv6 address 32.
  if (!colon || colon - text != addrLength * 2) return false;
  for (int word = 0; word < addrLength / 4; ++word) {
    char hex[9];
    std::memcpy(hex, text + word * 8, 8);
    hex[8] = 0;
    const uint32_t v = static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
    std::memcpy(e.addr + word * 4, &v, 4);
  }
  e.addrLength = addrLength;
  e.port = static_cast<unsigned>(std::strtoul(colon + 1, nullptr, 16));
  return true;
}

bool Same(const Endpoint& a, const Endpoint& b) {
  return a.addrLength == b.addrLength && a.port == b.port && std::memcmp(a.addr, b.addr, a.addrLength) == 0;
}

}  // namespace

long JxPortLoopbackPeerUid(int fd) {
  sockaddr_storage mine{}, theirs{};
  socklen_t n1 = sizeof mine, n2 = sizeof theirs;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n1) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &n2) != 0)
    return -1;
  Endpoint local, peer;
  if (!ToEndpoint(mine, local) || !ToEndpoint(theirs, peer)) return -1;
  // The peer's socket is listed with the peer's end as its local address.
  FILE* table = std::fopen(peer.addrLength == 4 ? "/proc/net/tcp" : "/proc/net/tcp6", "r");
  if (!table) return -1;
  long uid = -1;
  char line[512];
  if (!std::fgets(line, sizeof line, table)) line[0] = 0;  // the heading
  while (uid < 0 && std::fgets(line, sizeof line, table)) {
    char sl[16], localText[64], remoteText[64], state[8], queues[40], timer[40], retr[16];
    long owner = -1;
    if (std::sscanf(line, "%15s %63s %63s %7s %39s %39s %15s %ld", sl, localText, remoteText, state, queues, timer,
                    retr, &owner) != 8)
      continue;
    Endpoint l, r;
    if (!ParseEndpoint(localText, peer.addrLength, l) || !ParseEndpoint(remoteText, peer.addrLength, r)) continue;
    // Both ends must match: a listening socket can share the local end alone, and this process's
    // own row has the two ends swapped.
    if (Same(l, peer) && Same(r, local)) uid = owner;
  }
  std::fclose(table);
  return uid;
}

bool JxPortPeerIsSameUser(int fd) {
  const long uid = JxPortLoopbackPeerUid(fd);
  // The sign is tested first, since -1 cast to uid_t would become a large valid-looking id.
  return uid >= 0 && static_cast<uid_t>(uid) == geteuid();
}

bool JxPortRandomBytes(void* out, int length) {
  return length >= 0 && RAND_bytes(static_cast<unsigned char*>(out), length) == 1;
}
