// Who is at the other end of a loopback TCP connection.
//
// Any thread may call these functions.
#ifndef JX_PORT_PEER_H
#define JX_PORT_PEER_H

// The user id that owns the socket at the other end of the connected TCP
// socket `fd`, found in the kernel's socket tables; -1 when the peer is
// not on this machine or cannot be found.
long JxPortLoopbackPeerUid(int fd);

// True when the peer of `fd` belongs to the user running this process.
bool JxPortPeerIsSameUser(int fd);

// Fills `out` with `length` bytes from the system's random source; false
// when it cannot.
bool JxPortRandomBytes(void* out, int length);

#endif  // JX_PORT_PEER_H
