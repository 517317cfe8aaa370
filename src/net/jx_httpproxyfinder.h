// The proxy of one HTTP transaction, worked out again at each of its sends
// from the user's proxy settings: the desktop's (automatic, with or without
// a configuration script, or a proxy by scheme with hosts that bypass it),
// and the environment's proxy variables (https_proxy, http_proxy, all_proxy
// with no_proxy, lower case before upper case), which take the place of the
// desktop's static proxy when set. There is no automatic detection and no
// configuration script engine, so those steps end in their recoverable
// failure and the static settings apply.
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

  uint32_t AccessType() const { return m_AccessType; }
  const std::string& ProxyList() const { return m_Proxy; }
  const std::string& BypassList() const { return m_Bypass; }

 private:
  int m_Initialised = 0;
  int m_FirstApplied = 0;
  uint32_t m_AccessType = 0;
  std::string m_Proxy, m_Bypass;
  const char* m_Cursor = nullptr;
};

#endif  // JX_HTTPPROXYFINDER_H
