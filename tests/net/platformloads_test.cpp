// The platform object's loads through the script engine: each kind of load
// from "file://" addresses, synchronous and asynchronous, ending in the
// script callback with its argument list; failures, cancels, data
// addresses, shared images, and the pending-load table left empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "../common/test_loadswindow.h"
#include "../host/engine_fixture.h"
#include "basic/jx_base64.h"
#include "basic/jx_scriptutil.h"
#include "common/test_scratch.h"
#include "host/jx_bootstrap.h"
#include "net/jx_bootstraploads.h"
#include "net/jx_cachemanager.h"
#include "net/jx_commmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_downloadfolder.h"
#include "net/jx_platformloads.h"
#include "port/http_test_server.h"
#include "port/jx_port_confirm.h"
#include "port/jx_port_folders.h"
#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

std::string PngBytes(int width, int height) {
  Jx_RawImage frame;
  frame.Create(width, height, 4, 0x80);
  std::vector<uint8_t> bytes;
  jx_imagecodec::EncodePng(frame, 96, 96, bytes);
  return std::string(bytes.begin(), bytes.end());
}

class Comm : public Jx_CommSubmitter {
 public:
  int SubmitCommRequest(Jx_LoadRequest* request) override {
    ++count;
    if (answer) answer(request);
    submitted.Set();
    return 0;
  }
  Jx_SingleEvent submitted;
  std::atomic<int> count{0};
  std::function<void(Jx_LoadRequest*)> answer;
};

// A load manager whose next request job can be held at its start, so that
// a test decides when that job's step (a cancel's, say) runs beside the UI
// thread.
class HeldLoadManager : public Jx_LoadManager {
 public:
  HeldLoadManager() {
    reached.Create(true, false);
    go.Create(true, false);
    ran.Create(true, false);
  }
  int RunRequest(Jx_QueueObject* target, int value) override {
    if (!hold.exchange(false)) return Jx_LoadManager::RunRequest(target, value);
    reached.Set();
    go.Wait();
    const int rc = Jx_LoadManager::RunRequest(target, value);
    ran.Set();
    return rc;
  }
  std::atomic<bool> hold{false};
  Jx_SingleEvent reached, go, ran;
};

class PlatformLoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = engine_fixture::Platform();
    ASSERT_NE(platform->GetIsolate(), nullptr);
    loads = new Jx_PlatformLoads(*platform);
    platform->SetLoadLink(loads);
    JxTestLoadsWindow::Loads() = loads;
    loads->SetWindowSink(&sink);
    loads->SetLoadManager(&manager);
    manager.SetPool(&pool);
    manager.SetCommSubmitter(&comm);
    comm.submitted.Create(true, false);
    pool.Start(1);
    dir = JxTestMakeScratch("platformloads");
    Write("hello.txt", "hello\xEC\x95\x88");
    Write("data.ssv", "SSV\x1e" "a=1\x1e" "b=2");
    Write("pic.png", PngBytes(40, 20));
    Write("bad.png", "no picture");
    Run("var calls = []; function cb() { calls.push(JSON.stringify(Array.from(arguments, a => a === undefined ? 'u' :"
        " a instanceof ArrayBuffer ? 'bytes:' + a.byteLength : a))); return 7; }");
  }
  void TearDown() override {
    // As at the run's end: a worker still waiting for room lets go first.
    if (Jx_LoadLink* link = platform->GetLoadLink()) link->CloseLoadMessages();
    pool.Stop(-1);
    JxTestLoadsWindow::Loads() = nullptr;
    platform->SetLoadLink(nullptr);
    std::string cmd = "rm -rf " + dir;
    (void)system(cmd.c_str());
  }
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir + "/" + name) << bytes; }
  Jx_XString Url(const std::string& name) { return Jx_XString::FromUtf8(("file://" + dir + "/" + name).c_str()); }
  std::string Run(const std::string& code) {
    v8::HandleScope scope(platform->GetIsolate());
    v8::Local<v8::Value> result;
    Jx_ScriptUtil::CompileAndRun(u"test.js", Jx_XString::FromUtf8(code.c_str()), result);
    if (result.IsEmpty() || result->IsUndefined()) return "";
    v8::String::Utf8Value text(platform->GetIsolate(), result);
    return std::string(*text, text.length());
  }
  v8::Local<v8::Value> Global(const char* name) {
    v8::Isolate* isolate = platform->GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    return context->Global()->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked()).ToLocalChecked();
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    const std::string joined = Run("calls.join('\\n')");
    size_t start = 0;
    while (start < joined.size()) {
      size_t end = joined.find('\n', start);
      if (end == std::string::npos) end = joined.size();
      out.push_back(joined.substr(start, end - start));
      start = end + 1;
    }
    Run("calls = []");
    return out;
  }
  // Runs the platform window's messages until the callback was called `n` times.
  void PumpUntilCalls(size_t n) {
    Jx_PortMsg msg;
    while (std::stoi("0" + Run("String(calls.length)")) < static_cast<int>(n) &&
           JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&msg);
  }
  // Runs whatever is queued now.
  void Drain() {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  }

  Jx_PlatformGlobal* platform = nullptr;
  Jx_PlatformLoads* loads = nullptr;
  JxTestLoadsWindow sink;
  Comm comm;
  HeldLoadManager manager;
  JobManager pool{u"dv-loadq-test"};
  std::string dir;
};

