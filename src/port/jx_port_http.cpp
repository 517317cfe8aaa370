// HTTP sessions and requests over libcurl, with OpenSSL for
// the certificate check.
#include "port/jx_port_http.h"

#include "port/jx_port_curl.h"
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

#include "basic/jx_ascii.h"
#include "port/jx_port_error.h"

namespace {

constexpr size_t kMaxHeaderBytes = 256 * 1024;

// A request's transfer state and what the certificate check learnt on its
// connection. Every request gets an easy handle of its own: the library's
// versions before 8.1 keep a pointer to the previous answer's last header in
// a reused handle, and an answer whose first header line is a continuation
// line is then appended to that freed header (memory written after it was
// freed, whatever the server sends). The connections, the resolver's cache
// and the TLS sessions live in the session's shared transfers (Hub below);
// a request that cannot go there keeps them in a multi and share handle of
// its transport, which the session's pool keeps between requests.
struct Transport {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  JxPortHttpRequest* current = nullptr;
  const JxPortHttpCertHook* hook = nullptr;
  std::string host;
  std::vector<std::string> chain;
  bool acceptedByHook = false;
  uint32_t hookError = 0;
  std::string problem;  // the words for hookError
  bool lastByHook = false;  // the open connection was let through by a hook
};

// The transfers of a session's requests in one multi handle, so that an
// HTTP/2 connection carries them side by side, a request waits for a
// connection being made to its server instead of opening another, and
// the TLS sessions of every connection are at hand for the next one. The
// multi handle is driven by one thread at a time: a request whose transfer
// is under way while nobody drives takes over, until its own has ended;
// the callbacks of every transfer (data, headers, the certificate check)
// run on the driving thread while their own requests wait.
struct Hub {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  bool driving = false;
  std::vector<CURL*> adding;
  std::map<CURL*, CURLcode> done;
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];

  static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* arg) {
    static_cast<Hub*>(arg)->shareLocks[data].lock();
  }
  static void UnlockShare(CURL*, curl_lock_data data, void* arg) { static_cast<Hub*>(arg)->shareLocks[data].unlock(); }

  // Runs `easy` to its end; its result.
  CURLcode Run(CURL* easy);
};

struct MessageRow {
  uint32_t code;
  const char* text;
};
const MessageRow kMessages[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The operation timed out"},
    {12004, "An internal error occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL does not use a recognized protocol"},
    {12007, "The server name or address could not be resolved"},
    {12015, "The login attempt failed"},
    {12017, "The operation was canceled"},
    {12019, "The handle is in the wrong state for the requested operation"},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12037, "The date in the certificate is invalid or has expired"},
    {12038, "The host name in the certificate is invalid or does not match"},
    {12045, "The certificate authority is invalid or incorrect"},
    {12150, "The requested header could not be located"},
    {12152, "The server returned an invalid or unrecognized response"},
    {12156, "The redirection failed because either the scheme changed or all attempts made to redirect failed"},
    {12175, "A security error occurred"},
    {12182, "The size of the headers exceeded the limit"},
    {12183, "The server response was too large"},
    {87, "The parameter is incorrect."},
};

// The reason of a chain that failed for something other than an untrusted
// top: dates, host name, or anything else (a signature that does not hold,
// a signer that may not sign, ...).
uint32_t SecureErrorFromVerify(long verify) {
  switch (verify) {
    case X509_V_OK:
      return JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
    default:
      return JX_ERROR_WINHTTP_SECURE_FAILURE;
  }
}

std::string Der(X509* cert) {
  unsigned char* out = nullptr;
  int n = i2d_X509(cert, &out);
  std::string der;
  if (n > 0) der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return der;
}

// "2026-12-17 10:12 UTC", or "an unreadable date".
std::string DateText(const ASN1_TIME* when) {
  struct tm t = {};
  if (when == nullptr || ASN1_TIME_to_tm(when, &t) != 1) return "an unreadable date";
  char text[40];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &t);
  return text;
}

// The names a certificate is for: its DNS and address entries, else its
// common name; a long list is cut short.
std::string NamesOf(X509* cert) {
  std::vector<std::string> names;
  if (auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr))) {
    for (int i = 0; i < sk_GENERAL_NAME_num(alt); ++i) {
      const GENERAL_NAME* n = sk_GENERAL_NAME_value(alt, i);
      if (n->type == GEN_DNS) {
        names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                           static_cast<size_t>(ASN1_STRING_length(n->d.dNSName)));
      } else if (n->type == GEN_IPADD) {
        const int len = ASN1_STRING_length(n->d.iPAddress);
        const unsigned char* b = ASN1_STRING_get0_data(n->d.iPAddress);
        char text[64] = "";
        if (len == 4) snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        if (len == 16) inet_ntop(AF_INET6, b, text, sizeof text);
        if (*text != '\0') names.emplace_back(text);
      }
    }
    GENERAL_NAMES_free(alt);
  }
  if (names.empty()) {
    char cn[256] = "";
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn) > 0) names.emplace_back(cn);
  }
  std::string text;
  for (size_t i = 0; i < names.size() && i < 5; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 5) text += ", ...";
  return text.empty() ? "no name" : text;
}

// What is wrong with a chain, in words a user or an administrator can act
// on: the name it is for, or the date it expired.
std::string ProblemWords(long verify, X509* failing, X509* leaf, const std::string& host) {
  switch (verify) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "the server's certificate is for " + NamesOf(leaf) + ", not for " + host;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return std::string(failing == leaf ? "the server's certificate" : "a certificate of the server's chain") +
             " expired on " + DateText(X509_get0_notAfter(failing));
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return std::string(failing == leaf ? "the server's certificate" : "a certificate of the server's chain") +
             " is valid only from " + DateText(X509_get0_notBefore(failing));
    default:
      return std::string("the server's certificate chain does not hold (") + X509_verify_cert_error_string(verify) +
             ")";
  }
}

