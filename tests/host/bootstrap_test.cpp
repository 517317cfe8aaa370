// The bootstrap file: parsing into the platform object's settings and the
// module table, the download and its start-up results, module loads, the
// local project copy and the update hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "basic/jx_compress.h"
#include "basic/jx_path.h"
#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_window.h"
#include "settings_home.h"
#include "sysutil/jx_updateitem.h"

namespace {

namespace fs = std::filesystem;

// Drives the bootstrap code of a platform object with scripted answers and checks return codes,
// settings and the module table. FakeLink stands in for the subsystems above the host: a test sets
// its fields, calls the platform or its bootstrap, then reads what the link recorded. Questions to
// the user go through two process-wide hooks, Confirm and Box, whose answers are globals. The
// usual order is to attach the link, set the options that steer the parse, parse or download, and
// then load modules. Many tests are tables of rows that build a new platform for each row, so no
// setting leaks from one row to the next.
int g_confirmAnswer = JX_CONFIRM_NO;
int g_confirmAsked = 0;
// Counts the question and returns the scripted answer. SetUp clears the counter but not
// g_confirmAnswer, which keeps its value from one test to the next, so a test that depends on the
// answer sets it first.
int Confirm(const Jx_ConfirmRequest&, int& checked) {
  ++g_confirmAsked;
  checked = 0;
  return g_confirmAnswer;
}
int g_boxAnswer = JX_IDCANCEL;
int g_boxAsked = 0;
// What the programs that the answer ends were holding: it goes with them.
std::string g_boxFrees;
// Frees the blocking path before it returns, so a caller that gets JX_IDYES and copies again finds
// the target already clear. With g_boxFrees empty nothing is removed and the retry meets the same
// obstacle.
int Box(JX_HWND, const char16_t*, const char16_t*, uint32_t) {
  ++g_boxAsked;
  if (!g_boxFrees.empty()) std::filesystem::remove_all(g_boxFrees);
  return g_boxAnswer;
}

// Records what the bootstrap asks of the subsystems above the host.
class FakeLink : public Jx_BootstrapLink {
 public:
  // Plays one load. The checks run in a fixed order: certificate, size limit, missing body, data.
  // The address is recorded before any of them, so a load that the certificate stopped still
  // counts in loaded.
  int LoadBootstrap(Jx_PlatformGlobal* platform, const Jx_XString& url, Jx_Buffer& data) override {
    loaded.push_back(U8(url));
    // A certificate the run does not allow stops the load at its handshake.
    if (sslState && !platform->IsTrustPrivateCert(url, u"AB12")) {
      platform->m_nSSLState = sslState;
      platform->m_strCertDescription = u"AB12";
      return JX_BOOTSTRAP_LOAD_NONE;
    }
    // Tested before the body, so a row with cutOff set and a null body reports "too large" and not
    // "missing".
    if (cutOff) return JX_BOOTSTRAP_LOAD_TOO_LARGE;
    // A null body means that nothing was found; a pointer to an empty string is a load that
    // succeeded with zero bytes. The two take different ways through Download.
    if (!body) {
      platform->m_nLastLoadError = loadError;
      return JX_BOOTSTRAP_LOAD_NONE;
    }
    data = Jx_Buffer(body->data(), static_cast<int>(body->size()));
    return JX_BOOTSTRAP_LOAD_DATA;
  }
  // Records first and decides afterwards, so the first refused address is in submitted too. With
  // acceptLoads at 1, the first call gives 1 <= 1 and is accepted, the second gives 2 <= 1 and is
  // refused, and submitted holds two addresses.
  int SubmitModuleLoad(Jx_PlatformGlobal*, const Jx_XString& url, const Jx_XString&, int) override {
    submitted.push_back(U8(url));
    return static_cast<int>(submitted.size()) <= acceptLoads;
  }
  void DeleteCacheData(const Jx_XString& url) override { deleted.push_back(U8(url)); }
  void ShowStartupText(Jx_PlatformGlobal*, const Jx_XString& text, int hold) override {
    shown = U8(text);
    held = hold;
  }
  void SetLoadMessage(Jx_PlatformGlobal*, const Jx_XString& text) override { message = U8(text); }
  void PostQuit(int) override { ++quits; }
  // Joins the arguments into one string for a single comparison and notes how many modules were
  // submitted so far. That count is taken before duringUpdate runs, so it shows the order of
  // module loads and update whatever the hook does.
  int RunEngineUpdate(Jx_PlatformGlobal*, const Jx_XString& version, const Jx_XString& url,
                      const Jx_XString& key) override {
    engine = U8(version) + "|" + U8(url) + "|" + U8(key);
    submittedBeforeEngine = submitted.size();
    if (duringUpdate) duringUpdate();
    return engineResult;
  }
  // Ignores the addresses it is given and always names res.txt. The tests append the file name
  // directly to both folders, so tempFolder and targetFolder must end in a slash.
  int GetUpdateTargetPath(const Jx_XString&, const Jx_XString&, const Jx_XString&, Jx_XString& file,
                          Jx_XString& temp, Jx_XString& target) override {
    file = u"res.txt";
    temp = X(tempFolder);
    target = X(targetFolder);
    return 0;
  }

