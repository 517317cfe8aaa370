#include "port/jx_port_wsconn.h"

#include "port/jx_port_curl.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

uint32_t MapConnectError(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return 0;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return JX_ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return JX_ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return JX_ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return JX_ERROR_WINHTTP_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return JX_ERROR_WINHTTP_SECURE_FAILURE;
    default: return JX_ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

}  // namespace

JxPortWsConnection::JxPortWsConnection() {
  if (pipe2(m_nWake, O_CLOEXEC | O_NONBLOCK) != 0) m_nWake[0] = m_nWake[1] = -1;
}

JxPortWsConnection::~JxPortWsConnection() {
  Close();
  for (int fd : m_nWake)
    if (fd >= 0) ::close(fd);
}

void JxPortWsConnection::SetProxy(JxPortHttpProxyMode mode, const std::string& server, const std::string& bypass) {
  m_bOwnProxy = true;
  m_ProxyMode = mode;
  m_strProxy = server;
  m_strBypass = JxPortHttpCurlBypassList(bypass);
}

uint32_t JxPortWsConnection::Connect(const std::string& url, const JxPortHttpSession::Settings& settings,
                                     int timeoutMs) {
  Close();
  m_nProxyRefusal = 0;
  if (!JxPortCurl()) return JX_ERROR_WINHTTP_INTERNAL_ERROR;
  JxPortHttpSession::Settings s = settings;
  if (m_bOwnProxy) {
    s.proxyMode = m_ProxyMode;
    s.proxy = m_strProxy;
    s.bypass = m_strBypass;
  }
  const std::vector<std::string> proxies =
      s.proxyMode == JxPortHttpProxyMode::kNamed ? JxPortHttpProxyEntries(s.proxy) : std::vector<std::string>();
  for (size_t i = 0;; ++i) {
    const std::string proxy = i < proxies.size() && proxies[i] != "direct://" ? proxies[i] : std::string();
    CURL* c = JxPortCurl()->easy_init();
    if (!c) return JX_ERROR_WINHTTP_INTERNAL_ERROR;
    JxPortCurl()->easy_setopt(c, CURLOPT_URL, url.c_str());
    JxPortCurl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    JxPortCurl()->easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    JxPortCurl()->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (timeoutMs > 0) JxPortCurl()->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // A live connection may be quiet for long: the socket's keep-alive
    // probes it after 15 s without traffic, every 5 s, so that a peer that
    // vanished without a word (a machine gone, a forgotten route) fails
    // the connection within about a minute with the system's count of
    // probes, instead of leaving it open for hours.
    JxPortCurl()->easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    JxPortCurl()->easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 15L);
    JxPortCurl()->easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 5L);
    if (s.tls12) JxPortCurl()->easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!proxy.empty()) {
      // Through a proxy the connection is a CONNECT tunnel, whatever the scheme.
      JxPortCurl()->easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
      JxPortCurl()->easy_setopt(c, CURLOPT_NOPROXY, s.bypass.c_str());
      JxPortCurl()->easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else {
      JxPortCurl()->easy_setopt(c, CURLOPT_PROXY, "");
    }
    JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
      JxPortCurl()->easy_setopt(c, CURLOPT_CAINFO, file);
    if (const char* dir = getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
      JxPortCurl()->easy_setopt(c, CURLOPT_CAPATH, dir);
    const CURLcode rc = JxPortCurl()->easy_perform(c);
    if (rc == CURLE_OK) {
      Jx_MutexLock hold(m_Lock);
      m_pCurl = c;
      return 0;
    }
    // A proxy that answered CONNECT with a refusal was reached: its answer
    // is final, the next proxy is not asked.
    long tunnel = 0;
    const bool refused = !proxy.empty() &&
                         JxPortCurl()->easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK &&
                         tunnel >= 300 && tunnel <= 599;
    JxPortCurl()->easy_cleanup(c);
    if (refused) {
      m_nProxyRefusal = static_cast<uint32_t>(tunnel);
      return JX_ERROR_WINHTTP_CONNECTION_ERROR;
    }
    // A proxy that cannot be reached: the next one of the list.
    const bool unreachable = rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY ||
                             (rc == CURLE_COULDNT_CONNECT && !proxy.empty());
    if (!unreachable || i + 1 >= proxies.size()) return MapConnectError(rc);
  }
}

