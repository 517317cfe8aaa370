// Statements, parameter sets and the query's JSON text.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "basic/jx_base64.h"
#include "basic/jx_utf8.h"
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_sqlconnection.h"

namespace {

// NULL shares code 1 with text through the default branch, so a column whose first row holds NULL
// is reported like a text column.
int TypeCode(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return 2;
    case SQLITE_FLOAT: return 3;
    case SQLITE_BLOB: return 8;
    default: return 1;
  }
}

// The low byte of a result code is its primary code. Masking catches extended codes too:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

}  // namespace

void JxAppendSqlJsonString(std::string& out, std::string_view utf8, bool entities) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  // No increment here, because each branch advances by what it consumed: one byte, or a whole
  // UTF-8 sequence.
  for (size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    if (entities) {
      const char* entity = c == '"' ? "&quot;" : c == '\'' ? "&apos;" : c == '\r' ? "&#13;" : c == '\n' ? "&#10;"
                           : c == '\t' ? "&#9;" : c == '\\' ? "&#92;" : nullptr;
      if (entity) {
        out += entity;
        ++i;
        continue;
      }
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
      ++i;
    } else {
      uint32_t cp;
      const size_t n = JxDecodeUtf8Sequence(reinterpret_cast<const uint8_t*>(utf8.data()) + i, utf8.size() - i, &cp);
      if (n == 0) {
        // A byte that starts no valid sequence becomes U+FFFD, and only that byte is skipped, so
        // decoding picks up again at the next one.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(utf8.data() + i, n);
        i += n;
      }
    }
  }
  out += '"';
}

// ---------------------------------------------------------------- result set

Jx_SQLResultSet::Jx_SQLResultSet(sqlite3_stmt* stmt) : m_pStmt(stmt) {
  m_nColumns = stmt ? sqlite3_column_count(stmt) : 0;
  for (int i = 0; i < m_nColumns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    // A missing name is stored as an empty string, which keeps m_Names aligned with the column
    // indexes.
    m_Names.emplace_back(name ? name : "");
  }
}

// The type belongs to the value in the current row, not to the column's declaration, so a step
// must have given a row first. On a bad index `type` keeps the caller's value.
int Jx_SQLResultSet::GetResultSetColumnType(int index, int& type) const {
  if (!m_pStmt || index < 0 || index >= m_nColumns) return 0;
  type = TypeCode(sqlite3_column_type(m_pStmt, index));
  return 1;
}

int Jx_SQLResultSet::AppendColumnJson(int index, std::string& out) const {
  if (!m_pStmt || index < 0 || index >= m_nColumns) return 0;
  switch (sqlite3_column_type(m_pStmt, index)) {
    case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(m_pStmt, index)); break;
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(m_pStmt, index);
      if (!std::isfinite(v)) {
        out += "null";  // JSON has no infinity
        break;
      }
      char text[32];
      // to_chars writes the shortest text that reads back as the same double, at most 24
      // characters, and no terminator. A whole value such as 5.0 comes out as 5.
      const auto end = std::to_chars(text, text + sizeof text, v);
      out.append(text, end.ptr);
      break;
    }
    case SQLITE_TEXT: {
      // The count is in UTF-8 bytes without the terminator, so text with a NUL inside is carried
      // through to its end.
      const int n = sqlite3_column_bytes(m_pStmt, index);
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, index));
      JxAppendSqlJsonString(out, std::string_view(p ? p : "", p ? static_cast<size_t>(n) : 0), true);
      break;
    }
    case SQLITE_BLOB: {
      const int n = sqlite3_column_bytes(m_pStmt, index);
      const void* p = sqlite3_column_blob(m_pStmt, index);
      out += '"';
      // SQLite gives a null pointer for a blob of no bytes; it is written as an empty string.
      if (p && n > 0) {
        Jx_AStrHeap* encoded = Jx_Base64::Encode(p, n);
        if (encoded) {
          out.append(encoded->GetData(), static_cast<size_t>(encoded->m_nLength));
          Jx_AStrHeap::Release(encoded);
        }
      }
      out += '"';
      break;
    }
    // NULL is written as an empty string, not as JSON null.
    default: out += "\"\""; break;
  }
  return 1;
}

