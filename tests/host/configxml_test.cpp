// The configuration file in a temporary HOME: where it is looked for, what
// is taken from it, where the log file may go, and the defaults otherwise.
#include "host/jx_configxml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/jx_parsedcmd.h"
#include "settings_home.h"

namespace {

// The key goes into the path as it stands, so "alias" gives Config/alias/drovana_config.xml, while
// a key with ".." in it gives a path that climbs out of Config/.
std::string ConfigPathOf(const std::string& key) {
  return SettingsFolder() + "Config/" + key + "/drovana_config.xml";
}

// A command line for the key, with the configuration fixture (if any) in
// that key's default place.
void Prepare(Jx_ParsedCmd& cmd, const std::string& key, const char* fixture, const std::string& extra = "") {
  cmd.ParseCommandLineWithOption(X("-K " + key + " -S http://h.example:8080/app/b.json " + extra));
  // The file has to be in place before CreateConfigXml runs, which is when it is read. A null
  // fixture writes nothing and removes nothing either, so a test for a missing file needs a key no
  // other test writes under.
  if (fixture) WriteText(ConfigPathOf(key), SettingsFixture(fixture));
}

TEST(ConfigXmlTest, NoFileGivesTheDefaultLogWithTheCallersSettings) {
  Jx_ParsedCmd cmd;
  Prepare(cmd, "nofile", nullptr);
  Jx_XString mode(u"append");
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 2, mode, 5), 0);
  Jx_ConfigXml* config = cmd.GetConfigXml();
  ASSERT_NE(config, nullptr);
  // The path is reported even though there is no file at it.
  EXPECT_EQ(U8(config->GetFilePath()), ConfigPathOf("nofile"));
  EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "drovana_httphexample8080appbjson.log");
  EXPECT_EQ(config->GetLogLevel(), 2);
  EXPECT_EQ(config->GetLogTraceDuration(), 5);
  EXPECT_EQ(U8(config->GetTraceMode()), "append");

  // A fresh command line, since the first already has a configuration attached and could not show
  // that a refused call attaches none.
  Jx_ParsedCmd refused;
  Prepare(refused, "nofile", nullptr);
  // The caller's mode is compared exactly: a capital letter or an empty word is refused just like
  // an unknown one.
  for (const char16_t* word : {u"bogus", u"New", u""}) {
    Jx_XString other(word);
    EXPECT_EQ(Jx_ConfigXml::CreateConfigXml(&refused, 2, other, 5), -1);
    EXPECT_EQ(refused.GetConfigXml(), nullptr);
  }
  // The plain form attaches the default log file alone.
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&refused), 0);
  EXPECT_EQ(U8(refused.GetConfigXml()->GetLogFilePath()), SettingsFolder() + "drovana_httphexample8080appbjson.log");
  // This form is given no level, and -1 is what an unset level reads as.
  EXPECT_EQ(refused.GetConfigXml()->GetLogLevel(), -1);
}

TEST(ConfigXmlTest, FileInAnAliasFolderWithAnExecutableName) {
  Jx_ParsedCmd cmd;
  Prepare(cmd, "alias", "config_alias_exe.xml");
  Jx_XString mode(u"new");
  // The caller's 4, "new" and 1 all differ from the 2, "append" and 3 expected below, so each
  // value is shown to come from the file.
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 4, mode, 1), 0);
  Jx_ConfigXml* config = cmd.GetConfigXml();
  EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "logs/app.log");
  EXPECT_EQ(U8(config->GetOS()), "windows");
  EXPECT_EQ(U8(config->GetTraceMode()), "append");
  EXPECT_EQ(config->GetLogLevel(), 2);
  EXPECT_EQ(config->GetLogTraceDuration(), 3);
  EXPECT_EQ(config->GetLogFileSize(), 300000);
  EXPECT_EQ(config->GetLogFileCount(), 4);
  EXPECT_EQ(config->GetFileLogging(), 1);
}

TEST(ConfigXmlTest, FileOutsideTheRuntimeFoldersIsMovedIntoIt) {
  Jx_ParsedCmd cmd;
  Prepare(cmd, "outside", "config_outside.xml");
  Jx_XString mode(u"append");
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 0, mode, 0), 0);
  Jx_ConfigXml* config = cmd.GetConfigXml();
  // Only the file's name survives the move: it lands directly in the settings folder.
  EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "app.log");
  EXPECT_EQ(config->GetLogLevel(), 4);  // "Error": level names compare exactly
  EXPECT_EQ(U8(config->GetTraceMode()), "new");
  EXPECT_EQ(config->GetLogFileSize(), 0);
  EXPECT_EQ(config->GetLogFileCount(), 0);
}

