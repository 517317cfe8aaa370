// The push client functions of the script object through the engine with
// the real plug-in: handles, argument reading, and a client whose reports
// reach script through its owner window against a loopback push server.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "net/jx_jobqueue.h"
#include "net/jx_platformloads.h"
#include "net/push_testutil.h"
#include "port/jx_port_window.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// Drives push clients from script and waits for their reports, which arrive as messages on the
// owner window's thread. The fixture registers a headless window under the handle that script
// passes when creating a client, and the job manager runs for the whole suite. Callbacks write
// lines to a script array called log, and the tests pump messages until the expected line is
// there. Callbacks and the server picker have to be set before connecting, and the window must
// live until its queue is drained.
constexpr uint32_t kWindowHandle = 93;
constexpr uint64_t kTickTimer = 9301;

class PushFunctions : public ::testing::Test {
 protected:
  // The headless backend is selected before the framework starts and before any window exists, so
  // no display is needed.
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    GetPushJobManager()->Start(1);
  }
  static void TearDownTestSuite() { GetPushJobManager()->Stop(-1); }
  void SetUp() override {
    m_Window = new Jx_Window;
    // Held by the test too, so that tear-down can drain the queue after the
    // window destroyed itself.
    Jx_Object::AddRef(m_Window);
    ASSERT_EQ(m_Window->Create(0, 0, 0, 300, 200, nullptr, 0), 1);
    // Links both ways: the map finds the window from the 93 given by script, and the window knows
    // its own handle.
    Jx_Window::WindowHandleMap().SetHandle(kWindowHandle, m_Window);
    m_Window->SetWindowHandle(kWindowHandle);
    // rec logs its kind, whether "this" is the owner object, and five arguments joined by bars:
    // "ok true 1|0|||" is a call with 1, 0 and three empty values. pick hands out each server
    // once, then null.
    Script(
        u"var log = [], servers = [], owner = {name: 'owner'};"
        u"function rec(kind) { return function () { log.push(kind + ' ' + (this === owner) + ' ' +"
        u"  Array.prototype.slice.call(arguments, 0, 5).join('|')); }; }"
        u"function pick() { return servers.length ? servers.shift() : null; }");
  }
  void TearDown() override {
    m_Window->Destroy();
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
    // Released last, because messages still in the queue may be addressed to the window.
    Jx_Object::Release(m_Window);
  }
  // Runs the window thread's messages until the script condition holds; a
  // one-second tick keeps a silent wait from lasting for ever.
  bool WaitFor(const std::u16string& condition) {
    // The comma expression records the failure with the whole log, then yields false.
    return Pump([&] { return Script(condition) == "true"; }) ||
           (ADD_FAILURE() << "log: " << Script(u"log.join('\\n')"), false);
  }
  // Tests the condition before blocking for a message, so one that already holds returns at once,
  // and tests it again after each message or tick. Its own ticks are swallowed, not dispatched.
  // The 31st gives up, after about half a minute, even if other messages keep coming.
  template <class F>
  bool Pump(F done) {
    JxPortSetTimer(m_Window->m_hWnd, kTickTimer, 1000, nullptr);
    int ticks = 0;
    bool result = false;
    for (;;) {
      if (done()) {
        result = true;
        break;
      }
      Jx_PortMsg msg;
      // Zero means a quit message and a negative value an error; both end the wait as failed.
      if (JxPortGetMessage(&msg, nullptr, 0, 0) <= 0) break;
      if (msg.message == 0x0113 /* WM_TIMER */ && msg.wParam == kTickTimer) {
        if (++ticks > 30) break;
        continue;
      }
      JxPortTranslateMessage(&msg);
      JxPortDispatchMessage(&msg);
    }
    // The loop is left only by break, so the timer is stopped on each way out and cannot tick into
    // a later wait.
    JxPortKillTimer(m_Window->m_hWnd, kTickTimer);
    return result;
  }

  Jx_Window* m_Window = nullptr;
};

