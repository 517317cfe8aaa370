// The cache database on SQLite. The schema statements are the file format:
// their texts must not change.
#include "net/jx_cachedb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_logmanager.h"

namespace {

const char* const kCategory = "CacheDB";

const char kCreateSession[] =
    "CREATE TABLE IF NOT EXISTS tbl_session (basesession INTEGER NOT NULL,baseversion INTEGER NOT NULL)";
// tbl_session has no key, so each run of this statement adds a row. CreateSchema is therefore
// meant for a database without the table, and InitStatement drops the tables before calling it.
const char kInsertSession[] = "INSERT INTO tbl_session (basesession, baseversion) VALUES(1, 10000)";
// The column order matters: the insert of kRoleSql names no columns, so its nine values land by
// position, with id first. tbl_cache and its temporary copy share this text, which keeps both in
// step.
#define JX_CACHE_COLUMNS                                                                            \
  " (id TEXT NOT NULL PRIMARY KEY,\t\t\t\t\t\t\t\t\t\t\tsessionvalue INTEGER NOT NULL,version "       \
  "VARCHAR(44),etag VARCHAR(24),cachedate VARCHAR(30),\t\t\t\t\t\t\t\t\t\t\tcachelevel INTEGER " \
  "DEFAULT(0),contentlen INTEGER DEFAULT(0),contentpath TEXT ,timeenter DATE)"
const char kCreateCache[] = "CREATE TABLE IF NOT EXISTS tbl_cache" JX_CACHE_COLUMNS;
// ON CONFLICT IGNORE, here and in the three lists below, makes the insert of a row that is already
// there succeed without a change. Adding the same trust twice and copying a whole table back with
// UpdateTemporaryDataToSrcDB both depend on it.
#define JX_LOCAL_COLUMNS " (userid VARCHAR(256),path VARCHAR(260), PRIMARY KEY (userid , path) ON CONFLICT IGNORE  )"
#define JX_REMOTE_COLUMNS \
  " (userid VARCHAR(256), domain VARCHAR(256),port INTEGER, PRIMARY KEY (userid , domain ,port) ON CONFLICT IGNORE )"
#define JX_OBJECT_COLUMNS \
  " (userid VARCHAR(256),object VARCHAR(260), PRIMARY KEY (userid , object) ON CONFLICT IGNORE  )"
#define JX_CERT_COLUMNS                                                                              \
  " (userid VARCHAR(256), domain VARCHAR(256),port INTEGER, sha1 VARCHAR(260), PRIMARY KEY (userid , " \
  "domain, port, sha1) ON CONFLICT IGNORE  )"
#define JX_MODULE_COLUMNS " (modulekey VARCHAR(256), PRIMARY KEY (modulekey) ON CONFLICT IGNORE )"
const char kCreateLocal[] = "CREATE TABLE IF NOT EXISTS tbl_localconfirm" JX_LOCAL_COLUMNS;
const char kCreateRemote[] = "CREATE TABLE IF NOT EXISTS tbl_remoteconfirm" JX_REMOTE_COLUMNS;
const char kCreateObject[] = "CREATE TABLE IF NOT EXISTS tbl_objectconfirm" JX_OBJECT_COLUMNS;
const char kCreateCert[] = "CREATE TABLE IF NOT EXISTS tbl_privatecertconfirm2" JX_CERT_COLUMNS;
const char kCreateLocalContent[] =
    "CREATE TABLE IF NOT EXISTS tbl_localcontent (contentname TEXT NOT NULL PRIMARY KEY, type TEXT NOT NULL)";
const char kCreateModule[] = "CREATE TABLE IF NOT EXISTS tbl_loadmodule" JX_MODULE_COLUMNS;

// The statements of the roles; "%s" is the table suffix ("" or "_temp").
const char* const kRoleSql[Jx_CacheDB::ROLE_COUNT] = {
    "SELECT sessionvalue, version, etag, cachedate, cachelevel, contentlen, contentpath,timeenter FROM tbl_cache%s "
    "WHERE id=?",
    "INSERT INTO tbl_cache%s VALUES( ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE tbl_cache%s SET sessionvalue=?, version=?, etag=?, cachedate=?, cachelevel=?, contentlen=?, "
    "contentpath=?,timeenter=? WHERE id=?",
    "UPDATE tbl_cache%s SET sessionvalue=?, cachelevel=?, timeenter=? WHERE id=?",
    "UPDATE tbl_cache%s SET sessionvalue=? WHERE id=?",
    "SELECT basesession, baseversion FROM tbl_session%s",
    "UPDATE tbl_session%s SET basesession=?",
    "SELECT contentlen, contentpath, timeenter FROM tbl_cache%s WHERE id=?",
    "UPDATE tbl_cache%s SET contentlen=?, contentpath=?, timeenter=? WHERE id=?",
    "SELECT path FROM tbl_localconfirm%s WHERE userid=?",
    "INSERT INTO tbl_localconfirm%s VALUES( ?, ? )",
    "SELECT domain, port FROM tbl_remoteconfirm%s WHERE userid=?",
    "INSERT INTO tbl_remoteconfirm%s VALUES( ?, ?, ? )",
    "SELECT object FROM tbl_objectconfirm%s WHERE userid=?",
    "INSERT INTO tbl_objectconfirm%s VALUES( ?, ? )",
    "SELECT domain, port, sha1 FROM tbl_privatecertconfirm2%s WHERE userid=?",
    "INSERT INTO tbl_privatecertconfirm2%s VALUES( ?, ?, ?, ? )",
    "SELECT modulekey FROM tbl_loadmodule%s WHERE modulekey=?",
    "INSERT INTO tbl_loadmodule%s VALUES( ? )",
    "DELETE FROM tbl_cache%s WHERE id=?",
};

// SQLite hands out a null pointer for an SQL NULL, so NULL and empty text look the same to the
// callers.
Jx_XString FromUtf8(const char* text) { return Jx_XString::FromUtf8(text ? text : ""); }

Jx_XString ColumnText(sqlite3_stmt* stmt, int column) {
  return FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

// Puts the suffix in place of each "%s" of the role's pattern: with "_temp", "tbl_session%s"
// becomes "tbl_session_temp". The extra step of p passes over the 's', and the question marks stay
// for binding.
std::string RoleSql(int role, const char* suffix) {
  const char* pattern = kRoleSql[role];
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += suffix;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Statement failures that mean the file is not a cache database at all.
bool IsNotADatabase(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }

}  // namespace

Jx_CacheDB::Jx_CacheDB() = default;

Jx_CacheDB::~Jx_CacheDB() {
  // CloseDB takes m_Lock, so the lock can be closed only after it.
  CloseDB();
  m_Lock.Close();
}

// The fields run from year to second with fixed widths, so comparing two texts compares the times.
// The "timeEnter>?" of the write-back depends on that. An offset of -1 gives the second before
// now.
Jx_XString Jx_CacheDB::LocalTimeText(int offsetSeconds) {
  time_t now = time(nullptr) + offsetSeconds;
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return FromUtf8(text);
}

// SQLite keeps only the outcome of the connection's latest call, so this must be read before
// another statement runs on it.
Jx_XString Jx_CacheDB::GetErrorText() const {
  if (!m_pDB) return Jx_XString(u"not connected");
  return FromUtf8(sqlite3_errmsg(m_pDB));
}

// Gives the path of a content file, or an empty string for a name that is not a plain file name:
// "a/b" and ".." give nothing, "ab12" gives the folder followed by "ab12". No separator is added,
// so the content folder must end in one.
Jx_XString Jx_CacheDB::ContentPath(const Jx_XString& name) const {
  if (name.IsEmpty() || name.Find(u'/') >= 0 || name.Find(u'\\') >= 0 || name == u"." || name == u"..") return {};
  Jx_XString path = m_strContentFolder;
  path.Append(name);
  return path;
}

int Jx_CacheDB::SetDBPath(const Jx_XString& root, const Jx_XString& fileName, const Jx_XString& contentFolder) {
  // The content folder follows each call, while the database file stays the one the first
  // successful call chose.
  m_strContentFolder = contentFolder;
  if (!m_strFilePath.IsEmpty()) return 0;  // an earlier open chose the file
  Jx_XString path = root;
  path.Append(fileName);
  if (path.IsEmpty()) {
    Jx_LogManager::LogMessage(20000, kCategory, u"(SetDBPath) DBPath valus length is zero(%s)(%s)", root.GetData(),
                              fileName.GetData());
    return -1;
  }
  // The lock file stands beside the database, with ".lock" after its full name. The members below
  // are set only once it is open, so a failed call leaves m_strFilePath empty and can be repeated.
  Jx_XString lockPath = path;
  lockPath.Append(u".lock");
  if (m_Lock.Open(lockPath) != 0) {
    Jx_LogManager::LogMessage(50000, kCategory, u"(SetDBPath) The lock file cannot be opened(%s)",
                              lockPath.GetData());
    return -1;
  }
  m_strFilePath = path;
  m_strFileName = fileName;
  // "Temp/" is joined straight to the root, as the file name was, so the root must end in a
  // separator. The result is kept as UTF-8 because SQLite takes the folder in that form.
  Jx_XString temp = root;
  temp.Append(u"Temp/");
  m_strTempFolder = temp.ToUtf8();
  return 0;
}

// Opens the file chosen by SetDBPath, which must have succeeded before, and closes an earlier
// connection first. It makes no tables: InitStatement does that and prepares the statements.
// Returns 0 or -1, and m_pDB stays null after a failure.
int Jx_CacheDB::Open() {
  CloseDB();
  const std::string path = m_strFilePath.ToUtf8();
  // The database holds what the user loaded and trusted: the user's alone.
  // SQLite would make it as the umask says; made here first, the file's mode
  // is also the mode SQLite gives its journals. An existing file keeps its
  // mode.
  const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, JX_PRIVATE_FILE_MODE);
  // Only the creation matters, so the descriptor goes at once, and before SQLite opens the file:
  // closing any descriptor of a file drops the POSIX locks the process holds on it, SQLite's own
  // included. A failure is not reported here, as the open below meets it too.
  if (made >= 0) ::close(made);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(50000, kCategory, u"Open() -> sqlite3_open(SQLITE_OPEN_CREATE) : return(%d), error(%s)",
                              rc, db ? FromUtf8(sqlite3_errmsg(db)).GetData() : u"out of memory");
    // SQLite usually hands out a connection even when the open fails, to carry the error text, and
    // it has to be closed all the same. It is null only when memory ran out.
    if (db) sqlite3_close(db);
    return -1;
  }
  // A statement that finds the file locked by another connection now waits up to 6000 ms before it
  // fails with SQLITE_BUSY.
  rc = sqlite3_busy_timeout(db, 6000);
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(50000, kCategory, u"Open() -> sqlite3_busy_timeout(6000ms) : return(%d), error(%s)",
                              rc, FromUtf8(sqlite3_errmsg(db)).GetData());
    sqlite3_close(db);
    return -1;
  }
  m_pDB = db;
  if (m_nTempMode) {
    // Keeps the temporary tables in files instead of memory. It has to come before
    // CreateTempSchema makes them, since a change of temp_store drops the temporary tables that
    // exist.
    Exec("PRAGMA temp_store = FILE");
    // The folder is process-wide in SQLite: set it only when nobody has.
    if (!sqlite3_temp_directory) {
      Jx_Dir::MakeDir(Jx_XString::FromUtf8(m_strTempFolder), JX_DIR_PRIVATE);
      // SQLite expects this variable to hold memory from its own allocator, hence sqlite3_mprintf.
      // The second pointer lets CloseDB tell whether the folder is still the one set here.
      m_pOwnTempDirectory = sqlite3_mprintf("%s", m_strTempFolder.c_str());
      sqlite3_temp_directory = m_pOwnTempDirectory;
    }
  }
  // One second back, because the write-back takes rows with a time greater than the mark. Opened
  // at second 10, the mark is 9: a row stored at 10 is written back, while an untouched row copied
  // from the file with time 5 is not.
  m_strWriteBackMark = LocalTimeText(-1);
  m_nInTransaction = 0;
  return 0;
}

