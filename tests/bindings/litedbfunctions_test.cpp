// The local-database functions through the engine with the real plug-in:
// script opens a database in the documents folder, writes rows in a
// transaction with parameter sets and reads them back; the file is then
// what the sqlite3 program reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "device_services_fixture.h"
#include "framework_fixture.h"

namespace {

using framework_fixture::Script;

// What the sqlite3 program prints for `sql` on the file.
std::string Sqlite3(const std::string& file, const std::string& sql) {
  // The shell sees the path in single quotes and the SQL in double quotes, so callers keep those
  // quotes and the shell's own characters out of them. Error text is folded into the output, so a
  // failing query shows up in the compared string.
  const std::string command = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no sqlite3>";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // Waits for the program to end. Its exit status is dropped, as callers judge by the text alone.
  pclose(pipe);
  return out;
}

// The sqlite3 program on a file, fed through its standard input.
class Sqlite3Session {
 public:
  // One pipe feeds the child's standard input, the other carries its standard output back. When no
  // pipe can be made the members keep -1, and the other methods then do nothing.
  explicit Sqlite3Session(const std::string& file) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_Pid = fork();
    if (m_Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // A child still holding the write end of its own input would never see end of file, and the
      // wait in Finish() would not return.
      close(in[1]);
      close(out[0]);
      execlp("sqlite3", "sqlite3", file.c_str(), static_cast<char*>(nullptr));
      // Reached only when the program could not be started. _exit skips the exit handlers and the
      // buffered output copied from the test process.
      _exit(127);
    }
    // The parent gives up the child's ends. With out[1] still open here, Line() would block
    // instead of meeting end of file once the child is gone.
    close(in[0]);
    close(out[1]);
    m_To = in[1];
    m_From = out[0];
  }
  ~Sqlite3Session() { Finish(); }
  void Send(const std::string& text) {
    // A short or failed write ends the session, after which Line() answers an empty string.
    if (m_To >= 0 && write(m_To, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Finish();
  }
  // Reads one line of its output.
  std::string Line() {
    std::string line;
    // One byte at a time, so nothing after the newline is taken from the next call. The read
    // blocks until the program prints, which lets a test use a printed word as proof that the
    // commands before it have run.
    char ch;
    while (m_From >= 0 && read(m_From, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
  }
  void Finish() {
    // Closing the program's input comes before the wait: end of file is what makes it exit.
    // Resetting the members lets the destructor call this again after a failed Send().
    if (m_To >= 0) close(m_To);
    if (m_From >= 0) close(m_From);
    m_To = m_From = -1;
    if (m_Pid > 0) waitpid(m_Pid, nullptr, 0);
    m_Pid = -1;
  }

 private:
  pid_t m_Pid = -1;
  int m_To = -1, m_From = -1;
};

// Descriptors of this process open on files under `folder`.
int OpenFilesUnder(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // Each entry is a link to what the descriptor is open on. One that cannot be read, such as a
    // descriptor closed since the listing, is skipped.
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    // A prefix test; the added slash keeps a sibling such as "kept2" from counting as "kept".
    if (!error && target.string().rfind(folder + "/", 0) == 0) ++n;
  }
  return n;
}

// Gives each test a connection `c` and a statement `s` in script, both reporting through ok() and
// err() into the `calls` list. Calls() hands that list over and leaves it empty, so each check
// sees only what came since the one before. Both objects work queued until a test sets their async
// flag to false.
class LiteDBFunctions : public DeviceServicesTest {
 protected:
  void SetUp() override {
    docs = engine_fixture::HomeFolder() + "/Documents";
    std::filesystem::create_directories(docs);
    // A success is kept as the JSON of its arguments, so ok(5, '') reads [5,""], and a failure as
    // "err " and the arguments joined by bars. The expected strings below are in these two forms.
    Script(u"var calls = []; function ok() { calls.push(JSON.stringify(Array.from(arguments))); }"
           u"function err() { calls.push('err ' + Array.from(arguments).join('|')); }"
           u"var c = drovana.__createLiteDBConnectionObject(null, ok, err);"
           u"var s = drovana.__createLiteDBStatementObject(null, ok, err);");
  }
  std::string docs;
};

TEST_F(LiteDBFunctions, WrongObjectsAnswerTheirFailureValue) {
  EXPECT_EQ(Script(u"typeof drovana.__createLiteDBConnectionObject()"), "object");
  // The last entry is a genuine statement object, so being an object of this API is not enough:
  // the kind has to match too.
  for (const char16_t* arg : {u"{}", u"1", u"undefined", u"null", u"s"}) {
    const std::u16string a(arg);
    EXPECT_EQ(Script(u"drovana.__openLiteDBConnectionHandle(" + a + u", 'x.db', 1)"), "false");
    EXPECT_EQ(Script(u"drovana.__setLiteDBConnectionHandleAsync(" + a + u", false)"), "false");
    EXPECT_EQ(Script(u"drovana.__setLiteDBStatementHandlelDbConnection(s, " + a + u")"), "false");
  }
  EXPECT_EQ(Script(u"drovana.__executeQueryLiteDBStatementHandle(c)"), "false");
  // Set numbers start at 0, so failure is -1 here and not false or 0.
  EXPECT_EQ(Script(u"drovana.__addParamsLiteDBStatementHandle({})"), "-1");
  // Each call answers the number of the set it added, 0 and then 1. Emptying the sets starts the
  // numbering again at 0.
  EXPECT_EQ(Script(u"[drovana.__addParamsLiteDBStatementHandle(s), drovana.__addParamsLiteDBStatementHandle(s),"
                   u" drovana.__initParamsLiteDBStatementHandle(s), drovana.__addParamsLiteDBStatementHandle(s)].join()"),
            "0,1,true,0");
  // A wrong object is reported by the return value alone, with no callback.
  EXPECT_TRUE(Calls().empty());
}

TEST_F(LiteDBFunctions, ScriptWritesRowsTheSqlite3ProgramReads) {
  // With both objects synchronous, the callback of a step has been made by the time Script()
  // returns, so each step can be checked on its own.
  Script(u"drovana.__setLiteDBConnectionHandleAsync(c, false); drovana.__setLiteDBStatementHandleAsync(s, false);"
         u"drovana.__setLiteDBStatementHandlelDbConnection(s, c);");
  // The steps share one connection and statement and depend on their order; the refused open even
  // repeats the message left by the failed commit before it. An update reports its changed rows as
  // text, "2" for the two parameter sets. The id 4294967297 is 2^32 + 1 and would come back as 1
  // if cut to 32 bits. The name holding SQL must be bound as a value, and its quote becomes &apos;
  // only in the query's JSON.
  const struct {
    const char16_t* call;
    const char* callback;
  } steps[] = {
      {u"drovana.__openLiteDBConnectionHandle(c, 'data/app.db', 1)", "[5,\"\"]"},
      {u"drovana.__setLiteDBStatementHandleQuery(s, 'CREATE TABLE t(id INTEGER, name TEXT, r REAL)'),"
       u"drovana.__executeUpdateLiteDBStatementHandle(s)", "[8,\"0\"]"},
      {u"drovana.__beginLiteDBConnectionHandle(c)", "[1,\"\"]"},
      {u"drovana.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(:id, :name, :r)');"
       u"[[1, \"x'); DROP TABLE t; --\", 0.5], [4294967297, 'plain', null]].forEach(function (row) {"
       u"  var i = drovana.__addParamsLiteDBStatementHandle(s);"
       u"  drovana.__setLiteDBStatementHandleParameter(s, 'id', 'int', String(row[0]), i);"
       u"  drovana.__setLiteDBStatementHandleParameter(s, 'name', 'string', row[1], i);"
       u"  drovana.__setLiteDBStatementHandleParameter(s, 'r', 'double', row[2], i); });"
       u"drovana.__executeUpdateLiteDBStatementHandle(s)", "[8,\"2\"]"},
      {u"drovana.__commitLiteDBConnectionHandle(c)", "[3,\"\"]"},
      {u"drovana.__initParamsLiteDBStatementHandle(s);"
       u"drovana.__setLiteDBStatementHandleQuery(s, 'SELECT id, name FROM t ORDER BY id');"
       u"drovana.__executeQueryLiteDBStatementHandle(s)",
       "[7,\"{\\\"columnInfos\\\":[{\\\"name\\\":\\\"id\\\",\\\"type\\\":2},{\\\"name\\\":\\\"name\\\",\\\"type\\\":1}],"
       "\\\"rows\\\":[{\\\"id\\\":1,\\\"name\\\":\\\"x&apos;); DROP TABLE t; --\\\"},"
       "{\\\"id\\\":4294967297,\\\"name\\\":\\\"plain\\\"}]}\"]"},
      {u"drovana.__commitLiteDBConnectionHandle(c)",
       "err 1204|LiteDBConnection commit Fail|1|cannot commit - no transaction is active|1|0"},
      {u"drovana.__openLiteDBConnectionHandle(c, '/etc/app.db', 1)", "err 1206|LiteDBConnection open Fail|1|"
       "cannot commit - no transaction is active|1|0"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(Jx_XString(step.call).ToUtf8());
    // The failing steps answer true as well: the return value does not tell the outcome, the
    // callback does.
    EXPECT_EQ(Script(step.call), "true");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], step.callback);
  }
  EXPECT_FALSE(std::filesystem::exists("/etc/app.db"));
  // The relative name was resolved against the documents folder, and the "data" folder was made by
  // the open, not by the test.
  const std::string file = docs + "/data/app.db";
  // The program prints a null as nothing, hence the two bars in a row before "null". The quote is
  // stored plain, without the JSON's escape.
  EXPECT_EQ(Sqlite3(file, "SELECT id, typeof(id), name, r, typeof(r) FROM t ORDER BY id"),
            "1|integer|x'); DROP TABLE t; --|0.5|real\n4294967297|integer|plain||null\n");
  // Write-ahead logging is recorded in the database file, so another program sees the mode the
  // connection chose.
  EXPECT_EQ(Sqlite3(file, "PRAGMA journal_mode"), "wal\n");
}

// Rows name and type their parameters with strings kept across rows, with
// strings made anew for every call (a collection in between), with more
// names than a call remembers, with string objects, and with a value whose
// conversion sets a parameter of its own: each parameter binds by the
// name and type of its own call.
TEST_F(LiteDBFunctions, EveryCallBindsByItsOwnNameAndType) {
  // Row 0 uses kept strings, row 1 builds its names anew, row 2 its types, and row 3 passes String
  // objects as names. The type moves on by one with each row and column, so a type remembered from
  // an earlier call would show. In the last call, converting the value for `outer` runs a complete
  // call for `inner` halfway through.
  Script(u"drovana.__setLiteDBConnectionHandleAsync(c, false); drovana.__setLiteDBStatementHandleAsync(s, false);"
         u"drovana.__setLiteDBStatementHandlelDbConnection(s, c);"
         u"drovana.__openLiteDBConnectionHandle(c, 'names.db', 1);"
         u"var cols = []; for (var j = 0; j < 10; ++j) cols.push('c' + j);"
         u"drovana.__setLiteDBStatementHandleQuery(s, 'CREATE TABLE t(' + cols.join() + ')');"
         u"drovana.__executeUpdateLiteDBStatementHandle(s);"
         u"drovana.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(' + cols.map(function (n) {"
         u"  return ':' + n; }).join() + ')');"
         u"var P = drovana.__setLiteDBStatementHandleParameter, types = ['int', 'string', 'double'];"
         u"for (var row = 0; row < 4; ++row) {"
         u"  var k = drovana.__addParamsLiteDBStatementHandle(s);"
         u"  for (var j = 0; j < 10; ++j) {"
         u"    var name = row == 1 ? ['c', j].join('') : row == 3 ? new String(cols[j]) : cols[j];"
         u"    var type = types[(row + j) % 3];"
         u"    if (row == 2) type = type.split('').join('');"
         u"    P(s, name, type, String(row * 10 + j), k);"
         u"    if (j == 4) gc();"
         u"  }"
         u"}"
         u"var inner = drovana.__addParamsLiteDBStatementHandle(s), outer = drovana.__addParamsLiteDBStatementHandle(s);"
         u"P(s, 'c0', 'int', { toString: function () { P(s, 'c0', 'string', 'inner', inner); return '7'; } }, outer);"
         u"drovana.__executeUpdateLiteDBStatementHandle(s);");
  // Six rows from one execution: the four of the loop, then `inner` and `outer`.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]", "[8,\"0\"]", "[8,\"6\"]"}));
  std::string expected, columns, nulls;
  // In the order of `types` in the script. The columns are declared without a type, so typeof
  // gives the type that was bound: row 2, column 3 holds 23 with (2 + 3) % 3 = 2, printed as
  // "23.0|real".
  const char* kinds[] = {"|integer", "|text", ".0|real"};
  for (int row = 0; row < 4; ++row) {
    for (int j = 0; j < 10; ++j) expected += (j ? "|" : "") + std::to_string(row * 10 + j) + kinds[(row + j) % 3];
    expected += "\n";
  }
  // The last two sets name only c0; the nine other parameters stay unset and are stored as null.
  for (int j = 1; j < 10; ++j) nulls += "||null";
  expected += "inner|text" + nulls + "\n7|integer" + nulls + "\n";
  for (int j = 0; j < 10; ++j) columns += (j ? ", c" : "c") + std::to_string(j) + ", typeof(c" + std::to_string(j) + ")";
  // Ordering by rowid gives the order of insertion, which is the order in which the sets were
  // added.
  EXPECT_EQ(Sqlite3(docs + "/names.db", "SELECT " + columns + " FROM t ORDER BY rowid"), expected);
}

// Values that the engine holds in one byte a character, short and long,
// ASCII or not, and in two, are stored as their text; set numbers given as
// texts, fractions or objects convert as numbers do.
TEST_F(LiteDBFunctions, ValuesOfEveryWidthAndSetNumbersOfEveryForm) {
  // The forEach fills sets 0 to 5 and the three bare A(s) calls add 6, 7 and 8. Those are then
  // addressed as the text '6', as 7.9, which is cut to 7, and through an object's valueOf. The
  // accented letters fit in one byte each; the last value of the list needs two.
  Script(u"var X = drovana, P = X.__setLiteDBStatementHandleParameter, A = X.__addParamsLiteDBStatementHandle;"
         u"X.__setLiteDBConnectionHandleAsync(c, false); X.__setLiteDBStatementHandleAsync(s, false);"
         u"X.__setLiteDBStatementHandlelDbConnection(s, c); X.__openLiteDBConnectionHandle(c, 'bytes.db', 1);"
         u"X.__setLiteDBStatementHandleQuery(s, 'CREATE TABLE t(k, v)'); X.__executeUpdateLiteDBStatementHandle(s);"
         u"X.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(:k, :v)');"
         u"['plain', 'caf\u00e9 \u00ff', 'x'.repeat(70) + '\u00e9', 'y'.repeat(300) + '\u00e0', '',"
         u"  '\u4e2d\u20ac'].forEach("
         u"  function (v, i) { var k = A(s); P(s, 'k', 'int', String(i), k); P(s, 'v', 'string', v, k); });"
         u"A(s); A(s); A(s);"
         u"P(s, 'k', 'int', '6', '6'); P(s, 'v', 'string', 'text', 6);"
         u"P(s, 'k', 'int', '7', 7.9); P(s, 'v', 'string', 'fraction', 7);"
         u"P(s, 'k', 'int', '8', { valueOf: function () { return 8; } }); P(s, 'v', 'string', 'object', 8);"
         u"X.__executeUpdateLiteDBStatementHandle(s);");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]", "[8,\"0\"]", "[8,\"9\"]"}));
  EXPECT_EQ(Sqlite3(docs + "/bytes.db", "SELECT k, v FROM t ORDER BY rowid"),
            "0|plain\n1|caf\xC3\xA9 \xC3\xBF\n2|" + std::string(70, 'x') + "\xC3\xA9\n3|" + std::string(300, 'y') +
                "\xC3\xA0\n4|\n5|\xE4\xB8\xAD\xE2\x82\xAC\n6|text\n7|fraction\n8|object\n");
}