// Verifies the chain of `ctx` once more with `top` as its only trust
// anchor, with the same rules (purpose, dates, host): every signature from
// the leaf up to `top` must hold. X509_V_OK, or the error and its words.
long VerifyUnder(X509_STORE_CTX* ctx, X509* top, const std::string& host, std::string* problem) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* again = X509_STORE_CTX_new();
  long error = X509_V_ERR_UNSPECIFIED;
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (store != nullptr && again != nullptr && X509_STORE_add_cert(store, top) == 1 &&
      X509_STORE_CTX_init(again, store, leaf, X509_STORE_CTX_get0_untrusted(ctx)) == 1) {
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(again);
    X509_VERIFY_PARAM_set1(param, X509_STORE_CTX_get0_param(ctx));
    // A top whose own issuer was not sent is the anchor itself.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    error = X509_verify_cert(again) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(again);
    if (error != X509_V_OK) {
      X509* failing = X509_STORE_CTX_get_current_cert(again);
      *problem = ProblemWords(error, failing != nullptr ? failing : leaf, leaf, host);
    }
  }
  X509_STORE_CTX_free(again);
  X509_STORE_free(store);
  return error;
}

// The host the chain must name: an address is matched against the
// certificate's address entries, a name against its names.
void CheckHostToo(X509_STORE_CTX* ctx, const std::string& host) {
  if (host.empty()) return;
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, bare.c_str()) != 1) X509_VERIFY_PARAM_set1_host(param, bare.c_str(), 0);
}

// Runs during the handshake: the trusted certificates first, then the hook.
// The host name is checked here too, so that a certificate for another
// name is known, and said, before anything of the request is sent. A chain
// the trusted certificates refuse is judged by the chain OpenSSL built from
// the leaf, following names and keys: its top is the only certificate the
// hook may trust (never merely the last one the server sent, which anyone
// can copy), and it may lift only the top's missing trust. The chain must
// verify with the top as anchor; every other error (dates, host name, a
// signature) stands whatever the hook says.
int VerifyChain(X509_STORE_CTX* ctx, void* arg) {
  auto* t = static_cast<Transport*>(arg);
  t->chain.clear();
  t->problem.clear();
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (leaf != nullptr) t->chain.push_back(Der(leaf));
  if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(sent); ++i) {
      X509* c = sk_X509_value(sent, i);
      if (c != leaf) t->chain.push_back(Der(c));
    }
  }
  CheckHostToo(ctx, t->host);
  if (X509_verify_cert(ctx) == 1) return 1;
  X509* top = leaf;
  std::vector<std::string> built;
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx); chain != nullptr && sk_X509_num(chain) > 0) {
    for (int i = 0; i < sk_X509_num(chain); ++i) built.push_back(Der(sk_X509_value(chain, i)));
    top = sk_X509_value(chain, sk_X509_num(chain) - 1);
  } else if (leaf != nullptr) {
    built.push_back(Der(leaf));
  }
  std::string problem;
  const long under = top != nullptr ? VerifyUnder(ctx, top, t->host, &problem) : X509_V_ERR_UNSPECIFIED;
  const uint32_t error = under == X509_V_OK ? JX_ERROR_WINHTTP_SECURE_INVALID_CA : SecureErrorFromVerify(under);
  t->hookError = error;
  t->problem = problem;
  if (t->hook != nullptr && *t->hook) {
    JxPortHttpPeerCheck check{t->host, built, error, problem};
    if ((*t->hook)(check) && error == JX_ERROR_WINHTTP_SECURE_INVALID_CA) {
      t->acceptedByHook = true;
      X509_STORE_CTX_set_error(ctx, X509_V_OK);
      return 1;
    }
  }
  return 0;
}

CURLcode SslContext(CURL*, void* sslctx, void* arg) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslctx), VerifyChain, arg);
  return CURLE_OK;
}

bool HostOf(const std::string& url, std::string* scheme, std::string* host) {
  const Jx_PortCurl* curl = JxPortCurl();
  if (!curl) return false;
  CURLU* u = curl->url();
  bool ok = curl->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok && curl->url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    *scheme = part;
    curl->free(part);
    part = nullptr;
  } else {
    ok = false;
  }
  if (ok && curl->url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    *host = part;
    curl->free(part);
  } else {
    ok = false;
  }
  curl->url_cleanup(u);
  return ok;
}

}  // namespace

std::vector<std::string> JxPortHttpProxyEntries(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const size_t b = list.find_first_not_of(" \t", start);
    if (b < end) entries.push_back(list.substr(b, list.find_last_not_of(" \t", end - 1) - b + 1));
    start = end + 1;
  }
  return entries;
}

// libcurl reads the bypass list separated by commas, and knows host names,
// domains (a leading '.'), addresses with a prefix length and a lone "*".
// The desktop writes a domain as "*.corp.test"; any other wildcard would be
// read as part of a name, so such an entry is left out.
std::string JxPortHttpCurlBypassList(const std::string& bypass) {
  std::string list;
  size_t start = 0;
  while (start <= bypass.size()) {
    size_t end = bypass.find_first_of(";, \t", start);
    if (end == std::string::npos) end = bypass.size();
    std::string entry = bypass.substr(start, end - start);
    start = end + 1;
    if (entry.size() > 2 && entry[0] == '*' && entry[1] == '.') entry.erase(0, 1);
    if (entry.empty() || (entry != "*" && entry.find('*') != std::string::npos)) continue;
    if (!list.empty()) list.push_back(',');
    list += entry;
  }
  return list;
}

