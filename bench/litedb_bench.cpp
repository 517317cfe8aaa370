// 100,000 rows of (integer, text, real) inserted in one transaction and
// read back as JSON text:
//  - through the local-database functions of the object "drovana", as an
//    application does it (one statement, a parameter set per row, the
//    synchronous road: script call, command, result message, callback);
//  - the script half alone (the parameter sets built, nothing executed),
//    and the command half alone (the same statement driven from C++), so
//    that the whole can be split into its parts;
//  - the SQLite C API with one prepared statement, the floor for inserts;
//  - the sqlite3 program's JSON output mode for the query (its process
//    start included: a user would run it so).
//
// The inserting rows do the same work on both sides: the database opened
// as the runtime opens it (busy time-out, journal mode; the settings are
// compared before the C API row runs), the same statements one by one,
// and the values made per row as texts from the row number and turned
// into the bound types (script: String() and the binding's parsing; C++:
// std::to_chars and std::from_chars).
//
// Each timed body is a function of its own (InsertThroughBindings,
// FillThroughBindings, InsertThroughCommands, InsertThroughCApi), so that
// a profiler can count it alone, e.g. valgrind --tool=callgrind
// --toggle-collect='*InsertThroughCApi*'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bindings/framework_fixture.h"
#include "devices/jx_deviceapimanager.h"
#include "devices/jx_sqlcommands.h"
#include "port/jx_port_window.h"
#include "window/jx_startupwindows.h"