TEST_F(PushFunctions, HandlesAndArguments) {
  EXPECT_EQ(Script(u"['__createTelvoHandle', '__destroyTelvoHandle', '__connectTelvoHandle',"
                   u" '__disconnectTelvoHandle', '__commandTelvoHandle', '__resumeTelvoHandle',"
                   u" '__suspendTelvoHandle', '__sendResponseTelvoHandle', '__requestMessageTelvoHandle',"
                   u" '__setTelvoHandleProtocolversion', '__setTelvoHandleAsync', '__setTelvoHandleControlRetry',"
                   u" '__setTelvoHandleDebug', '__setTelvoHandleKeepAliveTime', '__setTelvoHandleKeepTimeout',"
                   u" '__setTelvoHandleLayoutURL', '__setTelvoHandleRetry', '__setTelvoHandleOnEvent',"
                   u" '__setTelvoHandleOnFunction', '__fireTelvoHandleErrorEvent', '__getTelvoHandleCurrentTime']"
                   u".filter(function (n) { return typeof drovana[n] == 'function'; }).length"),
            "21");
  // Counts are compared with this starting value, so handles that exist already do not matter.
  const int before = Jx_PushObjectHandleManager::GetCount();
  // The owner must be an object: for the number 5 no client is made and no handle is used up.
  EXPECT_EQ(Script(u"String(drovana.__createTelvoHandle(5, 93))"), "undefined");
  EXPECT_EQ(Jx_PushObjectHandleManager::GetCount(), before);
  EXPECT_EQ(Script(u"var h = drovana.__createTelvoHandle(owner, 93); typeof h"), "number");
  EXPECT_EQ(Jx_PushObjectHandleManager::GetCount(), before + 1);
  // Without a reader there is nothing to pause or go on with.
  EXPECT_EQ(Script(u"drovana.__suspendTelvoHandle(h) + ' ' + drovana.__resumeTelvoHandle(h)"), "false false");
  // h keeps its number after the client is gone. Calls with such a stale handle must answer false
  // or undefined.
  EXPECT_EQ(Script(u"drovana.__destroyTelvoHandle(h);"
                   u"[drovana.__disconnectTelvoHandle(h), drovana.__suspendTelvoHandle(h),"
                   u" drovana.__resumeTelvoHandle(h), String(drovana.__commandTelvoHandle(h, 'RTID', '', '', ''))]"
                   u".join(' ')"),
            "false false false undefined");
  EXPECT_EQ(Jx_PushObjectHandleManager::GetCount(), before);
  // Four numbers without leading zeros, the last of up to three digits: "9:5:0:7" matches,
  // "09:05:00:007" does not.
  EXPECT_EQ(Script(u"/^(0|[1-9]\\d?):(0|[1-9]\\d?):(0|[1-9]\\d?):(0|[1-9]\\d{0,2})$/"
                   u".test(drovana.__getTelvoHandleCurrentTime())"),
            "true");
}

