/*
 * Runs a TCP client connection whose reading is done on a thread of its own. Connect starts that
 * thread, and Run appends what arrives to m_Received, wakes waiters through m_DataCond and then
 * calls the registered callbacks. RecvData and RecvLine take bytes from the front of the same
 * buffer, which in turn wakes a reader paused because the buffer was full. m_DataLock guards the
 * buffer and the end flag, m_CallLock the callbacks, and m_SendLock keeps senders apart. Close
 * must stop the reader before it closes the socket and drops the buffer.
 */
#include "basic/jx_asyncsocket.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace {

// Unread data beyond this stops reading until the owner catches up, so a
// fast peer cannot fill memory.
constexpr int kMaxReceived = 16 << 20;

}  // namespace

Jx_AsyncSocket::Jx_AsyncSocket() : m_Thread(u"dv-asock") {}

Jx_AsyncSocket::~Jx_AsyncSocket() {
  {
    // Clearing the procs under m_CallLock waits for a callback running on the socket's thread and
    // keeps Close below from triggering another one.
    Jx_AutoLock guard(m_CallLock);
    m_ConnectedProc = nullptr;
    m_DataProc = nullptr;
    m_ErrorProc = nullptr;
  }
  Close();
}

void Jx_AsyncSocket::SetConnectedCallProc(void* context, Jx_SocketConnectedProc proc) {
  Jx_AutoLock guard(m_CallLock);
  m_ConnectedContext = proc ? context : nullptr;
  m_ConnectedProc = proc;
}

void Jx_AsyncSocket::SetDataArrivedCallProc(void* context, Jx_SocketDataArrivedProc proc) {
  Jx_AutoLock guard(m_CallLock);
  m_DataContext = proc ? context : nullptr;
  m_DataProc = proc;
}

void Jx_AsyncSocket::SetSocketErrorCallProc(void* context, Jx_SocketErrorProc proc) {
  Jx_AutoLock guard(m_CallLock);
  m_ErrorContext = proc ? context : nullptr;
  m_ErrorProc = proc;
}

// The lock stays held during the call itself; this is what makes the Set...CallProc methods wait
// for a running callback.
void Jx_AsyncSocket::FireConnected() {
  Jx_AutoLock guard(m_CallLock);
  if (m_ConnectedProc) m_ConnectedProc(m_ConnectedContext);
}

void Jx_AsyncSocket::FireDataArrived(int count) {
  Jx_AutoLock guard(m_CallLock);
  if (m_DataProc) m_DataProc(m_DataContext, count);
}

void Jx_AsyncSocket::FireError(int error) {
  // Stored before the callback runs, so that GetLastError already gives this error inside it.
  m_nLastError = error;
  Jx_AutoLock guard(m_CallLock);
  if (m_ErrorProc) m_ErrorProc(m_ErrorContext, error);
}

int Jx_AsyncSocket::Connect(const char16_t* host, int port, int mode, int timeoutMs) {
  if (!host || !*host || port <= 0 || port > 65535) {
    m_nLastError = 10022;
    return -1;
  }
  if (IsOpen()) {
    m_nLastError = 10056;  // already connected
    return -1;
  }
  m_Thread.StopThread(0);  // a reader that ended on its own is joined here
  if (timeoutMs <= 0) timeoutMs = 10000;
  {
    Jx_MutexLock guard(m_DataLock);
    m_Received.Empty();
    m_Ended = false;
  }
  m_nLastError = 0;
  // A copy, because with JX_ASOCK_CONNECT_THREAD the thread reads the host after Connect has
  // returned and the caller's text may be gone.
  m_Host = Jx_XString(host);
  m_Port = port;
  m_TimeoutMs = timeoutMs;
  m_ConnectOnThread = mode == JX_ASOCK_CONNECT_THREAD;
  if (!m_ConnectOnThread) {
    int rc = m_Socket.Connect(host, port, JX_SOCK_NONBLOCK, timeoutMs);
    if (rc != 0) {
      m_nLastError = m_Socket.GetLastError();
      return rc;
    }
  }
  // Set before the thread starts, since Run clears it. Set afterwards, it could overwrite that
  // clearing and leave IsOpen at 1 for a connection that has ended.
  m_Connecting = true;
  if (m_Thread.CreateThread(&Jx_AsyncSocket::ThreadProc, this) != 0) {
    // Undoes the start: IsOpen must not go on reporting an attempt, and a connection made above on
    // the calling thread is closed again.
    m_Connecting = false;
    m_Socket.Close();
    m_nLastError = 10055;
    return -1;
  }
  return 0;
}

