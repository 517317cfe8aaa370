/*
 * Opens, configures and closes one SQLite database for script, runs its transactions and hands
 * results to the script callback. An open goes through path resolution, the access check and, for
 * an untrusted folder, a question to the user; Open does the rest, at once or later from the reply
 * command. Operations preset their failure code, try, then record SQLite's details or clear the
 * codes. m_pDB is non-null just while a database is open, and apart from OnDestroy nothing here
 * takes the operation lock, so the commands must hold it.
 */
#include "devices/jx_sqlconnection.h"

#include <sqlite3.h>

#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "devices/jx_deviceapicommand.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

const char16_t* ErrorText(int code) {
  switch (code) {
    case JX_SQL_EBUSYTIMEOUT: return u"LiteDBConnection busytimeout Fail";
    case JX_SQL_EBEGIN: return u"LiteDBConnection begin Fail";
    case JX_SQL_ECOMMIT: return u"LiteDBConnection commit Fail";
    case JX_SQL_EISCONNECTED: return u"LiteDBConnection isConnected Fail";
    case JX_SQL_EOPEN: return u"LiteDBConnection open Fail";
    case JX_SQL_EROLLBACK: return u"LiteDBConnection rollback Fail";
    case JX_SQL_EQUERY: return u"LiteDBStatement executeQuery Fail";
    case JX_SQL_EUPDATE: return u"LiteDBStatement executeUpdate Fail";
    case JX_SQL_ECLOSE: return u"LiteDBStatement close Fail";
    default: return u"";
  }
}

v8::Local<v8::Value> TextValue(v8::Isolate* isolate, const Jx_XString& text) {
  v8::Local<v8::Value> v = text.ToV8String(isolate);
  // An empty handle must not reach V8 as an argument, so a failed conversion becomes undefined.
  return v.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate)) : v;
}

}  // namespace

// ---------------------------------------------------------------- error state

void Jx_SQLErrorState::Preset(int code) {
  // Set before the work starts, so an early return already carries the operation's code.
  // ClearCodes later zeroes the numbers and leaves the texts, which makes a zero code the sign of
  // success.
  m_nErrorCode = code;
  m_strErrorMsg = ErrorText(code);
}

void Jx_SQLErrorState::RecordDBFailure(sqlite3* db, int code, const char* message, int systemError) {
  if (code != 0) {
    // The low byte of an extended SQLite code is its primary code: 778 (SQLITE_IOERR_WRITE) gives
    // 10 (SQLITE_IOERR).
    m_nDBErrorCode = code & 0xff;
    m_nDBExtendedCode = code;
    m_strDBErrorMsg = Jx_XString::FromUtf8(message ? message : "");
    m_nSystemError = systemError;
  } else if (db) {
    // These describe the latest call on the handle, so a failure has to be recorded before another
    // SQLite call or the close.
    m_nDBErrorCode = sqlite3_errcode(db);
    m_nDBExtendedCode = sqlite3_extended_errcode(db);
    m_strDBErrorMsg = Jx_XString::FromUtf8(sqlite3_errmsg(db));
    // SQLite keeps the number of the last failing file operation only, and
    // keeps it past later failures of other kinds.
    const int primary = m_nDBExtendedCode & 0xff;
    m_nSystemError = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ? sqlite3_system_errno(db) : 0;
  }
}

Jx_SQLErrorEventInfo* Jx_SQLErrorState::NewErrorRecord(Jx_Object* target, int kind) const {
  auto* record = new Jx_SQLErrorEventInfo;
  record->m_pTarget = target;
  record->m_nKind = kind;
  record->m_nStatus = 2;
  record->m_nErrorCode = m_nErrorCode;
  record->m_strErrorMsg = m_strErrorMsg;
  record->m_nDBErrorCode = m_nDBErrorCode;
  record->m_strDBErrorMsg = m_strDBErrorMsg;
  record->m_nDBExtendedCode = m_nDBExtendedCode;
  record->m_nSystemError = m_nSystemError;
  return record;
}

