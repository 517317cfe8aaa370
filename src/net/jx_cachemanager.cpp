// The cache manager: opening, freshness answers, stores, trust answers,
// module hashes and code caches.
#include "net/jx_cachemanager.h"

#include <pthread.h>
#include <sqlite3.h>

#include <system_error>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_logmanager.h"
#include "memalloc/jx_memalloc.h"
#include "port/jx_port_digest.h"
#include "sysutil/jx_systemutil_version.h"

namespace {

// Log sources: kManager marks calls refused before they reach the database and bad settings, kDB
// marks failures of the database or of a content file.
const char* const kManager = "CacheManager";
const char* const kDB = "CacheDB";

}  // namespace

// The log texts of one kind of store.
struct Jx_CacheManager::StoreTexts {
  // Store fills this format with key, level, version, etag and cache date in that order, so a new
  // text must keep the order %s, %d, %s, %s, %s.
  const char16_t* notOpen;
  const char16_t* writeFailed;
  int writeLevel;
  // Takes one %s, the connection's error text, while writeFailed takes the path and is logged at
  // writeLevel.
  const char16_t* stepFailed;
  bool replace;
  // After a successful store, also empties the code cache kept under the same key with ".ca"
  // appended.
  bool clearsCodeCache;
};

// Being noexcept, a null from the allocator makes the new expression yield null without running
// the constructor.
void* Jx_CacheManager::operator new(size_t n) noexcept { return _JxMemAlloc(n); }
void Jx_CacheManager::operator delete(void* p) noexcept { _JxMemFree(p); }

// In this SQLite mode the library does not serialise calls on one connection. A new path that uses
// the connection from another thread must therefore hold the database's lock.
Jx_CacheManager::Jx_CacheManager() : m_pCacheDB(new Jx_CacheDB) {
  // One connection serves several threads under the database's own lock.
  sqlite3_config(SQLITE_CONFIG_MULTITHREAD);  // refused once SQLite runs: harmless
}

// Both threads must be joined before the members go, because destroying a joinable std::thread
// ends the process. Close leaves queued code caches in place, so they are dropped here.
Jx_CacheManager::~Jx_CacheManager() {
  Close();  // waits for an open still running
  m_Queue.ClearCodeCacheQueue();
}

// Unwanted characters are dropped, not replaced: "app:1/x.y" becomes "app1xy". With separators and
// dots gone, the result cannot add a folder level or climb out of one. Texts that differ only in
// these characters give the same result.
Jx_XString Jx_CacheManager::Sanitize(const Jx_XString& text) {
  Jx_XString out;
  for (char16_t c : text.View()) {
    switch (c) {
      case u'\\': case u'/': case u':': case u'*': case u'?': case u'<': case u'>': case u'|': case u'.':
        break;
      default:
        out.Append(&c, 1);
    }
  }
  return out;
}

// Hashes the key's raw UTF-16 units, so a key of 10 units feeds 20 bytes. The name is "DV" and 64
// hex digits, whatever the length or characters of the key, and the same key gives the same name
// again.
Jx_XString Jx_CacheManager::ContentNameOf(const Jx_XString& key) {
  const std::u16string_view units = key.View();
  const std::string digest = JxPortSha256Hex(units.data(), units.size() * sizeof(char16_t));
  Jx_XString name(u"DV");
  name.Append(Jx_XString::FromUtf8(digest));
  return name;
}

// The flag is tested first so that the usual call takes no mutex. The join runs under the lock,
// and a second waiter then finds the thread no longer joinable. The opening thread must not come
// here, since it would wait for itself; that is why OpenDatabase calls CloseDatabase and not
// Close.
void Jx_CacheManager::WaitForOpen() const {
  if (!m_bOpening.load()) return;
  Jx_MutexLock hold(m_OpeningLock);
  if (m_Opening.joinable()) m_Opening.join();
  m_bOpening = false;
}

int Jx_CacheManager::Init(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl, int tempMode) {
  WaitForOpen();
  return OpenDatabase(appKey, root, appUrl, tempMode);
}

void Jx_CacheManager::InitInBackground(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl,
                                       int tempMode) {
  // Joins an earlier background open as well: assigning a new thread to m_Opening while it is
  // still joinable would end the process.
  WaitForOpen();
  // An open database closes here: closing stops the code-cache writer,
  // which would otherwise wait for the opening thread that waits for it.
  if (m_nOpen) CloseDatabase();
  // Held until m_Opening has its thread. A caller that already sees the flag set blocks on this
  // lock in WaitForOpen and then finds a thread to join.
  Jx_MutexLock hold(m_OpeningLock);
  // Set before the thread exists: no caller may pass by while it opens. The
  // thread keeps its own references to the texts, which the caller's may
  // change meanwhile (a bootstrap names another address).
  m_bOpening = true;
  try {
    // The result of the open is dropped here; m_nOpen is what later calls can go by.
    m_Opening = std::thread([this, appKey, root, appUrl, tempMode] { OpenDatabase(appKey, root, appUrl, tempMode); });
  } catch (...) {
    // No thread to be had: the open runs here, as it always could.
    m_bOpening = false;
    OpenDatabase(appKey, root, appUrl, tempMode);
  }
}

