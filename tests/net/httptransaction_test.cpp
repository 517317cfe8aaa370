#include "net/jx_httptransaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/jx_error.h"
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
  Jx_HttpLoadResult Get(const std::string& url, int kind = 1, int retries = 0, int traceMode = 2) {
    Jx_HttpLoad load;
    load.url = Jx_XString::FromUtf8(url);
    load.kind = kind;
    // Answers that the test means to arrive get a bound no loopback answer
    // passes, also on a loaded machine under a sanitizer; the tests of the
    // time-out set their own.
    load.timeoutSeconds = 30;
    load.retries = retries;
    load.traceMode = traceMode;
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

// The host's wording of a failed load, as the framework registers it.
constexpr char16_t kLoadFailed[] = u"The resource could not be loaded";

// Challenges and a moved resource: /once challenges its first request
// only, /server and /proxy every request, /gone says where the resource
// went, /ok answers; anything else challenges in a scheme no client knows.
std::atomic<int> g_onceSeen{0};
JxTestReply Guarded(const std::string& req) {
  const std::string path = req.substr(4, req.find(' ', 4) - 4);
  if (path == "/ok" || (path == "/once" && g_onceSeen++ > 0)) return {JxTestAnswer("200 OK", "", "in")};
  if (path == "/once" || path == "/server") return {JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "")};
  if (path == "/proxy") return {JxTestAnswer("407 Proxy Authentication Required", "Proxy-Authenticate: Negotiate\r\n", "")};
  if (path == "/gone") return {JxTestAnswer("404 Not Found", "Location: /elsewhere\r\n", "")};
  return {JxTestAnswer("401 Unauthorized", "WWW-Authenticate: Custom x\r\n", "")};
}

