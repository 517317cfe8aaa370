/*
 * Keeps cookies in memory, grouped by host and then by the directory of the URL that set them, and
 * builds the Cookie header text for a request. Methods that read or change the store take m_Lock,
 * while FindHost and FindCookie rely on their caller holding it. Editing one cookie looks in the
 * URL's own directory, whereas building the header and expiring also reach parent directories.
 * Records stay in creation order, and that order decides which of several equal names is sent.
 */
#include "net/jx_cookiemanager.h"

#include <algorithm>

#include "basic/jx_ascii.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

std::u16string Trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r' || s[b] == u'\n')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string Unquoted(std::u16string_view s) {
  std::u16string t = Trimmed(s);
  // Needs two characters, so a lone quote stays as it is. Blanks inside the quotes are trimmed
  // too.
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = Trimmed(std::u16string_view(t).substr(1, t.size() - 2));
  return t;
}

// Whether the cookie directory `dir` holds the request directory `req`:
// the same text, or a parent of it by whole components ("" and "/" hold all).
bool Holds(std::u16string_view dir, std::u16string_view req) {
  if (dir.empty() || dir == u"/") return true;
  if (req.size() < dir.size() || !JxEqualsNoCaseAscii(req.substr(0, dir.size()), dir)) return false;
  // Directory "/app" holds "/app" and "/app/x" but not "/apple", where the character after the
  // prefix is no slash.
  return req.size() == dir.size() || req[dir.size()] == u'/';
}

const char16_t* const kAttributes[] = {u"domain", u"path", u"secure", u"expires", u"httponly"};

}  // namespace

std::u16string Jx_CookieManager::UrlHost(std::u16string_view url) {
  return std::u16string(Jx_SystemUtil::GetUrlHost(Jx_XString(url)).View());
}

std::u16string Jx_CookieManager::UrlDirectory(std::u16string_view url) {
  std::u16string path(Jx_SystemUtil::GetUrlPath(Jx_XString(url)).View());
  if (url.empty() || path.empty()) return u"";
  if (path.empty() || path.front() != u'/') path.insert(path.begin(), u'/');
  // Cuts from the last slash on: "/a/b.html" gives "/a", and "/b.html" gives an empty text. "/"
  // alone stays, and Holds treats both as the root.
  if (path != u"/") path.erase(path.rfind(u'/'));
  return path;
}

int Jx_CookieManager::IsCookieAttribute(const Jx_XString& name) {
  for (const char16_t* a : kAttributes) {
    if (JxEqualsNoCaseAscii(name.View(), a)) return 1;
  }
  return 0;
}

// The result points into m_Hosts, so it is good only while the lock is held and no host is added.
Jx_CookieManager::HostRecord* Jx_CookieManager::FindHost(const std::u16string& host) {
  for (HostRecord& h : m_Hosts) {
    if (h.host == host) return &h;
  }
  return nullptr;
}

int Jx_CookieManager::AddCookie(const Jx_XString& url, const Jx_XString& name, const Jx_XString& value,
                                int32_t secure) {
  Jx_MutexLock g(m_Lock);
  std::u16string n = Trimmed(name.View());
  // A pair named like an attribute, such as "path", is passed over and still counts as success.
  if (n.empty() || IsCookieAttribute(Jx_XString(n))) return 1;
  std::u16string host = UrlHost(url.View()), dir = UrlDirectory(url.View());
  HostRecord* h = FindHost(host);
  if (h == nullptr) h = &m_Hosts.emplace_back(HostRecord{host, {}});
  PathRecord* p = nullptr;
  for (PathRecord& r : h->paths) {
    if (r.path == dir) p = &r;
  }
  if (p == nullptr) p = &h->paths.emplace_back(PathRecord{dir, {}});
  Cookie* c = nullptr;
  // Names are compared exactly here, so "ID" and "id" become two cookies, although FindCookie
  // would match either.
  for (Cookie& k : p->cookies) {
    if (k.name == n) c = &k;
  }
  if (c == nullptr) c = &p->cookies.emplace_back(Cookie{n, u"", 0});
  c->value = Unquoted(value.View());
  c->secure = secure;
  return 1;
}

// Looks in records of the URL's own directory, not its parents, and ignores ASCII case in
// directory and name. The first match wins; index is written only when a record is returned.
Jx_CookieManager::PathRecord* Jx_CookieManager::FindCookie(const Jx_XString& url, const Jx_XString& name,
                                                            size_t& index) {
  HostRecord* h = FindHost(UrlHost(url.View()));
  if (h == nullptr) return nullptr;
  std::u16string dir = UrlDirectory(url.View());
  for (PathRecord& p : h->paths) {
    if (!JxEqualsNoCaseAscii(p.path, dir)) continue;
    for (size_t i = 0; i < p.cookies.size(); ++i) {
      if (JxEqualsNoCaseAscii(p.cookies[i].name, name.View())) {
        index = i;
        return &p;
      }
    }
  }
  return nullptr;
}

