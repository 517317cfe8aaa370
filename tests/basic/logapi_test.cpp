/*
 * Exercises the file logger by writing through its interface and reading the resulting files back
 * from a temporary folder. The tests follow a message from the level threshold through formatting
 * and escaping to the file, and on into numbered backups once a file is full. Initialize must
 * succeed before messages are kept, and calling it again reopens the log. Files are read while the
 * logger is still open, so a line has to be in the file by the time its log call returns.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_dir.h"
#include "basic/jx_logapi.h"
#include "tempdir.h"

namespace {

// Opens the file afresh on each call, so it sees what has been written so far. A file that cannot
// be opened gives an empty list, which is why callers check the size before indexing.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Hands the object back through DestroyAPI instead of a plain delete, also when a failed ASSERT
// leaves the test early.
struct ApiDeleter {
  void operator()(Jx_LogAPI* api) const { Jx_LogAPI::DestroyAPI(api); }
};
using ApiPtr = std::unique_ptr<Jx_LogAPI, ApiDeleter>;

using JxLogAPI = TempDirTest;

TEST_F(JxLogAPI, WritesLinesAtOrAboveTheThreshold) {
  ApiPtr api(Jx_LogAPI::CreateAPI(Jx_LogAPI::LEVEL_INFO, false, nullptr));
  ASSERT_TRUE(api);
  // The last two flags are append and create missing folders, as the later calls show: append
  // false empties the file, and a missing folder without the last flag gives -1.
  ASSERT_EQ(api->Initialize(P("/sub/dir/app.log").GetData(), 204800, 3, true, true), 0);  // folders made
  api->LogTrace("START", "trace");
  api->LogDebug("START", "debug");
  api->LogInfo("START", "(InitInstance) Start Drovana(x)");
  api->LogWarn("HTTP", "w");
  api->LogError("CacheDB", "e");
  api->LogFatal("PG", "f");
  // Above the highest level, so even a fatal message is dropped.
  api->SetLogLevel(Jx_LogAPI::LEVEL_OFF);
  api->LogFatal("PG", "dropped");
  api->SetLogLevel(Jx_LogAPI::LEVEL_TRACE);
  api->SetLogName(u"app");
  api->LogTrace("trace", "\xC3\xA9");
  api->RootMessage("ROOT", "ext", Jx_LogAPI::LEVEL_WARN, 42, "mod", "root text");
  auto lines = Lines(S("/sub/dir/app.log"));
  // Of the nine messages three are missing: trace and debug lay below INFO, and one fatal came
  // while the level was OFF.
  ASSERT_EQ(lines.size(), 6u);
  // "YYYY-MM-DD hh:mm:ss.mmm " and then the level, category and text.
  const std::string stamp = "0000-00-00 00:00:00.000 ";
  ASSERT_GT(lines[0].size(), stamp.size());
  // A '0' in the pattern marks a place that must hold a digit; the other places must hold a
  // non-digit. Their exact characters are not compared.
  for (size_t i = 0; i < stamp.size(); ++i) {
    EXPECT_EQ(stamp[i] == '0', isdigit(static_cast<unsigned char>(lines[0][i])) != 0) << lines[0];
  }
  EXPECT_EQ(lines[0].substr(stamp.size()), "INFO  [START] (InitInstance) Start Drovana(x)");
  EXPECT_NE(lines[1].find("WARN  [HTTP] w"), std::string::npos);
  EXPECT_NE(lines[2].find("ERROR [CacheDB] e"), std::string::npos);
  EXPECT_NE(lines[3].find("FATAL [PG] f"), std::string::npos);
  EXPECT_NE(lines[4].find("TRACE [trace] (app) \xC3\xA9"), std::string::npos);
  // The first argument stands where the level name would be, and source and number follow as
  // "mod#42: ". The name set above applies here as well.
  EXPECT_NE(lines[5].find("ROOT [ext] (app) mod#42: root text"), std::string::npos);
  EXPECT_EQ(api->GetLogFilePath().ToUtf8(), S("/sub/dir/app.log"));
  EXPECT_EQ(api->GetLogFullPath().ToUtf8(), S("/sub/dir/app.log"));

  // A restart that appends keeps the lines; one that does not, starts empty.
  ASSERT_EQ(api->Initialize(P("/sub/dir/app.log").GetData(), 204800, 3, true, false), 0);
  api->LogInfo("X", "more");
  EXPECT_EQ(Lines(S("/sub/dir/app.log")).size(), 7u);
  ASSERT_EQ(api->Initialize(P("/sub/dir/app.log").GetData(), 204800, 3, false, false), 0);
  api->LogInfo("X", "fresh");
  EXPECT_EQ(Lines(S("/sub/dir/app.log")).size(), 1u);
  api->Shutdown();
  api->LogInfo("X", "after shutdown");
  EXPECT_EQ(Lines(S("/sub/dir/app.log")).size(), 1u);
}

TEST_F(JxLogAPI, RollsIntoNumberedBackups) {
  ApiPtr api(Jx_LogAPI::CreateAPI(0, false, nullptr));
  ASSERT_EQ(api->Initialize(P("/r.log").GetData(), 4096, 2, false, false), 0);
  std::string text(1000, 'a');
  for (int i = 0; i < 20; ++i) {
    // Marks the messages 'A' to 'T', so that a line tells which message it came from.
    text[0] = static_cast<char>('A' + i);
    api->LogInfo("R", text.c_str());
  }
  // Each file holds whole lines within the size; the two newest backups stay.
  for (const char* name : {"/r.log", "/r.log.1", "/r.log.2"}) {
    // Opening at the end makes tellg return the file size.
    std::ifstream in(S(name), std::ios::ate);
    ASSERT_TRUE(in) << name;
    EXPECT_LE(static_cast<int>(in.tellg()), 4096) << name;
  }
  EXPECT_EQ(Jx_Dir::IsExist(P("/r.log.3")), 0);
  auto current = Lines(S("/r.log"));
  ASSERT_FALSE(current.empty());
  EXPECT_NE(current.back().find("] T"), std::string::npos);  // the 20th message is the newest
  auto older = Lines(S("/r.log.1"));
  ASSERT_FALSE(older.empty());
  // A line takes 24 + 10 + 1000 characters and a line end, 1035 bytes, so three fit into 4096.
  // Twenty messages leave S and T in the current file, and the newest backup must end with 'T' - 2
  // = 'R': no message is lost at the roll.
  EXPECT_NE(older.back().find("] " + std::string(1, static_cast<char>('T' - current.size()))), std::string::npos);

  // Without backups the file just starts again.
  ApiPtr solo(Jx_LogAPI::CreateAPI(0, false, nullptr));
  // At 100 bytes not one of these lines would fit.
  ASSERT_EQ(solo->Initialize(P("/s.log").GetData(), 100, 0, false, false), 0);  // raised to 4096
  for (int i = 0; i < 10; ++i) solo->LogInfo("S", text.c_str());
  EXPECT_EQ(Jx_Dir::IsExist(P("/s.log.1")), 0);
  EXPECT_LE(Lines(S("/s.log")).size(), 4u);
}

TEST_F(JxLogAPI, ManyThreadsKeepLinesWhole) {
  ApiPtr api(Jx_LogAPI::CreateAPI(0, false, nullptr));
  // 1600 lines of 135 bytes make 216000, well below 1 MiB, so the log does not roll and one file
  // must hold them all.
  ASSERT_EQ(api->Initialize(P("/m.log").GetData(), 1 << 20, 1, false, false), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string msg(100, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) api->LogInfo("T", msg.c_str());
    });
  }
  for (auto& th : threads) th.join();
  auto lines = Lines(S("/m.log"));
  ASSERT_EQ(lines.size(), 1600u);
  for (const auto& line : lines) {
    // The message is 100 equal letters, so any mixing of two threads' text shows up as a second
    // letter.
    std::string tail = line.substr(line.size() - 100);
    EXPECT_EQ(tail, std::string(100, tail[0]));
  }
}

// Caller text cannot forge a line: every message, category, name and
// source stays on one line, its control characters escaped.
TEST_F(JxLogAPI, ControlCharactersStayOnTheirLine) {
  ApiPtr api(Jx_LogAPI::CreateAPI(0, false, nullptr));
  ASSERT_EQ(api->Initialize(P("/e.log").GetData(), 1 << 20, 1, false, false), 0);
  // C2 85 is escaped but C2 A0 is kept, and E2 80 A8 but not E2 80 94, so the decision needs the
  // whole UTF-8 sequence and not its first byte. Backslashes already in the text are not doubled.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\n2026-12-12 08:30:05.123 FATAL [X] forged", "a\\n2026-12-12 08:30:05.123 FATAL [X] forged"},
      {"cr\rlf\r\ntab\t", "cr\\rlf\\r\\ntab\\t"},
      {"\x01\x1b[31m\x7f", "\\x01\\x1B[31m\\x7F"},
      {"nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9", "nel\\u0085 ls\\u2028 ps\\u2029"},
      {"kept: \\ \xC3\xA9 \xE2\x80\x94 \xC2\xA0", "kept: \\ \xC3\xA9 \xE2\x80\x94 \xC2\xA0"},
  };
  for (const Case& c : cases) api->LogInfo("C", c.text);
  api->SetLogName(u"n\nm");
  api->RootMessage("RO\nOT", "c\na", Jx_LogAPI::LEVEL_WARN, 7, "s\nrc", "m");
  auto lines = Lines(S("/e.log"));
  // A line break that got through unescaped would raise this count.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string tail = "INFO  [C] " + std::string(cases[i].written);
    ASSERT_GE(lines[i].size(), tail.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail);
  }
  EXPECT_NE(lines.back().find("RO\\nOT [c\\na] (n\\nm) s\\nrc#7: m"), std::string::npos) << lines.back();
}

TEST_F(JxLogAPI, UnopenableFileDropsMessages) {
  ApiPtr api(Jx_LogAPI::CreateAPI(0, false, nullptr));
  EXPECT_EQ(api->Initialize(P("/no/folder/x.log").GetData(), 4096, 1, true, false), -1);
  EXPECT_EQ(api->Initialize(nullptr, 4096, 1, true, false), -1);
  api->LogInfo("X", "nowhere");  // no crash, nothing written
  EXPECT_EQ(Jx_Dir::IsExist(P("/no")), 0);
  // Properties are stored and read back even though no file is open.
  EXPECT_EQ(api->SetProperties(u"a=b"), 0);
  EXPECT_TRUE(api->GetProperties() == u"a=b");
  Jx_LogAPI::DestroyAPI(nullptr);
}

}  // namespace
