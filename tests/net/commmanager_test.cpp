// Loads from request to the UI thread's message: "file://" addresses, HTTP
// loads through the load pool, the comm pool and a loopback server, cache
// answers against a real cache database, cancellation of a transaction in
// flight, and the HTTP request each load kind makes.
#include "net/jx_commmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "cache_testutil.h"
#include "common/test_home.h"
#include "host/jx_platformglobal.h"
#include "load_testutil.h"
#include "net/jx_cachemanager.h"
#include "net/jx_cookiemanager.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"

namespace {

// Hands out no cache manager until a test sets the pointer, so loads run without a cache by
// default. The pointer is not owned.
class Host : public Jx_LoadHost {
 public:
  Jx_CacheManager* GetCacheManager() override { return cache; }
  Jx_CacheManager* cache = nullptr;
};

// Wires up the whole load path with real parts. A request enters through the load manager, which
// hands HTTP work to the comm manager; that runs transactions on the comm pool, and the outcome
// ends as a message to the test window, where the tests wait for it. Both pools start only after
// all the pointers between the parts are set, because their workers use them.
class LoadEndToEnd : public CacheRootTest {
 protected:
  void SetUp() override {
    CacheRootTest::SetUp();
    started.Create(true, false);
    loads.SetPool(&loadPool);
    loads.SetCommSubmitter(&comm);
    comm.SetPools(&commPool, &loadPool);
    comm.SetSession(&session);
    comm.SetCookieManager(&jar);
    commPool.SetHandler(&comm);
    // Lets Stop end a transaction that is still waiting for its server, which the cancel test
    // relies on.
    commPool.SetAbortsWorkersOnStop(true);
    loadPool.Start(2);
    commPool.Start(2);
  }
  void TearDown() override {
    // The comm pool stops first, since its handler was given the load pool to pass work on to. The
    // cache is closed after both, when no worker can still be using it.
    commPool.Stop(-1);
    loadPool.Stop(-1);
    if (host.cache) cache.Close();
    CacheRootTest::TearDown();
  }

  // Submits one load and returns its item without waiting. The request comes back through the
  // reference, so that the caller can cancel it or read its status and certificate fields
  // afterwards.
  Jx_ObjectPtrT<Jx_ResourceItem> Load(const std::string& url, int kind, Jx_ObjectPtrT<Jx_LoadRequest>& request,
                                      int cacheLevel = JX_CACHELEVEL_NONE) {
    Jx_ObjectPtrT<Jx_ResourceItem> item(new Jx_ResourceItem);
    item->SetName(X(url));
    item->SetKind(kind);
    // Set before submitting, because a pool thread may finish the load before SubmitLoadRequest
    // has even returned.
    item->SetSink(&ui);
    Jx_LoadParams p;
    p.url = X(url);
    p.cacheLevel = cacheLevel;
    p.timeout = 5;
    SubmitLoadRequest(&loads, p, item, &resources, &host, request);
    return item;
  }
  static std::string Text(Jx_ResourceItem* item) {
    Jx_XString text;
    item->GetResultText(text, 0);
    return U8(text);
  }

  JxTestLoadWindow ui;
  Jx_ResourceManager resources;
  Host host;
  Jx_CacheManager cache;
  Jx_CookieManager jar;
  JxPortHttpSession session{kJxHttpUserAgent};
  Jx_LoadManager loads;
  Jx_CommManager comm;
  // The pools are declared after the managers and the session they work with, so they are
  // destroyed before them.
  JobManager loadPool{u"dv-loadq-test"};
  JobManager commPool{u"dv-commq-test"};
  Jx_SingleEvent started;  // the server has a request
};

TEST_F(LoadEndToEnd, FileAddressReachesTheUiThread) {
  WriteAll(m_Dir + "/a.txt", "local text");
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  auto item = Load("file://" + m_Dir + "/a.txt", JX_RESKIND_STRING, request);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_COMPLETE).item, item.Get());
  EXPECT_EQ(Text(item), "local text");
  auto missing = Load("file://" + m_Dir + "/none.txt", JX_RESKIND_STRING, request);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_ERROR).item, missing.Get());
}