// Ends the connection and may be called when none is open. An unfinished transaction is rolled
// back, and the temporary tables vanish with the connection, so in temp mode
// UpdateTemporaryDataToSrcDB must run first if their changes are to last.
void Jx_CacheDB::CloseDB() {
  Jx_PortFileLockHolder hold(m_Lock);
  // The statements go first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement
  // exists, and the connection would stay open.
  FinalizeStatements();
  if (m_pDB) {
    if (m_nInTransaction) sqlite3_exec(m_pDB, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_pDB);
  }
  m_pDB = nullptr;
  m_nInTransaction = 0;
  // SQLite's pointer is cleared before the memory is freed, so it is not left pointing at freed
  // memory. A folder that somebody else has set in the meantime is left alone.
  if (m_pOwnTempDirectory && sqlite3_temp_directory == m_pOwnTempDirectory) sqlite3_temp_directory = nullptr;
  sqlite3_free(m_pOwnTempDirectory);
  m_pOwnTempDirectory = nullptr;
}

void Jx_CacheDB::DeleteDBFile() {
  // Refuses while the connection is open, so CloseDB comes first.
  if (m_pDB || m_strFilePath.IsEmpty()) return;
  Jx_File::Delete(m_strFilePath);
  // The side files have to go with the database: SQLite would take a journal left behind for that
  // of a new file with the same name and play its old pages into it.
  for (const char16_t* suffix : {u"-journal", u"-wal", u"-shm"}) {
    Jx_XString side = m_strFilePath;
    side.Append(suffix);
    Jx_File::Delete(side);
  }
}