// Parameter calls that switch between statements, other objects and a
// statement made after the one before was collected reach the statement
// they name.
TEST_F(LiteDBFunctions, ParameterCallsReachTheStatementTheyName) {
  // The first statement only creates the table, its INSERT being replaced before it runs. `first`
  // is then made again, so that it and `second` both start with the INSERT and no sets.
  Script(u"var X = drovana;"
         u"function statement() {"
         u"  var t = X.__createLiteDBStatementObject(null, ok, err);"
         u"  X.__setLiteDBStatementHandleAsync(t, false); X.__setLiteDBStatementHandlelDbConnection(t, c);"
         u"  X.__setLiteDBStatementHandleQuery(t, 'INSERT INTO t VALUES(:a)'); return t; }"
         u"X.__setLiteDBConnectionHandleAsync(c, false); X.__openLiteDBConnectionHandle(c, 'switch.db', 1);"
         u"var first = statement(); X.__setLiteDBStatementHandleQuery(first, 'CREATE TABLE t(a)');"
         u"X.__executeUpdateLiteDBStatementHandle(first);"
         u"first = statement(); var second = statement();");
  // Each statement numbers its own sets: `first` answers 0, `second` 0 and later 1, although the
  // calls alternate. The connection and the plain object are refused in between, and their 9 must
  // not land in the statement used just before.
  EXPECT_EQ(Script(u"var P = X.__setLiteDBStatementHandleParameter, A = X.__addParamsLiteDBStatementHandle;"
                   u"[A(first), A(second), A(c), A(second), P(first, 'a', 'int', '1', 0), P(c, 'a', 'int', '9', 0),"
                   u" P(second, 'a', 'int', '2', 0), P({}, 'a', 'int', '9', 0), P(second, 'a', 'int', '3', 1)].join()"),
            "0,0,-1,1,true,false,true,false,true");
  // `gone` leaves a set holding 9 that is never executed. `third`, made after the collection, must
  // start without it and insert the single row 4.
  Script(u"(function () { var gone = statement(); A(gone); P(gone, 'a', 'int', '9', 0); })(); gc();"
         u"var third = statement(); A(third); P(third, 'a', 'int', '4', 0);"
         u"[first, second, third].forEach(function (t) { X.__executeUpdateLiteDBStatementHandle(t); });");
  // After the open and the CREATE TABLE come one row from `first`, two from `second` and one from
  // `third`.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]", "[8,\"0\"]", "[8,\"1\"]", "[8,\"2\"]", "[8,\"1\"]"}));
  EXPECT_EQ(Sqlite3(docs + "/switch.db", "SELECT group_concat(a) FROM t"), "1,2,3,4\n");
}

