#include "net/jx_httpproxyfinder.h"

#include <strings.h>

#include <cstdlib>

#include "port/jx_port_http.h"

namespace {

const char* Env(const char* lower, const char* upper) {
  const char* v = getenv(lower);
  if (v == nullptr || *v == '\0') v = getenv(upper);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

uint32_t Jx_HttpProxyFinder::GetProxyForAutoSettings(const Jx_XString&, const Jx_XString*, std::string*,
                                                     std::string*) {
  // No proxy auto-detection or configuration scripts exist here.
  return JX_ERROR_WINHTTP_AUTODETECTION_FAILED;
}

int Jx_HttpProxyFinder::IsRecoverableAutoProxyError(uint32_t error) {
  switch (error) {
    case 0:
    case 87:
    case 12002:
    case 12006:
    case 12015:
    case 12017:
    case 12166:
    case 12167:
    case 12178:
    case 12180:
      return 1;
    default:
      return 0;
  }
}

uint32_t Jx_HttpProxyFinder::ResolveProxy(const Jx_XString& url) {
  const std::string u = url.ToUtf8();
  const bool secure = strncasecmp(u.c_str(), "https:", 6) == 0 || strncasecmp(u.c_str(), "wss:", 4) == 0;
  JxPortDesktopProxy desktop;
  // A user without desktop settings gets automatic detection and nothing else.
  if (!JxPortHttpGetDesktopProxy(&desktop)) desktop.autoDetect = true;
  std::string proxy, bypass;
  uint32_t rc = JX_ERROR_WINHTTP_AUTODETECTION_FAILED;
  if (desktop.autoDetect) {
    rc = GetProxyForAutoSettings(url, nullptr, &proxy, &bypass);
    if (rc != 0 && !IsRecoverableAutoProxyError(rc)) return rc;
  }
  if (rc != 0 && !desktop.configUrl.empty()) {
    const Jx_XString config = Jx_XString::FromUtf8(desktop.configUrl);
    rc = GetProxyForAutoSettings(url, &config, &proxy, &bypass);
    if (rc != 0 && !IsRecoverableAutoProxyError(rc)) return rc;
  }
  if (rc != 0) {
    // The static settings: the process's proxy variables when it has them,
    // else what the user chose for the desktop.
    const char* p = secure ? Env("https_proxy", "HTTPS_PROXY") : Env("http_proxy", "HTTP_PROXY");
    if (p == nullptr) p = Env("all_proxy", "ALL_PROXY");
    const char* b = Env("no_proxy", "NO_PROXY");
    if (p != nullptr || b != nullptr) {
      proxy = p != nullptr ? p : "";
      bypass = b != nullptr ? b : "";
    } else {
      proxy = secure ? desktop.httpsProxy : desktop.httpProxy;
      bypass = desktop.bypass;
    }
  }
  m_Proxy = proxy;
  m_Bypass = bypass;
  m_AccessType = m_Proxy.empty() ? JX_WINHTTP_ACCESS_TYPE_NO_PROXY : JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  m_Initialised = 1;
  return 0;
}

void Jx_HttpProxyFinder::ResetProxyCursor() {
  m_FirstApplied = 0;
  m_Cursor = nullptr;
}

uint32_t Jx_HttpProxyFinder::SetNextProxySetting(JxPortHttpRequest* request, uint32_t) {
  if (!m_Initialised) return JX_ERROR_INVALID_OPERATION;
  m_Cursor = m_Proxy.c_str();
  m_FirstApplied = 1;
  if (m_AccessType == JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    request->SetProxy(JxPortHttpProxyMode::kNamed, m_Cursor, m_Bypass);
  } else {
    request->SetProxy(JxPortHttpProxyMode::kNone, "", "");
  }
  return 0;
}
