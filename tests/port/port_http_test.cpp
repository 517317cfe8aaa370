/*
 * Sends JxPortHttpRequest objects to servers on the local machine and checks the status, headers,
 * body or error number each ends with. A request is made on a session, opened with a method and
 * URL, given its options, sent, and then asked for its answer. The plain servers choose an answer
 * by the request's path, and /echo returns the request itself, which shows what really went over
 * the wire. The TLS tests share one folder of certificates and read the server's log to see which
 * requests arrived. The last test needs no server, only the functions that rewrite proxy settings.
 */
#include "port/jx_port_http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port/http_test_server.h"
#include "port/jx_port_error.h"

namespace {

// Takes the text between the first two spaces of the request line. For "GET /ok HTTP/1.1" the
// spaces are at 3 and 7, so three characters from position 4 give "/ok". The request must have
// both spaces.
std::string PathOf(const std::string& request) {
  size_t a = request.find(' ');
  return request.substr(a + 1, request.find(' ', a + 1) - a - 1);
}

// One scripted server answers by path, good and bad alike.
JxTestReply Script(const std::string& req) {
  std::string path = PathOf(req);
  // The length is given because the data holds zero bytes, and a string built from the bare
  // literal would end at the first of them. It has to change along with the bytes; the same goes
  // for the next one.
  const std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x50"
                       "\xc8\x80\x33\x01\xac\x5f\xf1\x27\x15\x00\x00\x00", 33);
  const std::string zl("\x78\x9c\xcb\x48\xcd\xc9\xc9\x57\x48\x49\x4d\xcb\x49\x2c\x49\x05\x00\x23\x0c\x05\x0a", 21);
  if (path == "/ok") return {JxTestAnswer("200 OK", "X-One: a\r\nSet-Cookie: s=1\r\nSet-Cookie: t=2\r\n", "hello")};
  if (path == "/missing") return {JxTestAnswer("404 Not Found", "", "no such file")};
  // A chunk of 5 bytes and one of 6, then the chunk of size 0 that ends the body: together "hello
  // world".
  if (path == "/chunked")
    return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"};
  if (path == "/gzip") return {JxTestAnswer("200 OK", "Content-Encoding: gzip\r\n", gz)};
  if (path == "/deflate") return {JxTestAnswer("200 OK", "Content-Encoding: deflate\r\n", zl)};
  if (path == "/redirect") return {JxTestAnswer("302 Found", "Location: /ok\r\n", "")};
  // Points at itself, so only the request's redirect limit ends it.
  if (path == "/loop") return {JxTestAnswer("302 Found", "Location: /loop\r\n", "")};
  if (path == "/garbage") return {"SURPRISE\r\n\r\nnot http at all"};
  if (path == "/badheader") return {"HTTP/1.1 200 OK\r\nthis is not a header\r\n\r\n"};
  // Promises 1000 bytes and delivers 13, so the connection ends in the middle of the body.
  if (path == "/short") return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little"};
  if (path == "/huge") return {JxTestAnswer("200 OK", "", std::string(64 * 1024, 'x'))};
  if (path == "/stall") return {"", true};
  // The whole request comes back as the body, so a test can search it for the headers and body
  // that were sent.
  if (path == "/echo") return {JxTestAnswer("200 OK", "", req)};
  return {JxTestAnswer("500 Internal Server Error", "", "")};
}