// Neither object is made synchronous here, so the query is requested without waiting for the open
// to report. The callbacks must still come in the order of the requests.
TEST_F(LiteDBFunctions, QueuedQueryArrivesLater) {
  EXPECT_EQ(Script(u"drovana.__openLiteDBConnectionHandle(c, 'queued.db', 1)"), "true");
  Script(u"drovana.__setLiteDBStatementHandlelDbConnection(s, c);"
         u"drovana.__setLiteDBStatementHandleQuery(s, 'SELECT 2 AS two')");
  EXPECT_EQ(Script(u"drovana.__executeQueryLiteDBStatementHandle(s)"), "true");
  WaitForCalls(2);
  // The column is an expression with no declared type, yet it is reported as type 2, like the
  // INTEGER column of the earlier test.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "[5,\"\"]",
                         "[7,\"{\\\"columnInfos\\\":[{\\\"name\\\":\\\"two\\\",\\\"type\\\":2}],\\\"rows\\\":[{\\\"two\\\":2}]}\"]"}));
}

// Script has begun a transaction but written nothing in it when another process takes the write
// lock. The update must wait for that process to commit and then succeed, not report a busy
// database.
TEST_F(LiteDBFunctions, AnUpdateWaitsForAnotherWriterInsideScriptsTransaction) {
  Script(u"drovana.__setLiteDBConnectionHandleAsync(c, false);"
         u"drovana.__openLiteDBConnectionHandle(c, 'shared.db', 1);"
         u"drovana.__setLiteDBStatementHandlelDbConnection(s, c);"
         u"drovana.__setLiteDBStatementHandleAsync(s, false);"
         u"drovana.__setLiteDBStatementHandleQuery(s, 'CREATE TABLE t(k INTEGER)');"
         u"drovana.__executeUpdateLiteDBStatementHandle(s);"
         u"drovana.__beginLiteDBConnectionHandle(c);"
         u"drovana.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(1)');"
         u"drovana.__executeUpdateLiteDBStatementHandle(s);");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]", "[8,\"0\"]", "[1,\"\"]", "[8,\"1\"]"}));
  // The first insert holds the write lock until commit: end it and let
  // the other writer in first, then open the next transaction.
  Script(u"drovana.__commitLiteDBConnectionHandle(c); drovana.__beginLiteDBConnectionHandle(c);");
  // Drops the callbacks of the commit and the begin, so that the later check sees the update
  // alone.
  Calls();
  {
    Sqlite3Session other(docs + "/shared.db");
    // BEGIN IMMEDIATE takes the write lock at once, not at the first write. The printed word tells
    // the test that the commands before it have been carried out.
    other.Send("BEGIN IMMEDIATE;\nINSERT INTO t VALUES(9);\n.print locked\n");
    ASSERT_EQ(other.Line(), "locked");
    // The statement is switched to queued because a synchronous update would hold this thread
    // while it waits, and the COMMIT below that frees the lock would never be sent.
    Script(u"drovana.__setLiteDBStatementHandleAsync(s, true);"
           u"drovana.__setLiteDBStatementHandleQuery(s, 'INSERT INTO t VALUES(2)');"
           u"drovana.__executeUpdateLiteDBStatementHandle(s);");
    other.Send("COMMIT;\n.print done\n");
    EXPECT_EQ(other.Line(), "done");
  }
  WaitForCalls(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[8,\"1\"]"}));
  Script(u"drovana.__commitLiteDBConnectionHandle(c)");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[3,\"\"]"}));
  // The rows went in as 1, 9, 2; the inner query sorts them so that the joined text does not
  // depend on that order.
  EXPECT_EQ(Sqlite3(docs + "/shared.db", "SELECT group_concat(k) FROM (SELECT k FROM t ORDER BY k)"), "1,2,9\n");
}

