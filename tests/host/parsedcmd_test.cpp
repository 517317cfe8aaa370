// Command lines and what they parse into.
#include "host/jx_parsedcmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "basic/jx_xstring.h"
#include "host/jx_configxml.h"
#include "host/jx_profilexml.h"
#include "settings_home.h"

namespace {

using Field = std::function<std::string(const Jx_ParsedCmd&)>;

std::string S(const Jx_XString& s) { return s.ToUtf8(); }
std::string N(long long v) { return std::to_string(v); }

// Each Field turns one part of a parsed command line into text, so that a single table can check
// strings, numbers and pairs alike.
const Field kKey = [](const Jx_ParsedCmd& c) { return S(c.m_strAppKey); };
const Field kBoot = [](const Jx_ParsedCmd& c) { return S(c.m_strBootstrapUrl); };
const Field kThreads = [](const Jx_ParsedCmd& c) { return N(c.m_nCommThreadCount); };
const Field kWait = [](const Jx_ParsedCmd& c) { return N(c.m_nCommWaitTime); };
// Both numbers are shown because they change separately: "-CC AL:U" gives "1,1", while a bare
// "-CC" switches the cache on and leaves the mode at -1.
const Field kCache = [](const Jx_ParsedCmd& c) { return N(c.m_nCodeCache) + "," + N(c.m_nCodeCacheMode); };
// The bar keeps an empty host visible: "|9229" is a port without a host, and "|-1" is what a
// refused address leaves.
const Field kDevTools = [](const Jx_ParsedCmd& c) { return S(c.m_strDevToolsHost) + "|" + N(c.m_nDevToolsPort); };
const Field kDebug = [](const Jx_ParsedCmd& c) { return N(c.m_nDebugMode) + "," + N(c.m_nDebugPort); };
const Field kLeft = [](const Jx_ParsedCmd& c) { return N(c.m_nLeft); };
const Field kValid = [](const Jx_ParsedCmd& c) { return N(c.IsValid()); };
const Field kRunTime = [](const Jx_ParsedCmd& c) { return N(c.IsRunTime()) + "," + N(c.m_nToolWindow); };
// The five values are joined without a separator, so "0-1001" reads as 0, -1, 0, 0, 1: nothing
// given but a bare -NWESP, which leaves the first switch at 0.
const Field kSwitches = [](const Jx_ParsedCmd& c) {
  return N(c.m_nCloseOnError) + N(c.m_nOnlyOne) + N(c.m_nBreakOnStart) + N(c.m_nMobileMode) + N(c.m_nShowInitError);
};
const Field kMessage = [](const Jx_ParsedCmd& c) { return S(c.m_strSplashMessage); };
const Field kComponent = [](const Jx_ParsedCmd& c) { return S(c.m_strComponentPath) + "|" + S(c.m_strComponentUrl); };
const Field kGlobalFile = [](const Jx_ParsedCmd& c) { return S(c.m_strGlobalValueFile); };

// A line that sets several things appears once for each field checked, since a case compares one
// field alone.
struct Case {
  const char* line;
  const Field* field;
  const char* expected;
};

const Case kCases[] = {
    // Keys and bootstrap addresses; option names ignore case.
    {R"(-k app -s C:\boot\b.json)", &kKey, "app"},
    {R"(-k app -s C:\boot\b.json)", &kBoot, "file://C%3A/boot/b.json"},
    {"-K app -S /home/u/b.json", &kBoot, "file:///home/u/b.json"},
    // A path's characters that mean something in an address are escaped.
    {"-K app -S /home/q?a#b%20c/b.json", &kBoot, "file:///home/q%3Fa%23b%2520c/b.json"},
    {R"(-S \\server\share\b.json)", &kBoot, "file:///server/share/b.json"},
    {"-S http://host//a//b\\c", &kBoot, "http://host/a/b/c"},
    {"-S http://host/a\\\\b", &kBoot, "http://host/a\\\\b"},
    {"-S no-scheme//x", &kBoot, "no-scheme//x"},
    {"junk -K key -S http://h/b.json", &kKey, "key"},
    {"junk -K key -S http://h/b.json", &kBoot, "http://h/b.json"},
    {"junk -K key -S http://h/b.json", &kValid, "1"},
    {"-K -S http://h/b.json", &kKey, "-S"},
    {"-K -S http://h/b.json", &kBoot, ""},
    {"-K -S http://h/b.json", &kValid, "0"},
    {"\"\" skipped -K k2", &kKey, "k2"},
    {"", &kValid, "0"},
    // Thread count and wait time.
    {"-THR 2", &kThreads, "5"},
    {"-THR", &kThreads, "5"},
    {"-THR 8", &kThreads, "8"},
    {"-THR many", &kThreads, "5"},
    {"-TW 3", &kWait, "3000"},
    {"-TW", &kWait, "0"},
    {"-TW 0x2", &kWait, "2000"},
    {"-TW 99999999999", &kWait, "2147483647"},
    // Code cache.
    {"-CC AL:U", &kCache, "1,1"},
    {"-CC 64:B", &kCache, "1,0"},
    {"-CC 65", &kCache, "0,-1"},
    {"-CC 32", &kCache, "1,-1"},
    {"-CC NO", &kCache, "0,-1"},
    {"-CC", &kCache, "1,-1"},
    // DevTools address.
    {"-RPP 9229", &kDevTools, "|9229"},
    {"-RPP devhost:9300", &kDevTools, "devhost|9300"},
    {"-RPP 0", &kDevTools, "|-1"},
    {"-RPP devhost:x", &kDevTools, "|-1"},
    // Debugger, tool window, numbers, booleans, quoted values.
    {"-D", &kDebug, "1,0"},
    {"-D 5858", &kDebug, "1,5858"},
    {"-Q 123456789012", &kRunTime, "0,123456789012"},
    {"-K a", &kRunTime, "1,0"},
    {"-Lf 40", &kLeft, "40"},
    {"-Lf abc", &kLeft, "0"},
    {"-Lf -99999999999", &kLeft, "-2147483648"},
    {"-NWESP true -OO 1 -brk yes -MM on -SIE false", &kSwitches, "11110"},
    {"-NWESP", &kSwitches, "0-1001"},
    {"-SM \"hello  world\" -K k", &kMessage, "hello  world"},
    {"-C comp\\sub -CJ http://h/c/", &kComponent, "comp\\sub|http://h/c/"},
    {"-C /opt/comp", &kComponent, "file:///opt/comp|"},
    // The global value file is read and deleted in the cache folder: only a
    // bare file name may name it.
    {"-gf brisq12.tmp", &kGlobalFile, "brisq12.tmp"},
    {"-gf ../../.bashrc", &kGlobalFile, ""},
    {"-gf /home/u/notes.txt", &kGlobalFile, ""},
    {R"(-gf ..\x.tmp)", &kGlobalFile, ""},
    {"-gf ..", &kGlobalFile, ""},
};

TEST(ParsedCmdTest, CommandLines) {
  // The command object is new for each line, so no option carries over. Parsing returns 1 even for
  // an empty line; whether the result can be used is for IsValid to tell.
  for (const Case& c : kCases) {
    Jx_ParsedCmd cmd;
    EXPECT_EQ(cmd.ParseCommandLineWithOption(X(c.line)), 1) << c.line;
    EXPECT_EQ((*c.field)(cmd), c.expected) << c.line;
  }
}

TEST(ParsedCmdTest, DefaultsStandWithoutOptions) {
  Jx_ParsedCmd cmd;
  cmd.ParseCommandLineWithOption(X("unknown words only"));
  // 3 stands when -THR is absent; a -THR with no number, or with one as low as 2, gives 5 instead.
  // In the same way the wait time is -1 when absent but 0 for a bare -TW.
  EXPECT_EQ(cmd.m_nCommThreadCount, 3);
  EXPECT_EQ(cmd.m_nCommWaitTime, -1);
  EXPECT_EQ(cmd.m_nHttpTimeout, 60);
  EXPECT_EQ(S(cmd.m_strAutoUpdate), "auto");
  EXPECT_EQ(cmd.m_nShowInitError, 1);
  // -9999 marks a position that was not given, which differs from the 0 that "-Lf abc" produces.
  EXPECT_EQ(cmd.m_nLeft, -9999);
  for (int v : cmd.m_nDevSwitch) EXPECT_EQ(v, -1);
  EXPECT_EQ(cmd.GetConfigXml(), nullptr);
}

TEST(ParsedCmdTest, OwnsItsConfiguration) {
  Jx_ParsedCmd cmd;
  Jx_XString level(u"info"), mode(u"new"), path(u"/tmp/x.log");
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, level, mode, path, 1, 1, 1), 0);
  ASSERT_NE(cmd.GetConfigXml(), nullptr);
  // A second object replaces the first, which is deleted (the leak check
  // of the sanitizer run sees it otherwise).
  ASSERT_EQ(Jx_ConfigXml::CreateConfigXml(&cmd, level, mode, path, 2, 2, 2), 0);
  EXPECT_EQ(cmd.GetConfigXml()->GetLogFileSize(), 2);
  // Destroying goes through the command object, so its pointer is cleared as well and GetConfigXml
  // gives null afterwards.
  Jx_ConfigXml::DestroyConfigXml(&cmd);
  EXPECT_EQ(cmd.GetConfigXml(), nullptr);
}

