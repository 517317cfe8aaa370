// Logging, trace and dataset conversion through the script object: the
// trace roads (start-error log, general log, trace file) for a table of
// calls, "%" texts that stay data on every road, the log path, converters
// round-tripped and the separators, also while a worker converts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "basic/jx_buffer.h"
#include "framework_fixture.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"

namespace {

using framework_fixture::Script;

// Calls script's log, trace and dataset functions and checks the files and strings they leave
// behind. The fixture gives each test a fresh general log and a trace file, and the tests count
// marker texts in what Read returns. Read yields an empty text for a file that cannot be opened,
// so a missing file simply counts as zero matches. The record and unit separators outlive a single
// call, so TearDown puts them back for the next test.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each match, so overlapping matches count too; the tests
// avoid this by using a distinct marker for each call.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TraceFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    host = engine_fixture::Platform();
    log = engine_fixture::HomeFolder() + "/trace-general.log";
    // A log left by an earlier test would spoil the counts, so it goes before the manager opens
    // the path.
    std::filesystem::remove(log);
    ASSERT_GE(Jx_LogManager::CreateManager(Jx_XString::FromUtf8(log).GetData(), 1 << 20, 1, false), 0);
    host->m_strTraceMode = Jx_XString(u"new");
    host->m_nTraceDuration = 0;
    Jx_XString path;
    // Fills path with the name of the trace file; it is kept in trace because a test may clear the
    // host's own copy before the file is read or removed.
    Jx_SystemUtil::MakeTraceLogFile(path, host, host->m_strTraceMode, 0);
    trace = path.ToUtf8();
  }
  // The converter tests finish with '|' as the record separator, so both separators are set back
  // to the values the other texts are written with.
  void TearDown() override {
    Jx_LogManager::DestroyManager();
    std::filesystem::remove(trace);
    host->m_strTraceLogFile = Jx_XString();
    SetSSVRecordTokenSeparator(u"\x1E");
    SetSSVUnitTokenSeparator(u"\x1F");
  }
  Jx_PlatformGlobal* host = nullptr;
  std::string log, trace;
};

TEST_F(TraceFunctions, EachCallReachesItsRoadsAsData) {
  // Each row names the files that must hold its text exactly once; the others must not hold it at
  // all. The first text would change if it were used as a format, since "%%" would shrink to "%",
  // and the count would drop to 0.
  const struct {
    const char16_t* call;
    const char* text;  // the message, unique per row
    bool startError, general, traceFile;
  } rows[] = {
      {u"drovana.__writeTraceLog('w1 %s%n%%')", "w1 %s%n%%", true, false, false},
      {u"drovana.__writeTraceLog('w2 %d', 3, 'file', 0, 3)", "w2 %d", false, true, true},
      {u"drovana.__writeTraceLog('w3', 1, 'file', 0, 3)", "w3", false, false, false},  // below the threshold
      {u"drovana.__writeTraceLog('w4', 3, 'none')", "w4", false, false, false},
      {u"drovana.__writeTraceLog('w5', 9, 'file', 0, 0)", "w5", false, false, true},   // no such log level
      {u"drovana.__trace('t1 %s%n')", "t1", false, false, false},
      {u"drovana.__trace('warn', 't2 %x')", "t2", false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Script(r.call), "undefined");
    // The files are read right after each call, so a line must have reached its file by the time
    // the script function returns.
    EXPECT_EQ(Count(Read(host->m_strStartErrorLog.ToUtf8()), r.text), r.startError ? 1u : 0u);
    EXPECT_EQ(Count(Read(log), r.text), r.general ? 1u : 0u);
    EXPECT_EQ(Count(Read(trace), r.text), r.traceFile ? 1u : 0u);
  }
  EXPECT_EQ(Script(u"drovana.__getLogFilePath()"), Jx_LogManager::GetLogFilePath().ToUtf8());

  // Released: later lines reach the general log only.
  Script(u"drovana.__deleteTraceLogFile()");
  EXPECT_TRUE(host->m_strTraceLogFile.IsEmpty());
  // Level 4 does exist, unlike the 9 of row w5, so this line reaches the general log even though
  // the trace file has been released.
  Script(u"drovana.__writeTraceLog('w6', 4, 'file', 0, 0)");
  EXPECT_EQ(Count(Read(log), "w6"), 1u);
  EXPECT_EQ(Count(Read(trace), "w6"), 0u);
}

TEST_F(TraceFunctions, SettingsReachTheHost) {
  Script(u"drovana.__setLogLevel(2); drovana.__setTraceMode('append'); drovana.__setTraceDuration(7);");
  // Script's level 2 is held as the threshold 30000. The trace mode is looked up on the host, but
  // the duration on the log manager.
  EXPECT_EQ(Jx_LogManager::GetInstance()->GetThreshold(), 30000);
  EXPECT_TRUE(host->m_strTraceMode == Jx_XString(u"append"));
  EXPECT_EQ(Jx_LogManager::GetInstance()->GetTraceDuration(), 7);
}

