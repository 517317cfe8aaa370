// The cache manager over a real database file and content folder, checked
// with the sqlite3 program as a user would.
#include "net/jx_cachemanager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cache_testutil.h"
#include "basic/jx_objectptr.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_confirm.h"
#include "sysutil/jx_platformlink.h"
#include "sysutil/jx_systemutil_path.h"

namespace fs = std::filesystem;

namespace {

// Runs the cache manager through opens, stores, reads and closes, then checks both halves of what
// it leaves on disk: the rows in the database and the bodies in the content folder. The fixture
// opens with one fixed key, address and root, so a second open inside a test continues the file of
// the first, while the next test starts in a fresh folder. In temp mode rows reach the file's own
// tables only with a write-back, so tests commit, close or wait before they query the file. Two
// tests fork real processes to cover a kill and two writers at once.
const char kKey[] = "my.app:1";
const char kUrl[] = "http://h.example/a/b.vadl.js";
const char kDbName[] = "httphexampleabvadljs_myapp1.db";

// Ties the temporary root of the base fixture to one database and one content folder. The folder
// is named from the key alone, the database from address and key.
class CacheManagerTest : public CacheRootTest {
 protected:
  std::string DbPath() const { return m_Root + kDbName; }
  std::string ContentFolder() const { return m_Root + "myapp1/"; }
  // Returns 0 on success. Each successful call raises the session stored in the file by one, so
  // the session numbers expected in the tests depend on how many opens came before.
  int Open(Jx_CacheManager& manager, int tempMode = 0) const {
    return manager.Init(X(kKey), X(m_Root), X(kUrl), tempMode);
  }
  // Gives an empty string for a missing file as well as for an empty one, so tests that need a
  // file to be gone ask fs::exists instead.
  std::string ContentOf(const std::string& key) const {
    return ReadAll(ContentFolder() + U8(Jx_CacheManager::ContentNameOf(X(key))));
  }
};

// Each case stores one small body, because the content folder is checked through a file in it. An
// empty address leaves just the underscore and the key, as in _k.db.
TEST_F(CacheManagerTest, NamesItsFilesFromKeyAndAddress) {
  struct Case {
    const char* key;
    const char* url;
    bool rootSlash;
    const char* dbFile;         // below the test folder
    const char* contentFolder;  // below the test folder
  } kCases[] = {
      {"my.app:1", "http://h.example/a/b.vadl.js", true, "cache/httphexampleabvadljs_myapp1.db", "cache/myapp1"},
      {"k\\*?<>|", "", true, "cache/_k.db", "cache/k"},
      // A root without a separator glues the file name to it; the content
      // folder still lies below it.
      {"k", "file:///x.js", false, "cachefilexjs_k.db", "cache/k"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    Jx_CacheManager manager;
    // Without the final slash the root is a plain prefix: "cache" and "filexjs_k.db" join to
    // cachefilexjs_k.db beside the cache folder, not in it.
    const std::string root = c.rootSlash ? m_Root : m_Dir + "/cache";
    ASSERT_EQ(manager.Init(X(c.key), X(root), X(c.url), 0), 0);
    EXPECT_EQ(manager.AddCacheData(X("u"), X(""), X(""), X(""), 2, Bytes("x")), 0);
    manager.Close();
    EXPECT_TRUE(fs::is_regular_file(m_Dir + "/" + c.dbFile));
    EXPECT_EQ(ReadAll(m_Dir + "/" + c.contentFolder + "/" + U8(Jx_CacheManager::ContentNameOf(X("u")))), "x");
  }
}

// A new file starts at session 1 and the open that makes it already raises that to 2, so the
// second open, here in temp mode, reports 3.
TEST_F(CacheManagerTest, FirstOpenMakesTheSchemaAndEachOpenRaisesTheSession) {
  {
    Jx_CacheManager manager;
    ASSERT_EQ(Open(manager), 0);
    EXPECT_EQ(manager.GetBaseSession(), 2);
  }
  // The manager went out of scope without a Close call, so this also shows that destroying it
  // leaves the raised session in the file.
  EXPECT_EQ(Sql(DbPath(), "SELECT basesession, baseversion FROM tbl_session"), "2|10000\n");
  EXPECT_EQ(Sql(DbPath(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            "tbl_cache\ntbl_loadmodule\ntbl_localconfirm\ntbl_localcontent\ntbl_objectconfirm\n"
            "tbl_privatecertconfirm2\ntbl_remoteconfirm\ntbl_session\n");
  // The statements are the file format, tabs included.
  EXPECT_NE(Sql(DbPath(), "SELECT sql FROM sqlite_master WHERE name='tbl_cache'")
                .find("PRIMARY KEY,\t\t\t\t\t\t\t\t\t\t\tsessionvalue INTEGER NOT NULL"),
            std::string::npos);
  Jx_CacheManager again;
  ASSERT_EQ(Open(again, 1), 0);
  EXPECT_EQ(again.GetBaseSession(), 3);
  again.Close();
}

// Follows the session number through four opens of one file: 2 from the manager destroyed at once,
// 3 from the next one, then 4 and 5 from the two reopenings at the end.
TEST_F(CacheManagerTest, AnOpenOnItsOwnThreadIsWaitedForByEveryCall) {
  {
    // Destroyed while it may still open: the open ends first.
    Jx_CacheManager manager;
    manager.InitInBackground(X(kKey), X(m_Root), X(kUrl), 1);
  }
  EXPECT_EQ(Sql(DbPath(), "SELECT basesession FROM tbl_session"), "2\n");

  // From here on a single manager is used from two threads: the worker stores while this thread
  // asks for the state, and neither waits explicitly for the open.
  Jx_CacheManager manager;
  manager.InitInBackground(X(kKey), X(m_Root), X(kUrl), 1);
  // Callers on other threads meet the open database, as after Init.
  int stored = -2;
  // The result starts at -2, which is neither the 0 of a success nor the -1 of a failed store, so
  // a call that never ran would show. It may be read only after the join.
  std::thread worker([&] { stored = manager.AddCacheData(X("http://h/w.js"), X("1"), X(""), X(""), 2, Bytes("w")); });
  EXPECT_TRUE(manager.IsOpen());
  EXPECT_EQ(manager.GetBaseSession(), 3);
  worker.join();
  EXPECT_EQ(stored, 0);
  Jx_Buffer content;
  EXPECT_EQ(manager.GetCacheData(X("http://h/w.js"), content), 0);
  // Opening again while the code-cache writer runs: the writer stops with
  // the close, then the open and every call go on as before.
  for (int i = 0; i < 20; ++i) {
    Jx_CacheWriteItem item;
    item.nKind = 16;
    item.nCacheLevel = 2;
    item.strKey = X("file:///s" + std::to_string(i) + ".js.ca");
    item.bytes = Bytes("code");
    manager.PushCodeCache(item);
  }
  // Starts the writer with twenty items queued, so the reopening that follows is likely to meet it
  // at work.
  manager.ThreadCodeCache();
  manager.InitInBackground(X(kKey), X(m_Root), X(kUrl), 0);
  // A direct open right behind one in the background. Both count, which is why the session is 5
  // and not 4.
  ASSERT_EQ(Open(manager), 0);
  EXPECT_EQ(manager.GetBaseSession(), 5);
  manager.Close();
  EXPECT_EQ(Sql(DbPath(), "SELECT basesession FROM tbl_session"), "5\n");
}

// Walks one key through add, replace and a refused second add, and two more through the cases that
// leave a row without a file.
TEST_F(CacheManagerTest, StoresRowsAndContentFiles) {
  Jx_CacheManager manager;
  ASSERT_EQ(Open(manager), 0);
  ASSERT_EQ(manager.AddCacheData(X("http://h/a.js"), X("1.0"), X("tag"), X("Mon"), 2, Bytes("body")), 0);
  ASSERT_EQ(manager.SetCacheData(X("http://h/a.js"), X("1.1"), X("tag2"), X("Tue"), 2, Bytes("longer body")), 0);
  ASSERT_EQ(manager.AddCacheData(X("http://h/empty"), X(""), X(""), X(""), 2, Jx_Buffer()), 0);
  ASSERT_EQ(manager.AddCacheData(X("http://h/none"), X(""), X(""), X(""), 0, Bytes("gone")), 0);
  // A second add of a key fails on the key; the old content is gone with it.
  EXPECT_EQ(manager.AddCacheData(X("http://h/a.js"), X("9"), X(""), X(""), 2, Bytes("dup")), -1);
  manager.Close();

  const std::string name = U8(Jx_CacheManager::ContentNameOf(X("http://h/a.js")));
  EXPECT_EQ(name.size(), 66u);
  // The row still holds the values of the replacing store: version 1.1 and length 11 for "longer
  // body". The refused add with version 9 changed nothing in it.
  EXPECT_EQ(Sql(DbPath(), "SELECT sessionvalue, version, etag, cachedate, cachelevel, contentlen, contentpath FROM "
                          "tbl_cache WHERE id='http://h/a.js'"),
            "2|1.1|tag2|Tue|2|11|" + name + "\n");
  // The refused add took the body away although the row stayed, so a row alone does not prove that
  // there is content to serve.
  EXPECT_FALSE(fs::exists(ContentFolder() + name));
  // Empty content: a row and no file; level 0: the row stays, the file goes.
  EXPECT_EQ(Sql(DbPath(), "SELECT id, cachelevel, contentlen FROM tbl_cache WHERE id<>'http://h/a.js' ORDER BY id"),
            "http://h/empty|2|0\nhttp://h/none|0|4\n");
  EXPECT_FALSE(fs::exists(ContentFolder() + U8(Jx_CacheManager::ContentNameOf(X("http://h/empty")))));
  EXPECT_FALSE(fs::exists(ContentFolder() + U8(Jx_CacheManager::ContentNameOf(X("http://h/none")))));
}

// Pins the answer codes for pairs of stored and requested level and version. In these cases 0 goes
// with a requested level of 0, 1 with an unknown key, 2 with a copy to be revalidated, 3 with a
// fresh one and 4 with a requested level that differs from the stored one.
TEST_F(CacheManagerTest, FreshnessAnswers) {
  Jx_CacheManager manager;
  ASSERT_EQ(Open(manager), 0);
  const struct {
    const char* key;
    int level;
    const char* version;
  } kStored[] = {{"static", 2, "1.0.2"}, {"session", 3, ""}, {"dynamic", 4, ""}, {"reload", 5, ""}, {"none", 0, ""}};
  // The body of each entry is its own key, so the loop below can tell that the content returned
  // belongs to the entry asked for.
  for (const auto& s : kStored)
    ASSERT_EQ(manager.AddCacheData(X(s.key), X(s.version), X("etag"), X("date"), s.level, Bytes(s.key)), 0);

  const struct {
    const char* key;
    int level;
    const char* version;
    int answer;
    // Versions are compared by order, not for equality: with 1.0.2 stored, a request for 1.0.1 is
    // fresh and one for 1.0.3 is not. The entry "none" has a row but no file, so at level 2 it
    // answers 2 with nothing to return.
    bool content;  // the stored content and validators come back
  } kCases[] = {
      {"static", 0, "", 0, false},     {"missing", 2, "", 1, false},   {"static", 2, "1.0.2", 3, true},
      {"static", 2, "1.0.1", 3, true}, {"static", 2, "1.0.3", 2, true}, {"static", 3, "", 4, true},
      {"static", -1, "", 4, true},     {"reload", 5, "", 2, true},     {"dynamic", 4, "", 2, true},
      {"session", 3, "", 3, true},     {"none", 0, "", 0, false},      {"none", 2, "", 2, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.level) + " " + c.version);
    Jx_XString etag, date;
    Jx_Buffer content;
    int length = -1;
    EXPECT_EQ(manager.GetCacheInfo(X(c.key), c.level, X(c.version), etag, date, content, length), c.answer);
    EXPECT_EQ(Str(content), c.content ? c.key : "");
    EXPECT_EQ(U8(etag), c.content ? "etag" : "");
  }
  manager.Close();

  // A session entry of an earlier run is revalidated once, then fresh.
  Jx_CacheManager next;
  // This open raises the session, which makes the entries stored above belong to an earlier one.
  ASSERT_EQ(Open(next), 0);
  Jx_XString etag, date;
  Jx_Buffer content;
  int length = 0;
  EXPECT_EQ(next.GetCacheInfo(X("session"), 3, X(""), etag, date, content, length), 2);
  // The same question again: the first answer has moved the entry into the current session, so it
  // is asked about only once per run. The static entry depends on its version and not on the
  // session.
  EXPECT_EQ(next.GetCacheInfo(X("session"), 3, X(""), etag, date, content, length), 3);
  EXPECT_EQ(next.GetCacheInfo(X("static"), 2, X("1.0.2"), etag, date, content, length), 3);
}

// Damages the body file behind the manager's back while the row stays intact. A file whose length
// differs from the row's is refused, and an emptied one is reported as a read error rather than a
// size error.
TEST_F(CacheManagerTest, LostOrChangedContentIsNeverServed) {
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the path of
    // the file has to come in as the argument.
    void (*damage)(const std::string& file);
    const char* log;
  } kCases[] = {
      {"deleted", [](const std::string& f) { fs::remove(f); }, "Cache file not found"},
      {"cut short", [](const std::string& f) { fs::resize_file(f, 3); }, "Cache file size error"},
      {"grown", [](const std::string& f) { WriteAll(f, "other body, longer"); }, "Cache file size error"},
      {"emptied", [](const std::string& f) { fs::resize_file(f, 0); }, "Cache file read error"},
  };
  Jx_CacheManager manager;
  ASSERT_EQ(Open(manager), 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Jx_XString key = X(std::string("http://h/") + c.what);
    ASSERT_EQ(manager.AddCacheData(key, X("1"), X("etag"), X("date"), 2, Bytes("the first body")), 0);
    // Replaces 14 bytes by 8, so the sizes below are measured against the second store: 3 bytes is
    // too short and the 18 bytes of the grown file too long.
    ASSERT_EQ(manager.SetCacheData(key, X("1"), X("etag"), X("date"), 2, Bytes("the body")), 0);
    c.damage(ContentFolder() + U8(Jx_CacheManager::ContentNameOf(key)));
    // Taken after the stores, so the message searched for below can only come from the reads.
    const size_t mark = LogMark();
    Jx_XString etag, date;
    Jx_Buffer content;
    int length = 0;
    EXPECT_EQ(manager.GetCacheInfo(key, 2, X("1"), etag, date, content, length), 2);
    // The validators are withheld together with the body. With an etag in hand a caller could ask
    // the server whether the copy is still current, and an answer of "not modified" would leave it
    // with no content.
    EXPECT_TRUE(etag.IsEmpty() && date.IsEmpty() && content.IsEmpty());
    EXPECT_NE(LogSince(mark).find(c.log), std::string::npos);
    EXPECT_EQ(manager.GetCacheData(key, content), -1);
    EXPECT_TRUE(content.IsEmpty());
  }
}

// Two keys sharing a content file would overwrite each other's body, so both are stored first and
// read back afterwards.
TEST_F(CacheManagerTest, KeysWithOneShortHashKeepTheirOwnContent) {
  // Both keys give one name under the short hash of the old naming.
  Jx_XString a, b;
  Jx_SystemUtil::GetRandomFileName(Jx_XString(), X("http://h/BA"), &a);
  Jx_SystemUtil::GetRandomFileName(Jx_XString(), X("http://h/Ab"), &b);
  // Guards the premise: if these two keys stopped colliding under the short hash, the rest of the
  // test would pass without proving anything.
  ASSERT_EQ(U8(a), U8(b));

  Jx_CacheManager manager;
  ASSERT_EQ(Open(manager), 0);
  ASSERT_EQ(manager.AddCacheData(X("http://h/BA"), X("1"), X(""), X(""), 2, Bytes("body of BA")), 0);
  ASSERT_EQ(manager.AddCacheData(X("http://h/Ab"), X("1"), X(""), X(""), 2, Bytes("body of Ab")), 0);
  for (const char* key : {"http://h/BA", "http://h/Ab"}) {
    Jx_Buffer content;
    ASSERT_EQ(manager.GetCacheData(X(key), content), 0);
    EXPECT_EQ(Str(content), std::string("body of ") + (key + 9));
  }
}

// Separates files that are discarded from a file that is kept. Either way the open fails and the
// manager stays closed; what differs is whether the next open finds a clean start.
TEST_F(CacheManagerTest, BadDatabaseFiles) {
  const struct {
    const char* what;
    void (*make)(const std::string& db);
    bool replaced;  // the file is removed and the next start makes a new one
    const char* log;
  } kCases[] = {
      {"not a database", [](const std::string& db) { WriteAll(db, std::string(4096, 'x')); }, true,
       "not usable"},
      {"another version",
       [](const std::string& db) {
         // The schema is otherwise the expected one; only the version, 9999 instead of 10000,
         // makes the file unusable.
         Sql(db, "CREATE TABLE tbl_session (basesession INTEGER NOT NULL,baseversion INTEGER NOT NULL);"
                 "INSERT INTO tbl_session VALUES(7, 9999);");
       },
       true, "not usable (version 9999"},
      // A file this library may read but not write.
      {"read-only",
       [](const std::string& db) {
         // With the right version the file passes that check, so the open gets as far as raising
         // the session and fails there.
         Sql(db, "CREATE TABLE tbl_session (basesession INTEGER NOT NULL,baseversion INTEGER NOT NULL);"
                 "INSERT INTO tbl_session VALUES(7, 10000);");
         std::string bytes = ReadAll(db);
         // SQLite treats a database as read-only when this header byte is above 2. The read
         // version in the byte after it is left alone, so queries still work.
         bytes[18] = 3;  // the file format's write version
         WriteAll(db, bytes);
       },
       false, "IncrementGetBaseSession"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, including the new database made by its second manager.
    // Removing a file that is not there is no error, which covers the first round.
    fs::remove(DbPath());
    c.make(DbPath());
    const std::string before = ReadAll(DbPath());
    const size_t mark = LogMark();
    Jx_CacheManager manager;
    EXPECT_NE(Open(manager), 0);
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_NE(LogSince(mark).find(c.log), std::string::npos) << LogSince(mark);
    // A closed cache answers "not cached" and stores nothing.
    Jx_XString etag, date;
    Jx_Buffer content;
    int length = 0;
    // A closed cache answers 0 here, not the 1 that an open cache gives for a key it does not
    // hold.
    EXPECT_EQ(manager.GetCacheInfo(X("u"), 2, X(""), etag, date, content, length), 0);
    EXPECT_EQ(manager.AddCacheData(X("u"), X(""), X(""), X(""), 2, Bytes("x")), -1);
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(DbPath()));
      Jx_CacheManager next;
      EXPECT_EQ(Open(next), 0);
      // Session 2 proves a new file: had the one with session 7 survived, this open would have
      // reported 8.
      EXPECT_EQ(next.GetBaseSession(), 2);
    } else {
      // Compared byte for byte, so even a partly written session number would show.
      EXPECT_EQ(ReadAll(DbPath()), before);
    }
  }
}

// A lock held elsewhere must not be mistaken for a damaged file: the open fails, but the database
// is neither removed nor altered.
TEST_F(CacheManagerTest, FileHeldByAnotherProcessIsLeftAlone) {
  {
    Jx_CacheManager first;
    ASSERT_EQ(Open(first), 0);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading as well as writing, so the
  // manager cannot even check the version.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Jx_CacheManager manager;
  EXPECT_NE(Open(manager), 0);  // after the busy timeout
  // The lock has to go before the query below, since the sqlite3 program would run into it too.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Still the 2 of the first open: the failed one did not raise the session. The open after this
  // shows that a manager that failed once can be used again.
  EXPECT_EQ(Sql(DbPath(), "SELECT basesession FROM tbl_session"), "2\n");
  EXPECT_EQ(Open(manager), 0);
}

// The whole folder disappears while the database is open. The entry then answers 2, as for a lost
// file, and the next store makes the folder again, after which the entry is fresh.
TEST_F(CacheManagerTest, VanishedContentFolder) {
  Jx_CacheManager manager;
  ASSERT_EQ(Open(manager), 0);
  ASSERT_EQ(manager.AddCacheData(X("a"), X(""), X(""), X(""), 2, Bytes("A")), 0);
  fs::remove_all(ContentFolder());
  Jx_XString etag, date;
  Jx_Buffer content;
  int length = 0;
  EXPECT_EQ(manager.GetCacheInfo(X("a"), 2, X(""), etag, date, content, length), 2);
  ASSERT_EQ(manager.SetCacheData(X("a"), X(""), X(""), X(""), 2, Bytes("A2")), 0);
  EXPECT_EQ(manager.GetCacheInfo(X("a"), 2, X(""), etag, date, content, length), 3);
  EXPECT_EQ(Str(content), "A2");
}

// A deleted entry loses its row with its content file, also from the
// file's own table in temp mode, where the write-back only adds rows: a row
// that outlived its body would name a copy that is gone. Other entries stay.
TEST_F(CacheManagerTest, DeletedEntriesLoseRowAndBodyTogether) {
  for (int tempMode : {0, 1}) {
    SCOPED_TRACE(tempMode ? "temp mode" : "plain");
    // Both modes use the same root, so the second round needs an empty one; otherwise the rows of
    // the first would make its adds fail on their keys.
    std::filesystem::remove_all(m_Root);
    std::filesystem::create_directories(m_Root);
    {
      Jx_CacheManager manager;
      ASSERT_EQ(Open(manager, tempMode), 0);
      ASSERT_EQ(manager.AddCacheData(X("http://h/a.js"), X(""), X("t"), X("Mon"), 2, Bytes("A")), 0);
      ASSERT_EQ(manager.AddCacheData(X("http://h/b.js"), X(""), X("t"), X("Mon"), 2, Bytes("B")), 0);
      // Closing puts both rows into the file's own tables, so the delete below has to remove a row
      // that an earlier run wrote.
      manager.Close();
    }
    Jx_CacheManager manager;
    ASSERT_EQ(Open(manager, tempMode), 0);
    EXPECT_EQ(manager.DeleteCacheData(X("http://h/a.js")), 0);
    EXPECT_EQ(manager.DeleteCacheData(X("http://h/none")), -1);
    Jx_XString etag, date;
    Jx_Buffer content;
    int length = 0;
    EXPECT_EQ(manager.GetCacheInfo(X("http://h/a.js"), 2, X(""), etag, date, content, length), JX_CACHEINFO_NOENTRY);
    manager.Close();
    // Queried after the close, when temp mode has written back: the deleted row must not have
    // survived there.
    EXPECT_EQ(Sql(DbPath(), "SELECT id FROM tbl_cache ORDER BY id"), "http://h/b.js\n");
    EXPECT_FALSE(fs::exists(ContentFolder() + U8(Jx_CacheManager::ContentNameOf(X("http://h/a.js")))));
    EXPECT_EQ(ContentOf("http://h/b.js"), "B");
  }
}

// Checks the two moments at which temp mode writes by itself once the delayed write is out of the
// way: the idle commit and the close.
TEST_F(CacheManagerTest, TempModeWritesBackAtIdleAndAtClose) {
  Jx_CacheManager manager;
  manager.SetWriteThroughDelay(std::chrono::hours(1));  // only the idle commit and the close write here
  ASSERT_EQ(Open(manager, 1), 0);
  ASSERT_EQ(manager.AddCacheData(X("a"), X("1"), X(""), X(""), 2, Bytes("A")), 0);
  ASSERT_EQ(manager.AddTrustPath(X("user"), X("/p")), 0);
  // Until the idle commit the file's own tables do not change.
  EXPECT_EQ(Sql(DbPath(), "SELECT count(*) FROM tbl_cache; SELECT basesession FROM tbl_session"), "0\n1\n");
  ASSERT_EQ(manager.CommitOnIdle(), 0);
  EXPECT_EQ(Sql(DbPath(), "SELECT id, version FROM tbl_cache; SELECT * FROM tbl_localconfirm; SELECT basesession "
                          "FROM tbl_session"),
            "a|1\nuser|/p\n2\n");
  // Stored right after a write-back (most likely within its second), and
  // written back at close.
  ASSERT_EQ(manager.AddCacheData(X("b"), X("2"), X(""), X(""), 2, Bytes("B")), 0);
  // Changes a row that the idle commit has already written, so the write-back at close must
  // replace version 1 in the file as well as add the new row.
  ASSERT_EQ(manager.SetCacheData(X("a"), X("3"), X(""), X(""), 2, Bytes("A3")), 0);
  manager.Close();
  EXPECT_EQ(Sql(DbPath(), "SELECT id, version FROM tbl_cache ORDER BY id"), "a|3\nb|2\n");
}

// One manager is closed and opened again in the other mode. The rows of the first round are still
// in the file in the second, so the final queries also show that repeated answers and hashes are
// kept once.
TEST_F(CacheManagerTest, TrustAnswersAndModuleHashes) {
  Jx_CacheManager manager;
  for (int tempMode : {0, 1}) {
    SCOPED_TRACE(tempMode);
    ASSERT_EQ(Open(manager, tempMode), 0);
    // A user for each mode, so that the lists read back below hold only what this round added.
    const Jx_XString user = X(tempMode ? "u1" : "u0");
    EXPECT_EQ(manager.AddTrustPath(user, X("/a")), 0);
    EXPECT_EQ(manager.AddTrustPath(user, X("/a")), 0);  // kept once
    EXPECT_EQ(manager.AddTrustDomain(user, X("h.example"), 443), 0);
    EXPECT_EQ(manager.AddTrustObject(user, X("Some.Object")), 0);
    EXPECT_EQ(manager.AddTrustPrivateCert(user, X("h.example"), 8443, X("ab cd ")), 0);
    EXPECT_EQ(manager.AddLoadModuleHash(X("hash1")), 0);
    EXPECT_EQ(manager.AddLoadModuleHash(X("")), -1);

    Jx_XStrArray paths, domains, objects, certDomains, sha1s;
    Jx_ArrayT<int> ports, certPorts;
    EXPECT_EQ(manager.GetTrustPath(user, paths), 0);
    ASSERT_EQ(paths.GetSize(), 1);
    EXPECT_EQ(U8(paths[0]), "/a");
    EXPECT_EQ(manager.GetTrustDomain(user, domains, ports), 0);
    ASSERT_EQ(ports.GetSize(), 1);
    EXPECT_EQ(ports[0], 443);
    EXPECT_EQ(manager.GetTrustObject(user, objects), 0);
    EXPECT_EQ(manager.GetTrustPrivateCert(user, certDomains, certPorts, sha1s), 0);
    ASSERT_EQ(sha1s.GetSize(), 1);
    // The trailing space must come back too: the value is compared as stored, without trimming.
    EXPECT_EQ(U8(sha1s[0]), "ab cd ");
    EXPECT_EQ(certPorts[0], 8443);
    EXPECT_EQ(manager.GetLoadModuleHash(X("hash1")), 1);
    EXPECT_EQ(manager.GetLoadModuleHash(X("hash2")), 0);
    // Nobody's answers: no domain row is a failure, no path row is not.
    Jx_XStrArray none;
    Jx_ArrayT<int> noPorts;
    EXPECT_EQ(manager.GetTrustDomain(X("nobody"), none, noPorts), -1);
    EXPECT_EQ(manager.GetTrustPath(X("nobody"), none), 0);
    EXPECT_EQ(none.GetSize(), 0);
    // A quote in a value is only a value.
    EXPECT_EQ(manager.AddTrustPath(X("x' OR '1'='1"), X("/q")), 0);
    manager.Close();
  }
  EXPECT_EQ(Sql(DbPath(), "SELECT userid, path FROM tbl_localconfirm ORDER BY userid"),
            "u0|/a\nu1|/a\nx' OR '1'='1|/q\n");
  EXPECT_EQ(Sql(DbPath(), "SELECT modulekey FROM tbl_loadmodule"), "hash1\n");
  // A closed cache answers and logs.
  const size_t mark = LogMark();
  Jx_XStrArray paths;
  EXPECT_EQ(manager.GetTrustPath(X("u0"), paths), -1);
  EXPECT_EQ(manager.AddTrustDomain(X("u0"), X("d"), 1), -1);
  // Closed, the hash query gives 0, the same as for an unknown hash, whereas the path query
  // reports its failure as -1.
  EXPECT_EQ(manager.GetLoadModuleHash(X("hash1")), 0);
  EXPECT_NE(LogSince(mark).find("(AddTrustDomain) CacheDB is not opened: user-id(u0), domain(d)"), std::string::npos);
}

// While the program runs, what its loads stored reaches the file's own
// tables a moment later, so that a kill loses none of it: the next open
// serves the stored copies, in both modes.
TEST_F(CacheManagerTest, RowsOfFinishedLoadsOutliveAKill) {
  for (int tempMode : {0, 1}) {
    SCOPED_TRACE(tempMode);
    fs::remove_all(m_Root);
    fs::create_directories(m_Root);
    int stored[2];
    ASSERT_EQ(pipe(stored), 0);
    // The child makes its own manager after the fork, since an SQLite connection must not be
    // carried over into a forked process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(stored[0]);
      Jx_CacheManager manager;
      int failures = Open(manager, tempMode) != 0;
      // Stores come from the load workers.
      std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
          failures += manager.AddCacheData(X("http://h/" + std::to_string(i)), X("1"), X(""), X(""), 2,
                                           Bytes("body " + std::to_string(i))) != 0;
      });
      worker.join();
      failures += manager.AddTrustPath(X("user"), X("/p")) != 0;
      // One byte tells the parent that all stores have returned. The child leaves through _exit,
      // so it never goes on into the test program's own shutdown.
      if (write(stored[1], failures ? "n" : "y", 1) != 1) _exit(1);
      // Keeps the process alive without closing the manager, so only the delayed write can bring
      // the rows into the file.
      pause();  // killed here
      _exit(0);
    }
    // With the parent's write end closed, a child that dies early ends the read below with 0 bytes
    // instead of leaving it waiting.
    close(stored[1]);
    char told = 0;
    ASSERT_EQ(read(stored[0], &told, 1), 1);
    close(stored[0]);
    ASSERT_EQ(told, 'y');
    // The file's own tables get the rows while the program runs.
    const std::string want = "3|1\n";
    const std::string count = "SELECT count(*), (SELECT count(*) FROM tbl_localconfirm) FROM tbl_cache";
    std::string seen;
    // Polls up to 600 times with 50 ms between, about 30 seconds plus the queries, and stops as
    // soon as the rows are there.
    for (int i = 0; i < 600 && (seen = Sql(DbPath(), count)) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // Compared only after the child has been killed and collected, so a mismatch does not leave it
    // running.
    EXPECT_EQ(seen, want);

    Jx_CacheManager next;
    ASSERT_EQ(Open(next, tempMode), 0);
    for (int i = 0; i < 3; ++i) {
      Jx_XString etag, date;
      Jx_Buffer content;
      int length = 0;
      EXPECT_EQ(next.GetCacheInfo(X("http://h/" + std::to_string(i)), 2, X("1"), etag, date, content, length),
                JX_CACHEINFO_FRESH);
      EXPECT_EQ(Str(content), "body " + std::to_string(i));
    }
    Jx_XStrArray paths;
    ASSERT_EQ(next.GetTrustPath(X("user"), paths), 0);
    EXPECT_EQ(paths.GetSize(), 1);
    next.Close();
  }
}

