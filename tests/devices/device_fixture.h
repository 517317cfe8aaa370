// One platform object with its hidden platform window (headless back end),
// the device services installed and the three command managers running,
// in a private HOME whose documents folder is HOME/Documents; once per
// test program. The user's answers come from a scripted confirmation back
// end, the always-allowed folders from an in-memory store.
//
// TestFile records the results the platform window hands it instead of
// calling script.
#ifndef TESTS_DEVICES_DEVICE_FIXTURE_H
#define TESTS_DEVICES_DEVICE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_home.h"
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_deviceapimanager.h"
#include "devices/jx_virtualfile.h"
#include "devices/jx_virtualfilecommands.h"
#include "host/jx_platformglobal.h"
#include "host/memory_trust_store.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_window.h"
#include "sysutil/jx_systemutil_path.h"
#include "window/jx_startupwindows.h"

namespace device_fixture {

// The user's next answers (true yes, false no); an empty queue answers no.
inline std::deque<bool>& Answers() {
  static std::deque<bool> answers;
  return answers;
}
// The messages of the questions asked.
inline std::vector<std::u16string>& Questions() {
  static std::vector<std::u16string> questions;
  return questions;
}

inline int ScriptedConfirm(const Jx_ConfirmRequest& request, int& checked) {
  checked = 0;
  Questions().emplace_back(request.message.View());
  bool yes = false;
  if (!Answers().empty()) {
    yes = Answers().front();
    Answers().pop_front();
  }
  return yes ? JX_CONFIRM_YES : JX_CONFIRM_NO;
}

struct Env {
  std::string home, docs, outside;
  Jx_PlatformGlobal* platform = nullptr;
  Jx_StartupWindows* windows = nullptr;
  MemoryStore store;
};

inline Env& Fixture() {
  static Env env = [] {
    Env e;
    e.home = JxTestUseTempHome("devices_test_", JxTestXdg::kSubfolders);
    unsetenv("XDG_DOCUMENTS_DIR");
    e.docs = e.home + "/Documents";
    e.outside = e.home + "/outside";
    std::filesystem::create_directories(e.docs);
    std::filesystem::create_directories(e.outside);
    JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
    JxPortSetConfirmBackEnd(ScriptedConfirm);
    e.platform = new Jx_PlatformGlobal;
    Jx_Object::AddRef(e.platform);
    e.platform->m_nFileSecureLevel = 0;
    e.windows = Jx_StartupWindows::InstallOn(*e.platform);
    e.platform->CreatePlatformWindow();
    Jx_DeviceServices::Install();
    Jx_DeviceManagers::StartAll();
    return e;
  }();
  static bool wired = false;
  if (!wired) {
    wired = true;
    env.platform->SetTrustStore(&env.store);
  }
  return env;
}

class Teardown : public ::testing::Environment {
 public:
  void TearDown() override {
    Env& e = Fixture();
    Jx_DeviceManagers::StopAll();
    e.windows->DestroyPlatformWindow();
    e.platform->SetStartupLink(nullptr);
    e.platform->SetTrustStore(nullptr);
    delete e.windows;
    Jx_Object::Release(e.platform);
    std::error_code ec;
    std::filesystem::remove_all(e.home, ec);
  }
};
inline const bool kTeardown = (::testing::AddGlobalTestEnvironment(new Teardown), true);

// One result as the window handed it over.
struct Result {
  int status = 0;  // 1 success, 2 failure
  int reason = 0;  // success reason, or failure code
  std::u16string text;
  bool hasText = false;
  std::string data;
  bool hasData = false;
  std::string list;
  int64_t value = 0;
  int exists = 1;
};

class TestFile : public Jx_VirtualFile {
 public:
  int OnDeviceResult(Jx_DeveiceAPIEventInfo* record) override {
    Result r;
    r.status = record->m_nStatus;
    if (auto* s = dynamic_cast<Jx_VirtualFileEventInfo*>(record)) {
      r.reason = s->m_nReason;
      r.text = s->m_strText.View();
      r.hasText = s->m_bHasText;
      r.data.assign(reinterpret_cast<const char*>(s->m_Data.GetData()), static_cast<size_t>(s->m_Data.GetLength()));
      r.hasData = s->m_bHasData;
      r.list = s->m_strText2.ToUtf8();
      r.value = s->m_nValue;
      r.exists = s->m_nExists;
    } else if (auto* f = dynamic_cast<Jx_TextEventInfo*>(record)) {
      r.reason = f->m_nCode;
      r.text = f->m_strText.View();
      r.hasText = f->m_bHasText;
    }
    results.push_back(r);
    return 0;
  }
  std::vector<Result> results;
};

// A new file object of the fixture's platform object (one reference held
// by the caller's pointer).
inline Jx_ObjectPtrT<TestFile> NewFile(bool withPlatform = true) {
  Jx_ObjectPtrT<TestFile> file(new TestFile);
  if (withPlatform) file->SetPlatformGlobal(Fixture().platform);
  return file;
}

inline Jx_Window* Window() { return Fixture().windows->GetPlatformWindow(); }

// Runs the UI thread's queue until `done` holds.
template <class F>
void PumpUntil(F done) {
  Jx_PortMsg m;
  while (!done() && JxPortGetMessage(&m, nullptr, 0, 0) > 0) JxPortDispatchMessage(&m);
}

inline void PumpPending() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

// Requests the command (synchronously, or queued and then waits for one
// more result) and returns the file's last result.
template <class Command>
Result Request(TestFile* file, Command* command, bool sync = true) {
  const size_t before = file->results.size();
  Jx_DeviceServices::RequestDeviceCommand(command, sync ? 1 : 0);
  if (!sync) PumpUntil([&] { return file->results.size() > before; });
  return file->results.size() > before ? file->results.back() : Result{};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Jx_XString X(const std::string& utf8) { return Jx_XString::FromUtf8(utf8); }

}  // namespace device_fixture

#endif  // TESTS_DEVICES_DEVICE_FIXTURE_H
