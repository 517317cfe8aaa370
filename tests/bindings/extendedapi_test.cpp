// The extended-API adapter functions through the engine with the real
// plug-in and an in-tree test adapter: the native-module check (the user's
// answer, a remembered digest), loading by the adapter types, value kinds
// both ways, calls at once and on "dv-eapi", Local events raised from the
// adapter's own thread, events after the unload, failed loads.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "device_services_fixture.h"
#include "framework_fixture.h"
#include "port/jx_port_confirm.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(Jx_XString::FromUtf8(s).View()); }

class ExtendedAPI : public DeviceServicesTest {
 protected:
  static void SetUpTestSuite() {
    DeviceServicesTest::SetUpTestSuite();
    Dir() = JxTestMakeScratch("drovana-exapi-");
    ASSERT_FALSE(Dir().empty());
    setenv("EXAPI_TEST_LOG", (Dir() + "/log").c_str(), 1);
  }
  static void TearDownTestSuite() {
    JxPortSetConfirmBackEnd(nullptr);
    // The adapters log their release while the services stop: the folder
    // goes only after that, and later releases log nowhere.
    DeviceServicesTest::TearDownTestSuite();
    unsetenv("EXAPI_TEST_LOG");
    JxTestRemoveScratch(Dir());
  }
  static std::string& Dir() {
    static std::string dir;
    return dir;
  }
  static int& Prompts() {
    static int prompts = 0;
    return prompts;
  }
  static void Answer(int answer) {
    static int s_answer = 0;
    s_answer = answer;
    JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
      checked = 0;
      ++Prompts();
      return s_answer;
    });
  }
  // A copy of a library in the test's folder under `name`.
  static std::string Copy(const std::string& from, const std::string& name) {
    const std::string to = Dir() + "/" + name;
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    return to;
  }
  static std::string Log() {
    std::ifstream in(Dir() + "/log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override { Script(u"var calls = [];"); }
  void TearDown() override { Calls(); }
};

TEST_F(ExtendedAPI, LoadsAfterTheUsersYesByTypeAndUnloadsByCount) {
  const std::string path = Copy(EXAPI_ADAPTER, "libreader.so");
  const std::u16string bare = U16(Dir() + "/reader");  // no extension: "reader.dll", found as libreader.so
  Answer(JX_CONFIRM_NO);
  EXPECT_EQ(Script(u"String(drovana.__loadLibraryExtensionAPI('" + bare + u"'))"), "undefined");
  EXPECT_EQ(Script(u"drovana.__getLastErrorMessageExtensionAPI()"), "refused");
  EXPECT_EQ(Prompts(), 1);

  Answer(JX_CONFIRM_YES);
  const std::string first = Script(u"String(drovana.__loadLibraryExtensionAPI('" + bare + u"'))");
  EXPECT_GE(std::stoul(first), 1001u);
  EXPECT_EQ(Script(u"drovana.__getLastErrorMessageExtensionAPI()"), "The operation completed successfully. (Code : 0) ");
  // Type 2 (the default): the same handle, counted.
  EXPECT_EQ(Script(u"String(drovana.__loadLibraryExtensionAPI('" + bare + u".dll'))"), first);
  const std::u16string h = U16(first);
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(" + h + u"))"), "1");
  EXPECT_EQ(Log(), "init\n");
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(" + h + u"))"), "0");
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(" + h + u"))"), "undefined");
  EXPECT_EQ(Log(), "init\nrelease\n");

  // Type 3: a binding per load.
  const std::string a = Script(u"String(drovana.__loadLibraryExtensionAPI('" + bare + u"'))");
  Script(u"drovana.__setAdapterTypeExtensionAPI(" + U16(a) + u", 'Multi_Instances')");
  const std::string b = Script(u"String(drovana.__loadLibraryExtensionAPI('" + bare + u"'))");
  EXPECT_NE(a, b);
  EXPECT_EQ(Log(), "init\nrelease\ninit\ninit\n");
  // The count of an element made as type 2 stays with it.
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(" + U16(b) + u"))"), "0");
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(" + U16(a) + u"))"), "1");
  EXPECT_EQ(Log(), "init\nrelease\ninit\ninit\nrelease\nrelease\n");
  unlink(path.c_str());
}