// Runs SQL without taking m_Lock, so it can be called by methods that hold it. Rows are dropped,
// and the raw SQLite code is returned, with SQLITE_MISUSE standing for no connection.
int Jx_CacheDB::Exec(const char* sql) {
  if (!m_pDB) return SQLITE_MISUSE;
  return sqlite3_exec(m_pDB, sql, nullptr, nullptr, nullptr);
}

// Reads the session row of the file itself with a statement of its own, so it works before
// InitStatement and, in temp mode, does not see the temporary copy. Returns 0 with both values
// set, 1 for an empty table, or else the SQLite code, which IsNotADatabaseCode can judge. A
// missing table also reads as 1, the value of SQLITE_ERROR.
int Jx_CacheDB::GetSessionInfo2(int& session, int& version) {
  if (!m_pDB) return SQLITE_MISUSE;
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(m_pDB, "SELECT basesession, baseversion FROM tbl_session", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  rc = sqlite3_step(stmt);
  int result = 1;
  if (rc == SQLITE_ROW) {
    session = sqlite3_column_int(stmt, 0);
    version = m_nSchemaVersion = sqlite3_column_int(stmt, 1);
    result = 0;
  } else if (rc != SQLITE_DONE) {
    result = rc;
  }
  sqlite3_finalize(stmt);
  return result;
}

// Runs the steps in order and stops at the first that fails. The failing step's drops value says
// which of the tables made before it are removed again. Returns 0, or -1 when a step or the commit
// failed.
int Jx_CacheDB::CreateSchema() {
  struct Step {
    const char* sql;
    const char* name;  // null: not logged
    int drops;         // what a failure drops: 0 none, 1 session, 2 cache+session, 3 also the confirm tables
  };
  static const Step kSteps[] = {
      {kCreateSession, "CREATE, session", 0},         {kInsertSession, "INSERT, session", 1},
      {kCreateCache, "CREATE, cache", 1},             {kCreateLocal, "CREATE, localconfirm", 2},
      {kCreateRemote, "CREATE, remoteconfirm", 3},    {kCreateObject, "CREATE, objectconfirm", 3},
      {kCreateCert, "CREATE, privatecertconfirm", 3}, {kCreateLocalContent, "CREATE, local_content", 3},
      {kCreateModule, nullptr, 3},
  };
  static const char* const kConfirmDrops[] = {"DROP TABLE tbl_localconfirm", "DROP TABLE tbl_remoteconfirm",
                                              "DROP TABLE tbl_objectconfirm", "DROP TABLE tbl_privatecertconfirm2"};
  // The steps run in one transaction of their own (unless one is open
  // already): a new database then syncs its journal once, not once per
  // table, which a first start otherwise waits for. What the steps leave,
  // a failing one's drops included, is what they left one by one.
  const bool own = m_pDB && sqlite3_get_autocommit(m_pDB) != 0 && Exec("BEGIN") == SQLITE_OK;
  int result = 0;
  for (size_t i = 0; i < sizeof(kSteps) / sizeof(kSteps[0]); ++i) {
    const int rc = Exec(kSteps[i].sql);
    if (rc == SQLITE_OK) continue;
    // Logged before the drops below, whose own outcome would replace the error text.
    if (kSteps[i].name)
      Jx_LogManager::LogMessage(50000, kCategory, u"CreateSchema() -> sqlite3_exec(%s) : return(%d), error(%s)",
                                FromUtf8(kSteps[i].name).GetData(), rc, GetErrorText().GetData());
    if (kSteps[i].drops >= 2) Exec("DROP TABLE tbl_cache");
    if (kSteps[i].drops >= 1) Exec("DROP TABLE tbl_session");
    if (kSteps[i].drops >= 3) {
      // The confirm tables made before the failing step (all four past them).
      const size_t made = i >= 7 ? 4 : i - 3;
      // The confirm tables begin at step 3, so i - 3 of them exist when step i fails. If the
      // object table fails (i = 5), two are dropped, local and remote; from step 7 on all four are
      // there.
      for (size_t k = 0; k < made; ++k) Exec(kConfirmDrops[k]);
    }
    result = -1;
    break;
  }
  // The commit runs after a failed step as well, because it makes that step's drops last. If the
  // commit itself fails, the rollback ends the transaction so that a later BEGIN is possible.
  if (own && Exec("COMMIT") != SQLITE_OK) {
    Jx_LogManager::LogMessage(50000, kCategory, u"CreateSchema() -> COMMIT : error(%s)", GetErrorText().GetData());
    Exec("ROLLBACK");
    return -1;
  }
  return result;
}

// Each result is ignored on purpose of the sequence: DROP fails for a table that does not exist,
// and the remaining ones must still be tried.
void Jx_CacheDB::DropAllTables() {
  for (const char* sql : {"DROP TABLE tbl_session", "DROP TABLE tbl_cache", "DROP TABLE tbl_localconfirm",
                          "DROP TABLE tbl_remoteconfirm", "DROP TABLE tbl_objectconfirm", "DROP TABLE tbl_loadmodule",
                          "DROP TABLE tbl_privatecertconfirm2"})
    Exec(sql);
}

// In temp mode, gives the connection a private "_temp" copy of the tables, filled from the file.
// The role statements then work on the copies, and UpdateTemporaryDataToSrcDB carries the changes
// back. Run it once for each connection: five of the creations have no IF NOT EXISTS and fail when
// repeated.
int Jx_CacheDB::CreateTempSchema() {
  if (!m_nTempMode) return CreateSchema();
  struct Step {
    const char* create;
    const char* fill;
    const char* name;  // of a failing creation; null: not logged
    const char* before;  // a source table creation run first
  };
  static const Step kSteps[] = {
      {"CREATE TEMP TABLE IF NOT EXISTS tbl_session_temp (basesession INTEGER NOT NULL,baseversion INTEGER NOT NULL)",
       "INSERT INTO tbl_session_temp SELECT basesession, baseversion from tbl_Session", "QUERY_CREATE_SESSION_TEMP",
       nullptr},
      {"CREATE TEMP TABLE IF NOT EXISTS tbl_cache_temp" JX_CACHE_COLUMNS,
       "INSERT INTO tbl_cache_temp SELECT id ,sessionvalue ,version ,etag ,cachedate ,cachelevel ,contentlen,"
       "contentpath,timeenter FROM tbl_cache",
       "QUERY_CREATE_CACHE_TEMP", nullptr},
      {"CREATE TEMP TABLE tbl_localconfirm_temp" JX_LOCAL_COLUMNS,
       "INSERT INTO tbl_localconfirm_temp SELECT userid ,path FROM tbl_localconfirm",
       "QUERY_CREATE_LOCALCONFIRM_TEMP_SELECT", nullptr},
      {"CREATE TEMP TABLE tbl_remoteconfirm_temp" JX_REMOTE_COLUMNS,
       "INSERT INTO tbl_remoteconfirm_temp SELECT userid ,domain, port FROM tbl_remoteconfirm",
       "QUERY_CREATE_REMOTECONFIRM_TEMP_SELECT", nullptr},
      {"CREATE TEMP TABLE tbl_privatecertconfirm2_temp" JX_CERT_COLUMNS,
       "INSERT INTO tbl_privatecertconfirm2_temp SELECT userid , domain, port, sha1 FROM tbl_privatecertconfirm2",
       "QUERY_CREATE_PRIVATECERTCONFIRM_TEMP_SELECT", kCreateCert},
      {"CREATE TEMP TABLE tbl_objectconfirm_temp" JX_OBJECT_COLUMNS,
       "INSERT INTO tbl_objectconfirm_temp SELECT userid ,object FROM tbl_objectconfirm",
       "QUERY_CREATE_OBJECTCONFIRM_TEMP_SELECT", kCreateObject},
      {"CREATE TEMP TABLE tbl_loadmodule_temp" JX_MODULE_COLUMNS,
       "INSERT INTO tbl_loadmodule_temp SELECT modulekey FROM tbl_loadmodule", nullptr, kCreateModule},
  };
  for (const Step& step : kSteps) {
    int rc = Exec(step.create);
    // Files without this source table get an empty one here, so that the fill below finds
    // something to select from. The result is not kept: a problem shows up in the fill.
    if (rc == SQLITE_OK && step.before) Exec(step.before);
    if (rc != SQLITE_OK) {
      if (step.name)
        Jx_LogManager::LogMessage(50000, kCategory, u"(CreateTempSchema) sqlite3_exec(%s) :  return(%d), error(%s)",
                                  FromUtf8(step.name).GetData(), rc, GetErrorText().GetData());
      return -1;
    }
    rc = Exec(step.fill);
    // A failed fill is passed over for the other tables, whose copies then lack the file's rows.
    // Only the certificate step makes it an error, and it is recognised by the address of its
    // creation text, so that step must keep pointing at kCreateCert.
    if (rc != SQLITE_OK && step.before == kCreateCert) {
      Jx_LogManager::LogMessage(50000, kCategory, u"(CreateTempSchema) sqlite3_exec(%s) :  return(%d), error(%s)",
                                u"QUERY_INSERT_PRIVATECERTCONFIRM_TEMP_SELECT", rc, GetErrorText().GetData());
      return -1;
    }
  }
  return 0;
}

// Makes an opened database ready for use: checks the schema, builds the temporary copies in temp
// mode, then prepares the role statements. Call it after Open. A result of 0 does not promise
// every statement, as a role that could not be prepared stays empty and its operations fail.
int Jx_CacheDB::InitStatement() {
  if (!m_pDB) return -1;
  sqlite3_stmt* stmt = nullptr;
  // Preparing is enough as a test, since SQLite looks up the table names at that point. A new file
  // has no tbl_session and fails here.
  int rc = sqlite3_prepare_v2(m_pDB, "SELECT basesession, baseversion FROM tbl_session", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    // A failed prepare is taken as an unusable schema: the tables are dropped and built anew, and
    // the cache and trust rows in them are lost.
    DropAllTables();
    if (CreateSchema() != 0) return -1;
  } else if (!m_nTempMode) {
    // An empty session table is only logged, and the start goes on.
    if (sqlite3_step(stmt) != SQLITE_ROW)
      Jx_LogManager::LogMessage(50000, kCategory, u"(GetSessionInfo) Failed to query the session-table");
    sqlite3_finalize(stmt);
    Exec(kCreateModule);  // older files gain the module table
  } else {
    // No module table is made here, because the last step of CreateTempSchema creates it before
    // copying it.
    sqlite3_finalize(stmt);
  }
  // The copies must exist before the statements are prepared, since those name the "_temp" tables.
  if (m_nTempMode && CreateTempSchema() != 0) return -1;
  PrepareStatements();
  return 0;
}

void Jx_CacheDB::PrepareStatements() {
  FinalizeStatements();
  const char* suffix = m_nTempMode ? "_temp" : "";
  int rc = SQLITE_OK;
  for (int role = 0; role < ROLE_COUNT; ++role) {
    const std::string sql = RoleSql(role, suffix);
    rc = sqlite3_prepare_v2(m_pDB, sql.c_str(), -1, &m_Statements[role], nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(m_Statements[role]);
      m_Statements[role] = nullptr;  // stays empty; its operations fail
    }
  }
  if (rc != SQLITE_OK)
    Jx_LogManager::LogMessage(30000, kCategory, u"(InitStatement) Failed to initialize cache-query : return(%d)", rc);
}

void Jx_CacheDB::FinalizeStatements() {
  // The loop runs over references, so each slot itself becomes null and Use reports it as missing.
  // Finalizing a null slot does nothing.
  for (sqlite3_stmt*& stmt : m_Statements) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
}

// Hands out the role's statement ready for new values, or null without a connection or when its
// preparation failed. The statements are shared, so the caller must hold m_Lock until it has
// finished with the one it got.
sqlite3_stmt* Jx_CacheDB::Use(Role role) {
  if (!m_pDB) return nullptr;
  sqlite3_stmt* stmt = m_Statements[role];
  if (!stmt) return nullptr;
  // Some operations leave their statement unreset, and SQLite refuses to bind to one that is still
  // running. A reset keeps the old values, so they are cleared separately and an unbound parameter
  // reads as NULL.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return stmt;
}

// Binds at a 1-based position. The length counts UTF-8 bytes, not characters, and SQLITE_TRANSIENT
// makes SQLite copy them, since the local string is gone when this returns. Empty text is bound as
// empty text, not as NULL.
int Jx_CacheDB::Bind(sqlite3_stmt* stmt, int index, const Jx_XString& text) {
  const std::string utf8 = text.ToUtf8();
  return sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Steps a statement to its end, skipping any rows, and folds the outcome into 0 or -1. The reset
// releases the statement's locks and leaves a failed step's error on the connection, where callers
// can still fetch it.
int Jx_CacheDB::RunToEnd(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE ? 0 : -1;
}

// Reads the session through the role statement, so in temp mode it gives the temporary copy's
// values, unlike GetSessionInfo2. Returns 0, 1 when the table is empty, or -1; both outputs are
// set only with 0.
int Jx_CacheDB::GetSessionInfo(int& session, int& version) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_SESSION_READ);
  if (!stmt) return -1;
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    Jx_LogManager::LogMessage(50000, kCategory, u"(GetSessionInfo) Failed to query the session-table");
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? 1 : -1;
  }
  session = sqlite3_column_int(stmt, 0);
  version = sqlite3_column_int(stmt, 1);
  sqlite3_reset(stmt);
  return 0;
}