TEST(PortHttp, AnswersAreReadWholeWithTheirStatusAndHeaders) {
  JxTestHttpServer server(Script);
  JxPortHttpSession session("agent/1");
  struct Case {
    const char* path;
    uint32_t status;
    const char* body;
  } cases[] = {
      {"/ok", 200, "hello"},
      {"/missing", 404, "no such file"},
      {"/chunked", 200, "hello world"},
      {"/gzip", 200, "hello gzip hello gzip"},
      {"/deflate", 200, "hello deflate"},
      {"/redirect", 200, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url(c.path)), 0u);
    // Needed for /redirect, which must end at the "hello" of /ok; without this call the 302 itself
    // would be the answer, as shown further down.
    r.SetMaxRedirects(5);
    // Send returns 0 for the 404 as well: an error status is still a complete answer, and its body
    // is kept.
    ASSERT_EQ(r.Send(), 0u);
    uint32_t status = 0;
    ASSERT_EQ(r.QueryStatus(&status), 0u);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.Body(), c.body);
  }
  JxPortHttpRequest r(&session);
  ASSERT_EQ(r.Open("GET", server.Url("/ok")), 0u);
  ASSERT_EQ(r.Send(), 0u);
  std::string v;
  // The server wrote "X-One"; header names are found without regard to case.
  EXPECT_EQ(r.QueryHeader("x-one", &v), 0u);
  EXPECT_EQ(v, "a");
  // A header that comes twice keeps both values, in the order they arrived.
  EXPECT_EQ(r.QueryHeaders("Set-Cookie"), (std::vector<std::string>{"s=1", "t=2"}));
  EXPECT_EQ(r.QueryHeader("X-None", &v), JX_ERROR_WINHTTP_HEADER_NOT_FOUND);

  // Without redirects allowed, the 3xx answer itself is the result.
  JxPortHttpRequest plain(&session);
  ASSERT_EQ(plain.Open("GET", server.Url("/redirect")), 0u);
  ASSERT_EQ(plain.Send(), 0u);
  uint32_t status = 0;
  ASSERT_EQ(plain.QueryStatus(&status), 0u);
  EXPECT_EQ(status, 302u);
  EXPECT_EQ(plain.QueryHeader("Location", &v), 0u);
}

