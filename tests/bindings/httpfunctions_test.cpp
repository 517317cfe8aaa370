// The script's own HTTP requests through the engine with the real plug-in,
// against a loopback server: what goes on the wire (method, headers,
// body), what comes back (body undone from its packing, the raw header
// block, a failed answer's own body, the ready state), synchronous
// requests, aborts before and after the end, and a request object that
// script lets go of while its load runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_compress.h"
#include "basic/jx_event.h"
#include "port/http_test_server.h"
#include "script_loads_fixture.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& utf8) { return JxTestU16(utf8); }

// "h\xc3\xa9llo " four times (without the last space), gzip-packed.
const char kGzipHello[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x38\xbc\x32\x27\x27\x5f\x21\x03\x0b\x05\x00\xf9\x6e\x3d\x54"
    "\x1b\x00\x00\x00";

std::string Lzss(const std::string& plain) {
  Jx_Buffer in, out;
  in.SetData(plain.data(), static_cast<int>(plain.size()));
  Jx_Compress::EncodeLzss(in, out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

class HttpFunctions : public JxScriptLoadsTest {
 protected:
  void SetUp() override {
    JxScriptLoadsTest::SetUp();
    Script(u"var calls = []; function show(a) { return a === undefined ? 'u' : a; }"
           u"function cb() { calls.push(JSON.stringify(Array.from(arguments, show))); }"
           u"function rs(s, x) { calls.push('state ' + s + ' ' + show(x)); }");
  }
};

// What script asks for is what the server sees: the method, the caller's
// headers (its content type in any case replaces the default one), and the
// body, which the single word "null" leaves out.
TEST_F(HttpFunctions, RequestsCarryTheirMethodHeadersAndBody) {
  JxTestHttpServer server([](const std::string&) -> JxTestReply { return {JxTestAnswer("200 OK", "", "ok")}; });
  Script(U16("var U = '" + server.Url("/r") + "';"));
  struct Row {
    const char16_t* method;
    const char16_t* headers;
    const char16_t* body;
    const char* line;
    const char* header;  // a header line the server must see ("" none)
    const char* sent;    // the request's body on the wire
  };
  const Row rows[] = {
      {u"GET", u"", u"null", "GET /r HTTP/1.1", "", ""},
      {u"POST", u"X-One:1\\r\\n", u"a=1&b=\u00e9", "POST /r HTTP/1.1", "X-One: 1", "a=1&b=\xc3\xa9"},
      {u"PUT", u"content-TYPE:text/plain\\r\\n", u"NULL", "PUT /r HTTP/1.1", "Content-Type: text/plain", "NULL"},
      {u"DELETE", u"", u"null ", "DELETE /r HTTP/1.1", "", "null "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Jx_XString(row.method).ToUtf8());
    EXPECT_EQ(Script(u"var r = drovana.__createHttpRequestHandle(this); String(drovana.__requestHttpRequestHandle(r, '" +
                     std::u16string(row.method) + u"', U, true, '', '', '" + row.headers + u"', '" + row.body +
                     u"', cb, rs))"),
              "null");
    PumpUntilCalls(2);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "state 4 u");
    EXPECT_EQ(calls[1], "[\"u\",200,\"u\",\"u\",\"ok\",\"" + server.Url("/r") + "\"]");
    const std::string request = server.Requests().back();
    EXPECT_EQ(request.rfind(row.line, 0), 0u) << request;
    if (*row.header) {
      EXPECT_NE(request.find(std::string("\r\n") + row.header + "\r\n"), std::string::npos) << request;
    }
    // The caller's content type is the only one.
    if (*row.header == 'C') {
      EXPECT_EQ(request.find("Content-Type: text/xml"), std::string::npos) << request;
    }
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), row.sent);
  }
}