namespace {

constexpr int kRows = 100000;

std::string Folder() { return engine_fixture::HomeFolder() + "/Documents"; }

// The platform object with its hidden window and the device managers,
// as the tests' device-services fixture makes them; kept to the end.
bool Setup() {
  static const bool ready = [] {
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
    if (framework_fixture::Framework() != 1) return false;
    Jx_PlatformGlobal* platform = engine_fixture::Platform();
    Jx_StartupWindows::InstallOn(*platform);
    platform->CreatePlatformWindow();
    Jx_DeviceServices::Install();
    Jx_DeviceManagers::StartAll();
    platform->m_nFileSecureLevel = 0;
    std::filesystem::create_directories(Folder());
    return true;
  }();
  return ready;
}

std::string Script(const std::string& text) { return framework_fixture::Script(std::u16string(Jx_XString::FromUtf8(text).View())); }

const char* kPrelude =
    "var got = null; function ok(r, t) { got = t; } function err() { got = 'err ' + Array.from(arguments).join('|'); }"
    "var X = drovana;"
    "function open(name) {"
    "  var c = X.__createLiteDBConnectionObject(null, ok, err);"
    "  X.__setLiteDBConnectionHandleAsync(c, false);"
    "  X.__openLiteDBConnectionHandle(c, name, 1);"
    "  var s = X.__createLiteDBStatementObject(null, ok, err);"
    "  X.__setLiteDBStatementHandleAsync(s, false);"
    "  X.__setLiteDBStatementHandlelDbConnection(s, c);"
    "  X.__setLiteDBStatementHandleQuery(s, 'DROP TABLE IF EXISTS t'); X.__executeUpdateLiteDBStatementHandle(s);"
    "  X.__setLiteDBStatementHandleQuery(s, 'CREATE TABLE t(id INTEGER, name TEXT, r REAL)');"
    "  X.__executeUpdateLiteDBStatementHandle(s);"
    "  return [c, s];"
    "}"
    "function fill(s, n) {"
    "  X.__initParamsLiteDBStatementHandle(s);"
    "  X.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(:id, :name, :r)');"
    "  for (var i = 0; i < n; ++i) {"
    "    var k = X.__addParamsLiteDBStatementHandle(s);"
    "    X.__setLiteDBStatementHandleParameter(s, 'id', 'int', String(i), k);"
    "    X.__setLiteDBStatementHandleParameter(s, 'name', 'string', 'name ' + i, k);"
    "    X.__setLiteDBStatementHandleParameter(s, 'r', 'double', String(i / 8), k);"
    "  }"
    "}"
    "function insert(n) {"
    "  var cs = open('bench.db');"
    "  X.__beginLiteDBConnectionHandle(cs[0]);"
    "  fill(cs[1], n);"
    "  X.__executeUpdateLiteDBStatementHandle(cs[1]);"
    "  var changed = got;"
    "  X.__commitLiteDBConnectionHandle(cs[0]);"
    "  X.__closeLiteDBConnectionHandle(cs[0]);"
    "  return changed;"
    "}"
    "function settings(names) {"
    "  var c = X.__createLiteDBConnectionObject(null, ok, err);"
    "  X.__setLiteDBConnectionHandleAsync(c, false); X.__openLiteDBConnectionHandle(c, 'bench.db', 1);"
    "  var s = X.__createLiteDBStatementObject(null, ok, err);"
    "  X.__setLiteDBStatementHandleAsync(s, false); X.__setLiteDBStatementHandlelDbConnection(s, c);"
    "  var values = names.split(',').map(function (name) {"
    "    X.__setLiteDBStatementHandleQuery(s, 'PRAGMA ' + name); X.__executeQueryLiteDBStatementHandle(s);"
    "    var row = JSON.parse(got).rows[0];"
    "    return name + '=' + (row ? row[name] : '');"
    "  });"
    "  X.__closeLiteDBConnectionHandle(c);"
    "  return values.join(',');"
    "}"
    "function query() {"
    "  var cs = [X.__createLiteDBConnectionObject(null, ok, err), X.__createLiteDBStatementObject(null, ok, err)];"
    "  X.__setLiteDBConnectionHandleAsync(cs[0], false); X.__openLiteDBConnectionHandle(cs[0], 'bench.db', 0);"
    "  X.__setLiteDBStatementHandleAsync(cs[1], false); X.__setLiteDBStatementHandlelDbConnection(cs[1], cs[0]);"
    "  X.__setLiteDBStatementHandleQuery(cs[1], 'SELECT id, name, r FROM t');"
    "  X.__executeQueryLiteDBStatementHandle(cs[1]);"
    "  X.__closeLiteDBConnectionHandle(cs[0]);"
    "  return got.length;"
    "}";

// Young-generation collections of the script heap, counted from the
// prelude on: the script rows report them per run, since they cost time
// that an instruction count of the bindings does not show.
int g_youngCollections = 0;

bool Prelude() {
  static const bool ready = [] {
    if (!Setup() || Script(kPrelude) == "threw") return false;
    v8::Isolate::GetCurrent()->AddGCPrologueCallback(
        [](v8::Isolate*, v8::GCType, v8::GCCallbackFlags) { ++g_youngCollections; },
        static_cast<v8::GCType>(v8::kGCTypeScavenge | v8::kGCTypeMinorMarkCompact));
    return true;
  }();
  return ready;
}

// Young collections per run since `from`.
void ReportCollections(benchmark::State& state, int from) {
  state.counters["young_gcs"] =
      benchmark::Counter(g_youngCollections - from, benchmark::Counter::kAvgIterations);
}

// The settings that decide what a write costs, compared on both sides.
constexpr const char* kSettingNames =
    "journal_mode,synchronous,cache_size,page_size,locking_mode,temp_store,wal_autocheckpoint,mmap_size";

// The runtime's open: read-write, created when missing, its busy time-out
// and its journal mode.
sqlite3* OpenLikeRuntime(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 60000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  return db;
}

std::string SettingsOf(sqlite3* db) {
  std::string out, names = kSettingNames;
  for (size_t at = 0; at < names.size();) {
    const size_t end = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, end - at);
    std::string value;
    const auto first = [](void* to, int n, char** values, char**) {
      if (n > 0 && values[0]) *static_cast<std::string*>(to) = values[0];
      return 0;
    };
    sqlite3_exec(db, ("PRAGMA " + name).c_str(), first, &value, nullptr);
    out += (out.empty() ? "" : ",") + name + "=" + value;
    at = end + 1;
  }
  return out;
}

[[gnu::noinline]] std::string InsertThroughBindings() { return Script("insert(" + std::to_string(kRows) + ")"); }

[[gnu::noinline]] void FillThroughBindings() { Script("fill(only, " + std::to_string(kRows) + ")"); }