TEST_F(PlatformLoadsTest, SynchronousLoadsCallBackWithTheirArguments) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  Jx_ObjectPtrT<Jx_BufferObject> bytes;
  const std::string missing = "file://" + dir + "/none.txt";
  struct Row {
    std::function<void()> load;
    std::string expected;
  } rows[] = {
      {[&] { loads->LoadStringData(Url("hello.txt"), 4, 0, {}, {}, self, cb, -1, {}); }, "[0,\"hello\xEC\x95\x88\",\"u\",\"u\",\"u\",\"u\"]"},
      {[&] { loads->LoadDataset(Url("data.ssv"), 4, 0, {}, {}, 0, 0, {}, self, cb, {}, {}, 0); },
       "[0,\"SSV\\u001ea=1\\u001eb=2\",\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {[&] { loads->LoadDataset(Url("data.ssv"), 4, 0, {}, {}, 0, 0, {}, self, cb, {}, {}, 2); },
       "[0,\"bytes:11\",\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {[&] { loads->LoadBufferData(Url("hello.txt"), 4, 0, {}, {}, self, cb, &bytes, -1, {}); }, "[0,\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {[&] { loads->LoadImageData(Url("pic.png"), 4, 0, {}, self, cb, nullptr); }, "[0,40,20,\"u\",\"u\",\"u\",\"u\"]"},
      // An image that does not decode completes with what the object holds.
      {[&] { loads->LoadImageData(Url("bad.png"), 4, 0, {}, self, cb, nullptr); }, "[0,0,0,\"u\",\"u\",\"u\",\"u\"]"},
  };
  for (Row& r : rows) {
    r.load();
    EXPECT_EQ(Calls(), std::vector<std::string>{r.expected});
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->m_Buffer.GetData()), bytes->m_Buffer.GetLength()),
            "hello\xEC\x95\x88");
  // A missing file: the failure line on the debugger output and the
  // failure arguments, then nothing more arrives.
  testing::internal::CaptureStderr();
  loads->LoadStringData(Jx_XString::FromUtf8(missing.c_str()), 4, 0, {}, {}, self, cb, -1, {});
  const std::string debugger = testing::internal::GetCapturedStderr();
  EXPECT_NE(debugger.find("[FAIL:ErrorCode = "), std::string::npos) << debugger;
  EXPECT_NE(debugger.find("URL:" + missing + " Return Script Msg="), std::string::npos) << debugger;
  const std::vector<std::string> failed = Calls();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("[-1,\"u\",\"comm_fail_loaddetail\",", 0), 0u) << failed[0];
  EXPECT_NE(failed[0].find(missing), std::string::npos);
  Drain();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsTest, AsynchronousLoadsEndThroughThePlatformWindow) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  const intptr_t id = loads->LoadStringData(Url("hello.txt"), 4, 1, {}, {}, self, cb, -1, {});
  EXPECT_NE(id, 0);
  EXPECT_EQ(loads->GetPendingLoadCount(), 1);
  EXPECT_TRUE(Calls().empty());  // not before the message
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"hello\xEC\x95\x88\",\"u\",\"u\",\"u\",\"u\"]"});
  // A missing file fails through 2817; the id is gone afterwards.
  EXPECT_EQ(loads->LoadDataset(Url("none.ssv"), 4, 1, {}, {}, 0, 0, {}, self, cb, {}, {}, 0), 0);
  PumpUntilCalls(1);
  const std::vector<std::string> failed = Calls();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("[-1,\"u\",\"u\",\"comm_fail_loaddetail\",", 0), 0u) << failed[0];
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  // Canceled after its completion was posted: it is delivered once.
  const intptr_t late = loads->LoadStringData(Url("hello.txt"), 4, 1, {}, {}, self, cb, -1, {});
  platform->CancelLoad(static_cast<uint32_t>(late));
  PumpUntilCalls(1);
  Drain();
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// The cancel's step runs on the worker while the UI thread handles the
// completion posted before it: the cancel loses, so the handler reads the
// outcome the completion wrote (no failure, no status), whatever the order
// in which the two threads' turns fall, and no cancel follows.
TEST_F(PlatformLoadsTest, ACancelThatLosesToAPostedCompletionChangesNothingItReads) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  // A file is read at once: the completion is posted before the call returns.
  const intptr_t id = loads->LoadStringData(Url("hello.txt"), 4, 1, {}, {}, self, cb, -1, {});
  ASSERT_NE(id, 0);
  manager.hold = true;
  EXPECT_EQ(platform->CancelLoad(static_cast<uint32_t>(id)), 0);
  // The cancel job is on the worker, before its step; from here its step
  // and the completion handler meet.
  const bool reached = manager.reached.Wait(30000) == JX_WAIT_OBJECT_0;
  manager.go.Set();
  ASSERT_TRUE(reached);
  PumpUntilCalls(1);
  ASSERT_EQ(manager.ran.Wait(30000), JX_WAIT_OBJECT_0);
  Drain();
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"hello\xEC\x95\x88\",\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsTest, CancelBeforeTheAnswerCallsBackWithMinusNine) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  const intptr_t id = loads->LoadDataset(u"http://127.0.0.1:9/d.ssv", 0, 1, {}, {}, 0, 0, {}, self, cb, {}, {}, 0);
  ASSERT_NE(id, 0);
  comm.submitted.Wait();  // the request is with the communication side, which never answers
  EXPECT_EQ(platform->CancelLoad(static_cast<uint32_t>(id)), 0);
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[-9,\"u\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  EXPECT_NE(platform->CancelLoad(static_cast<uint32_t>(id)), 0);  // names no load any more
  EXPECT_NE(platform->CancelLoad(12345), 0);
}

// A synchronous load that never reports (the communication side holds it)
// ends as a time-out once its own attempts could have ended.
TEST_F(PlatformLoadsTest, ASynchronousLoadThatNeverEndsTimesOut) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  platform->m_nHttpTimeout = 1;
  loads->LoadStringData(u"http://127.0.0.1:9/never.txt", 0, 0, {}, {}, self, cb, 0, {});
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[-1,", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find("(12002) "), std::string::npos) << calls[0];
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  platform->m_nHttpTimeout = 30;
}

TEST_F(PlatformLoadsTest, DataAddressesAreServedAtOnce) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  const std::string png = PngBytes(3, 2);
  Jx_XString pngUrl = u"data:image/png;base64,";
  pngUrl.Append(Jx_XString::Adopt(Jx_Base64::EncodeX(png.data(), static_cast<int>(png.size()))));
  struct Row {
    Jx_XString url;
    std::string prefix;
  } rows[] = {
      {pngUrl, "[0,3,2,"},
      {u"data:image/svg+xml;utf8,<svg xmlns=&quot;http://www.w3.org/2000/svg&quot; width=&quot;5&quot; "
       u"height=&quot;4&quot;/>",
       "[0,5,4,"},
      {u"data:image/png;base64,@@@", "[-1,0,0,\"comm_fail_loaddetail\",10499,"},
      {u"data:image/png;base64", "[-1,0,0,\"comm_fail_loaddetail\",10499,"},  // no comma
  };
  for (Row& r : rows) {
    EXPECT_EQ(loads->LoadImageData(r.url, 4, 1, {}, self, cb, nullptr), 0);  // async, yet done
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << r.url.ToUtf8();
    EXPECT_EQ(calls[0].rfind(r.prefix, 0), 0u) << calls[0];
  }
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsTest, BadCallbacksStillForgetTheLoad) {
  v8::HandleScope scope(platform->GetIsolate());
  Run("function thrower() { throw new Error('boom'); }");
  v8::Local<v8::Value> self = Global("globalThis");
  loads->LoadStringData(Url("hello.txt"), 4, 0, {}, {}, self, Global("thrower"), -1, {});
  loads->LoadStringData(Url("hello.txt"), 4, 0, {}, {}, self, v8::Number::New(platform->GetIsolate(), 3), -1, {});
  loads->LoadStringData(Url("hello.txt"), 4, 0, {}, {}, {}, {}, -1, {});
  Drain();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsTest, SharedImagesAreReleasedToTheZombieListAndRevived) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  Jx_ImageResourceManager& images = loads->GetImageManager();
  const Jx_XString url = Url("pic.png");
  loads->LoadImageData(url, 2, 0, {}, self, cb, nullptr);
  Jx_ResourceItem* first = images.GetItem(url);
  ASSERT_NE(first, nullptr);
  // A second load of the name shares the decoded image without a load.
  loads->LoadImageData(url, 2, 0, {}, self, cb, nullptr);
  Drain();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[0,40,20,\"u\",\"u\",\"u\",\"u\"]", "[0,40,20,\"u\",\"u\",\"u\",\"u\"]"}));
  // Shared items are retained: neither released nor made zombies.
  EXPECT_EQ(loads->ReleaseImageData(url), -1);
  // Items of the dynamic level are not retained.
  const Jx_XString other = Url("pic.png?v=2");
  loads->LoadImageData(other, 4, 0, {}, self, cb, nullptr);
  loads->MakeZombieImageData(other);
  EXPECT_EQ(images.GetZombieCount(), 1);
  EXPECT_NE(images.GetItem(other), nullptr);  // revived
  EXPECT_EQ(images.GetZombieCount(), 0);
  loads->MakeZombieImageData(other);
  loads->KillZombieImageResource();
  EXPECT_EQ(images.GetZombieCount(), 0);
  EXPECT_EQ(images.GetItem(other), nullptr);
  Calls();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

}  // namespace

namespace {

TEST_F(PlatformLoadsTest, UpdateFilesGoOnlyToFoldersTheApplicationMayWrite) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  Jx_XString docs, exe;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  Jx_SystemUtil::GetExecuteFolderPath(exe);
  struct Row {
    const char16_t* url;
    const char16_t* hint;
    const char16_t* type;
    const char* file;
    Jx_XString folder;
  } rows[] = {
      {u"http://h/dl/engine", u"", u"object", "engine.dll", exe},
      {u"http://h/dl\\engine", u"", u"text", "engine", docs},
      {u"http://h/dl/a.txt", u"/opt/x", u"text", "a.txt", u"/opt/x/"},
      {u"http://h/dl/a.txt", u"/opt/x/name.bin", u"text", "a.txt", u"/opt/x/"},
  };
  for (const Row& r : rows) {
    Jx_XString file, temp, folder;
    ASSERT_EQ(Jx_PlatformLoads::GetUpdateTargetPath(r.url, r.hint, r.type, file, temp, folder), 1);
    EXPECT_EQ(file.ToUtf8(), r.file);
    EXPECT_EQ(folder.ToUtf8(), r.folder.ToUtf8()) << Jx_XString(r.url).ToUtf8();
  }
  Jx_XString file, temp, folder;
  for (const char16_t* url : {u"http://h/dl/", u"http://h/dl/..", u"http://h/dl/."})
    EXPECT_EQ(Jx_PlatformLoads::GetUpdateTargetPath(url, u"", u"text", file, temp, folder), 0) << Jx_XString(url).ToUtf8();

