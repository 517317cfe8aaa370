#include "net/jx_httptransaction.h"

#include <gtest/gtest.h>

#include <atomic>

#include "net/jx_cookiemanager.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

JxTestReply Script(const std::string& req) {
  std::string path = req.substr(4, req.find(' ', 4) - 4);
  if (path == "/login") return {JxTestAnswer("200 OK", "Set-Cookie: sid=abc; Path=/; HttpOnly\r\n", "in")};
  if (path == "/app/data") return {JxTestAnswer("200 OK", "ETag: \"v1\"\r\n", "data")};
  if (path == "/cached") return {JxTestAnswer("304 Not Modified", "", "")};
  if (path == "/forbidden") return {JxTestAnswer("403 Forbidden", "", "error page")};
  if (path == "/broken") return {JxTestAnswer("500 Internal Server Error", "", "error page")};
  if (path == "/gone") return {JxTestAnswer("404 Not Found", "", "error page")};
  if (path == "/moved") return {JxTestAnswer("302 Found", "Location: /app/data\r\n", "")};
  if (path == "/garbage") return {"NOT HTTP\r\n\r\n"};
  if (path == "/stall") return {"", true};
  // Headers, then a byte every 100 ms: never silent, never done.
  if (path == "/trickle") return {"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", false, 100};
  if (path == "/longheader") return {"HTTP/1.1 200 OK\r\nX-Fill: " + std::string(300 * 1024, 'a') + "\r\n\r\n"};
  if (path == "/manyheaders") {
    std::string lines;
    for (int i = 0; i < 4000; ++i) lines += "X-Fill-" + std::to_string(i) + ": " + std::string(80, 'a') + "\r\n";
    return {"HTTP/1.1 200 OK\r\n" + lines + "\r\n"};
  }
  return {JxTestAnswer("200 OK", "", "other")};
}

struct Fixture {
  JxPortHttpSession session{"agent/1"};
  Jx_CookieManager jar;
  Jx_HttpTransactionRunner runner{&session, &jar, nullptr};
  Jx_HttpLoadResult Get(const std::string& url, int kind = 1) {
    Jx_HttpLoad load;
    load.url = Jx_XString::FromUtf8(url);
    load.kind = kind;
    load.timeoutSeconds = 1;
    return runner.Run(load);
  }
};

TEST(HttpTransaction, CookiesGoOnlyToTheHostThatSetThem) {
  JxTestHttpServer a(Script), b(Script);
  Fixture f;
  const std::string hostA = "http://127.0.0.1:" + std::to_string(a.port());
  const std::string hostB = "http://localhost:" + std::to_string(b.port());
  EXPECT_EQ(f.Get(hostA + "/login").closeCode, 0);
  EXPECT_EQ(f.Get(hostA + "/app/data").body, "data");
  EXPECT_EQ(f.Get(hostB + "/app/data").body, "data");
  ASSERT_EQ(a.Requests().size(), 2u);
  EXPECT_NE(a.Requests()[1].find("\r\nCookie: sid=abc\r\n"), std::string::npos);
  ASSERT_EQ(b.Requests().size(), 1u);
  EXPECT_EQ(b.Requests()[0].find("Cookie:"), std::string::npos);
}

TEST(HttpTransaction, StatusesEndTheLoadAndOnlySuccessIsDeliveredOrCached) {
  JxTestHttpServer server(Script);
  Fixture f;
  struct Case {
    const char* path;
    int32_t kind, close, stored;
    const char* body;
    bool cacheable;
  } cases[] = {
      {"/app/data", 1, 0, 200, "data", true},
      {"/moved", 1, 0, 200, "data", true},
      {"/cached", 1, 0, 304, "", false},
      {"/forbidden", 1, -1, 403, "", false},
      {"/broken", 3, -1, 500, "", false},
      {"/gone", 1, -3, 404, "", false},
      {"/broken", 8, -1, 500, "error page", false},  // a script request reads the failed answer
      {"/garbage", 1, -1, 10499, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Jx_HttpLoadResult r = f.Get(server.Url(c.path), c.kind);
    EXPECT_EQ(r.closeCode, c.close);
    EXPECT_EQ(r.statusCode, c.stored);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.cacheable, c.cacheable);
  }
  EXPECT_EQ(f.Get(server.Url("/app/data")).etag, "\"v1\"");
}