TEST_F(ExtendedAPI, FailedLoadsTellWhy) {
  Answer(JX_CONFIRM_YES);
  std::ofstream(Dir() + "/text.so") << "not a library";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {Dir() + "/missing.so", "not found"},
      {Dir() + "/text.so", "(Code : 193) "},
      {Copy(EXAPI_NO_ENTRY, "noentry.so"), "(Code : 127) "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Script(u"String(drovana.__loadLibraryExtensionAPI('" + U16(c.path) + u"'))"), "undefined") << c.path;
    const std::string error = Script(u"drovana.__getLastErrorMessageExtensionAPI()");
    EXPECT_EQ(error.substr(error.size() >= c.error.size() ? error.size() - c.error.size() : 0), c.error) << error;
  }
  // A handle that names nothing.
  EXPECT_EQ(Script(u"String(drovana.__callMethodExtensionAPI(4242, 0, 'kinds'))"), "false");
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(4242))"), "undefined");
}

TEST_F(ExtendedAPI, ValuesBothWaysCallsAndEvents) {
  Answer(JX_CONFIRM_YES);
  const std::string path = Copy(EXAPI_ADAPTER, "values.so");
  Script(u"var h = drovana.__loadLibraryExtensionAPI('" + U16(path) + u"')");
  // Script values as records.
  EXPECT_EQ(Script(u"drovana.__callMethodExtensionAPI(h, 0, 'kinds', 'open', 5, -1, 2.5, true, null, 4294967296)"),
            "9:open,4:5,3:-1,8:2.5,3:-1,_,8:4.29497e+09");
  // Records as script values.
  const struct {
    int kind;
    const char* value;
  } results[] = {{9, "r"}, {4, "77"}, {1, "null"}, {2, "false"}, {0, "false"}, {42, "undefined"}};
  for (const auto& r : results)
    EXPECT_EQ(Script(u"String(drovana.__callMethodExtensionAPI(h, 0, 'result', " + U16(std::to_string(r.kind)) + u"))"),
              r.value)
        << r.kind;
  EXPECT_EQ(Script(u"String(drovana.__callMethodExtensionAPI(h, 2, 'result', 4))"), "false");

  // System events without a main window are dropped; Local ones reach the
  // function when the array starts with a text.
  Script(u"drovana.__callMethodExtensionAPI(h, 0, 'raise')");
  Script(u"drovana.__setLocalEventExtensionAPI(h, {tag: 'me'}, function(a) { calls.push(this.tag + ' ' + "
         u"JSON.stringify(a.map(v => v === undefined ? 'u' : v))); })");
  Script(u"drovana.__callMethodExtensionAPI(h, 1, 'raise', 1)");  // starts with a number: no call
  Script(u"drovana.__callMethodExtensionAPI(h, 1, 'raise')");
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"me [\"ev\",-1,1.5,2.25,\"\",false,null,\"u\"]"});

  // An event raised after the unload finds nothing: two bindings of one
  // library, the first keeps its context and goes, the second raises with it.
  Script(u"drovana.__setAdapterTypeExtensionAPI(h, 'Multi_Instances')");
  Script(u"var h2 = drovana.__loadLibraryExtensionAPI('" + U16(path) + u"')");
  Script(u"drovana.__setLocalEventExtensionAPI(h2, {tag: 'two'}, function(a) { calls.push(this.tag); })");
  Script(u"drovana.__callMethodExtensionAPI(h, 0, 'later')");
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(h))"), "1");
  Script(u"drovana.__callMethodExtensionAPI(h2, 0, 'fire')");
  Script(u"drovana.__callMethodExtensionAPI(h2, 0, 'raise')");
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"two"});
  EXPECT_EQ(Script(u"String(drovana.__unloadLibraryExtensionAPI(h2))"), "0");
  unlink(path.c_str());
}

}  // namespace