// The code returned is SQLite's own. After the last row m_nErrorCode holds SQLITE_DONE, not 0, so
// a caller must tell that apart from a failure.
int Jx_SQLResultSet::method_next(int& hasRow) {
  m_nErrorCode = 0;
  const int rc = m_pStmt ? sqlite3_step(m_pStmt) : SQLITE_MISUSE;
  hasRow = rc == SQLITE_ROW ? 1 : 0;
  if (!hasRow) m_nErrorCode = rc;
  return rc;
}

// ---------------------------------------------------------------- statement

Jx_SQLStatement::~Jx_SQLStatement() { Finalize(); }

void Jx_SQLStatement::OnDestroy() {
  Jx_AutoLock lock(OperationLock());
  // The statement goes before the parameter sets: its bound texts and blobs point into their pool
  // without a copy.
  Finalize();
  m_pConnection = nullptr;
  Jx_LightLock params(m_ParamsLock);
  m_Params.Clear();
}

void Jx_SQLStatement::Finalize() {
  if (!m_pStmt) return;
  sqlite3_clear_bindings(m_pStmt);
  sqlite3_reset(m_pStmt);
  sqlite3_finalize(m_pStmt);
  m_pStmt = nullptr;
}

int Jx_SQLStatement::set_sqlconnection(Jx_SQLConnection* connection) {
  Jx_AutoLock lock(OperationLock());
  if (connection != m_pConnection.Get()) m_pConnection = connection;
  return 0;
}

// The index returned is what set_parameter takes as `index`. It holds until InitSQLParameters
// clears the sets and numbering starts again at 0.
int Jx_SQLStatement::AddSQLParameters() {
  Jx_LightLock lock(m_ParamsLock);
  return m_Params.Add();
}

int Jx_SQLStatement::InitSQLParameters() {
  Jx_LightLock lock(m_ParamsLock);
  m_Params.Clear();
  return 0;
}

int Jx_SQLStatement::set_parameter(const Jx_XString& name, const Jx_XString& type, const Jx_XString& value,
                                   int index) {
  // A value without a block is passed as null, which binds NULL whatever its type word says.
  return set_parameter(name.View(), type.View(), value.HasBlock() ? value.GetData() : nullptr,
                       value.HasBlock() ? static_cast<size_t>(value.GetLength()) : 0, index);
}

int Jx_SQLStatement::set_parameter(std::u16string_view name, std::u16string_view type, const char16_t* value,
                                   size_t length, int index) {
  // This name lives for one call, so its number is looked up each time. Callers that add many sets
  // keep a Name and use the overload below.
  Jx_SQLParameterSets::Name kept{name};
  return set_parameter(kept, Jx_SQLParameterSets::TypeOf(type), value, length, index);
}

int Jx_SQLStatement::set_parameter(Jx_SQLParameterSets::Name& name, Jx_SQLParameterSets::ValueType type,
                                   const char16_t* value, size_t length, int index) {
  Jx_LightLock lock(m_ParamsLock);
  return m_Params.Append(index, name, type, value, length) < 0 ? -1 : 0;
}

int Jx_SQLStatement::set_parameter_latin1(Jx_SQLParameterSets::Name& name, Jx_SQLParameterSets::ValueType type,
                                          const char* value, size_t length, int index) {
  Jx_LightLock lock(m_ParamsLock);
  return m_Params.AppendLatin1(index, name, type, value, length) < 0 ? -1 : 0;
}