namespace {

void FreeTransport(Transport* t) {
  const Jx_PortCurl* curl = JxPortCurl();
  if (t->easy != nullptr) curl->easy_cleanup(t->easy);
  // The multi handle closes the connections it keeps; the share goes last,
  // when no handle uses it.
  if (t->multi != nullptr) curl->multi_cleanup(t->multi);
  if (t->share != nullptr) curl->share_cleanup(t->share);
  delete t;
}

// Runs the transport's easy handle to its end through its own multi
// handle, as curl_easy_perform does through a multi handle of its own.
CURLcode PerformAlone(Transport* t) {
  const Jx_PortCurl* curl = JxPortCurl();
  if (curl->multi_add_handle(t->multi, t->easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl->multi_perform(t->multi, &running);
    if (mc == CURLM_OK && running > 0) mc = curl->multi_poll(t->multi, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) {
      rc = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
      break;
    }
    if (running == 0) {
      rc = CURLE_GOT_NOTHING;  // unless the handle's end is read below
      int left = 0;
      while (CURLMsg* m = curl->multi_info_read(t->multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == t->easy) rc = m->data.result;
      }
      break;
    }
  }
  curl->multi_remove_handle(t->multi, t->easy);
  return rc;
}

CURLcode Hub::Run(CURL* easy) {
  const Jx_PortCurl* curl = JxPortCurl();
  std::unique_lock<std::mutex> hold(lock);
  adding.push_back(easy);
  if (driving) curl->multi_wakeup(multi);
  for (;;) {
    if (auto end = done.find(easy); end != done.end()) {
      const CURLcode rc = end->second;
      done.erase(end);
      return rc;
    }
    if (!driving) break;
    changed.wait(hold);
  }
  driving = true;
  CURLcode mine = CURLE_GOT_NOTHING;
  for (;;) {
    std::vector<CURL*> add;
    add.swap(adding);
    hold.unlock();
    std::vector<std::pair<CURL*, CURLcode>> ended;
    for (CURL* e : add)
      if (curl->multi_add_handle(multi, e) != CURLM_OK) ended.emplace_back(e, CURLE_OUT_OF_MEMORY);
    int running = 0;
    const CURLMcode mc = curl->multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl->multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* e = m->easy_handle;
      const CURLcode rc = m->data.result;  // read before the handle goes
      curl->multi_remove_handle(multi, e);
      ended.emplace_back(e, rc);
    }
    hold.lock();
    for (const auto& [e, rc] : ended) done[e] = rc;
    if (!ended.empty()) changed.notify_all();
    if (auto end = done.find(easy); end != done.end()) {
      mine = end->second;
      done.erase(end);
      break;
    }
    if (mc != CURLM_OK || running == 0) {
      // The multi handle failed, or holds nothing that could still end this
      // transfer: it ends here, and the next driver finds its own.
      curl->multi_remove_handle(multi, easy);
      mine = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY
                                       : mc != CURLM_OK ? CURLE_BAD_FUNCTION_ARGUMENT : CURLE_GOT_NOTHING;
      break;
    }
    if (!adding.empty()) continue;
    hold.unlock();
    curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    hold.lock();
  }
  driving = false;
  changed.notify_all();
  return mine;
}

void FreeHub(Hub* hub) {
  const Jx_PortCurl* curl = JxPortCurl();
  if (hub->multi != nullptr) curl->multi_cleanup(hub->multi);
  if (hub->share != nullptr) curl->share_cleanup(hub->share);
  delete hub;
}

Hub* MakeHub() {
  const Jx_PortCurl* curl = JxPortCurl();
  if (!curl) return nullptr;
  auto* hub = new Hub;
  hub->multi = curl->multi_init();
  hub->share = curl->share_init();
  if (hub->multi == nullptr || hub->share == nullptr ||
      curl->share_setopt(hub->share, CURLSHOPT_LOCKFUNC, &Hub::LockShare) != CURLSHE_OK ||
      curl->share_setopt(hub->share, CURLSHOPT_UNLOCKFUNC, &Hub::UnlockShare) != CURLSHE_OK ||
      curl->share_setopt(hub->share, CURLSHOPT_USERDATA, hub) != CURLSHE_OK ||
      curl->share_setopt(hub->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl->share_setopt(hub->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
    FreeHub(hub);
    return nullptr;
  }
  // HTTP/2 carries the transfers to one server on one connection.
  curl->multi_setopt(hub->multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  return hub;
}

}  // namespace

struct JxPortHttpRequest::Impl {
  static size_t Write(char* data, size_t size, size_t count, void* arg) {
    auto* r = static_cast<JxPortHttpRequest*>(arg);
    size_t n = size * count;
    if (r->m_MaxBody != 0 && r->m_Body.size() + n > r->m_MaxBody) {
      r->m_TooLarge = true;
      return 0;
    }
    r->m_Body.append(data, n);
    return n;
  }
  static size_t Header(char* data, size_t size, size_t count, void* arg) {
    auto* r = static_cast<JxPortHttpRequest*>(arg);
    size_t n = size * count;
    // Each answer (interim, redirect, final) starts anew with its status line.
    if (n >= 5 && strncasecmp(data, "HTTP/", 5) == 0) {
      r->m_RawHeaders.clear();
      // An HTTP/1.x connection asked to close is used no more, whatever the
      // server answers; an HTTP/2 one has no such request (see SendHop).
      if (r->m_CloseIfHttp1 && n >= 7 && strncmp(data + 5, "1.", 2) == 0)
        JxPortCurl()->easy_setopt(static_cast<Transport*>(r->m_Transport)->easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (r->m_RawHeaders.size() + n > kMaxHeaderBytes) {
      r->m_HeaderBad = true;
      return 0;
    }
    r->m_RawHeaders.append(data, n);
    return n;
  }
  static size_t ReadBody(char* buffer, size_t size, size_t count, void* arg) {
    auto* r = static_cast<JxPortHttpRequest*>(arg);
    const int64_t n = r->m_Source->Read(buffer, size * count);
    if (n < 0) {
      r->m_SourceFailed = true;
      return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
  }
  static int SeekBody(void* arg, curl_off_t offset, int origin) {
    auto* r = static_cast<JxPortHttpRequest*>(arg);
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    if (r->m_Source->Rewind()) return CURL_SEEKFUNC_OK;
    r->m_SourceFailed = true;
    return CURL_SEEKFUNC_FAIL;
  }
  static int Progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<JxPortHttpRequest*>(arg);
    return r->m_Cancelled.load() ? 1 : 0;
  }

  // ---- the steps of Send

  // A fresh handle (see Transport), made before the old one goes so that a
  // failure leaves the transport whole. False when none could be made.
  static bool RenewHandle(Transport* t, const JxPortHttpSession::Settings& s, Hub* hub) {
    CURL* fresh = JxPortCurl()->easy_init();
    if (fresh == nullptr) return false;
    if (t->easy != nullptr) JxPortCurl()->easy_cleanup(t->easy);
    t->easy = fresh;
    JxPortCurl()->easy_setopt(fresh, CURLOPT_SHARE, hub != nullptr ? hub->share : t->share);
    if (hub != nullptr) {
      // The session's cache keeps as many connections as its pool of
      // transports kept before they shared one.
      JxPortCurl()->multi_setopt(hub->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(s.maxConns > 0 ? s.maxConns : 8));
      return true;
    }
    // The cache keeps as many connections as the settings allow; five when
    // they say nothing, as a lone easy handle keeps.
    JxPortCurl()->multi_setopt(t->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(s.maxConns > 0 ? s.maxConns : 5));
    return true;
  }

  // Whether the request's transfers go with the session's others (Hub).
  // A streamed body is read on the thread that sends it. A request that
  // checks a TLS peer without a hook must not meet a connection or a TLS
  // session that a hook let through: every hook of a session's requests
  // judges alike (the session's user answers), a request without one
  // would not.
  static bool SharesTransfers(const JxPortHttpRequest* r) {
    if (r->m_Source != nullptr) return false;
    return r->m_CheckOff || r->m_Hook || strncasecmp(r->m_Url.c_str(), "http://", 7) == 0;
  }

  // The answer of an earlier send is forgotten, and the transport's
  // certificate check reports to this request.
  static void StartAnswer(JxPortHttpRequest* r, Transport* t) {
    r->m_Body.clear();
    r->m_RawHeaders.clear();
    r->m_Chain.clear();
    r->m_PeerProblem.clear();
    r->m_TooLarge = r->m_HeaderBad = r->m_AcceptedByHook = r->m_SourceFailed = r->m_ProxyRefused = false;
    t->current = r;
    t->hook = &r->m_Hook;
    t->host = r->m_Host;
    t->acceptedByHook = false;
    t->hookError = 0;
    t->problem.clear();
  }

  // The address, the protocols and the callbacks. Redirects are followed
  // by Send, one hop at a time.
  static void SetTransferOptions(JxPortHttpRequest* r, CURL* c, const JxPortHttpSession::Settings& s) {
    JxPortCurl()->easy_setopt(c, CURLOPT_URL, r->m_Url.c_str());
    JxPortCurl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    JxPortCurl()->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    JxPortCurl()->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    JxPortCurl()->easy_setopt(c, CURLOPT_USERAGENT, s.userAgent.c_str());
    JxPortCurl()->easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    JxPortCurl()->easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    JxPortCurl()->easy_setopt(c, CURLOPT_WRITEDATA, r);
    JxPortCurl()->easy_setopt(c, CURLOPT_HEADERFUNCTION, &Header);
    JxPortCurl()->easy_setopt(c, CURLOPT_HEADERDATA, r);
    JxPortCurl()->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    JxPortCurl()->easy_setopt(c, CURLOPT_XFERINFODATA, r);
    JxPortCurl()->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  // `to`: the resolve, connect, send and receive time-outs in milliseconds.
  static void SetTimeoutOptions(CURL* c, const int (&to)[4]) {
    int connectMs = to[1] > 0 && to[0] > 0 ? to[0] + to[1] : (to[0] > 0 ? 0 : to[1]);
    if (connectMs > 0) JxPortCurl()->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    // A send or receive time-out is the longest the peer may stay silent,
    // and also the longest the whole transfer may take: a server that sends a
    // byte now and then would otherwise hold the request for ever.
    int idleMs = std::max(to[2], to[3]);
    if (idleMs > 0) {
      JxPortCurl()->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      JxPortCurl()->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((idleMs + 999) / 1000));
      JxPortCurl()->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(idleMs));
    }
  }

  // The TLS version and one proxy of the settings' list ("" or "direct://"
  // for none).
  static void SetConnectionOptions(CURL* c, const JxPortHttpSession::Settings& s, const std::string& proxy) {
    if (s.tls12) JxPortCurl()->easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (s.proxyMode == JxPortHttpProxyMode::kNamed && !proxy.empty() && proxy != "direct://") {
      JxPortCurl()->easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
      JxPortCurl()->easy_setopt(c, CURLOPT_NOPROXY, s.bypass.c_str());
    } else {
      // The environment's proxy variables are read by the proxy finder, not here.
      JxPortCurl()->easy_setopt(c, CURLOPT_PROXY, "");
    }
  }

  static void SetCertificateOptions(const JxPortHttpRequest* r, CURL* c, Transport* t, bool shared) {
    if (r->m_CheckOff) {
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
      if (const char* file = getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        JxPortCurl()->easy_setopt(c, CURLOPT_CAINFO, file);
      }
      if (const char* dir = getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
        JxPortCurl()->easy_setopt(c, CURLOPT_CAPATH, dir);
      }
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &SslContext);
      JxPortCurl()->easy_setopt(c, CURLOPT_SSL_CTX_DATA, t);
    }
    // A connection that a hook let through is not handed to another request
    // of a transport of its own, whose hook may decide otherwise.
    if (t->lastByHook && !shared) JxPortCurl()->easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  }

  // The request's header lines; null when there are none. The caller frees
  // the list after the transfer.
  static curl_slist* HeaderList(const JxPortHttpRequest* r) {
    curl_slist* list = nullptr;
    for (const std::string& h : r->m_Headers) list = JxPortCurl()->slist_append(list, h.c_str());
    if (r->m_CookieSource) {
      const std::string cookie = r->m_CookieSource(r->m_Url);
      if (!cookie.empty()) list = JxPortCurl()->slist_append(list, ("Cookie: " + cookie).c_str());
    }
    // A streamed body goes out at once: no interim answer is awaited.
    if (r->m_Source != nullptr) list = JxPortCurl()->slist_append(list, "Expect:");
    return list;
  }

  // Whether the request asks the server to close the connection after its
  // answer ("Connection: Close"): the connection is then not used again,
  // whether or not the server says so in its answer.
  static bool AsksToClose(const JxPortHttpRequest* r) {
    for (const std::string& h : r->m_Headers) {
      const size_t colon = h.find(':');
      if (colon == std::string::npos || strncasecmp(h.c_str(), "Connection", colon) != 0 || colon != 10) continue;
      std::string value = h.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      if (strncasecmp(value.c_str(), "close", 5) == 0) return true;
    }
    return false;
  }

  // The method, and the body given whole or streamed from its source.
  // False when a streamed body cannot start from its beginning.
  static bool SetMethodAndBody(JxPortHttpRequest* r, CURL* c) {
    if (r->m_Method == "GET") {
      JxPortCurl()->easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (r->m_Method == "HEAD") {
      JxPortCurl()->easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
      JxPortCurl()->easy_setopt(c, CURLOPT_CUSTOMREQUEST, r->m_Method.c_str());
    }
    if (r->m_HasBody) {
      JxPortCurl()->easy_setopt(c, CURLOPT_POSTFIELDS, r->m_SendBody.data());
      JxPortCurl()->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->m_SendBody.size()));
      if (r->m_Method != "POST") JxPortCurl()->easy_setopt(c, CURLOPT_CUSTOMREQUEST, r->m_Method.c_str());
    } else if (r->m_Source != nullptr) {
      if (!r->m_Source->Rewind()) return false;
      JxPortCurl()->easy_setopt(c, CURLOPT_POST, 1L);
      JxPortCurl()->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->m_SourceLength));
      JxPortCurl()->easy_setopt(c, CURLOPT_READFUNCTION, &ReadBody);
      JxPortCurl()->easy_setopt(c, CURLOPT_READDATA, r);
      JxPortCurl()->easy_setopt(c, CURLOPT_SEEKFUNCTION, &SeekBody);
      JxPortCurl()->easy_setopt(c, CURLOPT_SEEKDATA, r);
      if (r->m_Method != "POST") JxPortCurl()->easy_setopt(c, CURLOPT_CUSTOMREQUEST, r->m_Method.c_str());
    }
    return true;
  }

