// The local database: connection requests and their error pairs, the
// access check of database paths (nothing made on disk for a refused
// path), parameter sets bound never pasted, the query's JSON text parsed
// back, and a failed or busy update that leaves script's transaction open.
#include <gtest/gtest.h>

#include <jansson.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devices/jx_sqlcommands.h"

namespace {

using device_fixture::X;

struct DbResult {
  int status = 0;  // 1 success, 2 failure
  int code = 0;    // reason, or error code
  std::string text;
  int dbCode = 0;
  std::string dbText;
  int dbExtended = 0;
  int systemError = 0;
};

template <class Base>
class Recorder : public Base {
 public:
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override {
    DbResult r;
    r.status = record->m_nStatus;
    if (auto* s = dynamic_cast<Jx_TextEventInfo*>(record)) {
      r.code = s->m_nCode;
      r.text = s->m_strText.ToUtf8();
    } else if (auto* f = dynamic_cast<Jx_SQLErrorEventInfo*>(record)) {
      r.code = f->m_nErrorCode;
      r.text = f->m_strErrorMsg.ToUtf8();
      r.dbCode = f->m_nDBErrorCode;
      r.dbText = f->m_strDBErrorMsg.ToUtf8();
      r.dbExtended = f->m_nDBExtendedCode;
      r.systemError = f->m_nSystemError;
    }
    results.push_back(r);
    return 0;
  }
  std::vector<DbResult> results;
};
using TestConnection = Recorder<Jx_SQLConnection>;
using TestStatement = Recorder<Jx_SQLStatement>;

template <class Target, class Command>
DbResult RunCommand(Target* target, Command* command, bool sync = true) {
  const size_t before = target->results.size();
  Jx_DeviceServices::RequestDeviceCommand(command, sync ? 1 : 0);
  if (!sync) device_fixture::PumpUntil([&] { return target->results.size() > before; });
  return target->results.size() > before ? target->results.back() : DbResult{};
}

template <class Command, class Target>
DbResult Do(Target* target, bool sync = true) {
  return RunCommand(target, new Command(device_fixture::Window(), target), sync);
}

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = &device_fixture::Fixture();
    device_fixture::Answers().clear();
    device_fixture::Questions().clear();
    env->store.paths.clear();
    env->platform->m_nFileSecureLevel = 0;
  }
  Jx_ObjectPtrT<TestConnection> NewConnection(bool withPlatform = true) {
    Jx_ObjectPtrT<TestConnection> c(new TestConnection);
    if (withPlatform) c->SetPlatformGlobal(env->platform);
    c->set_async(0);
    return c;
  }
  DbResult Open(TestConnection* c, const std::string& path, int create = 1, bool sync = true) {
    auto* command = new Jx_DCMD_LiteDBConnection_Open(device_fixture::Window(), c);
    command->m_strDataSource = X(path);
    command->m_nOpenFlag = create;
    return RunCommand(c, command, sync);
  }
  Jx_ObjectPtrT<TestStatement> NewStatement(TestConnection* c, const std::string& sql) {
    Jx_ObjectPtrT<TestStatement> s(new TestStatement);
    s->set_async(0);
    s->set_sqlconnection(c);
    s->set_query(X(sql));
    return s;
  }
  DbResult Update(TestConnection* c, const std::string& sql) {
    auto s = NewStatement(c, sql);
    return Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(s.Get());
  }
  std::string Query(TestConnection* c, const std::string& sql) {
    auto s = NewStatement(c, sql);
    const DbResult r = Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(s.Get());
    EXPECT_EQ(r.status, 1) << r.dbText;
    return r.text;
  }
  // The query's text with one set holding the one parameter "v".
  // The query's result with one value bound; a value that Latin-1 can
  // hold must store the same when it is handed over in Latin-1.
  std::string BoundOne(TestConnection* c, const std::string& sql, const char* type, const char* value) {
    return BoundOne(c, sql, X(type).View(), X(value).View());
  }
  std::string BoundOne(TestConnection* c, const std::string& sql, std::u16string_view type,
                       std::u16string_view value) {
    auto s = NewStatement(c, sql);
    s->set_parameter(u"v", type, value.data(), value.size(), s->AddSQLParameters());
    const std::string text = Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(s.Get()).text;
    if (std::all_of(value.begin(), value.end(), [](char16_t ch) { return ch < 0x100; })) {
      const std::string latin1(value.begin(), value.end());
      auto l = NewStatement(c, sql);
      Jx_SQLParameterSets::Name name{u"v"};
      l->set_parameter_latin1(name, Jx_SQLParameterSets::TypeOf(type), latin1.data(), latin1.size(),
                              l->AddSQLParameters());
      EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(l.Get()).text, text) << "in Latin-1";
    }
    return text;
  }
  device_fixture::Env* env = nullptr;
};