int Jx_SQLErrorState::CallResult(Jx_DeviceServiceObject* self, Jx_DeveiceAPIEventInfo* record) {
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate || !record) return 0;
  v8::HandleScope scope(isolate);
  // Script gets two arguments on success, reason and text, and six on failure. A record whose
  // class does not fit its status is dropped with 0.
  if (record->m_nStatus == 1) {
    auto* info = dynamic_cast<Jx_TextEventInfo*>(record);
    if (!info) return 0;
    v8::Local<v8::Value> argv[2] = {
        v8::Number::New(isolate, info->m_nCode),
        info->m_bHasText ? TextValue(isolate, info->m_strText) : v8::Local<v8::Value>(v8::Undefined(isolate))};
    return self->CallCallback(true, 2, argv);
  }
  auto* failure = dynamic_cast<Jx_SQLErrorEventInfo*>(record);
  if (!failure) return 0;
  v8::Local<v8::Value> argv[6] = {
      v8::Number::New(isolate, failure->m_nErrorCode),     TextValue(isolate, failure->m_strErrorMsg),
      v8::Number::New(isolate, failure->m_nDBErrorCode),   TextValue(isolate, failure->m_strDBErrorMsg),
      v8::Number::New(isolate, failure->m_nDBExtendedCode), v8::Number::New(isolate, failure->m_nSystemError)};
  return self->CallCallback(false, 6, argv);
}

// ---------------------------------------------------------------- connection

Jx_SQLConnection::~Jx_SQLConnection() { CloseSqlite3(); }

void Jx_SQLConnection::OnDestroy() {
  Jx_AutoLock lock(OperationLock());
  CloseSqlite3();
}

int Jx_SQLConnection::set_openflag(int create) {
  // Without the create flag SQLite refuses a missing file instead of making it. With it the value
  // is 2 | 4 = 6, the member's default.
  m_nOpenMode = create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READWRITE;
  return 0;
}

int Jx_SQLConnection::set_busytimeout(int ms) {
  Preset(JX_SQL_EBUSYTIMEOUT);
  m_nBusyTimeout = ms;
  // On a closed connection the value is only stored; Open applies it to the new handle.
  if (m_pDB && sqlite3_busy_timeout(m_pDB, ms) != SQLITE_OK) {
    RecordDBFailure(m_pDB);
    return -1;
  }
  ClearCodes();
  return 0;
}

int Jx_SQLConnection::ResolvePath(const Jx_XString& datasource, Jx_XString& full) const {
  Jx_PlatformGlobal* platform = GetPlatformGlobal();
  Jx_XString converted;
  Jx_SystemUtil::ConvertRealPath(datasource, Jx_XString(), converted,
                                 platform ? platform->m_strAppKey : Jx_XString());
  if (converted.View().substr(0, 7) == u"file://") converted = converted.GetMid(7);
  // A zero character would cut the path short at the system call.
  if (converted.IsEmpty() || converted.View().find(u'\0') != std::u16string_view::npos) return -1;
  const Jx_XString made = Jx_SystemUtil::MakeFileName(converted.GetData());
  if (made.IsEmpty()) return -1;
  return Jx_Path::GetCanonicalPath(made, full) == 0 && !full.IsEmpty() ? 0 : -1;
}

int Jx_SQLConnection::method_open(const Jx_XString& datasource, int create, int& ok) {
  ok = 0;
  Preset(JX_SQL_EOPEN);
  // An empty argument reuses the path from set_datasource or an earlier open.
  if (!datasource.IsEmpty()) m_strDataSource = datasource;
  set_openflag(create);
  Jx_XString full;
  if (ResolvePath(m_strDataSource, full) != 0) {
    // SQLite was not called, so its cannot-open code is supplied by hand. The return is still 0:
    // the open has finished, and ok says that it failed.
    RecordDBFailure(nullptr, SQLITE_CANTOPEN, "unable to open database file");
    return 0;
  }
  // One path is checked, made and opened. Nothing is made on disk before
  // access is granted.
  Jx_XString docs;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  // An unknown documents folder makes the path non-personal, which leads to the stricter check.
  const bool personal = !docs.IsEmpty() && Jx_Path::IsPathUnder(docs, full);
  if (!personal) {
    Jx_PlatformGlobal* platform = GetPlatformGlobal();
    if (!platform || !platform->CanAccessNonPrivate(0)) {
      m_nErrorCode = JX_SQL_EPERM;
      m_strErrorMsg = u"";
      return 0;
    }
    if (!platform->IsTrustPath(Jx_Path::GetPurePath(full))) {
      const int sync = get_async() == 1 ? 0 : 1;
      // Nobody to ask, or the question cannot be delivered: no.
      if (AskUser(JX_PGMSG_DB_CONFIRM, full, sync, 0, sync) != 0) {
        m_nErrorCode = JX_SQL_EPERM;
        m_strErrorMsg = u"";
        return 0;
      }
      // ok is still 0 here, so a caller has to test for this result before it takes ok as a
      // failure.
      return JX_SQL_PENDING;
    }
  }
  return Open(full, ok);
}

