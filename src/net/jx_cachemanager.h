// The cache manager: the per-application cache of loaded resources and
// compiled scripts, the always-allow answers and the accepted module
// hashes, in front of the cache database (Jx_CacheDB).
//
// It checks that the database is open, chooses content file names, decides
// how fresh a cached file is, and keeps the code-cache queue and its writer.
// A content file's name is "DV" and the SHA-256 digest of the entry's key:
// the same key always gives the same name and two keys never share one.
//
// The platform object holds it (Jx_PlatformGlobal::GetCacheManager) and
// reaches its code-cache calls through Jx_CodeCacheLink; InstallOn makes
// one and hands it over.
//
// Write-through: what the stores change is committed (and, in temp mode,
// written back to the file's own tables) a moment later by a thread of the
// manager's own, in one transaction for all the changes of that moment, so
// that a run that ends without a clean close (a kill, a crash) loses at
// most the changes of its last moment, and no commit runs per row or on
// the UI thread.
//
// Threads: the UI thread (lookups, trust answers, commits, start and stop),
// the load workers (stores), the code-cache writer and the write-through
// thread. The database's lock
// guards every statement; the open flag and the base session are written
// only by Init and Close on the UI thread, or by the opening thread of
// InitInBackground, which every other call waits for first. A store that
// meets a database closed under it fails like any failed store.
#ifndef JX_CACHEMANAGER_H
#define JX_CACHEMANAGER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <thread>

#include "basic/jx_array.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "host/jx_codecachelink.h"
#include "host/jx_truststorelink.h"
#include "net/jx_cachedb.h"
#include "net/jx_codecachequeue.h"

class Jx_PlatformGlobal;

// Cache levels that load requests carry.
enum : int {
  JX_CACHELEVEL_UNDEFINED = -1,
  JX_CACHELEVEL_NONE = 0,
  JX_CACHELEVEL_DEFAULT = 1,
  JX_CACHELEVEL_STATIC = 2,
  JX_CACHELEVEL_SESSION = 3,
  JX_CACHELEVEL_DYNAMIC = 4,
  JX_CACHELEVEL_RELOAD = 5,
};

// Answers of GetCacheInfo.
enum : int {
  JX_CACHEINFO_NOCACHE = 0,     // not open, level 0, or the lookup failed
  JX_CACHEINFO_NOENTRY = 1,     // load and add
  JX_CACHEINFO_REVALIDATE = 2,  // load conditionally (validators empty when the content was lost)
  JX_CACHEINFO_FRESH = 3,       // deliver the content without a request
  JX_CACHEINFO_OTHERLEVEL = 4,  // stored under another level
};

class Jx_CacheManager : public Jx_CodeCacheLink, public Jx_TrustStoreLink {
 public:
  Jx_CacheManager();
  ~Jx_CacheManager() override;
  Jx_CacheManager(const Jx_CacheManager&) = delete;
  Jx_CacheManager& operator=(const Jx_CacheManager&) = delete;

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Makes a cache manager and installs it on the platform object, which
  // owns it from then on. The new manager (not yet open), or null.
  static Jx_CacheManager* InstallOn(Jx_PlatformGlobal& platform);
  // Opens the cache as the platform object's start asks: outside design
  // mode and with an application key, with the platform's key, cache root
  // and application definition address, in temp mode unless the run is a
  // single instance. The result of Init, or -1 when it is not opened.
  int InitFromPlatform(Jx_PlatformGlobal& platform);
  // The same open on a thread of its own, for the start: making or opening
  // the database syncs it to disk several times, and the start has other
  // work to do until its first cache question. Every call below (IsOpen,
  // Close and Init among them) first waits for that open to end, so each
  // answers exactly as after InitFromPlatform.
  void InitFromPlatformInBackground(Jx_PlatformGlobal& platform);

  // ---- open and close
  // Application key, cache root folder, application definition address,
  // temp mode. 0 when open; -1 or the SQLite code of the failing step.
  int Init(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl, int tempMode);
  // Init on a thread of its own (InitFromPlatformInBackground's open).
  void InitInBackground(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl, int tempMode);
  int Close();
  int CommitOnIdle() override;
  int PrepareCacheData() override;
  int UpdateData() { return PrepareCacheData(); }
  static void ShutdownEngine();
  // How long changes wait to be written through, so that those of the same
  // moment share one transaction (2 seconds unless set).
  void SetWriteThroughDelay(std::chrono::milliseconds delay);
  bool IsOpen() const { return Opened(); }
  int GetBaseSession() const {
    WaitForOpen();
    return m_nBaseSession;
  }
  const Jx_XString& GetDBFileName() const {
    WaitForOpen();
    return m_strDBFileName;
  }
  Jx_CacheDB* GetCacheDB() const {
    WaitForOpen();
    return m_pCacheDB.Get();
  }
  Jx_CodeCacheQueue& GetCodeCacheQueue() { return m_Queue; }
  // The content file name of a key.
  static Jx_XString ContentNameOf(const Jx_XString& key);
  // A text with the nine characters \ / : * ? < > | . removed.
  static Jx_XString Sanitize(const Jx_XString& text);

