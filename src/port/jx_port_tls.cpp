#include "port/jx_port_tls.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "basic/jx_lock.h"


struct Jx_PortTls {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // One call on the connection at a time: the library's connection object
  // is not safe for concurrent use, and the analysis cannot see inside it.
  Jx_Mutex m_Lock;
};

namespace {

bool IsIpAddress(const char* host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

void SetTimeouts(int fd, int timeoutMs) {
  timeval tv{};
  if (timeoutMs > 0) {
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone and would end the whole process. The signal is held back on
// the calling thread for the call and a pending one is taken away, so a
// closed peer is an ordinary write failure.
class SigPipeHold {
 public:
  SigPipeHold() {
    sigemptyset(&m_Pipe);
    sigaddset(&m_Pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_Pipe, &m_Old);
  }
  ~SigPipeHold() {
    if (!m_bWasPending) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{};
        sigtimedwait(&m_Pipe, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_Old, nullptr);
  }
  SigPipeHold(const SigPipeHold&) = delete;
  SigPipeHold& operator=(const SigPipeHold&) = delete;

 private:
  sigset_t m_Pipe{}, m_Old{};
  bool m_bWasPending = false;
};

}  // namespace

int JxPortTlsConnect(int fd, const char* host, int timeoutMs, Jx_PortTls** out) {
  *out = nullptr;
  if (fd < 0 || !host) return -1;
  auto* tls = new Jx_PortTls;
  tls->ctx = SSL_CTX_new(TLS_client_method());
  if (!tls->ctx || SSL_CTX_set_default_verify_paths(tls->ctx) != 1 ||
      SSL_CTX_set_min_proto_version(tls->ctx, TLS1_2_VERSION) != 1) {
    JxPortTlsFree(tls);
    return -1;
  }
  SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_PEER, nullptr);
  tls->ssl = SSL_new(tls->ctx);
  if (!tls->ssl || SSL_set_fd(tls->ssl, fd) != 1) {
    JxPortTlsFree(tls);
    return -1;
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(tls->ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const bool named = IsIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1
                                       : (SSL_set_tlsext_host_name(tls->ssl, host) == 1 &&
                                          X509_VERIFY_PARAM_set1_host(param, host, 0) == 1);
  // Reads and writes are bounded by the same limit as the handshake.
  SetTimeouts(fd, timeoutMs);
  SigPipeHold hold;
  if (!named || SSL_connect(tls->ssl) != 1 || SSL_get_verify_result(tls->ssl) != X509_V_OK) {
    ERR_clear_error();
    JxPortTlsFree(tls);
    return -1;
  }
  *out = tls;
  return 0;
}

int JxPortTlsRead(Jx_PortTls* tls, void* data, int length) {
  if (!tls || length <= 0) return -1;
  Jx_MutexLock guard(tls->m_Lock);
  SigPipeHold hold;
  const int n = SSL_read(tls->ssl, data, length);
  if (n > 0) return n;
  const int error = SSL_get_error(tls->ssl, n);
  ERR_clear_error();
  return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

int JxPortTlsWrite(Jx_PortTls* tls, const void* data, int length) {
  if (!tls || length < 0) return -1;
  Jx_MutexLock guard(tls->m_Lock);
  SigPipeHold hold;
  int sent = 0;
  while (sent < length) {
    const int n = SSL_write(tls->ssl, static_cast<const char*>(data) + sent, length - sent);
    if (n <= 0) {
      ERR_clear_error();
      return -1;
    }
    sent += n;
  }
  return sent;
}

int JxPortTlsPending(Jx_PortTls* tls) {
  if (!tls) return 0;
  Jx_MutexLock guard(tls->m_Lock);
  return SSL_pending(tls->ssl);
}

void JxPortTlsFree(Jx_PortTls* tls) {
  if (!tls) return;
  SigPipeHold hold;
  if (tls->ssl) SSL_free(tls->ssl);
  if (tls->ctx) SSL_CTX_free(tls->ctx);
  delete tls;
}