TEST(HttpTransaction, AStalledServerTimesOutOnEveryAttempt) {
  JxTestHttpServer server(Script);
  Fixture f;
  Jx_HttpLoad load;
  load.url = Jx_XString::FromUtf8(server.Url("/stall"));
  load.timeoutSeconds = 1;
  load.retries = 1;
  Jx_HttpLoadResult r = f.runner.Run(load);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.closeCode, -1);
  EXPECT_EQ(r.statusCode, 10408);
  EXPECT_EQ(r.statusText.ToUtf8().rfind("(12002) ", 0), 0u);
  EXPECT_EQ(server.Requests().size(), 2u);

  load.url = Jx_XString::FromUtf8("nonsense");
  r = f.runner.Run(load);
  EXPECT_EQ(r.statusCode, 10499);
  EXPECT_NE(r.statusText.ToUtf8().find("Request URL invalid."), std::string::npos);
}

TEST(HttpTransaction, ChallengesAreAnsweredOnceThenFail) {
  // /once challenges the first request only; the others every time.
  std::atomic<int> seen{0};
  JxTestHttpServer server([&](const std::string& req) -> JxTestReply {
    const std::string path = req.substr(4, req.find(' ', 4) - 4);
    if (path == "/once" && seen++ > 0) return {JxTestAnswer("200 OK", "", "in")};
    if (path == "/once" || path == "/server") return {JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "")};
    if (path == "/proxy") return {JxTestAnswer("407 Proxy Authentication Required", "Proxy-Authenticate: Negotiate\r\n", "")};
    return {JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Custom x\r\n", "")};
  });
  Fixture f;
  struct Case {
    const char* path;
    int32_t close, stored;
    const char* text;
    size_t requests;
  } const cases[] = {
      {"/once", 0, 200, "(200) ", 2},
      {"/server", -1, 10499, "(12015) On401Response: ", 2},
      {"/proxy", -1, 10499, "(12015) On407Response: ", 2},
      {"/unknown", -1, 10499, "(12015) ChooseAuthScheme\n", 1},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Jx_HttpLoadResult r = f.Get(server.Url(c.path));
    EXPECT_EQ(r.closeCode, c.close);
    EXPECT_EQ(r.statusCode, c.stored);
    EXPECT_EQ(r.statusText.ToUtf8().rfind(c.text, 0), 0u) << r.statusText.ToUtf8();
    EXPECT_EQ(server.Requests().size() - before, c.requests);
    before = server.Requests().size();
  }
}

// Hostile answers end on the first attempt with their own error: an answer
// that never ends passes the transfer's overall limit; a header block past
// its limit is no broken connection and is not sent again.
TEST(HttpTransaction, HostileAnswersEndWithTheirOwnErrorAndNoRetry) {
  JxTestHttpServer server(Script);
  Fixture f;
  const struct {
    const char* path;
    int retries, attempts;
    const char* text;
  } rows[] = {
      {"/trickle", 0, 1, "(12002) "},
      {"/longheader", 2, 1, "(12182) "},
      {"/manyheaders", 2, 1, "(12182) "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    Jx_HttpLoad load;
    load.url = Jx_XString::FromUtf8(server.Url(row.path));
    load.timeoutSeconds = 1;
    load.retries = row.retries;
    const Jx_HttpLoadResult r = f.runner.Run(load);
    EXPECT_EQ(r.attempts, row.attempts);
    EXPECT_EQ(r.closeCode, -1);
    EXPECT_EQ(r.statusText.ToUtf8().rfind(row.text, 0), 0u) << r.statusText.ToUtf8();
  }
  // An address that is not one has a text of its own too.
  Jx_HttpLoad load;
  load.url = Jx_XString::FromUtf8("nonsense");
  EXPECT_EQ(f.runner.Run(load).statusText.ToUtf8(), "(87) Request URL invalid.: The parameter is incorrect.\n");
}

}  // namespace
