// HTTP sessions and requests of the platform layer.
//
// A session holds what every request shares: the user agent, the time-outs,
// the connection limit, the lowest TLS version, the proxy, and the
// connections and TLS sessions, which stay open between requests
// (keep-alive) and carry requests to one server side by side over HTTP/2.
// A request is blocking: Send connects, checks the server's certificate,
// sends and reads the whole answer before it returns, so it belongs on a
// worker thread. The transfer's callbacks (the certificate hook among them)
// run on one of the threads waiting in Send, not always the request's own. Failures are the HTTP error numbers (12001 and up) that the
// callers compare against; JxPortHttpFormatMessage gives their texts.
//
// TLS peers are verified against the system's trusted certificates (chain,
// host name, dates). SSL_CERT_FILE / SSL_CERT_DIR, when set, name other
// trusted certificates in their place. A certificate hook may trust the top
// of a chain the system does not trust (a user-allowed private certificate);
// it is asked during the handshake, before anything of the request is sent.
#ifndef JX_PORT_HTTP_H
#define JX_PORT_HTTP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_lock.h"

enum : uint32_t {
  JX_ERROR_WINHTTP_TIMEOUT = 12002,
  JX_ERROR_WINHTTP_INTERNAL_ERROR = 12004,
  JX_ERROR_WINHTTP_INVALID_URL = 12005,
  JX_ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006,
  JX_ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007,
  JX_ERROR_WINHTTP_LOGIN_FAILURE = 12015,
  JX_ERROR_WINHTTP_OPERATION_CANCELLED = 12017,
  JX_ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019,
  JX_ERROR_WINHTTP_CANNOT_CONNECT = 12029,
  JX_ERROR_WINHTTP_CONNECTION_ERROR = 12030,
  JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID = 12037,
  JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID = 12038,
  JX_ERROR_WINHTTP_SECURE_INVALID_CA = 12045,
  JX_ERROR_WINHTTP_HEADER_NOT_FOUND = 12150,
  JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152,
  JX_ERROR_WINHTTP_REDIRECT_FAILED = 12156,
  JX_ERROR_WINHTTP_SECURE_FAILURE = 12175,
  JX_ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166,
  JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR = 12178,
  JX_ERROR_WINHTTP_HEADER_SIZE_OVERFLOW = 12182,  // the header block passed its limit
  JX_ERROR_WINHTTP_RESPONSE_TOO_LARGE = 12183,  // the body limit was passed
};

// The message of an HTTP error number, without a line end; false (and the
// text untouched) for a number the table does not hold.
bool JxPortHttpFormatMessage(uint32_t code, std::string* text);

// What the certificate hook sees of a chain the trusted certificates did not
// accept: the chain built from the leaf by names and keys (leaf first, DER;
// its last certificate is the top, which the server may not have sent last)
// and the reason: JX_ERROR_WINHTTP_SECURE_INVALID_CA only when the chain
// holds with its top as trust anchor and nothing but the top's trust is
// missing.
struct JxPortHttpPeerCheck {
  std::string host;
  std::vector<std::string> chainDer;
  uint32_t error = 0;  // one of the SECURE_* numbers above
  // For any other reason than the missing trust: what is wrong, in words
  // ("the server's certificate is for a.test, not for b.test", "... expired
  // on 2026-12-17 10:12 UTC").
  std::string problem;
};
// True trusts the chain's top (a user-allowed private certificate). It lifts
// only JX_ERROR_WINHTTP_SECURE_INVALID_CA: any other reason (a signature
// that does not hold, dates, host name) fails whatever the hook says.
using JxPortHttpCertHook = std::function<bool(const JxPortHttpPeerCheck&)>;

enum class JxPortHttpProxyMode { kNone, kNamed };

class JxPortHttpRequest;

// The proxy settings the user made in the desktop session.
struct JxPortDesktopProxy {
  bool found = false;        // the desktop keeps proxy settings at all
  bool autoDetect = false;   // automatic, without a configuration script
  std::string configUrl;     // automatic, with this configuration script
  std::string httpProxy;     // "host:port" for http addresses (manual)
  std::string httpsProxy;    // "host:port" for https addresses (manual)
  std::string bypass;        // host names and patterns, ';' between them
};
// False (and `out` with found = false) when the desktop keeps none.
bool JxPortHttpGetDesktopProxy(JxPortDesktopProxy* out);
// Answers from `settings` in place of the desktop's until it is called with
// null (for tests, so that answers do not depend on the machine); while it
// stands, JxPortHttpResolveProxy fails with
// JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR.
void JxPortHttpSetDesktopProxyOverride(const JxPortDesktopProxy* settings);