// The update has no WHERE, so it also succeeds when the table has no row to change. In temp mode
// the file learns the new number at the next write-back.
int Jx_CacheDB::StoreBaseSession(int session) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_SESSION_STORE);
  if (!stmt) return -1;
  sqlite3_bind_int(stmt, 1, session);
  if (RunToEnd(stmt) == 0) return 0;
  Jx_LogManager::LogMessage(50000, kCategory, u"(IncrementGetBaseSession) sqlite3_step error(%s)",
                            GetErrorText().GetData());
  return -1;
}

// Transactions do not nest: with one already open, SQLite refuses the BEGIN and its code is
// returned.
int Jx_CacheDB::BeginTran() {
  Jx_PortFileLockHolder hold(m_Lock);
  if (!m_pDB) return -1;
  return Begin(u"(BeginTran) Failed to BeginTR : return(%d), error(%s)");
}

// Takes no lock itself, because both callers hold it. The failure text must take a %d and then a
// %s, for the code and the error text. The flag is set only after success, so Commit and CloseDB
// never end a transaction that did not start.
int Jx_CacheDB::Begin(const char16_t* failure) {
  const int rc = Exec("BEGIN TRANSACTION");
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(40000, kCategory, failure, rc, GetErrorText().GetData());
    return rc;
  }
  m_nInTransaction = 1;
  return 0;
}