// The command half: the statement filled from C++ and run as the
// synchronous commands the binding sends.
[[gnu::noinline]] void InsertThroughCommands() {
  Jx_ObjectPtrT<Jx_SQLConnection> connection(new Jx_SQLConnection);
  connection->SetPlatformGlobal(engine_fixture::Platform());
  connection->set_async(0);
  int ok = 0;
  connection->method_open(Jx_XString(u"command.db"), 1, ok);
  Jx_Window* window = connection->GetPlatformWindow();
  Jx_ObjectPtrT<Jx_SQLStatement> statement(new Jx_SQLStatement);
  statement->set_async(0);
  statement->set_sqlconnection(connection.Get());
  statement->set_query(Jx_XString(u"DROP TABLE IF EXISTS t"));
  Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBStatement_ExecuteUpdate(window, statement.Get()), 1);
  statement->set_query(Jx_XString(u"CREATE TABLE t(id INTEGER, name TEXT, r REAL)"));
  Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBStatement_ExecuteUpdate(window, statement.Get()), 1);
  Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBConnection_Begin(window, connection.Get()), 1);
  statement->set_query(Jx_XString(u"INSERT INTO t VALUES(:id, :name, :r)"));
  for (int i = 0; i < kRows; ++i) {
    const int set = statement->AddSQLParameters();
    statement->set_parameter(Jx_XString(u"id"), Jx_XString(u"int"), Jx_XString::FromUtf8(std::to_string(i)), set);
    statement->set_parameter(Jx_XString(u"name"), Jx_XString(u"string"),
                             Jx_XString::FromUtf8("name " + std::to_string(i)), set);
    statement->set_parameter(Jx_XString(u"r"), Jx_XString(u"double"), Jx_XString::FromUtf8(std::to_string(i / 8.0)),
                             set);
  }
  Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBStatement_ExecuteUpdate(window, statement.Get()), 1);
  Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBConnection_Commit(window, connection.Get()), 1);
  connection->method_close();
}

// The floor: the statements the runtime runs, one prepared insert, and
// values that, like the script's, start as texts made from the row number.
[[gnu::noinline]] bool InsertThroughCApi(const std::string& path) {
  sqlite3* db = OpenLikeRuntime(path);
  if (!db) return false;
  sqlite3_exec(db, "DROP TABLE IF EXISTS t", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE t(id INTEGER, name TEXT, r REAL)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(:id, :name, :r)", -1, &insert, nullptr);
  bool done = insert != nullptr;
  char id[24], name[32] = "name ", r[32];
  for (int i = 0; i < kRows && done; ++i) {
    const char* idEnd = std::to_chars(id, id + sizeof id, i).ptr;
    const char* nameEnd = std::to_chars(name + 5, name + sizeof name, i).ptr;
    const char* rEnd = std::to_chars(r, r + sizeof r, i / 8.0).ptr;
    int64_t idValue = 0;
    double rValue = 0;
    std::from_chars(id, idEnd, idValue);
    std::from_chars(r, rEnd, rValue);
    sqlite3_bind_int64(insert, 1, idValue);
    sqlite3_bind_text(insert, 2, name, static_cast<int>(nameEnd - name), SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, rValue);
    done = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  done = sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK && done;
  sqlite3_close(db);
  return done;
}

void BM_Bindings_Insert(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  const int collections = g_youngCollections;
  for (auto _ : state) {
    const std::string changed = InsertThroughBindings();
    if (changed != std::to_string(kRows)) return state.SkipWithError(changed.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportCollections(state, collections);
}

// The script calls alone: the parameter sets built, never executed.
void BM_Bindings_ParameterSetsOnly(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  Script("var only = X.__createLiteDBStatementObject(null, ok, err);");
  const int collections = g_youngCollections;
  for (auto _ : state) FillThroughBindings();
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportCollections(state, collections);
}

void BM_Command_Insert(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  for (auto _ : state) InsertThroughCommands();
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteC_Insert(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  const std::string path = Folder() + "/capi.db";
  // Both sides must write with the same settings, or the rows compare
  // different work.
  sqlite3* db = OpenLikeRuntime(path);
  const std::string mine = db ? SettingsOf(db) : "no database";
  sqlite3_close(db);
  const std::string runtime = Script(std::string("settings('") + kSettingNames + "')");
  if (mine != runtime) return state.SkipWithError(("settings differ: " + mine + " / " + runtime).c_str());
  state.SetLabel(mine);
  for (auto _ : state) {
    if (!InsertThroughCApi(path)) return state.SkipWithError("an insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Bindings_QueryJson(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  Script("insert(" + std::to_string(kRows) + ")");
  for (auto _ : state) {
    if (Script("query()") == "threw") return state.SkipWithError("the query failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite3Program_QueryJson(benchmark::State& state) {
  if (!Prelude()) return state.SkipWithError("no engine");
  Script("insert(" + std::to_string(kRows) + ")");
  const std::string command = "sqlite3 -json '" + Folder() + "/bench.db' 'SELECT id, name, r FROM t'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return state.SkipWithError("no sqlite3 program");
    char buffer[1 << 16];
    size_t bytes = 0;
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) bytes += n;
    if (pclose(pipe) != 0 || bytes == 0) return state.SkipWithError("sqlite3 failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_Bindings_Insert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bindings_ParameterSetsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Command_Insert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteC_Insert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bindings_QueryJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3Program_QueryJson)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
