/*
 * Opens real loopback TCP connections and asks which user owns the far end of a connected socket.
 * ListenLoopback supplies the starting point: the address it fills in is the one the clients
 * connect to. One test holds both ends in this process, the next forks a child that gives up its
 * user id before connecting, and the last, on random bytes, needs no socket.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "port/jx_port_peer.h"

namespace {

// A listening loopback socket of the family; -1 when the family is missing.
int ListenLoopback(int family, sockaddr_storage& at, socklen_t& length) {
  const int fd = socket(family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  std::memset(&at, 0, sizeof at);
  if (family == AF_INET) {
    auto& a = reinterpret_cast<sockaddr_in&>(at);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in6&>(at);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    length = sizeof a;
  }
  // The port was left at zero, so bind picks a free one; getsockname then writes it back into the
  // address, without which a client would not know where to connect.
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(PortPeer, OwnerOfTheLoopbackPeerSocket) {
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family);
    sockaddr_storage at;
    socklen_t length;
    const int listener = ListenLoopback(family, at, length);
    if (listener < 0) continue;  // no IPv6 loopback here
    const int client = socket(family, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&at), length), 0);
    // One thread can do both ends because the kernel completes the connection in the listen queue
    // before accept takes it out.
    const int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    EXPECT_EQ(JxPortLoopbackPeerUid(server), static_cast<long>(geteuid()));
    EXPECT_EQ(JxPortLoopbackPeerUid(client), static_cast<long>(geteuid()));
    EXPECT_TRUE(JxPortPeerIsSameUser(server));
    EXPECT_EQ(JxPortLoopbackPeerUid(listener), -1);  // no peer
    close(client);
    close(server);
    close(listener);
  }
}

// A peer of another user is told apart; this needs the right to change
// user, so it runs only as the superuser.
TEST(PortPeer, AnotherUsersPeerIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to run a peer as another user";
  sockaddr_storage at;
  socklen_t length;
  const int listener = ListenLoopback(AF_INET, at, length);
  ASSERT_GE(listener, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is given up, the right to change the group is gone
    // too.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), length) != 0) _exit(3);
    char byte;
    (void)!read(fd, &byte, 1);  // until the parent closes
    _exit(0);
  }
  const int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  EXPECT_EQ(JxPortLoopbackPeerUid(server), 65534);
  EXPECT_FALSE(JxPortPeerIsSameUser(server));
  // Closing must come before waitpid, since the child sits in read until then.
  close(server);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(listener);
}

TEST(PortPeer, RandomBytesDiffer) {
  unsigned char a[16] = {}, b[16] = {};
  ASSERT_TRUE(JxPortRandomBytes(a, 16));
  ASSERT_TRUE(JxPortRandomBytes(b, 16));
  EXPECT_NE(std::memcmp(a, b, 16), 0);
}

}  // namespace
