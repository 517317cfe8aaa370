/*
 * Checks how a proxy is chosen for an address and then put on a request. ResolveProxy looks at the
 * environment first and at the desktop's settings second, and the accessors show the access type,
 * proxy and bypass list it settled on. Both sources belong to the whole process, so the tests that
 * resolve call ClearProxyEnv before they set their own values and again afterwards. The last test
 * sends a real request through a loopback server acting as the proxy.
 */
#include "net/jx_httpproxyfinder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

// No desktop settings, so the answers do not depend on the machine.
const JxPortDesktopProxy kNoDesktop;

// Brings the process to a known state with no proxy from either source. Both letter cases are
// unset because the finder reads both, and a variable exported in the shell that runs the tests
// would otherwise change the answers.
void ClearProxyEnv() {
  JxPortHttpSetDesktopProxyOverride(&kNoDesktop);
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                        "no_proxy", "NO_PROXY"}) {
    unsetenv(v);
  }
}

// Without a variable for its own scheme, an https address goes direct even when http_proxy is set.
// If both spellings are set the lower-case one wins (low:3 over up:4), and all_proxy also serves
// wss.
TEST(HttpProxyFinder, TheEnvironmentsVariablesChooseTheProxyByScheme) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* url;
    uint32_t access;
    const char* proxy;
    const char* bypass;
  } cases[] = {
      {{}, "http://a.test/", JX_WINHTTP_ACCESS_TYPE_NO_PROXY, "", ""},
      {{{"http_proxy", "p:1"}, {"no_proxy", "b.test"}}, "http://a.test/", JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY, "p:1", "b.test"},
      {{{"http_proxy", "p:1"}}, "https://a.test/", JX_WINHTTP_ACCESS_TYPE_NO_PROXY, "", ""},
      {{{"HTTPS_PROXY", "s:2"}, {"http_proxy", "p:1"}}, "https://a.test/", JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY, "s:2", ""},
      {{{"https_proxy", "low:3"}, {"HTTPS_PROXY", "up:4"}}, "https://a.test/", JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY, "low:3", ""},
      {{{"all_proxy", "all:5"}}, "wss://a.test/", JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY, "all:5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Has to come before the row's own variables are set: no_proxy from the second row would
    // otherwise still give "b.test" in the fourth, which expects an empty bypass list.
    ClearProxyEnv();
    for (auto& [k, v] : c.env) setenv(k, v, 1);
    Jx_HttpProxyFinder finder;
    ASSERT_EQ(finder.ResolveProxy(Jx_XString::FromUtf8(c.url)), 0u);
    EXPECT_EQ(finder.AccessType(), c.access);
    EXPECT_EQ(finder.ProxyList(), c.proxy);
    EXPECT_EQ(finder.BypassList(), c.bypass);
  }
  ClearProxyEnv();
}

