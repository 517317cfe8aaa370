// Address cuts, odd addresses included: callers compare exactly these texts.
#include "net/jx_urlparts.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlPartsTest, CutsAddressesIntoSchemeHostPortAndPath) {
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
      // A colon in the path stands in for a port.
      {"http://h.example/a:b/c", "http", "h.example/a", "b", "/a:b/c"},
      {"http://h.example:81?q=/x", "http", "h.example", "81?q=", "/x"},
      {"http://h.example:81?q=1", "http", "h.example", "81?q=1", "/"},
      {"h.example/a/b?c", "", "h.example", "", "/a/b"},
      {"h.example:9/a", "", "h.example", "9", "/a"},
      {"a{b://h/p", "", "h", "", "/p"},
      {"a/b://h/p", "", "h", "", "/p"},
      {"://h/p#f", "", "h", "", "/p#f"},
      {"file:///C:/dir/f.txt", "file", "/C", "", "/C:/dir/f.txt"},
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