// Two processes write back into the same tables from their own temp mode copies. Neither may lose
// or overwrite the rows of the other.
TEST_F(CacheManagerTest, TwoProcessesStoreIntoOneCacheAtOnce) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      // Blocks until the parent has started both children. The exit codes 9, 8 and 1 tell a failed
      // start signal, a failed open and a failed store apart in the status printed below.
      if (read(go[0], &c, 1) != 1) _exit(9);
      int failures = 0;
      Jx_CacheManager manager;
      if (Open(manager, 1) != 0) _exit(8);
      for (int i = 0; i < 30; ++i) {
        const std::string key = "http://h/" + std::to_string(p) + "/" + std::to_string(i);
        failures += manager.AddCacheData(X(key), X(""), X(""), X(""), 2, Bytes("body " + key)) != 0;
        // Commits after the stores 9, 19 and 29, so write-backs happen while the other process is
        // storing and not just at the close.
        if (i % 10 == 9) manager.CommitOnIdle();
      }
      manager.Close();
      _exit(failures ? 1 : 0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  // One byte for each child; the pipe hands each byte to a single reader.
  ASSERT_EQ(write(go[1], "gg", 2), 2);  // both start together
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Two times 30 keys give 60 rows, and 60 different content paths show that no two entries share
  // a file.
  EXPECT_EQ(Sql(DbPath(), "SELECT count(*), count(DISTINCT contentpath) FROM tbl_cache"), "60|60\n");
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 30; ++i) {
      const std::string key = "http://h/" + std::to_string(p) + "/" + std::to_string(i);
      EXPECT_EQ(ContentOf(key), "body " + key);
    }
}

}  // namespace

