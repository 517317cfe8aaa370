// Scripts run through the code cache: the platform object's script runner
// and start-up list with a cache manager installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../host/engine_fixture.h"
#include "cache_testutil.h"
#include "net/jx_cachemanager.h"

namespace fs = std::filesystem;

namespace {

// Sees what the script runner asks of the cache manager it stands for.
class RecordingLink : public Jx_CodeCacheLink {
 public:
  // Takes ownership: the destructor deletes the manager, so it has to come from new, and nobody
  // may use it once the link is gone.
  explicit RecordingLink(Jx_CacheManager* manager) : m_Manager(manager) {}
  ~RecordingLink() override { delete m_Manager; }
  int GetCodeCacheData(const Jx_XString& key, Jx_Buffer& bytes, int length, int& updateType,
                       const Jx_XString& fileTime) override {
    const int rc = m_Manager->GetCodeCacheData(key, bytes, length, updateType, fileTime);
    // Noted after the call, because updateType is an out-parameter and holds the manager's verdict
    // only once the lookup has returned.
    answers.push_back(updateType);
    return rc;
  }
  void PushCodeCache(const Jx_CacheWriteItem& item) override {
    pushed.push_back(item.nKind);
    m_Manager->PushCodeCache(item);
  }
  void ThreadCodeCache() override { m_Manager->ThreadCodeCache(); }
  int CheckCodeCacheFile(const Jx_XString& a, int f) override { return m_Manager->CheckCodeCacheFile(a, f); }
  int ClearCodeCacheFile(const Jx_XString& a, int f) override { return m_Manager->ClearCodeCacheFile(a, f); }
  int PrepareCacheData() override { return m_Manager->PrepareCacheData(); }
  int CommitOnIdle() override {
    // Counts only commits that arrive through the link. The fixture's Rows calls the manager
    // directly and so leaves this number alone.
    ++commits;
    return m_Manager->CommitOnIdle();
  }
  void SetUpdateType(int t) override { m_Manager->SetUpdateType(t); }

  Jx_CacheManager* m_Manager;
  std::vector<int> answers;
  std::vector<int> pushed;
  int commits = 0;
};

class CodeCacheScriptTest : public CacheRootTest {
 protected:
  void SetUp() override {
    CacheRootTest::SetUp();
    m_Platform = engine_fixture::Platform();
    ASSERT_NE(m_Platform->GetIsolate(), nullptr);
    m_Manager = new Jx_CacheManager;
    ASSERT_EQ(m_Manager->Init(X("app"), X(m_Root), X(""), 1), 0);
    m_Link = new RecordingLink(m_Manager);
    m_Platform->SetCacheManager(m_Manager, m_Link);
    // Set anew for each test, since SwitchAndVariantDecide changes both. With 1 and -1 the runner
    // consults the code cache.
    m_Platform->m_nCodeCache = 1;
    m_Platform->m_nCodeCacheMode = -1;
  }
  void TearDown() override {
    m_Platform->SetCacheManager(nullptr, nullptr);  // closes the cache
    CacheRootTest::TearDown();
  }
  // Writes the script and gives its file's last-write time `second`.
  std::string WriteScript(const std::string& name, const std::string& text, time_t second) {
    const std::string path = m_Dir + "/" + name;
    WriteAll(path, text);
    // The first entry is the access time, the second the last-write time. The 250000000
    // nanoseconds are 250 ms, which reappear as the last three digits of the stamp. The times are
    // set after the text is written, because writing would move them again.
    struct timespec times[2] = {{second, 0}, {second, 250000000}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  std::string Run(const std::string& url) {
    std::string out;
    EXPECT_EQ(engine_fixture::RunText(u"", &out, X(url).GetData()), 0);
    return out;
  }
  std::string Rows(const std::string& query) {
    // The order matters: first the writer has to finish the pushed items, then the commit makes
    // its rows visible to the separate sqlite query. A commit made earlier could miss a row still
    // being written.
    m_Manager->GetCodeCacheQueue().WaitWriter();
    m_Manager->CommitOnIdle();
    return Sql(m_Root + "_app.db", query);
  }

  Jx_PlatformGlobal* m_Platform = nullptr;
  Jx_CacheManager* m_Manager = nullptr;
  RecordingLink* m_Link = nullptr;
};

TEST_F(CodeCacheScriptTest, SecondRunComesFromTheCodeCacheAndAChangedFileIsCompiledAgain) {
  const std::string path = WriteScript("s.js", "var r = 40 + 2; r;", 1700000000);
  const std::string url = "file://" + path;
  const std::string stamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X(url)));
  ASSERT_EQ(stamp.size(), 17u);
  // A stamp is 14 characters down to the second followed by three digits of milliseconds, so
  // position 14 starts the "250" that WriteScript set.
  EXPECT_EQ(stamp.substr(14), "250");