TEST_F(SqliteTest, ConnectionRequestsReportTheirPairs) {
  auto c = NewConnection();
  const DbResult missing = Open(c.Get(), "absent.db", 0);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.code, 1206);
  EXPECT_EQ(missing.text, "LiteDBConnection open Fail");
  EXPECT_EQ(missing.dbText, "unable to open database file");
  EXPECT_EQ(missing.dbCode, SQLITE_CANTOPEN);
  EXPECT_EQ(missing.systemError, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(env->docs + "/absent.db"));

  const struct {
    const char* name;
    DbResult (*run)(TestConnection*);
    int status, code;
    const char* text;
    const char* dbText;  // null: not checked
  } closed[] = {
      {"test on closed", [](TestConnection* t) { return Do<Jx_DCMD_LiteDBConnection_IsConnected>(t); }, 2, 1205,
       "LiteDBConnection isConnected Fail", "unable to open database file"},
      {"begin on closed keeps the db pair", [](TestConnection* t) { return Do<Jx_DCMD_LiteDBConnection_Begin>(t); },
       2, 1202, "LiteDBConnection begin Fail", "unable to open database file"},
      {"close on closed", [](TestConnection* t) { return Do<Jx_DCMD_LiteDBConnection_Close>(t); }, 1, 2, "", nullptr},
  };
  for (const auto& k : closed) {
    SCOPED_TRACE(k.name);
    const DbResult r = k.run(c.Get());
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.code, k.code);
    EXPECT_EQ(r.text, k.text);
    if (k.dbText) {
      EXPECT_EQ(r.dbText, k.dbText);
    }
  }

  // The prefix goes and the missing folder is made.
  EXPECT_EQ(c->set_busytimeout(1234), 0);
  const DbResult opened = Open(c.Get(), "file://" + env->docs + "/sub/dir/app.db");
  EXPECT_EQ(opened.status, 1);
  EXPECT_EQ(opened.code, 5);
  EXPECT_TRUE(std::filesystem::exists(env->docs + "/sub/dir/app.db"));
  EXPECT_NE(Query(c.Get(), "PRAGMA journal_mode").find("\"wal\""), std::string::npos);
  const DbResult commit = Do<Jx_DCMD_LiteDBConnection_Commit>(c.Get());
  EXPECT_EQ(commit.code, 1204);
  EXPECT_EQ(commit.dbText, "cannot commit - no transaction is active");
  EXPECT_EQ(Do<Jx_DCMD_LiteDBConnection_IsConnected>(c.Get()).code, 4);
  // A second open closes the first database.
  EXPECT_EQ(Open(c.Get(), "second.db").code, 5);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBConnection_Close>(c.Get()).code, 2);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBConnection_IsConnected>(c.Get()).code, 1205);
}

TEST_F(SqliteTest, PathsOutsideDocumentsNeedTrustOrTheUsersYes) {
  const struct {
    const char* name;
    bool withPlatform;
    int secureLevel;
    bool trusted;
    int answer;  // -1 not asked
    bool async;
    int expected;  // reason 5, or the error code
  } cases[] = {
      {"user says yes", true, 0, false, 1, false, 5},
      {"user says yes, queued", true, 0, false, 1, true, 5},
      {"user says no", true, 0, false, 0, false, 1206},
      {"always-allowed folder", true, 0, true, -1, false, 5},
      {"private-only file access", true, 1, false, -1, false, 1102},
      {"no platform object", false, 0, false, -1, false, 1102},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    device_fixture::Questions().clear();
    env->store.paths.clear();
    env->platform->m_nFileSecureLevel = k.secureLevel;
    const std::string folder = env->outside + "/db" + std::to_string(n++);
    if (k.trusted) {
      std::filesystem::create_directories(folder);
      env->store.AddTrustPath(Jx_PlatformGlobal::GetTrustUserName(), X(folder));
    }
    if (k.answer >= 0) device_fixture::Answers().push_back(k.answer == 1);
    auto c = NewConnection(k.withPlatform);
    c->set_async(k.async ? 1 : 0);
    const DbResult r = Open(c.Get(), folder + "/new/x.db", 1, !k.async);
    EXPECT_EQ(device_fixture::Questions().size(), k.answer >= 0 ? 1u : 0u);
    EXPECT_EQ(r.status, k.expected == 5 ? 1 : 2);
    EXPECT_EQ(r.code, k.expected);
    // Nothing is made on disk for a refused path.
    EXPECT_EQ(std::filesystem::exists(folder + "/new/x.db"), k.expected == 5);
    EXPECT_EQ(std::filesystem::exists(folder + "/new"), k.expected == 5);
  }
}