// Works in a fixed order: names and folder, carry-over of an older file, connection, schema check,
// statements, base session, long transaction, write-through thread. m_nOpen is set once the base
// session is stored, and a failure between the connection and that point closes the connection
// again.
int Jx_CacheManager::OpenDatabase(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl,
                                  int tempMode) {
  Jx_CacheDB* db = m_pCacheDB.Get();
  if (!db) return -1;
  if (m_nOpen) CloseDatabase();
  // With the address "host/app", the key "k.1" and the root "/data/", the file is
  // "/data/hostapp_k1.db" and the content folder "/data/k1/".
  const Jx_XString b = Sanitize(appKey);
  const Jx_XString s = Sanitize(appUrl);
  Jx_XString fileName = s;
  fileName.Append(u"_");
  fileName.Append(b);
  fileName.Append(u".db");
  // The content folder always ends with a separator, so that its files
  // lie inside it whether or not the root ends with one.
  Jx_XString contentFolder = root;
  if (!root.IsEmpty() && root.GetAt(root.GetLength() - 1) != u'/') contentFolder.Append(u"/");
  contentFolder.Append(b);
  contentFolder.Append(u"/");
  // A failure here does not stop the open, because WriteContent tries to make the folder again
  // before it writes.
  if (!Jx_Dir::IsDir(contentFolder)) Jx_Dir::MakeDir(contentFolder, JX_DIR_PRIVATE);
  m_strDBFileName = fileName;

  if (db->SetDBPath(root, fileName, contentFolder) != 0) {
    Jx_LogManager::LogMessage(50000, kManager,
                              u"(Init) SetDBPath() error: path(%s), local-file-path(%s), db-file-name(%s)",
                              root.GetData(), contentFolder.GetData(), fileName.GetData());
    return -1;
  }
  // Must come before Open and InitStatement, which both act on the mode: one sets the temporary
  // folder, the other makes the table copies.
  db->SetTempMode(tempMode);

  // An older file name without the key is carried over.
  Jx_XString oldPath = root;
  oldPath.Append(s);
  oldPath.Append(u".db");
  // An existing new file wins, so the older one cannot overwrite later data. The older file is
  // deleted only after a successful copy; a failed copy leaves it for another try at the next
  // open.
  if (!Jx_Dir::IsExist(db->GetFilePath()) && Jx_Dir::IsExist(oldPath)) {
    if (Jx_File::Copy(oldPath, db->GetFilePath(), false, JX_WRITE_ATOMIC | JX_WRITE_PRIVATE)) Jx_File::Delete(oldPath);
  }

  if (db->Open() != 0) return -1;
  int session = 0;
  int version = 0;
  // Reads the file's own table, since the temp copies do not exist until InitStatement has run.
  int rc = db->GetSessionInfo2(session, version);
  // Extended SQLite codes carry the primary code in the low byte: 261 (busy during recovery) gives
  // 5, SQLITE_BUSY.
  const int primary = rc & 0xff;
  // A file that another process holds busy gains nothing from a new schema.
  if (rc != 0 && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
    Jx_LogManager::LogMessage(50000, kDB, u"(GetSessionInfo2) Failed to query the session-table");
    // A new file has no session table yet, so the first query fails and the schema is made here.
    // The result is not looked at, because the second query decides whether the file is usable.
    db->CreateSchema();
    rc = db->GetSessionInfo2(session, version);
  }
  // Two ways to fail: a row was read but its version is not 10000, or no row could be read. A code
  // of 0 with version 9000 removes the file, while a busy code keeps it.
  if (rc != 0 || version != JX_CACHEDB_SCHEMA_VERSION) {
    // Closed in both cases, and before DeleteDBFile, which needs the connection gone.
    db->CloseDB();
    // Only a file of another version, or one that is no database at all,
    // is replaced by the next start; a file that another process holds
    // busy, or that cannot be written, stays as it is.
    if (rc == 0 || Jx_CacheDB::IsNotADatabaseCode(rc)) {
      Jx_LogManager::LogMessage(50000, kDB, u"(Init) The cache database is not usable (version %d, code %d): %s removed",
                                rc == 0 ? version : 0, rc, db->GetFilePath().GetData());
      db->DeleteDBFile();
    } else {
      Jx_LogManager::LogMessage(50000, kDB, u"(Init) The cache database cannot be read (code %d): %s left closed", rc,
                                db->GetFilePath().GetData());
    }
    return -1;
  }
  // Runs after the schema check because the statements are prepared against those tables.
  if (db->InitStatement() != 0) {
    db->CloseDB();
    return -1;
  }
  // The base session rises by one at every open.
  if (db->GetSessionInfo(session, version) != 0 || db->StoreBaseSession(session + 1) != 0) {
    db->CloseDB();
    return -1;
  }
  // Rows stored from now on carry this number. A session-level row stored under base 7 is no
  // longer fresh once the next open has raised the base to 8.
  m_nBaseSession = session + 1;
  m_nOpen = 1;
  // A refused transaction shows in the return value, but the database stays open and the
  // write-through thread still starts.
  const int begun = db->BeginTran();
  StartWriteThrough();
  return begun;
}

