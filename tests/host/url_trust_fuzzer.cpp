// Addresses of any shape: their parts, relative addresses made absolute, and
// the domain rules that decide whether an address belongs to the
// application (for a bootstrap address that is itself any text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  // NUL-separated: the application's address, then the address asked for.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const Jx_XString own = Jx_XString::FromUtf8(input.substr(0, cut));
  const Jx_XString url = Jx_XString::FromUtf8(cut == std::string::npos ? input : input.substr(cut + 1));
  (void)Jx_SystemUtil::GetUrlScheme(url);
  (void)Jx_SystemUtil::GetUrlHost(url);
  (void)Jx_SystemUtil::GetUrlPort(url);
  (void)Jx_SystemUtil::GetUrlPath(url);
  (void)Jx_SystemUtil::TransURL(own, url);
  static Jx_PlatformGlobal* platform = new Jx_PlatformGlobal;
  platform->m_strCmdBootstrapUrl = own;
  platform->m_strBootstrapUrl = own;
  (void)platform->CheckValidDomain(url);
  (void)platform->IsTrustDomain(url);
  (void)platform->IsTrustPrivateCert(url, Jx_XString(u"00"));
  return 0;
}
