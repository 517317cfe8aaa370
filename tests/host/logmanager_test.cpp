// The log manager over real files: dated names, clean-up of expired and
// replaced logs (files dated by the test), levels, sizes and rotation.
#include "host/jx_logmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/jx_configxml.h"
#include "settings_home.h"

namespace fs = std::filesystem;

namespace {

// The local date `offset` days from today, as YYYYMMDD.
std::string Day(int offset) {
  time_t when = time(nullptr) + static_cast<time_t>(offset) * 86400;
  struct tm parts {};
  localtime_r(&when, &parts);
  char text[16];
  strftime(text, sizeof text, "%Y%m%d", &parts);
  return text;
}

// Returns an empty folder under the settings home. It is removed first, so files of an earlier run
// can't count as results, and the path ends in a slash so that a file name can be appended
// directly.
std::string Folder(const std::string& name) {
  std::string folder = SettingsHome() + "/" + name + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One clean-up run. The checks go by content, not by existence alone: in mode "new" the log takes
// the name of an old file, so that name stands in the deleted list although the file is there
// again.
struct CleanupCase {
  const char* folder;
  std::string configured;  // the configured file name
  const char* mode;
  // With n days, the dates from today back to n - 1 days ago stay: 3 keeps the file of t2 and
  // deletes that of t3, 2 keeps t1 and deletes t2. With 0 no dated file is deleted and the log's
  // name gets no date.
  int days;
  std::vector<std::string> present;  // made with the text "old run"
  std::string logName;               // the log file the manager writes
  std::vector<std::string> kept;     // still holding "old run"
  std::vector<std::string> deleted;  // gone, or begun anew
};

TEST(LogManagerTest, DatedNamesAndCleanUp) {
  const std::string t = Day(0), t1 = Day(-1), t2 = Day(-2), t3 = Day(-3);
  const CleanupCase kCases[] = {
      {"new3", "app.log", "new", 3,
       {"app_" + t + ".log", "app_" + t + ".log.1", "app_" + t2 + ".log", "app_" + t3 + ".log.1", "x_" + t2 + ".log",
        "x_" + t3 + ".log", "app_extra_" + t3 + ".log", "notes_ABCDEFGH.log", "app_" + t3 + ".txt",
        "app_" + t3 + ".logbook", "app_" + t + ".log.notes"},
       "app_" + t + ".log",
       // Another log's files in the same folder are not this log's to delete,
       // nor are files that merely begin with its name.
       {"app_" + t2 + ".log", "x_" + t2 + ".log", "x_" + t3 + ".log", "app_extra_" + t3 + ".log",
        "notes_ABCDEFGH.log", "app_" + t3 + ".txt", "app_" + t3 + ".logbook", "app_" + t + ".log.notes"},
       {"app_" + t + ".log", "app_" + t + ".log.1", "app_" + t3 + ".log.1"}},
      {"append2", "app.log", "append", 2,
       {"app_" + t + ".log", "app_" + t1 + ".log", "app_" + t2 + ".log", "app_" + t2 + ".log.2"},
       "app_" + t + ".log",
       {"app_" + t + ".log", "app_" + t1 + ".log"},
       {"app_" + t2 + ".log", "app_" + t2 + ".log.2"}},
      {"append0", "app", "append", 0,
       {"app.log", "app.log.1", "app_" + t3 + ".log"},
       "app.log",
       {"app.log", "app.log.1", "app_" + t3 + ".log"},
       {}},
      // The renaming wants the exact words; the clean-up ignores case.
      {"capsnew0", "app.log", "NEW", 0,
       {"app.log", "app.log.1", "app.log.12", "app.logger.txt", "app.log.1.txt", "app_" + t3 + ".log", "my_app.log"},
       "app.log",
       {"app.logger.txt", "app.log.1.txt", "app_" + t3 + ".log", "my_app.log"},
       {"app.log", "app.log.1", "app.log.12"}},
  };
  for (const CleanupCase& c : kCases) {
    const std::string folder = Folder(std::string("clean-") + c.folder);
    for (const std::string& name : c.present) WriteText(folder + name, "old run\n");
    Jx_ConfigXml config;
    config.SetLogFilePath(X(folder + c.configured));
    config.SetTraceMode(X(c.mode));
    config.SetLogTraceDuration(c.days);
    config.SetLogFileSize(0);
    config.SetLogFileCount(3);
    ASSERT_EQ(Jx_LogManager::CreateManager(&config), 0) << c.folder;
    // CreateManager writes the final name back into the configuration, so it and the manager must
    // agree: "app" with 0 days becomes "app.log", and "app.log" with 3 days becomes "app_",
    // today's date and ".log".
    EXPECT_EQ(U8(config.GetLogFilePath()), folder + c.logName) << c.folder;
    EXPECT_EQ(U8(Jx_LogManager::GetLogFilePath()), folder + c.logName) << c.folder;
    // rfind with position 0 matches at the very start alone, so lines appended after the old text
    // are allowed.
    for (const std::string& name : c.kept)
      EXPECT_EQ(ReadText(folder + name).rfind("old run\n", 0), 0u) << c.folder << ": " << name;
    for (const std::string& name : c.deleted)
      EXPECT_TRUE(!fs::exists(folder + name) || ReadText(folder + name).find("old run") == std::string::npos)
          << c.folder << ": " << name;
    // The next case needs this: while a manager exists, CreateManager returns 1 and the assert
    // above would fail.
    Jx_LogManager::DestroyManager();
  }
}

TEST(LogManagerTest, NothingIsRenamedOrDeletedWithoutAFolderOrMode) {
  const std::string folder = Folder("nomode");
  // In mode "NEW" such a numbered backup is deleted, as the capsnew0 case shows; without a mode it
  // must outlive the start.
  WriteText(folder + "app.log.1", "old run\n");
  Jx_ConfigXml config;
  config.SetLogFilePath(X(folder + "app.log"));
  config.SetLogTraceDuration(5);  // no trace mode
  ASSERT_EQ(Jx_LogManager::CreateManager(&config), 0);
  EXPECT_EQ(U8(config.GetLogFilePath()), folder + "app.log");
  EXPECT_TRUE(fs::exists(folder + "app.log.1"));
  Jx_LogManager::DestroyManager();
}

TEST(LogManagerTest, LevelsThresholdsAndSizes) {
  // Levels 0 to 4 step the threshold down from 50000 to 10000. Level -1 gives the same 10000 as
  // level 4, and 7 gives 60000, above the other rows.
  const struct {
    int configured;
    int threshold;
  } kLevels[] = {{-1, 10000}, {0, 50000}, {1, 40000}, {2, 30000}, {3, 20000}, {4, 10000}, {7, 60000}};
  const std::string folder = Folder("levels");
  for (const auto& c : kLevels) {
    Jx_ConfigXml config;
    config.SetLogFilePath(X(folder + "level.log"));
    config.SetTraceMode(X("append"));
    config.SetLogTraceDuration(0);
    config.SetLogLevel(c.configured);
    // 1000 is too small for the manager and comes back as 204800; 300000 is above that and stays.
    config.SetLogFileSize(c.configured == 7 ? 300000 : 1000);
    ASSERT_EQ(Jx_LogManager::CreateManager(&config), 0);
    EXPECT_EQ(Jx_LogManager::GetInstance()->GetThreshold(), c.threshold) << c.configured;
    EXPECT_EQ(Jx_LogManager::GetInstance()->GetMaxFileSize(), c.configured == 7 ? 300000 : 204800);
    Jx_LogManager::DestroyManager();
  }
  EXPECT_EQ(Jx_LogManager::GetInstance(), nullptr);
  Jx_LogManager::LogMessage(20000, "START", u"no manager: %d", 1);  // dropped quietly
  EXPECT_EQ(U8(Jx_LogManager::GetLogFilePath()), "");
}

TEST(LogManagerTest, MessagesReachTheFileByLevel) {
  const std::string path = Folder("messages") + "run.log";
  ASSERT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 1000, 2, false), 0);
  // A second create leaves the running manager in place and returns 1. The file it names is not
  // made, which the last check confirms.
  EXPECT_EQ(Jx_LogManager::CreateManager(X(path + ".other").GetData(), 1000, 2, false), 1);
  Jx_LogManager* manager = Jx_LogManager::GetInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetThreshold(), 10000);

  // The argument holds a %s of its own, which must reach the file as text and not be formatted
  // again. Its one non-ASCII letter is written as the UTF-8 bytes C3 B6.
  Jx_LogManager::LogMessage(20000, "START", u"(InitInstance) Start Drovana(%s) %d", u"w\u00f6rld %s", 5);
  // 15000 is above the threshold of 10000 but is none of the known levels, so the message is
  // dropped.
  Jx_LogManager::LogMessage(15000, "START", u"no such level");
  Jx_LogManager::LogMessage(0, "trace", u"below the threshold");
  // Level 1 means threshold 40000: the warning at 30000 falls below it, and the error at exactly
  // 40000 still passes.
  EXPECT_EQ(manager->SetLogLevel(1), 0);
  Jx_LogManager::LogMessage(30000, "HTTP", u"dropped warning");
  Jx_LogManager::LogMessage(40000, "HTTP", u"kept error");
  Jx_LogManager::DestroyManager();

  const std::string text = ReadText(path);
  EXPECT_NE(text.find("[START]"), std::string::npos) << text;
  EXPECT_NE(text.find("(InitInstance) Start Drovana(w\xC3\xB6rld %s) 5"), std::string::npos) << text;
  EXPECT_NE(text.find("kept error"), std::string::npos) << text;
  for (const char* absent : {"no such level", "below the threshold", "dropped warning"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_FALSE(fs::exists(path + ".other"));
}

TEST(LogManagerTest, AFullFileRollsIntoBackups) {
  const std::string path = Folder("rotation") + "roll.log";
  ASSERT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 0, 2, false), 0);
  const std::u16string line(1000, u'x');
  // 500 messages of more than 1000 characters make over 500000 bytes. The log and one backup hold
  // at most 409600, so a second backup is needed, and .2 is the last that a count of 2 allows.
  for (int i = 0; i < 500; ++i) Jx_LogManager::LogMessage(40000, "CacheDB", u"%d %s", i, line.c_str());
  Jx_LogManager::DestroyManager();
  EXPECT_TRUE(fs::exists(path + ".1"));
  EXPECT_TRUE(fs::exists(path + ".2"));
  EXPECT_FALSE(fs::exists(path + ".3"));
  EXPECT_LE(fs::file_size(path), 204800u);
  EXPECT_NE(ReadText(path).find("499 x"), std::string::npos);
}

