// The command queues: order on the worker, synchronous requests ahead of
// waiting ones, the stop (queued commands deleted unrun), and the
// connectivity commands on "dv-cm".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "basic/jx_event.h"
#include "basic/jx_thread.h"
#include "device_fixture.h"
#include "devices/jx_connectivitycommand.h"

namespace {

using device_fixture::PumpUntil;

std::mutex g_lock;
std::vector<int> g_ran;
std::atomic<int> g_live{0};

// Records its number and the thread it ran on; holds the worker at a gate
// when given one.
class Probe : public Jx_QueuedCommand {
 public:
  explicit Probe(int n, Jx_EventHandle gate = nullptr, Jx_CommandQueueManager* stops = nullptr)
      : m_N(n), m_Gate(gate), m_Stops(stops) {
    ++g_live;
  }
  ~Probe() override { --g_live; }
  int Execute(int sync) override {
    if (m_Gate) JxWaitForEvent(m_Gate, JX_INFINITE);
    if (m_Stops) m_Stops->Stop();
    {
      std::lock_guard<std::mutex> lock(g_lock);
      g_ran.push_back(sync ? -m_N : m_N);
      m_Thread = Jx_Thread::GetCurrent() ? Jx_Thread::GetCurrent()->GetName().ToUtf8() : "";
      s_lastThread = m_Thread;
    }
    delete this;
    return 0;
  }
  static std::string s_lastThread;

 private:
  int m_N;
  Jx_EventHandle m_Gate;
  Jx_CommandQueueManager* m_Stops;
  std::string m_Thread;
};
std::string Probe::s_lastThread;

std::vector<int> Ran() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_ran;
}

class CommandQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_ran.clear();
  }
};

TEST_F(CommandQueueTest, QueuedCommandsRunInOrderOnTheWorkerAndSyncOnesAtOnce) {
  Jx_CommandQueueManager manager(u"dv-test");
  manager.Init();
  // Requested before the start: they wait, then run in order; 1 holds the
  // worker until the gate opens.
  Jx_EventHandle gate = JxCreateEvent(true, false);
  manager.Request(new Probe(1, gate));
  manager.Request(new Probe(2));
  manager.Start();
  manager.Request(new Probe(3));
  // A synchronous request runs inside Request, ahead of the waiting ones.
  manager.SetSync(1);
  manager.Request(new Probe(4));
  manager.SetSync(0);
  EXPECT_EQ(Ran(), (std::vector<int>{-4}));
  EXPECT_EQ(Probe::s_lastThread, "");
  JxSetEvent(gate);
  while (Ran().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Ran(), (std::vector<int>{-4, 1, 2, 3}));
  EXPECT_EQ(Probe::s_lastThread, "dv-test");
  manager.Stop();
  JxCloseEvent(gate);
  EXPECT_EQ(g_live.load(), 0);
}

TEST_F(CommandQueueTest, StopDeletesQueuedCommandsUnrunAndLaterRequestsNeverRun) {
  Jx_CommandQueueManager manager(u"dv-test");
  manager.Init();
  Jx_EventHandle gate = JxCreateEvent(true, false);
  // 1 stops the manager while 2 and 3 wait behind it.
  manager.Request(new Probe(1, gate, &manager));
  manager.Request(new Probe(2));
  manager.Request(new Probe(3));
  manager.Start();
  JxSetEvent(gate);
  while (g_live.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  manager.Request(new Probe(4));
  EXPECT_EQ(g_live.load(), 0);
  manager.Stop();
  EXPECT_EQ(Ran(), (std::vector<int>{1}));
  JxCloseEvent(gate);
}

// A Bluetooth LE object on a machine without a Bluetooth service.
class FakeDevice : public Jx_BluetoothLE {
 public:
  int method_connect() override { return -1; }
  int method_close() override { return ++closes, 0; }
  int method_isConnected() override { return connected ? 0 : 1; }
  int closes = 0;
  bool connected = false;
};

// Counts message 1802 on the platform window (the system has no receiver:
// the test is one) and frees the records.
class ConnectivityWindow : public Jx_Window {
 public:
  int WindowMessageProc(uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override {
    if (id != JX_WM_CONNECTIVITY_RESULT) return Jx_Window::WindowMessageProc(id, p1, p2);
    auto* record = static_cast<Jx_ConnectivityEventInfo*>(p2.m_pValue);
    statuses.push_back(record->m_nStatus);
    twoTexts.push_back(dynamic_cast<Jx_ConnectivityTwoTextEventInfo*>(record) != nullptr);
    delete record;
    return 0;
  }
  std::vector<int> statuses;
  std::vector<bool> twoTexts;
};

TEST(ConnectivityCommandTest, EachCommandReportsOnceWithItsStatus) {
  device_fixture::Fixture();
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
  auto* window = new ConnectivityWindow;
  Jx_Object::AddRef(window);
  ASSERT_EQ(window->Create(0, 0, 0, 10, 10, nullptr, 0), 1);
  Jx_ObjectPtrT<FakeDevice> device(new FakeDevice);
  Jx_ConnectivityManager* manager = Jx_ConnectivityManager::GetManager();
  // Connect fails without a Bluetooth service; write has nothing to write:
  // "not supported", never success.
  manager->Request(new Jx_SSCMD_BluetoothLE_Connect(window, device.Get()));
  manager->Request(new Jx_SSCMD_BluetoothLE_WriteCharacteristic(window, device.Get()));
  manager->Request(new Jx_SSCMD_BluetoothLE_Close(window, device.Get()));
  manager->Request(new Jx_SSCMD_BluetoothLE_IsConnected(window, device.Get()));
  PumpUntil([&] { return window->statuses.size() == 4; });
  EXPECT_EQ(window->statuses, (std::vector<int>{2, 2, 1, 2}));
  EXPECT_EQ(window->twoTexts, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(device->closes, 1);
  device->connected = true;
  manager->SetSync(1);
  manager->Request(new Jx_SSCMD_BluetoothLE_IsConnected(window, device.Get()));
  manager->SetSync(0);
  ASSERT_EQ(window->statuses.size(), 5u);
  EXPECT_EQ(window->statuses.back(), 1);
  window->Destroy();
  Jx_Object::Release(window);

  // The framework's own windows free the records nobody else consumes
  // (the record's reference to the device is then gone).
  manager->SetSync(1);
  manager->Request(new Jx_SSCMD_BluetoothLE_Close(device_fixture::Window(), device.Get()));
  manager->SetSync(0);
  // The queued commands above delete themselves (and their device
  // reference) on the worker after their result is out: wait for that.
  for (int i = 0; i < 10000 && Jx_Object::GetRefCount(device.Get()) != 1; ++i) {
    device_fixture::PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Jx_Object::GetRefCount(device.Get()), 1);
}

}  // namespace
