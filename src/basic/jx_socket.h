// A TCP socket, IPv4 or IPv6.
//
// Results are 0 (or a byte count) for success and negative for failure;
// the cause of the last failure is kept in the socket's status word in the
// Winsock numbering the rest of the system speaks (10004 interrupted,
// 10035 would block, 10038 not a socket, 10048 address in use, 10054 reset
// by the peer, 10060 timed out, 10061 refused, 11001 host not found, ...;
// an errno without a Winsock number is kept as it is).
//
// Every blocking wait (accept, connect, wait for read or write, receive,
// send) also returns, with status 10004, as soon as the stop of the calling
// Jx_Thread is requested, and Close from another thread wakes a thread
// blocked on the socket. Blocking waits of one socket belong to one thread
// at a time; sends to another (the owner serialises sends). A descriptor
// that Close takes while another thread's call is using it is shut down at
// once but closed only when the last such call has left: its number is
// never given to another open while a call may still use it.
#ifndef JX_SOCKET_H
#define JX_SOCKET_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

// Listen options (the fourth argument of Listen).
enum : int {
  JX_SOCK_REUSEADDR = 0x10,  // rebind a port whose old connections linger
  JX_SOCK_NODELAY = 0x20,    // accepted connections send small writes at once
};

// Connect options (the third argument of Connect); a negative value means none.
enum : int {
  JX_SOCK_NONBLOCK = 0x01,  // the connected socket stays non-blocking
};

enum : int {
  JX_WSAEINTR = 10004,
  JX_WSAEWOULDBLOCK = 10035,
  JX_WSAENOTSOCK = 10038,
  JX_WSAECONNRESET = 10054,
  JX_WSAETIMEDOUT = 10060,
  JX_WSAECONNREFUSED = 10061,
  JX_WSAEDISCON = 10101,
  JX_WSAHOST_NOT_FOUND = 11001,
};

class Jx_Socket {
 public:
  Jx_Socket() = default;
  virtual ~Jx_Socket();
  Jx_Socket(const Jx_Socket&) = delete;
  Jx_Socket& operator=(const Jx_Socket&) = delete;

  // Process-wide set-up and clean-up, counted; nothing is needed on this
  // system beyond keeping the calls paired. InitSocketEnv returns 0.
  static int InitSocketEnv();
  static void CleanUpSocketEnv();

  // Makes a new socket of the family (AF_INET or AF_INET6), closing any
  // held one. 0 or -1. Derived sockets may choose another protocol.
  virtual int Open(int family, int type, int protocol);

  // Listens on the port of `address` (numeric or a host name; null, empty
  // or "*": every interface, IPv6 and IPv4 together where the system
  // allows). backlog <= 0 takes 10. Port 0 takes a free port
  // (GetLocalPort). 0 or -1.
  int Listen(int port, const char16_t* address, int backlog, int options);
  // Waits for a connection (waitMs <= 0: without limit) and hands it to
  // `client`. 0, or -1 (the listening socket closed, time over, stop).
  int Accept(Jx_Socket& client, int waitMs = 0);
  // Connects to host:port, trying each address the name resolves to.
  // timeoutMs <= 0: the system's own limit. 0, -1 failure, -2 time over.
  int Connect(const char16_t* host, int port, int options, int timeoutMs);

  // Sends every byte: the count, or -1.
  int SendPacket(const void* data, int length);
  int SendPacket(const Jx_Buffer& data) { return SendPacket(data.GetData(), data.GetLength()); }
  // Waits for data (waitMs as WaitForRead) and reads what is there, at
  // most `length` bytes: the count, 0 when the peer has closed, -1 on
  // failure or time over.
  int Receive(void* data, int length, int waitMs = 0);
  // 1 when data (or the peer's close) can be read, 0 when the time ran out
  // (status 10060), -1 on failure. waitMs > 0: at most that long; 0: without
  // limit; < 0: no waiting.
  int WaitForRead(int waitMs);
  int WaitForWrite(int waitMs);
  // Waits until one of `count` sockets can be read (or its peer closed),
  // waitMs as WaitForRead; ready[i] tells which. The number ready, 0 when
  // the time ran out, -1 on failure (a closed socket among them) or stop.
  static int WaitForAnyRead(Jx_Socket* const* sockets, int count, int waitMs, uint8_t* ready);
  // Bytes waiting to be read, or -1.
  int GetAvailable();
  int SetNonBlocking(bool on);

  // Shuts the connection down and releases it: 0, or -1 when the system
  // reported a failure. Closing a closed socket does nothing. A call of
  // another thread still inside (a send or a receive) fails with 10038, or
  // with the shutdown's own status, and never reaches another descriptor.
  int Close();
  bool IsValid() const { return m_hSocket.load(std::memory_order_acquire) >= 0; }
  int GetHandle() const { return m_hSocket.load(std::memory_order_acquire); }
  // Takes over a connected descriptor (the held one is closed).
  void Attach(int fd);
  int Detach();
  int GetLocalPort() const;

  // Records errno as the status and returns -1.
  int UpdateSocketError();
  int GetLastError() const { return m_nLastError.load(); }
  void SetLastError(int status) { m_nLastError.store(status); }
  static int MapErrno(int err);

  // The descriptor for one call: counted as a user from before it reads the
  // handle until it is gone, so that Close leaves the number open meanwhile.
  // Code that reads or writes the descriptor itself (a TLS session over the
  // socket) holds one for the whole call; Fd() is -1 once Close took it.
  class Use {
   public:
    explicit Use(const Jx_Socket& socket);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int Fd() const { return m_nFd; }

   private:
    const Jx_Socket& m_Socket;
    int m_nFd;
  };

 protected:

  std::atomic<int> m_hSocket{-1};
  // Written by every call (a reader's receive and another thread's send
  // alike), so that a failure is never read as another call's success.
  std::atomic<int> m_nLastError{0};
  int m_nOptions = 0;

 private:
  mutable Jx_LightMutex m_UseLock;
  mutable int m_nUsers JX_GUARDED_BY(m_UseLock) = 0;
  // Descriptors that Close took while calls still used the socket: shut
  // down, closed by the last of those calls to leave.
  mutable std::vector<int> m_PendingClose JX_GUARDED_BY(m_UseLock);
};

#endif  // JX_SOCKET_H