TEST(ConfigXmlTest, UnusableFilesFallBackAndStayAsTheyAre) {
  const struct {
    const char* key;
    const char* fixture;
    // A piece of the reason that the message on stderr must give.
    const char* why;
  } kCases[] = {
      {"noos", "config_no_os.xml", "os"},
      {"malformed", "config_malformed.xml", "well-formed"},
  };
  for (const auto& c : kCases) {
    Jx_ParsedCmd cmd;
    Prepare(cmd, c.key, c.fixture);
    Jx_XString mode(u"new");
    // The capture encloses just this call, so the text checked below is what reading this one file
    // printed.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 3, mode, 2), 0) << c.key;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(ConfigPathOf(c.key) + " not used"), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    Jx_ConfigXml* config = cmd.GetConfigXml();
    EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "drovana_httphexample8080appbjson.log") << c.key;
    EXPECT_EQ(config->GetLogLevel(), 3) << c.key;
    // Falling back must not repair, replace or delete the user's file, so its bytes are compared
    // with the fixture.
    EXPECT_EQ(ReadText(ConfigPathOf(c.key)), SettingsFixture(c.fixture)) << c.key;
  }
}

TEST(ConfigXmlTest, AKeyThatLeavesTheConfigurationFolderReadsNoFile) {
  // Under Config/, ".." is the settings folder itself, and "a/../../escape2" goes into a, back
  // out, and then one level above Config/.
  for (const char* key : {"../escape", "..", "a/../../escape2"}) {
    Jx_ParsedCmd cmd;
    // A usable file really is written at the escaping path, so the defaults below show that it was
    // passed over and not merely absent.
    Prepare(cmd, key, "config_alias_exe.xml");
    Jx_XString mode(u"new");
    ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 3, mode, 2), 0) << key;
    Jx_ConfigXml* config = cmd.GetConfigXml();
    // The fixture would have given logs/app.log, level 2 and "append", so each of these three
    // checks would notice if it had been read.
    EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "drovana_httphexample8080appbjson.log") << key;
    EXPECT_EQ(config->GetLogLevel(), 3) << key;
    EXPECT_EQ(U8(config->GetTraceMode()), "new") << key;
  }
}

TEST(ConfigXmlTest, TraceModeFromTheFileComparesExactly) {
  Jx_ParsedCmd cmd;
  Prepare(cmd, "capital", "config_capital_mode.xml");
  Jx_XString mode(u"new");
  // The caller's "new" is valid, so the refusal comes from the file's own mode. Unlike a malformed
  // file, this one does not fall back to the defaults.
  EXPECT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 3, mode, 2), -1);
  EXPECT_EQ(cmd.GetConfigXml(), nullptr);
  // The form without settings reads the same file and fails in the same way.
  EXPECT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd), -1);
}

TEST(ConfigXmlTest, NamedConfigurationFile) {
  // A bare name is looked for beside the program; '\' in a path becomes '/'.
  const std::string beside = std::filesystem::canonical("/proc/self/exe").parent_path().string() +
                             "/settings_test_config.xml";
  WriteText(beside, SettingsFixture("config_alias_exe.xml"));
  const std::string elsewhere = SettingsHome() + "/elsewhere/my config.xml";
  WriteText(elsewhere, SettingsFixture("config_outside.xml"));
  std::string given = elsewhere;
  // Only the last separator is turned, giving ".../elsewhere\my config.xml". The space in the name
  // is why the second case puts the argument in quotes.
  given.replace(given.rfind('/'), 1, "\\");

  const struct {
    std::string name;
    std::string path;
    std::string logFile;
  } kCases[] = {
      {"settings_test_config.xml", beside, SettingsFolder() + "logs/app.log"},
      {"\"" + given + "\"", elsewhere, SettingsFolder() + "app.log"},
  };
  for (const auto& c : kCases) {
    Jx_ParsedCmd cmd;
    // Nothing is written at the key's default place, so the log paths below can come only from the
    // file named with -NC.
    Prepare(cmd, "named", nullptr, "-NC " + c.name);
    Jx_XString mode(u"new");
    ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, 3, mode, 2), 0) << c.name;
    EXPECT_EQ(U8(cmd.GetConfigXml()->GetFilePath()), c.path);
    EXPECT_EQ(U8(cmd.GetConfigXml()->GetLogFilePath()), c.logFile);
  }
  // This copy lies in the program's own folder, not under the test's HOME, so it is removed by
  // hand.
  std::filesystem::remove(beside);
}

TEST(ConfigXmlTest, MadeFromArguments) {
  Jx_ParsedCmd cmd;
  // %USERAPP% stands for the settings folder including its final slash, which is why "logs"
  // follows it directly.
  Jx_XString level(u"info"), mode(u"whatever"), path(u"%USERAPP%logs\\given.log");
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, level, mode, path, 1234, 3, 9), 0);
  Jx_ConfigXml* config = cmd.GetConfigXml();
  EXPECT_EQ(U8(config->GetLogFilePath()), SettingsFolder() + "logs/given.log");
  EXPECT_EQ(config->GetLogLevel(), 3);
  // This form stores the mode unchecked, where the one taking a numeric level refuses unknown
  // words.
  EXPECT_EQ(U8(config->GetTraceMode()), "whatever");
  EXPECT_EQ(config->GetLogFileSize(), 1234);
  EXPECT_EQ(config->GetLogFileCount(), 3);
  EXPECT_EQ(config->GetLogTraceDuration(), 9);
}

}  // namespace
