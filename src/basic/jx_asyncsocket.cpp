#include "basic/jx_asyncsocket.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace {

// Unread data beyond this stops reading until the owner catches up, so a
// fast peer cannot fill memory.
constexpr int kMaxReceived = 16 << 20;

}  // namespace

Jx_AsyncSocket::Jx_AsyncSocket() : m_thread(u"dv-asock") {}

Jx_AsyncSocket::~Jx_AsyncSocket() {
  {
    std::lock_guard<std::recursive_mutex> guard(m_callLock);
    m_connectedProc = nullptr;
    m_dataProc = nullptr;
    m_errorProc = nullptr;
  }
  Close();
}

void Jx_AsyncSocket::SetConnectedCallProc(void* context, Jx_SocketConnectedProc proc) {
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  m_connectedContext = proc ? context : nullptr;
  m_connectedProc = proc;
}

void Jx_AsyncSocket::SetDataArrivedCallProc(void* context, Jx_SocketDataArrivedProc proc) {
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  m_dataContext = proc ? context : nullptr;
  m_dataProc = proc;
}

void Jx_AsyncSocket::SetSocketErrorCallProc(void* context, Jx_SocketErrorProc proc) {
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  m_errorContext = proc ? context : nullptr;
  m_errorProc = proc;
}

void Jx_AsyncSocket::FireConnected() {
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  if (m_connectedProc) m_connectedProc(m_connectedContext);
}

void Jx_AsyncSocket::FireDataArrived(int count) {
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  if (m_dataProc) m_dataProc(m_dataContext, count);
}

void Jx_AsyncSocket::FireError(int error) {
  m_nLastError = error;
  std::lock_guard<std::recursive_mutex> guard(m_callLock);
  if (m_errorProc) m_errorProc(m_errorContext, error);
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
  m_thread.StopThread(0);  // a reader that ended on its own is joined here
  if (timeoutMs <= 0) timeoutMs = 10000;
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_received.Empty();
    m_ended = false;
  }
  m_nLastError = 0;
  m_host = Jx_XString(host);
  m_port = port;
  m_timeoutMs = timeoutMs;
  m_connectOnThread = mode == JX_ASOCK_CONNECT_THREAD;
  if (!m_connectOnThread) {
    int rc = m_socket.Connect(host, port, JX_SOCK_NONBLOCK, timeoutMs);
    if (rc != 0) {
      m_nLastError = m_socket.GetLastError();
      return rc;
    }
  }
  m_connecting = true;
  if (m_thread.CreateThread(&Jx_AsyncSocket::ThreadProc, this) != 0) {
    m_connecting = false;
    m_socket.Close();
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
  if (m_connectOnThread) {
    int rc = m_socket.Connect(m_host.GetData(), m_port, JX_SOCK_NONBLOCK, m_timeoutMs);
    if (rc != 0) {
      m_connecting = false;
      {
        std::lock_guard<std::mutex> guard(m_dataLock);
        m_ended = true;
      }
      if (!Jx_Thread::IsCurrentStopRequested()) FireError(m_socket.GetLastError());
      return;
    }
  }
  m_connecting = false;
  FireConnected();
  char chunk[65536];
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_dataLock);
      m_dataCond.wait(lock, [this] {
        return m_received.GetLength() < kMaxReceived || Jx_Thread::IsCurrentStopRequested();
      });
    }
    if (m_socket.WaitForRead(0) <= 0) break;
    ssize_t n = ::recv(m_socket.GetHandle(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      if (n < 0) m_socket.UpdateSocketError();
      int error = n == 0 ? JX_WSAEDISCON : m_socket.GetLastError();
      {
        std::lock_guard<std::mutex> guard(m_dataLock);
        m_ended = true;
      }
      m_dataCond.notify_all();
      if (!Jx_Thread::IsCurrentStopRequested()) FireError(error);
      return;
    }
    int total;
    {
      std::lock_guard<std::mutex> guard(m_dataLock);
      m_received.Append(chunk, static_cast<int>(n));
      total = m_received.GetLength();
    }
    m_dataCond.notify_all();
    FireDataArrived(total);
  }
  // The wait failed: a stop (Close) or a broken socket.
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_ended = true;
  }
  m_dataCond.notify_all();
  if (!Jx_Thread::IsCurrentStopRequested()) FireError(m_socket.GetLastError());
}