unsigned Jx_AsyncSocket::ThreadProc(void* self) {
  static_cast<Jx_AsyncSocket*>(self)->Run();
  return 0;
}

void Jx_AsyncSocket::Run() {
  if (m_ConnectOnThread) {
    int rc = m_Socket.Connect(m_Host.GetData(), m_Port, JX_SOCK_NONBLOCK, m_TimeoutMs);
    if (rc != 0) {
      m_Connecting = false;
      {
        Jx_MutexLock guard(m_DataLock);
        m_Ended = true;
      }
      // A failure that follows a stop request is the effect of Close, not news for the owner, so
      // it is not reported.
      if (!Jx_Thread::IsCurrentStopRequested()) FireError(m_Socket.GetLastError());
      return;
    }
  }
  m_Connecting = false;
  FireConnected();
  char chunk[65536];
  for (;;) {
    {
      // The limit is tested before a read, not after, so the buffer can pass it by less than one
      // chunk: 16777215 bytes waiting still allow a read of 65536, which gives 16842751.
      Jx_MutexLock lock(m_DataLock);
      while (m_Received.GetLength() >= kMaxReceived && !Jx_Thread::IsCurrentStopRequested()) lock.Wait(m_DataCond);
    }
    if (m_Socket.WaitForRead(0) <= 0) break;
    // Without waiting: the wait above said something is there (a wake-up
    // with nothing, or a stop, goes round again).
    const int n = m_Socket.Receive(chunk, sizeof chunk, -1);
    if (n < 0 && (m_Socket.GetLastError() == JX_WSAEWOULDBLOCK || m_Socket.GetLastError() == JX_WSAETIMEDOUT))
      continue;
    if (n <= 0) {
      // A receive of 0 bytes is the peer's orderly close; it has no error of its own and is
      // reported as JX_WSAEDISCON.
      int error = n == 0 ? JX_WSAEDISCON : m_Socket.GetLastError();
      {
        Jx_MutexLock guard(m_DataLock);
        m_Ended = true;
      }
      m_DataCond.notify_all();
      if (!Jx_Thread::IsCurrentStopRequested()) FireError(error);
      return;
    }
    int total;
    {
      Jx_MutexLock guard(m_DataLock);
      m_Received.Append(chunk, static_cast<int>(n));
      total = m_Received.GetLength();
    }
    m_DataCond.notify_all();
    // Called after m_DataLock is released, because the callback may call RecvData or RecvLine,
    // which take that lock. The total was read under the lock, so another thread may have taken
    // bytes since.
    FireDataArrived(total);
  }
  // The wait failed: a stop (Close) or a broken socket.
  {
    Jx_MutexLock guard(m_DataLock);
    m_Ended = true;
  }
  m_DataCond.notify_all();
  if (!Jx_Thread::IsCurrentStopRequested()) FireError(m_Socket.GetLastError());
}

int Jx_AsyncSocket::Close() {
  {
    Jx_MutexLock guard(m_DataLock);
    m_Ended = true;
  }
  m_DataCond.notify_all();
  // The stop wakes the thread in any socket wait; the reader may also sit in
  // the buffer-full wait, whose predicate reads the stop flag: taking the
  // lock after the request and then notifying cannot miss it.
  const bool onReader = Jx_Thread::GetCurrent() == &m_Thread;
  m_Thread.StopThread(onReader ? 0 : 1);
  { Jx_MutexLock guard(m_DataLock); }
  m_DataCond.notify_all();
  // The join comes after the notify, because a reader in the buffer-full wait has to be woken
  // before it can end. Called from a callback, Close runs on the reader itself, which cannot wait
  // for its own end, so this step is left out.
  if (!onReader) m_Thread.StopThread(0);
  m_Connecting = false;
  int rc = m_Socket.Close();
  if (rc != 0) m_nLastError = m_Socket.GetLastError();
  Jx_MutexLock guard(m_DataLock);
  // Emptied last, so that a chunk the reader added while it was stopping is dropped as well.
  m_Received.Empty();
  return rc;
}

