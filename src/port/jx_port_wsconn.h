// The raw connection under a WebSocket client: the transport connects it
// (name resolution, a proxy tunnel, TLS verified as every HTTPS request is),
// then the caller speaks the bytes of the upgrade and of the frames.
//
// Threads: Connect and Close on one thread at a time (the owner's reader);
// Send and Recv may run at once on two threads (they take turns on the
// transport); Wake from any thread.
#ifndef JX_PORT_WSCONN_H
#define JX_PORT_WSCONN_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_lock.h"
#include "port/jx_port_http.h"

class JxPortWsConnection {
 public:
  JxPortWsConnection();
  ~JxPortWsConnection();
  JxPortWsConnection(const JxPortWsConnection&) = delete;
  JxPortWsConnection& operator=(const JxPortWsConnection&) = delete;

  // An "http" or "https" address (the WebSocket address with its scheme
  // mapped), with the session's proxy and TLS settings, or the proxy given
  // by SetProxy (a list is tried in order while a proxy cannot be
  // reached). 0, or an HTTP error number. Blocks for at most `timeoutMs`
  // per attempt (0: no limit).
  uint32_t Connect(const std::string& url, const JxPortHttpSession::Settings& settings, int timeoutMs);
  // The status of a proxy's answer other than 2xx to the last Connect's
  // CONNECT (that Connect failed on it); 0 when no proxy refused.
  uint32_t ProxyRefusal() const { return m_nProxyRefusal; }
  // This connection's proxy in place of the session's, as
  // JxPortHttpRequest::SetProxy takes it.
  void SetProxy(JxPortHttpProxyMode mode, const std::string& server, const std::string& bypass);
  // Hands every byte over, waiting up to `timeoutMs` (0: no limit) for the
  // peer to make room. False when the connection failed or stayed full.
  bool Send(const void* data, size_t length, int timeoutMs);
  // Waits up to `waitMs` (-1: no limit) for bytes: their count, 0 when the
  // wait ended (time-out or Wake) with none, -1 when the connection is over.
  int Recv(void* buffer, size_t size, int waitMs);
  // Ends a Recv that waits now, or the next one, with 0.
  void Wake();
  // Drops the connection. A Send or Recv waiting on another thread ends
  // its wait and fails; the descriptor's number stays taken until it left.
  void Close();

 private:
  int Socket() const JX_REQUIRES(m_Lock);
  // A call about to wait on the descriptor with the lock left: the handle
  // it waits for and the descriptor (-1: none), counted as a user.
  int EnterWait(void** handle) JX_REQUIRES(m_Lock);
  // The wait is over: the last user frees the transports closed meanwhile.
  // False when `handle` is no longer the connection.
  bool LeaveWait(void* handle) JX_REQUIRES(m_Lock);
  mutable Jx_Mutex m_Lock;  // one transport call at a time
  void* m_pCurl JX_GUARDED_BY(m_Lock) = nullptr;
  // Sends and receives waiting on the descriptor with the lock left, and
  // the transports closed while they waited (freed when the last leaves).
  int m_nUsers JX_GUARDED_BY(m_Lock) = 0;
  std::vector<void*> m_Retired JX_GUARDED_BY(m_Lock);
  int m_nWake[2] = {-1, -1};
  uint32_t m_nProxyRefusal = 0;  // Connect's thread
  bool m_bOwnProxy = false;
  JxPortHttpProxyMode m_ProxyMode = JxPortHttpProxyMode::kNone;
  std::string m_strProxy, m_strBypass;
};

#endif  // JX_PORT_WSCONN_H