TEST(PortHttp, MisbehavingServersEndInTheirErrorNumbers) {
  JxTestHttpServer server(Script);
  JxPortHttpSession session("agent/1");
  // Short limits, so that /stall ends in its timeout soon instead of holding up the run.
  session.SetTimeouts(0, 2000, 1000, 1000);
  struct Case {
    const char* path;
    uint32_t error;
  } cases[] = {
      {"/garbage", JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
      {"/badheader", JX_ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
      {"/short", JX_ERROR_WINHTTP_CONNECTION_ERROR},
      {"/huge", JX_ERROR_WINHTTP_RESPONSE_TOO_LARGE},
      {"/loop", JX_ERROR_WINHTTP_REDIRECT_FAILED},
      {"/stall", JX_ERROR_WINHTTP_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url(c.path)), 0u);
    r.SetMaxRedirects(5);
    // The limit is 16384 bytes and /huge sends 65536, so that transfer must be given up on the
    // way.
    r.SetMaxBodyBytes(16 * 1024);
    EXPECT_EQ(r.Send(), c.error);
    // Holds after a failure too: whatever part of the body was kept stays within the limit.
    EXPECT_LE(r.Body().size(), 16u * 1024);
  }
  // A port nobody listens on: bind one, note it, close it.
  int port = 0;
  {
    JxTestHttpServer gone(Script);
    port = gone.port();
  }
  JxPortHttpRequest refused(&session);
  ASSERT_EQ(refused.Open("GET", "http://127.0.0.1:" + std::to_string(port) + "/"), 0u);
  EXPECT_EQ(refused.Send(), JX_ERROR_WINHTTP_CANNOT_CONNECT);

  JxPortHttpRequest bad(&session);
  EXPECT_EQ(bad.Open("GET", "ftp://127.0.0.1/x"), JX_ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(bad.Open("GET", "not a url"), JX_ERROR_WINHTTP_INVALID_URL);
  // Both calls to Open failed, so the request has nothing to send and Send reports the wrong state
  // rather than trying.
  EXPECT_EQ(bad.Send(), JX_ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
}

// A server that keeps its connections open: every answer carries a header,
// except the one for /folded, whose first header line is a continuation line
// (which the previous answer's headers must not be taken to continue).
TEST(PortHttp, ConnectionsAreReusedAndEveryAnswerIsReadAfresh) {
  // Static, so the handler below can count in it without a capture, and atomic, because the
  // handler runs beside the test that reads it.
  static std::atomic<int> connections{0};
  const int port = JxTestServeEach(8, [](int c) {
    connections++;
    std::string in;
    char buf[4096];
    for (;;) {
      size_t end;
      // One recv may bring part of a request, so reading goes on until the blank line that ends
      // the headers is in the buffer.
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        // 0 means the client closed the connection and a negative number an error; either way this
        // connection is finished.
        if (n <= 0) {
          close(c);
          return;
        }
        in.append(buf, static_cast<size_t>(n));
      }
      const std::string path = PathOf(in.substr(0, end));
      // Drops the request and the 4 bytes of its blank line; anything after them starts the next
      // request. This is enough only because the requests here have no body.
      in.erase(0, end + 4);
      const std::string answer = path == "/folded"
                                     ? "HTTP/1.1 200 OK\r\n folded: on\r\nContent-Length: 2\r\n\r\nno"
                                     : "HTTP/1.1 200 OK\r\nX-Last: a header value\r\nContent-Length: 2\r\n\r\nok";
      // MSG_NOSIGNAL turns a connection the client has closed into an error return; without it
      // SIGPIPE could end the test program.
      if (send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
        close(c);
        return;
      }
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  JxPortHttpSession session("agent/1");
  // The order matters: /folded comes right after an answer with X-Last, on the same connection,
  // and /d shows that a good answer is read normally after the failed one.
  for (const char* path : {"/a", "/b", "/c", "/folded", "/d"}) {
    SCOPED_TRACE(path);
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", base + path), 0u);
    if (std::string(path) == "/folded") {
      EXPECT_NE(r.Send(), 0u);
      continue;
    }
    ASSERT_EQ(r.Send(), 0u);
    EXPECT_EQ(r.Body(), "ok");
    std::string v;
    EXPECT_EQ(r.QueryHeader("X-Last", &v), 0u);
    // The first three went over one connection.
    if (std::string(path) == "/c") {
      EXPECT_EQ(connections.load(), 1);
    }
  }
  // An HTTP/1.1 request that asks to close ends its connection, although
  // this server would keep it: the next request opens another.
  for (const char* path : {"/close", "/after"}) {
    SCOPED_TRACE(path);
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", base + path), 0u);
    if (std::string(path) == "/close") r.AddHeaders("Connection: Close");
    ASSERT_EQ(r.Send(), 0u);
  }
  // The first connection served /a to /folded and was given up after the bad answer. The second
  // served /d and /close, and /after needed the third.
  EXPECT_EQ(connections.load(), 3);
}

TEST(PortHttp, HeadersAndBodyAreSentAsGivenAndInjectionIsRefused) {
  JxTestHttpServer server(Script);
  JxPortHttpSession session("agent/7.1");
  JxPortHttpRequest r(&session);
  ASSERT_EQ(r.Open("POST", server.Url("/echo")), 0u);
  EXPECT_EQ(r.AddHeaders("X-A: 1\r\nX-B: two"), 0u);
  // A line feed without a carriage return could smuggle in a second header, so the call is
  // refused; the search for X-Evil in the echo confirms that it was not sent.
  EXPECT_EQ(r.AddHeaders("X-C: 3\nX-Evil: 1"), static_cast<uint32_t>(JX_ERROR_INVALID_PARAMETER));
  EXPECT_EQ(r.AddHeaders("no colon here"), static_cast<uint32_t>(JX_ERROR_INVALID_PARAMETER));
  r.SetBody("a=1&b=2");
  ASSERT_EQ(r.Send(), 0u);
  const std::string& echo = r.Body();
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(echo.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(echo.find("\r\nUser-Agent: agent/7.1\r\n"), std::string::npos);
  EXPECT_NE(echo.find("\r\nX-A: 1\r\nX-B: two\r\n"), std::string::npos);
  EXPECT_EQ(echo.find("X-Evil"), std::string::npos);
  EXPECT_EQ(echo.substr(echo.size() - 7), "a=1&b=2");
}

// A body handed over piece by piece, from its start again on every Rewind.
class StringSource : public JxPortHttpBodySource {
 public:
  explicit StringSource(std::string text) : m_Text(std::move(text)) {}
  // Copies at most size bytes and moves on by as many. With a 7-byte text and a 4-byte buffer the
  // calls return 4, 3 and then 0, which marks the end. m_At never passes the text's length, so the
  // subtraction cannot wrap.
  int64_t Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, m_Text.size() - m_At);
    m_Text.copy(buffer, n, m_At);
    m_At += n;
    return static_cast<int64_t>(n);
  }
  bool Rewind() override {
    m_At = 0;
    return true;
  }

 private:
  std::string m_Text;
  // The next byte to hand out, from 0 up to the length of m_Text.
  size_t m_At = 0;
};

// A redirect answer with the status the path names ("/3xx/303"), pointing
// at the echo: the body of the final answer is the request that followed.
// "/away" points at the echo of the same server under another host name.
JxTestReply Redirecting(const std::string& req) {
  const std::string path = PathOf(req);
  // Dropping the 5 characters of "/3xx/" leaves the status: "/3xx/303" answers "303 Moved".
  if (path.rfind("/3xx/", 0) == 0) return {JxTestAnswer(path.substr(5) + " Moved", "Location: /echo\r\n", "")};
  if (path == "/away") {
    const size_t host = req.find("\r\nHost: 127.0.0.1:") + 18;
    const std::string port = req.substr(host, req.find("\r\n", host) - host);
    // Same server and port, but another host name, which is what makes the client treat the next
    // hop as a different server.
    return {JxTestAnswer("307 Moved", "Location: http://localhost:" + port + "/echo\r\n", "")};
  }
  return Script(req);
}

// After a 303, and after a 301 or 302 to a POST, the next request is a GET
// without the body or the headers that describe it; 307 and 308 send the
// same method and body again, a streamed body from its start.
TEST(PortHttp, RedirectsRepeatOrDropTheBodyAsBrowsersDo) {
  JxTestHttpServer server(Redirecting);
  JxPortHttpSession session("agent/1");
  const struct {
    const char* method;
    const char* status;
    bool streamed;
    const char* then;  // the method of the next request
    bool body;         // whether the body went with it
  } cases[] = {
      {"POST", "301", false, "GET", false}, {"POST", "302", false, "GET", false},
      {"POST", "303", false, "GET", false}, {"PUT", "303", false, "GET", false},
      {"PUT", "301", false, "PUT", true},   {"PUT", "302", false, "PUT", true},
      {"POST", "307", false, "POST", true}, {"POST", "308", false, "POST", true},
      {"PATCH", "307", false, "PATCH", true}, {"POST", "303", true, "GET", false},
      {"POST", "307", true, "POST", true},  {"PUT", "308", true, "PUT", true},
  };
  const std::string body = "a=1&b=2";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.status + (c.streamed ? " streamed" : ""));
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open(c.method, server.Url(std::string("/3xx/") + c.status)), 0u);
    r.SetMaxRedirects(5);
    // Content-Type describes the body and must go when the body goes; X-Kept has nothing to do
    // with it and must survive each redirect.
    ASSERT_EQ(r.AddHeaders("Content-Type: text/plain\r\nX-Kept: 1"), 0u);
    StringSource source(body);
    // The request gets a pointer, so the source has to live until Send has returned. After a 307
    // or 308 it is read a second time, which works only if it was rewound first.
    if (c.streamed) r.SetBodySource(body.size(), &source);
    else r.SetBody(body);
    ASSERT_EQ(r.Send(), 0u);
    const std::string& echo = r.Body();
    EXPECT_EQ(echo.rfind(std::string(c.then) + " /echo HTTP/1.1\r\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("\r\nX-Kept: 1\r\n"), std::string::npos) << echo;
    // Comparing with c.body checks both ways: the lines must be there when the body was repeated
    // and missing when it was dropped. 7 is the length of "a=1&b=2".
    for (const char* line : {"\r\nContent-Type: text/plain\r\n", "\r\nContent-Length: 7\r\n"})
      EXPECT_EQ(echo.find(line) != std::string::npos, c.body) << line << echo;
    // The size is tested first because on a shorter echo the subtraction would wrap and substr
    // would throw.
    EXPECT_EQ(echo.size() >= body.size() && echo.substr(echo.size() - body.size()) == body, c.body) << echo;
  }

  // Each hop asks for its own cookies, after the redirect answer was heard;
  // what the caller meant for one server goes to no other.
  std::vector<std::string> heard, asked;
  JxPortHttpRequest r(&session);
  ASSERT_EQ(r.Open("GET", server.Url("/away")), 0u);
  r.SetMaxRedirects(5);
  ASSERT_EQ(r.AddHeaders("Authorization: Basic eDp5\r\nCookie: mine=1\r\nX-Kept: 1"), 0u);
  // Hears the redirect answer while the request still stands at the old address, so the entry is
  // "307" with the /away URL. The final 200 is not reported: heard ends with one entry.
  r.SetRedirectHook([&](const JxPortHttpRequest& answer) {
    uint32_t status = 0;
    answer.QueryStatus(&status);
    heard.push_back(std::to_string(status) + " " + answer.EffectiveUrl());
  });
  // The URL is stored before the count is taken, so the first hop gets "hop=1" and the second
  // "hop=2", the one the echo must show.
  r.SetCookieSource([&](const std::string& url) {
    asked.push_back(url);
    return "hop=" + std::to_string(asked.size());
  });
  ASSERT_EQ(r.Send(), 0u);
  const std::string next = "http://localhost:" + std::to_string(server.port()) + "/echo";
  EXPECT_EQ(heard, std::vector<std::string>{"307 " + server.Url("/away")});
  EXPECT_EQ(asked, (std::vector<std::string>{server.Url("/away"), next}));
  EXPECT_EQ(r.EffectiveUrl(), next);
  const std::string& echo = r.Body();
  EXPECT_NE(echo.find("\r\nCookie: hop=2\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r\nX-Kept: 1\r\n"), std::string::npos) << echo;
  // Both came from AddHeaders and belonged to the first host; the cookie from the source is asked
  // for anew and still goes out.
  for (const char* gone : {"Authorization", "mine=1"}) EXPECT_EQ(echo.find(gone), std::string::npos) << echo;
}

TEST(PortHttp, ErrorNumbersHaveMessages) {
  std::string text;
  for (uint32_t code : {12002u, 12007u, 12029u, 12030u, 12037u, 12038u, 12045u, 12152u, 12156u, 12175u}) {
    EXPECT_TRUE(JxPortHttpFormatMessage(code, &text)) << code;
    EXPECT_FALSE(text.empty());
  }
  text = "unchanged";
  // An unknown number returns false and leaves the caller's text as it was.
  EXPECT_FALSE(JxPortHttpFormatMessage(4242, &text));
  EXPECT_EQ(text, "unchanged");
}

// The certificates are made once for the suite and removed after its last test. m_Ok starts false,
// and each test asserts it first, so a failed setup is reported as such and not as a puzzling TLS
// error.
class PortHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test CA becomes trusted the way any other trusted certificate file is named.
    m_Dir = JxTestTrustCertificates("drovana-https-", m_Ok);
  }
  static void TearDownTestSuite() { JxTestForgetCertificates(m_Dir); }
  // Returns the whole file with its line ends; a file that cannot be opened gives an empty text.
  static std::string Lines(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static inline std::string m_Dir;
  static inline bool m_Ok = false;
};

TEST_F(PortHttps, PeersAreCheckedBeforeAnythingIsSent) {
  ASSERT_TRUE(m_Ok);
  JxPortHttpSession session("agent/1");
  session.SetSecureProtocolsTls12();
  struct Case {
    const char* cert;
    uint32_t error;
  } cases[] = {
      {"good", 0},
      {"expired", JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID},
      {"wronghost", JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID},
      {"self", JX_ERROR_WINHTTP_SECURE_INVALID_CA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert);
    // Each case has a log of its own, so its lines come from that case's server alone.
    std::string log = m_Dir + "/" + c.cert + ".log";
    JxTestTlsServer server(m_Dir + "/" + c.cert + ".pem", m_Dir + "/" + c.cert + ".key", log);
    ASSERT_GT(server.port(), 0);
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url("localhost", "/first")), 0u);
    // The log records the cookie next to the path, which would show it if it had reached a server
    // whose certificate was refused.
    r.AddHeaders("Cookie: secret=1");
    EXPECT_EQ(r.Send(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(r.Body(), "secure body");
      EXPECT_EQ(r.PeerChain().size(), 1u);
      EXPECT_FALSE(r.PeerAcceptedByHook());
    } else {
      EXPECT_TRUE(r.Body().empty());
    }
    // A second request whose hook trusts whatever it is shown goes through
    // only where nothing but the root's trust was missing: the host name and
    // the dates are checked whatever the hook says. The single-threaded
    // server logs in order, so the log shows whether the first got through.
    JxPortHttpRequest again(&session);
    ASSERT_EQ(again.Open("GET", server.Url("localhost", "/second")), 0u);
    again.SetCertificateHook([](const JxPortHttpPeerCheck&) { return true; });
    if (c.error == JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID || c.error == JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) {
      EXPECT_EQ(again.Send(), c.error);
      continue;
    }
    ASSERT_EQ(again.Send(), 0u);
    // With the self-signed certificate only /second is logged: the first request, cookie included,
    // never got there. "None" is what the log holds for a request without a cookie.
    EXPECT_EQ(Lines(log), c.error == 0 ? "/first secret=1\n/second None\n" : "/second None\n");
  }
}

TEST_F(PortHttps, AHookSeesTheChainAndMayRefuseIt) {
  ASSERT_TRUE(m_Ok);
  JxPortHttpSession session("agent/1");
  JxTestTlsServer server(m_Dir + "/self.pem", m_Dir + "/self.key", m_Dir + "/hook.log");
  std::string self = Lines(m_Dir + "/self.pem");
  for (bool allow : {false, true}) {
    JxPortHttpPeerCheck seen;
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url("127.0.0.1", "/x")), 0u);
    r.SetCertificateHook([&](const JxPortHttpPeerCheck& check) {
      // Copied out, so that what the hook was shown can be checked after Send has returned.
      seen = check;
      return allow;
    });
    // A refusal ends in the error the hook was shown, not in one of its own.
    EXPECT_EQ(r.Send(), allow ? 0u : JX_ERROR_WINHTTP_SECURE_INVALID_CA);
    EXPECT_EQ(seen.host, "127.0.0.1");
    EXPECT_EQ(seen.error, JX_ERROR_WINHTTP_SECURE_INVALID_CA);
    ASSERT_EQ(seen.chainDer.size(), 1u);
    EXPECT_EQ(r.PeerAcceptedByHook(), allow);
  }
}

