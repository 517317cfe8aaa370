// A TCP client connection that reports from a thread of its own.
//
// The socket's thread ("dv-asock") connects when asked to, then reads
// whatever arrives into a receive buffer and reports through the registered
// callbacks: connected, data arrived (the number of bytes now waiting) and
// error (a Winsock number: 10054 reset by the peer, 10101 closed by the
// peer, 10060 connect timed out, ...). Callbacks run on that thread, one at
// a time; registering a null pair unregisters, and waits for a callback
// that is running to return, so that its context may then go away.
//
// Every other operation is meant for the owner's thread. A callback may read
// (RecvData, RecvLine) but must not destroy the socket.
#ifndef JX_ASYNCSOCKET_H
#define JX_ASYNCSOCKET_H

#include <condition_variable>

#include "basic/jx_lock.h"
#include "basic/jx_socket.h"
#include "basic/jx_thread.h"
#include "basic/jx_xstring.h"

typedef void (*Jx_SocketConnectedProc)(void* context);
typedef void (*Jx_SocketDataArrivedProc)(void* context, int count);
typedef void (*Jx_SocketErrorProc)(void* context, int error);

// Third argument of Connect.
enum : int {
  JX_ASOCK_CONNECT_HERE = 0,    // connect on the calling thread, then read on the socket's own
  JX_ASOCK_CONNECT_THREAD = 1,  // return at once; the socket's thread connects and reports
};

class Jx_AsyncSocket {
 public:
  Jx_AsyncSocket();
  ~Jx_AsyncSocket();
  Jx_AsyncSocket(const Jx_AsyncSocket&) = delete;
  Jx_AsyncSocket& operator=(const Jx_AsyncSocket&) = delete;

  void SetConnectedCallProc(void* context, Jx_SocketConnectedProc proc);
  void SetDataArrivedCallProc(void* context, Jx_SocketDataArrivedProc proc);
  void SetSocketErrorCallProc(void* context, Jx_SocketErrorProc proc);

  // timeoutMs <= 0 takes 10 seconds. With JX_ASOCK_CONNECT_THREAD: 0 when
  // the attempt started (its outcome comes through the callbacks), -1 when
  // the arguments are bad, a connection is open, or no thread could start.
  // With JX_ASOCK_CONNECT_HERE: 0 connected, -1 failed, -2 timed out.
  int Connect(const char16_t* host, int port, int mode, int timeoutMs);
  // Ends the connection and the socket's thread, drops unread data. 0, or
  // -1 when the system reported a failure (GetLastError).
  int Close();
  // Sends the whole buffer, blocking the caller until it is handed to the
  // system: 0, or -1 (GetLastError).
  int SendPacket(const Jx_Buffer& data);
  // The largest block the owner should hand to SendPacket at once.
  int SendBufSize() const { return 16384; }

  // Moves received bytes into `out` (replacing its content): at most `size`
  // bytes (size <= 0: everything waiting). `option` is how long to wait, in
  // ms, when nothing is waiting (0: no wait). The count delivered, 0 when
  // nothing was there, -1 when nothing is there and the connection is over.
  int RecvData(Jx_Buffer& out, int size, int option);
  // One line ending in "\n" (a "\r" before it is dropped too), without its
  // end; the last bytes before the peer closed count as a line; a line
  // longer than `size` (> 0) comes in pieces of `size`. The number of bytes
  // taken from the stream (line end included), 0 when no line is complete,
  // -1 as RecvData.
  int RecvLine(Jx_Buffer& out, int size, int option);
  // RecvLine's cut of the `have` bytes received: the number of bytes it
  // takes from the stream, with `length` set to those that form the line;
  // 0 when no line is complete. `ended`: nothing more will come, so the
  // bytes left form the last line.
  static int FindLine(const uint8_t* data, int have, int size, bool ended, int& length);

  // 1 while a connection is open or being made, else 0.
  int IsOpen() const;
  // Bytes received and not yet read.
  int GetReceivedSize() const;
  int GetLastError() const { return m_nLastError; }

 private:
  static unsigned ThreadProc(void* self);
  void Run();
  void FireConnected();
  void FireDataArrived(int count);
  void FireError(int error);
  // Waits up to waitMs for data or the end.
  void WaitForData(Jx_MutexLock& lock, int waitMs) JX_REQUIRES(m_DataLock);
  int TakeFront(Jx_Buffer& out, int take, int consume) JX_REQUIRES(m_DataLock);

  Jx_Socket m_Socket;
  Jx_Thread m_Thread;
  Jx_XString m_Host;
  int m_Port = 0;
  int m_TimeoutMs = 0;
  bool m_ConnectOnThread = false;
  std::atomic<bool> m_Connecting{false};
  std::atomic<int> m_nLastError{0};

  mutable Jx_Mutex m_DataLock;
  std::condition_variable m_DataCond;
  Jx_Buffer m_Received JX_GUARDED_BY(m_DataLock);
  bool m_Ended JX_GUARDED_BY(m_DataLock) = false;  // the peer closed or the connection failed

  // One sender at a time on the socket (SendPacket).
  Jx_Mutex m_SendLock;
  Jx_ThreadMutex m_CallLock;  // guards the callbacks and their calls
  void* m_ConnectedContext JX_GUARDED_BY(m_CallLock) = nullptr;
  Jx_SocketConnectedProc m_ConnectedProc JX_GUARDED_BY(m_CallLock) = nullptr;
  void* m_DataContext JX_GUARDED_BY(m_CallLock) = nullptr;
  Jx_SocketDataArrivedProc m_DataProc JX_GUARDED_BY(m_CallLock) = nullptr;
  void* m_ErrorContext JX_GUARDED_BY(m_CallLock) = nullptr;
  Jx_SocketErrorProc m_ErrorProc JX_GUARDED_BY(m_CallLock) = nullptr;
};

#endif  // JX_ASYNCSOCKET_H