TEST_F(LoadEndToEnd, HttpLoadsTravelThroughBothPoolsToTheUiThread) {
  const std::string big(200 * 1024, 'x');  // more than one received piece
  JxTestHttpServer server([&](const std::string& req) -> JxTestReply {
    // The blank after the path makes the match exact; "/bigger" would fall through to the last
    // answer. That answer also sets the cookie the second request has to carry.
    if (req.find("GET /big ") == 0) return {JxTestAnswer("200 OK", "", big)};
    if (req.find("GET /forbidden ") == 0) return {JxTestAnswer("403 Forbidden", "", "error page")};
    return {JxTestAnswer("200 OK", "Set-Cookie: sid=1; Path=/\r\n", "hello")};
  });
  Jx_ObjectPtrT<Jx_LoadRequest> r1, r2, r3;
  auto ok = Load(server.Url("/a.txt"), JX_RESKIND_STRING, r1);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_COMPLETE).item, ok.Get());
  EXPECT_EQ(Text(ok), "hello");
  EXPECT_EQ(r1->m_nStatusCode, 200);
  // The loads run one after another, each waited for, so a request's index is its place in the
  // test: 0 for a.txt, 1 for big.
  const std::string sent = server.Requests().at(0);
  EXPECT_EQ(sent.find("GET /a.txt HTTP/1.1\r\n"), 0u);
  EXPECT_NE(sent.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
  EXPECT_NE(sent.find("\r\nUser-Agent: vuvovovovezuzez17/2017"), std::string::npos);
  EXPECT_EQ(sent.find("Connection: Close"), std::string::npos);  // keep-alive is the default

  auto large = Load(server.Url("/big"), JX_RESKIND_STRING, r2);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_COMPLETE).item, large.Get());
  EXPECT_EQ(Text(large), big);
  // The cookie from the first answer went into the jar that the comm manager shares among its
  // loads, and "Path=/" makes it apply to this address too.
  EXPECT_NE(server.Requests().at(1).find("\r\nCookie: sid=1\r\n"), std::string::npos);

  const size_t mark = LogMark();
  auto refused = Load(server.Url("/forbidden"), JX_RESKIND_STRING, r3);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_ERROR).item, refused.Get());
  EXPECT_EQ(refused->m_nStatusCode, 403);
  // The server did send "error page", but the body of a failed load is not handed out as the
  // item's text.
  EXPECT_EQ(Text(refused), "");
  // The failure is in the log with its address.
  const std::string log = LogSince(mark);
  EXPECT_NE(log.find("(403) "), std::string::npos) << log;
  EXPECT_NE(log.find(server.Url("/forbidden")), std::string::npos) << log;
}

TEST_F(LoadEndToEnd, CacheAnswersComeFromTheCacheDatabase) {
  ASSERT_EQ(cache.Init(X("e2e"), X(m_Root), X("http://127.0.0.1/app.xml"), 0), 0);
  host.cache = &cache;
  // Atomic because the test body changes it while the server's handler reads it.
  std::atomic<int> version{1};
  JxTestHttpServer server([&](const std::string& req) -> JxTestReply {
    const std::string tag = "\"v" + std::to_string(version.load()) + "\"";
    if (req.find("If-None-Match: " + tag) != std::string::npos) return {JxTestAnswer("304 Not Modified", "", "")};
    return {JxTestAnswer("200 OK", "ETag: " + tag + "\r\n", "body " + tag)};
  });
  const std::string url = server.Url("/d.txt");
  // Step 1 has nothing cached and sends no validator. Step 2 sends "v1", gets a 304 with no body,
  // and so its text can only come from the cache. In step 3 the server has moved to 2, so the old
  // tag brings a full answer that replaces the entry. Step 4 repeats step 2 with "v2".
  struct Step {
    int version;
    const char* body;
    const char* sentTag;  // the validator the request carried
  } const steps[] = {{1, "body \"v1\"", ""}, {1, "body \"v1\"", "\"v1\""}, {2, "body \"v2\"", "\"v1\""},
                     {2, "body \"v2\"", "\"v2\""}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    version = steps[i].version;
    Jx_ObjectPtrT<Jx_LoadRequest> request;
    auto item = Load(url + "?drovversion=7", JX_RESKIND_STRING, request, JX_CACHELEVEL_DYNAMIC);
    EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_COMPLETE).item, item.Get());
    EXPECT_EQ(Text(item), steps[i].body);
    const std::string sent = server.Requests().at(i);
    const size_t at = sent.find("If-None-Match: ");
    // The offset 15 is the length of "If-None-Match: ", and the value runs to the end of that
    // header line. A request without the header counts as an empty tag.
    EXPECT_EQ(at == std::string::npos ? "" : sent.substr(at + 15, sent.find("\r\n", at) - at - 15), steps[i].sentTag);
    Jx_Buffer stored;
    ASSERT_EQ(cache.GetCacheData(X(url), stored), 0);  // filed under the key without the version
    EXPECT_EQ(Str(stored), steps[i].body);
  }
}