TEST_F(PortHttps, ARequestTunnelsThroughANamedProxyUnlessBypassed) {
  ASSERT_TRUE(m_Ok);
  JxTestConnectProxy proxy;
  proxy.Start();
  JxTestTlsServer server(m_Dir + "/good.pem", m_Dir + "/good.key", m_Dir + "/proxied.log");
  JxPortHttpSession session("agent/1");
  std::string named = "127.0.0.1:" + std::to_string(proxy.port());
  JxPortHttpRequest r(&session);
  ASSERT_EQ(r.Open("GET", server.Url("localhost", "/via")), 0u);
  // The bypass list does not name localhost, so this request has to use the proxy.
  r.SetProxy(JxPortHttpProxyMode::kNamed, named, "other.invalid");
  ASSERT_EQ(r.Send(), 0u);
  EXPECT_EQ(r.Body(), "secure body");
  // The proxy is asked for a host and port only; the path travels inside the encrypted connection.
  EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"localhost:" + std::to_string(server.port())});

  JxPortHttpRequest bypassed(&session);
  ASSERT_EQ(bypassed.Open("GET", server.Url("localhost", "/direct")), 0u);
  bypassed.SetProxy(JxPortHttpProxyMode::kNamed, named, "example.invalid;localhost");
  ASSERT_EQ(bypassed.Send(), 0u);
  // Still the one target from before: the second request matched "localhost" in its bypass list
  // and went directly.
  EXPECT_EQ(proxy.Targets().size(), 1u);
}

}  // namespace