  // What the transfer left: the chain the check saw, the status and the
  // address the answer finally came from. The transport is free again.
  static void TakeAnswer(JxPortHttpRequest* r, Transport* t, CURL* c) {
    // Only a hook's own connection carries its chain; a reused one keeps the
    // chain of its handshake.
    r->m_Chain = t->chain;
    r->m_AcceptedByHook = t->acceptedByHook;
    r->m_PeerProblem = t->problem;
    t->lastByHook = t->acceptedByHook;
    t->current = nullptr;
    t->hook = nullptr;
    JxPortCurl()->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r->m_Status);
    char* eff = nullptr;
    if (JxPortCurl()->easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff != nullptr) {
      r->m_EffectiveUrl = eff;
    }
    char* next = nullptr;
    r->m_Location.clear();
    if (JxPortCurl()->easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr) {
      r->m_Location = next;
    }
  }

  // ---- redirects

  // Where the answer just read sends the request next; false when it is
  // no redirect to follow.
  static bool RedirectTarget(const JxPortHttpRequest* r, std::string* next) {
    switch (r->m_Status) {
      case 301: case 302: case 303: case 307: case 308:
        break;
      default:
        return false;
    }
    if (r->m_MaxRedirects <= 0 || r->m_Location.empty()) return false;
    *next = r->m_Location;
    return true;
  }

  // A 303 asks for the result with a GET (a HEAD stays one); a 301 or 302
  // to a POST is followed by a GET too, as every browser does.
  static bool TurnsIntoGet(long status, const std::string& method) {
    if (status == 303) return strcasecmp(method.c_str(), "GET") != 0 && strcasecmp(method.c_str(), "HEAD") != 0;
    return (status == 301 || status == 302) && strcasecmp(method.c_str(), "POST") == 0;
  }

  static void LeaveOutHeaders(JxPortHttpRequest* r, std::initializer_list<const char*> names) {
    auto named = [&](const std::string& line) {
      size_t end = line.find(':');
      if (end == std::string::npos) return false;
      while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
      for (const char* name : names)
        if (end == strlen(name) && strncasecmp(line.c_str(), name, end) == 0) return true;
      return false;
    };
    r->m_Headers.erase(std::remove_if(r->m_Headers.begin(), r->m_Headers.end(), named), r->m_Headers.end());
  }

  // "scheme://host:port" of an address, empty when it has none.
  static std::string OriginOf(const std::string& url) {
    const Jx_PortCurl* curl = JxPortCurl();
    CURLU* u = curl->url();
    std::string origin;
    if (curl->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
      for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl->url_get(u, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
          origin += text;
          curl->free(text);
        }
        origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
      }
    }
    curl->url_cleanup(u);
    return JxLowerAscii(std::move(origin));
  }

  // The request becomes the next hop to `next` (on `host`).
  static void FollowRedirect(JxPortHttpRequest* r, const std::string& next, const std::string& host) {
    if (TurnsIntoGet(r->m_Status, r->m_Method)) {
      r->m_Method = "GET";
      r->m_HasBody = false;
      r->m_SendBody.clear();
      r->m_Source = nullptr;
      r->m_SourceLength = 0;
      LeaveOutHeaders(r, {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"});
    }
    // What was meant for one server goes to no other.
    if (OriginOf(next) != OriginOf(r->m_Url)) LeaveOutHeaders(r, {"Authorization", "Cookie", "Host"});
    r->m_Url = next;
    r->m_Host = host;
  }

  // The platform's error number for the transfer's end (0 for success).
  // A proxy that refuses to open the tunnel to the server (its answer to
  // CONNECT not 2xx) ends the transfer as a failed receive; its answer is
  // then the request's answer, with its status and headers, and no error.
  static uint32_t ErrorOf(JxPortHttpRequest* r, const Transport* t, CURL* c, CURLcode rc) {
    long tunnel = 0;
    if (rc != CURLE_OK && JxPortCurl()->easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK &&
        tunnel >= 300 && tunnel <= 599) {
      r->m_Status = tunnel;
      r->m_ProxyRefused = true;
      return 0;
    }
    switch (rc) {
      case CURLE_OK:
        return 0;
      case CURLE_URL_MALFORMAT:
        return JX_ERROR_WINHTTP_INVALID_URL;
      case CURLE_UNSUPPORTED_PROTOCOL: {
        long redirects = 0;
        JxPortCurl()->easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
        // A redirect to another scheme, or an answer without a status line.
        return redirects > 0 || r->m_Status / 100 == 3 ? JX_ERROR_WINHTTP_REDIRECT_FAILED
                                                      : JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      }
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return JX_ERROR_WINHTTP_NAME_NOT_RESOLVED;
      case CURLE_COULDNT_CONNECT:
        return JX_ERROR_WINHTTP_CANNOT_CONNECT;
      case CURLE_OPERATION_TIMEDOUT:
        return JX_ERROR_WINHTTP_TIMEOUT;
      case CURLE_TOO_MANY_REDIRECTS:
        return JX_ERROR_WINHTTP_REDIRECT_FAILED;
      case CURLE_ABORTED_BY_CALLBACK:
      case CURLE_SEND_FAIL_REWIND:
        return JX_ERROR_WINHTTP_OPERATION_CANCELLED;
      case CURLE_PEER_FAILED_VERIFICATION:
        // The chain check records its own finding; a chain that passed it
        // failed on the host name, which is checked after the handshake.
        return t->hookError != 0 ? t->hookError : JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
      case CURLE_SSL_CONNECT_ERROR:
        return t->hookError != 0 ? t->hookError : JX_ERROR_WINHTTP_SECURE_FAILURE;
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
        return JX_ERROR_WINHTTP_SECURE_FAILURE;
      case CURLE_OUT_OF_MEMORY:
        // The transport refuses a single header line past its own limit so.
        if (r->m_Body.empty()) return JX_ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
        return JX_ERROR_WINHTTP_INTERNAL_ERROR;
      case CURLE_WRITE_ERROR:
        if (r->m_HeaderBad) return JX_ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
        return r->m_TooLarge ? JX_ERROR_WINHTTP_RESPONSE_TOO_LARGE : JX_ERROR_WINHTTP_CONNECTION_ERROR;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_GOT_NOTHING:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
        return JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
        return JX_ERROR_WINHTTP_CONNECTION_ERROR;
      default:
        return r->m_HeaderBad ? JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE : JX_ERROR_WINHTTP_INTERNAL_ERROR;
    }
  }
};

bool JxPortHttpFormatMessage(uint32_t code, std::string* text) {
  for (const MessageRow& row : kMessages) {
    if (row.code == code) {
      *text = row.text;
      return true;
    }
  }
  return false;
}

JxPortHttpSession::JxPortHttpSession(const std::string& userAgent) {
  m_Settings.userAgent = userAgent;
}

JxPortHttpSession::~JxPortHttpSession() {
  // The transports' handles use the shared transfers' cache: they go first.
  for (void* p : m_Idle) FreeTransport(static_cast<Transport*>(p));
  if (m_Hub != nullptr) FreeHub(static_cast<Hub*>(m_Hub));
}

void* JxPortHttpSession::SharedTransfers() {
  Jx_MutexLock g(m_Lock);
  if (m_Hub == nullptr) m_Hub = MakeHub();
  return m_Hub;
}

void JxPortHttpSession::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  Jx_MutexLock g(m_Lock);
  m_Settings.resolveMs = resolveMs;
  m_Settings.connectMs = connectMs;
  m_Settings.sendMs = sendMs;
  m_Settings.receiveMs = receiveMs;
}