namespace {
// Takes the place of the dialog, so the confirmations below are answered without a user.
int AnswerYesAlways(const Jx_ConfirmRequest&, int& checked) {
  checked = 1;
  return JX_CONFIRM_YES;
}
}  // namespace

// The first run asks and stores, the second only looks up: with a new platform object and manager,
// its trusted answers can come only from the database.
TEST_F(CacheManagerTest, AnswersReachThePlatformObjectAndOutliveTheRun) {
  const std::string folder = m_Dir + "/docs";
  std::filesystem::create_directories(folder + "/inner");
  // The back end is set for the whole process, so it is taken back after the loop; otherwise later
  // tests would get these answers too.
  JxPortSetConfirmBackEnd(&AnswerYesAlways);
  for (int run : {0, 1}) {
    SCOPED_TRACE(run);
    Jx_ObjectPtrT<Jx_PlatformGlobal> platform(new Jx_PlatformGlobal);
    Jx_CacheManager* manager = Jx_CacheManager::InstallOn(*platform);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(platform->GetTrustStore(), static_cast<Jx_TrustStoreLink*>(manager));
    ASSERT_EQ(Open(*manager), 0);
    const Jx_SysUtilPlatformLink& link = Jx_SystemUtil::GetPlatformLink();
    ASSERT_NE(link.isTrustPath, nullptr);
    if (run == 0) {
      EXPECT_EQ(link.isTrustPath(platform, X(folder + "/inner")), 0);
      // Confirming a file makes its folder trusted, not just the file: docs is stored, which
      // covers docs/inner but not the test folder above it.
      EXPECT_EQ(link.callUserConfirm(platform, X(folder + "/file.txt"), 0, 0, Jx_XString()), 1);
      EXPECT_EQ(platform->CallUserConfirm(X("https://Api.Example.org:8443/v1"), 1, 1, Jx_XString()), 1);
    }
    EXPECT_EQ(link.isTrustPath(platform, X(folder + "/inner")), 1);
    EXPECT_EQ(link.isTrustPath(platform, X(m_Dir)), 0);
    EXPECT_EQ(platform->IsTrustDomain(X("https://www.example.org/")), 1);
    EXPECT_EQ(link.canAccessNonPrivate(platform, 0), 0);
    platform->SetCacheManager(nullptr, nullptr);  // closes the cache and forgets the store
    EXPECT_EQ(platform->GetTrustStore(), nullptr);
    // The folder is still listed in the database, but without a store the platform has nothing to
    // look it up in and answers 0.
    EXPECT_EQ(platform->IsTrustPath(X(folder)), 0);
  }
  JxPortSetConfirmBackEnd(nullptr);
  // A single row after both runs, holding the folder of the confirmed file.
  EXPECT_EQ(Sql(DbPath(), "SELECT path FROM tbl_localconfirm"), folder + "\n");
  // The host is stored in lower case with its port, without the scheme and path of the confirmed
  // address.
  EXPECT_EQ(Sql(DbPath(), "SELECT domain, port FROM tbl_remoteconfirm"), "api.example.org|8443\n");
}