TEST_F(PushFunctions, AClientReportsThroughItsOwnerWindow) {
  JxPushTestServer server("ok", JxTestProgramScratch() + "/push_bindings.log");
  ASSERT_GT(server.Port(), 0);
  // The port is known only at run time, so its digits are spliced into the script text. One server
  // is queued, enough for one connection.
  Script(u"var h = drovana.__createTelvoHandle(owner, 93);"
         u"drovana.__setTelvoHandleOnEvent(h, rec('telvo'), rec('ok'), rec('err'));"
         u"drovana.__setTelvoHandleOnFunction(h, pick);"
         u"servers.push({type: 'tcp', ip: '127.0.0.1', port: " +
         std::u16string(Jx_XString::FromUtf8(std::to_string(server.Port())).View()) + u"});");
  // A layout that cannot be loaded is reported; script may raise errors too.
  Script(u"drovana.__setTelvoHandleLayoutURL(h, 'file:///nonexistent/layout.xml');"
         u"drovana.__fireTelvoHandleErrorEvent(h, -42);");
  // Searches the log instead of comparing it, so the two reports may come in either order. The bar
  // after -42 keeps a longer number such as -420 from matching.
  EXPECT_TRUE(WaitFor(u"log.indexOf('err true -703|') >= 0 && log.indexOf('err true -42|') >= 0"));
  // Five arguments: the user id and project id of the command stay empty.
  Script(u"drovana.__connectTelvoHandle(h, 'u1', 's1', 'p1', 1, 10, 0, 60);"
         u"drovana.__commandTelvoHandle(h, 'ADUI', 'x', 'y', '');");
  EXPECT_TRUE(WaitFor(u"log.indexOf('ok true 1|0|||') >= 0"));
  // The server turns the command down. The report repeats its name and arguments and ends with the
  // server's answer in quotes.
  EXPECT_TRUE(WaitFor(u"log.indexOf('err true -1092|ADUI|x|y|\\'{\"status\":\"H1\",\"reason\":\"busy\"}\\'') >= 0"));
  // The return value comes at once, the report of the closed connection only through the message
  // queue, hence the wait after it.
  EXPECT_EQ(Script(u"drovana.__disconnectTelvoHandle(h)"), "true");
  EXPECT_TRUE(WaitFor(u"log.indexOf('ok true 2|1|||') >= 0"));
  Script(u"drovana.__destroyTelvoHandle(h)");
  // The user id given on connecting appears in the ADUI line too, although script passed only 'x'
  // and 'y' with that command.
  const std::string log = server.Log();
  EXPECT_NE(log.find("AUTH v2 u1|s1"), std::string::npos) << log;
  EXPECT_NE(log.find("ADUI u1|x|y"), std::string::npos) << log;
}

TEST_F(PushFunctions, ALayoutLoadedByAddressPairsPushedRecords) {
  JxPushTestServer server("ok", JxTestProgramScratch() + "/push_layout.log");
  ASSERT_GT(server.Port(), 0);
  const std::string layout = JxTestProgramScratch() + "/push_layout.xml";
  {
    // The inner block closes the stream, so the layout is completely on disk before the client
    // loads it.
    std::ofstream out(layout);
    out << "<Message_Layout><message id='NOTI'><f id='x' key='true'/><f id='y'/></message></Message_Layout>";
  }
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  platform->SetLoadLink(new Jx_PlatformLoads(*platform));  // the platform object owns it
  // The layout names the values of a record by position: a record of a and b is logged as
  // "x=a,y=b". Here the event callback is written out because rec would not show the fields of the
  // object it gets.
  Script(u"var h = drovana.__createTelvoHandle(owner, 93);"
         u"drovana.__setTelvoHandleOnEvent(h, function (r) {"
         u"  log.push('telvo ' + r.type + ' ' + r.datalist.map(function (d) { return d.id + '=' + d.item; }).join());"
         u"}, rec('ok'), rec('err'));"
         u"drovana.__setTelvoHandleOnFunction(h, pick);"
         u"drovana.__setTelvoHandleLayoutURL(h, 'file://" +
         std::u16string(Jx_XString::FromUtf8(layout).View()) +
         u"');"
         u"servers.push({type: 'tcp', ip: '127.0.0.1', port: " +
         std::u16string(Jx_XString::FromUtf8(std::to_string(server.Port())).View()) +
         u"});"
         u"drovana.__connectTelvoHandle(h, 'u1', 's1', 'p1', 1, 10, 0, 60);"
         u"drovana.__commandTelvoHandle(h, 'ADDF', 'NOTI', 'id1', '');");
  // Two records must come through, so pairing has to work beyond the first.
  EXPECT_TRUE(WaitFor(u"log.indexOf('telvo NOTI x=a,y=b') >= 0 && log.indexOf('telvo NOTI x=j,y=k') >= 0"));
  EXPECT_EQ(Script(u"log.filter(function (l) { return l.indexOf('err') == 0; }).length"), "0");
  Script(u"drovana.__disconnectTelvoHandle(h); drovana.__destroyTelvoHandle(h)");
  // The platform object is shared with other tests, so the loader must not stay behind.
  platform->SetLoadLink(nullptr);
  std::remove(layout.c_str());
  EXPECT_NE(server.Log().find("ADDF NOTI|id1"), std::string::npos) << server.Log();
}

}  // namespace