// Needs a prepared statement. It runs once per execution, and the numbers then serve every set:
// numbers[p] belongs to position p + 1.
Jx_SQLStatement::Names Jx_SQLStatement::ResolveNames() const {
  const int n = sqlite3_bind_parameter_count(m_pStmt);
  Names names;
  names.numbers.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
  for (int i = 1; i <= n; ++i) {
    // ":id" is matched by a parameter named "id"; a nameless "?" by none.
    const char* raw = sqlite3_bind_parameter_name(m_pStmt, i);
    if (!raw) continue;
    std::string name = raw;
    // Only colons are dropped: "@id" keeps its sign and is matched by a parameter named "@id", not
    // "id".
    std::erase(name, ':');
    names.numbers[static_cast<size_t>(i - 1)] = m_Params.FindName(Jx_XString::FromUtf8(name).View());
  }
  std::vector<int> sorted = names.numbers;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, an unmatched position (-1) comes first, so testing sorted[0] covers them all.
  // Numbers {1, 0} are distinct; {0, -1} are not, and each position is then searched on its own.
  names.distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() && (sorted.empty() || sorted[0] >= 0);
  return names;
}

// Every position is bound (to NULL when nothing matches), so no binding of
// an earlier set survives into this one.
void Jx_SQLStatement::BindSet(size_t index, const Names& names) {
  m_Params.BindSet(m_pStmt, static_cast<int>(index), names.numbers, names.distinct);
}

bool Jx_SQLStatement::Prepare(sqlite3* db) {
  Finalize();
  // The length is in bytes, hence twice the UTF-16 units. With no tail pointer, only the first
  // statement of the query is compiled. A query of nothing but blanks or comments succeeds with a
  // null statement, so true does not promise one.
  if (db && sqlite3_prepare16_v2(db, m_strQuery.GetData(), m_strQuery.GetLength() * 2, &m_pStmt, nullptr) == SQLITE_OK)
    return true;
  Finalize();
  return false;
}

Jx_Buffer Jx_SQLStatement::method_executeQuery(int& ok) {
  ok = 0;
  Preset(JX_SQL_EQUERY);
  Jx_SQLConnection* connection = m_pConnection.Get();
  Jx_AutoLock dbLock(connection ? &connection->OperationLock() : nullptr);
  Jx_LightLock params(m_ParamsLock);
  sqlite3* db = DB();
  Finalize();
  if (m_strQuery.IsEmpty() || !Prepare(db)) {
    RecordDBFailure(db);
    return Jx_Buffer();
  }
  std::string infos, rows;
  const Names names = ResolveNames();
  // With no sets the statement still runs once, and BindSet then finds no set 0 and binds NULL
  // everywhere.
  const size_t runs = m_Params.Count() == 0 ? 1 : static_cast<size_t>(m_Params.Count());
  for (size_t run = 0; run < runs && m_pStmt; ++run) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
    // comes before BindSet.
    sqlite3_reset(m_pStmt);
    BindSet(run, names);
    Jx_SQLResultSet cursor(m_pStmt);
    int hasRow = 0;
    // The first step comes before the column infos because their types are read from the first
    // row. Without a row each type stays 1.
    cursor.method_next(hasRow);
    const int columns = cursor.get_columncount();
    if (run == 0) {
      for (int j = 0; j < columns; ++j) {
        int type = 1;
        if (hasRow) cursor.GetResultSetColumnType(j, type);
        if (j) infos += ',';
        infos += "{\"name\":";
        JxAppendSqlJsonString(infos, cursor.get_columnnames()[static_cast<size_t>(j)], false);
        infos += ",\"type\":";
        infos += std::to_string(type);
        infos += '}';
      }
    }
    // A step that neither gives a row nor completes ends the run; the rows
    // read so far stay.
    while (hasRow) {
      // The test is on the whole text, not on this run, so the rows of all sets form one array.
      if (!rows.empty()) rows += ',';
      rows += '{';
      for (int j = 0; j < columns; ++j) {
        if (j) rows += ',';
        JxAppendSqlJsonString(rows, cursor.get_columnnames()[static_cast<size_t>(j)], false);
        rows += ':';
        cursor.AppendColumnJson(j, rows);
      }
      rows += '}';
      cursor.method_next(hasRow);
    }
  }
  Finalize();
  ClearAll();
  ok = 1;
  std::string json;
  // The fixed pieces of the JSON take 28 characters, so 32 covers them without growing the string.
  json.reserve(infos.size() + rows.size() + 32);
  json += "{\"columnInfos\":[";
  json += infos;
  json += "],\"rows\":[";
  json += rows;
  json += "]}";
  return Jx_Buffer(json.data(), static_cast<int>(json.size()));
}

