// The script-visible local database: a connection to one SQLite file, the
// statements that run on it and the row cursor their queries use.
//
// Paths from script are resolved like virtual file paths (aliases, relative
// paths under the documents folder, canonical form); the one canonical path
// is what the access check decides on, where missing folders are made and
// what SQLite opens. A file outside the documents folder needs the
// application's non-private file access and a trusted folder or the user's
// answer (message 2050; the open then waits for its reply command).
//
// Values from script reach SQLite only as bound parameters; the transaction
// words and the journal pragma are fixed texts.
//
// Threads: every operation runs under the object's operation lock (the
// commands take it); a statement also takes its connection's lock while it
// uses the connection's database. A statement's parameter sets have a plain
// lock of their own, the innermost: filling them (one call per parameter
// from script) takes only that, and a query or update holds it for its run.
#ifndef JX_SQLCONNECTION_H
#define JX_SQLCONNECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "basic/jx_buffer.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "devices/jx_deviceserviceobject.h"
#include "devices/jx_sqlparameters.h"
#include "window/jx_windowmessagelinks.h"

struct sqlite3;
struct sqlite3_stmt;

// Error codes.
enum : int {
  JX_SQL_EPERM = 1102,
  JX_SQL_EBUSYTIMEOUT = 1201,
  JX_SQL_EBEGIN = 1202,
  JX_SQL_ECOMMIT = 1204,
  JX_SQL_EISCONNECTED = 1205,
  JX_SQL_EOPEN = 1206,
  JX_SQL_EROLLBACK = 1207,
  JX_SQL_EQUERY = 1210,
  JX_SQL_EUPDATE = 1211,
  JX_SQL_ECLOSE = 1212,
};

// Success reasons.
enum : int {
  JX_SQLR_BEGIN = 1, JX_SQLR_CLOSE, JX_SQLR_COMMIT, JX_SQLR_ISCONNECTED, JX_SQLR_OPEN, JX_SQLR_ROLLBACK,
  JX_SQLR_QUERY, JX_SQLR_UPDATE, JX_SQLR_STMTCLOSE,
};

// Result of an open that waits for the user.
enum : int { JX_SQL_PENDING = 2 };

// A failure result: the error members.
class Jx_SQLErrorEventInfo : public Jx_DeveiceAPIEventInfo {
 public:
  int m_nErrorCode = 0;
  Jx_XString m_strErrorMsg;
  int m_nDBErrorCode = 0;
  Jx_XString m_strDBErrorMsg;
  int m_nDBExtendedCode = 0;
  int m_nSystemError = 0;
};

// The error members shared by connections and statements. Beside SQLite's
// code and message of a failure they keep its extended code and, for the
// failures SQLite has one for (it could not open or read or write a file),
// the system's error number, which tell a full disk from a read-only
// folder: SQLite may report either as a plain I/O error.
class Jx_SQLErrorState {
 public:
  int get_errorcode() const { return m_nErrorCode; }
  Jx_XString get_errormsg() const { return m_strErrorMsg; }
  int get_dberrorcode() const { return m_nDBErrorCode; }
  Jx_XString get_dberrormsg() const { return m_strDBErrorMsg; }
  int get_dbextendedcode() const { return m_nDBExtendedCode; }
  int get_systemerror() const { return m_nSystemError; }
  Jx_SQLErrorEventInfo* NewErrorRecord(Jx_Object* target, int kind) const;

 protected:
  void Preset(int code);
  void ClearCodes() { m_nErrorCode = m_nDBErrorCode = m_nDBExtendedCode = m_nSystemError = 0; }
  void ClearAll() {
    ClearCodes();
    m_strErrorMsg = u"";
    m_strDBErrorMsg = u"";
  }
  // With a non-zero code: that code (also as the extended one) and text,
  // and `systemError`; else, with a database, its current codes, message
  // and system error; else the previous ones stay.
  void RecordDBFailure(sqlite3* db, int code = 0, const char* message = nullptr, int systemError = 0);
  int CallResult(Jx_DeviceServiceObject* self, Jx_DeveiceAPIEventInfo* record);

  int m_nErrorCode = 0;
  Jx_XString m_strErrorMsg = Jx_XString(u"");
  int m_nDBErrorCode = 0;
  Jx_XString m_strDBErrorMsg = Jx_XString(u"");
  int m_nDBExtendedCode = 0;
  int m_nSystemError = 0;
};

class Jx_SQLConnection : public Jx_DeviceServiceObject, public Jx_SQLErrorState {
 public:
  Jx_SQLConnection() = default;
  ~Jx_SQLConnection() override;
  void OnDestroy() override;

  int set_datasource(const Jx_XString& path) {
    m_strDataSource = path;
    return 0;
  }
  const Jx_XString& get_datasource() const { return m_strDataSource; }
  int set_openflag(int create);
  int get_openflag() const { return m_nOpenMode; }
  int set_preconnect(int on) {
    m_nPreconnect = on;
    return 0;
  }
  // 0, or -1 when SQLite refuses the value on the open database.
  int set_busytimeout(int ms);
  int get_busytimeout() const { return m_nBusyTimeout; }

