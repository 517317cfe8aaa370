// The start's wait for its bootstrap on a real display: while the server
// keeps silent, the window (a toolkit top-level, as the splash is) answers
// the window manager's pings, which a desktop sends to tell a hung program
// from a busy one; the end of the thread's loop then ends the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "../common/test_loadswindow.h"
#include "../host/engine_fixture.h"
#include "net/jx_bootstraploads.h"
#include "net/jx_jobqueue.h"
#include "net/jx_loadrequest.h"
#include "net/jx_platformloads.h"
#include "port/jx_port_window.h"

// After the engine's headers, which its macros would break.
#include "../common/test_wmping.h"

namespace {

class Comm : public Jx_CommSubmitter {
 public:
  int SubmitCommRequest(Jx_LoadRequest* request) override {
    if (answer) answer(request);
    return 0;
  }
  std::function<void(Jx_LoadRequest*)> answer;
};

TEST(BootstrapWait, TheWindowAnswersPingsWhileTheStartWaits) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  ASSERT_NE(platform, nullptr);
  JxTestLoadsWindow::Painted().Create(true, false);
  JxTestLoadsWindow sink(true);
  ASSERT_NE(sink.window, nullptr);
  const unsigned long xid = JxPortGetForeignWindowId(sink.window);
  ASSERT_NE(xid, 0u);
  // The platform object owns its loads from here on.
  auto* loads = new Jx_PlatformLoads(*platform);
  platform->SetLoadLink(loads);
  JxTestLoadsWindow::Loads() = loads;
  Jx_LoadManager manager;
  JobManager pool{u"dv-loadq-test"};
  Comm comm;
  loads->SetWindowSink(&sink);
  loads->SetLoadManager(&manager);
  manager.SetPool(&pool);
  manager.SetCommSubmitter(&comm);
  pool.Start(1);
  // The server never answers: the window is pinged meanwhile, then the
  // program is asked to end.
  const uint64_t ui = JxPortGetCurrentThreadId();
  std::atomic<bool> answered{false};
  comm.answer = [&answered, xid, ui](Jx_LoadRequest*) {
    answered = JxTestPingAnswered(xid, 1, 60);
    JxPortPostThreadQuit(ui, 0);
  };
  Jx_Buffer data;
  Jx_BootstrapLoadResult result;
  EXPECT_EQ(loads->LoadBootstrapData(u"http://127.0.0.1:9/boot.json", data, result), 0);
  EXPECT_TRUE(answered.load());
  Jx_PortMsg msg;
  EXPECT_TRUE(JxPortPeekMessage(&msg, nullptr, JX_WM_QUIT, JX_WM_QUIT, JX_PM_REMOVE));
  while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  loads->CloseLoadMessages();
  pool.Stop(-1);
  JxTestLoadsWindow::Loads() = nullptr;
  platform->SetLoadLink(nullptr);
}

}  // namespace
