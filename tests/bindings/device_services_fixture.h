// The device services of the engine fixture's platform object: its hidden
// platform window (headless), the result and confirmation routes and the
// command managers, once per test suite; the user answers no. Script's
// callbacks push what they were called with onto the array `calls`.
#ifndef TESTS_BINDINGS_DEVICE_SERVICES_FIXTURE_H
#define TESTS_BINDINGS_DEVICE_SERVICES_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devices/jx_deviceapicommand.h"
#include "devices/jx_deviceapimanager.h"
#include "framework_fixture.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_window.h"
#include "window/jx_startupwindows.h"

class DeviceServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
    ASSERT_EQ(framework_fixture::Framework(), 1);
    Jx_PlatformGlobal* platform = engine_fixture::Platform();
    Windows() = Jx_StartupWindows::InstallOn(*platform);
    platform->CreatePlatformWindow();
    Jx_DeviceServices::Install();
    Jx_DeviceManagers::StartAll();
    platform->m_nFileSecureLevel = 0;
    JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
      checked = 0;
      return static_cast<int>(JX_CONFIRM_NO);
    });
  }
  static void TearDownTestSuite() {
    Jx_DeviceManagers::StopAll();
    Windows()->DestroyPlatformWindow();
    engine_fixture::Platform()->SetStartupLink(nullptr);
    delete Windows();
    Windows() = nullptr;
    JxPortSetConfirmBackEnd(nullptr);
  }
  static Jx_StartupWindows*& Windows() {
    static Jx_StartupWindows* windows = nullptr;
    return windows;
  }
  // Calls made so far, then forgets them.
  std::vector<std::string> Calls() {
    using framework_fixture::Script;
    std::vector<std::string> out;
    const int n = std::stoi(Script(u"String(calls.length)"));
    for (int i = 0; i < n; ++i)
      out.push_back(Script(u"calls[" + std::u16string(Jx_XString::FromUtf8(std::to_string(i)).View()) + u"]"));
    Script(u"calls = []");
    return out;
  }
  // Runs the thread's messages until `n` calls were made. An event that
  // never comes fails the caller's check (it sees fewer calls) after two
  // minutes of waiting, instead of holding the test until CTest ends it.
  void WaitForCalls(int n) {
    using framework_fixture::Script;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const uint64_t tick = JxPortSetTimer(nullptr, 0, 500, nullptr);  // wakes the wait now and then
    Jx_PortMsg msg;
    while (std::stoi(Script(u"String(calls.length)")) < n && std::chrono::steady_clock::now() < giveUp &&
           JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&msg);
    JxPortKillTimer(nullptr, tick);
    EXPECT_GE(std::stoi(Script(u"String(calls.length)")), n) << "the awaited events did not come";
  }
};

#endif  // TESTS_BINDINGS_DEVICE_SERVICES_FIXTURE_H
