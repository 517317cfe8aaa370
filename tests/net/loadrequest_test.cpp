// Load requests from submission to the item's message: "file://" reads,
// the sandbox refusal that sends nothing, the hand-over to the
// communication side through a load job, and the cache key.
#include "common/test_scratch.h"
#include "net/jx_cachemanager.h"
#include "net/jx_loadrequest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Posted {
  unsigned id;
  intptr_t value;
};

class Sink : public Jx_LoadMessageSink {
 public:
  bool IsAlive() override { return true; }
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem*) override {
    posted.push_back({message, value});
    return 1;
  }
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    return PostLoadMessage(message, value, item);
  }
  std::vector<Posted> posted;
};

class Host : public Jx_LoadHost {
 public:
  bool IsSandboxActive() override { return true; }
  int CheckValidDomain(const Jx_XString& url) override { return url.Find(u"own.example") >= 0 || url.Find(u"file:") == 0; }
  int CanAccessNonPrivate(int) override { return 1; }
  int CallUserConfirm(const Jx_XString&) override { return userSaysYes; }
  void ShowSandboxRefusal(const Jx_XString&) override { ++refusals; }
  int userSaysYes = 0;
  int refusals = 0;
};

// Load jobs run on the pool's two workers, so submissions arrive from either
// thread in any order; a test waits until the requests it needs have reached
// the communication side before it plays the answers.
class Comm : public Jx_CommSubmitter {
 public:
  int SubmitCommRequest(Jx_LoadRequest* request) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Urls.push_back(request->GetName().ToUtf8());
    m_Arrived.notify_all();
    return 0;
  }
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Arrived.wait(lock, [&] { return m_Urls.size() >= count; });
    return m_Urls;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Urls.size();
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Arrived;
  std::vector<std::string> m_Urls;
};

struct LoadFixture : ::testing::Test {
  Jx_ResourceManager resources;
  Sink sink;
  Host host;
  Comm comm;
  Jx_LoadManager loads;
  JobManager pool{u"dv-loadq-test"};
  std::string dir;

  void SetUp() override {
    dir = JxTestMakeScratch("loadreq");
    loads.SetPool(&pool);
    loads.SetCommSubmitter(&comm);
    pool.Start(2);
  }
  void TearDown() override {
    pool.Stop(-1);
    JxTestRemoveScratch(dir);
  }
  Jx_ObjectPtrT<Jx_ResourceItem> Item(const std::string& url, int kind) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    resources.MakeItem(Jx_XString::FromUtf8(url), item);
    item->SetKind(kind);
    item->SetSink(&sink);
    return item;
  }
  int Submit(const std::string& url, Jx_ResourceItem* item, Jx_ObjectPtrT<Jx_LoadRequest>& request) {
    Jx_LoadParams p;
    p.url = Jx_XString::FromUtf8(url);
    return SubmitLoadRequest(&loads, p, item, &resources, &host, request);
  }
};

TEST_F(LoadFixture, FileAddressesAreReadAtOnce) {
  const std::string path = dir + "/a.txt";
  std::ofstream(path) << "hello\nfile";
  auto item = Item("file://" + path, JX_RESKIND_STRING);
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  EXPECT_EQ(Submit("  file://" + path + "?x=1", item, request), 0);
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_EQ(sink.posted[0].id, JX_WM_LOAD_COMPLETE);
  Jx_XString text;
  item->GetResultText(text, 1);
  EXPECT_EQ(text.ToUtf8(), "hello\nfile");
  // A missing file fails before any job, with the reader's code and the URL.
  auto missing = Item("file://" + dir + "/none", JX_RESKIND_STRING);
  EXPECT_EQ(Submit("file://" + dir + "/none", missing, request), -1);
  EXPECT_EQ(missing->GetState(), JX_RESITEM_FAILED);
  EXPECT_EQ(request->m_StatusText.ToUtf8(), "file://" + dir + "/none");
  EXPECT_LT(request->m_nStatusCode, 0);
  EXPECT_EQ(pool.GetQueuedCount(), 0);
  EXPECT_EQ(comm.Count(), 0u);
}