void JxPortHttpSession::SetMaxConnsPerServer(int count) {
  Jx_MutexLock g(m_Lock);
  m_Settings.maxConns = count;
}

void JxPortHttpSession::SetSecureProtocolsTls12() {
  Jx_MutexLock g(m_Lock);
  m_Settings.tls12 = true;
}

void JxPortHttpSession::SetProxy(JxPortHttpProxyMode mode, const std::string& server,
                                 const std::string& bypass) {
  Jx_MutexLock g(m_Lock);
  m_Settings.proxyMode = mode;
  m_Settings.proxy = server;
  m_Settings.bypass = JxPortHttpCurlBypassList(bypass);
}

JxPortHttpSession::Settings JxPortHttpSession::GetSettings() const {
  Jx_MutexLock g(m_Lock);
  return m_Settings;
}

void* JxPortHttpSession::TakeTransport() {
  {
    Jx_MutexLock g(m_Lock);
    if (!m_Idle.empty()) {
      void* t = m_Idle.back();
      m_Idle.pop_back();
      return t;
    }
  }
  const Jx_PortCurl* curl = JxPortCurl();
  if (!curl) return nullptr;
  // The easy handle is made by each Send (see Transport).
  auto* t = new Transport;
  t->multi = curl->multi_init();
  t->share = curl->share_init();
  if (t->multi == nullptr || t->share == nullptr ||
      curl->share_setopt(t->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
    FreeTransport(t);
    return nullptr;
  }
  return t;
}

void JxPortHttpSession::GiveBackTransport(void* transport) {
  auto* t = static_cast<Transport*>(transport);
  Jx_MutexLock g(m_Lock);
  // A session keeps as many idle connections as it may have per server.
  size_t keep = m_Settings.maxConns > 0 ? static_cast<size_t>(m_Settings.maxConns) : 8;
  if (m_Idle.size() < keep) {
    m_Idle.push_back(t);
    return;
  }
  FreeTransport(t);
}

JxPortHttpRequest::JxPortHttpRequest(JxPortHttpSession* session) : m_Session(session) {}

JxPortHttpRequest::~JxPortHttpRequest() {
  if (m_Transport != nullptr) m_Session->GiveBackTransport(m_Transport);
}

uint32_t JxPortHttpRequest::Open(const std::string& method, const std::string& url) {
  std::string scheme, host;
  if (!HostOf(url, &scheme, &host)) return JX_ERROR_WINHTTP_INVALID_URL;
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0) {
    return JX_ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  for (char c : method) {
    if (c <= ' ' || c == 127) return JX_ERROR_INVALID_PARAMETER;
  }
  if (method.empty()) return JX_ERROR_INVALID_PARAMETER;
  if (m_Transport == nullptr) m_Transport = m_Session->TakeTransport();
  if (m_Transport == nullptr) return 12001;
  m_Method = method;
  m_Url = url;
  m_Host = host;
  m_Opened = true;
  m_Sent = false;
  return 0;
}

void JxPortHttpRequest::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  m_Timeouts[0] = resolveMs;
  m_Timeouts[1] = connectMs;
  m_Timeouts[2] = sendMs;
  m_Timeouts[3] = receiveMs;
}

