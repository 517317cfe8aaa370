// The runtime's cookie store: name and value pairs filed by host and by the
// directory of the address, kept in memory for the life of the process.
// Script cookies and the HTTP requests share it; every operation holds the
// store's lock, so the UI thread and the communication workers may call it
// at once.
#ifndef JX_COOKIEMANAGER_H
#define JX_COOKIEMANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

class Jx_CookieManager {
 public:
  // 1 also when the name is empty or an attribute and nothing is stored.
  int AddCookie(const Jx_XString& url, const Jx_XString& name, const Jx_XString& value, int32_t secure);
  int GetCookie(const Jx_XString& url, const Jx_XString& name, Jx_XString& value, int32_t& secure);
  int DelCookie(const Jx_XString& url, const Jx_XString& name);
  int SetCookie(const Jx_XString& url, const Jx_XString& name, const Jx_XString& value, int32_t secure);
  // A server's deleting Set-Cookie: the cookie `name` (exact text) leaves
  // every directory record whose cookies a request to `url` carries, so no
  // later request there sends it. The number of cookies removed.
  int ExpireCookie(const Jx_XString& url, const Jx_XString& name);
  // The "Cookie" header text for a request to `url`: the cookies of its own
  // host whose directory holds the request's path, secure ones (selection
  // non-zero) or the others (selection 0); empty when none.
  Jx_XString MakeCookieHeader(const Jx_XString& url, int32_t selection);
  static int IsCookieAttribute(const Jx_XString& name);
  // The process's store: the one the runtime's HTTP loads and script
  // cookies share. Lives until the process ends.
  static Jx_CookieManager* ProcessStore();

  // The host and directory an address is filed under.
  static std::u16string UrlHost(std::u16string_view url);
  static std::u16string UrlDirectory(std::u16string_view url);

 private:
  struct Cookie {
    std::u16string name, value;
    int32_t secure = 0;
  };
  struct PathRecord {
    std::u16string path;
    std::vector<Cookie> cookies;
  };
  struct HostRecord {
    std::u16string host;
    std::vector<PathRecord> paths;
  };
  HostRecord* FindHost(const std::u16string& host) JX_REQUIRES(m_Lock);
  // The directory record of `url` that holds the first cookie named `name`
  // (in any case), with the cookie's place in it; null when none.
  PathRecord* FindCookie(const Jx_XString& url, const Jx_XString& name, size_t& index) JX_REQUIRES(m_Lock);

  Jx_Mutex m_Lock;
  std::vector<HostRecord> m_Hosts JX_GUARDED_BY(m_Lock);
};

#endif  // JX_COOKIEMANAGER_H
