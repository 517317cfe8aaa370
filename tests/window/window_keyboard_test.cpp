// Keyboards plugged in and removed while a window listens, on a mock udev
// (umockdev: the test runs with its preload library and builds the devices
// itself): more than 100 keys count, a keyboard that is gone before its
// arrival is read counts nothing, and removal leaves no keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#if JX_HAVE_UMOCKDEV
#include <umockdev.h>
#endif

#include "port/jx_port_rawinput.h"
#include "port/jx_port_window.h"
#include "window/jx_window.h"

namespace {

#if JX_HAVE_UMOCKDEV

constexpr char kFullKeys[] = "ffffffffffffffff ffffffffffffffff";  // 128 keys
constexpr char kFewKeys[] = "ff";                                      // 8 keys

class Keyboards : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Bed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) GTEST_SKIP() << "runs with umockdev's preload library";
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
  }
  void TearDown() override {
    for (Jx_Window* w : m_Windows) {
      w->UnRegisterInputDevice();
      w->Destroy();
      Jx_Object::Release(w);
    }
    Pump([] { return true; });
    if (m_Bed) g_object_unref(m_Bed);
  }
  Jx_Window* Make() {
    auto* w = new Jx_Window;
    Jx_Object::AddRef(w);
    m_Windows.push_back(w);
    EXPECT_EQ(w->Create(0x90000000u, 0, 0, 100, 100, nullptr, 0), 1);
    return w;
  }
  std::string Add(const char* name, const char* keys, const char* bus) {
    gchar* path = umockdev_testbed_add_device(m_Bed, "input", name, nullptr, "capabilities/key", keys, "id/bustype",
                                              bus, nullptr, "ID_INPUT", "1", "ID_INPUT_KEYBOARD", "1", nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
  }
  // Runs the main loop (the udev monitor) and the windows' messages until
  // `done` holds or a second passed.
  static bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      Jx_PortMsg m;
      while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return done();
  }

  UMockdevTestbed* m_Bed = nullptr;
  std::vector<Jx_Window*> m_Windows;
};

TEST_F(Keyboards, PluggedInAndRemoved) {
  Jx_Window* w = Make();
  ASSERT_EQ(w->RegisterInputDevice(), 1);
  EXPECT_EQ(w->CheckInputDeviceInfo(), -1);

  const std::string full = Add("input7", kFullKeys, "0003");
  umockdev_testbed_uevent(m_Bed, full.c_str(), "add");
  ASSERT_TRUE(Pump([&] { return w->CheckInputDeviceInfo() == 1; }));
  ASSERT_EQ(w->m_Keyboards.size(), 1u);
  EXPECT_EQ(w->m_Keyboards[0].external, 1) << "on the USB bus";

  // A small keypad is no keyboard here; the full one leaves.
  const std::string pad = Add("input8", kFewKeys, "0019");
  umockdev_testbed_uevent(m_Bed, pad.c_str(), "add");
  umockdev_testbed_uevent(m_Bed, full.c_str(), "remove");
  umockdev_testbed_remove_device(m_Bed, full.c_str());
  ASSERT_TRUE(Pump([&] { return w->CheckInputDeviceInfo() == -1; }));
  EXPECT_EQ(w->m_Keyboards.size(), 1u);
  EXPECT_EQ(w->m_Keyboards[0].attached, 0);

  // Plugged in again under the same name: the same record.
  const std::string again = Add("input7", kFullKeys, "0003");
  umockdev_testbed_uevent(m_Bed, again.c_str(), "add");
  ASSERT_TRUE(Pump([&] { return w->CheckInputDeviceInfo() == 1; }));
  EXPECT_EQ(w->m_Keyboards.size(), 1u);
  umockdev_testbed_uevent(m_Bed, again.c_str(), "remove");
  umockdev_testbed_remove_device(m_Bed, again.c_str());
  ASSERT_TRUE(Pump([&] { return w->CheckInputDeviceInfo() == -1; }));

  // Gone between its arrival and the window reading it: nothing.
  const std::string brief = Add("input9", kFullKeys, "0005");
  umockdev_testbed_uevent(m_Bed, brief.c_str(), "add");
  umockdev_testbed_remove_device(m_Bed, brief.c_str());
  Pump([] { return false; });
  EXPECT_EQ(w->CheckInputDeviceInfo(), -1);
  EXPECT_EQ(w->m_Keyboards.size(), 1u);

  // A keyboard present before registration is listed at once; a window
  // that stopped listening hears no more.
  Add("input10", kFullKeys, "0011");
  Jx_Window* second = Make();
  ASSERT_EQ(second->RegisterInputDevice(), 1);
  EXPECT_EQ(second->CheckInputDeviceInfo(), 1);
  ASSERT_EQ(second->m_Keyboards.size(), 1u);
  EXPECT_EQ(second->m_Keyboards[0].external, 0) << "a built-in keyboard";
  w->UnRegisterInputDevice();
  const std::string late = Add("input11", kFullKeys, "0003");
  umockdev_testbed_uevent(m_Bed, late.c_str(), "add");
  ASSERT_TRUE(Pump([&] { return second->m_Keyboards.size() == 2u; }));
  EXPECT_EQ(w->m_Keyboards.size(), 1u);
}

#endif  // JX_HAVE_UMOCKDEV

}  // namespace