// The answer's body undone from gzip and from the library's LZSS block,
// the raw header block kept for script, and a failed answer's own body
// delivered with the failure.
TEST_F(HttpFunctions, AnswersReachScriptUnpackedWithTheirHeaders) {
  const std::string text = "h\xc3\xa9llo h\xc3\xa9llo h\xc3\xa9llo h\xc3\xa9llo";
  JxTestHttpServer server([&](const std::string& request) -> JxTestReply {
    if (request.find("/gz") != std::string::npos)
      return {JxTestAnswer("200 OK", "Content-Encoding: gzip\r\nX-Test: gz\r\n", std::string(kGzipHello, sizeof kGzipHello - 1))};
    if (request.find("/lz") != std::string::npos) return {JxTestAnswer("200 OK", "", Lzss(text))};
    if (request.find("/plain") != std::string::npos) return {JxTestAnswer("200 OK", "", text)};
    if (request.find("/empty") != std::string::npos) return {JxTestAnswer("404 Not Found", "", "")};
    return {JxTestAnswer("404 Not Found", "X-Test: missing\r\n", "no such page")};
  });
  Script(U16("var U = '" + server.Url("") + "'; var r = drovana.__createHttpRequestHandle(this);"));
  EXPECT_EQ(Script(u"String(drovana.__getAllResponseHeaderHttpRequestHandle(r))"), "null");
  const std::string hello = "h\xc3\xa9llo h\xc3\xa9llo h\xc3\xa9llo h\xc3\xa9llo";
  struct Row {
    const char* path;
    std::string call;
    const char* header;
  };
  const Row rows[] = {
      {"/gz", "[\"u\",200,\"u\",\"u\",\"" + hello + "\",\"" + server.Url("/gz") + "\"]", "X-Test: gz"},
      {"/lz", "[\"u\",200,\"u\",\"u\",\"" + hello + "\",\"" + server.Url("/lz") + "\"]", "HTTP/1.1 200"},
      {"/plain", "[\"u\",200,\"u\",\"u\",\"" + hello + "\",\"" + server.Url("/plain") + "\"]", "HTTP/1.1 200"},
      {"/gone", "[\"comm_fail_loaddetail\",404,", "X-Test: missing"},
      {"/empty", "[\"comm_fail_loaddetail\",404,", "HTTP/1.1 404"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Script(U16(std::string("drovana.__requestHttpRequestHandle(r, 'GET', U + '") + row.path +
               "', true, '', '', '', 'null', cb)"));
    PumpUntilCalls(1);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind(row.call, 0), 0u) << calls[0];
    EXPECT_NE(Script(u"drovana.__getAllResponseHeaderHttpRequestHandle(r)").find(row.header), std::string::npos);
  }
  // A failure carries its status text, and the failed answer's body (or
  // "Fail" when it had none) as the result.
  Script(u"drovana.__requestHttpRequestHandle(r, 'GET', U + '/gone', true, '', '', '', 'null', cb)");
  PumpUntilCalls(1);
  EXPECT_EQ(Script(u"var c = JSON.parse(calls[0]); [c[2] !== 'u', c[4], c[5] === U + '/gone']"), "true,no such page,true");
  Calls();
  Script(u"drovana.__requestHttpRequestHandle(r, 'GET', U + '/empty', true, '', '', '', 'null', cb)");
  PumpUntilCalls(1);
  EXPECT_EQ(Script(u"JSON.parse(calls[0])[4]"), "Fail");
}