TEST_F(SqliteTest, ParameterSetsBindValuesAndTheQueryIsValidJson) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "values.db").code, 5);
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE t(id INTEGER, name TEXT, r REAL, b BLOB, \"we\"\"ird\\\" INTEGER)").code, 8);

  auto insert = NewStatement(c.Get(), "INSERT INTO t VALUES(:id, :name, :r, :b, ?)");
  const struct {
    const char* id;
    const char* idType;
    const char* name;  // null: NULL
    const char* r;
    const char* blob;  // Base64
  } rows[] = {
      {"4294967297", "int", "x'); DROP TABLE t; --", "2.5", "AAEC"},
      {"2147483648", "int", "q\"a'p\tb\\s\nl\x01z", "-0.125", ""},
      {"7", "Int", nullptr, "1e300", "/w=="},
  };
  for (const auto& row : rows) {
    const int set = insert->AddSQLParameters();
    insert->set_parameter(X("id"), X(row.idType), X(row.id), set);
    insert->set_parameter(X(":name"), X("string"), X("never matches"), set);
    insert->set_parameter(X("name"), X("string"), row.name ? X(row.name) : Jx_XString(), set);
    insert->set_parameter(X("r"), X("double"), X(row.r), set);
    insert->set_parameter(X("b"), X("blob"), X(row.blob), set);
  }
  const DbResult inserted = Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(insert.Get());
  ASSERT_EQ(inserted.status, 1) << inserted.dbText;
  EXPECT_EQ(inserted.text, "3");

  const std::string text = Query(c.Get(), "SELECT * FROM t ORDER BY rowid");
  json_error_t error;
  json_t* doc = json_loads(text.c_str(), 0, &error);
  ASSERT_NE(doc, nullptr) << error.text << "\n" << text;
  json_t* infos = json_object_get(doc, "columnInfos");
  const struct {
    const char* name;
    int type;
  } columns[] = {{"id", 2}, {"name", 1}, {"r", 3}, {"b", 8}, {"we\"ird\\", 1}};
  ASSERT_EQ(json_array_size(infos), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(json_string_value(json_object_get(json_array_get(infos, i), "name")), columns[i].name);
    EXPECT_EQ(json_integer_value(json_object_get(json_array_get(infos, i), "type")), columns[i].type);
  }
  json_t* got = json_object_get(doc, "rows");
  ASSERT_EQ(json_array_size(got), 3u);
  const struct {
    json_int_t id;
    const char* name;
    double r;
    const char* b;
  } expected[] = {
      {4294967297LL, "x&apos;); DROP TABLE t; --", 2.5, "AAEC"},
      {2147483648LL, "q&quot;a&apos;p&#9;b&#92;s&#10;l\x01z", -0.125, ""},
      {7, "", 1e300, "/w=="},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    json_t* row = json_array_get(got, i);
    EXPECT_EQ(json_integer_value(json_object_get(row, "id")), expected[i].id);
    EXPECT_STREQ(json_string_value(json_object_get(row, "name")), expected[i].name);
    EXPECT_DOUBLE_EQ(json_real_value(json_object_get(row, "r")), expected[i].r);
    EXPECT_STREQ(json_string_value(json_object_get(row, "b")), expected[i].b);
    EXPECT_STREQ(json_string_value(json_object_get(row, "we\"ird\\")), "");  // the unnamed ? binds NULL
  }
  json_decref(doc);
  // How each type word binds.
  const struct {
    const char* type;
    const char* value;  // null: NULL
    const char* kind;
  } binds[] = {{"int", "7", "integer"}, {"Int", "7", "text"},       {"double", "7", "real"}, {"float", "1.5", "real"},
               {"blob", "AA==", "blob"}, {"string", "7", "text"}, {"int", nullptr, "null"}, {"date", "x", "text"}};
  for (const auto& b : binds) {
    SCOPED_TRACE(std::string(b.type) + "/" + (b.value ? b.value : "null"));
    auto probe = NewStatement(c.Get(), "SELECT typeof(:v) AS k");
    const int set = probe->AddSQLParameters();
    probe->set_parameter(X("v"), X(b.type), b.value ? X(b.value) : Jx_XString(), set);
    EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(probe.Get()).text,
              std::string("{\"columnInfos\":[{\"name\":\"k\",\"type\":1}],\"rows\":[{\"k\":\"") + b.kind + "\"}]}");
  }

  // "int" texts are read as the basic library's parser reads them, plain
  // decimals and the other forms alike.
  const struct {
    const char* value;
    const char* bound;
  } ints[] = {{"7", "7"},
              {"-12", "-12"},
              {"007", "7"},
              {"123456789012345678", "123456789012345678"},
              {"9223372036854775808", "9223372036854775807"},
              {"-9223372036854775808", "-9223372036854775808"},
              {"0x1F", "31"},
              {" +5", "5"},
              {"12abc", "12"},
              {"-", "0"}};
  for (const auto& n : ints) {
    SCOPED_TRACE(n.value);
    EXPECT_EQ(BoundOne(c.Get(), "SELECT typeof(:v) || ' ' || :v AS k", "int", n.value),
              std::string("{\"columnInfos\":[{\"name\":\"k\",\"type\":1}],\"rows\":[{\"k\":\"integer ") +
                  n.bound + "\"}]}");
  }

  // Two sets for one query: the rows of both runs, infos of the first.
  auto select = NewStatement(c.Get(), "SELECT id FROM t WHERE id = :id");
  for (const char* id : {"7", "4294967297"}) {
    const int set = select->AddSQLParameters();
    select->set_parameter(X("id"), X("int"), X(id), set);
  }
  const DbResult both = Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(select.Get());
  EXPECT_EQ(both.text, "{\"columnInfos\":[{\"name\":\"id\",\"type\":2}],\"rows\":[{\"id\":7},{\"id\":4294967297}]}");
  EXPECT_EQ(Query(c.Get(), "SELECT id FROM t WHERE 0"), "{\"columnInfos\":[{\"name\":\"id\",\"type\":1}],\"rows\":[]}");
}