  // Borrowed, not owned: the string must live until the last load that uses it.
  const std::string* body = nullptr;
  int loadError = 0;
  bool cutOff = false;  // the load stopped at the size limit
  int sslState = 0;
  int acceptLoads = 1000;
  // With -1 start-up carries on after the update call; with 0 or -3 the tests expect a posted
  // quit.
  int engineResult = -1;
  std::string tempFolder, targetFolder;
  std::vector<std::string> loaded, submitted, deleted;
  std::string shown, message, engine;
  size_t submittedBeforeEngine = 0;
  std::function<void()> duringUpdate;  // what the update does meanwhile
  // Stays at -1 until a start-up text is shown, which tells "nothing shown" from a hold of 0 or 1.
  int held = -1;
  int quits = 0;
};

// Gives each test its own platform with a FakeLink attached, both question hooks installed and a
// folder of its own.
class BootstrapTest : public ::testing::Test {
 protected:
  // The screen id is emptied so that the parse chooses a screen by itself unless a test names one.
  // The folder is named after the running test, which keeps the files of different tests apart.
  void SetUp() override {
    m_P.SetBootstrapLink(&m_Link);
    m_P.m_strScreenId.Empty();
    JxPortSetConfirmBackEnd(&Confirm);
    JxPortSetMessageBoxRecorder(&Box);
    g_confirmAsked = g_boxAsked = 0;
    m_Dir = SettingsHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_Dir);
  }
  // The hooks are global and would otherwise stay in force for whatever runs next in the same
  // process.
  void TearDown() override {
    JxPortSetConfirmBackEnd(nullptr);
    JxPortSetMessageBoxRecorder(nullptr);
  }
  int Parse(const std::string& json, const char* url = "http://srv/app/boot.json") {
    return Boot().ParseBootstrap(X(url), X(json));
  }
  Jx_Bootstrap& Boot() { return *m_P.GetBootstrap(); }
  // The module table as "kind:address" lines.
  std::vector<std::string> Modules() {
    std::vector<std::string> out;
    auto& table = Boot().GetModules();
    for (int i = 0; i < table.GetCount(); ++i)
      out.push_back(std::to_string(table.GetValueAt(i).m_nKind) + ":" + U8(table.GetValueAt(i).m_strUrl));
    // Lines follow the table's index order, so comparing whole vectors checks the order of entries
    // as well as their content.
    return out;
  }

  Jx_PlatformGlobal m_P;
  FakeLink m_Link;
  std::string m_Dir;
};

// The smallest document used here that parses to 1000 and also has a framework to load. It yields
// two modules, the launch file under kind 4 and fw.js under kind 1.
const char* const kMinimal =
    R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./app.vadl.js"}],
        "framework":["./fw.js"]}})";

// Walks through the parse results. 1004 is a text that does not parse or whose root is no object,
// 1005 means that no usable screen was found, and 1006 that a screen was chosen but no vadl entry
// fits it. In the 1006 rows the matched id is already set to D, so a failed parse can still leave
// a screen id behind.
TEST_F(BootstrapTest, ResultsAndChosenScreen) {
  const struct {
    const char* what;
    std::string json;
    int code;
    const char* matched;
  } rows[] = {
      {"not JSON", "{runtime:", 1004, ""},
      {"root not an object", "[1,2]", 1004, ""},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), 1004, ""},
      {"no runtime", R"({"version":"1"})", 1005, ""},
      {"screen not an array", R"({"runtime":{"screen":{},"vadl":[{}]}})", 1005, ""},
      {"only an unknown type", R"({"runtime":{"screen":[{"type":"tv","id":"T"}],"vadl":[{}]}})", 1005, ""},
      {"unknown type for this OS",
       R"({"runtime":{"screen":[{"type":"tv","specifiedos":"ios,WINDOWS","id":"T"}],"vadl":[{}]}})", 1000, "T"},
      {"best score wins",
       R"({"runtime":{"screen":[{"type":"mobile_small","id":"S"},{"type":"desktop","id":"D"},
          {"type":"mobile_large","specifiedos":"windows","id":"L"}],"vadl":[{}]}})",
       1000, "D"},
      {"equal scores keep the first",
       R"({"runtime":{"screen":[{"type":"desktop","id":"A"},{"type":"desktop","id":"B"}],"vadl":[{}]}})", 1000,
       "A"},
      {"chosen entry without an id", R"({"runtime":{"screen":[{"type":"desktop"}],"vadl":[{}]}})", 1005, ""},
      {"no vadl", R"({"runtime":{"screen":[{"type":"desktop","id":"D"}]}})", 1006, "D"},
      {"no vadl for this screen",
       R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"screenid":"M,N"},7]}})", 1006, "D"},
      {"duplicate keys, last wins",
       R"({"runtime":{},"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{}]}})", 1000, "D"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Jx_PlatformGlobal p;
    p.SetBootstrapLink(&m_Link);
    EXPECT_EQ(p.GetBootstrap()->ParseBootstrap(u"http://srv/app/boot.json", X(r.json)), r.code);
    Jx_XString id;
    // An empty expected id also means a return of 0, so the return value and the text are checked
    // against each other.
    EXPECT_EQ(p.GetMatchedScreenID(id), *r.matched ? 1 : 0);
    EXPECT_EQ(U8(id), r.matched);
  }
}