int Jx_CacheDB::Commit() {
  Jx_PortFileLockHolder hold(m_Lock);
  // Without a transaction from Begin there is nothing to do, and that counts as success.
  if (!m_pDB || !m_nInTransaction) return 0;
  const int rc = Exec("END TRANSACTION");
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(30000, kCategory, u"(Commit) Failed to Commit :  return(%d), error(%s)", rc,
                              GetErrorText().GetData());
    // A commit that cannot finish (another process holds the file too
    // long) is given up, so that the next transaction can begin.
    Exec("ROLLBACK");
  }
  m_nInTransaction = 0;
  return rc;
}

// Ends the current transaction, if there is one, and starts the next under a single hold of the
// lock.
int Jx_CacheDB::CommitAndBeginTr() {
  Jx_PortFileLockHolder hold(m_Lock);
  if (!m_pDB) return -1;
  if (m_nInTransaction) {
    const int rc = Exec("END TRANSACTION");
    if (rc != SQLITE_OK) {
      Jx_LogManager::LogMessage(40000, kCategory, u"(CommitAndBeginTr) Failed to EndTR : return(%d), error(%s)", rc,
                                GetErrorText().GetData());
      // Unlike Commit, this does not roll back: the transaction stays open with its flag set, so
      // its changes are kept and the commit can be tried again.
      return rc;
    }
    m_nInTransaction = 0;
  }
  return Begin(u"(CommitAndBeginTr) Failed to BeginTR : return(%d), error(%s)");
}

