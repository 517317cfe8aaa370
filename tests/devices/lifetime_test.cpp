// Service objects outlive what still refers to them: a file that script
// let go of while its command waits still gets its result, and is freed
// after it; commands a stop deletes unrun free their objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "basic/jx_event.h"
#include "device_fixture.h"

namespace {

std::atomic<int> g_live{0};
std::atomic<int> g_results{0};

class CountedFile : public Jx_VirtualFile {
 public:
  CountedFile() { ++g_live; }
  ~CountedFile() override { --g_live; }
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override {
    if (record->m_nStatus == 1) ++g_results;
    return 0;
  }
};

// Holds "dv-dapi" until its event is set.
class Gate : public Jx_DeviceAPICommand {
 public:
  explicit Gate(Jx_EventHandle event) : Jx_DeviceAPICommand(nullptr, nullptr), m_Event(event) {}
  int Execute(int) override {
    JxWaitForEvent(m_Event, JX_INFINITE);
    delete this;
    return 0;
  }

 private:
  Jx_EventHandle m_Event;
};

Jx_ObjectPtrT<CountedFile> OpenedFile() {
  device_fixture::WriteBytes(device_fixture::Fixture().docs + "/life.txt", "alive");
  Jx_ObjectPtrT<CountedFile> file(new CountedFile);
  file->SetPlatformGlobal(device_fixture::Fixture().platform);
  int ok = 0;
  file->Open(Jx_XString(u"life.txt"), 0, ok, 1);
  EXPECT_EQ(ok, 1);
  return file;
}

TEST(LifetimeTest, AFileDroppedWhileItsCommandWaitsStillGetsItsResult) {
  device_fixture::Fixture();
  g_results = 0;
  Jx_EventHandle open = JxCreateEvent(true, false);
  Jx_DeviceAPIManager::GetManager()->Request(new Gate(open));
  {
    Jx_ObjectPtrT<CountedFile> file = OpenedFile();
    Jx_DeviceAPIManager::GetManager()->Request(new Jx_DCMD_VirtualFile_Read(device_fixture::Window(), file.Get()));
  }  // script's reference is gone; the queued command keeps the file
  EXPECT_EQ(g_live.load(), 1);
  JxSetEvent(open);
  device_fixture::PumpUntil([] { return g_results.load() == 1; });
  // The record has been freed; the worker lets go of the finished command
  // on its own time.
  while (g_live.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  JxCloseEvent(open);
}

TEST(LifetimeTest, CommandsDeletedByAStopFreeTheirFiles) {
  device_fixture::Fixture();
  g_results = 0;
  Jx_CommandQueueManager manager(u"dv-test");
  manager.Init();
  {
    Jx_ObjectPtrT<CountedFile> file = OpenedFile();
    manager.Request(new Jx_DCMD_VirtualFile_ReadLine(device_fixture::Window(), file.Get()));
    manager.Request(new Jx_DCMD_VirtualFile_Close(device_fixture::Window(), file.Get()));
  }
  EXPECT_EQ(g_live.load(), 1);
  manager.Stop();
  EXPECT_EQ(g_live.load(), 0);
  device_fixture::PumpPending();
  EXPECT_EQ(g_results.load(), 0);
}

}  // namespace
