// Code caches in the cache database: the update types, the queue and its
// writer thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cache_testutil.h"
#include "net/jx_cachemanager.h"
#include "port/jx_port_filelock.h"

namespace fs = std::filesystem;

namespace {

// Drives the cache manager directly, with no script engine: tests queue write items or store code
// themselves, then compare what the manager answers with the database row and the content file on
// disk. Code is filed under the script's address plus ".ca".
class CodeCacheTest : public CacheRootTest {
 protected:
  void SetUp() override {
    CacheRootTest::SetUp();
    ASSERT_EQ(m_Manager.Init(X("app"), X(m_Root), X(""), 0), 0);
  }
  void TearDown() override {
    m_Manager.Close();
    CacheRootTest::TearDown();
  }
  std::string DbPath() const { return m_Root + "_app.db"; }
  std::string FileOf(const std::string& key) const {
    return m_Root + "app/" + U8(Jx_CacheManager::ContentNameOf(X(key)));
  }
  // Empty bytes make the item a clear: level 0 and no file time, whatever time was passed. With
  // bytes the level is 2 and the time is kept. The kind is taken as given, so a test can also
  // queue one the writer does not know.
  Jx_CacheWriteItem Item(int kind, const std::string& key, const std::string& bytes, const std::string& time = "T1") {
    Jx_CacheWriteItem item;
    item.nKind = kind;
    item.nCacheLevel = bytes.empty() ? 0 : 2;
    item.strKey = X(key);
    item.strFileTime = bytes.empty() ? Jx_XString() : X(time);
    item.bytes = Bytes(bytes);
    return item;
  }
  // Commits, so that the sqlite3 program sees the rows.
  std::string Rows(const std::string& query) {
    // Does not wait for the writer thread; a test that has started one calls WaitWriter first, or
    // the query may run before the rows exist.
    m_Manager.PrepareCacheData();
    return Sql(DbPath(), query);
  }