// Waits first so that m_nOpen is settled. The opening thread uses CloseDatabase directly, as it
// cannot join itself.
int Jx_CacheManager::Close() {
  WaitForOpen();
  return CloseDatabase();
}

int Jx_CacheManager::CloseDatabase() {
  // The writer ends first (after its current item): nothing writes into a
  // closing database. Items still queued stay for a later open.
  m_Queue.StopCodeCacheWriter();
  // Call this without the database lock held: the loop takes that lock for its pass, and joining
  // it while holding the lock would block both threads for good.
  StopWriteThrough();
  if (!m_nOpen) return 0;
  Jx_CacheDB* db = m_pCacheDB.Get();
  // The long transaction ends first, then the temp copies are written back. Both must come before
  // CloseDB, because SQLite's temporary tables vanish with their connection.
  db->Commit();
  db->UpdateTemporaryDataToSrcDB();
  db->CloseDB();
  m_nOpen = 0;
  return 0;
}

int Jx_CacheManager::CommitOnIdle() {
  if (!Opened()) return -1;
  Jx_CacheDB* db = m_pCacheDB.Get();
  // The lock is recursive and spans all three steps, so no other thread's statement falls between
  // the commit and the new transaction. The result is that of BeginTran alone.
  Jx_PortFileLockHolder hold(db->GetLock());
  db->Commit();
  db->UpdateTemporaryDataToSrcDB();
  return db->BeginTran();
}

// The wake-up lets a wait already running measure itself against the new delay. If 300 ms have
// passed and the delay drops from 5000 to 100 ms, that wait ends at once.
void Jx_CacheManager::SetWriteThroughDelay(std::chrono::milliseconds delay) {
  {
    Jx_MutexLock hold(m_WriteThroughLock);
    m_WriteThroughDelay = delay;
  }
  m_WriteThroughWake.notify_all();
}

void Jx_CacheManager::StartWriteThrough() {
  // Still joinable means the loop has not been stopped, and a second one must not start over it.
  if (m_WriteThrough.joinable()) return;
  {
    Jx_MutexLock hold(m_WriteThroughLock);
    m_bStopWriteThrough = false;
    // The base session that the open raised is written through too.
    m_bChanged = true;
  }
  try {
    m_WriteThrough = std::thread([this] { WriteThroughLoop(); });
  } catch (const std::system_error&) {
    // Without the thread the changes wait for the idle commit and the close.
  }
}

// The flag changes under the lock so that the loop cannot miss it between its test and its sleep.
// The loop does not write pending changes on its way out; CloseDatabase commits and writes back
// right afterwards.
void Jx_CacheManager::StopWriteThrough() {
  if (!m_WriteThrough.joinable()) return;
  {
    Jx_MutexLock hold(m_WriteThroughLock);
    m_bStopWriteThrough = true;
  }
  m_WriteThroughWake.notify_all();
  m_WriteThrough.join();
}

// Sleeps until something has changed, then lets the delay run from that moment. With a delay of
// 2000 ms, changes at 0, 500 and 1900 ms share the pass at 2000 ms, and one at 2100 ms opens a new
// window. Later changes do not extend the window. Returns false when the thread should end.
bool Jx_CacheManager::WaitForDueChanges() {
  Jx_MutexLock hold(m_WriteThroughLock);
  while (!m_bChanged && !m_bStopWriteThrough) hold.Wait(m_WriteThroughWake);
  // The changes of the next moments join this one's transaction.
  const auto since = std::chrono::steady_clock::now();
  // Each further change also wakes this wait, so the time is tested again after every wake-up.
  while (!m_bStopWriteThrough && std::chrono::steady_clock::now() < since + m_WriteThroughDelay)
    hold.WaitUntil(m_WriteThroughWake, since + m_WriteThroughDelay);
  // Cleared before the pass runs: a change that arrives during the pass sets it again and gets a
  // pass of its own.
  m_bChanged = false;
  return !m_bStopWriteThrough;
}

void Jx_CacheManager::WriteThroughLoop() {
  // Linux allows 15 characters for a thread name and refuses a longer one; this one has 13.
  pthread_setname_np(pthread_self(), "dv-cachewrite");
  while (WaitForDueChanges()) {
    Jx_CacheDB* db = m_pCacheDB.Get();
    // Taken after the delay and not during it, so other threads can use the database while changes
    // gather.
    Jx_PortFileLockHolder hold(db->GetLock());
    if (!m_nOpen) continue;
    db->Commit();
    db->UpdateTemporaryDataToSrcDB();
    db->BeginTran();
  }
}

