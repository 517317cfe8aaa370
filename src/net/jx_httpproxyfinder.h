// The proxy of one HTTP transaction, worked out again at each of its sends.
// The environment's proxy variables (https_proxy, http_proxy, all_proxy
// with no_proxy, lower case before upper case), when set, are the process's
// own choice and read as curl reads them. Otherwise the desktop decides:
// automatic detection and a configuration script are the desktop's proxy
// resolver's work (it fetches and runs the script), asked per address and
// bounded in time; a desktop set to named proxies is asked the same way, so
// that its exemptions are read in its own forms; when the resolver gives no
// answer, the desktop's static settings apply. The result is a list tried
// in order ("direct://" in it goes direct).
#ifndef JX_HTTPPROXYFINDER_H
#define JX_HTTPPROXYFINDER_H

#include <cstdint>
#include <string>

#include "basic/jx_xstring.h"

class JxPortHttpRequest;

enum : uint32_t {
  JX_WINHTTP_ACCESS_TYPE_NO_PROXY = 1,
  JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3,
  JX_ERROR_INVALID_OPERATION = 4317,
  JX_ERROR_WINHTTP_AUTODETECTION_FAILED = 12180,
};

// How long the desktop's resolver may take for one address: name
// resolution and connect 10 s each, send and receive 5 s each, for the
// script's download and its run. A finder whose lookup ran out of that time
// does not ask the resolver again: its transaction's later sends (retries,
// re-sends) take the desktop's static settings at once, so a script that
// never answers costs one wait per transaction, not one per attempt.
constexpr int kJxProxyLookupMs = 10000 + 10000 + 5000 + 5000;

class Jx_HttpProxyFinder {
 public:
  Jx_HttpProxyFinder() = default;

  // 0 or an error number.
  uint32_t ResolveProxy(const Jx_XString& url);
  void ResetProxyCursor();
  // Applies the resolved proxy to the request; the error of an earlier
  // attempt is not used (the first call after a reset passes 0).
  uint32_t SetNextProxySetting(JxPortHttpRequest* request, uint32_t error);
  // 0 with the lists, or an error number.
  uint32_t GetProxyForAutoSettings(const Jx_XString& url, const Jx_XString* configUrl,
                                   std::string* proxy, std::string* bypass);
  static int IsRecoverableAutoProxyError(uint32_t error);

  // Whether the proxy applied last carries a user name and password.
  bool HasProxyCredentials() const;
  // The choice for a request the platform layer makes on its own (installed
  // as its proxy chooser).
  static void ChooseFor(const std::string& url, JxPortHttpRequest* request);

  uint32_t AccessType() const { return m_AccessType; }
  const std::string& ProxyList() const { return m_Proxy; }
  const std::string& BypassList() const { return m_Bypass; }

 private:
  // The desktop's resolver for one address, unless a lookup of this
  // finder timed out (then JX_ERROR_WINHTTP_TIMEOUT at once).
  uint32_t AskResolver(const std::string& url, std::string* proxy);

  bool m_bLookupTimedOut = false;
  int m_Initialised = 0;
  int m_FirstApplied = 0;
  uint32_t m_AccessType = 0;
  std::string m_Proxy, m_Bypass;
  const char* m_Cursor = nullptr;
};

#endif  // JX_HTTPPROXYFINDER_H