  Jx_CacheManager m_Manager;
};

TEST_F(CodeCacheTest, UpdateTypes) {
  ASSERT_EQ(m_Manager.AddCodeCacheData(X("file:///a.js.ca"), X(""), X(""), X("T1"), 2, Bytes("code")), 0);
  ASSERT_EQ(m_Manager.AddCodeCacheData(X("http://h/b.js.ca"), X(""), X(""), X(""), 2, Bytes("code")), 0);
  // The rows run in order on the same two entries, so damage carries over. The intact lookup of
  // b.js has to precede the row that cuts its 4 bytes to 2, and the deletion comes last. An answer
  // of 0 means usable code, 1 no entry, and -1 an entry that must be replaced.
  const struct {
    const char* what;
    const char* key;
    const char* time;
    void (*damage)(const std::string& file);
    int answer;
    int updateType;
  } kCases[] = {
      {"no entry", "file:///new.js.ca", "T1", nullptr, 1, 16},
      {"same time", "file:///a.js.ca", "T1", nullptr, 0, 0},
      {"file changed", "file:///a.js.ca", "T2", nullptr, -1, 1},
      {"no time (a server script)", "http://h/b.js.ca", "", nullptr, 0, 0},
      {"cut short", "http://h/b.js.ca", "", [](const std::string& f) { fs::resize_file(f, 2); }, -1, 1},
      {"deleted", "http://h/b.js.ca", "", [](const std::string& f) { fs::remove(f); }, -1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.damage) c.damage(FileOf(c.key));
    Jx_Buffer bytes;
    // No row expects -7, so a lookup that forgets to set the out-parameter fails the check.
    int updateType = -7;
    EXPECT_EQ(m_Manager.GetCodeCacheData(X(c.key), bytes, 0, updateType, X(c.time)), c.answer);
    EXPECT_EQ(updateType, c.updateType);
    EXPECT_EQ(Str(bytes), c.answer == 0 ? "code" : "");
  }
  // A closed cache hands out nothing and asks for nothing to be written.
  m_Manager.Close();
  Jx_Buffer bytes;
  int updateType = -7;
  // The return value is 0 here as well, so 0 alone does not mean code was found; the update type
  // 255 and the empty buffer tell the two cases apart.
  EXPECT_EQ(m_Manager.GetCodeCacheData(X("file:///a.js.ca"), bytes, 0, updateType, X("T1")), 0);
  EXPECT_EQ(updateType, 255);
  EXPECT_TRUE(bytes.IsEmpty());
  EXPECT_EQ(m_Manager.CheckCodeCacheFile(X("file:///a.js"), 0), -1);
  EXPECT_EQ(m_Manager.ClearCodeCacheFile(X("file:///a.js"), 0), 0);
}

TEST_F(CodeCacheTest, WriterAddsReplacesClearsAndIgnoresOtherKinds) {
  m_Manager.PushCodeCache(Item(16, "file:///a.js.ca", "code A"));
  m_Manager.PushCodeCache(Item(16, "file:///b.js.ca", "code B"));
  // The writer takes a kind it does not know off the queue without storing it: the count drops to
  // 0, yet only a.js and b.js have rows.
  m_Manager.PushCodeCache(Item(7, "file:///c.js.ca", "never"));
  m_Manager.ThreadCodeCache();
  m_Manager.GetCodeCacheQueue().WaitWriter();
  EXPECT_EQ(m_Manager.GetCodeCacheQueue().GetCount(), 0);
  EXPECT_EQ(Rows("SELECT id, version, etag, cachedate, cachelevel, contentlen FROM tbl_cache ORDER BY id"),
            "file:///a.js.ca|||T1|2|6\nfile:///b.js.ca|||T1|2|6\n");
  EXPECT_EQ(m_Manager.CheckCodeCacheFile(X("file:///a.js"), 0), 0);

  // A new writer starts for new items: a replace with new bytes and time,
  // and a clear (what a refused cache with no new code asks for).
  m_Manager.PushCodeCache(Item(1, "file:///a.js.ca", "new code A", "T2"));
  m_Manager.PushCodeCache(Item(0, "file:///b.js.ca", ""));
  m_Manager.ThreadCodeCache();
  m_Manager.GetCodeCacheQueue().WaitWriter();
  // A clear empties the row but does not delete it: level and length become 0, path and entry time
  // go blank, and the date stays T1. That is why the lookup at the end answers 1 and not 16,
  // although its time matches.
  EXPECT_EQ(Rows("SELECT id, cachedate, cachelevel, contentlen, contentpath, timeenter FROM tbl_cache WHERE "
                 "id='file:///b.js.ca'"),
            "file:///b.js.ca|T1|2|0||\n");
  EXPECT_FALSE(fs::exists(FileOf("file:///b.js.ca")));
  EXPECT_EQ(ReadAll(FileOf("file:///a.js.ca")), "new code A");
  EXPECT_EQ(Rows("SELECT cachedate, contentlen FROM tbl_cache WHERE id='file:///a.js.ca'"), "T2|10\n");
  EXPECT_EQ(m_Manager.CheckCodeCacheFile(X("file:///b.js"), 0), -1);
  Jx_Buffer bytes;
  int updateType = 0;
  m_Manager.GetCodeCacheData(X("file:///b.js.ca"), bytes, 0, updateType, X("T1"));
  EXPECT_EQ(updateType, 1);
}

TEST_F(CodeCacheTest, WriterStoppedMidQueue) {
  // Another holder of the database's lock keeps the writer at its first item.
  Jx_PortFileLock other;
  ASSERT_EQ(other.Open(X(DbPath() + ".lock")), 0);
  other.Lock();
  for (int i = 0; i < 5; ++i) m_Manager.PushCodeCache(Item(16, "s" + std::to_string(i) + ".ca", "code"));
  m_Manager.ThreadCodeCache();
  m_Manager.ThreadCodeCache();  // running already: no second writer
  // The stop is requested while the writer is still held up by the lock. After the unlock it would
  // be a race, and the writer might empty the queue before seeing the request.
  m_Manager.GetCodeCacheQueue().RequestStop();
  other.Unlock();
  m_Manager.GetCodeCacheQueue().WaitWriter();
  EXPECT_FALSE(m_Manager.GetCodeCacheQueue().IsWriterRunning());

  // At most the item in hand was written, whole; the rest wait.
  const int queued = m_Manager.GetCodeCacheQueue().GetCount();
  EXPECT_GE(queued, 4);
  // A row of length 4 is a whole "code" entry. If one was written, four are queued; if none, five.
  // The count over all rows must agree, which rules out a half-written entry.
  const int written = std::stoi(Rows("SELECT count(*) FROM tbl_cache WHERE contentlen=4"));
  EXPECT_EQ(written + queued, 5);
  EXPECT_EQ(Rows("SELECT count(*) FROM tbl_cache"), std::to_string(written) + "\n");

  // Started again, the writer finishes the queue.
  m_Manager.ThreadCodeCache();
  m_Manager.GetCodeCacheQueue().WaitWriter();
  EXPECT_EQ(Rows("SELECT count(*) FROM tbl_cache WHERE contentlen=4"), "5\n");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadAll(FileOf("s" + std::to_string(i) + ".ca")), "code");

  // Clearing the queue drops what waits.
  m_Manager.PushCodeCache(Item(16, "late.ca", "code"));
  // No writer has been started for this item, so it is certain to be still queued when the queue
  // is cleared.
  m_Manager.GetCodeCacheQueue().ClearCodeCacheQueue();
  EXPECT_EQ(m_Manager.GetCodeCacheQueue().GetCount(), 0);
}

TEST_F(CodeCacheTest, StoringAResourceClearsItsCodeCache) {
  ASSERT_EQ(m_Manager.AddCodeCacheData(X("http://h/s.js.ca"), X(""), X(""), X(""), 2, Bytes("code")), 0);
  ASSERT_EQ(m_Manager.AddCacheData(X("http://h/s.js"), X("1"), X(""), X(""), 2, Bytes("var a = 1;")), 0);
  EXPECT_EQ(m_Manager.CheckCodeCacheFile(X("http://h/s.js"), 0), 0);
  // Code for an HTTP script has no file time that could show it is stale, so replacing the
  // script's text has to drop the code itself. The first store of the script, above, left the code
  // in place.
  ASSERT_EQ(m_Manager.SetCacheData(X("http://h/s.js"), X("2"), X(""), X(""), 2, Bytes("var a = 2;")), 0);
  EXPECT_EQ(m_Manager.CheckCodeCacheFile(X("http://h/s.js"), 0), -1);
  EXPECT_FALSE(fs::exists(FileOf("http://h/s.js.ca")));
}

}  // namespace