namespace {

// libcurl is handed only forms it reads: the desktop's "*.domain" becomes
// ".domain", a wildcard anywhere else leaves the entry out, and a proxy list
// splits into its entries.
TEST(PortHttpProxyForms, BypassEntriesAndProxyLists) {
  // Semicolon, comma, space and tab all separate entries, and empty ones vanish. In the fourth row
  // the star stands at the end, in the middle, and at the start without a dot, so only ok.test is
  // left. A star alone is kept.
  const std::pair<const char*, const char*> bypass[] = {
      {"localhost;*.corp.test, 10.0.0.0/8\t::1", "localhost,.corp.test,10.0.0.0/8,::1"},
      {"*", "*"},
      {".corp.test;;", ".corp.test"},
      {"192.168.*;a*b.test;*corp.test;ok.test", "ok.test"},
      {"", ""},
  };
  for (const auto& [in, out] : bypass) EXPECT_EQ(JxPortHttpCurlBypassList(in), out) << in;
  // Spaces around an entry are cut off, the empty one between the two semicolons is dropped, and
  // the order stays.
  EXPECT_EQ(JxPortHttpProxyEntries(" http://a:1 ;socks5h://b:2;;direct://"),
            (std::vector<std::string>{"http://a:1", "socks5h://b:2", "direct://"}));
  EXPECT_TRUE(JxPortHttpProxyEntries("").empty());
}

}  // namespace