int Jx_CookieManager::GetCookie(const Jx_XString& url, const Jx_XString& name, Jx_XString& value,
                                int32_t& secure) {
  Jx_MutexLock g(m_Lock);
  size_t i = 0;
  PathRecord* p = FindCookie(url, name, i);
  if (p == nullptr) return 0;
  value = Jx_XString(p->cookies[i].value);
  secure = p->cookies[i].secure;
  return 1;
}

int Jx_CookieManager::DelCookie(const Jx_XString& url, const Jx_XString& name) {
  Jx_MutexLock g(m_Lock);
  size_t i = 0;
  PathRecord* p = FindCookie(url, name, i);
  if (p == nullptr) return 0;
  // Just the cookie goes; its directory and host records stay, even when empty.
  p->cookies.erase(p->cookies.begin() + static_cast<std::ptrdiff_t>(i));
  return 1;
}

// Changes cookies already stored and adds none. More than one can take the new value, as names
// match without regard to case.
int Jx_CookieManager::SetCookie(const Jx_XString& url, const Jx_XString& name, const Jx_XString& value,
                                int32_t secure) {
  Jx_MutexLock g(m_Lock);
  HostRecord* h = FindHost(UrlHost(url.View()));
  if (h == nullptr) return 0;
  std::u16string dir = UrlDirectory(url.View());
  for (PathRecord& p : h->paths) {
    for (Cookie& c : p.cookies) {
      if (JxEqualsNoCaseAscii(c.name, name.View())) {
        c.value = Unquoted(value.View());
        c.secure = secure;
      }
    }
    // Records are walked in creation order up to the first that sorts before
    // the request's directory.
    std::u16string a, b;
    for (char16_t ch : p.path) a.push_back(JxToLowerAscii(ch));
    for (char16_t ch : dir) b.push_back(JxToLowerAscii(ch));
    if (a < b) break;
  }
  return 0;
}

// Unlike DelCookie, this removes the name from each directory that holds the request's, matches it
// exactly after trimming, and returns how many went.
int Jx_CookieManager::ExpireCookie(const Jx_XString& url, const Jx_XString& name) {
  Jx_MutexLock g(m_Lock);
  HostRecord* h = FindHost(UrlHost(url.View()));
  if (h == nullptr) return 0;
  const std::u16string dir = UrlDirectory(url.View()), n = Trimmed(name.View());
  int removed = 0;
  for (PathRecord& p : h->paths) {
    if (!Holds(p.path, dir)) continue;
    const auto gone = std::remove_if(p.cookies.begin(), p.cookies.end(), [&](const Cookie& c) { return c.name == n; });
    // Counted before the erase, which invalidates these iterators. With one match among three
    // cookies, the tail is one long.
    removed += static_cast<int>(p.cookies.end() - gone);
    p.cookies.erase(gone, p.cookies.end());
  }
  return removed;
}

Jx_XString Jx_CookieManager::MakeCookieHeader(const Jx_XString& url, int32_t selection) {
  Jx_MutexLock g(m_Lock);
  HostRecord* h = FindHost(UrlHost(url.View()));
  if (h == nullptr) return Jx_XString();
  std::u16string dir = UrlDirectory(url.View());
  // Pointers into the records suffice, since the lock is held until the text is built and nothing
  // is altered meanwhile.
  std::vector<const Cookie*> chosen;
  for (const PathRecord& p : h->paths) {
    if (!Holds(p.path, dir)) continue;
    for (const Cookie& c : p.cookies) {
      // Nonzero selection picks the secure cookies and zero the others, so one call never mixes
      // the two.
      if ((selection != 0) != (c.secure != 0)) continue;
      bool seen = false;
      for (const Cookie* k : chosen) seen = seen || k->name == c.name;
      // For a repeated name the cookie from the earliest created record is kept, not the one with
      // the deepest directory.
      if (!seen) chosen.push_back(&c);
    }
  }
  std::u16string text;
  for (const Cookie* c : chosen) {
    if (!text.empty()) text += u"; ";
    text += c->name + u"=" + c->value;
  }
  return Jx_XString(text);
}

// Built once, at the first call, even if threads race for it. Callers share the store and must not
// delete it.
Jx_CookieManager* Jx_CookieManager::ProcessStore() {
  static Jx_CookieManager store;
  return &store;
}