  // A folder outside the application's own: nothing is loaded, nothing calls back.
  Write("lib.txt", "payload");
  loads->LoadUpdateData(Url("lib.txt"), u"text", u"9.9.9.9", 4, 0, {}, u"/etc/", self, cb, {});
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  // The documents folder: a newer version than none installed is loaded.
  loads->LoadUpdateData(Url("lib.txt"), u"text", u"9.9.9.9", 4, 0, {}, u"", self, cb, {});
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("[0,", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find("lib.txt"), std::string::npos);
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

}  // namespace

namespace {

TEST_F(PlatformLoadsTest, PartialDataAndUploadProgressReachTheCallback) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  auto make = [&](int kind) {
    Jx_ObjectPtrT<Jx_ResourceItem> item;
    loads->GetBaseManager().MakeItem(u"http://h/x", item);
    const uint32_t id = 77;
    loads->RegisterPendingLoad(id, item);
    item->SetScriptCallback(kind, loads, self, cb, id);
    return item;
  };
  struct Row {
    const char* text;
    std::vector<std::string> calls;
  } rows[] = {
      {"100,1000,300,1000", {"[4,\"u\",\"u\",\"u\",300,1000]"}},
      {"1,2,3", {}},
      {"5", {}},
  };
  for (const Row& r : rows) {
    auto upload = make(JX_RESKIND_UPLOAD);
    upload->GetData().AppendResultText(Jx_XString::FromUtf8(r.text));
    upload->SetState(JX_RESITEM_PARTIAL);
    loads->HandleLoadMessage(JX_WM_LOAD_COMPLETE, 4, upload);
    EXPECT_EQ(Calls(), r.calls) << r.text;
    EXPECT_EQ(loads->GetPendingLoadCount(), 1);  // progress leaves the load registered
    loads->RemovePendingLoad(77);
  }
  // Partial dataset text goes out as it arrives; the load stays registered.
  auto data = make(JX_RESKIND_DATASET);
  data->GetData().AppendResultText(u"SSV\x1e" u"a=1\x1e");
  loads->HandleLoadMessage(JX_WM_LOAD_PARTIAL, 0, data);
  loads->HandleLoadMessage(JX_WM_LOAD_PARTIAL, 0, data);  // nothing new: no call
  EXPECT_EQ(Calls(), std::vector<std::string>{"[4,\"SSV\\u001ea=1\\u001e\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_EQ(loads->GetPendingLoadCount(), 1);
  loads->HandleLoadMessage(JX_WM_LOAD_CANCELED, -9, data);
  loads->HandleLoadMessage(JX_WM_LOAD_COMPLETE, 0, data);  // after the cancel: nothing
  EXPECT_EQ(Calls(), std::vector<std::string>{"[-9,\"u\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

std::vector<std::pair<void*, int>>& Answered() {
  static std::vector<std::pair<void*, int>> answered;
  return answered;
}

TEST_F(PlatformLoadsTest, OneDownloadServesEveryWaitingRenderCommand) {
  v8::HandleScope scope(platform->GetIsolate());
  Answered().clear();
  Jx_PlatformLoads::SetRenderCommandHook(
      [](void* command, Jx_ImageObject* image, int) { Answered().push_back({command, image ? image->GetWidth(0) : -1}); });
  int first = 1, second = 2;
  const Jx_XString url = u"http://127.0.0.1:9/pic.png";
  EXPECT_NE(loads->LoadImageData(url, 4, 1, {}, {}, {}, &first), 0);
  EXPECT_EQ(loads->LoadImageData(url, 4, 1, {}, {}, {}, &second), 0);  // waits on the first download
  EXPECT_EQ(loads->GetPendingLoadCount(), 1);
  auto* item = static_cast<Jx_ImageResourceItem*>(loads->GetImageManager().GetItem(url));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetPendingCommands().GetSize(), 2);
  // The answer arrives on a load worker.
  comm.submitted.Wait();
  EXPECT_EQ(comm.count.load(), 1);
  auto* request = static_cast<Jx_LoadRequest*>(item->GetLoadRequest());
  const std::string png = PngBytes(6, 4);
  std::thread worker([&] { item->OnComplete(&request->m_Link, Jx_Buffer(png.data(), static_cast<int>(png.size()))); });
  worker.join();
  Jx_PortMsg msg;
  while (Answered().size() < 2 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  EXPECT_EQ(Answered(), (std::vector<std::pair<void*, int>>{{&first, 6}, {&second, 6}}));
  EXPECT_TRUE(Calls().empty());  // no script for render commands
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  Jx_PlatformLoads::SetRenderCommandHook(nullptr);
}

// Another thread asks for images for its render commands: every load runs
// on the UI thread, every command is answered there once, and a command
// whose request cannot be posted is freed.
TEST_F(PlatformLoadsTest, ImageRequestsOfOtherThreadsRunOnTheUiThread) {
  v8::HandleScope scope(platform->GetIsolate());
  static std::thread::id s_Ui;
  static std::atomic<int> s_Dropped{0};
  static std::atomic<int> s_WrongThread{0};
  s_Ui = std::this_thread::get_id();
  s_Dropped = 0;
  s_WrongThread = 0;
  Answered().clear();
  Jx_PlatformLoads::SetRenderCommandHook([](void* command, Jx_ImageObject* image, int) {
    if (std::this_thread::get_id() != s_Ui) ++s_WrongThread;
    Answered().push_back({command, image ? image->GetWidth(0) : -1});
  });
  Jx_PlatformLoads::SetRenderCommandDropHook([](void*) { ++s_Dropped; });

  constexpr int kCount = 24;
  int commands[kCount] = {};
  const Jx_XString pic = Url("pic.png"), missing = Url("missing.png");
  std::thread asker([&] {
    for (int i = 0; i < kCount; ++i) loads->LoadImageDataAsyncCallback(i % 4 == 3 ? missing : pic, &commands[i]);
  });
  Jx_PortMsg msg;
  while (Answered().size() < kCount && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  asker.join();
  Drain();
  ASSERT_EQ(Answered().size(), static_cast<size_t>(kCount));
  std::vector<int> width(kCount, 0);
  for (const auto& [command, w] : Answered()) width[static_cast<int*>(command) - commands] = w;
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(width[i], i % 4 == 3 ? -1 : 40) << i;
  EXPECT_EQ(s_WrongThread.load(), 0);
  EXPECT_EQ(s_Dropped.load(), 0);
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  EXPECT_EQ(loads->GetQueuedImageRequestCount(), 0);

  // Without a window to take the request, or without an address, the
  // command is freed and nothing stays queued.
  loads->SetWindowSink(nullptr);
  int lost = 0;
  std::thread([&] { loads->LoadImageDataAsyncCallback(pic, &lost); }).join();
  loads->SetWindowSink(&sink);
  loads->LoadImageDataAsyncCallback(Jx_XString(), &lost);
  EXPECT_EQ(s_Dropped.load(), 2);
  EXPECT_EQ(loads->GetQueuedImageRequestCount(), 0);
  // A cached image answers a request without a load.
  Answered().clear();
  loads->LoadImageDataAsyncCallback(pic, &lost);
  while (Answered().empty() && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  EXPECT_EQ(Answered(), (std::vector<std::pair<void*, int>>{{&lost, 40}}));
  Jx_PlatformLoads::SetRenderCommandHook(nullptr);
  Jx_PlatformLoads::SetRenderCommandDropHook(nullptr);
}

// A request that meets the platform window's queue full waits for the
// window instead of being dropped, and gets its image once the window runs.
TEST_F(PlatformLoadsTest, AnImageRequestThatMeetsAFullQueueIsAnsweredLater) {
  v8::HandleScope scope(platform->GetIsolate());
  static std::atomic<int> s_Dropped{0};
  s_Dropped = 0;
  Answered().clear();
  Jx_PlatformLoads::SetRenderCommandHook(
      [](void* command, Jx_ImageObject* image, int) { Answered().push_back({command, image ? image->GetWidth(0) : -1}); });
  Jx_PlatformLoads::SetRenderCommandDropHook([](void*) { ++s_Dropped; });
  loads->SetPlatformWindow(sink.window);
  Drain();
  while (JxPortPostMessage(sink.window, JX_WM_NULL, 0, 0)) {
  }
  int command = 0;
  std::thread([&] { loads->LoadImageDataAsyncCallback(Url("pic.png"), &command); }).join();
  ASSERT_EQ(s_Dropped.load(), 0);
  Jx_PortMsg msg;
  while (Answered().empty() && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  Drain();
  EXPECT_EQ(Answered(), (std::vector<std::pair<void*, int>>{{&command, 40}}));
  EXPECT_EQ(loads->GetQueuedImageRequestCount(), 0);
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  loads->SetPlatformWindow(nullptr);
  Jx_PlatformLoads::SetRenderCommandHook(nullptr);
  Jx_PlatformLoads::SetRenderCommandDropHook(nullptr);
}

// An upload whose server side reports kProgress steps on a load worker,
// started while the platform window's queue is full.
class FullQueueLoadsTest : public PlatformLoadsTest {
 protected:
  static constexpr int kProgress = 2000;
  using Seen = std::vector<std::pair<uint32_t, intptr_t>>;

  void StartUpload() {
    started.Create(true, false);
    comm.answer = [this](Jx_LoadRequest* request) {
      if ((request->m_nKind & 0xFF) != JX_RESKIND_UPLOAD) {
        Jx_ObjectPtrT<Jx_QueueDataItem> body(new Jx_QueueDataItem);
        body->m_Data.SetData("sync", 4);
        request->SetState(JX_QUEUEOBJ_STAT_DONE, body);
        return;
      }
      started.Set();
      for (int i = 1; i <= kProgress; ++i) {
        Jx_ObjectPtrT<Jx_QueueDataItem> step(new Jx_QueueDataItem);
        const std::string text = std::to_string(i) + "," + std::to_string(kProgress);
        step->m_Text.SetData(text.data(), static_cast<int>(text.size()));
        request->SetState(JX_QUEUEOBJ_STAT_DATA, step);
      }
      Jx_ObjectPtrT<Jx_QueueDataItem> answer(new Jx_QueueDataItem);
      answer->m_Data.SetData("done", 4);
      request->SetState(JX_QUEUEOBJ_STAT_DONE, answer);
    };
    Drain();
    JxTestLoadsWindow::Seen().clear();
    while (JxPortPostMessage(sink.window, JX_WM_NULL, 0, 0)) {
    }
    v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
    ASSERT_NE(loads->LoadFileUpDownload(u"http://127.0.0.1:9/up", 0, 1, {}, Jx_Buffer(), JX_REQTYPE_UPLOAD_MULTIPART,
                                        self, cb, nullptr, nullptr, nullptr, nullptr),
              0);
    started.Wait();
  }
  // Runs the window until the upload's completion has been handled: every
  // step in order, then the completion.
  void ExpectEveryStepThenTheEnd() {
    const std::pair<uint32_t, intptr_t> end{JX_WM_LOAD_COMPLETE, 0};
    Seen& seen = JxTestLoadsWindow::Seen();
    // A lost end would leave the loop waiting for ever: a timer wakes it, and
    // a generous limit only catches that.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    JxPortSetTimer(sink.window, 1, 500, nullptr);
    Jx_PortMsg msg;
    while (std::find(seen.begin(), seen.end(), end) == seen.end() && std::chrono::steady_clock::now() < limit &&
           JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&msg);
    JxPortKillTimer(sink.window, 1);
    Drain();
    Seen expected(kProgress, {JX_WM_LOAD_COMPLETE, 4});
    expected.push_back(end);
    EXPECT_EQ(seen.size(), expected.size());
    const auto differ = std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == seen.end() && differ.second == expected.end())
        << "first difference at message " << (differ.first - seen.begin());
    EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  }

  Jx_SingleEvent started;
};

TEST_F(FullQueueLoadsTest, ProgressWaitsForRoomAndTheEndComesLast) {
  v8::HandleScope scope(platform->GetIsolate());
  StartUpload();
  ExpectEveryStepThenTheEnd();
}

// The one load worker is held by the upload's steps when a synchronous load
// needs it: the worker must not wait for room that the blocked UI thread
// would make, nor hold the items' lock that the new load takes.
TEST_F(FullQueueLoadsTest, ASynchronousLoadEndsWhileAWorkerMeetsAFullQueue) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  StartUpload();
  loads->LoadStringData(u"http://127.0.0.1:9/s.txt", 0, 0, {}, {}, self, cb, 0, {});
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"sync\",\"u\",\"u\",\"u\",\"u\"]"});
  ExpectEveryStepThenTheEnd();
}

TEST_F(PlatformLoadsTest, SynchronousDatasetKeepsPaintingButLeavesInputQueued) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  JxTestLoadsWindow::Painted().Create(true, false);
  JX_HWND window = sink.window;
  // The server answers only once the waiting thread has painted; a key
  // pressed meanwhile must wait for the load to end.
  comm.answer = [window](Jx_LoadRequest* request) {
    JxTestLoadsWindow::Painted().Wait();
    JxPortPostMessage(window, JX_WM_KEYDOWN, 65, 0);
    request->m_Item->OnComplete(&request->m_Link, Jx_Buffer("SSV\x1e" "k=v\x1e", 8));
  };
  JxPortInvalidateRect(window, nullptr);
  loads->LoadDataset(u"http://127.0.0.1:9/d.ssv", 0, 0, {}, {}, 0, 0, {}, self, cb, {}, {}, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"SSV\\u001ek=v\\u001e\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  Jx_PortMsg msg;
  EXPECT_TRUE(JxPortPeekMessage(&msg, nullptr, JX_WM_KEYDOWN, JX_WM_KEYDOWN, JX_PM_REMOVE));
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// Every synchronous load keeps the windows painting while it waits, and
// leaves input queued: the server answers only once the waiting thread has
// painted (a bounded wait, so that a load that paints nothing fails), and
// a key pressed meanwhile must wait for the load to end.
TEST_F(PlatformLoadsTest, SynchronousLoadsOfEveryKindPaintAndLeaveInputQueued) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  Jx_ObjectPtrT<Jx_BufferObject> bytes;
  JX_HWND window = sink.window;
  std::atomic<int> painted{0};
  comm.answer = [window, &painted](Jx_LoadRequest* request) {
    if (JxTestLoadsWindow::Painted().Wait(60000) == JX_WAIT_OBJECT_0) ++painted;
    JxPortPostMessage(window, JX_WM_KEYDOWN, 65, 0);
    // Ended as the load worker ends it, so that a later load of the same
    // address does not join this one.
    Jx_ObjectPtrT<Jx_QueueDataItem> body(new Jx_QueueDataItem);
    body->m_Data.SetData("text", 4);
    request->SetState(JX_QUEUEOBJ_STAT_DONE, body);
  };
  const struct {
    const char* what;
    std::function<void()> load;
  } rows[] = {
      {"text", [&] { loads->LoadStringData(u"http://127.0.0.1:9/s.txt", 0, 0, {}, {}, self, cb, 0, {}); }},
      {"buffer", [&] { loads->LoadBufferData(u"http://127.0.0.1:9/b.bin", 0, 0, {}, {}, self, cb, &bytes, 0, {}); }},
  };
  int row = 0;
  for (const auto& r : rows) {
    JxTestLoadsWindow::Painted().Create(true, false);
    JxPortInvalidateRect(window, nullptr);
    r.load();
    EXPECT_EQ(painted.load(), ++row) << r.what;
    EXPECT_EQ(Calls().size(), 1u) << r.what;
    Jx_PortMsg msg;
    EXPECT_TRUE(JxPortPeekMessage(&msg, nullptr, JX_WM_KEYDOWN, JX_WM_KEYDOWN, JX_PM_REMOVE)) << r.what;
    Drain();
  }
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// The start waits for its bootstrap with its window alive: the window's
// paints run meanwhile, and the end of the thread's loop (which the
// session's end signal posts) ends the wait at once, the load canceled and
// the quit left for the loop.
TEST_F(PlatformLoadsTest, TheBootstrapWaitKeepsTheWindowAliveAndEndsOnQuit) {
  JxTestLoadsWindow::Painted().Create(true, false);
  const uint64_t ui = JxPortGetCurrentThreadId();
  // The server never answers: once the waiting thread has painted, the
  // program is asked to end.
  comm.answer = [ui](Jx_LoadRequest*) {
    JxTestLoadsWindow::Painted().Wait();
    JxPortPostThreadQuit(ui, 0);
  };
  JxPortInvalidateRect(sink.window, nullptr);
  Jx_Buffer data;
  Jx_BootstrapLoadResult result;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(loads->LoadBootstrapData(u"http://127.0.0.1:9/boot.json", data, result), 0);
  // Well before the wait's own bound (its attempts' time-outs).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(platform->m_nHttpTimeout));
  EXPECT_NE(result.status, JX_HTTP_STATUS_TIMEOUT);
  EXPECT_TRUE(data.IsEmpty());
  Jx_PortMsg msg;
  EXPECT_TRUE(JxPortPeekMessage(&msg, nullptr, JX_WM_QUIT, JX_WM_QUIT, JX_PM_REMOVE));
  Drain();
}

}  // namespace

namespace {

TEST_F(PlatformLoadsTest, ImageObjectsOfAddressesViewsAndTheLocalCopy) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  const std::string png = PngBytes(40, 20);
  Jx_XString data(u"data:image/png;base64,");
  data.Append(Jx_XString::Adopt(Jx_Base64::EncodeX(png.data(), static_cast<int>(png.size()))));
  // A data address is decoded anew each time; a file only once it is loaded.
  Jx_ObjectPtrT<Jx_ImageObject> a = loads->GetImageObject(data, 0, 0, {}, 0), b = loads->GetImageObject(data, 0, 0, {}, 0);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->GetWidth(0), 40);
  const Jx_XString pic = Url("pic.png");
  EXPECT_FALSE(loads->GetImageObject(pic, 0, 0, {}, 0));
  loads->LoadImageData(pic, 4, 0, {}, self, cb, nullptr);
  loads->LoadImageViewData(pic, 4, 0, {}, self, cb, nullptr, 10, 5, u"fit");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"[0,40,20,\"u\",\"u\",\"u\",\"u\"]", "[0,10,5,\"u\",\"u\",\"u\",\"u\"]"}));
  const struct {
    int flag;
    int width;
  } rows[] = {{0, 40}, {1, 10}};  // the view's key only with the flag
  for (const auto& r : rows) {
    Jx_ObjectPtrT<Jx_ImageObject> found = loads->GetImageObject(pic, 10, 5, u"fit", r.flag);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetWidth(0), r.width);
  }
  // A view loaded before is taken at once, even by an asynchronous load.
  EXPECT_EQ(loads->LoadImageViewData(pic, 4, 1, {}, self, cb, nullptr, 10, 5, u"fit"), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,10,5,\"u\",\"u\",\"u\",\"u\"]"});

  // The local copy of the project stands in for the server's address.
  platform->m_nLocalCopyMode = 1;
  platform->m_strCmdBootstrapUrl = u"http://127.0.0.1:9/app/boot.json";
  platform->m_strLocalProjectPath = Jx_XString::FromUtf8((dir + "/").c_str());
  loads->LoadImageData(u"http://127.0.0.1:9/app/pic.png", 0, 0, {}, self, cb, nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,40,20,\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_TRUE(loads->GetImageObject(u"http://127.0.0.1:9/app/pic.png", 0, 0, {}, 0x40));
  EXPECT_FALSE(loads->GetImageObject(u"http://127.0.0.1:9/app/pic.png", 0, 0, {}, 0));
  platform->m_nLocalCopyMode = 0;
  platform->m_strCmdBootstrapUrl.Empty();
  platform->m_strLocalProjectPath.Empty();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsTest, StyleSheetsGoIntoTheStyleStore) {
  v8::HandleScope scope(platform->GetIsolate());
  Write("a.css", ".x { color: red; }");
  const Jx_XString url = Url("a.css");
  EXPECT_EQ(loads->LoadCssData(url, 10, {}, {}, {}, {}), 0);
  // The sheet is in list 0 already: adding it again adds nothing.
  EXPECT_EQ(platform->AddCss(url, Jx_XString(u".y { color: blue; }"), 10), 0);
  EXPECT_EQ(platform->AddCss(Url("b.css"), Jx_XString(u".y { color: blue; }"), 10), 1);  // one never loaded
  platform->ClearCss();
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

}  // namespace