// The desktop's own answer for `url` (the proxy resolver that GTK programs
// ask: it reads the desktop's settings, fetches and runs a configuration
// script, detects one): the proxies to try, in order, ';' between them,
// each "direct://" or "scheme://host:port" with the scheme http, https,
// socks4, socks4a or socks5h. ws and wss addresses are asked as http and
// https. 0; JX_ERROR_WINHTTP_TIMEOUT when no answer came within `timeoutMs`
// or the resolver gave up waiting itself (for a script or a helper);
// JX_ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR when the resolver failed;
// JX_ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT when it answered nothing usable.
uint32_t JxPortHttpResolveProxy(const std::string& url, int timeoutMs, std::string* proxies);

// The entries of a proxy list as SetProxy takes it, blanks trimmed.
std::vector<std::string> JxPortHttpProxyEntries(const std::string& list);

// A bypass list (';', ',' or blanks between entries, the desktop's forms
// read) in the form libcurl takes.
std::string JxPortHttpCurlBypassList(const std::string& bypass);

// Sets the proxy of a request that the platform layer makes on its own
// behalf (a download) by its address; the HTTP layer installs the same
// choice its own loads make. Without one, such requests go direct.
using JxPortHttpProxyChooser = void (*)(const std::string& url, JxPortHttpRequest* request);
void JxPortHttpSetProxyChooser(JxPortHttpProxyChooser chooser);
void JxPortHttpChooseProxy(const std::string& url, JxPortHttpRequest* request);

class JxPortHttpSession {
 public:
  explicit JxPortHttpSession(const std::string& userAgent);
  ~JxPortHttpSession();
  JxPortHttpSession(const JxPortHttpSession&) = delete;
  JxPortHttpSession& operator=(const JxPortHttpSession&) = delete;

  // Milliseconds; 0 means no limit. The longer of the send and receive
  // time-outs bounds both the peer's silence and the whole transfer.
  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  void SetMaxConnsPerServer(int count);
  void SetSecureProtocolsTls12();
  // A named proxy "host:port" (or "scheme://[user:password@]host:port"), or
  // a list of them with ';' between, tried in order while the one before
  // cannot be reached ("direct://" in the list goes direct); with a bypass
  // list of host names separated by ';', ',' or blanks. Bypass entries in
  // the desktop's forms are read as well: "*.corp.test" stands for the
  // domain, and an entry with a wildcard elsewhere is left out.
  void SetProxy(JxPortHttpProxyMode mode, const std::string& server, const std::string& bypass);

  struct Settings {
    std::string userAgent;
    int resolveMs = 0, connectMs = 0, sendMs = 0, receiveMs = 0;
    int maxConns = 0;
    bool tls12 = false;
    JxPortHttpProxyMode proxyMode = JxPortHttpProxyMode::kNone;
    std::string proxy, bypass;
  };
  Settings GetSettings() const;

  // The transport pool (used by requests).
  void* TakeTransport();
  void GiveBackTransport(void* transport);
  // The transfers the session's requests share (their connections and TLS
  // sessions, see the source); null when they cannot be made.
  void* SharedTransfers();

 private:
  friend class JxPortHttpRequest;
  mutable Jx_Mutex m_Lock;
  Settings m_Settings JX_GUARDED_BY(m_Lock);
  std::vector<void*> m_Idle JX_GUARDED_BY(m_Lock);
  void* m_Hub JX_GUARDED_BY(m_Lock) = nullptr;
};

// A request body read while it is sent, for a body too large to hold in
// memory. Read and Rewind run on the thread that runs Send.
class JxPortHttpBodySource {
 public:
  virtual ~JxPortHttpBodySource() = default;
  // Fills at most `size` bytes: their count, 0 only when every byte was
  // given, or -1 to fail the send (JX_ERROR_WINHTTP_OPERATION_CANCELLED).
  virtual int64_t Read(char* buffer, size_t size) = 0;
  // Starts again from the first byte (every Send begins with it, and the
  // transport asks again when it must send the body once more); false
  // fails the send.
  virtual bool Rewind() = 0;
};

class JxPortHttpRequest {
 public:
  explicit JxPortHttpRequest(JxPortHttpSession* session);
  ~JxPortHttpRequest();
  JxPortHttpRequest(const JxPortHttpRequest&) = delete;
  JxPortHttpRequest& operator=(const JxPortHttpRequest&) = delete;