// Connections and statements whose callbacks refer to themselves and to
// each other, queued and synchronous, opened and then dropped by script:
// a full collection closes every file.
TEST_F(LiteDBFunctions, DroppedObjectsWhoseCallbacksReferToThemCloseTheirFiles) {
  // Each round ties a connection, a statement, their closures and the shared `self` into a cycle,
  // which only a collector that follows the callbacks can free. Even rounds are queued and odd
  // ones synchronous, so both ways of working are covered.
  Script(u"(function () { for (var i = 0; i < 100; ++i) (function (i) {"
         u"  var X = drovana, self = {};"
         u"  var conn = X.__createLiteDBConnectionObject(self, function () { ok.apply(this, arguments); this.conn; stmt; },"
         u"                                                function () { err(conn); });"
         u"  var stmt = X.__createLiteDBStatementObject(self, function () { ok.apply(this, arguments); this.stmt; conn; },"
         u"                                             function () { err(stmt); });"
         u"  self.conn = conn; self.stmt = stmt;"
         u"  X.__setLiteDBConnectionHandleAsync(conn, i % 2 == 0);"
         u"  X.__setLiteDBStatementHandleAsync(stmt, i % 2 == 0);"
         u"  X.__setLiteDBStatementHandlelDbConnection(stmt, conn);"
         u"  X.__openLiteDBConnectionHandle(conn, 'kept/' + i + '.db', 1);"
         u"  X.__setLiteDBStatementHandleQuery(stmt, 'CREATE TABLE t(a)');"
         u"  X.__executeUpdateLiteDBStatementHandle(stmt);"
         u"})(i); })();");
  // Two callbacks for each of the 100 pairs. Synchronous and queued results mix, so they are
  // counted below and not compared in order.
  WaitForCalls(200);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "[5,\"\"]"), 100);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "[8,\"0\"]"), 100);
  const std::string folder = docs + "/kept";
  // The files must still be open here, or the zero after the collection would prove nothing. It is
  // a lower bound because the log files SQLite keeps beside a database count too.
  EXPECT_GE(OpenFilesUnder(folder), 100);
  Script(u"gc()");
  EXPECT_EQ(OpenFilesUnder(folder), 0);
}

