// Trace log files: names and keys, daily files and the deletion of old
// ones on an injected clock, the start line, appending, and the general
// log's entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basic/jx_datetime.h"
#include "basic/jx_objectptr.h"
#include "common/test_home.h"
#include "common/test_startuplink.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }
Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

std::string g_home;
// The injected clock reads this and g_millis at each call, so a test moves time by changing them.
// Neither is reset between tests: a test that compares times sets both.
struct tm g_now = {};
int g_millis = 0;

// Takes the month as 1 to 12 and the full year, and stores them as struct tm counts them: 2026, 12
// becomes tm_year 126, tm_mon 11. The milliseconds stay as they were.
void SetNow(int year, int month, int day, int hour = 10, int minute = 0, int second = 0) {
  g_now = {};
  g_now.tm_year = year - 1900;
  g_now.tm_mon = month - 1;
  g_now.tm_mday = day;
  g_now.tm_hour = hour;
  g_now.tm_min = minute;
  g_now.tm_sec = second;
}

class WindowLink : public JxTestStartupLink {
 public:
  // Shows up in the start line as lower-case hex without a prefix: "start drovana:4a2bc".
  uint64_t GetPlatformWindowHandle() override { return 0x4a2bcu; }
};

// Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened reads as
// an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ends in a slash, as callers append the bare file name.
std::string Folder() { return g_home + "/cache/Kwendorf/Drovana N/21/"; }

// The folder must exist, or the iterator throws; SetUp creates it before the first call. The names
// are sorted because a directory is listed in no fixed order, and the tests compare whole lists.
std::vector<std::string> TraceFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("drovana_", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Works on the finished list of names, so no file is removed while the folder is being iterated.
void ClearTraceFiles() {
  for (const std::string& name : TraceFiles()) fs::remove(Folder() + name);
}

// The temporary stream closes at the end of the statement, so the file is complete on return. An
// existing file is overwritten.
void Touch(const std::string& name) { std::ofstream(Folder() + name) << "old\r\n"; }

// The temporary home and the clock are set up once for the suite; each test gets a new platform
// object and a folder emptied of trace files.
class TraceLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("tracelog_test_", JxTestXdg::kSubfolders);
    // The lambda captures nothing: it reaches the time through the globals, so a later SetNow
    // takes effect without installing the clock again.
    Jx_SystemUtil::SetTraceLogClock([](struct tm& local, int& milliseconds) {
      local = g_now;
      milliseconds = g_millis;
    });
  }
  static void TearDownTestSuite() {
    Jx_SystemUtil::SetTraceLogClock(nullptr);
    fs::remove_all(g_home);
  }
  void SetUp() override {
    m_Platform = new Jx_PlatformGlobal;
    m_Platform->SetStartupLink(&m_Link);
    m_Platform->m_strCmdBootstrapUrl = u"file://C:/apps/demo/start.json";
    fs::create_directories(Folder());
    ClearTraceFiles();
  }
  void TearDown() override {
    m_Platform->m_strTraceLogFile.Empty();  // no end line from the platform object
    // The link belongs to the fixture, so the platform is detached from it before the pointer is
    // let go.
    m_Platform->SetStartupLink(nullptr);
    m_Platform = nullptr;
  }

  WindowLink m_Link;
  Jx_ObjectPtrT<Jx_PlatformGlobal> m_Platform;
};

// Letters and digits stay; colons, slashes, dots, spaces, quotes and backslashes drop out. An
// empty address still succeeds, with an empty key.
TEST_F(TraceLogTest, KeysComeFromTheBootstrapAddress) {
  struct Case {
    std::string address;
    std::string key;
  };
  const Case cases[] = {
      {"file://C:/apps/demo/start.json", "fileCappsdemostartjson"},
      {"http://host:8080/a b/'x'\"y\"\\z.json", "httphost8080abxyzjson"},
      {"", ""},
  };
  for (const Case& c : cases) {
    m_Platform->m_strCmdBootstrapUrl = X(c.address);
    Jx_XString folder, key;
    EXPECT_EQ(Jx_SystemUtil::GetTraceLogFile(folder, key, m_Platform), 0);
    EXPECT_EQ(U8(folder), Folder());
    EXPECT_EQ(U8(key), c.key) << c.address;
  }
}