uint32_t JxPortHttpRequest::AddHeaders(const std::string& lines) {
  std::vector<std::string> added;
  size_t pos = 0;
  while (pos < lines.size()) {
    size_t end = lines.find("\r\n", pos);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos ||
        line.find_first_of("\r\n") != std::string::npos) {
      return JX_ERROR_INVALID_PARAMETER;
    }
    added.push_back(line);
  }
  m_Headers.insert(m_Headers.end(), added.begin(), added.end());
  return 0;
}

void JxPortHttpRequest::SetBody(const std::string& body) {
  m_SendBody = body;
  m_HasBody = true;
}

void JxPortHttpRequest::SetBodySource(uint64_t length, JxPortHttpBodySource* source) {
  m_Source = source;
  m_SourceLength = length;
  m_HasBody = false;
  m_SendBody.clear();
}

void JxPortHttpRequest::SetMaxRedirects(int count) { m_MaxRedirects = count; }
void JxPortHttpRequest::SetRedirectHook(std::function<void(const JxPortHttpRequest&)> hook) {
  m_RedirectHook = std::move(hook);
}
void JxPortHttpRequest::SetCookieSource(std::function<std::string(const std::string&)> source) {
  m_CookieSource = std::move(source);
}
void JxPortHttpRequest::SetMaxBodyBytes(size_t bytes) { m_MaxBody = bytes; }
void JxPortHttpRequest::SetCertificateHook(JxPortHttpCertHook hook) { m_Hook = std::move(hook); }
void JxPortHttpRequest::SetCertificateCheckOff(bool off) { m_CheckOff = off; }
void JxPortHttpRequest::SetProxy(JxPortHttpProxyMode mode, const std::string& server,
                                 const std::string& bypass) {
  m_OwnProxy = true;
  m_ProxyMode = mode;
  m_Proxy = server;
  m_Bypass = JxPortHttpCurlBypassList(bypass);
}