// Copies the temporary tables back into the file as one transaction. Confirm and module rows are
// offered in full and duplicates ignored, the session values are overwritten, and only cache rows
// newer than the mark are copied. It must not run inside a transaction of BeginTran, where its own
// BEGIN would fail. Outside temp mode it does nothing and returns 0.
int Jx_CacheDB::UpdateTemporaryDataToSrcDB() {
  Jx_PortFileLockHolder hold(m_Lock);
  if (!m_nTempMode || !m_pDB) return 0;
  int rc = Exec("BEGIN TRANSACTION");
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(30000, kCategory,
                              u"(UpdateTemporaryDataToSrcDB) Failed to BeginTR : return(%d), error(%s)", rc,
                              GetErrorText().GetData());
    return rc;
  }
  // Marked before the copy: rows written from this second on are offered
  // again next time, so a row stored in the same second as this write-back
  // is never left behind (a repeat copy changes nothing).
  const Jx_XString nextMark = LocalTimeText(-1);
  struct Step {
    const char* sql;
    const char* name;  // null: not logged
  };
  static const Step kSteps[] = {
      {"Insert into tbl_LocalConfirm (userid, path) SELECT userid, path FROM tbl_LocalConfirm_temp",
       "QUERY_INSERT_TBL_LOCALCONFIRM_SELECT"},
      {"Insert into tbl_RemoteConfirm (userid, domain, port) SELECT userid, domain, port FROM tbl_RemoteConfirm_temp",
       "QUERY_INSERT_TBL_REMOTECONFIRM_SELECT"},
      {"INSERT INTO tbl_privatecertconfirm2 (userid, domain, port, sha1) SELECT userid, domain, port, sha1 FROM "
       "tbl_privatecertconfirm2_temp",
       "QUERY_INSERT_TBL_PRIVATECERTCONFIRM_SELECT"},
      {"Insert into tbl_ObjectConfirm (userid, object) SELECT userid, object FROM tbl_ObjectConfirm_temp",
       "QUERY_INSERT_TBL_OBJECTCONFIRM_SELECT"},
      {"Insert into tbl_loadmodule (modulekey) SELECT modulekey FROM tbl_loadmodule_temp", nullptr},
      {"Update tbl_Session SET BaseSession = (SELECT BaseSession FROM tbl_Session_temp)",
       "QUERU_UPDATE_TBL_SESSION_SELECT_SESSION"},
      {"Update tbl_Session SET BaseVersion = (SELECT BaseVersion FROM tbl_Session_temp)",
       "QUERY_UPDATE_TBL_SESSION_SELECT_VERSION"},
      {"Insert or replace into tbl_Cache (Id, SessionValue, Version, Etag, CacheDate, CacheLevel, ContentLen, "
       "Contentpath, timeEnter) SELECT Id, SessionValue, Version, Etag, CacheDate, CacheLevel, ContentLen, "
       "Contentpath, timeEnter FROM tbl_Cache_temp where  timeEnter>?",
       "QUERY_INSERT_TBL_CACHE_END"},
  };
  for (const Step& step : kSteps) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(m_pDB, step.sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
      // Only the cache step has a parameter, and counting them picks it out without a flag in the
      // table.
      if (sqlite3_bind_parameter_count(stmt) == 1) Bind(stmt, 1, m_strWriteBackMark);
      // RunToEnd reports just -1, so the actual code is fetched from the connection.
      rc = RunToEnd(stmt) == 0 ? SQLITE_OK : sqlite3_errcode(m_pDB);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
      if (step.name)
        Jx_LogManager::LogMessage(30000, kCategory,
                                  u"(UpdateTemporaryDataToSrcDB) Failed to BeginTR(%s) : return(%d), error(%s)",
                                  FromUtf8(step.name).GetData(), 0, GetErrorText().GetData());
      Exec("ROLLBACK");  // nothing half-copied stays; the mark stays too
      return rc;
    }
  }
  rc = Exec("END TRANSACTION");
  if (rc != SQLITE_OK) {
    Jx_LogManager::LogMessage(30000, kCategory,
                              u"(UpdateTemporaryDataToSrcDB) Failed to EndTR : return(%d), error(%s)", rc,
                              GetErrorText().GetData());
    // A failed commit can leave the transaction open, which would make the next BEGIN fail.
    Exec("ROLLBACK");
    return rc;
  }
  // The mark moves only after the commit, so a failed write-back offers the same rows again. If
  // the copy starts at second 20, the mark becomes 19, and a row stored later in second 20 goes
  // along next time.
  m_strWriteBackMark = nextMark;
  return 0;
}

