/*
 * Cuts an address at its separators, each function searching the full text afresh and sharing no
 * state.
 */
#include "net/jx_urlparts.h"

Jx_XString GetUrlScheme(const Jx_XString& url) {
  const int i = url.Find(u"://");
  if (i < 0) return {};
  Jx_XString left = url.GetLeft(i);
  if (!left.IsEmpty() && left.FindOneOf(u"/:?{}()[]") >= 0) return {};
  return left;
}

Jx_XString GetUrlHost(const Jx_XString& url) {
  const int i = url.Find(u"://");
  const Jx_XString s = i >= 0 ? url.GetMid(i + 3) : url;
  int j = s.Find(u':');
  if (j < 0) j = s.Find(u'/');
  return j < 0 ? s : s.GetLeft(j);
}

Jx_XString GetUrlPort(const Jx_XString& url) {
  int i = url.Find(u"://");
  if (i < 0) i = 0;
  const int j = url.Find(u':', i + 1);
  if (j < 0) return {};
  Jx_XString s = url.GetMid(j + 1);
  const int k = s.Find(u'/');
  return k < 0 ? s : s.GetLeft(k);
}

Jx_XString GetUrlPath(const Jx_XString& url) {
  const int i = url.Find(u"://");
  if (i >= 0 && i + 3 >= url.GetLength()) return {};
  const Jx_XString s = i >= 0 ? url.GetMid(i + 3) : url;
  const int k = s.Find(u'/');
  if (k < 0) return Jx_XString(u"/");
  Jx_XString path = s.GetMid(k);
  const int q = path.Find(u'?');
  return q < 0 ? path : path.GetLeft(q);
}