void JxPortHttpRequest::Cancel() {
  m_Cancelled.store(true);
  // A shared transfer notices at once, not at the next second's look.
  void* hub = nullptr;
  {
    Jx_MutexLock g(m_Session->m_Lock);
    hub = m_Session->m_Hub;
  }
  if (hub != nullptr) JxPortCurl()->multi_wakeup(static_cast<Hub*>(hub)->multi);
}

uint32_t JxPortHttpRequest::Send() {
  if (!m_Opened || m_Sent) return JX_ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  m_Sent = true;
  for (int hop = 0;; ++hop) {
    const uint32_t rc = SendHop();
    std::string next, scheme, host;
    if (rc != 0 || !Impl::RedirectTarget(this, &next)) return rc;
    if (hop >= m_MaxRedirects || !HostOf(next, &scheme, &host) ||
        (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0)) {
      return JX_ERROR_WINHTTP_REDIRECT_FAILED;
    }
    if (m_RedirectHook) m_RedirectHook(*this);
    if (m_Cancelled.load()) return JX_ERROR_WINHTTP_OPERATION_CANCELLED;
    Impl::FollowRedirect(this, next, host);
  }
}

uint32_t JxPortHttpRequest::SendHop() {
  auto* t = static_cast<Transport*>(m_Transport);
  JxPortHttpSession::Settings s = m_Session->GetSettings();
  int to[4] = {s.resolveMs, s.connectMs, s.sendMs, s.receiveMs};
  for (int i = 0; i < 4; ++i) {
    if (m_Timeouts[i] >= 0) to[i] = m_Timeouts[i];
  }
  if (m_OwnProxy) {
    s.proxyMode = m_ProxyMode;
    s.proxy = m_Proxy;
    s.bypass = m_Bypass;
  }
  const std::vector<std::string> proxies = JxPortHttpProxyEntries(s.proxy);
  Hub* hub = Impl::SharesTransfers(this) ? static_cast<Hub*>(m_Session->SharedTransfers()) : nullptr;
  for (size_t i = 0;; ++i) {
    const std::string proxy = i < proxies.size() ? proxies[i] : std::string();
    if (!Impl::RenewHandle(t, s, hub)) return 12001;
    CURL* c = t->easy;
    Impl::StartAnswer(this, t);
    Impl::SetTransferOptions(this, c, s);
    Impl::SetTimeoutOptions(c, to);
    Impl::SetConnectionOptions(c, s, proxy);
    Impl::SetCertificateOptions(this, c, t, hub != nullptr);
    // A transfer to a server whose connection is being made waits to learn
    // whether it can go on that one (HTTP/2, which only TLS offers here)
    // before opening another. Over plain HTTP/1.1 it would wait for the
    // whole answer on that connection instead.
    if (hub != nullptr && strncasecmp(m_Url.c_str(), "https://", 8) == 0)
      JxPortCurl()->easy_setopt(c, CURLOPT_PIPEWAIT, 1L);
    curl_slist* list = Impl::HeaderList(this);
    if (list != nullptr) JxPortCurl()->easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // "Connection: close" is an HTTP/1.x request: the library leaves it out
    // of an HTTP/2 request, whose connection then serves the session's
    // other requests. Whether the connection is HTTP/2 is known only once
    // it is made, so a shared transfer forbids its reuse at an HTTP/1.x
    // status line.
    m_CloseIfHttp1 = false;
    if (Impl::AsksToClose(this)) {
      if (hub != nullptr)
        m_CloseIfHttp1 = true;
      else
        JxPortCurl()->easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    }
    if (!Impl::SetMethodAndBody(this, c)) {
      JxPortCurl()->slist_free_all(list);
      t->current = nullptr;
      t->hook = nullptr;
      return JX_ERROR_WINHTTP_OPERATION_CANCELLED;
    }
    CURLcode rc = hub != nullptr ? hub->Run(c) : PerformAlone(t);
    JxPortCurl()->slist_free_all(list);
    Impl::TakeAnswer(this, t, c);
    // A proxy that cannot be reached has seen nothing of the request: the
    // next one of the list is tried.
    const bool unreachable = rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY ||
                             (rc == CURLE_COULDNT_CONNECT && !proxy.empty() && proxy != "direct://");
    if (unreachable && i + 1 < proxies.size() && !m_Cancelled.load()) continue;
    return Impl::ErrorOf(this, t, c, rc);
  }
}