// Returns 0 with the row filled, 1 when the key is unknown, or -1 on failure; the row is untouched
// unless 0 is returned. The column numbers follow the ROLE_READ select, which leaves out id, so 0
// is sessionvalue.
int Jx_CacheDB::ReadEntry(const Jx_XString& key, JX_CACHE_ROW& row) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_READ);
  if (!stmt) return -1;
  Bind(stmt, 1, key);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return 1;
  if (rc != SQLITE_ROW) return -1;
  row.nSession = sqlite3_column_int(stmt, 0);
  row.strVersion = ColumnText(stmt, 1);
  row.strETag = ColumnText(stmt, 2);
  row.strCacheDate = ColumnText(stmt, 3);
  row.nCacheLevel = sqlite3_column_int(stmt, 4);
  row.nContentLen = sqlite3_column_int(stmt, 5);
  row.strContentPath = ColumnText(stmt, 6);
  row.strTimeEnter = ColumnText(stmt, 7);
  // The statement still stands on its row here. Without the reset it would stay active and keep
  // its read lock on the database.
  sqlite3_reset(stmt);
  return 0;
}

// Adds the entry's content file name to names without emptying the array first. Since id is the
// primary key there is at most one row. An entry without content gives 0 with nothing added, an
// unknown key gives 1.
int Jx_CacheDB::ReadContentNames(const Jx_XString& key, Jx_XStrArray& names) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_CONTENT_READ);
  if (!stmt) return -1;
  Bind(stmt, 1, key);
  int rows = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
    Jx_XString name = ColumnText(stmt, 1);
    if (!name.IsEmpty()) names.Add(name);
  }
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) return -1;
  return rows ? 0 : 1;
}

// Serves both the insert and the update, whose parameters differ only in where the key stands.
// With keyIndex 1 the fields take 2 to 9; with keyIndex 9 they take 1 to 8, session first and the
// entry time last. A change to either statement in kRoleSql must keep that order.
int Jx_CacheDB::WriteEntry(Role role, int keyIndex, const Jx_XString& key, int session, const Jx_XString& version,
                           const Jx_XString& etag, const Jx_XString& cacheDate, int level, int length,
                           const Jx_XString& name) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(role);
  if (!stmt) return -1;
  Bind(stmt, keyIndex, key);
  int index = keyIndex == 1 ? 2 : 1;  // the entry's fields follow the key, or come before it
  sqlite3_bind_int(stmt, index++, session);
  Bind(stmt, index++, version);
  Bind(stmt, index++, etag);
  Bind(stmt, index++, cacheDate);
  sqlite3_bind_int(stmt, index++, level);
  sqlite3_bind_int(stmt, index++, length);
  Bind(stmt, index++, name);
  // The entry time is the moment of writing, which puts the row past the write-back mark in temp
  // mode.
  Bind(stmt, index, LocalTimeText());
  return RunToEnd(stmt);
}

// Fails with -1 when the key exists, because the primary key of the cache table has no conflict
// clause.
int Jx_CacheDB::InsertEntry(const Jx_XString& key, int session, const Jx_XString& version, const Jx_XString& etag,
                            const Jx_XString& cacheDate, int level, int length, const Jx_XString& name) {
  return WriteEntry(ROLE_ADD, 1, key, session, version, etag, cacheDate, level, length, name);
}

// An update that matches no row is still a success for SQLite, so 0 does not prove that the key
// was there.
int Jx_CacheDB::ReplaceEntry(const Jx_XString& key, int session, const Jx_XString& version, const Jx_XString& etag,
                             const Jx_XString& cacheDate, int level, int length, const Jx_XString& name) {
  return WriteEntry(ROLE_REPLACE, 9, key, session, version, etag, cacheDate, level, length, name);
}

int Jx_CacheDB::ChangeLevel(const Jx_XString& key, int session, int level) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_LEVEL);
  if (!stmt) return -1;
  sqlite3_bind_int(stmt, 1, session);
  sqlite3_bind_int(stmt, 2, level);
  // A new entry time, so that the write-back takes the changed level along; the content columns
  // stay as they are.
  Bind(stmt, 3, LocalTimeText());
  Bind(stmt, 4, key);
  return RunToEnd(stmt);
}

// Changes the session number alone and leaves the entry time as it was. An unknown key changes
// nothing and gives 0.
int Jx_CacheDB::ConfirmSession(const Jx_XString& key, int session) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_CONFIRM);
  if (!stmt) return -1;
  sqlite3_bind_int(stmt, 1, session);
  Bind(stmt, 2, key);
  if (RunToEnd(stmt) == 0) return 0;
  Jx_LogManager::LogMessage(50000, kCategory, u"(UpdateCacheSession) sqlite3_step error(%s)",
                            GetErrorText().GetData());
  return -1;
}

// Keeps the row with its version and etag but sets the length to 0 and the path and entry time to
// empty text. ReadContentNames then returns 0 for the key and adds no name.
int Jx_CacheDB::ClearContent(const Jx_XString& key) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_CONTENT_CLEAR);
  if (!stmt) return -1;
  sqlite3_bind_int(stmt, 1, 0);
  Bind(stmt, 2, Jx_XString());
  Bind(stmt, 3, Jx_XString());
  Bind(stmt, 4, key);
  return RunToEnd(stmt);
}

int Jx_CacheDB::DeleteEntry(const Jx_XString& key) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_DELETE);
  if (!stmt) return -1;
  Bind(stmt, 1, key);
  if (RunToEnd(stmt) != 0) return -1;
  // In temp mode the role statement has removed only the temporary row. The write-back inserts and
  // replaces but does not delete, so the file's row has to be removed here, with a separate
  // statement that names the real table.
  if (!m_nTempMode) return 0;
  sqlite3_stmt* own = nullptr;
  int rc = sqlite3_prepare_v2(m_pDB, "DELETE FROM tbl_cache WHERE id=?", -1, &own, nullptr);
  if (rc == SQLITE_OK) {
    Bind(own, 1, key);
    rc = RunToEnd(own) == 0 ? SQLITE_OK : SQLITE_ERROR;
  }
  sqlite3_finalize(own);
  return rc == SQLITE_OK ? 0 : -1;
}