// Hands the result through and wakes the write-through loop on 0 only, so callers can wrap a
// statement's result in it. Some callers hold the database lock here. That cannot deadlock,
// because the loop has released m_WriteThroughLock before it asks for the database lock.
int Jx_CacheManager::Changed(int rc) {
  if (rc != 0) return rc;
  {
    Jx_MutexLock hold(m_WriteThroughLock);
    m_bChanged = true;
  }
  m_WriteThroughWake.notify_all();
  return rc;
}

int Jx_CacheManager::PrepareCacheData() {
  if (!Opened()) return -1;
  return m_pCacheDB->CommitAndBeginTr();
}

// SQLite requires all connections to be closed before this call and no other thread to be using
// the library during it.
void Jx_CacheManager::ShutdownEngine() { sqlite3_shutdown(); }

// ---- entries

int Jx_CacheManager::GetCacheInfo(const Jx_XString& key, int level, const Jx_XString& version, Jx_XString& etag,
                                  Jx_XString& cacheDate, Jx_Buffer& content, int& contentLength, bool confirmSession) {
  // The answers fall into three groups: no usable row (NOCACHE, NOENTRY), a row whose body is
  // missing or damaged (REVALIDATE with etag and date emptied), and a good body, judged by level,
  // version and session.
  if (!Opened() || level == JX_CACHELEVEL_NONE) return JX_CACHEINFO_NOCACHE;
  Jx_CacheDB* db = m_pCacheDB.Get();
  JX_CACHE_ROW row;
  {
    // Covers the row and the file together, so a store by another thread or process cannot swap
    // the body between the two reads.
    Jx_PortFileLockHolder hold(db->GetLock());
    const int rc = db->ReadEntry(key, row);
    if (rc == 1) return JX_CACHEINFO_NOENTRY;
    if (rc != 0) {
      Jx_LogManager::LogMessage(50000, kDB, u"(GetCacheInfo) Failed to query the cache-table");
      return JX_CACHEINFO_NOCACHE;
    }
    etag = row.strETag;
    cacheDate = row.strCacheDate;
    contentLength = row.nContentLen;
    const Jx_XString path = db->ContentPath(row.strContentPath);
    if (path.IsEmpty() || !Jx_Dir::IsExist(path)) {
      Jx_LogManager::LogMessage(20000, kDB, u"(GetCacheInfo) Cache file not found(%s)",
                                path.IsEmpty() ? row.strContentPath.GetData() : path.GetData());
      // Without a body the etag and date must not reach a request: a server could answer "not
      // modified" for a copy that is not there.
      etag.Empty();
      cacheDate.Empty();
      content.Empty();
      return JX_CACHEINFO_REVALIDATE;
    }
    Jx_Buffer bytes;
    if (Jx_File::ReadFile(path, bytes) != 0 || bytes.IsEmpty()) {
      Jx_LogManager::LogMessage(20000, kDB, u"(GetCacheInfo) Cache file read error(%s)", path.GetData());
      etag.Empty();
      cacheDate.Empty();
      content.Empty();
      return JX_CACHEINFO_REVALIDATE;
    }
    if (bytes.GetLength() != row.nContentLen) {
      Jx_LogManager::LogMessage(20000, kDB, u"(GetCacheInfo) Cache file size error(%s), content-length(%d), read-length(%d)",
                                path.GetData(), row.nContentLen, bytes.GetLength());
      etag.Empty();
      cacheDate.Empty();
      content.Empty();
      return JX_CACHEINFO_REVALIDATE;
    }
    // Assigned once the length matches the row. From here the caller has the body even when the
    // answer is OTHERLEVEL or REVALIDATE.
    content = bytes;
  }
  // An undefined level is treated as NONE, so it gives NOCACHE against a row of level NONE and
  // OTHERLEVEL against any other.
  if (level == JX_CACHELEVEL_UNDEFINED) {
    Jx_LogManager::LogMessage(20000, kManager, u"(GetCacheInfo) Cache level is UNDEFINED(%s)", key.GetData());
    level = JX_CACHELEVEL_NONE;
  }
  if (level != row.nCacheLevel) return JX_CACHEINFO_OTHERLEVEL;
  switch (level) {
    // Reached only through an undefined level, since a caller asking for NONE has already returned
    // at the top.
    case JX_CACHELEVEL_NONE:
      return JX_CACHEINFO_NOCACHE;
    case JX_CACHELEVEL_STATIC:
      // Fresh while the version asked for is not above the stored one: with "1.3" stored, asking
      // for "1.2" or "1.3" is fresh and asking for "1.4" is not.
      return Jx_SystemUtil::VersionCompare(version, row.strVersion) <= 0 ? JX_CACHEINFO_FRESH
                                                                         : JX_CACHEINFO_REVALIDATE;
    case JX_CACHELEVEL_SESSION:
      // With base 8, a row of session 8 is fresh and one of session 7 is not. The test is not for
      // equality because another process that opened the shared file later may have written a
      // higher number.
      if (row.nSession >= m_nBaseSession) return JX_CACHEINFO_FRESH;
      // This call still answers REVALIDATE. The confirmed row then carries the current base, so
      // the next question in this session finds it fresh.
      if (confirmSession) Changed(db->ConfirmSession(key, m_nBaseSession) == 0 ? 0 : -1);
      return JX_CACHEINFO_REVALIDATE;
    default:
      return JX_CACHEINFO_REVALIDATE;
  }
}