int Jx_AsyncSocket::Close() {
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_ended = true;
  }
  m_dataCond.notify_all();
  // The stop wakes the thread in any socket wait; the reader may also sit in
  // the buffer-full wait, whose predicate reads the stop flag: taking the
  // lock after the request and then notifying cannot miss it.
  const bool onReader = Jx_Thread::GetCurrent() == &m_thread;
  m_thread.StopThread(onReader ? 0 : 1);
  { std::lock_guard<std::mutex> guard(m_dataLock); }
  m_dataCond.notify_all();
  if (!onReader) m_thread.StopThread(0);
  m_connecting = false;
  int rc = m_socket.Close();
  if (rc != 0) m_nLastError = m_socket.GetLastError();
  std::lock_guard<std::mutex> guard(m_dataLock);
  m_received.Empty();
  return rc;
}

int Jx_AsyncSocket::SendPacket(const Jx_Buffer& data) {
  std::lock_guard<std::mutex> guard(m_sendLock);
  if (data.GetLength() == 0) return m_socket.IsValid() ? 0 : (m_nLastError = JX_WSAENOTSOCK, -1);
  if (m_socket.SendPacket(data) < 0) {
    m_nLastError = m_socket.GetLastError();
    return -1;
  }
  return 0;
}

void Jx_AsyncSocket::WaitForData(std::unique_lock<std::mutex>& lock, int waitMs) {
  if (waitMs <= 0 || m_received.GetLength() > 0 || m_ended) return;
  m_dataCond.wait_for(lock, std::chrono::milliseconds(waitMs),
                      [this] { return m_received.GetLength() > 0 || m_ended; });
}

// REQUIRES: m_dataLock held; 0 <= take <= consume <= received length.
int Jx_AsyncSocket::TakeFront(Jx_Buffer& out, int take, int consume) {
  out.SetData(m_received.GetData(), take);
  int rest = m_received.GetLength() - consume;
  if (rest > 0) {
    Jx_Buffer remaining(m_received.GetData() + consume, rest);
    m_received = std::move(remaining);
  } else {
    m_received.Empty();
  }
  m_dataCond.notify_all();
  return consume;
}

int Jx_AsyncSocket::RecvData(Jx_Buffer& out, int size, int option) {
  std::unique_lock<std::mutex> lock(m_dataLock);
  WaitForData(lock, option);
  int have = m_received.GetLength();
  if (have == 0) {
    out.Empty();
    if (m_ended && !m_connecting) {
      if (m_nLastError == 0) m_nLastError = m_socket.IsValid() ? JX_WSAEDISCON : 10057;
      return -1;
    }
    return 0;
  }
  int take = size > 0 && size < have ? size : have;
  return TakeFront(out, take, take);
}

int Jx_AsyncSocket::RecvLine(Jx_Buffer& out, int size, int option) {
  std::unique_lock<std::mutex> lock(m_dataLock);
  const int64_t end = option > 0 ? option : 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(end);
  for (;;) {
    const bool ended = m_ended && !m_connecting;
    int length = 0;
    const int consume = FindLine(m_received.GetData(), m_received.GetLength(), size, ended, length);
    if (consume > 0) return TakeFront(out, length, consume);
    if (ended) {
      out.Empty();
      if (m_nLastError == 0) m_nLastError = m_socket.IsValid() ? JX_WSAEDISCON : 10057;
      return -1;
    }
    if (option <= 0 || m_dataCond.wait_until(lock, deadline) == std::cv_status::timeout) {
      out.Empty();
      return 0;
    }
  }
}

int Jx_AsyncSocket::FindLine(const uint8_t* data, int have, int size, bool ended, int& length) {
  const void* nl = have > 0 ? std::memchr(data, '\n', static_cast<size_t>(have)) : nullptr;
  int take = 0;
  if (nl) {
    const int at = static_cast<int>(static_cast<const uint8_t*>(nl) - data);
    if (size <= 0 || at <= size) {
      length = at > 0 && data[at - 1] == '\r' ? at - 1 : at;
      return at + 1;
    }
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
  if (m_connecting) return 1;
  std::lock_guard<std::mutex> guard(m_dataLock);
  return m_socket.IsValid() && !m_ended ? 1 : 0;
}

int Jx_AsyncSocket::GetReceivedSize() const {
  std::lock_guard<std::mutex> guard(m_dataLock);
  return m_received.GetLength();
}
