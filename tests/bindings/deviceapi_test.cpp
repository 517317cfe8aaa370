// The device-API bridge with the in-tree test bridge library: it opens only
// with the host's app-bundle flag, commands reach it by their exact member
// texts, its answers (from its own thread) become device events on the
// window they name, and results it cannot map raise nothing.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "device_services_fixture.h"
#include "framework_fixture.h"
#include "sysutil/jx_systemutil_deviceapi.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

constexpr uint32_t kWindowNumber = 4243;

class DeviceAPI : public DeviceServicesTest {
 protected:
  static void SetUpTestSuite() {
    DeviceServicesTest::SetUpTestSuite();
    const std::string dir = JxTestMakeScratch("drovana-uwp-");
    ASSERT_FALSE(dir.empty());
    Log() = dir + "/log";
    setenv("UWP_TEST_LOG", Log().c_str(), 1);
    Jx_Window::WindowHandleMap().SetHandle(kWindowNumber, Windows()->GetPlatformWindow());
  }
  static void TearDownTestSuite() {
    Jx_Window::WindowHandleMap().RemoveHandle(kWindowNumber);
    engine_fixture::Platform()->SetAppBundle(0);
    unlink(Log().c_str());
    rmdir(Log().substr(0, Log().rfind('/')).c_str());
    DeviceServicesTest::TearDownTestSuite();
  }
  static std::string& Log() {
    static std::string log;
    return log;
  }
  static std::string Logged() {
    std::ifstream in(Log());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override {
    Script(u"var calls = []; drovana.__initDevice({tag: 't'}, function(id, name, json) { calls.push(this.tag + ' ' + "
           u"id + ' ' + name + ' ' + json); }, null);");
  }
  void TearDown() override { Calls(); }
  static int Exec(const std::u16string& command) {
    return Jx_SystemUtil::ExecDeviceAPI(Jx_XString(command.c_str()));
  }
};

TEST_F(DeviceAPI, OpensOnlyWithTheAppBundleFlag) {
  engine_fixture::Platform()->SetAppBundle(0);
  EXPECT_EQ(Jx_SystemUtil::OpenDeviceAPI(), 0);
  EXPECT_EQ(Exec(u"{\"div\":\"Geolocation\",\"method\":\"getCurrentPosition\"}"), 0);
  engine_fixture::Platform()->SetAppBundle(1);
  EXPECT_EQ(Jx_SystemUtil::OpenDeviceAPI(), 1);
}

TEST_F(DeviceAPI, CommandsResultsAndEvents) {
  engine_fixture::Platform()->SetAppBundle(1);
  const std::u16string w = u",\"windowhandle\":4243,\"params\":{\"eventid\":";
  const struct {
    std::u16string command;
    int answer;
  } commands[] = {
      {u"{\"id\":5,\"div\":\"Geolocation\",\"method\":\"getCurrentPosition\"" + w + u"\"onrecvsuccess\"}}", 1},
      {u"{\"id\":6,\"div\":\"Camera\",\"method\":\"takePicture\"" + w + u"\"oncapture\"}}", 1},
      // An event id the area does not have raises nothing.
      {u"{\"id\":7,\"div\":\"Network\",\"method\":\"isReachable\"" + w + u"\"onerror\"}}", 1},
      // White space hides a member; unknown methods and the two handled
      // here do not reach the bridge.
      {u"{\"id\":8,\"div\":\"Camera\",\"method\" : \"takePicture\"" + w + u"\"oncapture\"}}", 0},
      {u"{\"id\":9,\"div\":\"Sms\",\"method\":\"recvStart\"" + w + u"\"onrecvmessage\"}}", 0},
      {u"{\"div\":\"System\",\"method\":\"constructor\"}", 1},
  };
  for (const auto& c : commands) EXPECT_EQ(Exec(c.command), c.answer);
  WaitForCalls(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"t 5 _onrecvsuccess {\"eventid\":\"onrecvsuccess\",\"flag\":1}",
                                                "t 6 _oncapture {\"eventid\":\"oncapture\",\"flag\":0}"}));
  EXPECT_EQ(Logged(), "getCurrentPosition 1\ntakePicture 0\nisReachable 1\n");

  // Results straight in: not JSON objects give 0; a window that names none
  // is dropped; the area and names compare without case.
  EXPECT_EQ(Jx_SystemUtil::ResultDeviceAPI(u"not json"), 0);
  EXPECT_EQ(Jx_SystemUtil::ResultDeviceAPI(u"[1]"), 0);
  EXPECT_EQ(Jx_SystemUtil::ResultDeviceAPI(u"{\"id\":1,\"windowhandle\":99,\"div\":\"Sms\",\"method\":\"recvStart\","
                                           u"\"params\":{\"eventid\":\"onrecvmessage\"}}"),
            1);
  EXPECT_EQ(Jx_SystemUtil::ResultDeviceAPI(u"{\"id\":2,\"windowhandle\":4243,\"div\":\"geolocation\",\"method\":"
                                           u"\"WATCHSTART\",\"params\":{\"eventid\":\"onrecverror\",\"k\":\"\\u00e9\"}}"),
            1);
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"t 2 _onrecverror {\"eventid\":\"onrecverror\",\"k\":\"\xC3\xA9\"}"});

  // Closing passes the shut-down command; a later command opens it again.
  EXPECT_EQ(Jx_SystemUtil::CloseDeviceAPI(), 1);
  EXPECT_EQ(Logged(), "getCurrentPosition 1\ntakePicture 0\nisReachable 1\nexitApplication 1\n");
  EXPECT_EQ(Exec(u"{\"id\":10,\"div\":\"Network\",\"method\":\"isReachable\"" + w + u"\"onrecvsuccess\"}}"), 1);
  WaitForCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"t 10 _onrecvsuccess {\"eventid\":\"onrecvsuccess\",\"flag\":1}"});
}

}  // namespace