// Each row puts one member into the chosen screen and reads the setting through a member pointer,
// so one loop covers all fields. The values show the conversions: "-5" as a timeout is held at 0,
// twenty nines stop at 2147483647, and words such as "False" and "TRUE" match in any case.
TEST_F(BootstrapTest, ScreenSettingsAreApplied) {
  const struct {
    const char* member;
    const char* value;
    int Jx_PlatformGlobal::*field;
    int expected;
  } rows[] = {
      {"filesecurelevel", "ALL", &Jx_PlatformGlobal::m_nFileSecureLevel, 0},
      {"filesecurelevel", "0", &Jx_PlatformGlobal::m_nFileSecureLevel, 0},
      {"filesecurelevel", "2", &Jx_PlatformGlobal::m_nFileSecureLevel, 1},
      {"FileSecureLevel", "", &Jx_PlatformGlobal::m_nFileSecureLevel, 1},
      {"networksecurelevel", "all", &Jx_PlatformGlobal::m_nNetworkSecureLevel, 0},
      {"httptimeout", "0", &Jx_PlatformGlobal::m_nHttpTimeout, 0},
      {"httptimeout", "-5", &Jx_PlatformGlobal::m_nHttpTimeout, 0},
      {"httptimeout", "45", &Jx_PlatformGlobal::m_nHttpTimeout, 45},
      {"httptimeout", "99999999999999999999", &Jx_PlatformGlobal::m_nHttpTimeout, 2147483647},
      {"dnsquery", "REQUEST", &Jx_PlatformGlobal::m_nDnsQuery, 1},
      {"enablecache", "False", &Jx_PlatformGlobal::m_nCacheDisabled, 1},
      {"enablecookie", "no", &Jx_PlatformGlobal::m_nCookieDisabled, 0},
      {"enableinspector", "TRUE", &Jx_PlatformGlobal::m_nEnableInspector, 1},
      {"usehttpkeepalive", "true", &Jx_PlatformGlobal::m_nKeepAlive, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.member) + "=" + r.value);
    Jx_PlatformGlobal p;
    p.SetBootstrapLink(&m_Link);
    // The tested member sits between a fixed httpretry and the number n, so it is read in the
    // company of a string and a non-string member.
    const std::string json = std::string(R"({"runtime":{"screen":[{"type":"desktop","id":"D","httpretry":"0x10",")") +
                             r.member + R"(":")" + r.value + R"(","n":5}],"vadl":[{}]}})";
    ASSERT_EQ(p.GetBootstrap()->ParseBootstrap(u"http://srv/b.json", X(json)), 1000);
    EXPECT_EQ(p.*r.field, r.expected);
    // The text is "0x10", so the 0x prefix is honoured and gives 16.
    EXPECT_EQ(p.GetBootstrap()->GetHttpRetry(), 16);
    // The screen object takes the non-empty string members.
    const Jx_XStrArray& values = p.GetScreenValues();
    // The list is flat, a name followed by its value: type, desktop, id, D fill places 0 to 3. The
    // minimum of four guards the two index reads below.
    ASSERT_GE(values.GetSize(), 4);
    EXPECT_EQ(values[0], Jx_XString(u"type"));
    EXPECT_EQ(values[3], Jx_XString(u"D"));
  }
}

// A given id does not replace the search, it adds to it. The search picks D and applies its
// filesecurelevel, then the entry whose id matches "m" in any case adds its httptimeout of 7. The
// matched id stays D, yet the vadl entry for "m" is accepted, so that filter goes by the given id.
TEST_F(BootstrapTest, GivenScreenIdKeepsTheSearchSettings) {
  m_P.m_strScreenId = u"m";
  EXPECT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D","filesecurelevel":"all"},
                     {"type":"tv","id":"M","httptimeout":"7"}],"vadl":[{"screenid":"m"}]}})"),
            1000);
  EXPECT_EQ(m_P.m_nFileSecureLevel, 0);
  EXPECT_EQ(m_P.m_nHttpTimeout, 7);
  EXPECT_EQ(U8(Boot().GetMatchedScreenId()), "D");

  // With an id that no entry has, the parse ends in 1005, but the network level from D has already
  // been applied. A caller cannot take a failure to mean that the settings are untouched.
  Jx_PlatformGlobal other;
  other.m_strScreenId = u"absent";
  EXPECT_EQ(other.GetBootstrap()->ParseBootstrap(
                u"http://srv/b.json", X(R"({"runtime":{"screen":[{"type":"desktop","id":"D",
                                         "networksecurelevel":"0"}],"vadl":[{}]}})")),
            1005);
  EXPECT_EQ(other.m_nNetworkSecureLevel, 0);
}

// Shows how addresses are resolved and in which order the lists enter the table: vadl, framework,
// component, environment, form. An adaptor that names an absent module and path does not change
// the result of 1000.
TEST_F(BootstrapTest, ModuleTableAndAddresses) {
  m_P.m_strFrameworkPath = u"\\fw\\\\local\\";
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],
      "vadl":[{"launch":"./app.vadl.js","form":["./f1.vfdl",3,"http://x/./f2.vfdl"],
               "enableclipboard":false,"enableinspector":true}],
      "framework":["http://cdn/drovanalib/framework/lib/core.js","./shared.js"],
      "component":["./c.js","./shared.js"],
      "environment":[{"file":"./env.js","icon":"./i.png"},"./env2.js"],
      "form":["./shared.js","./f3.vfdl"],
      "userfont":[{"font-family":"F","font-style":"italic","font-weight":"bold","local-font-family":"DejaVu Sans"},
                  {"font-family":"G","font-style":"normal","font-weight":"400"}],
      "protocol":{"adaptors":[{"protocolname":"xp","modulename":"nosuch","targetpath":"/nonexistent"}]}}})"),
            1000);
  const std::vector<std::string> expected = {
      "4:http://srv/app/app.vadl.js",   "4:http://srv/app/f1.vfdl",     "4:http://x/./f2.vfdl",
      "1:file:///fw/local/lib/core.js", "1:file:///fw/local/./shared.js",
      "2:http://srv/app/c.js",          "2:http://srv/app/shared.js",   "3:http://srv/app/env.js",
      "3:http://srv/app/env2.js",       "4:http://srv/app/f3.vfdl"};
  EXPECT_EQ(Modules(), expected);
  EXPECT_EQ(U8(Boot().GetVADL()), "http://srv/app/app.vadl.js");
  EXPECT_EQ(U8(Boot().GetModules().GetValueAt(0).m_strFileName), "app.vadl.js");
  // Both switches come from the vadl entry as JSON booleans, not as the strings that screen
  // members use. The clipboard field is the inverse of the member, so false is stored as 1.
  EXPECT_EQ(m_P.m_nClipboardDisabled, 1);
  EXPECT_EQ(m_P.m_nEnableInspector, 1);
  // The environment's string element makes the whole list a module list:
  // no icon is taken.
  EXPECT_TRUE(m_P.m_strAppIconUrl.IsEmpty());
  EXPECT_EQ(m_P.GetUserFontCount(), 1);
}

