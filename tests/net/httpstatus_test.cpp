/*
 * Checks the helpers that turn an HTTP status or a transport error into what a load reports, and
 * those that build its address and Cookie header. One table covers the code that is stored,
 * another the outcome, close code and cacheability. They are separate decisions: 206 is stored as
 * 10499 and is still a cacheable success for kind 1.
 */
#include "net/jx_httpstatus.h"

#include <gtest/gtest.h>

#include "net/jx_cookiemanager.h"

namespace {

// Codes outside the accepted set collapse into 10499, as 418 and 600 do. Of the codes listed, only
// 201 depends on the script flag. Some transport errors have a stored code of their own, such as
// 10408 for 12002.
TEST(HttpStatus, StoredStatusCodes) {
  struct Case {
    uint32_t code;
    int32_t other, script;
  } cases[] = {
      {200, 200, 200},     {201, 10499, 201},   {206, 10499, 10499}, {301, 301, 301},
      {303, 10499, 10499}, {304, 304, 304},     {307, 307, 307},     {308, 10499, 10499},
      {400, 400, 400},     {417, 417, 417},     {418, 10499, 10499}, {449, 449, 449},
      {500, 500, 500},     {506, 10499, 10499}, {511, 511, 511},     {600, 10499, 10499},
      {100, 10499, 10499}, {12002, 10408, 10408}, {12175, 10402, 10402},
      {0x803D0015u, 10403, 10403}, {12029, 10499, 10499},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Jx_HttpMapStatus(c.code, false), c.other) << c.code;
    EXPECT_EQ(Jx_HttpMapStatus(c.code, true), c.script) << c.code;
  }
}

// The kind matters for some 2xx answers: 201 succeeds only for kind 8, while 204 ends kind 1
// quietly and fails kind 8. A close code of 0 is no proof of success, since 201 for kind 1 is a
// load failure that closes with 0.
TEST(HttpStatus, OnlySuccessfulAnswersBecomeResources) {
  struct Case {
    uint32_t status;
    int32_t kind;
    Jx_HttpOutcome outcome;
    int32_t close;
    bool cacheable;
  } cases[] = {
      {200, 1, Jx_HttpOutcome::kSuccess, 0, true},
      {206, 1, Jx_HttpOutcome::kSuccess, 0, true},
      {201, 1, Jx_HttpOutcome::kLoadFailure, 0, false},
      {201, 8, Jx_HttpOutcome::kSuccess, 0, true},
      {204, 1, Jx_HttpOutcome::kDone, 0, false},
      {304, 1, Jx_HttpOutcome::kNotModified, 0, false},
      {401, 1, Jx_HttpOutcome::kAuthenticate, -1, false},
      {404, 1, Jx_HttpOutcome::kNotFound, -3, false},
      {302, 1, Jx_HttpOutcome::kFailure, -1, false},
      {403, 1, Jx_HttpOutcome::kFailure, -1, false},
      {500, 3, Jx_HttpOutcome::kFailure, -1, false},
      {500, 8, Jx_HttpOutcome::kFailure, -1, false},
      {204, 8, Jx_HttpOutcome::kFailure, -1, false},
  };
  for (const Case& c : cases) {
    Jx_HttpFinal f = Jx_HttpFinalForStatus(c.status, c.kind);
    EXPECT_EQ(f.outcome, c.outcome) << c.status << " kind " << c.kind;
    EXPECT_EQ(f.closeCode, c.close) << c.status;
    EXPECT_EQ(f.cacheable, c.cacheable) << c.status;
  }
}

TEST(HttpStatus, RequestAddressAndCookieHeader) {
  auto X = [](const char* s) { return Jx_XString::FromUtf8(s); };
  // The port is left out when it is the scheme's default, as 443 is for https, and written
  // otherwise. A scheme such as file gives an empty address.
  EXPECT_EQ(Jx_HttpGetRequestUrl(X("https"), X("a.test"), 443, X("/x?y=1")).ToUtf8(), "https://a.test/x?y=1");
  EXPECT_EQ(Jx_HttpGetRequestUrl(X("http"), X("a.test"), 8080, X("/")).ToUtf8(), "http://a.test:8080/");
  EXPECT_EQ(Jx_HttpGetRequestUrl(X("file"), X(""), 0, X("/x")).ToUtf8(), "");

  Jx_CookieManager jar;
  jar.AddCookie(X("https://a.test/app/main.js"), X("plain"), X("1"), 0);
  jar.AddCookie(X("https://a.test/app/main.js"), X("sec"), X("2"), 1);
  jar.AddCookie(X("https://a.test/app/main.js"), X("more"), X("3"), 0);
  // The secure part follows a bare ';'.
  EXPECT_EQ(Jx_HttpMakeRequestCookie(jar, X("https://a.test/app/x.js")).ToUtf8(), "plain=1; more=3;sec=2");
  // Over plain http the secure cookie is left out, together with the ';' that would join it.
  EXPECT_EQ(Jx_HttpMakeRequestCookie(jar, X("http://a.test/app/x.js")).ToUtf8(), "plain=1; more=3");
  EXPECT_EQ(Jx_HttpMakeRequestCookie(jar, X("https://b.test/app/x.js")).ToUtf8(), "");
}

}  // namespace
