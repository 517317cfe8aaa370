#include <gtest/gtest.h>

#include "sysutil/jx_systemutil_url.h"

namespace {

using namespace Jx_SystemUtil;

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

TEST(UrlTest, TransUrl) {
  const Jx_XString base(u"http://h/app/index.html");
  struct Row {
    const char16_t* base;
    const char16_t* location;
    const char* expected;
  } rows[] = {
      {base, u"img/a.png", "http://h/app/img/a.png"},
      {base, u"/lib/x.js", "http://h/lib/x.js"},
      {base, u"../up/./x.js", "http://h/up/x.js"},
      {u"https://h:8080/a/b", u"\\lib\\x.js", "https://h:8080/lib/x.js"},
      {u"C:\\apps\\start.json", u"/lib/x.js", "file:///lib/x.js"},
      {u"/srv/app/start.json", u"/lib/x.js", "file:///lib/x.js"},
      {u"file:///srv/app/start.json", u"data/x", "file:///srv/app/data/x"},
      {base, u"C:\\dir\\x", "file://C:/dir/x"},
      {base, u"http://other/../../x", "http://other/../../x"},  // cannot be made absolute: unchanged
      {u"start.json", u"x.png", "x.png"},                       // no folder, not full: joined as it is
  };
  for (const Row& r : rows) EXPECT_EQ(U8(TransURL(r.base, r.location)), r.expected) << U8(r.location);
}

TEST(UrlTest, GetAbsUrl) {
  struct Row {
    const char16_t* in;
    const char* out;
  } rows[] = {
      {u"http://h/a/./b/../c/", "http://h/a/c"},
      {u"http://h/../../x", ""},
      {u"http://h//a", "http://h//a"},
      {u"http://h/a/.", "http://h/a/."},
      {u"http://h\\a\\b", "http://h/a/b"},
      {u"http://", ""},
      {u"no-scheme/a", ""},
      {u"http://./", "http://"},
  };
  for (const Row& r : rows) EXPECT_EQ(U8(GetAbsUrl(r.in)), r.out) << U8(r.in);
  Jx_XString location(u"http://h/../../x");
  EXPECT_EQ(TransAbsUrl(u"http://b/", location), 0);
  EXPECT_EQ(U8(location), "http://h/../../x");
}

TEST(UrlTest, IsFullUrl) {
  struct Row {
    const char16_t* in;
    int full;
  } rows[] = {{u"", 1},           {u"\\\\server\\share", 1}, {u"a:b/c:/d", 1}, {u"/x", 1},
              {u"img/a.png", 0},  {u":/x", 0},              {u"c:\\x", 1},    {u"x:", 0}};
  for (const Row& r : rows) EXPECT_EQ(IsFullUrl(r.in), r.full) << U8(r.in);
}

TEST(UrlTest, ParseCookie) {
  struct Row {
    const char16_t* text;
    int length;
    const char* name;
    const char* value;
  } rows[] = {{u"sid=42", 6, "sid", "42"},
              {u"=42", 3, "=42", ""},
              {u"sid", 3, "sid", ""},
              {u"a=bcdef", 4, "a", "bcd"},     // length counts the separator as one character
              {u"a=b", 1000, "a", "b"}};      // a length beyond the text stops at its end
  for (const Row& r : rows) {
    Jx_XString name, value;
    ParseCookie(r.text, r.length, u"=", name, value);
    EXPECT_EQ(U8(name), r.name);
    EXPECT_EQ(U8(value), r.value);
  }
}

// Address cuts, odd addresses included: the trust checks, the cookie store
// and the choice of a protocol module compare exactly these texts.
TEST(UrlTest, CutsAddressesIntoSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
  } const cases[] = {
      {"http://h.example:8080/a/b.js?x=1", "http", "h.example", "8080", "/a/b.js"},
      {"https://h.example", "https", "h.example", "", "/"},
      {"http://", "http", "", "", ""},
      // A colon in the path stands in for a port, but the host ends at the
      // path, so another server never passes for the name after the slash.
      {"http://h.example/a:b/c", "http", "h.example", "b", "/a:b/c"},
      {"http://evil.example/.good.example:1/", "http", "evil.example", "1", "/.good.example:1/"},
      {"http://h.example:81?q=/x", "http", "h.example", "81?q=", "/x"},
      {"http://h.example:81?q=1", "http", "h.example", "81?q=1", "/"},
      {"h.example/a/b?c", "", "h.example", "", "/a/b"},
      {"h.example:9/a", "", "h.example", "9", "/a"},
      {"a{b://h/p", "", "h", "", "/p"},
      {"a/b://h/p", "", "h", "", "/p"},
      {"://h/p#f", "", "h", "", "/p#f"},
      {"file:///C:/dir/f.txt", "file", "", "", "/C:/dir/f.txt"},
      {"", "", "", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Jx_XString url = Jx_XString::FromUtf8(c.url);
    EXPECT_EQ(GetUrlScheme(url).ToUtf8(), c.scheme);
    EXPECT_EQ(GetUrlHost(url).ToUtf8(), c.host);
    EXPECT_EQ(GetUrlPort(url).ToUtf8(), c.port);
    EXPECT_EQ(GetUrlPath(url).ToUtf8(), c.path);
  }
}

}  // namespace