TEST(LogManagerTest, AManagerWhoseStartFailedDropsMessages) {
  // A regular file stands where the path needs a folder, so neither "sub" nor the log can be made.
  WriteText(SettingsHome() + "/blocker", "a file where a folder should be");
  const std::string path = SettingsHome() + "/blocker/sub/x.log";
  // A failed start returns -1 but leaves the manager in place, so a second create returns 1 and
  // DestroyManager is still needed.
  EXPECT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 0, 0, false), -1);
  ASSERT_NE(Jx_LogManager::GetInstance(), nullptr);
  EXPECT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 0, 0, false), 1);
  Jx_LogManager::LogMessage(50000, "PG", u"dropped");
  EXPECT_EQ(Jx_LogManager::GetInstance()->Stop(), 1);
  Jx_LogManager::DestroyManager();
  EXPECT_EQ(Jx_LogManager::GetInstance(), nullptr);
}

// Workers log all the time; the manager is made, restarted and destroyed
// under them. No writer may meet a freed manager or back end, and a destroy
// waits only for the calls already inside: however many threads keep
// calling, it returns.
TEST(LogManagerTest, LoggingThreadsMeetStartAndDestroy) {
  const std::string path = Folder("threads") + "busy.log";
  struct Case {
    int workers;
    int rounds;
  };
  for (const Case& c : {Case{4, 200}, Case{16, 30}}) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // Each worker copies its number, since the loop variable changes, but shares the stop flag by
    // reference. The flag outlives the workers because they are joined below.
    for (int w = 0; w < c.workers; ++w)
      workers.emplace_back([&stop, w] {
        while (!stop.load()) {
          Jx_LogManager::LogMessage(40000, "HTTP", u"worker %d", w);
          Jx_LogManager::GetLogFilePath();
        }
      });
    for (int round = 0; round < c.rounds; ++round) {
      ASSERT_EQ(Jx_LogManager::CreateManager(X(path).GetData(), 0, 1, false), 0);
      ASSERT_EQ(Jx_LogManager::GetInstance()->Start(), 0);
      Jx_LogManager::DestroyManager();
    }
    // The flag must be set before the joins, or the workers would loop on and join would not
    // return.
    stop = true;
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(Jx_LogManager::GetInstance(), nullptr);
  }
}

}  // namespace