TEST_F(LoadEndToEnd, CancelAndStopEndTransactionsInFlight) {
  JxTestHttpServer server([&](const std::string&) -> JxTestReply {
    // Signals that the request has reached the server. The test cancels only after this, or it
    // could hit a load that is still queued and never exercise a running transaction.
    started.Set();
    return {"", true};
  });
  // A canceled load: the transaction ends at once and the item hears once.
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  auto item = Load(server.Url("/slow"), JX_RESKIND_STRING, request);
  ASSERT_EQ(started.Wait(), JX_WAIT_OBJECT_0);
  loads.CancelLoad(request);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_CANCELED).item, item.Get());
  EXPECT_EQ(item->GetState(), JX_RESITEM_CANCELED);

  // Stopping the comm pool returns only after the transaction has answered.
  started.Reset();
  Jx_ObjectPtrT<Jx_LoadRequest> second;
  auto other = Load(server.Url("/slow2"), JX_RESKIND_STRING, second);
  ASSERT_EQ(started.Wait(), JX_WAIT_OBJECT_0);
  commPool.Stop(-1);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_CANCELED).item, other.Get());
  int canceled = 0;
  // Two loads, two messages: a load that reported its cancellation twice would make this 3.
  for (uint32_t id : ui.Ids()) canceled += id == JX_WM_LOAD_CANCELED;
  EXPECT_EQ(canceled, 2);
}

TEST_F(LoadEndToEnd, DownloadGoesToItsFile) {
  JxTestHttpServer server([&](const std::string&) -> JxTestReply { return {JxTestAnswer("200 OK", "", "file body")}; });
  Jx_ObjectPtrT<Jx_ResourceItem> item(new Jx_ResourceItem);
  item->SetName(X(server.Url("/f")));
  item->SetKind(JX_RESKIND_DOWNLOAD);
  item->SetSink(&ui);
  Jx_LoadParams p;
  p.url = X(server.Url("/f"));
  p.cacheLevel = JX_CACHELEVEL_NONE;
  // For a download the post data is not a request body but the path of the file to write, which is
  // why the request still goes out as a GET. The Load helper has no parameter for it, so the
  // request is built by hand.
  p.postData = Bytes(m_Dir + "/out.bin");
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  SubmitLoadRequest(&loads, p, item, &resources, &host, request);
  ui.WaitFor(JX_WM_LOAD_COMPLETE);
  EXPECT_EQ(ReadAll(m_Dir + "/out.bin"), "file body");
  EXPECT_EQ(server.Requests().at(0).find("GET /f "), 0u);
}

// Stands in for the prompt: answers yes and ticks the box that makes the answer permanent.
int SayYesAndRemember(const Jx_ConfirmRequest&, int& checked) {
  checked = 1;
  return JX_CONFIRM_YES;
}