// A second document replaces the first's modules; one that is refused
// leaves them.
TEST_F(BootstrapTest, ASecondParseListsOnlyItsOwnModules) {
  // Puts app.vadl.js and fw.js in the table; neither may remain after the next parse.
  ASSERT_EQ(Parse(kMinimal), 1000);
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./b.vadl.js"}],
      "component":["./c.js"]}})"),
            1000);
  EXPECT_EQ(Modules(), (std::vector<std::string>{"4:http://srv/app/b.vadl.js", "2:http://srv/app/c.js"}));
  // A root that is no object is refused with 1004 before the table is touched.
  EXPECT_EQ(Parse("[1]"), 1004);
  EXPECT_EQ(Modules(), (std::vector<std::string>{"4:http://srv/app/b.vadl.js", "2:http://srv/app/c.js"}));
}

// The kind is settled by the first list that names an address: a.js enters from vadl as kind 4,
// and the framework's mention of it adds nothing. The icon goes the other way, a later one
// replaces an earlier one. An environment object without a file adds no module.
TEST_F(BootstrapTest, EnvironmentIconAndFirstKindWins) {
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./a.js"}],
      "framework":["./a.js"],"environment":[{"file":"./e.js","icon":"./one.png"},{"icon":"./two.png"}]}})"),
            1000);
  EXPECT_EQ(Modules(), (std::vector<std::string>{"4:http://srv/app/a.js", "3:http://srv/app/e.js"}));
  EXPECT_EQ(U8(m_P.m_strAppIconUrl), "http://srv/app/two.png");
}

TEST_F(BootstrapTest, UpdateTypeAndLocalCopy) {
  const struct {
    const char* type;
    int expected;
  } rows[] = {{"up", 5}, {"Update", 17}, {"uxx", 5}, {"local", 16}, {"SERVER", 0}, {"zzz", 0}, {"lox", 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    Jx_PlatformGlobal p;
    // Starts from 5, a value that no recognised word produces, so a row that expects 5 proves that
    // the setting was left alone. "up", "uxx" and "lox" do that, while "SERVER" and "zzz" both set
    // 0.
    p.m_nUpdateType = 5;
    const std::string json = std::string(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{}],
        "resource":{"windows":{"updatetype":")") + r.type + R"("}}}})";
    ASSERT_EQ(p.GetBootstrap()->ParseBootstrap(u"http://srv/b.json", X(json)), 1000);
    EXPECT_EQ(p.m_nUpdateType, r.expected);
    // Even "Update" turns on no local copy in these rows: they set neither an application key nor
    // a start address, and their documents list no resources.
    EXPECT_EQ(p.m_nLocalCopyMode, 0);
  }
  m_P.m_strAppKey = u"key";
  // The copy belongs to this address, not to the one passed to Parse. The folder name is the
  // address without its punctuation and with its case kept, hence httpSrv80Appbootjson.
  m_P.m_strCmdBootstrapUrl = u"http://Srv:80/App/boot.json";
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{}],
      "resource":{"windows":{"updatetype":"update","common":{"resources":[{"type":"Module"},{"type":"x"}]}}}}})"),
            1000);
  EXPECT_EQ(m_P.m_nLocalCopyMode, 1);
  const std::string folder = U8(m_P.GetCloneLocalProjectPath());
  EXPECT_NE(folder.find("/Kwendorf/Drovana N/21/projects/key/httpSrv80Appbootjson/"), std::string::npos);
  // A module below the bootstrap's folder (any case) maps into the copy, as
  // an address whose folder part is escaped ("Drovana%20N"); one that climbs
  // out of it, or lies elsewhere, does not.
  EXPECT_EQ(U8(m_P.TransCloseLocalPath(u"http://srv:80/app/sub\\m.js")),
            U8(Jx_Path::ToFileUrl(m_P.GetCloneLocalProjectPath())) + "sub/m.js");
  // Going back through FromFileUrl undoes the escaping of the blank, so the result can be compared
  // with the plain folder path. The backslash in the module address has become a slash.
  EXPECT_EQ(U8(Jx_Path::FromFileUrl(m_P.TransCloseLocalPath(u"http://srv:80/app/sub\\m.js"))), folder + "sub/m.js");
  EXPECT_EQ(U8(m_P.TransCloseLocalPath(u"http://srv:80/app/../../../etc/passwd")), "");
  EXPECT_EQ(U8(m_P.TransCloseLocalPath(u"http://other/app/m.js")), "");
}