namespace {

// The same loads over the real communication side and a loopback server.
class PlatformLoadsHttpTest : public PlatformLoadsTest {
 protected:
  void SetUp() override {
    PlatformLoadsTest::SetUp();
    started.Create(true, false);
    manager.SetCommSubmitter(&http);
    http.SetPools(&commPool, &pool);
    http.SetSession(&session);
    http.SetCookieManager(&jar);
    http.SetAllowedCerts(Jx_MakeAllowedCertQuery(platform));
    commPool.SetHandler(&http);
    commPool.SetAbortsWorkersOnStop(true);
    commPool.Start(2);
  }
  void TearDown() override {
    commPool.Stop(-1);
    PlatformLoadsTest::TearDown();
  }
  Jx_XString At(const std::string& path) { return Jx_XString::FromUtf8(server.Url(path).c_str()); }
  JxTestReply Reply(const std::string& req) {
    auto is = [&](const char* head) { return req.rfind(head, 0) == 0; };
    if (is("GET /hello.txt ")) return {JxTestAnswer("200 OK", "", "hello")};
    if (is("POST /data.ssv ")) return {JxTestAnswer("200 OK", "", "SSV\x1e" + req.substr(req.find("\r\n\r\n") + 4))};
    if (is("GET /pic.png ")) return {JxTestAnswer("200 OK", "", PngBytes(40, 20))};
    if (is("GET /upd.txt ")) return {JxTestAnswer("200 OK", "", "update body")};
    if (is("GET /fw.js ")) return {JxTestAnswer("200 OK", "", "var fw = 1;")};
    if (is("POST /enc.ssv ")) return {JxTestAnswer("200 OK", "", "ssv\x1ek=v")};
    if (is("GET /boot.json ")) {
      return {JxTestAnswer("200 OK", "",
                     R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./app.vadl.js"}],)"
                     R"("framework":["./fw.js"]}})")};
    }
    if (is("GET /cached.txt")) {
      if (req.find("If-None-Match: \"v1\"") != std::string::npos) {
        ++notModified;
        return {JxTestAnswer("304 Not Modified", "", "")};
      }
      return {JxTestAnswer("200 OK", "ETag: \"v1\"\r\n", "cached body")};
    }
    if (is("GET /stall ")) {
      started.Set();
      return {"", true};
    }
    return {JxTestAnswer("404 Not Found", "", "no such file")};
  }