TEST(ParsedCmdTest, GlobalValueGoesToAFileNamedInTheProfile) {
  Jx_ProfileXml profile;
  ASSERT_EQ(profile.Load(X("gvkey"), X("http://h/b.json"), X("drovana.xml")), 0);

  Jx_ParsedCmd empty;
  // With no global value there is nothing to write. That counts as success, and the profile gets
  // no entry.
  EXPECT_EQ(empty.WriteGlobalValue(profile), 1);
  Jx_XString value;
  EXPECT_EQ(profile.GetPrivateSettingValue(u"globalvalue", value), -1);

  Jx_ParsedCmd cmd;
  // The text has 12 characters but 18 bytes, as three of them take 3 bytes each. A file written by
  // character count would lose its last 6 bytes.
  const std::string text = "{\"a\":\"\xED\x95\x9C\xEA\xB8\x80 \xE2\x82\xAC\"}";  // non-ASCII: bytes > characters
  cmd.m_strGlobalValue = X(text);
  ASSERT_EQ(cmd.WriteGlobalValue(profile), 1);
  ASSERT_EQ(profile.GetPrivateSettingValue(u"globalvalue", value), 0);
  // The profile and the command object must hold the same bare file name; the folder is known to
  // both sides and is not stored.
  EXPECT_EQ(S(value), S(cmd.m_strGlobalValueFile));
  EXPECT_EQ(S(value).rfind("brisq", 0), 0u) << S(value);
  EXPECT_EQ(S(value).find('/'), std::string::npos);
  EXPECT_EQ(ReadText(SettingsFolder() + "Cache/" + S(value)), text);

  // Without a key element to record it in, the file would only lie about.
  const auto brisqFiles = [] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder() + "Cache/"))
      if (entry.path().filename().string().rfind("brisq", 0) == 0) ++n;
    return n;
  };
  // The file written above still lies in the folder, so the count is compared with its earlier
  // value and not with 0.
  const int before = brisqFiles();
  Jx_ProfileXml unloaded;
  Jx_ParsedCmd unrecorded;
  unrecorded.m_strGlobalValue = X("{}");
  // Without a loaded profile the call returns 0 and must leave no new file behind.
  EXPECT_EQ(unrecorded.WriteGlobalValue(unloaded), 0);
  EXPECT_EQ(brisqFiles(), before);

  // The running copy takes the name from the profile, where anyone may have
  // put a path instead.
  for (const char* stored : {"../../.profile", "/home/u/report.txt", "sub/brisq1.tmp"}) {
    ASSERT_EQ(profile.SetPrivateSettingValue(u"globalvalue", X(stored)), 0);
    Jx_ParsedCmd running;
    // A stored name with a folder part is not taken over, even where the last part looks right, as
    // in "sub/brisq1.tmp"; the field stays empty.
    running.UpdateSettingFromProfileXml(&profile);
    EXPECT_EQ(S(running.m_strGlobalValueFile), "") << stored;
  }
  // The counter-check: with the real name back in the profile, the same call accepts it, so the
  // refusals above were due to the paths.
  ASSERT_EQ(profile.SetPrivateSettingValue(u"globalvalue", value), 0);
  Jx_ParsedCmd running;
  running.UpdateSettingFromProfileXml(&profile);
  EXPECT_EQ(S(running.m_strGlobalValueFile), S(value));
}

}  // namespace