// Compares three results for each load: the code returned, the start result stored in the
// platform, and the text shown with its hold value. They can differ: a load error of 10402 returns
// 1003 but stores 1011.
TEST_F(BootstrapTest, DownloadResults) {
  const std::string good = kMinimal;
  Jx_Buffer packed;
  ASSERT_EQ(Jx_Compress::Encode(Jx_Buffer(good.data(), static_cast<int>(good.size())), packed), 0);
  const std::string compressed(reinterpret_cast<const char*>(packed.GetData()), packed.GetLength());
  // Three bad bodies: no bytes at all, bytes that are not valid UTF-8 followed by broken JSON, and
  // a compressed form cut after 20 bytes. The first counts as missing (1003), the other two as a
  // wrong format (1004).
  const std::string empty, garbage = "\xff\xfe{not json", badCompressed = compressed.substr(0, 20);
  const struct {
    const char* what;
    const std::string* body;
    int loadError;
    const char* splash;
    unsigned code;
    int startResult;
    const char* text;
    int held;
    bool cutOff;
  } rows[] = {
      {"plain", &good, 0, "", 1000, 1000, "", -1, false},
      {"compressed form", &compressed, 0, "", 1000, 1000, "", -1, false},
      {"missing", nullptr, 2, "", 1003, 1003, "Cannot find the bootstrap files. Click the window to exit", 1, false},
      {"secure channel", nullptr, 10402, "NONE", 1003, 1011,
       "It does not support TLSv1, TLSv1.1. Click the window to exit.", 0, false},
      {"empty body", &empty, 0, "", 1003, 1003, "Cannot find the bootstrap files. Click the window to exit", 1, false},
      {"not JSON", &garbage, 0, "", 1004, 1004,
       "The bootstrap files do not match the format. Click the window to exit.", 1, false},
      {"broken compressed form", &badCompressed, 0, "", 1004, 1004,
       "The bootstrap files do not match the format. Click the window to exit.", 1, false},
      {"cut off by the size limit", nullptr, 0, "", 1004, 1004,
       "The bootstrap files do not match the format. Click the window to exit.", 1, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Jx_PlatformGlobal p;
    FakeLink link;
    link.body = r.body;
    link.loadError = r.loadError;
    link.cutOff = r.cutOff;
    p.SetBootstrapLink(&link);
    p.m_strSplashMessage = X(r.splash);
    EXPECT_EQ(p.GetBootstrap()->Download(u"http://srv/app/boot.json"), r.code);
    EXPECT_EQ(p.m_nStartResult, r.startResult);
    EXPECT_EQ(link.shown, r.text);
    EXPECT_EQ(link.held, r.held);
    // A failure asks once for the cached data to be deleted, whatever its cause in these rows; a
    // success deletes nothing.
    EXPECT_EQ(link.deleted.size(), r.code == 1000 ? 0u : 1u);
    if (r.code == 1000) {
      // After a success this field holds the launch address from the vadl entry, no longer that of
      // the JSON document.
      EXPECT_EQ(U8(p.m_strBootstrapUrl), "http://srv/app/app.vadl.js");
    }
  }
}

// The link stops the load as long as the platform does not trust the certificate. On No, Download
// ends in 1010, the SSL state goes from the link's -5 to -1, and the cache is left alone, unlike
// after the failures in DownloadResults.
TEST_F(BootstrapTest, PrivateCertificateOfTheBootstrap) {
  const std::string good = kMinimal;
  m_Link.body = &good;
  m_Link.sslState = -5;
  g_confirmAnswer = JX_CONFIRM_NO;
  EXPECT_EQ(Boot().Download(u"https://srv/app/boot.json"), 1010u);
  EXPECT_EQ(g_confirmAsked, 1);
  EXPECT_EQ(m_P.m_nSSLState, -1);
  EXPECT_EQ(m_Link.shown, "SSL VerifyCert failed. Click And Close");
  EXPECT_TRUE(m_Link.deleted.empty());

  // A new platform, so that the No given above cannot influence this run.
  Jx_PlatformGlobal allowed;
  FakeLink link;
  link.body = &good;
  link.sslState = -5;
  allowed.SetBootstrapLink(&link);
  g_confirmAnswer = JX_CONFIRM_YES;
  EXPECT_EQ(allowed.GetBootstrap()->Download(u"https://srv/app/boot.json"), 1000u);
  // The load the certificate stopped is made again, and goes on.
  EXPECT_EQ(link.loaded.size(), 2u);
  // The counter runs on from the first half: one question for each platform, although the second
  // platform loaded twice.
  EXPECT_EQ(g_confirmAsked, 2);
}

// Runs the whole way on real files, without a link. Only boot.json and fw.js are written, so the
// launch file app.vadl.js is missing on purpose.
TEST_F(BootstrapTest, DownloadFromAFile) {
  WriteText(m_Dir + "/boot.json", kMinimal);
  WriteText(m_Dir + "/fw.js", "var fw = 1;");
  Jx_PlatformGlobal p;  // no link: the host's own file loads
  const Jx_XString url = X("file://" + m_Dir + "/boot.json");
  ASSERT_EQ(p.GetBootstrap()->Download(url), 1000u);
  EXPECT_EQ(U8(p.GetBootstrap()->GetVADL()), "file://" + m_Dir + "/app.vadl.js");
  EXPECT_EQ(p.GetBootstrap()->LoadModules(JX_BOOTSTRAP_FRAMEWORK), 1);
  // LoadModules just starts the loads. The entry's text and loaded flag may be read once
  // WaitModules has returned.
  p.GetBootstrap()->WaitModules();
  ASSERT_NE(p.GetBootstrap()->GetModules().Lookup(X("file://" + m_Dir + "/fw.js")), nullptr);
  const Jx_BootstrapModule& fw = *p.GetBootstrap()->GetModules().Lookup(X("file://" + m_Dir + "/fw.js"));
  EXPECT_EQ(fw.m_nLoaded, 1);
  EXPECT_EQ(U8(fw.m_strText), "var fw = 1;");
  // The document lists no component. An empty list succeeds for this kind, while an empty
  // framework list does not.
  EXPECT_EQ(p.GetBootstrap()->LoadModules(JX_BOOTSTRAP_COMPONENT), 1);
  // The application module is missing: it completes without text.
  EXPECT_EQ(p.GetBootstrap()->LoadModules(JX_BOOTSTRAP_APPLICATION), 1);
  p.GetBootstrap()->WaitModules();
  // Entry 0 is the launch file, because vadl is entered before the framework.
  EXPECT_EQ(p.GetBootstrap()->GetModules().GetValueAt(0).m_nTextPresent, 0);

  Jx_PlatformGlobal missing;
  EXPECT_EQ(missing.GetBootstrap()->Download(X("file://" + m_Dir + "/absent.json")), 1003u);
}

// Covers the return values of LoadModules, then the path of a certificate from a finished load to
// the user's decision: OnModuleLoaded stores it in the entry, and CheckModuleCertificate asks
// about it.
TEST_F(BootstrapTest, ModuleLoadsAndCertificates) {
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"a.js"}],
      "component":["./c1.js","./c2.js","./c3.js"]}})"),
            1000);
  EXPECT_EQ(Boot().LoadModules(JX_BOOTSTRAP_FRAMEWORK), 0);  // a bootstrap must list a framework
  EXPECT_EQ(Boot().LoadModules(JX_BOOTSTRAP_ENVIRONMENT), 1);
  m_Link.acceptLoads = 1;
  EXPECT_EQ(Boot().LoadModules(JX_BOOTSTRAP_COMPONENT), 0);
  EXPECT_EQ(m_Link.submitted.size(), 2u);  // stops at the first refusal: c3 is not tried

  // The load itself succeeded with status 200; the certificate flag is carried beside the status
  // and does not turn it into a failure.
  Jx_BootstrapLoadResult untrusted;
  untrusted.status = 200;
  untrusted.certFlag = 1;
  untrusted.certUrl = u"https://srv/";
  untrusted.certText = u"CAFE";
  const Jx_XString text(u"x");
  Boot().OnModuleLoaded(u"http://srv/app/c1.js", &text, untrusted);
  // Lookup returns null for an unknown address, so this check must come before the dereference
  // below.
  ASSERT_NE(Boot().GetModules().Lookup(u"http://srv/app/c1.js"), nullptr);
  Jx_BootstrapModule& entry = *Boot().GetModules().Lookup(u"http://srv/app/c1.js");
  EXPECT_EQ(entry.m_nCertFlag, 1);
  g_confirmAnswer = JX_CONFIRM_NO;
  EXPECT_EQ(m_P.CheckModuleCertificate(entry), -1);
  EXPECT_EQ(m_P.m_nSSLState, -1);
  EXPECT_EQ(m_Link.shown, "SSL VerifyCert failed. Click And Close");
  g_confirmAnswer = JX_CONFIRM_YES;
  // The earlier No is not final for the entry: the same certificate passes once the answer is Yes.
  EXPECT_EQ(m_P.CheckModuleCertificate(entry), 0);
  Jx_BootstrapModule plain;
  EXPECT_EQ(m_P.CheckModuleCertificate(plain), 0);
}