int JxPortWsConnection::Socket() const {
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (!m_pCurl || JxPortCurl()->easy_getinfo(static_cast<CURL*>(m_pCurl), CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK) return -1;
  return fd == CURL_SOCKET_BAD ? -1 : static_cast<int>(fd);
}

int JxPortWsConnection::EnterWait(void** handle) {
  *handle = m_pCurl;
  const int fd = Socket();
  if (fd >= 0) ++m_nUsers;
  return fd;
}

bool JxPortWsConnection::LeaveWait(void* handle) {
  if (--m_nUsers == 0) {
    for (void* retired : m_Retired) JxPortCurl()->easy_cleanup(static_cast<CURL*>(retired));
    m_Retired.clear();
  }
  // Closed (and perhaps connected anew) while this call waited.
  return m_pCurl == handle;
}

bool JxPortWsConnection::Send(const void* data, size_t length, int timeoutMs) {
  const auto* p = static_cast<const char*>(data);
  Jx_MutexLock hold(m_Lock);
  while (length > 0) {
    if (!m_pCurl) return false;
    size_t sent = 0;
    const CURLcode rc = JxPortCurl()->easy_send(static_cast<CURL*>(m_pCurl), p, length, &sent);
    if (rc == CURLE_OK) {
      p += sent;
      length -= sent;
      continue;
    }
    if (rc != CURLE_AGAIN) return false;
    void* handle = nullptr;
    const int fd = EnterWait(&handle);
    if (fd < 0) return false;
    // The wait lets the reader take its turn; the descriptor stays open
    // meanwhile, as this call counts as its user.
    hold.Unlock();
    pollfd room = {fd, POLLOUT, 0};
    const int n = poll(&room, 1, timeoutMs > 0 ? timeoutMs : -1);
    hold.Lock();
    if (!LeaveWait(handle) || n <= 0) return false;
  }
  return true;
}

int JxPortWsConnection::Recv(void* buffer, size_t size, int waitMs) {
  Jx_MutexLock hold(m_Lock);
  for (;;) {
    if (!m_pCurl) return -1;
    size_t got = 0;
    const CURLcode rc = JxPortCurl()->easy_recv(static_cast<CURL*>(m_pCurl), buffer, size, &got);
    if (rc == CURLE_OK) return got > 0 ? static_cast<int>(got) : -1;
    if (rc != CURLE_AGAIN) return -1;
    void* handle = nullptr;
    const int fd = EnterWait(&handle);
    if (fd < 0) return -1;
    pollfd waits[2] = {{fd, POLLIN, 0}, {m_nWake[0], POLLIN, 0}};
    hold.Unlock();
    const int n = poll(waits, m_nWake[0] >= 0 ? 2 : 1, waitMs);
    const bool interrupted = n < 0 && errno == EINTR;
    if (n > 0 && waits[1].revents) {
      char drain[64];
      while (read(m_nWake[0], drain, sizeof drain) > 0) {
      }
    }
    hold.Lock();
    if (!LeaveWait(handle)) return -1;
    if (interrupted) continue;
    if (n <= 0) return n == 0 ? 0 : -1;
    if (waits[1].revents) return 0;
  }
}

void JxPortWsConnection::Wake() {
  if (m_nWake[1] >= 0) {
    const char one = 1;
    (void)!write(m_nWake[1], &one, 1);
  }
}

void JxPortWsConnection::Close() {
  Jx_MutexLock hold(m_Lock);
  if (!m_pCurl) return;
  if (m_nUsers == 0) {
    JxPortCurl()->easy_cleanup(static_cast<CURL*>(m_pCurl));
  } else {
    // A send or a receive waits on the descriptor: shutting it down ends
    // the wait at once, and its number is freed only when the last of them
    // has left, so that no other open can take it while they wait.
    const int fd = Socket();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    m_Retired.push_back(m_pCurl);
  }
  m_pCurl = nullptr;
}