  // http and https addresses only; 0 or an error number.
  uint32_t Open(const std::string& method, const std::string& url);
  // Overrides the session's time-outs for this request (milliseconds).
  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  // Header lines "Name: value" separated by CR LF. A line with a bare CR or
  // LF inside, or without a name, is refused (JX_ERROR_INVALID_PARAMETER).
  uint32_t AddHeaders(const std::string& lines);
  void SetBody(const std::string& body);
  // The body comes from `source` (not owned), exactly `length` bytes,
  // announced as the Content-Length; a source that gives fewer fails the
  // send. Replaces SetBody.
  void SetBodySource(uint64_t length, JxPortHttpBodySource* source);
  // Redirects followed (0: none, the 3xx answer is the result): 301, 302,
  // 303, 307 and 308 with a Location. After a 303, and after a 301 or 302 to
  // a POST, the next request is a GET without the body and without the
  // headers that describe it (Content-Type and the like); 307 and 308
  // repeat the method and the body. A hop to another scheme, host or port
  // leaves out the caller's Authorization, Cookie and Host lines.
  void SetMaxRedirects(int count);
  // Told of each redirect answer before the next hop is asked: the request
  // then shows that answer (status, headers, EffectiveUrl).
  void SetRedirectHook(std::function<void(const JxPortHttpRequest& answer)> hook);
  // The "Cookie" value for a hop's address (empty: none), asked before
  // every hop, so that what a redirect answer set goes with the next one.
  void SetCookieSource(std::function<std::string(const std::string& url)> source);
  // The largest body kept; more is a failure. 0: no limit.
  void SetMaxBodyBytes(size_t bytes);
  void SetCertificateHook(JxPortHttpCertHook hook);
  // This request's proxy in place of the session's.
  void SetProxy(JxPortHttpProxyMode mode, const std::string& server, const std::string& bypass);
  // Skips every certificate check: only for a developer's explicit switch.
  void SetCertificateCheckOff(bool off);

  // Blocking: 0 when an answer (any status) was read whole.
  uint32_t Send();
  // May be called from another thread: the running Send ends with
  // JX_ERROR_WINHTTP_OPERATION_CANCELLED.
  void Cancel();

  // After Send. When a proxy refused to open the tunnel to the server
  // (CONNECT answered with a status outside 2xx), Send gives 0 and the
  // answer is the proxy's: QueryStatus gives its status, and
  // ProxyRefusedTunnel is true.
  uint32_t QueryStatus(uint32_t* status) const;
  bool ProxyRefusedTunnel() const { return m_ProxyRefused; }
  // The first header of that name (case-insensitive) of the final answer;
  // JX_ERROR_WINHTTP_HEADER_NOT_FOUND when there is none.
  uint32_t QueryHeader(const std::string& name, std::string* value) const;
  std::vector<std::string> QueryHeaders(const std::string& name) const;
  // The final answer's header lines, status line first, CR LF after each.
  const std::string& RawHeaders() const { return m_RawHeaders; }
  const std::string& Body() const { return m_Body; }
  std::string EffectiveUrl() const { return m_EffectiveUrl; }
  // The server's chain, leaf first, DER (https only).
  const std::vector<std::string>& PeerChain() const { return m_Chain; }
  // Whether the hook had to accept the chain.
  bool PeerAcceptedByHook() const { return m_AcceptedByHook; }
  // The words for a chain refused for anything but its missing trust (see
  // JxPortHttpPeerCheck::problem); empty otherwise.
  const std::string& PeerProblem() const { return m_PeerProblem; }

  // Internal: the certificate check and the data callbacks.
  struct Impl;

 private:
  JxPortHttpSession* m_Session;
  void* m_Transport = nullptr;
  std::string m_Method, m_Url, m_Host, m_Body, m_RawHeaders, m_EffectiveUrl, m_SendBody;
  std::vector<std::string> m_Headers, m_Chain;
  std::string m_PeerProblem;
  int m_Timeouts[4] = {-1, -1, -1, -1};
  int m_MaxRedirects = 0;
  size_t m_MaxBody = 0;
  JxPortHttpBodySource* m_Source = nullptr;
  uint64_t m_SourceLength = 0;
  bool m_SourceFailed = false;
  bool m_HasBody = false, m_Opened = false, m_Sent = false, m_AcceptedByHook = false, m_CheckOff = false;
  bool m_TooLarge = false, m_HeaderBad = false, m_ProxyRefused = false;
  bool m_CloseIfHttp1 = false;  // asked to close: an HTTP/1.x connection is not used again
  long m_Status = 0;
  JxPortHttpCertHook m_Hook;
  bool m_OwnProxy = false;
  JxPortHttpProxyMode m_ProxyMode = JxPortHttpProxyMode::kNone;
  std::string m_Proxy, m_Bypass;
  std::atomic<bool> m_Cancelled{false};
  std::string m_Location;  // where the last answer redirects to, resolved
  std::function<void(const JxPortHttpRequest&)> m_RedirectHook;
  std::function<std::string(const std::string&)> m_CookieSource;

  // One request and its answer, with the request as it now stands.
  uint32_t SendHop();
};

// The time an HTTP date names (the forms cookies use included), in seconds
// since 1970 (negative before 1970) into `when`; false, `when` untouched,
// when the text is no date.
bool JxPortHttpParseDate(const std::string& text, int64_t& when);

#endif  // JX_PORT_HTTP_H
