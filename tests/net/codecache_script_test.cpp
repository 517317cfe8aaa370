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
  explicit RecordingLink(Jx_CacheManager* manager) : m_(manager) {}
  ~RecordingLink() override { delete m_; }
  int GetCodeCacheData(const Jx_XString& key, Jx_Buffer& bytes, int length, int& updateType,
                       const Jx_XString& fileTime) override {
    const int rc = m_->GetCodeCacheData(key, bytes, length, updateType, fileTime);
    answers.push_back(updateType);
    return rc;
  }
  void PushCodeCache(const Jx_CacheWriteItem& item) override {
    pushed.push_back(item.nKind);
    m_->PushCodeCache(item);
  }
  void ThreadCodeCache() override { m_->ThreadCodeCache(); }
  int CheckCodeCacheFile(const Jx_XString& a, int f) override { return m_->CheckCodeCacheFile(a, f); }
  int ClearCodeCacheFile(const Jx_XString& a, int f) override { return m_->ClearCodeCacheFile(a, f); }
  int PrepareCacheData() override { return m_->PrepareCacheData(); }
  int CommitOnIdle() override {
    ++commits;
    return m_->CommitOnIdle();
  }
  void SetUpdateType(int t) override { m_->SetUpdateType(t); }

  Jx_CacheManager* m_;
  std::vector<int> answers;
  std::vector<int> pushed;
  int commits = 0;
};

class CodeCacheScriptTest : public CacheRootTest {
 protected:
  void SetUp() override {
    CacheRootTest::SetUp();
    platform_ = engine_fixture::Platform();
    ASSERT_NE(platform_->GetIsolate(), nullptr);
    manager_ = new Jx_CacheManager;
    ASSERT_EQ(manager_->Init(X("app"), X(root_), X(""), 1), 0);
    link_ = new RecordingLink(manager_);
    platform_->SetCacheManager(manager_, link_);
    platform_->m_nCodeCache = 1;
    platform_->m_nCodeCacheMode = -1;
  }
  void TearDown() override {
    platform_->SetCacheManager(nullptr, nullptr);  // closes the cache
    CacheRootTest::TearDown();
  }
  // Writes the script and gives its file's last-write time `second`.
  std::string WriteScript(const std::string& name, const std::string& text, time_t second) {
    const std::string path = dir_ + "/" + name;
    WriteAll(path, text);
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
    manager_->GetCodeCacheQueue().WaitWriter();
    manager_->CommitOnIdle();
    return Sql(root_ + "_app.db", query);
  }

  Jx_PlatformGlobal* platform_ = nullptr;
  Jx_CacheManager* manager_ = nullptr;
  RecordingLink* link_ = nullptr;
};

TEST_F(CodeCacheScriptTest, SecondRunComesFromTheCodeCacheAndAChangedFileIsCompiledAgain) {
  const std::string path = WriteScript("s.js", "var r = 40 + 2; r;", 1700000000);
  const std::string url = "file://" + path;
  const std::string stamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X(url)));
  ASSERT_EQ(stamp.size(), 17u);
  EXPECT_EQ(stamp.substr(14), "250");

  EXPECT_EQ(Run(url), "42");
  EXPECT_EQ(Rows("SELECT cachedate, cachelevel, contentlen > 0 FROM tbl_cache WHERE id='" + url + ".ca'"),
            stamp + "|2|1\n");
  EXPECT_EQ(Run(url), "42");
  EXPECT_EQ(link_->answers, (std::vector<int>{16, 0}));
  EXPECT_EQ(link_->pushed, (std::vector<int>{16}));  // the cache was taken: nothing to write

  // Same length, new text and time: the old code must not run.
  WriteScript("s.js", "var r = 40 + 3; r;", 1700000100);
  const std::string newStamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X(url)));
  EXPECT_EQ(Run(url), "43");
  EXPECT_EQ(link_->answers.back(), 1);
  EXPECT_EQ(link_->pushed.back(), 1);
  EXPECT_EQ(Rows("SELECT cachedate FROM tbl_cache WHERE id='" + url + ".ca'"), newStamp + "\n");
  EXPECT_EQ(Run(url), "43");
  EXPECT_EQ(link_->answers.back(), 0);
}

TEST_F(CodeCacheScriptTest, SwitchAndVariantDecide) {
  const std::string url = "file://" + WriteScript("v.js", "1 + 1;", 1700000000);
  const struct {
    int codeCache;
    int variant;
    bool used;
  } kCases[] = {{1, -1, true}, {1, 1, true}, {1, 0, false}, {0, -1, false}, {0, 1, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.codeCache) + " " + std::to_string(c.variant));
    platform_->m_nCodeCache = c.codeCache;
    platform_->m_nCodeCacheMode = c.variant;
    const size_t asked = link_->answers.size();
    EXPECT_EQ(Run(url), "2");
    EXPECT_EQ(link_->answers.size(), asked + (c.used ? 1 : 0));
  }
}

TEST_F(CodeCacheScriptTest, StampsOfScriptAddresses) {
  const std::string path = WriteScript("t.js", "0;", 1700000000);
  const std::string stamp = U8(Jx_PlatformGlobal::GetScriptFileStamp(X("file://" + path)));
  ASSERT_EQ(stamp.size(), 17u);
  const struct {
    std::string url;
    std::string expect;
  } kCases[] = {{"FILE://" + path, stamp}, {path, stamp}, {"file://" + path + ".missing", ""},
                {"http://h.example/t.js", ""}, {"file://" + dir_, ""}};
  for (const auto& c : kCases) EXPECT_EQ(U8(Jx_PlatformGlobal::GetScriptFileStamp(X(c.url))), c.expect) << c.url;
}

TEST_F(CodeCacheScriptTest, StartUpScriptsAndIdleCommit) {
  const std::string url = "file://" + WriteScript("m.js", "var m = 7;", 1700000000);
  Jx_TemplateRegistry& registry = platform_->GetTemplateRegistry();
  ASSERT_GE(registry.AddModuleScript(X(url).GetData(), u"var m = 7;"), 0);
  ASSERT_EQ(platform_->StartScripts(), 0);
  EXPECT_EQ(Rows("SELECT cachelevel, contentlen > 0 FROM tbl_cache WHERE id='" + url + ".ca'"), "2|1\n");
  ASSERT_GE(registry.AddModuleScript(X(url).GetData(), u"var m = 7;"), 0);
  ASSERT_EQ(platform_->StartScripts(), 0);
  EXPECT_EQ(link_->answers, (std::vector<int>{16, 0}));
  EXPECT_EQ(manager_->GetUpdateType(), 0);

  const int commits = link_->commits;
  platform_->OnIdle2();
  EXPECT_EQ(link_->commits, commits + 1);
}

}  // namespace