TEST_F(TraceLogTest, AKeyTooLongForAFileNameIsCutAndEndsInADigestOfTheWholeKey) {
  // The key is "httph", 250 letters and the last digit: 256 characters. The two keys differ only
  // in that last one, which the cut removes, so only the digest can tell them apart.
  const std::string stem = "http://h/" + std::string(150, 'a') + std::string(100, 'b');  // 'a' and 'b' kept
  Jx_XString firstKey, secondKey, folder;
  m_Platform->m_strCmdBootstrapUrl = X(stem + "1");
  Jx_SystemUtil::GetTraceLogFile(folder, firstKey, m_Platform);
  m_Platform->m_strCmdBootstrapUrl = X(stem + "2");
  Jx_SystemUtil::GetTraceLogFile(folder, secondKey, m_Platform);
  EXPECT_NE(U8(firstKey), U8(secondKey));  // same beginning, different digest
  // With "drovana_" (8) and "_20261212.log" (13) around it, a key of 200 bytes makes a name of
  // 221, within the usual limit of 255 bytes.
  EXPECT_LE(U8(firstKey).size(), 200u);

  // Multi-byte characters are never split, and the files can be made.
  m_Platform->m_strCmdBootstrapUrl = Jx_XString(std::u16string(300, u'\u00e9'));
  SetNow(2026, 12, 12);
  Jx_XString path;
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"append", 7);
  EXPECT_TRUE(fs::exists(U8(path))) << U8(path);
  Jx_SystemUtil::GetTraceLogFile(folder, firstKey, m_Platform);
  // Each of the 300 characters takes two bytes in UTF-8, so a cut made by bytes alone could leave
  // half of one at the end.
  EXPECT_EQ(X(U8(firstKey)), firstKey);  // valid UTF-8 round trip
}

TEST_F(TraceLogTest, DailyFilesAndTheDeletionOfEarlierDays) {
  struct Case {
    const char* name;
    const char16_t* mode;
    int days;
    std::string made;               // the file the run writes to
    std::set<std::string> kept;     // of the files below, those left
  };
  // The first five files belong to the key under test. The other four only begin with it: a
  // further "2" or "A", or "backup" where the date would be, so they must survive each case.
  const std::vector<std::string> existing = {
      "drovana_fileCappsdemostartjson.log",          "drovana_fileCappsdemostartjson_20261201.log",
      "drovana_fileCappsdemostartjson_20261205.log", "drovana_fileCappsdemostartjson_20261206.log",
      "drovana_fileCappsdemostartjson_20261211.log", "drovana_fileCappsdemostartjson2_20261201.log",
      "drovana_fileCappsdemostartjson2.log",         "drovana_fileCappsdemostartjson_backup.log",
      "drovana_fileCappsdemostartjsonA_20261201.log",
  };
  const std::set<std::string> others = {
      "drovana_fileCappsdemostartjson2_20261201.log", "drovana_fileCappsdemostartjson2.log",
      "drovana_fileCappsdemostartjson_backup.log", "drovana_fileCappsdemostartjsonA_20261201.log"};
  auto with = [&](std::set<std::string> names) {
    names.insert(others.begin(), others.end());
    return names;
  };
  // Daily files need exactly "append" and a day count above 0; otherwise one undated file is used
  // and nothing is deleted. On 12 December with 7 days the limit is the 5th: files of that day or
  // earlier go, the 6th stays, and the undated file goes as well. With 1 day the limit is the
  // 11th, so only today's file is left.
  const Case cases[] = {
      {"daily, 7 days", u"append", 7, "drovana_fileCappsdemostartjson_20261212.log",
       with({"drovana_fileCappsdemostartjson_20261206.log", "drovana_fileCappsdemostartjson_20261211.log",
             "drovana_fileCappsdemostartjson_20261212.log"})},
      {"other case: one file", u"Append", 7, "drovana_fileCappsdemostartjson.log", with(std::set<std::string>(existing.begin(), existing.end()))},
      {"no days: one file", u"append", 0, "drovana_fileCappsdemostartjson.log", with(std::set<std::string>(existing.begin(), existing.end()))},
      {"daily, 1 day", u"append", 1, "drovana_fileCappsdemostartjson_20261212.log",
       with({"drovana_fileCappsdemostartjson_20261212.log"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTraceFiles();
    for (const std::string& name : existing) Touch(name);
    SetNow(2026, 12, 12, 9, 5, 7);
    g_millis = 42;
    Jx_XString path;
    EXPECT_EQ(Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, c.mode, c.days), 0);
    EXPECT_EQ(U8(path), Folder() + c.made);
    // The platform object keeps the path as well, which is why TearDown empties it.
    EXPECT_EQ(U8(m_Platform->m_strTraceLogFile), Folder() + c.made);
    const std::vector<std::string> files = TraceFiles();
    const std::set<std::string> left(files.begin(), files.end());
    std::set<std::string> expected = c.kept;
    expected.insert(c.made);
    EXPECT_EQ(left, expected);
  }
}

TEST_F(TraceLogTest, StartLineThenAppendedLinesInUtf8) {
  SetNow(2026, 12, 12, 9, 5, 7);
  g_millis = 42;
  Jx_XString path;
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"single", 0);
  Jx_SystemUtil::WriteTraceLogFile(path, u"h\u00e9llo \u4e16\u754c", m_Platform, u"single", 0);
  // Made again: an existing single file gets no second start line.
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"single", 0);
  Jx_SystemUtil::WriteTraceLogFile(path, u"two", m_Platform, u"single", 0);
  // The milliseconds are padded to three digits, so 42 is written as 042, and each message ends in
  // CR LF.
  EXPECT_EQ(ReadText(U8(path)),
            "2026/12/12 09:05:07:042 start drovana:4a2bc\r\n"
            "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C\r\ntwo\r\n");

  // Daily mode: an existing day's file gets another start line.
  ClearTraceFiles();
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"append", 3);
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"append", 3);
  EXPECT_EQ(ReadText(U8(path)),
            "2026/12/12 09:05:07:042 start drovana:4a2bc\r\n2026/12/12 09:05:07:042 start drovana:4a2bc\r\n");
}