// The separate step for a caller that passed confirmSession as false and wants the row confirmed
// later.
int Jx_CacheManager::ConfirmCacheSession(const Jx_XString& key) {
  if (!Opened()) return -1;
  return Changed(m_pCacheDB->ConfirmSession(key, m_nBaseSession) == 0 ? 0 : -1);
}

// Fetches the body without judging freshness: level, version and session are not looked at. Gives
// 1 when the key has no row and -1 when the row or its body cannot be read. With the database
// closed it gives 0 and leaves content as it was.
int Jx_CacheManager::GetCacheData(const Jx_XString& key, Jx_Buffer& content) {
  if (!Opened()) return 0;
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_PortFileLockHolder hold(db->GetLock());
  JX_CACHE_ROW row;
  const int rc = db->ReadEntry(key, row);
  if (rc == 1) return 1;
  if (rc != 0) {
    Jx_LogManager::LogMessage(50000, kDB, u"(GetCacheData) Failed to query the cache-table :  return(%d)", rc);
    return -1;
  }
  const Jx_XString path = db->ContentPath(row.strContentPath);
  if (path.IsEmpty() || !Jx_Dir::IsExist(path)) {
    Jx_LogManager::LogMessage(50000, kDB, u"(GetCacheData) File not found(%s)",
                              path.IsEmpty() ? row.strContentPath.GetData() : path.GetData());
    return -1;
  }
  Jx_Buffer bytes;
  if (Jx_File::ReadFile(path, bytes) != 0 || bytes.IsEmpty()) {
    Jx_LogManager::LogMessage(20000, kDB, u"(GetCacheData) Failed to read file(%s)", path.GetData());
    return -1;
  }
  // A file cut short or grown behind the database's back is not the
  // stored content.
  if (bytes.GetLength() != row.nContentLen) {
    Jx_LogManager::LogMessage(20000, kDB, u"(GetCacheData) Cache file size error(%s), content-length(%d), read-length(%d)",
                              path.GetData(), row.nContentLen, bytes.GetLength());
    return -1;
  }
  content = bytes;
  return 0;
}

// Has a side effect: the old body files are deleted before the new one is written. For the stored
// names "DVa", "../x" and "DVb" it deletes the first and last, skips the middle one and returns
// "DVb". No names, or a failed read, leads to the hashed name. Store calls it with the database
// lock held.
Jx_XString Jx_CacheManager::ChooseContentName(const Jx_XString& key) {
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_XStrArray names;
  db->ReadContentNames(key, names);
  Jx_XString reuse;
  for (int i = 0; i < names.GetSize(); ++i) {
    const Jx_XString path = db->ContentPath(names[i]);
    if (path.IsEmpty()) continue;  // not a bare file name: never touched
    Jx_File::Delete(path);
    reuse = names[i];
  }
  return reuse.IsEmpty() ? ContentNameOf(key) : reuse;
}

// Success means that every byte was written: a result of 4000 for a body of 4096 gives -1.
int Jx_CacheManager::WriteContent(const Jx_XString& path, const Jx_Buffer& content) {
  const Jx_XString& folder = m_pCacheDB->GetContentFolder();
  if (!Jx_Dir::IsDir(folder)) Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);  // a folder removed behind our back comes back
  // What the user loaded is the user's alone.
  return Jx_File::WriteFile(path, content.GetData(), content.GetLength(), JX_WRITE_ATOMIC | JX_WRITE_PRIVATE) ==
                 content.GetLength()
             ? 0
             : -1;
}