// An object that script drops while its request is queued still hears the
// result, and goes with the next collection after it.
TEST_F(LiteDBFunctions, AnObjectDroppedWithARequestUnderWayHearsTheResult) {
  // When gc() runs, the connection is referred to only by its own callback, while the open it
  // asked for may still be under way.
  Script(u"(function () {"
         u"  var conn = drovana.__createLiteDBConnectionObject(null, function () { ok.apply(this, arguments); conn; }, err);"
         u"  drovana.__openLiteDBConnectionHandle(conn, 'dropped/late.db', 1);"
         u"})(); gc();");
  WaitForCalls(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]"}));
  // With the result delivered, the request no longer keeps the connection alive, and this
  // collection has to close its file.
  Script(u"gc()");
  EXPECT_EQ(OpenFilesUnder(docs + "/dropped"), 0);
}

// An absolute path outside the documents folder is opened once the confirmation answers yes. The
// missing folders on the way are created by the open, as the test makes none.
TEST_F(LiteDBFunctions, TheUsersYesOpensAPathOutsideTheDocumentsFolder) {
  JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
    checked = 0;
    return static_cast<int>(JX_CONFIRM_YES);
  });
  const std::string folder = engine_fixture::HomeFolder() + "/outside/asked";
  const std::u16string path(Jx_XString::FromUtf8(folder + "/app.db").View());
  EXPECT_EQ(Script(u"drovana.__openLiteDBConnectionHandle(c, '" + path + u"', 1)"), "true");
  // The open is queued and may ask its question only after Script() has returned, so the yes
  // answer stays in place until the callback has come.
  WaitForCalls(1);
  // The back end is set for the whole process and would outlive this test, so a refusing one is
  // left for whatever runs next.
  JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
    checked = 0;
    return static_cast<int>(JX_CONFIRM_NO);
  });
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[5,\"\"]"}));
  EXPECT_TRUE(std::filesystem::exists(folder + "/app.db"));
}

}  // namespace