  // ---- entries
  // A session-level copy answered for revalidation counts as confirmed for
  // this session from then on, unless `confirmSession` is false (a load
  // made ahead of need, whose failure must leave the copy as it was; it
  // confirms the copy with ConfirmCacheSession once the server did).
  int GetCacheInfo(const Jx_XString& key, int level, const Jx_XString& version, Jx_XString& etag,
                   Jx_XString& cacheDate, Jx_Buffer& content, int& contentLength, bool confirmSession = true);
  int ConfirmCacheSession(const Jx_XString& key);
  // 0 read; 1 no entry; -1 failure; 0 with no content when not open.
  int GetCacheData(const Jx_XString& key, Jx_Buffer& content);
  int AddCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                   const Jx_XString& cacheDate, int level, const Jx_Buffer& content);
  int SetCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                   const Jx_XString& cacheDate, int level, const Jx_Buffer& content);
  int SetCacheDataLevel(const Jx_XString& key, int level);
  int DeleteCacheData(const Jx_XString& key);

  // ---- always-allow answers and module hashes (the arrays are appended to)
  int AddTrustPath(const Jx_XString& user, const Jx_XString& path) override;
  int AddTrustDomain(const Jx_XString& user, const Jx_XString& domain, int port) override;
  int AddTrustObject(const Jx_XString& user, const Jx_XString& object) override;
  int AddTrustPrivateCert(const Jx_XString& user, const Jx_XString& domain, int port, const Jx_XString& sha1) override;
  int GetTrustPath(const Jx_XString& user, Jx_XStrArray& paths) override;
  int GetTrustDomain(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports) override;
  int GetTrustObject(const Jx_XString& user, Jx_XStrArray& objects) override;
  int GetTrustPrivateCert(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports,
                          Jx_XStrArray& sha1s) override;
  int AddLoadModuleHash(const Jx_XString& hash) override;
  int GetLoadModuleHash(const Jx_XString& hash) override;

  // ---- code caches
  int GetCodeCacheData(const Jx_XString& key, Jx_Buffer& bytes, int length, int& updateType,
                       const Jx_XString& fileTime) override;
  int AddCodeCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                       const Jx_XString& fileTime, int level, const Jx_Buffer& bytes);
  int SetCodeCacheData(const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
                       const Jx_XString& fileTime, int level, const Jx_Buffer& bytes);
  int CheckCodeCacheFile(const Jx_XString& address, int keyFlag) override;
  int ClearCodeCacheFile(const Jx_XString& address, int keyFlag) override;
  void PushCodeCache(const Jx_CacheWriteItem& item) override { m_Queue.PushCodeCache(item); }
  void ThreadCodeCache() override { m_Queue.ThreadCodeCache(this); }
  void SetUpdateType(int updateType) override { m_nUpdateType = updateType; }
  int GetUpdateType() const { return m_nUpdateType; }

 private:
  // Init and Close themselves; the opening thread runs OpenDatabase.
  int OpenDatabase(const Jx_XString& appKey, const Jx_XString& root, const Jx_XString& appUrl, int tempMode);
  int CloseDatabase();
  // Waits for an open begun by InitFromPlatformInBackground (not from the
  // opening thread itself); Opened then answers what the open left.
  void WaitForOpen() const;
  bool Opened() const {
    WaitForOpen();
    return m_nOpen.load() != 0;
  }

  // The write-through thread: started by an open, stopped (after the write
  // under way) by a close, which commits everything itself.
  void StartWriteThrough();
  void StopWriteThrough();
  void WriteThroughLoop();
  // Waits until changes are due; false when the thread is to end.
  bool WaitForDueChanges();
  // Tells the write-through thread of a change; `rc` (0 for a change made)
  // is returned.
  int Changed(int rc);

  struct StoreTexts;
  int Store(const StoreTexts& texts, const Jx_XString& key, const Jx_XString& version, const Jx_XString& etag,
            const Jx_XString& cacheDate, int level, const Jx_Buffer& content);
  // Deletes the content files of the key's rows; the last valid stored
  // name, or the key's own name. REQUIRES: the database's lock is held.
  Jx_XString ChooseContentName(const Jx_XString& key);
  int WriteContent(const Jx_XString& path, const Jx_Buffer& content);

  Jx_ObjectPtrT<Jx_CacheDB> m_pCacheDB;
  Jx_XString m_strDBFileName;
  int m_nBaseSession = 0;
  std::atomic<int> m_nOpen{0};  // read by the load workers and the writer
  // The opening thread, joined once by whichever call comes first.
  mutable Jx_Mutex m_OpeningLock;
  mutable std::thread m_Opening JX_GUARDED_BY(m_OpeningLock);
  mutable std::atomic<bool> m_bOpening{false};
  int m_nUpdateType = 0;
  Jx_CodeCacheQueue m_Queue;
  Jx_Mutex m_WriteThroughLock;
  std::condition_variable m_WriteThroughWake;
  bool m_bChanged JX_GUARDED_BY(m_WriteThroughLock) = false;
  bool m_bStopWriteThrough JX_GUARDED_BY(m_WriteThroughLock) = false;
  std::chrono::milliseconds m_WriteThroughDelay JX_GUARDED_BY(m_WriteThroughLock) = std::chrono::seconds(2);
  // Started and joined by the thread that opens or closes.
  std::thread m_WriteThrough;
};

#endif  // JX_CACHEMANAGER_H
