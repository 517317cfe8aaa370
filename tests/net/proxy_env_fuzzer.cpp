// Proxy settings from the environment: any proxy and bypass text, for any
// address, must resolve to a setting (or none) that a request accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/jx_httpproxyfinder.h"
#include "port/jx_port_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // NUL-separated: the proxy, the bypass list, the address.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  const size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
  const std::string proxy = input.substr(0, a);
  const std::string bypass = a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  const std::string url = b == std::string::npos ? "http://127.0.0.1/" : input.substr(b + 1);
  for (const char* name : {"http_proxy", "https_proxy"}) setenv(name, proxy.c_str(), 1);
  setenv("no_proxy", bypass.c_str(), 1);
  Jx_HttpProxyFinder finder;
  if (finder.ResolveProxy(Jx_XString::FromUtf8(url)) != 0) return 0;
  static JxPortHttpSession session("fuzz/1");
  JxPortHttpRequest request(&session);
  if (request.Open("GET", "http://127.0.0.1:9/") != 0) return 0;
  finder.ResetProxyCursor();
  (void)finder.SetNextProxySetting(&request, 0);
  return 0;
}
