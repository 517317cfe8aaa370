// The cache database: one SQLite file that keeps, per application, the
// entries of loaded resources and code caches, the always-allow answers and
// the accepted module hashes. The cache manager in front of it decides what
// to store; this layer runs every statement.
//
// Temp mode: several runtime processes may share the file. Each then works
// on temporary copies of the tables (made at open) and writes its changes
// back whenever the manager writes them through, at each idle commit and at
// close.
//
// Every statement runs with its outside values bound as parameters. One
// connection serves every thread; the shared lock (a lock file beside the
// database and an in-process mutex) guards each use, and also keeps the
// processes that share the file apart. The lock is recursive: the manager
// holds it around a content file's write and the statement that records it.
#ifndef JX_CACHEDB_H
#define JX_CACHEDB_H

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_object.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_filelock.h"

struct sqlite3;
struct sqlite3_stmt;

// The stored schema version.
enum : int { JX_CACHEDB_SCHEMA_VERSION = 10000 };

// One row of the cache table.
struct JX_CACHE_ROW {
  int nSession = 0;
  Jx_XString strVersion;
  Jx_XString strETag;
  Jx_XString strCacheDate;
  int nCacheLevel = 0;
  int nContentLen = 0;
  Jx_XString strContentPath;
  Jx_XString strTimeEnter;
};

class Jx_CacheDB : public Jx_Object {
 public:
  Jx_CacheDB();
  ~Jx_CacheDB() override;

  // ---- opening
  // Records the content folder; on the first call also the file path
  // (root + file name) and the shared lock beside it. 0, or -1 for an
  // empty path or a lock file that cannot be made.
  int SetDBPath(const Jx_XString& root, const Jx_XString& fileName, const Jx_XString& contentFolder);
  void SetTempMode(int tempMode) { m_nTempMode = tempMode ? 1 : 0; }
  int GetTempMode() const { return m_nTempMode; }
  // Opens (making) the file, sets the busy timeout and, in temp mode, the
  // temporary folder. 0 or -1.
  int Open();
  // The session row of the file's own table (never the temp copy). 0 with
  // a row; 1 without; otherwise the SQLite code of the failure.
  int GetSessionInfo2(int& session, int& version);
  int CreateSchema();
  void DropAllTables();
  // Prepares the statements (and, in temp mode, makes the temp copies). 0 or -1.
  int InitStatement();
  // The session row of the working table (the temp copy in temp mode).
  int GetSessionInfo(int& session, int& version);
  // Stores the base session. 0 or -1.
  int StoreBaseSession(int session);
  // Closes the connection (statements finalised); the lock stays.
  void CloseDB();
  // Deletes the database file (the connection must be closed).
  void DeleteDBFile();
  bool IsConnected() const { return m_pDB != nullptr; }

  // ---- the long transaction
  int BeginTran();
  int Commit();
  int CommitAndBeginTr();
  // Temp mode: copies what changed into the file's own tables. 0 or the
  // SQLite code of the failing step.
  int UpdateTemporaryDataToSrcDB();

  // ---- cache entries: 0 done (or a row), 1 no row, -1 failure
  int ReadEntry(const Jx_XString& key, JX_CACHE_ROW& row);
  // The non-empty content names of the key's rows, in row order.
  int ReadContentNames(const Jx_XString& key, Jx_XStrArray& names);
  int InsertEntry(const Jx_XString& key, int session, const Jx_XString& version, const Jx_XString& etag,
                  const Jx_XString& cacheDate, int level, int length, const Jx_XString& name);
  int ReplaceEntry(const Jx_XString& key, int session, const Jx_XString& version, const Jx_XString& etag,
                   const Jx_XString& cacheDate, int level, int length, const Jx_XString& name);
  int ChangeLevel(const Jx_XString& key, int session, int level);
  int ConfirmSession(const Jx_XString& key, int session);
  // Empties the content fields of the key's rows (a cleared code cache).
  int ClearContent(const Jx_XString& key);
  // Deletes the key's rows; in temp mode from the file's own table too,
  // which the write-back only ever adds to.
  int DeleteEntry(const Jx_XString& key);