// A name that the caller keeps for many calls carries its number in the
// sets it was last added to; other sets (another statement's, or the same
// statement's after they were dropped) number it afresh.
TEST_F(SqliteTest, KeptNamesAreNumberedByTheSetsTheyJoin) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "kept.db").code, 5);
  auto first = NewStatement(c.Get(), "SELECT :a AS a, :b AS b");
  auto second = NewStatement(c.Get(), "SELECT :a AS a, :b AS b");
  Jx_SQLParameterSets::Name a{u"a"}, b{u"b"};
  const auto kInt = Jx_SQLParameterSets::ValueType::kInt;
  const auto rowOf = [](const char* values) {
    return std::string("{\"columnInfos\":[{\"name\":\"a\",\"type\":2},{\"name\":\"b\",\"type\":2}],\"rows\":[") +
           values + "]}";
  };
  // The second statement meets "b" first, the first one "a".
  EXPECT_EQ(second->set_parameter_latin1(b, kInt, "2", 1, second->AddSQLParameters()), 0);
  EXPECT_EQ(second->set_parameter_latin1(a, kInt, "1", 1, 0), 0);
  EXPECT_EQ(first->set_parameter_latin1(a, kInt, "3", 1, first->AddSQLParameters()), 0);
  EXPECT_EQ(first->set_parameter_latin1(b, kInt, "4", 1, 0), 0);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(first.Get()).text, rowOf("{\"a\":3,\"b\":4}"));
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(second.Get()).text, rowOf("{\"a\":1,\"b\":2}"));
  first->InitSQLParameters();
  EXPECT_EQ(first->set_parameter_latin1(b, kInt, "5", 1, first->AddSQLParameters()), 0);
  EXPECT_EQ(first->set_parameter_latin1(a, kInt, "6", 1, 0), 0);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(first.Get()).text, rowOf("{\"a\":6,\"b\":5}"));
}

