// What the script runner asks of the cache manager.
//
// The cache manager lives above the host (in the loading subsystem); the
// platform object holds it only through a pointer. The script runner's few
// calls (read a code cache, queue what to write, start the writer, the
// cache transaction and the idle commit) go through this interface, which
// the cache manager implements; whoever creates the manager installs it
// on the platform object (Jx_PlatformGlobal::SetCacheManager).
//
// Threads: the UI thread, except where the implementation says otherwise.
#ifndef JX_CODECACHELINK_H
#define JX_CODECACHELINK_H

#include "basic/jx_xstring.h"

// Update types: what GetCodeCacheData tells the runner to queue after the
// compile.
enum : int {
  JX_CODECACHE_VALID = 0,     // a valid code cache was handed over: nothing to write
  JX_CODECACHE_REPLACE = 1,   // out of date or unreadable: write it again
  JX_CODECACHE_ADD = 16,      // no entry yet: add one
  JX_CODECACHE_UNUSABLE = 255 // no cache can be used (closed, query failed): write nothing
};

// One queued code-cache write. Copies share the strings and the bytes.
struct Jx_CacheWriteItem {
  int nKind = 0;          // 0 clear, 1 replace, 16 add
  int nCacheLevel = 0;    // 2 with compiled bytes, 0 without
  Jx_XString strKey;      // the script address + ".ca"
  Jx_XString strFileTime; // the script file's stamp (empty without bytes)
  Jx_Buffer bytes;        // compiled bytes, may be empty
};

class Jx_CodeCacheLink {
 public:
  virtual ~Jx_CodeCacheLink() = default;

  // Reads the code cache of `key` into `bytes` and says what to write
  // afterwards (`updateType`); `fileTime` is the script's stamp (empty for
  // scripts that have none). `length` only goes to the log.
  virtual int GetCodeCacheData(const Jx_XString& key, Jx_Buffer& bytes, int length, int& updateType,
                               const Jx_XString& fileTime) = 0;
  // Queues a copy of the item for the writer thread.
  virtual void PushCodeCache(const Jx_CacheWriteItem& item) = 0;
  // Starts the writer when items wait and none runs.
  virtual void ThreadCodeCache() = 0;
  // `keyFlag` 0: `address` is a script address (".ca" is added); else the
  // key itself. 0 when the entry has code-cache content, -1 otherwise.
  virtual int CheckCodeCacheFile(const Jx_XString& address, int keyFlag) = 0;
  // Drops the entry's code-cache content. 1 cleared or no entry; -1
  // failure; 0 when the cache is not open.
  virtual int ClearCodeCacheFile(const Jx_XString& address, int keyFlag) = 0;
  // Commits the cache transaction and begins the next.
  virtual int PrepareCacheData() = 0;
  // The idle commit (and, with several processes, the write-back).
  virtual int CommitOnIdle() = 0;
  // The platform object's update type while the start-up scripts run.
  virtual void SetUpdateType(int updateType) = 0;
};

#endif  // JX_CODECACHELINK_H