uint32_t JxPortHttpRequest::QueryStatus(uint32_t* status) const {
  if (!m_Sent || m_Status <= 0) return JX_ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
  *status = static_cast<uint32_t>(m_Status);
  return 0;
}

std::vector<std::string> JxPortHttpRequest::QueryHeaders(const std::string& name) const {
  std::vector<std::string> values;
  size_t start = m_RawHeaders.find('\n');  // after the status line
  while (start != std::string::npos && start + 1 < m_RawHeaders.size()) {
    ++start;
    size_t end = m_RawHeaders.find('\n', start);
    std::string line = m_RawHeaders.substr(start, end == std::string::npos ? end : end - start);
    start = end;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      size_t e = line.size();
      while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
      values.push_back(line.substr(v, e - v));
    }
  }
  return values;
}

uint32_t JxPortHttpRequest::QueryHeader(const std::string& name, std::string* value) const {
  std::vector<std::string> all = QueryHeaders(name);
  if (all.empty()) return JX_ERROR_WINHTTP_HEADER_NOT_FOUND;
  *value = all.front();
  return 0;
}

bool JxPortHttpParseDate(const std::string& text, int64_t& when) {
  const Jx_PortCurl* curl = JxPortCurl();
  if (!curl || text.empty()) return false;
  // libcurl keeps -1 for text it cannot read: the one readable date that
  // would give -1 (1969-12-31 23:59:59) comes back one second later.
  const int64_t parsed = static_cast<int64_t>(curl->getdate(text.c_str(), nullptr));
  if (parsed == -1) return false;
  when = parsed;
  return true;
}