// Many sets and large values: every set binds its own values, whatever
// the way its parameters and texts are stored.
TEST_F(SqliteTest, ManySetsAndLargeValuesBindWhatWasAdded) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "many.db").code, 5);
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE t(id INTEGER, name TEXT, b BLOB)").code, 8);
  auto insert = NewStatement(c.Get(), "INSERT INTO t VALUES(:id, :name, :b)");
  constexpr int kSets = 3000;
  // Texts far beyond a block of their own, texts that fill blocks
  // unevenly (UTF-8 shorter than its room), and short ones.
  auto nameOf = [](int i) {
    if (i % 1000 == 7) return std::string(100000, 'L') + std::to_string(i);
    if (i % 10 == 3) return std::string(4500, 'm') + "\xC3\xA9" + std::to_string(i);
    return "name " + std::to_string(i);
  };
  for (int i = 0; i < kSets; ++i) {
    const int set = insert->AddSQLParameters();
    insert->set_parameter(X("id"), X("int"), X(std::to_string(i)), set);
    insert->set_parameter(X("name"), X("string"), X(nameOf(i)), set);
    insert->set_parameter(X("b"), X("blob"), X(i % 2 ? "AAEC" : ""), set);
  }
  const DbResult inserted = Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(insert.Get());
  ASSERT_EQ(inserted.status, 1) << inserted.dbText;
  EXPECT_EQ(inserted.text, std::to_string(kSets));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((device_fixture::Fixture().docs + "/many.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name, length(b) FROM t ORDER BY rowid", -1, &read, nullptr), SQLITE_OK);
  int row = 0;
  for (; sqlite3_step(read) == SQLITE_ROW; ++row) {
    ASSERT_EQ(sqlite3_column_int(read, 0), row);
    ASSERT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 1)), nameOf(row)) << row;
    ASSERT_EQ(sqlite3_column_int(read, 2), row % 2 ? 3 : 0) << row;
  }
  EXPECT_EQ(row, kSets);
  sqlite3_finalize(read);
  sqlite3_close(db);
}