// A bootstrap from a server lists no local module: a file address or a bare
// path is kept in the table but never loaded; server addresses (any scheme
// an adaptor may serve) are. A local bootstrap keeps its local modules.
TEST_F(BootstrapTest, RemoteBootstrapsLoadNoLocalModules) {
  const std::string json = R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"a.js"}],
      "framework":["./fw.js","file:///etc/x.js","FILE:/x.js","/abs/x.js","https://other/x.js","proto://srv/x.js"]}})";
  const struct {
    const char* bootstrap;
    std::vector<std::string> refused;
  } rows[] = {
      {"http://srv/app/boot.json", {"file:///etc/x.js", "FILE:/x.js", "/abs/x.js"}},
      {"HTTPS://srv/app/boot.json", {"file:///etc/x.js", "FILE:/x.js", "/abs/x.js"}},
      {"file:///home/u/app/boot.json", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bootstrap);
    // The same platform serves all rows. A parse replaces the table, so refusals from the row
    // before cannot show up here. The "HTTPS" and "FILE" spellings check that schemes are compared
    // without regard to case.
    ASSERT_EQ(Parse(json, r.bootstrap), 1000);
    std::vector<std::string> refused;
    auto& table = Boot().GetModules();
    for (int i = 0; i < table.GetCount(); ++i)
      if (table.GetValueAt(i).m_nRefused) refused.push_back(U8(table.GetValueAt(i).m_strUrl));
    EXPECT_EQ(refused, r.refused);
  }
  // The pass with a refused module fails before anything of it is loaded.
  ASSERT_EQ(Parse(json), 1000);
  // fw.js stands first in the list and could be loaded by itself. That nothing is submitted shows
  // that the refusals are checked before the first load starts.
  m_Link.submitted.clear();
  EXPECT_EQ(Boot().LoadModules(JX_BOOTSTRAP_FRAMEWORK), 0);
  EXPECT_TRUE(m_Link.submitted.empty());
}