TEST_F(TraceLogTest, ADailyWriterMovesOnToTheNextDayAndDropsOldFiles) {
  SetNow(2026, 12, 31, 23, 59, 59);
  Jx_XString path;
  Jx_SystemUtil::MakeTraceLogFile(path, m_Platform, u"append", 1);
  Jx_SystemUtil::WriteTraceLogFile(path, u"late", m_Platform, u"append", 1);
  SetNow(2027, 1, 1, 0, 0, 1);
  // The write itself notices the new day: it changes the path passed in, starts the new file
  // without a start line and deletes by the new date, here across the end of a year.
  Jx_SystemUtil::WriteTraceLogFile(path, u"early", m_Platform, u"append", 1);
  EXPECT_EQ(U8(path), Folder() + "drovana_fileCappsdemostartjson_20270101.log");
  EXPECT_EQ(ReadText(U8(path)), "early\r\n");
  // One day kept: yesterday is the reference day, so its file went.
  EXPECT_EQ(TraceFiles(), std::vector<std::string>{"drovana_fileCappsdemostartjson_20270101.log"});
}

TEST_F(TraceLogTest, DeletingByPlatformRemovesEveryFileOfTheKeyUpToToday) {
  for (const char* name : {"drovana_fileCappsdemostartjson.log", "drovana_fileCappsdemostartjson_20261212.log",
                           "drovana_fileCappsdemostartjson_20261213.log", "drovana_app_20261201.log"})
    Touch(name);
  SetNow(2026, 12, 12);
  // With 0 days the limit is today itself: the undated file and that of the 12th go, while the
  // 13th and the file of another key stay.
  EXPECT_EQ(Jx_SystemUtil::DeleteTraceLogFile(m_Platform, 0), 0);
  EXPECT_EQ(TraceFiles(),
            (std::vector<std::string>{"drovana_app_20261201.log", "drovana_fileCappsdemostartjson_20261213.log"}));

  // With a date and a day count, across a month's end; "app2" keeps its files.
  for (const char* name : {"drovana_app_20261130.log", "drovana_app_20261201.log", "drovana_app2_20261101.log",
                           "drovana_app2.log", "drovana_app_.log", "drovana_app.log"})
    Touch(name);
  Jx_DateTime date;
  // Months count from 0 here, unlike in SetNow.
  ASSERT_TRUE(date.SetVarDateTime(2026, 11, 3, 12, 0, 0));  // 3 December
  // 3 December less 2 days is 1 December, so the files of 30 November and 1 December go, along
  // with the undated drovana_app.log. "drovana_app_.log" stays, as no date follows its underscore.
  Jx_SystemUtil::DeleteTraceLogFile(X(Folder()), u"app", date, 2);
  EXPECT_EQ(TraceFiles(), (std::vector<std::string>{"drovana_app2.log", "drovana_app2_20261101.log",
                                                    "drovana_app_.log",
                                                    "drovana_fileCappsdemostartjson_20261213.log"}));
}

TEST_F(TraceLogTest, TheGeneralLogTakesLevelsZeroToFour) {
  Jx_XString out = u"stale";
  // The old text must be cleared, not left in place, when there is no path to give.
  Jx_SystemUtil::GetTraceLogFilePath(out);
  EXPECT_EQ(U8(out), "");  // no log manager

  const std::string path = g_home + "/general.log";
  ASSERT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 1000, 1, false), 0);
  Jx_SystemUtil::GetTraceLogFilePath(out);
  EXPECT_EQ(U8(out), path);
  // Both ends of the accepted range and the level just outside each.
  const struct {
    int level;
    const char16_t* text;
  } cases[] = {{0, u"level zero"}, {4, u"level four"}, {5, u"level five"}, {-1, u"level minus"}};
  // The result is 0 for refused levels too, so only the file's text shows which messages were
  // written.
  for (const auto& c : cases) EXPECT_EQ(Jx_SystemUtil::WriteLogTraceMessage(c.level, c.text), 0);
  // The manager goes before the file is read; leaving it up would also break the first check above
  // if the test were repeated in the same process.
  Jx_LogManager::DestroyManager();
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("[trace]"), std::string::npos) << text;
  EXPECT_NE(text.find("level zero"), std::string::npos) << text;
  EXPECT_NE(text.find("level four"), std::string::npos) << text;
  EXPECT_EQ(text.find("level five"), std::string::npos) << text;
  EXPECT_EQ(text.find("level minus"), std::string::npos) << text;
}

}  // namespace