// The environment wins as a whole: with env:1 set, the desktop's bypass list is dropped along with
// its proxy. A script address or automatic detection alone still resolves without error, to no
// proxy.
TEST(HttpProxyFinder, TheDesktopsSettingsApplyWhenTheEnvironmentNamesNone) {
  JxPortDesktopProxy manual;
  manual.found = true;
  manual.httpProxy = "dp:8080";
  manual.httpsProxy = "ds:8443";
  manual.bypass = "localhost;*.corp.test";
  JxPortDesktopProxy script = manual;  // an automatic mode keeps no static proxy
  script.httpProxy = script.httpsProxy = script.bypass = "";
  script.configUrl = "http://wpad.test/proxy.pac";
  JxPortDesktopProxy detect = script;
  detect.configUrl = "";
  detect.autoDetect = true;
  struct Case {
    const JxPortDesktopProxy* desktop;
    const char* env;  // http_proxy, when set
    const char* url;
    const char* proxy;
    const char* bypass;
  } const cases[] = {
      {&manual, nullptr, "http://a.test/", "dp:8080", "localhost;*.corp.test"},
      {&manual, nullptr, "https://a.test/", "ds:8443", "localhost;*.corp.test"},
      {&manual, "env:1", "http://a.test/", "env:1", ""},
      {&script, nullptr, "http://a.test/", "", ""},
      {&detect, nullptr, "http://a.test/", "", ""},
      {&detect, "env:1", "http://a.test/", "env:1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + (c.env ? c.env : "-"));
    ClearProxyEnv();
    // Must follow ClearProxyEnv, which installs the empty desktop settings and would undo this
    // one.
    JxPortHttpSetDesktopProxyOverride(c.desktop);
    if (c.env) setenv("http_proxy", c.env, 1);
    Jx_HttpProxyFinder finder;
    ASSERT_EQ(finder.ResolveProxy(Jx_XString::FromUtf8(c.url)), 0u);
    EXPECT_EQ(finder.ProxyList(), c.proxy);
    EXPECT_EQ(finder.BypassList(), c.bypass);
    EXPECT_EQ(finder.AccessType(), *c.proxy ? JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY : JX_WINHTTP_ACCESS_TYPE_NO_PROXY);
  }
  ClearProxyEnv();
  // The desktop's own answer is read without harm wherever the test runs.
  JxPortHttpSetDesktopProxyOverride(nullptr);
  JxPortDesktopProxy real;
  // What is found depends on the machine, so only the agreement between the return value and the
  // found flag can be checked.
  EXPECT_EQ(JxPortHttpGetDesktopProxy(&real), real.found);
}

TEST(HttpProxyFinder, RecoverableErrorsAndTheUnresolvedFinder) {
  // Zero counts as recoverable as well, so a result of 1 does not by itself mean that something
  // failed.
  for (uint32_t e : {0u, 87u, 12002u, 12006u, 12015u, 12017u, 12166u, 12167u, 12178u, 12180u}) {
    EXPECT_EQ(Jx_HttpProxyFinder::IsRecoverableAutoProxyError(e), 1) << e;
  }
  for (uint32_t e : {5u, 12029u, 12179u}) EXPECT_EQ(Jx_HttpProxyFinder::IsRecoverableAutoProxyError(e), 0) << e;
  JxPortHttpSession session("agent/1");
  JxPortHttpRequest r(&session);
  Jx_HttpProxyFinder finder;
  // ResolveProxy has not run on this finder, so there is no setting to apply and the call reports
  // an error.
  EXPECT_EQ(finder.SetNextProxySetting(&r, 0), static_cast<uint32_t>(JX_ERROR_INVALID_OPERATION));
}

TEST(HttpProxyFinder, TheResolvedProxyCarriesTheRequest) {
  JxTestHttpServer proxy([](const std::string&) {
    return JxTestReply{"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied"};
  });
  ClearProxyEnv();
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  JxPortHttpSession session("agent/1");
  // Names under .invalid never resolve, so the body can only have come through the proxy.
  const std::string url = "http://far.invalid/page";
  Jx_HttpProxyFinder finder;
  JxPortHttpRequest r(&session);
  ASSERT_EQ(r.Open("GET", url), 0u);
  ASSERT_EQ(finder.ResolveProxy(Jx_XString::FromUtf8(url)), 0u);
  finder.ResetProxyCursor();
  // The setting goes on after Open and ResolveProxy and before Send, which is when the connection
  // is made.
  ASSERT_EQ(finder.SetNextProxySetting(&r, 0), 0u);
  ASSERT_EQ(r.Send(), 0u);
  EXPECT_EQ(r.Body(), "proxied");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // A proxy is sent the whole address in the request line; a direct request would carry only
  // /page.
  EXPECT_EQ(proxy.Requests()[0].rfind("GET http://far.invalid/page HTTP/1.1\r\n", 0), 0u);
  ClearProxyEnv();
}

}  // namespace