TEST_F(BootstrapTest, AutomaticEngineUpdate) {
  // The update checks run once the modules are on their way, not while
  // the bootstrap is read.
  const std::string json =
      R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{}],
      "framework":["./fw.js"],
      "resource":{"windows":{"updateurl":"upd/","enginesetupkey":"K","common":{"resources":[
        {"type":"engine","file":"setup.exe","version":"9.0"}]}}}}})";
  m_P.m_strAutoUpdate = u"AUTO";
  m_P.m_nDevSwitch2[3] = 0;  // the developer profile turned it off
  // Parsing only collects the update data: the context is not done yet. RequestModulesAndUpdates
  // brings it to done, also when the engine update is switched off.
  EXPECT_EQ(Parse(json), 1000);
  EXPECT_EQ(Boot().GetUpdateContext()->IsDone(), 0);
  EXPECT_EQ(Boot().RequestModulesAndUpdates(), 0);
  EXPECT_TRUE(m_Link.engine.empty());
  EXPECT_EQ(Boot().GetUpdateContext()->IsDone(), 1);

  Jx_PlatformGlobal p;
  FakeLink link;
  // 0 stands for an update that was started. The application then has to make way for it, so the
  // request returns -3, stores it as the start result and posts one quit.
  link.engineResult = 0;
  p.SetBootstrapLink(&link);
  p.m_strAutoUpdate = u"auto";
  EXPECT_EQ(p.GetBootstrap()->ParseBootstrap(u"http://srv/app/b.json", X(json)), 1000);
  EXPECT_TRUE(link.engine.empty());
  EXPECT_EQ(p.GetBootstrap()->RequestModulesAndUpdates(), -3);
  EXPECT_EQ(link.engine, "9.0|http://srv/app/upd/setup.exe|K");
  EXPECT_EQ(link.submitted, std::vector<std::string>{"http://srv/app/fw.js"});
  // One module, fw.js, was already on its way when the engine update was called.
  EXPECT_EQ(link.submittedBeforeEngine, 1u);
  EXPECT_EQ(link.quits, 1);
  EXPECT_EQ(p.m_nStartResult, -3);
  // A file:// bootstrap never updates the engine.
  Jx_PlatformGlobal local;
  FakeLink localLink;
  localLink.engineResult = 0;
  local.SetBootstrapLink(&localLink);
  local.m_strAutoUpdate = u"auto";
  EXPECT_EQ(local.GetBootstrap()->ParseBootstrap(u"file:///srv/b.json", X(json)), 1000);
  EXPECT_EQ(local.GetBootstrap()->RequestModulesAndUpdates(), 0);
  EXPECT_TRUE(localLink.engine.empty());

  // Called directly, with an empty key: the result is -1 and no quit is posted. With a key and -3
  // from the link the call returns 0 and posts a quit, just as a link result of 0 does above.
  EXPECT_EQ(m_P.UpdateEngine(u"1", u"http://x/s.exe", u""), -1);
  EXPECT_EQ(m_Link.quits, 0);
  m_Link.engineResult = -3;
  EXPECT_EQ(m_P.UpdateEngine(u"1", u"http://x/s.exe", u"K"), 0);
  EXPECT_EQ(m_Link.quits, 1);
}

TEST_F(BootstrapTest, AModuleWhoseLocalCopyTheUpdateChangedIsTakenAgainFromIt) {
  // Two framework modules on their way from the server when the update
  // runs; the update puts a local copy of one of them in place.
  m_P.m_strAppKey = u"key";
  m_P.m_strAutoUpdate = u"auto";
  m_P.m_strCmdBootstrapUrl = u"http://srv/app/boot.json";
  ASSERT_EQ(Parse(R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{}],
      "framework":["./fw.js","./other.js"],
      "resource":{"windows":{"updatetype":"update","updateurl":"upd/","enginesetupkey":"K","common":{
        "resources":[{"type":"module","file":"m.zip","version":"1"},
                     {"type":"engine","file":"setup.exe","version":"9.0"}]}}}}})",
                  "http://srv/app/boot.json"),
            1000);
  ASSERT_EQ(m_P.m_nLocalCopyMode, 1);
  // The place in the local copy that corresponds to the server's fw.js. Local copy mode has to be
  // 1 by now, which the line above makes sure of.
  const Jx_XString copy = m_P.TransCloseLocalPath(u"http://srv/app/fw.js");
  const fs::path file(Jx_Path::FromFileUrl(copy).ToUtf8());
  // A copy left by an earlier run would hide the event under test, the file appearing while the
  // update runs.
  fs::remove(file);
  // Called from inside RunEngineUpdate, when both modules have been submitted but
  // RequestModulesAndUpdates has not returned yet. The link's default result of -1 then lets
  // start-up continue instead of quitting.
  m_Link.duringUpdate = [&] {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "// the module set's copy";
  };
  EXPECT_EQ(Boot().RequestModulesAndUpdates(), 0);
  EXPECT_EQ(m_Link.submittedBeforeEngine, 2u);
  // The entry keeps its place and its kind; its address alone changes. other.js has no local copy
  // and keeps the server address.
  EXPECT_EQ(Modules(), (std::vector<std::string>{"1:" + U8(copy), "1:http://srv/app/other.js"}));
  // The server's answer for the first finds no entry; the pass takes the
  // copy, and only it.
  Boot().OnModuleLoaded(u"http://srv/app/fw.js", nullptr, Jx_BootstrapLoadResult());
  EXPECT_EQ(Boot().GetModules().GetValueAt(0).m_nLoaded, 0);
  // Cleared so that the list holds the next pass alone. other.js was submitted before and is not
  // submitted again.
  m_Link.submitted.clear();
  EXPECT_EQ(Boot().LoadModules(JX_BOOTSTRAP_FRAMEWORK), 1);
  EXPECT_EQ(m_Link.submitted, std::vector<std::string>{U8(copy)});
  // The copy lies in the project folder, not in the test's own folder, so it is removed here.
  fs::remove(file);
}

