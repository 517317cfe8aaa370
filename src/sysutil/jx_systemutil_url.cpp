/*
 * Joins, normalises and takes apart locations as plain text, without any network or file access.
 * TransURL is the widest entry: it joins a relative name to the base's folder and hands full
 * locations to TransAbsUrl, which supplies a missing scheme and host and lets GetAbsUrl resolve
 * the dots. An empty result from GetAbsUrl means failure, and the callers then keep the text they
 * had. The remaining functions cut single parts out of a URL or cookie.
 */
#include "sysutil/jx_systemutil_url.h"

#include "basic/jx_array.h"

namespace Jx_SystemUtil {

int IsFullUrl(const Jx_XString& location) {
  if (location.IsEmpty()) return 1;
  char16_t c = location.GetAt(0);
  if (c == u'/' || c == u'\\') return 1;
  return (location.Find(u":/", 1) >= 1 || location.Find(u":\\", 1) >= 1) ? 1 : 0;
}

Jx_XString GetAbsUrl(const Jx_XString& location) {
  int scheme = location.Find(u"://");
  if (scheme < 0) return Jx_XString();
  int start = scheme + 3;
  Jx_XString prefix = location.GetLeft(start);
  std::u16string_view path = location.View().substr(static_cast<size_t>(start));
  if (path.empty()) return Jx_XString();
  Jx_XStrArray stack;
  auto take = [&stack](std::u16string_view segment) {
    if (segment == u".") return true;
    if (segment == u"..") {
      if (stack.GetSize() == 0) return false;
      stack.Delete(stack.GetSize() - 1);
      return true;
    }
    stack.Add(segment.data(), static_cast<int>(segment.size()));
    return true;
  };
  size_t s = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    bool separator = path[i] == u'/' || path[i] == u'\\';
    if (separator) {
      if (!take(path.substr(s, i - s))) return Jx_XString();
      s = i + 1;
    } else if (i + 1 == path.size()) {
      // The last segment, without a separator after it: a final "." stays.
      std::u16string_view last = path.substr(s);
      if (last == u".") {
        stack.Add(last.data(), 1);
      } else if (!take(last)) {
        return Jx_XString();
      }
    }
  }
  Jx_XString result = prefix;
  for (int i = 0; i < stack.GetSize(); ++i) {
    if (i) result.Append(u"/", 1);
    result.Append(stack[i]);
  }
  return result;
}

int TransAbsUrl(const Jx_XString& base, Jx_XString& location) {
  Jx_XString work = location;
  if (IsFullUrl(location) && location.Find(u"://") < 0) {
    bool rooted = !location.IsEmpty() && (location.GetAt(0) == u'/' || location.GetAt(0) == u'\\');
    if (!rooted) {
      work = Jx_XString(u"file://");
      work.Append(location);
    } else if (base.Find(u"://") < 0 || base.Find(u"file://") >= 0) {
      work = Jx_XString(u"file://");
      work.Append(location);
    } else if (base.Find(u"http://") >= 0 || base.Find(u"https://") >= 0) {
      int p = base.Find(u"://");
      if (p > 0) {
        Jx_XString scheme = base.GetLeft(p);
        if (scheme.FindOneOf(u"/:?{}()[]") >= 0) scheme = Jx_XString();
        Jx_XString host = base.GetMid(p + 3);
        int slash = host.Find(u'/');
        if (slash >= 0) host = host.GetLeft(slash);
        work = scheme;
        work.Append(u"://", 3);
        work.Append(host);
        if (!work.IsEmpty() && work.GetAt(work.GetLength() - 1) == u'/') work.Delete(work.GetLength() - 1, 1);
        work.Append(location);
      }
    }
  }
  Jx_XString absolute = GetAbsUrl(work);
  if (absolute.IsEmpty()) return 0;
  location = absolute;
  return 1;
}

Jx_XString TransURL(const Jx_XString& base, const Jx_XString& location) {
  Jx_XString result = location;
  if (IsFullUrl(location)) {
    TransAbsUrl(base, result);
    return result;
  }
  int slash = base.ReverseFind(u'/');
  int back = base.ReverseFind(u'\\');
  // The later of the two separators ends the folder, so bases written in either style work.
  int p = slash > back ? slash : back;
  Jx_XString folder = p > 0 ? base.GetLeft(p + 1) : Jx_XString();
  result = folder;
  result.Append(location);
  if (IsFullUrl(result)) TransAbsUrl(base, result);
  return result;
}

void ParseCookie(const char16_t* cookie, int length, const char16_t* separator, Jx_XString& name,
                 Jx_XString& value) {
  Jx_XString text(cookie ? cookie : u"");
  name = text;
  value = text;
  int p = (separator && *separator) ? text.Find(separator) : -1;
  // Without a separator, or with one at the very start, the whole text stays as the name and the
  // value is empty.
  if (p <= 0) {
    value = Jx_XString();
    return;
  }
  name = text.GetLeft(p);
  int count = length - p;
  int available = text.GetLength() - (p + 1);
  // Limits the count to what follows the separator: "abc=xyz" with length 7 has p 3 and count 4,
  // cut to the 3 available, giving "xyz".
  if (count > available) count = available;
  value = count > 0 ? text.GetMid(p + 1, count) : Jx_XString();
}

Jx_XString GetUrlScheme(const Jx_XString& url) {
  const int end = url.Find(u"://");
  if (end <= 0) return {};
  Jx_XString scheme = url.GetLeft(end);
  if (scheme.FindOneOf(u"/:?{}()[]") >= 0) return {};
  return scheme;
}

Jx_XString GetUrlHost(const Jx_XString& url) {
  const int mark = url.Find(u"://");
  const int start = mark >= 0 ? mark + 3 : 0;
  // Searching from behind "://" keeps the scheme's own colon from ending the host.
  const int end = url.FindOneOf(u":/", start);
  return end < 0 ? url.GetMid(start) : url.GetMid(start, end - start);
}

Jx_XString GetUrlPath(const Jx_XString& url) {
  const int mark = url.Find(u"://");
  if (mark >= 0 && mark + 3 >= url.GetLength()) return {};
  const Jx_XString rest = mark >= 0 ? url.GetMid(mark + 3) : url;
  const int slash = rest.Find(u'/');
  if (slash < 0) return Jx_XString(u"/");
  const int query = rest.Find(u'?', slash);
  return query < 0 ? rest.GetMid(slash) : rest.GetMid(slash, query - slash);
}

Jx_XString GetUrlPort(const Jx_XString& url) {
  const int mark = url.Find(u"://");
  const int colon = url.Find(u':', mark >= 0 ? mark + 3 : 1);
  if (colon < 0) return {};
  const int slash = url.Find(u'/', colon + 1);
  return slash < 0 ? url.GetMid(colon + 1) : url.GetMid(colon + 1, slash - colon - 1);
}

}  // namespace Jx_SystemUtil
