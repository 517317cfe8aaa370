/*
 * Runs WriteLauncherIni in folders under the test home and checks the INI file it leaves, as raw
 * bytes and through JxPortReadProfileString. The tests cover the layout and order of the lines,
 * the round trip of values with blanks and quotes, and the refusal of values holding control
 * characters or line separators. Each test makes its folder before the first call, because the
 * writer reports 0 for a folder that does not exist.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "installer/jx_installutil.h"
#include "port/jx_port_profile.h"
#include "port/port_test_env.h"

namespace {

Jx_XString X(const std::string& s) { return Jx_XString::FromUtf8(s); }

// Binary mode keeps the \r\n endings as they are on disk. A file that cannot be opened gives an
// empty string, so a comparison with real content fails.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LauncherIni, WritesTheKeysInOrder) {
  const std::string folder = g_jxTestHome.Path(".local/opt/Sales.app");
  std::filesystem::create_directories(folder);
  BQEngineInstallUtil util;
  // The message goes in and comes back changed: an empty one leaves the call as "default", and the
  // same word stands in the splashmessage line. Inputs such as update "yes", config "FALSE" or
  // onlyOne "false" add no line at all, as the expected text of their rows shows.
  struct Row {
    const char *image, *message, *update, *config, *onlyOne;
    std::string lines;
    const char* messageAfter;
  } rows[] = {
      {"", "", "Auto", "false", "TRUE",
       "splashmessage=default\r\nautoupdate=Auto\r\nonlyone=TRUE\r\n", "default"},
      {"DEFAULT_SPLASH_IMAGE", "NONE", "yes", "", "false", "splashmessage=none\r\n", "none"},
      {"/s/splash.png", "Loading", "manual", "{\"w\":1}", "",
       "splashimage=/s/splash.png\r\nsplashmessage=Loading\r\nsplashconfig={\"w\":1}\r\nautoupdate=manual\r\n",
       "Loading"},
      {"", "default_splash_message", "", "FALSE", "", "splashmessage=default\r\n", "default"},
  };
  for (const Row& r : rows) {
    Jx_XString message = X(r.message);
    // The launcher copy has no extension; the dot folder must not count.
    ASSERT_EQ(util.WriteLauncherIni(X(folder + "/Sales"), u"app1", u"start.json", X(r.image), message, X(r.update),
                                    X(r.config), X(r.onlyOne)),
              1);
    EXPECT_EQ(message.ToUtf8(), r.messageAfter);
    EXPECT_EQ(Bytes(folder + "/Sales.ini"),
              "[ARGUMENTS]\r\napplicationkey=app1\r\nbjson=start.json\r\n" + r.lines)
        << "a second run replaces the read-only file of the first";
    struct stat st;
    ASSERT_EQ(stat((folder + "/Sales.ini").c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others, so none of them may be set.
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only";
  }
  Jx_XString key;
  EXPECT_EQ(JxPortReadProfileString(X(folder + "/Sales.ini"), u"ARGUMENTS", u"applicationkey", u"", key), 1);
  EXPECT_EQ(key.ToUtf8(), "app1");

  Jx_XString message;
  EXPECT_EQ(util.WriteLauncherIni(u"/no/such/folder/Sales", u"a", u"b.json", u"", message, u"", u"", u""), 0);
}

// Every value reads back as it was written, also one the reader would trim
// or take quotes off, and paths with blanks and both quotes.
TEST(LauncherIni, ValuesReadBackWhole) {
  const std::string folder = g_jxTestHome.Path(".local/opt/Quoted");
  std::filesystem::create_directories(folder);
  BQEngineInstallUtil util;
  const char16_t* values[] = {u"file:///home/a b \"q'/Ledger/start.json", u" lead", u"trail ", u"\"both\"",
                              u"'single'", u"\"open", u"x\""};
  for (const char16_t* value : values) {
    Jx_XString message;
    // The same text goes in as key, bootstrap and image, so one call tests three keys.
    ASSERT_EQ(util.WriteLauncherIni(X(folder + "/Sales"), value, value, value, message, u"", u"", u""), 1);
    for (const char16_t* key : {u"applicationkey", u"bjson", u"splashimage"}) {
      Jx_XString back;
      EXPECT_EQ(JxPortReadProfileString(X(folder + "/Sales.ini"), u"ARGUMENTS", key, u"", back), 1);
      EXPECT_EQ(back, Jx_XString(value)) << back.ToUtf8();
    }
  }
}

// A value that would add a line of its own (another bootstrap for the
// launcher to start) is refused whole, and nothing is written.
TEST(LauncherIni, RefusesControlCharactersInEveryValue) {
  const std::string folder = g_jxTestHome.Path(".local/opt/Hostile");
  std::filesystem::create_directories(folder);
  BQEngineInstallUtil util;
  // The rows put the bad character into the key, the bootstrap and the message in turn. Vertical
  // tab and U+2028 are refused just like CR and LF.
  const struct {
    const char16_t *key, *bootstrap, *message;
  } rows[] = {
      {u"app1\r\nbjson=http://evil.example/start.json", u"start.json", u""},
      {u"app1\nbjson=x.json", u"start.json", u""},
      {u"app1", u"start.json\r[ARGUMENTS]", u""},
      {u"app1", u"start.json", u"Loading\x0b"},
      {u"app1", u"start.json", u"Loading\u2028bjson=x.json"},
  };
  for (const auto& r : rows) {
    // The call may rewrite the message, so each row hands over its own string.
    Jx_XString message(r.message);
    EXPECT_EQ(util.WriteLauncherIni(X(folder + "/Sales"), r.key, r.bootstrap, u"", message, u"auto", u"", u""), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Sales.ini"));
  }
  // A key name with an equals sign would read back as key "bjson" with value "x=y", so the section
  // writer refuses it with -1. A line break in the section name gets the same answer.
  EXPECT_EQ(JxPortWriteProfileSection(X(folder + "/Other.ini"), u"ARGUMENTS", {{u"bjson=x", u"y"}}), -1);
  EXPECT_EQ(JxPortWriteProfileSection(X(folder + "/Other.ini"), u"ARG\nUMENTS", {{u"bjson", u"y"}}), -1);
  EXPECT_FALSE(std::filesystem::exists(folder + "/Other.ini"));
}

}  // namespace