TEST_F(LoadEndToEnd, APrivateCertificateLoadsOnceTheUserAllowedIt) {
  const std::string certs = m_Dir + "/certs";
  std::filesystem::create_directories(certs);
  ASSERT_TRUE(JxTestMakeCertificates(certs));
  // The variable names the authority file OpenSSL trusts by default. It holds for the whole
  // process, so the test unsets it at the end.
  setenv("SSL_CERT_FILE", (certs + "/ca.pem").c_str(), 1);
  JxTestUseTempHome("drovana-commcert-", JxTestXdg::kUnset);
  // The user's answers live in the cache database, as the host keeps them.
  ASSERT_EQ(cache.Init(X("certs"), X(m_Root), X("http://127.0.0.1/app.xml"), 0), 0);
  host.cache = &cache;
  Jx_PlatformGlobal platform;
  platform.SetTrustStore(&cache);
  comm.SetAllowedCerts(Jx_MakeAllowedCertQuery(&platform));
  JxTestTlsServer server(certs + "/self.pem", certs + "/self.key", certs + "/self.log");
  const std::string url = server.Url("localhost", "/private");

  Jx_ObjectPtrT<Jx_LoadRequest> refused;
  auto first = Load(url, JX_RESKIND_STRING, refused);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_ERROR).item, first.Get());
  EXPECT_EQ(first->m_nStatusCode, JX_HTTP_STATUS_CERT_FAILED);
  // The failed request carries what the prompt needs: a flag that the certificate is a private
  // one, and its thumbprint, which the confirmation below stores.
  EXPECT_EQ(refused->m_bPrivateCert, 1);
  ASSERT_FALSE(refused->m_CertThumbprint.IsEmpty());
  EXPECT_EQ(ReadAll(certs + "/self.log"), "");  // nothing was sent

  // The prompt's "yes, always" stores the certificate for that host.
  JxPortSetConfirmBackEnd(&SayYesAndRemember);
  EXPECT_EQ(platform.CallUserConfirm(X(url), 2, 1, refused->m_CertThumbprint), 1);
  JxPortSetConfirmBackEnd(nullptr);
  Jx_ObjectPtrT<Jx_LoadRequest> allowed;
  // Same address and server as the first load; only the stored answer differs, and the
  // allowed-certificate query finds it through the platform's trust store.
  auto second = Load(url, JX_RESKIND_STRING, allowed);
  EXPECT_EQ(ui.WaitFor(JX_WM_LOAD_COMPLETE).item, second.Get());
  EXPECT_NE(ReadAll(certs + "/self.log").find("/private"), std::string::npos);
  // Detached here because the cache behind it is closed in TearDown.
  platform.SetTrustStore(nullptr);
  unsetenv("SSL_CERT_FILE");
}

TEST(CommBuildLoad, MethodBodyAndFileByKind) {
  // A plain string load ignores the method name and lets the body decide: "PUT" with "a=1" becomes
  // POST. An HTTP request keeps its method in upper case, "patch" to "PATCH", but OPTIONS falls
  // back to GET. A download takes its file from the post data and its body from the additional
  // data, and having a body turns it into a POST.
  struct Case {
    int kind;
    const char* method;
    const char* post;
    const char* additional;
    const char* wantMethod;
    const char* wantBody;
    const char* wantFile;
  } const cases[] = {
      {JX_RESKIND_STRING, "", "", "", "GET", "", ""},
      {JX_RESKIND_STRING, "PUT", "a=1", "", "POST", "a=1", ""},
      {JX_RESKIND_HTTPREQUEST, "patch", "", "{}", "PATCH", "{}", ""},
      {JX_RESKIND_HTTPREQUEST, "OPTIONS", "", "", "GET", "", ""},
      {JX_RESKIND_DOWNLOAD, "", "/tmp/x.bin", "", "GET", "", "/tmp/x.bin"},
      {JX_RESKIND_DOWNLOAD, "", "/tmp/x.bin", "q=2", "POST", "q=2", "/tmp/x.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + c.method + c.post);
    Jx_LoadRequest r;
    r.m_nKind = c.kind;
    r.m_Method = X(c.method);
    r.m_PostData = Bytes(c.post);
    r.m_AddPostData = Bytes(c.additional);
    // A negative retry count is raised to 0 both in the load that is built and in the request
    // itself, so building a load modifies the request.
    r.m_nRetry = -3;
    const Jx_HttpLoad load = Jx_CommBuildLoad(r, X("http://h/x"));
    EXPECT_EQ(load.method, c.wantMethod);
    EXPECT_EQ(load.body, c.wantBody);
    EXPECT_EQ(U8(load.downloadPath), c.wantFile);
    EXPECT_EQ(load.retries, 0);
    EXPECT_EQ(r.m_nRetry, 0);
  }
}

}  // namespace