// A file address's path is percent-decoded and ends at its query or
// fragment: a folder whose name holds "?", "#" or "%" is read through its
// encoded address; a raw path, as an earlier setup wrote it, reads as well.
TEST_F(LoadFixture, FileAddressesAreDecoded) {
  const std::string folder = dir + "/q?a#b%20c", plain = dir + "/plain dir";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_TRUE(std::filesystem::create_directory(plain));
  std::ofstream(folder + "/a.txt") << "odd";
  std::ofstream(plain + "/a.txt") << "plain";
  const struct {
    std::string url;
    const char* text;
  } rows[] = {
      {"file://" + dir + "/q%3Fa%23b%2520c/a.txt", "odd"},
      {"file://" + dir + "/q%3fa%23b%2520c/a.txt?v=1#top", "odd"},
      {"file://" + dir + "/plain%20dir/a.txt#x", "plain"},
      {"file://" + plain + "/a.txt", "plain"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    auto item = Item(r.url, JX_RESKIND_STRING);
    Jx_ObjectPtrT<Jx_LoadRequest> request;
    EXPECT_EQ(Submit(r.url, item, request), 0);
    Jx_XString text;
    item->GetResultText(text, 1);
    EXPECT_EQ(text.ToUtf8(), r.text);
  }
}

// Only regular files are read, and no more than a server's answer may hold:
// a device or a FIFO would never end (or never answer) and is not opened
// for reading at all.
TEST_F(LoadFixture, OnlyRegularFilesWithinTheBodyLimitAreRead) {
  const std::string fifo = dir + "/fifo", big = dir + "/big";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(big).close();
  ASSERT_EQ(truncate(big.c_str(), 65 << 20), 0);  // sparse: costs nothing
  const struct {
    std::string path;
    int64_t maxBody;
    int status;
  } rows[] = {{fifo, 0, -1}, {"/dev/zero", 0, -1}, {dir, 0, -1}, {big, 0, -2}, {big, 1 << 20, -2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    auto item = Item("file://" + r.path, JX_RESKIND_STRING);
    Jx_ObjectPtrT<Jx_LoadRequest> request;
    Jx_LoadParams p;
    p.url = Jx_XString::FromUtf8("file://" + r.path);
    p.maxBody = r.maxBody;
    EXPECT_EQ(SubmitLoadRequest(&loads, p, item, &resources, &host, request), -1);
    EXPECT_EQ(request->m_nStatusCode, r.status);
    EXPECT_EQ(item->GetState(), JX_RESITEM_FAILED);
  }
}

TEST_F(LoadFixture, AnUnsafeDomainIsRefusedWithoutSendingAnything) {
  auto item = Item("http://other.example/x", JX_RESKIND_STRING);
  Jx_ObjectPtrT<Jx_LoadRequest> request;
  EXPECT_EQ(Submit("http://other.example/x", item, request), -1);
  EXPECT_EQ(host.refusals, 1);
  EXPECT_EQ(item->GetState(), JX_RESITEM_FAILED);
  EXPECT_EQ(request->m_nStatusCode, JX_LOAD_STATUS_FAILED);
  ASSERT_EQ(sink.posted.size(), 1u);
  EXPECT_EQ(sink.posted[0].id, JX_WM_LOAD_ERROR);
  EXPECT_EQ(pool.GetQueuedCount(), 0);
  EXPECT_EQ(comm.Count(), 0u);
  // The user's yes lets it through to the communication side.
  host.userSaysYes = 1;
  auto allowed = Item("http://other.example/y", JX_RESKIND_STRING);
  EXPECT_EQ(Submit("http://other.example/y", allowed, request), 0);
  EXPECT_EQ(comm.WaitFor(1), (std::vector<std::string>{"http://other.example/y"}));
}

TEST_F(LoadFixture, NetworkAddressesTravelAsLoadJobsAndAnswersComeBack) {
  auto item = Item("http://own.example/d", JX_RESKIND_DATASET);
  Jx_ObjectPtrT<Jx_LoadRequest> request, second;
  ASSERT_EQ(Submit("http://own.example/d", item, request), 0);
  ASSERT_EQ(Submit("http://own.example/d", Item("http://own.example/d", JX_RESKIND_STRING), second), 0);
  EXPECT_NE(request->m_nId, second->m_nId);  // same URL, different jobs
  // Both jobs must have handed over: a job still running would mark its
  // request started after the answers below.
  EXPECT_EQ(comm.WaitFor(2).size(), 2u);
  // The comm side's answers, run as the load workers would run them.
  const char* chunks[] = {"CSV,a,b\n1", "\n2\n", "3"};
  for (const char* c : chunks) {
    Jx_ObjectPtrT<Jx_QueueDataItem> chunk(new Jx_QueueDataItem);
    chunk->m_Data.SetData(c, static_cast<int>(strlen(c)));
    request->AddPending(chunk);
    loads.RunResponse(request, JX_QUEUEOBJ_STAT_DATA);
  }
  loads.RunResponse(request, JX_QUEUEOBJ_STAT_DONE);
  EXPECT_EQ(request->GetState(), JX_QUEUEOBJ_STAT_DONE);
  // Partial data after the first chunk only (the next one is due at the fifth).
  ASSERT_EQ(sink.posted.size(), 2u);
  EXPECT_EQ(sink.posted[0].id, JX_WM_LOAD_PARTIAL);
  EXPECT_EQ(sink.posted[1].id, JX_WM_LOAD_COMPLETE);
  Jx_XString text;
  item->GetResultText(text, 1);
  EXPECT_EQ(text.ToUtf8(), "CSV,a,b\n1\n2\n3");
  EXPECT_EQ(request->m_Completion.Wait(0), JX_WAIT_OBJECT_0);
}

// Two loads of one address at the same time share one request: the second
// joins the first and ends as it ends, with its answer or its failure; once
// the first has ended the address goes out again; a first load canceled
// lets the one that joined it go on its own. A load that posts, and a
// dataset, never share.
TEST_F(LoadFixture, LoadsOfOneAddressAtOnceShareOneRequest) {
  const std::string url = "http://own.example/shared";
  auto first = Item(url, JX_RESKIND_STRING), second = Item(url, JX_RESKIND_STRING);
  Jx_ObjectPtrT<Jx_LoadRequest> a, b, posted, dataset;
  ASSERT_EQ(Submit(url, first, a), 0);
  ASSERT_EQ(Submit(url, second, b), 0);
  Jx_LoadParams post;
  post.url = Jx_XString::FromUtf8(url);
  post.postData.SetData("x", 1);
  ASSERT_EQ(SubmitLoadRequest(&loads, post, Item(url, JX_RESKIND_STRING), &resources, &host, posted), 0);
  ASSERT_EQ(Submit(url, Item(url, JX_RESKIND_DATASET), dataset), 0);
  EXPECT_EQ(comm.WaitFor(3).size(), 3u);
  Jx_ObjectPtrT<Jx_QueueDataItem> chunk(new Jx_QueueDataItem);
  chunk->m_Data.SetData("shared", 6);
  a->m_nStatusCode = 200;
  a->AddPending(chunk);
  loads.RunResponse(a, JX_QUEUEOBJ_STAT_DONE);
  ASSERT_EQ(b->m_Completion.Wait(5000), JX_WAIT_OBJECT_0);
  for (Jx_ResourceItem* item : {first.Get(), second.Get()}) {
    Jx_XString text;
    item->GetResultText(text, 1);
    EXPECT_EQ(text.ToUtf8(), "shared");
  }
  EXPECT_EQ(b->m_nStatusCode, 200);
  EXPECT_EQ(comm.Count(), 3u);

  Jx_ObjectPtrT<Jx_LoadRequest> c, d, e;
  ASSERT_EQ(Submit(url, Item(url, JX_RESKIND_STRING), c), 0);
  EXPECT_EQ(comm.WaitFor(4).size(), 4u);
  auto joined = Item(url, JX_RESKIND_STRING);
  ASSERT_EQ(Submit(url, joined, d), 0);
  loads.CancelLoad(c);
  EXPECT_EQ(comm.WaitFor(5).back(), url);
  EXPECT_EQ(joined->GetState(), JX_RESITEM_NEW);
  auto failing = Item(url, JX_RESKIND_STRING);
  ASSERT_EQ(Submit(url, failing, e), 0);
  d->m_nStatusCode = 404;
  loads.RunResponse(d, JX_QUEUEOBJ_STAT_ERROR);
  EXPECT_EQ(joined->GetState(), JX_RESITEM_FAILED);
  EXPECT_EQ(failing->GetState(), JX_RESITEM_FAILED);
  EXPECT_EQ(e->m_nStatusCode, 404);
  EXPECT_EQ(comm.Count(), 5u);
}

// A load that fails during start-up drops the cached copy only when a
// server answered it: one never reached (refused, silent, its certificate
// refused) keeps the last good copy, and so does any failure of a load made
// ahead of need; a load joined to another fails as the other did.
TEST(LoadRequestTest, AFailureDropsTheCachedCopyOnlyAfterAServersAnswer) {
  const std::string dir = JxTestMakeScratch("loadreq-cache");
  Jx_CacheManager cache;
  ASSERT_EQ(cache.Init(u"k", Jx_XString::FromUtf8(dir + "/"), u"http://h/boot.json", 0), 0);
  class StartingHost : public Jx_LoadHost {
   public:
    explicit StartingHost(Jx_CacheManager* cache) : m_pCache(cache) {}
    Jx_CacheManager* GetCacheManager() override { return m_pCache; }
    bool IsStartupDone() override { return false; }

   private:
    Jx_CacheManager* m_pCache;
  } host(&cache);
  const struct {
    const char* what;
    bool answered, ahead, kept;
  } kRows[] = {
      {"no answer", false, false, true},
      {"answered, made ahead", true, true, true},
      {"answered", true, false, false},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(cache.AddCacheData(u"http://h/m.js", u"", u"t", u"Mon", 2, Jx_Buffer("good", 4)), 0);
    Jx_ObjectPtrT<Jx_LoadRequest> request(new Jx_LoadRequest);
    request->m_pHost = &host;
    request->m_Url = u"http://h/m.js?drovversion=2";
    request->m_bServerAnswered = r.answered;
    request->m_bKeepCacheOnFailure = r.ahead;
    request->OnError(nullptr);
    Jx_Buffer body;
    EXPECT_EQ(cache.GetCacheData(u"http://h/m.js", body), r.kept ? 0 : 1);
    cache.DeleteCacheData(u"http://h/m.js");
  }
  cache.Close();
  JxTestRemoveScratch(dir);
}

// The communication side records its answer only while the load is not
// canceled: a thread that canceled it (a synchronous caller that gave up)
// then reads what was recorded before, never a write still under way.
TEST(LoadRequestTest, AnAnswerIsRecordedOnlyBeforeACancel) {
  Jx_ObjectPtrT<Jx_LoadRequest> request(new Jx_LoadRequest);
  EXPECT_TRUE(request->RecordAnswer([&] { request->m_nStatusCode = 200; }));
  request->MarkCanceled();
  bool written = false;
  EXPECT_FALSE(request->RecordAnswer([&] { written = true; }));
  EXPECT_FALSE(written);
  EXPECT_EQ(request->m_nStatusCode, 200);
}

TEST(LoadRequestTest, CacheKeysAndHeaders) {
  struct Case {
    const char16_t* url;
    const char16_t* key;
  } const cases[] = {
      {u"http://h/a.js?drovversion=3", u"http://h/a.js"},
      {u"http://h/a.js?x=1?drovversion=3?drovversion=4", u"http://h/a.js?x=1?drovversion=3"},
      {u"http://h/a.js?v=1", u"http://h/a.js?v=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(JxLoadCacheKey(c.url), Jx_XString(c.key));
  Jx_StringMapT<Jx_XString> headers;
  // The first of a repeated name stays; the last line needs no CR LF; an
  // empty line ends the headers.
  JxParseRequestHeaders(u"A: 1\r\nB:2\r\nA: 3\r\nC:4", headers);
  EXPECT_EQ(headers.GetCount(), 3);
  EXPECT_EQ(*headers.Lookup(u"A"), Jx_XString(u" 1"));
  EXPECT_EQ(*headers.Lookup(u"B"), Jx_XString(u"2"));
  ASSERT_NE(headers.Lookup(u"C"), nullptr);
  EXPECT_EQ(*headers.Lookup(u"C"), Jx_XString(u"4"));
  Jx_StringMapT<Jx_XString> cut;
  JxParseRequestHeaders(u"X-One:1\r\n\r\nX-Two:2", cut);
  EXPECT_EQ(cut.GetCount(), 1);
  EXPECT_EQ(cut.Lookup(u"X-Two"), nullptr);
}

}  // namespace