// Binds the texts in order and slips the port in after the second one. For a certificate that
// gives user 1, domain 2, port 3 and sha1 4, matching the table's columns. A null port leaves it
// out. A row that is already there gives 0, as the tables ignore conflicts.
int Jx_CacheDB::AddTrust(Role role, const char16_t* name, const Jx_XString* texts, int textCount, const int* port) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(role);
  int rc = -1;
  if (stmt) {
    int index = 1;
    for (int i = 0; i < textCount; ++i) {
      Bind(stmt, index++, texts[i]);
      if (port && i == 1) sqlite3_bind_int(stmt, index++, *port);  // the port follows the domain
    }
    rc = RunToEnd(stmt);
  }
  if (rc != 0)
    Jx_LogManager::LogMessage(50000, kCategory, u"(%s) Failed to add %s(%s)", name,
                              name + 3,  // "AddTrustPath" -> "TrustPath"
                              GetErrorText().GetData());
  return rc;
}

int Jx_CacheDB::AddTrustPath(const Jx_XString& user, const Jx_XString& path) {
  const Jx_XString texts[] = {user, path};
  return AddTrust(ROLE_LOCAL_ADD, u"AddTrustPath", texts, 2, nullptr);
}

int Jx_CacheDB::AddTrustDomain(const Jx_XString& user, const Jx_XString& domain, int port) {
  const Jx_XString texts[] = {user, domain};
  return AddTrust(ROLE_REMOTE_ADD, u"AddTrustDomain", texts, 2, &port);
}

int Jx_CacheDB::AddTrustObject(const Jx_XString& user, const Jx_XString& object) {
  const Jx_XString texts[] = {user, object};
  return AddTrust(ROLE_OBJECT_ADD, u"AddTrustObject", texts, 2, nullptr);
}

int Jx_CacheDB::AddTrustPrivateCert(const Jx_XString& user, const Jx_XString& domain, int port,
                                    const Jx_XString& sha1) {
  const Jx_XString texts[] = {user, domain, sha1};
  return AddTrust(ROLE_CERT_ADD, u"AddTrustPrivateCert", texts, 3, &port);
}

// Runs a select for one user and passes each row to take, which must only read columns, since it
// works on the shared statement under the lock. Returns 0 with rows, 1 without, or -1. A step that
// fails midway also gives -1, though take has already seen the earlier rows.
template <class Take>
int Jx_CacheDB::ReadUserRows(Role role, const Jx_XString& user, const char16_t* failure, Take take) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(role);
  int rc = -1;
  if (stmt) {
    Bind(stmt, 1, user);
    int rows = 0;
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
      take(stmt);
      ++rows;
    }
    sqlite3_reset(stmt);
    rc = step != SQLITE_DONE ? -1 : rows ? 0 : 1;  // a failing step ends the loop
  }
  if (rc < 0) Jx_LogManager::LogMessage(50000, kCategory, failure, GetErrorText().GetData());
  return rc;
}

int Jx_CacheDB::GetTrustPath(const Jx_XString& user, Jx_XStrArray& paths) {
  return ReadUserRows(ROLE_LOCAL_GET, user, u"(GetTrustPath) Failed to query the trustPath-table(%s)",
                      [&](sqlite3_stmt* s) { paths.Add(ColumnText(s, 0)); });
}

// The two arrays grow together, so domains and ports belong to each other by index, provided that
// they come in with equal lengths.
int Jx_CacheDB::GetTrustDomain(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports) {
  return ReadUserRows(ROLE_REMOTE_GET, user, u"(GetTrustDomain) Failed to query the trustdomain-table(%s)",
                      [&](sqlite3_stmt* s) {
                        domains.Add(ColumnText(s, 0));
                        ports.Add(sqlite3_column_int(s, 1));
                      });
}

int Jx_CacheDB::GetTrustObject(const Jx_XString& user, Jx_XStrArray& objects) {
  return ReadUserRows(ROLE_OBJECT_GET, user, u"(GetTrustObject) Failed to query the trustObject-table(%s)",
                      [&](sqlite3_stmt* s) { objects.Add(ColumnText(s, 0)); });
}

// Each row adds one element to all three arrays, so that equal indexes describe one certificate.
int Jx_CacheDB::GetTrustPrivateCert(const Jx_XString& user, Jx_XStrArray& domains, Jx_ArrayT<int>& ports,
                                    Jx_XStrArray& sha1s) {
  return ReadUserRows(ROLE_CERT_GET, user, u"(GetTrustPrivateCert) Failed to query the trustPrivateCert-table(%s)",
                      [&](sqlite3_stmt* s) {
                        domains.Add(ColumnText(s, 0));
                        ports.Add(sqlite3_column_int(s, 1));
                        sha1s.Add(ColumnText(s, 2));
                      });
}

// Storing a hash that is already there succeeds without adding a row.
int Jx_CacheDB::AddLoadModuleHash(const Jx_XString& hash) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_MODULE_ADD);
  if (!stmt) return -1;
  Bind(stmt, 1, hash);
  return RunToEnd(stmt);
}

// Returns 1 only for a stored hash. A missing statement or a failed query gives 0, just as an
// unknown hash does, so callers cannot tell them apart.
int Jx_CacheDB::GetLoadModuleHash(const Jx_XString& hash) {
  Jx_PortFileLockHolder hold(m_Lock);
  sqlite3_stmt* stmt = Use(ROLE_MODULE_GET);
  if (!stmt) return 0;
  Bind(stmt, 1, hash);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_ROW ? 1 : 0;
}

// Only the low byte counts, so extended codes are recognised too: SQLITE_CORRUPT_VTAB is 267,
// which is 256 + 11, and 11 is SQLITE_CORRUPT.
bool Jx_CacheDB::IsNotADatabaseCode(int rc) { return IsNotADatabase(rc); }