// Synchronous requests have called back before they return; a request on
// a plain object makes the request object, one on a request object
// answers null; arguments that name no request object change nothing.
TEST_F(HttpFunctions, SynchronousRequestsAndWhatTheFunctionsAnswer) {
  JxTestHttpServer server([](const std::string&) -> JxTestReply { return {JxTestAnswer("200 OK", "", "sync")}; });
  Script(U16("var U = '" + server.Url("/s") + "';"));
  EXPECT_EQ(Script(u"var owner = {seen: []}; function mine() { this.seen.push(arguments[4]); }"
                   u"var made = drovana.__requestHttpRequestHandle(owner, 'GET', U, false, '', '', '', 'null', mine);"
                   u"[typeof made, made === null, owner.seen.join()]"),
            "object,false,sync");
  // The receiver stays the creating call's: a later request on the object
  // calls back on `owner` again, and the answer is null.
  EXPECT_EQ(Script(u"[String(drovana.__requestHttpRequestHandle(made, 'GET', U, false, '', '', '', 'null', mine)),"
                   u" owner.seen.join()]"),
            "null,sync,sync");
  for (const char16_t* call :
       {u"drovana.__abortHttpRequestHandle({})", u"drovana.__abortHttpRequestHandle(null)",
        u"drovana.__abortHttpRequestHandle(42)", u"drovana.__getAllResponseHeaderHttpRequestHandle({})",
        u"drovana.__getAllResponseHeaderHttpRequestHandle(drovana.__parseXMLDocument('<a/>'))"})
    EXPECT_TRUE(Script(call) == "false" || Script(call) == "null") << Jx_XString(call).ToUtf8();
  // An address the transfer refuses is still a load: it fails through the
  // callback.
  EXPECT_EQ(Script(u"typeof drovana.__requestHttpRequestHandle({}, 'GET', 'nowhere', true, '', '', '', 'null', cb)"),
            "object");
  PumpUntilCalls(1);
  EXPECT_EQ(Script(u"JSON.parse(calls[0]).slice(0, 2).join()"), "comm_fail_loaddetail,10499");
  Calls();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// Abort cancels the object's own pending load (its callback hears -9) and
// answers true only then: not before any request, not after the end.
TEST_F(HttpFunctions, AbortCancelsOnlyThePendingLoad) {
  Jx_SingleEvent started;
  started.Create(true, false);
  JxTestHttpServer server([&](const std::string& request) -> JxTestReply {
    if (request.find("/slow") == std::string::npos) return {JxTestAnswer("200 OK", "", "done")};
    started.Set();
    return {"", true};
  });
  Script(U16("var U = '" + server.Url("") + "'; var r = drovana.__createHttpRequestHandle(this);"));
  EXPECT_EQ(Script(u"drovana.__abortHttpRequestHandle(r)"), "false");
  Script(u"drovana.__requestHttpRequestHandle(r, 'GET', U + '/slow', true, '', '', '', 'null', cb)");
  ASSERT_EQ(started.Wait(), JX_WAIT_OBJECT_0);
  EXPECT_EQ(Script(u"drovana.__abortHttpRequestHandle(r)"), "true");
  EXPECT_EQ(Script(u"drovana.__abortHttpRequestHandle(r)"), "false");
  PumpUntilCalls(1);
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[-9,", 0), 0u) << calls[0];

  Script(u"drovana.__requestHttpRequestHandle(r, 'GET', U + '/fast', true, '', '', '', 'null', cb)");
  PumpUntilCalls(1);
  calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[\"u\",200,", 0), 0u) << calls[0];
  EXPECT_EQ(Script(u"drovana.__abortHttpRequestHandle(r)"), "false");
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// Between the transfer's end and the handling of its completion the load
// can no longer be cancelled: abort answers false and the answer arrives.
TEST_F(HttpFunctions, AbortAfterTheTransferEndedCancelsNothing) {
  JxTestHttpServer server([](const std::string&) -> JxTestReply { return {JxTestAnswer("200 OK", "", "done")}; });
  Script(U16("var r = drovana.__createHttpRequestHandle(this); drovana.__requestHttpRequestHandle(r, 'GET', '" +
             server.Url("/end") + "', true, '', '', '', 'null', cb)"));
  // The worker stores the header block just before it reports the end; no
  // window message is handled meanwhile.
  while (Script(u"drovana.__getAllResponseHeaderHttpRequestHandle(r) === null") == "true")
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Script(u"drovana.__abortHttpRequestHandle(r)"), "false");
  PumpUntilCalls(1);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[\"u\",200,\"u\",\"u\",\"done\"", 0), 0u) << calls[0];
}

// A request object that script no longer reaches stays whole until its
// load ends: the collector runs while the server holds the answer back.
TEST_F(HttpFunctions, ARequestObjectScriptDroppedLivesUntilItsLoadEnds) {
  Jx_SingleEvent started, release;
  started.Create(true, false);
  release.Create(true, false);
  JxTestHttpServer server([&](const std::string&) -> JxTestReply {
    started.Set();
    release.Wait();
    return {JxTestAnswer("200 OK", "", "late")};
  });
  Script(U16("(function () { drovana.__requestHttpRequestHandle({}, 'GET', '" + server.Url("/late") +
             "', true, '', '', '', 'null', cb, rs); })()"));
  ASSERT_EQ(started.Wait(), JX_WAIT_OBJECT_0);
  v8::Isolate::GetCurrent()->LowMemoryNotification();
  release.Set();
  PumpUntilCalls(2);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "state 4 u");
  EXPECT_EQ(calls[1].rfind("[\"u\",200,\"u\",\"u\",\"late\",", 0), 0u) << calls[1];
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

}  // namespace
