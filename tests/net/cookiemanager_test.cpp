/*
 * Exercises the cookie store through its public calls: an address is cut into host and directory,
 * a cookie is filed under both, and the header for a later request is built from the entries that
 * match. The last argument of AddCookie and of MakeCookieHeader separates plain cookies (0) from
 * secure ones (1). Each test that stores cookies has a store of its own.
 */
#include "net/jx_cookiemanager.h"

#include <gtest/gtest.h>

namespace {

Jx_XString X(const char* s) { return Jx_XString::FromUtf8(s); }

std::string Header(Jx_CookieManager& m, const char* url, int32_t selection) {
  return m.MakeCookieHeader(X(url), selection).ToUtf8();
}

// The query is cut off before the last slash is looked for, so "?x=/y" does not lengthen "/app". A
// file in the root gives an empty directory, but an address with no path gives "/".
TEST(CookieManager, HostAndDirectoryOfAnAddress) {
  struct Case {
    const char16_t* url;
    const char16_t* host;
    const char16_t* dir;
  } cases[] = {
      {u"http://a.test:8080/app/index.js?x=/y", u"a.test", u"/app"},
      {u"https://a.test/app/", u"a.test", u"/app"},
      {u"https://a.test/index.js", u"a.test", u""},
      {u"https://a.test", u"a.test", u"/"},
      {u"https://", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Jx_CookieManager::UrlHost(c.url), c.host);
    EXPECT_EQ(Jx_CookieManager::UrlDirectory(c.url), c.dir);
  }
}

TEST(CookieManager, StoresFindsAndRemovesByHostAndDirectory) {
  Jx_CookieManager m;
  const char* app = "https://a.test/x/1.js";
  // A result of 1 does not mean that a cookie was stored: the reserved name PATH and the blank
  // name are both accepted, yet neither shows up in the lookup or the header below.
  EXPECT_EQ(m.AddCookie(X(app), X("PATH"), X("v"), 0), 1);
  EXPECT_EQ(m.AddCookie(X(app), X("  "), X("v"), 0), 1);
  EXPECT_EQ(m.AddCookie(X(app), X(" sid "), X(" \" abc \" "), 0), 1);
  EXPECT_EQ(m.AddCookie(X(app), X("sid"), X("second"), 0), 1);
  EXPECT_EQ(m.AddCookie(X(app), X("SID"), X("capital"), 0), 1);
  EXPECT_EQ(m.AddCookie(X(app), X("tok"), X("s"), 1), 1);

  Jx_XString value;
  int32_t secure = -1;
  ASSERT_EQ(m.GetCookie(X("https://a.test/x/"), X("Sid"), value, secure), 1);  // same directory /x
  EXPECT_EQ(value.ToUtf8(), "second");
  EXPECT_EQ(secure, 0);
  EXPECT_EQ(m.GetCookie(X(app), X("path"), value, secure), 0);
  EXPECT_EQ(m.GetCookie(X("https://A.TEST/x/1.js"), X("sid"), value, secure), 0);

  // Storing tells "sid" from "SID", so both are listed, while GetCookie and DelCookie ignore case
  // and take the first match.
  EXPECT_EQ(Header(m, app, 0), "sid=second; SID=capital");
  EXPECT_EQ(Header(m, app, 1), "tok=s");
  EXPECT_EQ(m.DelCookie(X(app), X("nothere")), 0);
  EXPECT_EQ(m.DelCookie(X(app), X("SID")), 1);  // the first of that name in order
  EXPECT_EQ(Header(m, app, 0), "SID=capital");
}

TEST(CookieManager, ARequestGetsOnlyTheCookiesOfItsOwnHostAndPath) {
  Jx_CookieManager m;
  m.AddCookie(X("https://app.test/app/main.js"), X("session"), X("1"), 0);
  m.AddCookie(X("https://app.test/"), X("site"), X("2"), 0);
  m.AddCookie(X("https://other.test/lib/x.js"), X("theirs"), X("3"), 0);
  struct Case {
    const char* url;
    const char* header;
  } cases[] = {
      {"https://app.test/app/data/list.json", "session=1; site=2"},
      {"https://app.test/app/main.js", "session=1; site=2"},
      {"https://app.test/application/x.js", "site=2"},
      {"https://app.test/top.js", "site=2"},
      {"https://other.test/lib/y.js", "theirs=3"},
      {"https://third.test/app/main.js", ""},
  };
  // A directory matches only at a slash: the cookie of /app goes to /app/data but not to
  // /application, and the one stored at the root goes to every path of its host.
  for (const Case& c : cases) EXPECT_EQ(Header(m, c.url, 0), c.header) << c.url;
}

}  // namespace