// Values are converted when they are added; what is stored must be what
// binding their UTF-16 text would have stored, and numbers what the basic
// library's parsers read.
TEST_F(SqliteTest, ParameterValuesStoreWhatTheirTextSays) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "convert.db").code, 5);
  // SQLite's own reading of a UTF-16 text, as hex of the stored bytes.
  const auto reference = [&](const std::u16string& text) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(c->GetRealDB(), "SELECT hex(?)", -1, &stmt, nullptr);
    sqlite3_bind_text16(stmt, 1, text.data(), static_cast<int>(text.size() * 2), SQLITE_STATIC);
    sqlite3_step(stmt);
    std::string hex = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return hex;
  };
  const std::u16string texts[] = {u"", u"plain", u"caf\u00e9 \u20ac \u4e2d", u"\U0001F600 pair", u"\u00ff\u0080 \u00e9",
                                  std::u16string(u"nul\0in", 6)};
  for (const auto& text : texts) {
    SCOPED_TRACE(Jx_XString(text).ToUtf8());
    EXPECT_EQ(BoundOne(c.Get(), "SELECT hex(:v) AS h", u"string", text),
              "{\"columnInfos\":[{\"name\":\"h\",\"type\":1}],\"rows\":[{\"h\":\"" + reference(text) + "\"}]}");
  }
  // A string cut inside a pair: the lone half is stored as U+FFFD (EFBFBD)
  // and the character after it stays; a whole pair stays one character.
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE cut (t TEXT)").status, 1);
  const struct {
    std::u16string text;
    const char* stored;  // hex() of the stored bytes
  } cuts[] = {{u"a\xD83D" u"b", "61EFBFBD62"},        {u"a\xDE00" u"b", "61EFBFBD62"},
              {u"a\xD83D\xDE00" u"b", "61F09F988062"}, {u"a\xD83D", "61EFBFBD"},
              {u"a\xDE00", "61EFBFBD"},                {u"\xD83D\xD83D\xDE00", "EFBFBDF09F9880"},
              {u"\xDE00\xD83D", "EFBFBDEFBFBD"}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.stored);
    ASSERT_EQ(Update(c.Get(), "DELETE FROM cut").status, 1);
    auto insert = NewStatement(c.Get(), "INSERT INTO cut VALUES (:v)");
    insert->set_parameter(u"v", u"string", cut.text.data(), cut.text.size(), insert->AddSQLParameters());
    ASSERT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(insert.Get()).status, 1);
    EXPECT_EQ(Query(c.Get(), "SELECT hex(t) AS h FROM cut"),
              std::string("{\"columnInfos\":[{\"name\":\"h\",\"type\":1}],\"rows\":[{\"h\":\"") + cut.stored + "\"}]}");
  }
  const struct {
    const char* text;
    const char* real;  // as the query writes it
  } reals[] = {{"1.5", "1.5"},   {"-0.125", "-0.125"}, {" 2.5", "2.5"},     {"+3", "3"},   {"1e3", "1000"},
               {"0x10", "16"},   {"1.", "1"},          {".5", "0.5"},       {"12abc", "12"}, {"", "0"},
               {"-", "0"},       {"-0", "-0"},         {"0.30000000000000004", "0.30000000000000004"},
               {"123456789012345678901234567890", "1.2345678901234568e+29"}, {"0.1", "0.1"},
               {"999999999999.999", "999999999999.999"}, {"9007199254740993", "9007199254740992"},
               {"0.000000000000001", "1e-15"}, {"2.5.1", "2.5"}, {"-1.-5", "-1"}};
  for (const auto& r : reals) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(BoundOne(c.Get(), "SELECT :v AS v", "double", r.text),
              std::string("{\"columnInfos\":[{\"name\":\"v\",\"type\":3}],\"rows\":[{\"v\":") + r.real + "}]}");
  }
  // Parameters may go to any set in any order; within a set the first of a
  // name binds; a set without the name binds NULL.
  auto select = NewStatement(c.Get(), "SELECT :a AS a, :b AS b");
  const int first = select->AddSQLParameters(), second = select->AddSQLParameters();
  select->AddSQLParameters();
  EXPECT_EQ(select->set_parameter(X("a"), X("int"), X("2"), second), 0);
  EXPECT_EQ(select->set_parameter(X("a"), X("int"), X("1"), first), 0);
  EXPECT_EQ(select->set_parameter(X("a"), X("int"), X("9"), first), 0);
  EXPECT_EQ(select->set_parameter(X("b"), X("string"), X("y"), second), 0);
  EXPECT_EQ(select->set_parameter(X("b"), X("string"), X("x"), first), 0);
  EXPECT_EQ(select->set_parameter(X("b"), X("string"), X("z"), 3), -1);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(select.Get()).text,
            "{\"columnInfos\":[{\"name\":\"a\",\"type\":2},{\"name\":\"b\",\"type\":1}],\"rows\":[{\"a\":1,\"b\":\"x\"},"
            "{\"a\":2,\"b\":\"y\"},{\"a\":\"\",\"b\":\"\"}]}");
}

TEST_F(SqliteTest, FailedOrBusyUpdatesLeaveScriptsTransactionOpen) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "tx.db").code, 5);
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE t(k INTEGER PRIMARY KEY)").code, 8);
  // A file SQLite cannot open comes with the system's error number; a later
  // failure of another kind comes without, though SQLite still holds it.
  const DbResult attach = Update(c.Get(), "ATTACH '" + env->docs + "/no/such/folder.db' AS other");
  EXPECT_EQ(attach.code, 1211);
  EXPECT_EQ(attach.dbCode, SQLITE_CANTOPEN);
  EXPECT_EQ(attach.systemError, ENOENT);
  ASSERT_EQ(Do<Jx_DCMD_LiteDBConnection_Begin>(c.Get()).code, 1);
  ASSERT_EQ(Update(c.Get(), "INSERT INTO t VALUES(1)").code, 8);
  const DbResult dup = Update(c.Get(), "INSERT INTO t VALUES(1)");
  EXPECT_EQ(dup.code, 1211);
  EXPECT_EQ(dup.text, "LiteDBStatement executeUpdate Fail");
  EXPECT_NE(dup.dbText.find("UNIQUE constraint failed"), std::string::npos);
  EXPECT_EQ(dup.dbCode, SQLITE_CONSTRAINT);
  EXPECT_EQ(dup.dbExtended, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(dup.systemError, 0);
  EXPECT_EQ(sqlite3_get_autocommit(c->GetRealDB()), 0);
  ASSERT_EQ(Do<Jx_DCMD_LiteDBConnection_Commit>(c.Get()).code, 3);

  // Another writer holds the lock past the busy time-out: the update fails
  // busy, script's transaction stays open, and once the writer is done the
  // same transaction goes on.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((env->docs + "/tx.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(c->set_busytimeout(50), 0);
  ASSERT_EQ(Do<Jx_DCMD_LiteDBConnection_Begin>(c.Get()).code, 1);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES(9)", nullptr, nullptr, nullptr), SQLITE_OK);
  const DbResult busy = Update(c.Get(), "INSERT INTO t VALUES(2)");
  EXPECT_EQ(busy.code, 1211);
  EXPECT_EQ(busy.dbCode & 0xFF, SQLITE_BUSY);
  EXPECT_EQ(sqlite3_get_autocommit(c->GetRealDB()), 0);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Update(c.Get(), "INSERT INTO t VALUES(2)").code, 8);
  EXPECT_EQ(Update(c.Get(), "INSERT INTO t VALUES(3)").code, 8);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBConnection_Rollback>(c.Get()).code, 6);
  EXPECT_EQ(Query(c.Get(), "SELECT k FROM t ORDER BY k"),
            "{\"columnInfos\":[{\"name\":\"k\",\"type\":2}],\"rows\":[{\"k\":1},{\"k\":9}]}");
}