// The four public store calls share this path and differ in their texts and flags. If the write
// fails after the old body was deleted, an existing row names a missing file, which GetCacheInfo
// answers with REVALIDATE.
int Jx_CacheManager::Store(const StoreTexts& texts, const Jx_XString& key, const Jx_XString& version,
                           const Jx_XString& etag, const Jx_XString& cacheDate, int level, const Jx_Buffer& content) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, texts.notOpen, key.GetData(), level, version.GetData(), etag.GetData(),
                              cacheDate.GetData());
    return -1;
  }
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_XString path;
  {
    // Spans the choice of name, the file and its row, so that readers do not see a new body beside
    // an old length.
    Jx_PortFileLockHolder hold(db->GetLock());
    const Jx_XString name = ChooseContentName(key);
    path = db->ContentPath(name);
    // Empty content writes no file, yet the row is still recorded with length 0.
    if (!content.IsEmpty() && WriteContent(path, content) != 0) {
      Jx_LogManager::LogMessage(texts.writeLevel, kDB, texts.writeFailed, path.GetData());
      return -1;
    }
    // The current base session goes into the row, so a session-level entry counts as fresh until
    // the next open.
    const int rc = texts.replace
                       ? db->ReplaceEntry(key, m_nBaseSession, version, etag, cacheDate, level, content.GetLength(), name)
                       : db->InsertEntry(key, m_nBaseSession, version, etag, cacheDate, level, content.GetLength(), name);
    if (rc != 0) {
      Jx_LogManager::LogMessage(50000, kDB, texts.stepFailed, db->GetErrorText().GetData());
      // A body whose row could not be written is removed again, since no row describes it.
      Jx_File::Delete(path);
      return -1;
    }
    if (level == JX_CACHELEVEL_NONE) Jx_File::Delete(path);  // the row stays, the content goes
  }
  Changed(0);
  // The code cache belongs to the body just replaced. The flag 0 means that key is the resource's
  // address and ".ca" is still to be added. The result does not change that of the store.
  if (texts.clearsCodeCache) ClearCodeCacheFile(key, 0);
  return 0;
}

int Jx_CacheManager::AddCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                                  const Jx_XString& cacheDate, int level, const Jx_Buffer& content) {
  static const StoreTexts kTexts = {
      u"(AddCacheData) CacheDB is not opened: url(%s), cache-level(%d), version(%s), e-tag(%s), cache-date(%s)",
      u"(AddCacheData) Cache data failed to write(%s)", 40000, u"(AddCacheData) Failed to add cache(%s)", false,
      false};
  return Store(kTexts, key, version, etag, cacheDate, level, content);
}

// Replaces the key's row and drops the code cache that belongs to the old body, which AddCacheData
// does not do.
int Jx_CacheManager::SetCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                                  const Jx_XString& cacheDate, int level, const Jx_Buffer& content) {
  static const StoreTexts kTexts = {
      u"(SetCacheData) CacheDB is not opened: url(%s), cache-level(%d), version(%s), e-tag(%s), cache-date(%s)",
      u"(SetCacheData) Cache data failed to write(%s)", 40000, u"(SetCacheData) Cache table failed to update(%s)",
      true, true};
  return Store(kTexts, key, version, etag, cacheDate, level, content);
}

// Changes the row alone. Unlike Store, it leaves the body file in place even for
// JX_CACHELEVEL_NONE.
int Jx_CacheManager::SetCacheDataLevel(const Jx_XString& key, int level) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(SetCacheDataLevel) CacheDB is not opened: url(%s), cache-level(%d)",
                              key.GetData(), level);
    return -1;
  }
  if (m_pCacheDB->ChangeLevel(key, m_nBaseSession, level) == 0) return Changed(0);
  Jx_LogManager::LogMessage(50000, kDB, u"(SetCacheDataLevel) Cache table failed to update(%s)",
                            m_pCacheDB->GetErrorText().GetData());
  return -1;
}

// The result tells whether a body file was deleted, not whether the row went: a row whose file had
// already vanished is removed, yet the answer is -1.
int Jx_CacheManager::DeleteCacheData(const Jx_XString& key) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(DeleteCacheData) CacheDB is not opened: url(%s)", key.GetData());
    return -1;
  }
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_PortFileLockHolder hold(db->GetLock());
  Jx_XStrArray names;
  const int rows = db->ReadContentNames(key, names);
  int deleted = 0;
  for (int i = 0; i < names.GetSize(); ++i) {
    const Jx_XString path = db->ContentPath(names[i]);
    if (!path.IsEmpty()) deleted += Jx_File::Delete(path);
  }
  // The row goes with its body: a row left behind would name a copy that
  // is gone.
  if (rows == 0) Changed(db->DeleteEntry(key) == 0 ? 0 : -1);
  return deleted ? 0 : -1;
}

// ---- always-allow answers and module hashes

int Jx_CacheManager::AddTrustPath(const Jx_XString& user, const Jx_XString& path) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(AddTrustPath) CacheDB is not opened: user-id(%s)", user.GetData());
    return -1;
  }
  // The database layer's codes are narrowed to 0 or -1, and a success also schedules the
  // write-through.
  return Changed(m_pCacheDB->AddTrustPath(user, path) == 0 ? 0 : -1);
}

int Jx_CacheManager::AddTrustDomain(const Jx_XString& user, const Jx_XString& domain, int port) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(AddTrustDomain) CacheDB is not opened: user-id(%s), domain(%s)",
                              user.GetData(), domain.GetData());
    return -1;
  }
  return Changed(m_pCacheDB->AddTrustDomain(user, domain, port) == 0 ? 0 : -1);
}