// Looks the tool up below the uninstall key of the product and falls back to the component path
// when there is no such entry or when the version or the tool is empty.
TEST_F(BootstrapTest, SetupEnginePathFromTheUninstallEntry) {
  m_P.m_strComponentPath = u"/components/";
  JX_HKEY key = nullptr;
  Jx_XString name(JX_UNINSTALL_KEY);
  name.Append(JX_DROVANA_PRODUCT_CODE);
  // The key name carries braces. The first two rows show that a tool name is found whether it
  // comes with or without them.
  name.Append(u"\\{tool}");
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, name.GetData(), JX_KEY_ALL_ACCESS, &key, nullptr), 0u);
  const std::u16string location = u"/opt/runtime/";
  // The size is in bytes and includes the closing zero: 13 characters plus one, times 2, gives 28.
  JxRegSetValueEx(key, u"InstallLocation", JX_REG_SZ, reinterpret_cast<const uint8_t*>(location.c_str()),
                  static_cast<uint32_t>((location.size() + 1) * 2));
  JxRegCloseKey(key);
  const struct {
    const char* version;
    const char* tool;
    const char* expected;
  } rows[] = {{"1.0", "tool", "/opt/runtime/"},
              {"1.0", "{tool}", "/opt/runtime/"},
              {"1.0", "other", "/components/"},
              {nullptr, "tool", "/components/"},
              {"1.0", nullptr, "/components/"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tool ? r.tool : "(absent)");
    // All rows use one platform, so the third row also shows that a path found earlier is not kept
    // when the next lookup fails.
    m_P.SetSetupEnginePath(r.version ? X(r.version) : Jx_XString(), r.tool ? X(r.tool) : Jx_XString());
    EXPECT_EQ(U8(m_P.GetSetupEnginePath()), r.expected);
  }
}

// Follows one download through six calls, each copying res.txt from the temporary folder to the
// target. The file is written once, so the later copies depend on a successful copy leaving it in
// place.
TEST_F(BootstrapTest, CompletedUpdateResource) {
  m_Link.tempFolder = m_Dir + "/tmp/";
  m_Link.targetFolder = m_Dir + "/target/";
  WriteText(m_Link.tempFolder + "res.txt", "new");
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u"%CACHE%"), 0);
  EXPECT_EQ(ReadText(m_Link.targetFolder + "res.txt"), "new");
  EXPECT_EQ(m_Link.message, "Copying resource files (name of the current file:res.txt)");

  // Something that cannot be replaced stands in the target's place.
  fs::remove(m_Link.targetFolder + "res.txt");
  // A directory under the file's own name blocks the copy and makes the message box appear.
  fs::create_directories(m_Link.targetFolder + "res.txt");
  g_boxAnswer = JX_IDNO;
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u""), -1);
  g_boxAnswer = JX_IDCANCEL;
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u""), -1);
  // "Yes" ends the holders and copies again: in place once they let go,
  // a failure when the target stays blocked.
  g_boxAnswer = JX_IDYES;
  // No pause between ending the holders and the second attempt, so the test does not have to wait.
  m_P.m_nUpdateCopyWaitMs = 0;
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u""), -1);
  EXPECT_TRUE(fs::is_directory(m_Link.targetFolder + "res.txt"));
  // From now on Box removes the directory while it is being asked, so the second attempt finds the
  // place free and the call returns 0.
  g_boxFrees = m_Link.targetFolder + "res.txt";
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u""), 0);
  g_boxFrees.clear();
  EXPECT_EQ(ReadText(m_Link.targetFolder + "res.txt"), "new");
  // One question for each blocked call: No, Cancel, Yes while still blocked, and Yes once freed.
  // The clean first copy asked nothing.
  EXPECT_EQ(g_boxAsked, 4);
  fs::remove(m_Link.targetFolder + "res.txt");
  // Blocks the target again, so that the last call fails and its download is left over.
  fs::create_directories(m_Link.targetFolder + "res.txt");
  g_boxAnswer = JX_IDCANCEL;
  EXPECT_EQ(m_P.CompletedUpdateResource(u"http://srv/res.txt", u"file", u""), -1);
  // The download is deleted at the next start.
  EXPECT_TRUE(fs::exists(m_Link.tempFolder + "res.txt"));
  // Static, so it needs no platform object; here it takes the part of the next start.
  Jx_PlatformGlobal::RunPendingDeletes();
  EXPECT_FALSE(fs::exists(m_Link.tempFolder + "res.txt"));
}

TEST_F(BootstrapTest, SetupJsonAndTraceBlock) {
  WriteText(m_Dir + "/setup.json", R"({"a":{"setupversion":"2.1"},"b":{"setupversion":3},"c":"x"})");
  WriteText(m_Dir + "/broken.json", "{");
  const struct {
    const char* file;
    const char* key;
    const char* expected;
  } rows[] = {{"setup.json", "a", "2.1"},    {"setup.json", "b", "keep"}, {"setup.json", "c", ""},
              {"setup.json", "zz", ""},       {"broken.json", "a", ""},    {"absent.json", "a", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.file) + ":" + r.key);
    // The preset tells "left alone" from "emptied". A setupversion that is a number keeps the old
    // text, whereas a missing key, an entry that is no object, and a broken or absent file all
    // clear it.
    Jx_XString out(u"keep");
    ParseSetupJSON(X(m_Dir + "/" + r.file), X(r.key), out);
    EXPECT_EQ(U8(out), r.expected);
  }
  Boot().PrintTraceLog(u"src", u"DownloadSetUpFile() FAIL", u"text");
  const std::string log = ReadText(U8(m_P.m_strStartErrorLog));
  // The block is compared byte for byte: a rule of 118 signs above, one of 134 below, CRLF line
  // ends and the labels exactly as written. It is searched for within the log, so other text may
  // surround it.
  const std::string block = std::string(118, '=') +
                            "\r\nBootstrap\r\nsource  : src\r\nfuction : DownloadSetUpFile() FAIL\r\nlog     : text\r\n" +
                            std::string(134, '=');
  EXPECT_NE(log.find("SD "), std::string::npos);
  EXPECT_NE(log.find(block), std::string::npos);
}

}  // namespace