TEST_F(SqliteTest, StatementErrorsAndClose) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "errors.db").code, 5);
  auto bad = NewStatement(c.Get(), "SELEKT 1");
  const DbResult q = Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(bad.Get());
  EXPECT_EQ(q.code, 1210);
  EXPECT_EQ(q.text, "LiteDBStatement executeQuery Fail");
  EXPECT_NE(q.dbText.find("syntax error"), std::string::npos);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(bad.Get()).code, 1211);
  bad->set_query(Jx_XString());
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(bad.Get()).code, 1211);

  // A close on an idle statement unbinds it; a closed connection under a
  // statement makes its requests fail.
  auto s = NewStatement(c.Get(), "SELECT 1 AS one");
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(s.Get()).text,
            "{\"columnInfos\":[{\"name\":\"one\",\"type\":2}],\"rows\":[{\"one\":1}]}");
  EXPECT_EQ(Do<Jx_DCMD_LiteDBConnection_Close>(c.Get()).code, 2);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(s.Get()).code, 1210);
  EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_Close>(s.Get()).code, 9);
  EXPECT_EQ(s->get_sqlconnection(), nullptr);

  // A file that is not a database.
  device_fixture::WriteBytes(env->docs + "/text.db", std::string(4096, 'x'));
  ASSERT_EQ(Open(c.Get(), "text.db", 0).code, 5);  // SQLite reads lazily
  auto probe = NewStatement(c.Get(), "SELECT * FROM sqlite_master");
  const DbResult notDb = Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(probe.Get());
  EXPECT_EQ(notDb.code, 1210);
  EXPECT_EQ(notDb.dbCode, SQLITE_NOTADB);
}

// The end of the run closes a database that script still holds, with a
// statement still prepared on it: the write-ahead log is folded back into
// the file and removed, and every row is in the file.
TEST_F(SqliteTest, TheEndOfTheRunClosesHeldDatabasesWithTheirLogFoldedBack) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "held.db").code, 5);
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE t(v TEXT)").status, 1);
  for (const char* v : {"a", "b", "c"})
    ASSERT_EQ(Update(c.Get(), std::string("INSERT INTO t VALUES('") + v + "')").status, 1);
  auto held = NewStatement(c.Get(), "SELECT v FROM t");
  ASSERT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(held.Get()).status, 1);
  const std::string db = env->docs + "/held.db";
  ASSERT_TRUE(std::filesystem::exists(db + "-wal"));

  Jx_DeviceServiceObject::CloseAllForEnd();
  EXPECT_EQ(c->IsConnected(), 0);
  EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(db + "-shm"));
  sqlite3* check = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &check, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::string rows;
  sqlite3_exec(check, "SELECT group_concat(v) FROM t", [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
    return 0;
  }, &rows, nullptr);
  sqlite3_close(check);
  EXPECT_EQ(rows, "a,b,c");
}