int Jx_AsyncSocket::SendPacket(const Jx_Buffer& data) {
  Jx_MutexLock guard(m_SendLock);
  // An empty buffer sends nothing but still tells whether there is a socket: 0, or -1 with
  // JX_WSAENOTSOCK.
  if (data.GetLength() == 0) return m_Socket.IsValid() ? 0 : (m_nLastError = JX_WSAENOTSOCK, -1);
  if (m_Socket.SendPacket(data) < 0) {
    m_nLastError = m_Socket.GetLastError();
    return -1;
  }
  return 0;
}

// The loop tests again after each wake, since m_DataCond is also notified when bytes are taken
// out. The deadline is fixed once, so such wakes do not lengthen the wait.
void Jx_AsyncSocket::WaitForData(Jx_MutexLock& lock, int waitMs) {
  if (waitMs <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (m_Received.GetLength() == 0 && !m_Ended) {
    if (!lock.WaitUntil(m_DataCond, deadline)) return;
  }
}

// REQUIRES: 0 <= take <= consume <= received length.
int Jx_AsyncSocket::TakeFront(Jx_Buffer& out, int take, int consume) {
  // Copied out before m_Received changes. take and consume differ when a line end is dropped: for
  // "ab\r\n" they are 2 and 4.
  out.SetData(m_Received.GetData(), take);
  int rest = m_Received.GetLength() - consume;
  if (rest > 0) {
    Jx_Buffer remaining(m_Received.GetData() + consume, rest);
    m_Received = std::move(remaining);
  } else {
    m_Received.Empty();
  }
  // Wakes a reader that paused at kMaxReceived.
  m_DataCond.notify_all();
  return consume;
}

int Jx_AsyncSocket::RecvData(Jx_Buffer& out, int size, int option) {
  Jx_MutexLock lock(m_DataLock);
  WaitForData(lock, option);
  int have = m_Received.GetLength();
  if (have == 0) {
    out.Empty();
    if (m_Ended && !m_Connecting) {
      // An error recorded earlier is kept; only a zero is filled in.
      if (m_nLastError == 0) m_nLastError = m_Socket.IsValid() ? JX_WSAEDISCON : 10057;
      return -1;
    }
    return 0;
  }
  int take = size > 0 && size < have ? size : have;
  return TakeFront(out, take, take);
}

int Jx_AsyncSocket::RecvLine(Jx_Buffer& out, int size, int option) {
  Jx_MutexLock lock(m_DataLock);
  const int64_t end = option > 0 ? option : 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(end);
  for (;;) {
    const bool ended = m_Ended && !m_Connecting;
    int length = 0;
    // Cuts from the start of the buffer again after each wake. The end is acted on only after this
    // cut, so leftover bytes are delivered as lines before -1 is returned.
    const int consume = FindLine(m_Received.GetData(), m_Received.GetLength(), size, ended, length);
    if (consume > 0) return TakeFront(out, length, consume);
    if (ended) {
      out.Empty();
      if (m_nLastError == 0) m_nLastError = m_Socket.IsValid() ? JX_WSAEDISCON : 10057;
      return -1;
    }
    if (option <= 0 || !lock.WaitUntil(m_DataCond, deadline)) {
      out.Empty();
      return 0;
    }
  }
}

// The result counts the line end and length does not, so an empty line "\n" gives 1 with length 0
// and stays distinct from 0, no line yet.
int Jx_AsyncSocket::FindLine(const uint8_t* data, int have, int size, bool ended, int& length) {
  const void* nl = have > 0 ? std::memchr(data, '\n', static_cast<size_t>(have)) : nullptr;
  int take = 0;
  if (nl) {
    const int at = static_cast<int>(static_cast<const uint8_t*>(nl) - data);
    if (size <= 0 || at <= size) {
      length = at > 0 && data[at - 1] == '\r' ? at - 1 : at;
      return at + 1;
    }
    // The line end lies beyond size, so only a piece is cut. With size 4, "abcdef\n" gives "abcd"
    // (4 taken), then "ef" (3 taken).
    take = size;
  } else if (size > 0 && have >= size) {
    take = size;
  } else if (ended) {
    take = have;
  }
  length = take;
  return take;
}

int Jx_AsyncSocket::IsOpen() const {
  if (m_Connecting) return 1;
  Jx_MutexLock guard(m_DataLock);
  return m_Socket.IsValid() && !m_Ended ? 1 : 0;
}

int Jx_AsyncSocket::GetReceivedSize() const {
  Jx_MutexLock guard(m_DataLock);
  return m_Received.GetLength();
}