int Jx_SQLConnection::Open(const Jx_XString& full, int& ok) {
  ok = 0;
  Preset(JX_SQL_EOPEN);
  // A second open closes the database opened before, so no handle is lost.
  CloseSqlite3();
  const Jx_XString folder = Jx_Path::GetPurePath(full);
  if (folder.GetLength() > 1 && !Jx_Dir::IsExist(folder)) Jx_Dir::MakeDir(folder);
  const std::string path = Jx_Path::ToSystemPath(full);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, m_nOpenMode, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when the open fails, and it must be closed; its error
    // is read first because the close frees it. Without a handle only rc is left to describe the
    // failure.
    if (db) {
      RecordDBFailure(db);
      sqlite3_close(db);
    } else {
      RecordDBFailure(nullptr, rc, sqlite3_errstr(rc));
    }
    return 0;
  }
  m_pDB = db;
  if (sqlite3_busy_timeout(m_pDB, m_nBusyTimeout) != SQLITE_OK) {
    RecordDBFailure(m_pDB);
    CloseSqlite3();
    return 0;
  }
  ClearCodes();
  ok = 1;
  // Write-ahead logging from 3.7 on: readers do not block the writer. The
  // version is the one of the library actually linked.
  const int minor = (sqlite3_libversion_number() / 1000) % 1000;
  if (sqlite3_libversion_number() >= 4000000 || minor > 6) ExecSqlite3("PRAGMA journal_mode=WAL;");
  return 0;
}

int Jx_SQLConnection::ExecSqlite3(const char* sql) {
  if (!m_pDB) return -1;
  char* message = nullptr;
  const int rc = sqlite3_exec(m_pDB, sql, nullptr, nullptr, &message);
  // The text is not needed, as callers read it from the handle, but SQLite allocated it and it
  // must be freed; null is accepted.
  sqlite3_free(message);
  return rc;
}

int Jx_SQLConnection::CloseSqlite3() {
  if (!m_pDB) return 0;
  // Autocommit is off just while a transaction is open, and a rollback outside one would be an
  // error.
  const int rc = sqlite3_get_autocommit(m_pDB) ? SQLITE_OK : ExecSqlite3("ROLLBACK TRANSACTION");
  // Statements still prepared on the handle (a query interrupted by the
  // close) are finalized by the close that waits for them.
  sqlite3_close_v2(m_pDB);
  m_pDB = nullptr;
  return rc;
}

int Jx_SQLConnection::Transaction(const char* sql, int code, int& ok) {
  ok = 0;
  Preset(code);
  if (!m_pDB) {
    RecordDBFailure(nullptr);
    return 0;
  }
  if (ExecSqlite3(sql) != SQLITE_OK) {
    RecordDBFailure(m_pDB);
    return 0;
  }
  ClearCodes();
  ok = 1;
  return 0;
}

int Jx_SQLConnection::method_begin(int& ok) { return Transaction("BEGIN TRANSACTION", JX_SQL_EBEGIN, ok); }
// END TRANSACTION is SQLite's other name for COMMIT. When it fails as busy, the transaction stays
// open and the commit can be tried again.
int Jx_SQLConnection::method_commit(int& ok) { return Transaction("END TRANSACTION", JX_SQL_ECOMMIT, ok); }
int Jx_SQLConnection::method_rollback(int& ok) { return Transaction("ROLLBACK TRANSACTION", JX_SQL_EROLLBACK, ok); }

int Jx_SQLConnection::method_isConnected(int& ok) {
  Preset(JX_SQL_EISCONNECTED);
  // A closed connection is reported as a failure with JX_SQL_EISCONNECTED, not as a success with a
  // false value.
  ok = m_pDB ? 1 : 0;
  if (ok)
    ClearCodes();
  else
    RecordDBFailure(nullptr);
  return 0;
}

int Jx_SQLConnection::method_close() {
  CloseSqlite3();
  return 0;
}

int Jx_SQLConnection::OnDeviceResult(Jx_DeveiceAPIEventInfo* record) {
  // Statement results use the same record classes, so the kind tells them apart.
  return record && record->m_nKind == JX_DEVRESULT_SQLCONNECTION ? CallResult(this, record) : 0;
}