int Jx_CacheManager::AddTrustObject(const Jx_XString& user, const Jx_XString& object) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(AddTrustObject) CacheDB is not opened: user-id(%s)", user.GetData());
    return -1;
  }
  return Changed(m_pCacheDB->AddTrustObject(user, object) == 0 ? 0 : -1);
}

int Jx_CacheManager::AddTrustPrivateCert(const Jx_XString& user, const Jx_XString& domain, int port,
                                         const Jx_XString& sha1) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(AddTrustPrivateCert) CacheDB is not opened: user-id(%s)",
                              user.GetData());
    return -1;
  }
  return Changed(m_pCacheDB->AddTrustPrivateCert(user, domain, port, sha1) == 0 ? 0 : -1);
}

int Jx_CacheManager::GetTrustPath(const Jx_XString& user, Jx_XStrArray& paths) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(GetTrustPath) CacheDB is not opened: user-id(%s)", user.GetData());
    return -1;
  }
  // A user without answers (code 1) counts as success here and leaves the caller with no added
  // paths.
  return m_pCacheDB->GetTrustPath(user, paths) >= 0 ? 0 : -1;
}

int Jx_CacheManager::GetTrustDomain(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(GetTrustDomain) CacheDB is not opened: user-id(%s)", user.GetData());
    return -1;
  }
  // Stricter than the other three trust reads: a user without answers (code 1) gives -1 here.
  // Domains and ports are filled row by row, so the same index in both describes one answer.
  return m_pCacheDB->GetTrustDomain(user, domains, ports) == 0 ? 0 : -1;
}

int Jx_CacheManager::GetTrustObject(const Jx_XString& user, Jx_XStrArray& objects) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(GetTrustObject) CacheDB is not opened: user-id(%s)", user.GetData());
    return -1;
  }
  return m_pCacheDB->GetTrustObject(user, objects) >= 0 ? 0 : -1;
}

int Jx_CacheManager::GetTrustPrivateCert(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports,
                                         Jx_XStrArray& sha1s) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(GetTrustPrivateCert) CacheDB is not opened: user-id(%s)",
                              user.GetData());
    return -1;
  }
  // The three arrays grow together, one element per row, and must be read with the same index.
  return m_pCacheDB->GetTrustPrivateCert(user, domains, ports, sha1s) >= 0 ? 0 : -1;
}

int Jx_CacheManager::AddLoadModuleHash(const Jx_XString& hash) {
  if (!Opened() || hash.IsEmpty()) return -1;
  return Changed(m_pCacheDB->AddLoadModuleHash(hash) == 0 ? 0 : -1);
}

// A 0 covers an absent hash, an empty one, a failed query and a closed database alike, so a caller
// can only rely on 1.
int Jx_CacheManager::GetLoadModuleHash(const Jx_XString& hash) {
  if (!Opened() || hash.IsEmpty()) return 0;
  return m_pCacheDB->GetLoadModuleHash(hash);
}

// ---- code caches

namespace {

// With the flag 0, "app.js" becomes "app.js.ca"; otherwise the address already is the code cache's
// key. A resource and its code cache are thus two rows with their own content names.
Jx_XString CodeCacheKey(const Jx_XString& address, int keyFlag) {
  if (keyFlag) return address;
  Jx_XString key = address;
  key.Append(u".ca");
  return key;
}

}  // namespace

int Jx_CacheManager::GetCodeCacheData(const Jx_XString& key, Jx_Buffer& bytes, int length, int& updateType,
                                      const Jx_XString& fileTime) {
  if (!Opened()) {
    // Set before the log call, which prints it.
    updateType = JX_CODECACHE_UNUSABLE;
    Jx_LogManager::LogMessage(50000, kManager,
                              u"(GetCodeCacheData) CacheDB is not opened: code-cache-url(%s), content-length(%d), "
                              u"update-type(%d), last-file-time(%s)",
                              key.GetData(), length, updateType, fileTime.GetData());
    return 0;
  }
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_PortFileLockHolder hold(db->GetLock());
  JX_CACHE_ROW row;
  const int rc = db->ReadEntry(key, row);
  if (rc == 1) {
    // updateType tells the caller how to store a newly built code cache: without a row it has to
    // be added, with one it has to be replaced.
    updateType = JX_CODECACHE_ADD;
    return 1;
  }
  if (rc != 0) {
    Jx_LogManager::LogMessage(50000, kDB, u"(GetCodeCacheData) Failed to query the cache-table(%s)",
                              db->GetErrorText().GetData());
    updateType = JX_CODECACHE_UNUSABLE;
    return -1;
  }
  // A row exists from here on, so each failing check below leaves with REPLACE already set.
  updateType = JX_CODECACHE_REPLACE;
  // An empty file time skips the comparison. Otherwise the text must equal the stored date
  // exactly, as an older or newer source file both make the cache stale.
  if (!fileTime.IsEmpty() && !(row.strCacheDate == fileTime)) {
    Jx_LogManager::LogMessage(20000, kDB, u"(GetCodeCacheData) File date is not equal : cache-date(%s), last-file-date",
                              row.strCacheDate.GetData());
    return -1;
  }
  // This is how a row looks after ClearCodeCacheFile: still there, but with its content fields
  // emptied.
  if (row.strContentPath.IsEmpty()) {
    Jx_LogManager::LogMessage(20000, kDB, u"(GetCodeCacheData) Content size is zero or less than zero(%d)",
                              row.nContentLen);
    return -1;
  }
  const Jx_XString path = db->ContentPath(row.strContentPath);
  if (path.IsEmpty() || !Jx_Dir::IsExist(path)) {
    Jx_LogManager::LogMessage(50000, kDB, u"(GetCodeCacheData) Code-cache file is not exist: code-cache-url(%s)",
                              key.GetData());
    return -1;
  }
  Jx_Buffer read;
  // A file cut short or changed in length is not handed to the engine.
  if (Jx_File::ReadFile(path, read) != 0 || read.IsEmpty() || read.GetLength() != row.nContentLen) {
    Jx_LogManager::LogMessage(40000, kDB, u"(GetCodeCacheData) Failed to read code-cache-file(%s)", path.GetData());
    return -1;
  }
  bytes = read;
  updateType = JX_CODECACHE_VALID;
  return 0;
}