  Jx_CommManager http;
  Jx_CookieManager jar;
  JxPortHttpSession session{kJxHttpUserAgent};
  JobManager commPool{u"dv-commq-test"};
  Jx_SingleEvent started;  // the server holds a request it will not answer
  std::atomic<int> notModified{0};
  JxTestHttpServer server{[this](const std::string& req) { return Reply(req); }};
};

// The start-up side's link: it shows the splash texts.
class SplashLink : public Jx_LoadsBootstrapLink {
 public:
  using Jx_LoadsBootstrapLink::Jx_LoadsBootstrapLink;
  void SetLoadMessage(Jx_PlatformGlobal*, const Jx_XString& text) override { texts.push_back(text.ToUtf8()); }
  std::vector<std::string> texts;
};

TEST_F(PlatformLoadsHttpTest, EachKindOfLoadEndsInItsCallback) {
  v8::HandleScope scope(platform->GetIsolate());
  SplashLink splash(*loads);
  platform->SetBootstrapLink(&splash);
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  Jx_ObjectPtrT<Jx_BufferObject> bytes;
  // The update goes to the user's private download folder; a link planted
  // there under the server's name is replaced, and what it named stays.
  Jx_XString privateFolder;
  ASSERT_EQ(JxPrivateDownloadFolder(privateFolder), 0);
  const std::string download = privateFolder.ToUtf8() + "upd.txt";
  const std::string outside = dir + "/victim.txt";
  std::ofstream(outside) << "keep me";
  std::remove(download.c_str());
  ASSERT_EQ(symlink(outside.c_str(), download.c_str()), 0);
  struct Row {
    const char* what;
    std::function<void()> load;
    std::string expected;  // the whole argument list, or its start when it ends in ','
  } rows[] = {
      {"string", [&] { loads->LoadStringData(At("/hello.txt"), 0, 0, {}, {}, self, cb, 0, {}); },
       "[0,\"hello\",\"u\",\"u\",\"u\",\"u\"]"},
      {"string, async", [&] { EXPECT_NE(loads->LoadStringData(At("/hello.txt"), 0, 1, {}, {}, self, cb, 0, {}), 0); },
       "[0,\"hello\",\"u\",\"u\",\"u\",\"u\"]"},
      {"dataset, posted", [&] { loads->LoadDataset(At("/data.ssv"), 0, 1, {}, u"a=1", 0, 0, {}, self, cb, {}, {}, 0); },
       "[0,\"SSV\\u001ea=1\",\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {"buffer", [&] { loads->LoadBufferData(At("/hello.txt"), 0, 0, {}, {}, self, cb, &bytes, 0, {}); },
       "[0,\"u\",\"u\",\"u\",\"u\",\"u\"]"},
      {"image, async", [&] { loads->LoadImageData(At("/pic.png"), 0, 1, {}, self, cb, nullptr); },
       "[0,40,20,\"u\",\"u\",\"u\",\"u\"]"},
      {"update file", [&] { loads->LoadUpdateData(At("/upd.txt"), u"text", u"9.9.9.9", 0, 0, {}, u"", self, cb, {}); },
       "[0,"},
      {"missing file", [&] { loads->LoadStringData(At("/none.txt"), 0, 1, {}, {}, self, cb, 0, {}); },
       "[-1,\"u\",\"comm_fail_loaddetail\","},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.load();
    PumpUntilCalls(1);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    if (r.expected.back() == ',')
      EXPECT_EQ(calls[0].rfind(r.expected, 0), 0u) << calls[0];
    else
      EXPECT_EQ(calls[0], r.expected);
    EXPECT_EQ(loads->GetPendingLoadCount(), 0);
  }
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->m_Buffer.GetData()), bytes->m_Buffer.GetLength()), "hello");
  struct stat st;
  ASSERT_EQ(lstat(download.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::ifstream file(download);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "update body");
  std::ifstream victim(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
  ASSERT_EQ(lstat(privateFolder.ToUtf8().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // What was handed over goes with the loads. The workers stop first: the
  // one that posted the last failure may still be inside its report.
  commPool.Stop(-1);
  pool.Stop(-1);
  JxTestLoadsWindow::Loads() = nullptr;
  platform->SetLoadLink(nullptr);
  loads = nullptr;
  EXPECT_NE(access(download.c_str(), F_OK), 0);
  EXPECT_EQ(splash.texts, std::vector<std::string>{"Updating resource files (name of the current file:upd.txt)"});
  platform->SetBootstrapLink(nullptr);
}

TEST_F(PlatformLoadsHttpTest, CancelEndsALoadTheServerHolds) {
  v8::HandleScope scope(platform->GetIsolate());
  const intptr_t id = loads->LoadStringData(At("/stall"), 0, 1, {}, {}, Global("globalThis"), Global("cb"), 0, {});
  ASSERT_NE(id, 0);
  started.Wait();
  EXPECT_EQ(platform->CancelLoad(static_cast<uint32_t>(id)), 0);
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[-9,\"u\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

TEST_F(PlatformLoadsHttpTest, ACachedCopyAnswersWhenTheServerSaysNotModified) {
  v8::HandleScope scope(platform->GetIsolate());
  Jx_CacheManager cache;
  ASSERT_EQ(cache.Init(u"loads", Jx_XString::FromUtf8((dir + "/").c_str()), u"http://127.0.0.1/app.xml", 0), 0);
  platform->SetCacheManager(&cache, nullptr);
  for (int i = 0; i < 2; ++i) {
    loads->LoadStringData(At("/cached.txt?drovversion=1"), JX_CACHELEVEL_DYNAMIC, 0, {}, {}, Global("globalThis"),
                          Global("cb"), 0, {});
    EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"cached body\",\"u\",\"u\",\"u\",\"u\"]"}) << i;
  }
  EXPECT_EQ(notModified.load(), 1);  // the second answer came from the cache
  platform->SetCacheManager(nullptr, nullptr);
  cache.Close();
}

int Refuse(const Jx_ConfirmRequest&, int&) { return JX_CONFIRM_NO; }
int Allow(const Jx_ConfirmRequest&, int&) { return JX_CONFIRM_YES; }

// A scheme served by a protocol adaptor: the request goes out encoded (the
// test adaptor reverses it and adds its header), the answer comes back
// decoded (upper-cased).
TEST_F(PlatformLoadsHttpTest, AnAdaptorEncodesADatasetAndDecodesItsAnswer) {
  v8::HandleScope scope(platform->GetIsolate());
  Jx_XString programs;
  JxPortGetExecutableFolder(programs);
  std::filesystem::copy_file(programs.ToUtf8() + "libTestAdaptor.so", dir + "/libtestadaptor.so");
  JxPortSetConfirmBackEnd(&Allow);
  ASSERT_EQ(platform->LoadProtocolAdaptor(u"TestAdaptor.dll", Jx_XString::FromUtf8(dir.c_str()), u"enc"), 0);
  JxPortSetConfirmBackEnd(nullptr);
  const std::string url = "enc://127.0.0.1:" + std::to_string(server.port()) + "/enc.ssv";
  loads->LoadDataset(Jx_XString::FromUtf8(url.c_str()), 0, 1, {}, u"abc", 0, 0, {}, Global("globalThis"), Global("cb"), {},
                     {}, 0);
  PumpUntilCalls(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"[0,\"SSV\\u001eK=V\",\"u\",\"u\",\"u\",\"u\",\"u\"]"});
  const std::string sent = server.Requests().back();
  EXPECT_EQ(sent.rfind("POST /enc.ssv ", 0), 0u);
  EXPECT_NE(sent.find("\r\nX-Adaptor: test\r\n"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), "cba");
  EXPECT_EQ(loads->GetPendingLoadCount(), 0);
}

// The bootstrap file and its modules over the loads: a good download, a
// missing file, a server that never answers, a certificate nobody trusts.
TEST_F(PlatformLoadsHttpTest, BootstrapDownloadsThroughTheLoads) {
  v8::HandleScope scope(platform->GetIsolate());
  Jx_LoadsBootstrapLink link(*loads);
  platform->SetBootstrapLink(&link);
  Jx_Bootstrap* bootstrap = platform->GetBootstrap();

  EXPECT_EQ(bootstrap->Download(At("/boot.json")), 1000u);
  loads->SetStartup(true);
  ASSERT_EQ(bootstrap->LoadModules(JX_BOOTSTRAP_FRAMEWORK), 1);
  bootstrap->WaitModules();  // the modules arrive on the load workers
  const Jx_BootstrapModule& fw = bootstrap->GetModules().GetValueAt(bootstrap->GetModules().GetCount() - 1);
  EXPECT_EQ(fw.m_nLoaded, 1);
  EXPECT_EQ(fw.m_strText.ToUtf8(), "var fw = 1;");
  EXPECT_EQ(fw.m_nCertFlag, 0);
  Jx_PortMsg msg;
  while (loads->GetPendingLoadCount() > 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  // The bootstrap's own failed loads go to the start-error log; a missing
  // resource archive is not reported at all.
  platform->m_nStartErrorFlag = 0;
  loads->LoadStringData(At("/SetupResource.zip"), 0, 0, {}, {}, {}, {}, 0, {});
  EXPECT_EQ(platform->m_nStartErrorFlag, 0);
  loads->LoadStringData(At("/gone.js"), 0, 0, {}, {}, {}, {}, 0, {});
  EXPECT_EQ(platform->m_nStartErrorFlag, 1);
  std::ifstream errors(platform->m_strStartErrorLog.ToUtf8());
  const std::string errorLog(std::istreambuf_iterator<char>(errors), {});
  EXPECT_NE(errorLog.find("[Bootstrap:FAIL:ErrorCode = "), std::string::npos);
  EXPECT_NE(errorLog.find("/gone.js"), std::string::npos);
  EXPECT_EQ(errorLog.find("SetupResource.zip"), std::string::npos);
  platform->m_nStartErrorFlag = 0;
  loads->SetStartup(false);

  EXPECT_EQ(bootstrap->Download(At("/none.json")), 1003u);
  EXPECT_EQ(platform->m_nStartResult, 1003);
  EXPECT_NE(platform->m_nLastLoadError, 0);

  platform->SetHttpTimeout(1);
  EXPECT_EQ(bootstrap->Download(At("/stall")), 1003u);
  platform->SetHttpTimeout(30);

  bool made = false;
  const std::string certs = JxTestTrustCertificates("loadcerts", made);
  ASSERT_TRUE(made);
  {
    JxTestTlsServer tls(certs + "/self.pem", certs + "/self.key", certs + "/self.log");
    JxPortSetConfirmBackEnd(&Refuse);
    EXPECT_EQ(bootstrap->Download(Jx_XString::FromUtf8(tls.Url("localhost", "/boot.json").c_str())), 1010u);
    JxPortSetConfirmBackEnd(nullptr);
    EXPECT_EQ(platform->m_nSSLState, -1);
    std::ifstream log(certs + "/self.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "");  // nothing was sent
  }
  JxTestForgetCertificates(certs);
  platform->m_nSSLState = 0;
  platform->m_nStartResult = 1000;
  platform->SetBootstrapLink(nullptr);
}

TEST_F(PlatformLoadsHttpTest, EveryLoadThatMeetsACertificateRecordsTheCheck) {
  v8::HandleScope scope(platform->GetIsolate());
  v8::Local<v8::Value> cb = Global("cb"), self = Global("globalThis");
  bool made = false;
  const std::string certs = JxTestTrustCertificates("loadrecord", made);
  ASSERT_TRUE(made);
  JxPortSetConfirmBackEnd(&Refuse);
  {
    JxTestTlsServer good(certs + "/good.pem", certs + "/good.key", certs + "/good.log");
    JxTestTlsServer self_signed(certs + "/self.pem", certs + "/self.key", certs + "/self.log");
    const struct {
      const char* what;
      const JxTestTlsServer& server;
      int async;
      int state;
      bool described;
    } rows[] = {
        {"test CA", good, 0, 1, false},
        {"self-signed", self_signed, 0, -5, true},
        {"test CA, async", good, 1, 1, false},
        {"self-signed, async", self_signed, 1, -5, true},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.what);
      platform->m_nSSLState = 0;
      platform->m_strCertDescription.Empty();
      loads->LoadStringData(Jx_XString::FromUtf8(r.server.Url("127.0.0.1", "/a.txt").c_str()), 0, r.async, {}, {},
                            self, cb, 0, {});
      PumpUntilCalls(1);
      Calls();
      EXPECT_EQ(platform->m_nSSLState, r.state);
      // The root's thumbprint: twenty bytes, each in hexadecimal and a blank.
      const std::string description = platform->m_strCertDescription.ToUtf8();
      EXPECT_EQ(!description.empty() && description.back() == ' ', r.described) << description;
    }
  }
  JxPortSetConfirmBackEnd(nullptr);
  JxTestForgetCertificates(certs);
  platform->m_nSSLState = 0;
  platform->m_strCertDescription.Empty();
}

// The certificate decision of a start, over a TLS server of the test's own
// (the test's CA trusted through SSL_CERT_FILE): who is asked, what the
// server sees, what the start comes to and what it says. Each row is a new
// server, on a port of its own; the answers stored in one row hold in the
// next, as they would at the next start.
int g_certAsked = 0;
int g_certButton = JX_CONFIRM_NO;
int g_certBox = 0;
int AnswerCertificate(const Jx_ConfirmRequest& request, int& checked) {
  ++g_certAsked;
  EXPECT_EQ(request.checked, 1);  // the always-allow box comes checked
  checked = g_certBox;
  return g_certButton;
}

class TextLink : public Jx_LoadsBootstrapLink {
 public:
  using Jx_LoadsBootstrapLink::Jx_LoadsBootstrapLink;
  void ShowStartupText(Jx_PlatformGlobal*, const Jx_XString& text, int) override { shown = text.ToUtf8(); }
  std::string shown;
};

TEST_F(PlatformLoadsHttpTest, TheCertificateDecisionOfAStart) {
  v8::HandleScope scope(platform->GetIsolate());
  bool made = false;
  const std::string certs = JxTestTrustCertificates("certdecision", made);
  ASSERT_TRUE(made);
  const std::string site = certs + "/site";
  std::filesystem::create_directories(site);
  std::ofstream(site + "/boot.json") << R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],)"
                                        R"("vadl":[{"launch":"./app.vadl.js"}],"framework":["./fw.js"]}})";
  std::ofstream(site + "/fw.js") << "var fw = 1;";
  Jx_CacheManager answers;
  ASSERT_EQ(answers.Init(u"certs", Jx_XString::FromUtf8((dir + "/").c_str()), u"https://localhost/boot.json", 0), 0);
  platform->SetTrustStore(&answers);
  TextLink link(*loads);
  platform->SetBootstrapLink(&link);
  JxPortSetConfirmBackEnd(&AnswerCertificate);
  const struct {
    const char* what;
    const char* cert;
    int button, box;
    unsigned code;
    int asked;
    const char* requested;  // what reached the server
    const char* shown;      // the failure text ("" when the start goes on)
  } rows[] = {
      {"trusted", "good", JX_CONFIRM_NO, 0, 1000, 0, "/boot.json /fw.js ", ""},
      {"self-signed, No", "self", JX_CONFIRM_NO, 1, 1010, 1, "", "SSL VerifyCert failed. Click And Close"},
      {"self-signed, Yes: the start goes on, its modules unasked", "self", JX_CONFIRM_YES, 0, 1000, 1,
       "/boot.json /fw.js ", ""},
      {"self-signed, Yes with the box (nothing was stored before)", "self", JX_CONFIRM_YES, 1, 1000, 1,
       "/boot.json /fw.js ", ""},
      {"self-signed, the stored answer", "self", JX_CONFIRM_NO, 0, 1000, 0, "/boot.json /fw.js ", ""},
      {"another self-signed certificate asks again", "self2", JX_CONFIRM_NO, 0, 1010, 1, "",
       "SSL VerifyCert failed. Click And Close"},
      {"another host's certificate", "wronghost", JX_CONFIRM_YES, 1, 1010, 0, "",
       "SSL VerifyCert failed: the server's certificate is for other.invalid, not for localhost. Click And Close"},
      {"an expired certificate", "expired", JX_CONFIRM_YES, 1, 1010, 0, "",
       "SSL VerifyCert failed: the server's certificate expired on "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string log = certs + "/" + r.what + ".log";
    JxTestTlsServer server(certs + "/" + r.cert + ".pem", certs + "/" + r.cert + ".key", log, site);
    ASSERT_GT(server.port(), 0);
    platform->m_nSSLState = 0;
    platform->m_nStartResult = 1000;
    platform->m_nStartErrorFlag = 0;
    link.shown.clear();
    g_certAsked = 0;
    g_certButton = r.button;
    g_certBox = r.box;
    Jx_Bootstrap* bootstrap = platform->GetBootstrap();
    EXPECT_EQ(bootstrap->Download(Jx_XString::FromUtf8(server.Url("localhost", "/boot.json").c_str())), r.code);
    if (r.code == 1000) {
      loads->SetStartup(true);
      ASSERT_EQ(bootstrap->LoadModules(JX_BOOTSTRAP_FRAMEWORK), 1);
      bootstrap->WaitModules();
      const Jx_BootstrapModule& fw = bootstrap->GetModules().GetValueAt(bootstrap->GetModules().GetCount() - 1);
      EXPECT_EQ(fw.m_strText.ToUtf8(), "var fw = 1;");
      EXPECT_EQ(platform->CheckModuleCertificate(const_cast<Jx_BootstrapModule&>(fw)), 0);
      Jx_PortMsg msg;
      while (loads->GetPendingLoadCount() > 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
      loads->SetStartup(false);
    }
    EXPECT_EQ(g_certAsked, r.asked);
    std::ifstream in(log);
    std::string requested, line;
    while (std::getline(in, line)) requested += line.substr(0, line.find(' ')) + " ";
    EXPECT_EQ(requested, r.requested);
    EXPECT_EQ(link.shown.rfind(r.shown, 0), 0u) << link.shown;
    if (std::string(r.shown).find(": the server") != std::string::npos) {
      // The start-error log says it in the same words.
      std::ifstream errors(platform->m_strStartErrorLog.ToUtf8());
      const std::string errorLog(std::istreambuf_iterator<char>(errors), {});
      const size_t from = link.shown.find(": ") + 2;
      const std::string words = link.shown.substr(from, link.shown.find(". Click") - from);
      EXPECT_NE(errorLog.find(words), std::string::npos) << words;
    }
  }
  // A module on another server, whose certificate nobody vouches for: its
  // pass asks, and on "Yes" loads it again (the first load never reached
  // the server).
  {
    JxTestTlsServer other(certs + "/self2.pem", certs + "/self2.key", certs + "/other.log", site);
    const std::string main = certs + "/main";
    std::filesystem::create_directories(main);
    std::ofstream(main + "/boot.json") << R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],)"
                                          R"("vadl":[{"launch":"./app.vadl.js"}],"framework":[")" +
                                              other.Url("localhost", "/fw.js") + R"("]}})";
    JxTestTlsServer server(certs + "/good.pem", certs + "/good.key", certs + "/main.log", main);
    g_certAsked = 0;
    g_certButton = JX_CONFIRM_YES;
    g_certBox = 0;
    Jx_Bootstrap* bootstrap = platform->GetBootstrap();
    ASSERT_EQ(bootstrap->Download(Jx_XString::FromUtf8(server.Url("localhost", "/boot.json").c_str())), 1000u);
    loads->SetStartup(true);
    ASSERT_EQ(bootstrap->LoadModules(JX_BOOTSTRAP_FRAMEWORK), 1);
    bootstrap->WaitModules();
    Jx_BootstrapModule& fw = bootstrap->GetModules().GetValueAt(bootstrap->GetModules().GetCount() - 1);
    EXPECT_EQ(fw.m_nCertFlag, 1);
    EXPECT_EQ(g_certAsked, 0);
    EXPECT_EQ(platform->CheckModuleCertificate(fw), 0);
    EXPECT_EQ(g_certAsked, 1);
    ASSERT_TRUE(bootstrap->LoadAllowedModulesAgain(JX_BOOTSTRAP_FRAMEWORK));
    bootstrap->WaitModules();
    EXPECT_EQ(fw.m_strText.ToUtf8(), "var fw = 1;");
    EXPECT_EQ(platform->CheckModuleCertificate(fw), 0);
    EXPECT_EQ(g_certAsked, 1);
    Jx_PortMsg msg;
    while (loads->GetPendingLoadCount() > 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
    loads->SetStartup(false);
    std::ifstream in(certs + "/other.log");
    std::string line, requested;
    while (std::getline(in, line)) requested += line.substr(0, line.find(' ')) + " ";
    EXPECT_EQ(requested, "/fw.js ");
  }
  // One answer stored: for localhost, the port it was given at, and the
  // server's own certificate.
  Jx_XStrArray domains, sha1s;
  Jx_ArrayT<int> ports;
  answers.GetTrustPrivateCert(Jx_PlatformGlobal::GetTrustUserName(), domains, ports, sha1s);
  ASSERT_EQ(domains.GetSize(), 1);
  EXPECT_EQ(domains[0].ToUtf8(), "localhost");
  EXPECT_EQ(sha1s[0].ToUtf8(), JxTestThumbprint(certs + "/self.pem"));
  JxPortSetConfirmBackEnd(nullptr);
  JxTestForgetCertificates(certs);
  platform->SetBootstrapLink(nullptr);
  platform->SetTrustStore(nullptr);
  answers.Close();
  platform->m_nSSLState = 0;
  platform->m_nStartResult = 1000;
  platform->m_strCertProblem.Empty();
}