TEST_F(TraceFunctions, ConvertersRoundTrip) {
  // R ends a record and U parts the units within it; the second R at the end of block is an empty
  // record. b64 is needed because the stream converter returns a buffer while its inverse takes
  // base64 text. Bytes past the end count as 0 and are written as '=': a last group of one byte
  // gives two characters and "==".
  Script(u"var R = '\\x1e', U = '\\x1f';"
         u"var block = 'Dataset:d' + R + '_RowType_' + U + 'c:INT(4)' + R + 'n' + U + '7' + R + R;"
         u"var stream = 'SSV' + R + block;"
         u"function b64(buffer) { var a = new Uint8Array(buffer), s = '', k ="
         u"  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';"
         u"  for (var i = 0; i < a.length; i += 3) { var n = a[i] << 16 | (a[i + 1] | 0) << 8 | (a[i + 2] | 0);"
         u"    s += k[n >> 18] + k[n >> 12 & 63] + (i + 1 < a.length ? k[n >> 6 & 63] : '=') +"
         u"      (i + 2 < a.length ? k[n & 63] : '='); }"
         u"  return s; }");
  // The dataset converter's output goes straight back in without b64. Only the start is compared,
  // which leaves open what follows the last record.
  EXPECT_EQ(Script(u"drovana.__convertDatasetBINToSSV(drovana.__convertDatasetSSVToBIN(block)).startsWith("
                   u"'Dataset:d' + R + '_RowType_' + U + 'c:INT(4)' + R + 'n' + U + '7')"),
            "true");
  EXPECT_EQ(Script(u"drovana.__convertStreamBINToSSV(b64(drovana.__convertStreamSSVToBIN(stream))).startsWith("
                   u"'SSV' + R + 'Dataset:d')"),
            "true");
  // The order of the rows matters. Those using stream need the default separator it was built
  // with, and the last row expects the '|' set by the row before it. Cutting the base64 text to 12
  // characters leaves 9 bytes, a broken stream that converts to an empty text.
  const struct {
    const char16_t* call;
    const char* result;
  } rows[] = {
      {u"drovana.__convertDatasetBINToSSV('')", ""},
      {u"drovana.__convertDatasetBINToSSV('not base64!')", ""},
      {u"drovana.__convertStreamBINToSSV(b64(drovana.__convertStreamSSVToBIN(stream)).slice(0, 12))", ""},
      {u"drovana.__convertDatasetSSVToBIN('')", ""},
      {u"drovana.__convertStreamSSVToBIN('').byteLength", "0"},
      {u"drovana.__convertStreamSSVToBIN('XYZ').byteLength", "0"},
      {u"drovana.__setSSVRecordTokenSeparator('|');"
       u"drovana.__convertStreamBINToSSV(b64(drovana.__convertStreamSSVToBIN('SSV|' + 'a=1|'))).slice(0, 4)",
       "SSV|"},
      // Too long for its setting: the separator stays.
      {u"drovana.__setSSVRecordTokenSeparator('123456789');"
       u"drovana.__convertStreamBINToSSV(b64(drovana.__convertStreamSSVToBIN('SSV|' + 'a=1|'))).slice(0, 4)",
       "SSV|"},
  };
  for (const auto& r : rows) EXPECT_EQ(Script(r.call), r.result);
}

// A load worker converts while script switches the separator: every text
// it makes uses one separator throughout.
TEST_F(TraceFunctions, SeparatorChangesDuringAWorkersConversion) {
  Jx_Buffer stream;
  // The stream is built before the worker starts and is only read from then on, so the separator
  // is the one thing that changes during the conversions. The untyped a=1 comes back as
  // a:STRING=1.
  ASSERT_GT(ConvertStreamData_SSVtoBIN(Jx_XString(u"SSV\x1E" u"a=1\x1E" u"b=2\x1E"), stream), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread worker([&] {
    while (!stop) {
      Jx_XString text;
      ConvertStreamData_BINtoSSV(stream, text);
      const std::u16string t(text.View());
      bool whole = false;
      // The default \x1E is among the accepted separators because the worker may convert before
      // the first switch. Comparing the whole text means that a mix such as "SSV|a:STRING=1~~"
      // matches none of the three.
      for (const std::u16string sep : {u"|", u"~~", u"\x1E"})
        whole = whole || t == u"SSV" + sep + u"a:STRING=1" + sep + u"b:STRING=2" + sep;
      // ++mixed runs only for a text that matched nothing, and only the first such text is
      // reported, so a failure does not flood the output.
      if (!whole && ++mixed == 1) ADD_FAILURE() << text.ToUtf8();
    }
  });
  // The two separators differ in length as well as in characters, so a change halfway through a
  // conversion would show in either way.
  for (int i = 0; i < 300; ++i)
    Script(i % 2 ? u"drovana.__setSSVRecordTokenSeparator('|')" : u"drovana.__setSSVRecordTokenSeparator('~~')");
  // The worker loops until it sees this flag, so it must be set before join, which would otherwise
  // wait forever.
  stop = true;
  worker.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
