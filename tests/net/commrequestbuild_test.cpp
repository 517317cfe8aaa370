/*
 * Checks the functions that choose an HTTP method, build a request's header text and form its key,
 * without a server. The default and the full header text are compared whole, so the order of the
 * lines and the missing CRLF after the last one count too.
 */
#include "net/jx_commrequestbuild.h"

#include <gtest/gtest.h>

namespace {

// Only kind 8 reads the method text, in any letter case: "Delete" gives DELETE, while "OPTIONS"
// falls back to GET. For kinds 1 and 7 the body flag decides, so "PUT" becomes GET without a body
// and POST with one.
TEST(CommRequestBuild, MethodByKind) {
  struct Case {
    int32_t kind;
    const char* text;
    bool body;
    const char* method;
  } cases[] = {
      {8, "patch", false, "PATCH"}, {8, "Delete", true, "DELETE"}, {8, "OPTIONS", false, "GET"},
      {8, "post", false, "POST"},   {1, "PUT", false, "GET"},      {1, "PUT", true, "POST"},
      {7, "", true, "POST"},
  };
  for (const Case& c : cases) EXPECT_EQ(Jx_CommChooseMethod(c.kind, c.text, c.body), c.method) << c.text;
}

TEST(CommRequestBuild, HeadersInOrderWithCallerReplacements) {
  Jx_CommHeaderInput in;
  EXPECT_EQ(Jx_CommBuildRequestHeaders(in),
            "Cache-Control: no-cache\r\nConnection: Close\r\nAccept-Encoding: gzip, deflate\r\nContent-Type: text/xml");
  struct Case {
    int32_t kind, subKind;
    const char* type;
  } types[] = {{1, 2, "application/octet-stream"}, {1, 4, "text/plain"}, {3, 5, "application/json"},
               {1, 0, "text/xml"}, {7, 5, nullptr}};
  for (const Case& c : types) {
    in.kind = c.kind;
    in.subKind = c.subKind;
    std::string h = Jx_CommBuildRequestHeaders(in);
    size_t at = h.find("Content-Type: ");
    if (c.type == nullptr) {
      EXPECT_EQ(at, std::string::npos);
    } else {
      EXPECT_EQ(h.substr(at + 14, h.find("\r\n", at) - at - 14), c.type);
    }
  }
  in = Jx_CommHeaderInput{};
  in.keepAlive = true;
  in.referer = "http://a.test/";
  in.etag = "\"v1\"";
  in.cacheDate = "Sun, 13 Dec 2026 10:00:00 GMT";
  // The name spelled as the built-in one replaces that value in place. The lower-case spelling
  // does not match it and is added as a line of its own after the cache headers.
  in.callerHeaders = {{"Content-Type", "application/json"}, {"content-type", "x/y"}, {"X-A", "1"}};
  EXPECT_EQ(Jx_CommBuildRequestHeaders(in),
            "Cache-Control: no-cache\r\nAccept-Encoding: gzip, deflate\r\nContent-Type: application/json\r\n"
            "Referer: http://a.test/\r\nIf-None-Match: \"v1\"\r\nIf-Modified-Since: Sun, 13 Dec 2026 10:00:00 GMT\r\n"
            "content-type: x/y\r\nX-A: 1");
  EXPECT_EQ(Jx_CommRequestKey(7, "http://a.test/x"), "CREQ7http://a.test/x");
}

}  // namespace