  EXPECT_EQ(Run(url), "42");
  EXPECT_EQ(Rows("SELECT cachedate, cachelevel, contentlen > 0 FROM tbl_cache WHERE id='" + url + ".ca'"),
            stamp + "|2|1\n");
  EXPECT_EQ(Run(url), "42");
  // The first run finds no entry (16), compiles and pushes its code; the second finds code with
  // the same stamp (0). The Rows call between them waits for the writer, without which the second
  // run could ask too early.
  EXPECT_EQ(m_Link->answers, (std::vector<int>{16, 0}));
  EXPECT_EQ(m_Link->pushed, (std::vector<int>{16}));  // the cache was taken: nothing to write

  // Same length, new text and time: the old code must not run.
  WriteScript("s.js", "var r = 40 + 3; r;", 1700000100);
  const std::string newStamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X(url)));
  EXPECT_EQ(Run(url), "43");
  // An entry exists but carries the old stamp, so the answer is 1, replace, and not 16, add. The
  // runner pushes its new code under the kind it was given.
  EXPECT_EQ(m_Link->answers.back(), 1);
  EXPECT_EQ(m_Link->pushed.back(), 1);
  EXPECT_EQ(Rows("SELECT cachedate FROM tbl_cache WHERE id='" + url + ".ca'"), newStamp + "\n");
  EXPECT_EQ(Run(url), "43");
  EXPECT_EQ(m_Link->answers.back(), 0);
}

TEST_F(CodeCacheScriptTest, SwitchAndVariantDecide) {
  const std::string url = "file://" + WriteScript("v.js", "1 + 1;", 1700000000);
  // The cache is asked only when the switch is 1 and the variant is not 0. The script's result is
  // "2" in every row, so only the number of lookups tells the rows apart.
  const struct {
    int codeCache;
    int variant;
    bool used;
  } kCases[] = {{1, -1, true}, {1, 1, true}, {1, 0, false}, {0, -1, false}, {0, 1, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.codeCache) + " " + std::to_string(c.variant));
    m_Platform->m_nCodeCache = c.codeCache;
    m_Platform->m_nCodeCacheMode = c.variant;
    // The link's list grows over the whole loop, so each row compares against the length just
    // before its own run.
    const size_t asked = m_Link->answers.size();
    EXPECT_EQ(Run(url), "2");
    EXPECT_EQ(m_Link->answers.size(), asked + (c.used ? 1 : 0));
  }
}

TEST_F(CodeCacheScriptTest, StampsOfScriptAddresses) {
  const std::string path = WriteScript("t.js", "0;", 1700000000);
  const std::string stamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X("file://" + path)));
  ASSERT_EQ(stamp.size(), 17u);
  // The scheme is matched without regard to case, and a bare path counts as a file. A missing
  // file, an HTTP address and a directory have no stamp and give an empty string.
  const struct {
    std::string url;
    std::string expect;
  } kCases[] = {{"FILE://" + path, stamp}, {path, stamp}, {"file://" + path + ".missing", ""},
                {"http://h.example/t.js", ""}, {"file://" + m_Dir, ""}};
  for (const auto& c : kCases) EXPECT_EQ(U8(Jx_PlatformGlobal::GetScriptFileStamp(X(c.url))), c.expect) << c.url;
}

TEST_F(CodeCacheScriptTest, StartUpScriptsAndIdleCommit) {
  const std::string url = "file://" + WriteScript("m.js", "var m = 7;", 1700000000);
  Jx_TemplateRegistry& registry = m_Platform->GetTemplateRegistry();
  ASSERT_GE(registry.AddModuleScript(X(url).GetData(), u"var m = 7;"), 0);
  ASSERT_EQ(m_Platform->StartScripts(), 0);
  EXPECT_EQ(Rows("SELECT cachelevel, contentlen > 0 FROM tbl_cache WHERE id='" + url + ".ca'"), "2|1\n");
  ASSERT_GE(registry.AddModuleScript(X(url).GetData(), u"var m = 7;"), 0);
  ASSERT_EQ(m_Platform->StartScripts(), 0);
  // Two lookups for two StartScripts calls: each call ran only the script registered since the one
  // before. Had the first entry run again, there would be a third answer.
  EXPECT_EQ(m_Link->answers, (std::vector<int>{16, 0}));
  EXPECT_EQ(m_Manager->GetUpdateType(), 0);

  const int commits = m_Link->commits;
  m_Platform->OnIdle2();
  EXPECT_EQ(m_Link->commits, commits + 1);
}

}  // namespace