  // 0 finished (ok tells), JX_SQL_PENDING waiting for the user.
  int method_open(const Jx_XString& datasource, int create, int& ok);
  // Opens the canonical path `full` (checked already): folders made, the
  // file opened, the busy time-out and the journal mode set. 0.
  int Open(const Jx_XString& full, int& ok);
  int method_begin(int& ok);
  int method_commit(int& ok);
  int method_rollback(int& ok);
  int method_isConnected(int& ok);
  int method_close();
  // Rolls back what is open and closes; the rollback's result, 0 when
  // nothing was open.
  int CloseSqlite3();
  // SQLite's result of a fixed SQL text, or -1 when closed.
  int ExecSqlite3(const char* sql);
  sqlite3* GetRealDB() const { return m_pDB; }
  int IsConnected() const { return m_pDB ? 1 : 0; }

  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override;

 protected:
  // A statement still prepared on the database delays the close to its
  // own end, which comes in the same round; the last close folds the
  // write-ahead log back into the file.
  void CloseForEnd() override {
    Jx_AutoLock lock(OperationLock());
    CloseSqlite3();
  }

 private:
  int Transaction(const char* sql, int code, int& ok);
  // Alias resolution, documents folder, "file://" prefix, canonical form.
  int ResolvePath(const Jx_XString& datasource, Jx_XString& full) const;

  sqlite3* m_pDB = nullptr;
  Jx_XString m_strDataSource;
  int m_nBusyTimeout = 60000;
  int m_nPreconnect = 0;
  int m_nOpenMode = 6;
};

class Jx_SQLStatement : public Jx_DeviceServiceObject, public Jx_SQLErrorState {
 public:
  Jx_SQLStatement() = default;
  ~Jx_SQLStatement() override;
  void OnDestroy() override;

  int set_query(const Jx_XString& sql) {
    m_strQuery = sql;
    return 0;
  }
  int set_sqlconnection(Jx_SQLConnection* connection);
  Jx_SQLConnection* get_sqlconnection() const { return m_pConnection.Get(); }
  int AddSQLParameters();
  int InitSQLParameters();
  // Appends a parameter to set `index`; -1 (nothing added) when no such set.
  // A value without a block binds NULL.
  int set_parameter(const Jx_XString& name, const Jx_XString& type, const Jx_XString& value, int index);
  // The same from plain characters; `value` null binds NULL.
  int set_parameter(std::u16string_view name, std::u16string_view type, const char16_t* value, size_t length,
                    int index);
  // The same with a value in Latin-1 (one byte a character), and a name
  // and type that the caller keeps for many calls.
  int set_parameter_latin1(Jx_SQLParameterSets::Name& name, Jx_SQLParameterSets::ValueType type, const char* value,
                           size_t length, int index);
  int set_parameter(Jx_SQLParameterSets::Name& name, Jx_SQLParameterSets::ValueType type, const char16_t* value,
                    size_t length, int index);
  int GetParameterSetCount() const {
    Jx_LightLock lock(m_ParamsLock);
    return m_Params.Count();
  }

  // The query result as UTF-8 JSON (empty when the query failed).
  Jx_Buffer method_executeQuery(int& ok);
  // 0, or -1 for an empty text or a failed run.
  int method_executeUpdate(int64_t& changes, int& ok);
  int method_close(int& ok);

  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override;

 protected:
  void CloseForEnd() override {
    Jx_AutoLock lock(OperationLock());
    Finalize();
  }

 private:
  // The parameter-name number of each SQL parameter (index 0 for position
  // 1); -1 for one that no parameter can match. Found once per request.
  struct Names {
    std::vector<int> numbers;
    bool distinct = true;  // each position a name of its own
  };
  Names ResolveNames() const JX_REQUIRES(m_ParamsLock);
  void BindSet(size_t index, const Names& names) JX_REQUIRES(m_ParamsLock);
  void Finalize();
  // Prepares the query text on `db`; false when it does not prepare.
  bool Prepare(sqlite3* db);
  sqlite3* DB() const { return m_pConnection ? m_pConnection->GetRealDB() : nullptr; }

  sqlite3_stmt* m_pStmt = nullptr;
  Jx_XString m_strQuery;
  Jx_ObjectPtrT<Jx_SQLConnection> m_pConnection;
  mutable Jx_LightMutex m_ParamsLock;
  Jx_SQLParameterSets m_Params JX_GUARDED_BY(m_ParamsLock);
};

// The row cursor of a query.
class Jx_SQLResultSet {
 public:
  explicit Jx_SQLResultSet(sqlite3_stmt* stmt);
  int get_columncount() const { return m_nColumns; }
  const std::vector<std::string>& get_columnnames() const { return m_Names; }
  // The type code of a column in the current row: 2 integer, 3 real, 1 text
  // or NULL, 8 blob. 0 when the index is out of range.
  int GetResultSetColumnType(int index, int& type) const;
  // Appends the JSON text of a column's value. 0 when out of range.
  int AppendColumnJson(int index, std::string& out) const;
  // Steps; hasRow 1 on a row. The step's result.
  int method_next(int& hasRow);
  int get_errorcode() const { return m_nErrorCode; }

 private:
  sqlite3_stmt* m_pStmt;
  int m_nColumns = 0;
  std::vector<std::string> m_Names;
  int m_nErrorCode = 0;
};

// Appends `utf8` as a JSON string; `entities` also replaces the quote,
// apostrophe, CR, LF, tab and backslash by the character entities that the
// framework decodes. Invalid UTF-8 becomes U+FFFD.
void JxAppendSqlJsonString(std::string& out, std::string_view utf8, bool entities);

#endif  // JX_SQLCONNECTION_H