TEST(HttpTransaction, ChallengesAreAnsweredOnceThenFailWithTheHostsWordingAfterTheRetries) {
  Jx_Error::SetMsg(u"comm_fail_loaddetail", kLoadFailed);
  JxTestHttpServer server(Guarded);
  Fixture f;
  // The host's wording, then the status in words.
  const std::string failed = "The resource could not be loaded";
  struct Case {
    const char* path;
    int retries;
    int32_t close, stored;
    std::string text;
    size_t requests;
  } const cases[] = {
      {"/once", 0, 0, 200, "(200) " + server.Url("/once") + "\n", 2},
      // The second challenge fails; each retry meets it again.
      {"/server", 0, -1, 401, "(401) " + failed + ": Unauthorized\n", 2},
      {"/server", 2, -1, 401, "(401) " + failed + ": Unauthorized\n", 4},
      // No credentials to answer a proxy with: failed at once, no retry.
      {"/proxy", 1, -1, 407,
       "(407) " + failed + ": the proxy asks for a user name and password (407 Proxy Authentication Required)\n", 1},
      // No known scheme: the status held before the challenge, none yet.
      {"/unknown", 1, -1, 10499, "for 0 in " + failed, 2},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " retries " + std::to_string(c.retries));
    Jx_HttpLoadResult r = f.Get(server.Url(c.path), 1, c.retries);
    EXPECT_EQ(r.closeCode, c.close);
    EXPECT_EQ(r.statusCode, c.stored);
    EXPECT_NE(r.statusText.ToUtf8().find(c.text), std::string::npos) << r.statusText.ToUtf8();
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

TEST(HttpTransaction, WhatEachTraceModeWritesToTheDebuggerOutput) {
  Jx_Error::SetMsg(u"comm_fail_loaddetail", kLoadFailed);
  JxTestHttpServer server(Guarded);
  Fixture f;
  const std::string kNotFoundLine = "[(404) The resource could not be loaded::";
  struct Case {
    const char* path;
    int mode;
    std::vector<std::string> shown, hidden;
  } const cases[] = {
      // A 404's own status line never reaches the debugger, the host's
      // wording of the failed load always does.
      {"/gone", 0, {kNotFoundLine}, {"(404) /elsewhere"}},
      {"/gone", 1, {kNotFoundLine}, {"(404) /elsewhere"}},
      {"/gone", 2, {kNotFoundLine}, {"(404) /elsewhere"}},
      {"/ok", 2, {}, {"(200) "}},
      {"/unknown", 0, {}, {"(12015) ChooseAuthScheme"}},
      {"/unknown", 1, {"(12015) ChooseAuthScheme\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
    testing::internal::CaptureStderr();
    f.Get(server.Url(c.path), 1, 0, c.mode);
    const std::string written = testing::internal::GetCapturedStderr();
    for (const std::string& line : c.shown) EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    for (const std::string& line : c.hidden) EXPECT_EQ(written.find(line), std::string::npos) << line << "\n" << written;
  }
  Jx_HttpLoadResult gone = f.Get(server.Url("/gone"), 1, 3, 0);
  EXPECT_EQ(gone.statusCode, 404);
  EXPECT_NE(gone.statusText.ToUtf8().find("(404) The resource could not be loaded: Not Found\n"), std::string::npos)
      << gone.statusText.ToUtf8();
  EXPECT_EQ(gone.attempts, 1) << "never retried";
}

TEST(HttpTransaction, ASetCookieHeaderLongerThan511CharactersEndsTheWalk) {
  const std::string longValue(520, 'x');
  JxTestHttpServer server([&](const std::string&) -> JxTestReply {
    return {JxTestAnswer("200 OK",
                         "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nSet-Cookie: long=" + longValue +
                             "\r\nSet-Cookie: after=3\r\n",
                         "in")};
  });
  Fixture f;
  const Jx_XString url = Jx_XString::FromUtf8(server.Url("/app/x"));
  EXPECT_EQ(f.Get(server.Url("/app/x")).closeCode, 0);
  Jx_XString value;
  int secure = 0;
  EXPECT_EQ(f.jar.GetCookie(url, u"b", value, secure), 1);
  EXPECT_EQ(f.jar.GetCookie(url, u"long", value, secure), 0);
  EXPECT_EQ(f.jar.GetCookie(url, u"after", value, secure), 0) << "the walk ended at the long header";
}

// A login whose answer is a redirect that sets the session cookie, and a
// logout (any path ending so) whose redirect answer sets `g_logout`; every
// other path echoes the request it got.
std::atomic<const char*> g_logout{""};
JxTestReply Session(const std::string& req) {
  const size_t from = req.find(' ') + 1;
  const std::string path = req.substr(from, req.find(' ', from) - from);
  if (path == "/login") return {JxTestAnswer("302 Found", "Set-Cookie: sid=abc; Path=/\r\nLocation: /home\r\n", "")};
  if (path.size() >= 7 && path.substr(path.size() - 7) == "/logout")
    return {JxTestAnswer("302 Found", std::string("Set-Cookie: ") + g_logout.load() + "\r\nLocation: /bye\r\n", "")};
  return {JxTestAnswer("200 OK", "", req)};
}

// A POST answered with a redirect is followed by a GET without the body,
// for script's requests and the loads alike, and carries the cookie that
// the redirect answer set; so does every later request. A Set-Cookie that
// deletes the cookie (by Max-Age, or a past Expires when there is no
// Max-Age, 1970 or earlier) takes it from the jar, even from a deeper
// directory; an Expires that is no date is passed over.
TEST(HttpTransaction, RedirectAnswersSetAndDeleteCookiesOnTheWay) {
  JxTestHttpServer server(Session);
  const struct {
    const char* path;    // of the logout
    const char* logout;  // the Set-Cookie of its answer
    const char* after;   // the Cookie line requests carry then ("" none)
  } cases[] = {
      {"/logout", "sid=; Max-Age=0", ""},
      {"/app/logout", "sid=x; Max-Age=-1; Path=/", ""},
      {"/logout", "sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT", ""},
      {"/logout", "sid=; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/", ""},
      {"/logout", "sid=x; Expires=Mon, 01 Jan 1900 00:00:00 GMT", ""},
      {"/logout", "sid=x; Expires=Wed, 31 Dec 1969 23:59:58 GMT", ""},
      {"/logout", "sid=x; Expires=Wed, 31 Dec 1969 23:59:59 GMT", ""},
      {"/logout", "sid=x; Expires=Mon, 01 Jan 1900 00:00:00 GMT; Expires=someday", ""},
      {"/logout", "sid=new; Expires=someday", "Cookie: sid=new\r\n"},
      {"/logout", "sid=new; Expires=Fri, 01 Jan 2100 00:00:00 GMT", "Cookie: sid=new\r\n"},
      {"/logout", "sid=new; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "Cookie: sid=new\r\n"},
      {"/logout", "sid=new; Max-Age=soon", "Cookie: sid=new\r\n"},
  };
  for (int32_t kind : {1, 8}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(kind) + " " + c.logout);
      Fixture f;
      Jx_HttpLoad login;
      login.url = Jx_XString::FromUtf8(server.Url("/login"));
      login.kind = kind;
      login.method = "POST";
      login.headers = "Content-Type: text/xml";
      login.body = "user=u&password=p";
      login.hasBody = true;
      login.timeoutSeconds = 5;
      const Jx_HttpLoadResult home = f.runner.Run(login);
      EXPECT_EQ(home.closeCode, 0);
      EXPECT_EQ(home.body.rfind("GET /home HTTP/1.1\r\n", 0), 0u) << home.body;
      EXPECT_NE(home.body.find("\r\nCookie: sid=abc\r\n"), std::string::npos) << home.body;
      for (const char* gone : {"Content-Length", "Content-Type", "password"})
        EXPECT_EQ(home.body.find(gone), std::string::npos) << gone;
      EXPECT_NE(f.Get(server.Url("/app/data"), kind).body.find("\r\nCookie: sid=abc\r\n"), std::string::npos);

      g_logout = c.logout;
      const std::string bye = f.Get(server.Url(c.path), kind).body;
      EXPECT_EQ(bye.rfind("GET /bye HTTP/1.1\r\n", 0), 0u) << bye;
      const std::string later = f.Get(server.Url("/app/data"), kind).body;
      for (const std::string& seen : {bye, later}) {
        const size_t at = seen.find("\r\nCookie: ");
        EXPECT_EQ(at == std::string::npos ? "" : seen.substr(at + 2, seen.find("\r\n", at + 2) - at), c.after) << seen;
      }
    }
  }
}

}  // namespace