TEST_F(SqliteTest, DatesHugeValuesAndACloseWhileAQueryWaits) {
  auto c = NewConnection();
  ASSERT_EQ(Open(c.Get(), "edge.db").code, 5);

  // Date and time parameters of number groups, year first, are stored in
  // one sortable form; anything else is stored as given.
  const struct {
    const char* type;
    const char* value;
    const char* stored;
  } dates[] = {
      {"date", "2024/1/5", "2024-01-05 00:00:00"},
      {"datetime", "2024-01-05 7:08:09", "2024-01-05 07:08:09"},
      {"time", "2024.12.31T23.59.60", "2024-12-31 23:59:60"},
      {"date", "2024-13-01", "2024-13-01"},
      {"date", "24-1-5", "24-1-5"},
      {"date", "2024-1", "2024-1"},
      {"date", "2024-1-5-1-2-3-4", "2024-1-5-1-2-3-4"},
      {"date", "2024-1-5 24:00", "2024-1-5 24:00"},
      {"date", "20240105123", "20240105123"},
      {"date", "tomorrow", "tomorrow"},
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(d.value);
    auto probe = NewStatement(c.Get(), "SELECT :v AS v");
    const int set = probe->AddSQLParameters();
    probe->set_parameter(X("v"), X(d.type), X(d.value), set);
    EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteQuery>(probe.Get()).text,
              std::string("{\"columnInfos\":[{\"name\":\"v\",\"type\":1}],\"rows\":[{\"v\":\"") + d.stored + "\"}]}");
  }

  // Large texts and blobs go in as bound values and come back whole.
  ASSERT_EQ(Update(c.Get(), "CREATE TABLE big(t TEXT, b BLOB)").code, 8);
  const std::string text(6 << 20, 'w');
  std::string base64;
  for (int i = 0; i < (3 << 20) / 3; ++i) base64 += "AAEC";  // 3 MB of 00 01 02
  auto insert = NewStatement(c.Get(), "INSERT INTO big VALUES(:t, :b)");
  const int set = insert->AddSQLParameters();
  insert->set_parameter(X("t"), X("string"), X(text), set);
  insert->set_parameter(X("b"), X("blob"), X(base64), set);
  ASSERT_EQ(Do<Jx_DCMD_LiteDBStatement_ExecuteUpdate>(insert.Get()).text, "1");
  EXPECT_EQ(Query(c.Get(), "SELECT length(t) AS n, length(b) AS m FROM big"),
            "{\"columnInfos\":[{\"name\":\"n\",\"type\":2},{\"name\":\"m\",\"type\":2}],\"rows\":[{\"n\":6291456,"
            "\"m\":3145728}]}");
  const std::string all = Query(c.Get(), "SELECT t, b FROM big");
  json_error_t error;
  json_t* doc = json_loads(all.c_str(), 0, &error);
  ASSERT_NE(doc, nullptr) << error.text;
  json_t* row = json_array_get(json_object_get(doc, "rows"), 0);
  EXPECT_EQ(json_string_value(json_object_get(row, "t")), text);
  EXPECT_EQ(json_string_value(json_object_get(row, "b")), base64);
  json_decref(doc);

  // A statement closed while its queued query waits for the statement:
  // the query then finds it closed and fails; nothing runs on a freed or
  // unbound statement.
  auto s = NewStatement(c.Get(), "SELECT 1 AS one");
  s->set_async(1);
  {
    Jx_AutoLock hold(s->OperationLock());
    Jx_DeviceServices::RequestDeviceCommand(new Jx_DCMD_LiteDBStatement_ExecuteQuery(device_fixture::Window(), s.Get()),
                                            0);
    EXPECT_EQ(Do<Jx_DCMD_LiteDBStatement_Close>(s.Get()).code, 9);
  }
  device_fixture::PumpUntil([&] { return s->results.size() == 2; });
  ASSERT_EQ(s->results.size(), 2u);
  EXPECT_EQ(s->results[1].code, 1210);
  EXPECT_EQ(s->get_sqlconnection(), nullptr);
}

// Stored text need not be UTF-8: each byte that opens no valid sequence
// becomes one U+FFFD, and the bytes after it are read again.
TEST(SqlJsonTest, InvalidUtf8BecomesReplacements) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string_view text;
    std::string json;
  } cases[] = {
      {"a\xC3\xA9\xF0\x9F\x98\x80", "\"a\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\xC0\x80", "\"" + r + r + "\""},          // overlong
      {"\xED\xA0\x80", "\"" + r + r + r + "\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // past U+10FFFF
      {"\xE2\x82" "a", "\"" + r + r + "a\""},      // cut
      {"\xF0\x9F\x98", "\"" + r + r + r + "\""},  // cut by the end
  };
  for (const auto& c : cases) {
    std::string out;
    JxAppendSqlJsonString(out, c.text, false);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

}  // namespace