// An empty query or a failed step returns -1. A query that does not compile returns 0, and only
// `ok` tells that from success.
int Jx_SQLStatement::method_executeUpdate(int64_t& changes, int& ok) {
  ok = 0;
  changes = 0;
  Preset(JX_SQL_EUPDATE);
  Jx_SQLConnection* connection = m_pConnection.Get();
  Jx_AutoLock dbLock(connection ? &connection->OperationLock() : nullptr);
  Jx_LightLock params(m_ParamsLock);
  sqlite3* db = DB();
  Finalize();
  if (m_strQuery.IsEmpty()) {
    RecordDBFailure(db);
    return -1;
  }
  if (!Prepare(db)) {
    RecordDBFailure(db);
    return 0;
  }
  const Names names = ResolveNames();
  const size_t runs = m_Params.Count() == 0 ? 1 : static_cast<size_t>(m_Params.Count());
  const int timeout = connection->get_busytimeout();
  for (size_t run = 0; run < runs; ++run) {
    sqlite3_reset(m_pStmt);
    BindSet(run, names);
    // Busy or locked: the step is tried again within the busy time-out, on
    // the same transaction; nothing is rolled back behind script's back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 0);
    for (;;) {
      const int rc = sqlite3_step(m_pStmt);
      if (rc == SQLITE_DONE) {
        // Summed over the sets: three sets that each insert one row give 3. Only SQLITE_DONE
        // counts as success, so a statement that yields a row takes the failure path.
        changes += sqlite3_changes64(db);
        break;
      }
      if (IsBusy(rc) && std::chrono::steady_clock::now() < deadline) {
        // A reset keeps the bindings, so the retry needs no new BindSet.
        sqlite3_reset(m_pStmt);
        sqlite3_sleep(5);
        continue;
      }
      // Recorded before Finalize, whose SQLite calls can replace the connection's last error.
      // `changes` keeps the sum of the sets that completed.
      RecordDBFailure(db);
      Finalize();
      Preset(JX_SQL_EUPDATE);
      return -1;
    }
  }
  Finalize();
  ClearAll();
  ok = 1;
  return 0;
}

// With a live statement this finalizes it and keeps the connection; with none it lets the
// connection go.
int Jx_SQLStatement::method_close(int& ok) {
  ok = 0;
  Preset(JX_SQL_ECLOSE);
  if (m_pStmt) {
    Jx_SQLConnection* connection = m_pConnection.Get();
    if (sqlite3_finalize(m_pStmt) != SQLITE_OK) {
      // sqlite3_finalize frees the statement even when it reports an error, which is that of the
      // last step, so the pointer is dropped on both paths.
      m_pStmt = nullptr;
      RecordDBFailure(connection ? connection->GetRealDB() : nullptr);
      return 0;
    }
    m_pStmt = nullptr;
  } else {
    m_pConnection = nullptr;
  }
  ClearAll();
  ok = 1;
  return 0;
}

// A null record, or one of another kind, gives 0 and calls nothing.
int Jx_SQLStatement::OnDeviceResult(Jx_DeveiceAPIEventInfo* record) {
  return record && record->m_nKind == JX_DEVRESULT_SQLSTATEMENT ? CallResult(this, record) : 0;
}