// A cold start over HTTP/2, with the keep-alive switch off as it is before
// a bootstrap says otherwise: the bootstrap and the modules it names, on
// their way at once from two workers, go over the bootstrap's connection.
TEST_F(PlatformLoadsHttpTest, AColdStartOverHttp2SharesOneConnection) {
  v8::HandleScope scope(platform->GetIsolate());
  bool made = false;
  const std::string certs = JxTestTrustCertificates("h2start", made);
  ASSERT_TRUE(made);
  const std::string site = certs + "/site";
  std::filesystem::create_directories(site);
  std::ofstream(site + "/boot.json") << R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],)"
                                        R"("vadl":[{"launch":"./app.vadl.js"}],"framework":["./fw.js"],)"
                                        R"("component":["./c1.js","./c2.js"]}})";
  for (const char* name : {"fw.js", "c1.js", "c2.js", "app.vadl.js"}) std::ofstream(site + "/" + name) << "// " << name;
  JxTestH2Server server(certs + "/good.pem", certs + "/good.key", site, certs + "/h2.log");
  ASSERT_TRUE(server.ready());
  Jx_LoadsBootstrapLink link(*loads);
  platform->SetBootstrapLink(&link);
  Jx_Bootstrap* bootstrap = platform->GetBootstrap();
  ASSERT_EQ(platform->m_nKeepAlive, 0);
  ASSERT_EQ(bootstrap->Download(Jx_XString::FromUtf8(server.Url("/boot.json").c_str())), 1000u);
  loads->SetStartup(true);
  bootstrap->RequestModules();
  for (int kind : {JX_BOOTSTRAP_FRAMEWORK, JX_BOOTSTRAP_COMPONENT, JX_BOOTSTRAP_APPLICATION}) {
    ASSERT_EQ(bootstrap->LoadModules(kind), 1);
    bootstrap->WaitModules();
  }
  std::vector<std::string> texts;
  for (int i = 0; i < bootstrap->GetModules().GetCount(); ++i)
    texts.push_back(bootstrap->GetModules().GetValueAt(i).m_strText.ToUtf8());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"// app.vadl.js", "// c1.js", "// c2.js", "// fw.js"}));
  Jx_PortMsg msg;
  while (loads->GetPendingLoadCount() > 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  loads->SetStartup(false);
  std::vector<std::string> asked = server.Requests();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"/app.vadl.js", "/boot.json", "/c1.js", "/c2.js", "/fw.js"}));
  EXPECT_EQ(server.Connections(), 1);
  platform->SetBootstrapLink(nullptr);
  JxTestForgetCertificates(certs);
}

}  // namespace
