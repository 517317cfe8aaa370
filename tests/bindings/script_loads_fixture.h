// The platform object's loads as the binding tests stand them up: load and
// comm pools of their own over a loopback-ready HTTP session, a headless
// platform window that hands every load message to the loads, and the
// script-side record of callback calls ("calls", filled by "cb").
#ifndef TESTS_BINDINGS_SCRIPT_LOADS_FIXTURE_H
#define TESTS_BINDINGS_SCRIPT_LOADS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_loadswindow.h"
#include "framework_fixture.h"
#include "net/jx_commmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_loadrequest.h"
#include "port/jx_port_http.h"

inline std::u16string JxTestU16(const std::string& utf8) {
  const Jx_XString text = Jx_XString::FromUtf8(utf8);
  return std::u16string(text.View());
}

class JxScriptLoadsTest : public ::testing::Test {
 protected:
  // toolkit: the platform window on the display's toolkit (tests that make
  // windows there too), else headless.
  explicit JxScriptLoadsTest(bool toolkit = false) : window(toolkit) {}
  void SetUp() override {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    platform = engine_fixture::Platform();
    loads = new Jx_PlatformLoads(*platform);
    platform->SetLoadLink(loads);
    JxTestLoadsWindow::Loads() = loads;
    loads->SetWindowSink(&window);
    loads->SetLoadManager(&manager);
    manager.SetPool(&loadPool);
    manager.SetCommSubmitter(&comm);
    comm.SetPools(&commPool, &loadPool);
    comm.SetSession(&session);
    comm.SetCookieManager(&jar);
    commPool.SetHandler(&comm);
    commPool.SetAbortsWorkersOnStop(true);
    loadPool.Start(2);
    commPool.Start(2);
  }
  void TearDown() override {
    commPool.Stop(-1);
    loadPool.Stop(-1);
    JxTestLoadsWindow::Loads() = nullptr;
    platform->SetLoadLink(nullptr);
  }
  // Runs the UI thread's messages until the callback has been called `n` times.
  void PumpUntilCalls(int n) {
    Jx_PortMsg msg;
    while (std::stoi(framework_fixture::Script(u"String(calls.length)")) < n && JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&msg);
  }
  // The calls so far, one entry each; the record starts over.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    const int n = std::stoi(framework_fixture::Script(u"String(calls.length)"));
    for (int i = 0; i < n; ++i)
      out.push_back(framework_fixture::Script(u"calls[" + JxTestU16(std::to_string(i)) + u"]"));
    framework_fixture::Script(u"calls = []");
    return out;
  }

  Jx_PlatformGlobal* platform = nullptr;
  Jx_PlatformLoads* loads = nullptr;
  JxTestLoadsWindow window;
  Jx_CookieManager jar;
  JxPortHttpSession session{kJxHttpUserAgent};
  Jx_LoadManager manager;
  Jx_CommManager comm;
  JobManager loadPool{u"dv-loadq-test"};
  JobManager commPool{u"dv-commq-test"};
};

#endif  // TESTS_BINDINGS_SCRIPT_LOADS_FIXTURE_H