// The source's file time goes into the row's cache date, where GetCodeCacheData compares it.
int Jx_CacheManager::AddCodeCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                                      const Jx_XString& fileTime, int level, const Jx_Buffer& bytes) {
  static const StoreTexts kTexts = {
      u"(AddCodeCacheData) CacheDB is not opened: code-cache-url(%s), cache-level(%d), version(%s), e-tag(%s), "
      u"cache-date(%s)",
      u"(AddCodeCacheData) Cache file write error(%s)", 20000, u"(AddCodeCacheData) Failed to add cache(%s)", false,
      false};
  return Store(kTexts, key, version, etag, fileTime, level, bytes);
}

int Jx_CacheManager::SetCodeCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                                      const Jx_XString& fileTime, int level, const Jx_Buffer& bytes) {
  static const StoreTexts kTexts = {
      u"(SetCodeCacheData) CacheDB is not opened: code-cache-url(%s), cache-level(%d), version(%s), e-tag(%s), "
      u"cache-date(%s)",
      u"(SetCodeCacheData) Cache file write error(%s)", 40000, u"(SetCodeCacheData) Failed to update cache(%s)", true,
      false};
  // Level NONE clears the existing code cache instead of storing one and answers 0 whatever the
  // clearing gave. A closed database falls through to Store, which logs it and returns -1. The
  // flag 1 says that the key already has its final form.
  if (Opened() && level == JX_CACHELEVEL_NONE) {
    ClearCodeCacheFile(key, 1);
    return 0;
  }
  return Store(kTexts, key, version, etag, fileTime, level, bytes);
}

int Jx_CacheManager::CheckCodeCacheFile(const Jx_XString& address, int keyFlag) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(CheckCodeCacheFile) CacheDB is not opened: url(%s), code-cache-url true/false(%d)",
                              address.GetData(), keyFlag);
    return -1;
  }
  Jx_XStrArray names;
  // Goes by the rows alone and does not look for the file. A cleared row has no content name and
  // so counts as absent.
  if (m_pCacheDB->ReadContentNames(CodeCacheKey(address, keyFlag), names) != 0 || names.GetSize() == 0) return -1;
  return 0;
}

// Gives 1 when the cache was cleared or had no row, 0 when the database is not open and -1 on
// failure. The row itself stays, so the next GetCodeCacheData asks for a replacement and not an
// addition.
int Jx_CacheManager::ClearCodeCacheFile(const Jx_XString& address, int keyFlag) {
  if (!Opened()) {
    Jx_LogManager::LogMessage(50000, kManager, u"(ClearCodeCacheFile) CacheDB is not opened: url(%s), code-cache-url true/false(%d)",
                              address.GetData(), keyFlag);
    return 0;
  }
  const Jx_XString key = CodeCacheKey(address, keyFlag);
  Jx_CacheDB* db = m_pCacheDB.Get();
  Jx_PortFileLockHolder hold(db->GetLock());
  Jx_XStrArray names;
  const int rc = db->ReadContentNames(key, names);
  if (rc == 1) return 1;
  if (rc != 0) return -1;
  for (int i = 0; i < names.GetSize(); ++i) {
    const Jx_XString path = db->ContentPath(names[i]);
    if (!path.IsEmpty()) Jx_File::Delete(path);
  }
  // The files are already gone at this point. Should the update fail, the rows name missing files,
  // which GetCodeCacheData also answers with REPLACE.
  if (db->ClearContent(key) == 0) {
    Changed(0);
    return 1;
  }
  Jx_LogManager::LogMessage(40000, kDB, u"(ClearCodeCacheFile) Faild to update cache-table(%s)",
                            db->GetErrorText().GetData());
  return -1;
}