  // ---- trust answers and module hashes: 0 done (or rows), 1 none, -1 failure
  int AddTrustPath(const Jx_XString& user, const Jx_XString& path);
  int AddTrustDomain(const Jx_XString& user, const Jx_XString& domain, int port);
  int AddTrustObject(const Jx_XString& user, const Jx_XString& object);
  int AddTrustPrivateCert(const Jx_XString& user, const Jx_XString& domain, int port, const Jx_XString& sha1);
  int GetTrustPath(const Jx_XString& user, Jx_XStrArray& paths);
  int GetTrustDomain(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports);
  int GetTrustObject(const Jx_XString& user, Jx_XStrArray& objects);
  int GetTrustPrivateCert(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports,
                          Jx_XStrArray& sha1s);
  int AddLoadModuleHash(const Jx_XString& hash);
  // 1 present, 0 absent or failure.
  int GetLoadModuleHash(const Jx_XString& hash);

  // ---- places and state
  const Jx_XString& GetFilePath() const { return m_strFilePath; }
  const Jx_XString& GetContentFolder() const { return m_strContentFolder; }
  // The content folder + a stored name; empty when the name is not a bare
  // file name (a name from the file is outside input).
  Jx_XString ContentPath(const Jx_XString& name) const;
  int GetSchemaVersion() const { return m_nSchemaVersion; }
  // The last error of the connection (UTF-8 from SQLite).
  Jx_XString GetErrorText() const;
  Jx_PortFileLock& GetLock() { return m_Lock; }

  // True for the SQLite codes that say the file is not a database at all
  // (as opposed to busy, locked or read-only).
  static bool IsNotADatabaseCode(int rc);
  // The current local time as "%Y-%m-%d %H:%M:%S", `offsetSeconds` added.
  static Jx_XString LocalTimeText(int offsetSeconds = 0);

  // Statement roles, one prepared statement each.
  enum Role : int {
    ROLE_READ,
    ROLE_ADD,
    ROLE_REPLACE,
    ROLE_LEVEL,
    ROLE_CONFIRM,
    ROLE_SESSION_READ,
    ROLE_SESSION_STORE,
    ROLE_CONTENT_READ,
    ROLE_CONTENT_CLEAR,
    ROLE_LOCAL_GET,
    ROLE_LOCAL_ADD,
    ROLE_REMOTE_GET,
    ROLE_REMOTE_ADD,
    ROLE_OBJECT_GET,
    ROLE_OBJECT_ADD,
    ROLE_CERT_GET,
    ROLE_CERT_ADD,
    ROLE_MODULE_GET,
    ROLE_MODULE_ADD,
    ROLE_DELETE,
    ROLE_COUNT
  };

 private:
  int Exec(const char* sql);
  int CreateTempSchema();
  void PrepareStatements();
  void FinalizeStatements();
  // The statement of a role, reset and with its bindings cleared; null
  // when not connected or not prepared.
  sqlite3_stmt* Use(Role role);
  // Runs a statement that returns no rows: 0 when it completed, else -1.
  int RunToEnd(sqlite3_stmt* stmt);
  int Bind(sqlite3_stmt* stmt, int index, const Jx_XString& text);
  // Steps the rows of a user's answers; `take` appends one row.
  template <class Take>
  int ReadUserRows(Role role, const Jx_XString& user, const char16_t* failure, Take take);
  int AddTrust(Role role, const char16_t* name, const Jx_XString* texts, int textCount, const int* port);
  // Binds and runs an entry's row: the key at `keyIndex` (1 or 9), the
  // entry's fields and the time of the write in order in the other places.
  int WriteEntry(Role role, int keyIndex, const Jx_XString& key, int session, const Jx_XString& version,
                 const Jx_XString& etag, const Jx_XString& cacheDate, int level, int length, const Jx_XString& name);
  // Begins a transaction (the lock held, connected); `failure` logs the
  // SQLite code and error text of a refusal, which is returned.
  int Begin(const char16_t* failure);

  Jx_XString m_strFileName;
  Jx_XString m_strFilePath;
  Jx_XString m_strContentFolder;
  int m_nTempMode = 1;
  sqlite3* m_pDB = nullptr;
  Jx_PortFileLock m_Lock;
  sqlite3_stmt* m_Statements[ROLE_COUNT] = {};
  int m_nInTransaction = 0;
  int m_nSchemaVersion = 0;
  std::string m_strTempFolder;  // UTF-8
  char* m_pOwnTempDirectory = nullptr;  // SQLite's temporary folder when this object set it
  Jx_XString m_strWriteBackMark;
};

#endif  // JX_CACHEDB_H
