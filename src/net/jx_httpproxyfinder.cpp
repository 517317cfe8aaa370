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

uint32_t Jx_HttpProxyFinder::GetProxyForAutoSettings(const Jx_XString& url, const Jx_XString*, std::string* proxy,
                                                     std::string* bypass) {
  // The desktop's resolver knows whether it detects or runs the script the
  // settings name; its answer is already particular to the address.
  bypass->clear();
  return AskResolver(url.ToUtf8(), proxy);
}

uint32_t Jx_HttpProxyFinder::AskResolver(const std::string& url, std::string* proxy) {
  proxy->clear();
  if (m_bLookupTimedOut) return JX_ERROR_WINHTTP_TIMEOUT;
  const uint32_t rc = JxPortHttpResolveProxy(url, kJxProxyLookupMs, proxy);
  if (rc == JX_ERROR_WINHTTP_TIMEOUT) m_bLookupTimedOut = true;
  return rc;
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
  std::string proxy, bypass;
  const char* p = secure ? Env("https_proxy", "HTTPS_PROXY") : Env("http_proxy", "HTTP_PROXY");
  if (p == nullptr) p = Env("all_proxy", "ALL_PROXY");
  const char* b = Env("no_proxy", "NO_PROXY");
  if (p != nullptr || b != nullptr) {
    proxy = p != nullptr ? p : "";
    bypass = b != nullptr ? b : "";
  } else {
    JxPortDesktopProxy desktop;
    // A user without desktop settings gets automatic detection and nothing else.
    if (!JxPortHttpGetDesktopProxy(&desktop)) desktop.autoDetect = true;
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
      // Named proxies: the desktop's own answer for the address reads its
      // exemptions and its "same proxy for all" as the desktop means them;
      // without one, the settings as they stand.
      proxy.clear();
      bypass.clear();
      const bool named = !desktop.httpProxy.empty() || !desktop.httpsProxy.empty();
      if (!named || AskResolver(u, &proxy) != 0) {
        proxy = secure ? desktop.httpsProxy : desktop.httpProxy;
        bypass = proxy.empty() ? "" : desktop.bypass;
      }
    }
  }
  // An answer that is only "go direct" is no proxy at all.
  if (proxy == "direct://") proxy.clear();
  m_Proxy = proxy;
  m_Bypass = bypass;
  m_AccessType = m_Proxy.empty() ? JX_WINHTTP_ACCESS_TYPE_NO_PROXY : JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  m_Initialised = 1;
  return 0;
}

bool Jx_HttpProxyFinder::HasProxyCredentials() const {
  if (m_Cursor == nullptr || m_AccessType != JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY) return false;
  for (const std::string& entry : JxPortHttpProxyEntries(m_Cursor)) {
    if (entry == "direct://") continue;
    // The first proxy of the list is the one asked first.
    const size_t start = entry.find("://") == std::string::npos ? 0 : entry.find("://") + 3;
    const size_t at = entry.find('@', start);
    return at != std::string::npos && entry.find('/', start) > at;
  }
  return false;
}

void Jx_HttpProxyFinder::ChooseFor(const std::string& url, JxPortHttpRequest* request) {
  Jx_HttpProxyFinder finder;
  if (finder.ResolveProxy(Jx_XString::FromUtf8(url)) != 0) return;
  finder.ResetProxyCursor();
  finder.SetNextProxySetting(request, 0);
}

namespace {

// Requests the platform layer makes on its own take the same choice.
[[maybe_unused]] const bool g_chooserInstalled = (JxPortHttpSetProxyChooser(&Jx_HttpProxyFinder::ChooseFor), true);

}  // namespace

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
