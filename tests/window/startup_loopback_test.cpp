// The start-up sequence in the launcher's order over a loopback HTTP server:
// the bootstrap, framework, component, environment and application modules
// come from 127.0.0.1 through the process's loads, worker queues and cache
// database, with the real window side (platform window, splash) on the
// headless back end. Every run is a whole create-start-destroy cycle of the
// platform object, so one process starts and ends the engine, the queues
// and the cache database several times; the failures leave their text held
// on the splash, which a release then dismisses, ending the loop.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <v8.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basic/jx_compress.h"
#include "common/test_home.h"
#include "host/jx_bootstrap.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_platformloads.h"
#include "port/http_test_server.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "text/jx_sktextutil.h"
#include "text/jx_vgfontface.h"
#include "window/jx_splashwindow.h"
#include "window/jx_startupwindows.h"
#include "window/jx_window.h"

namespace {

const char* const kFailedText = "Failed to load the application. Click the window to exit.";

const char* const kFramework =
    "drovana._initEnvironment = function(screen) { drovana.seen = screen.id + '|' + screen.vadl; };"
    "drovana._loadADL = function() { drovana.loaded = arguments.length; };";

// What the launcher installs to stop the workers and then the process-wide
// managers after the last platform object; here every queue is waited for
// to its end, so that no worker outlives the run.
void StopProcessWorkers() {
  Jx_PreRenderManager::GetManager()->Stop();
  JxPortRefuseSends(true);
  GetCommJobManager()->Stop(-1);
  GetLoadJobManager()->Stop(-1);
  GetPushJobManager()->Stop(-1);
  JxPortRefuseSends(false);
}
void StopProcessManagers() { Jx_CacheManager::ShutdownEngine(); }

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Whether a library from `folder` is mapped into the process.
bool Mapped(const std::string& folder) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(folder) != std::string::npos) return true;
  return false;
}

std::string Path(const std::string& request) {
  const size_t from = request.find(' ') + 1;
  return request.substr(from, request.find(' ', from) - from);
}

class StartupSequence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Home() = JxTestUseTempHome("startup_sequence_", JxTestXdg::kAtHome);
    Jx_PlatformGlobal::SetStopWorkersProc(StopProcessWorkers);
    Jx_PlatformGlobal::SetStopManagersProc(StopProcessManagers);
  }
  void SetUp() override {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    JxPortGetExecutableFolder(m_Plugins);
    m_Plugins.Append(u"startup_test_plugins");
    Serve("/boot.json", R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./app.vadl.js"}],)"
                        R"("framework":["./fw.js"],"component":["./comp.js"],"environment":["./env.js"]}})");
    Serve("/fw.js", kFramework);
    Serve("/comp.js", "globalThis.compRan = 1;");
    Serve("/env.js", "globalThis.envRan = 1;");
    Serve("/app.vadl.js", "1;");
  }
  void TearDown() override {
    if (m_Pg) End();
  }
  static std::string& Home() {
    static std::string home;
    return home;
  }
  static std::string StartErrorLog() {
    std::ifstream in(Home() + "/Kwendorf/Drovana N/21/drovana_startError.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Files[path] = body;
  }
  void Remove(const std::string& path) {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Files.erase(path);
  }
  JxTestReply Reply(const std::string& request) {
    std::lock_guard<std::mutex> g(m_Lock);
    if (Path(request).rfind("/stall", 0) == 0) return {"", true};
    // Headers, then a byte every 100 ms: never silent, never done.
    if (Path(request).rfind("/trickle", 0) == 0) return {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", false, 100};
    const auto found = m_Files.find(Path(request));
    if (found == m_Files.end()) return {JxTestAnswer("404 Not Found", "", "no such file")};
    return {JxTestAnswer("200 OK", "ETag: \"e1\"\r\nContent-Type: text/plain\r\n", found->second)};
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const std::string& r : m_Server.Requests()) paths.push_back(Path(r));
    return paths;
  }

  // The launcher's InitBootstrap: the platform object with its loads and
  // window side, the script context, the splash, the managers and the
  // download of the bootstrap (the server's /boot.json unless named), whose
  // result it returns.
  unsigned Start(const std::string& bootstrap = std::string()) {
    const std::string address = bootstrap.empty() ? m_Server.Url("/boot.json") : bootstrap;
    Jx_ParsedCmd cmd;
    cmd.ParseCommandLineWithOption(Jx_XString::FromUtf8("-k \"seqapp\" -s \"" + address + "\""));
    m_Pg = new Jx_PlatformGlobal;
    Jx_Object::AddRef(m_Pg);
    m_Pg->Init(&cmd);
    m_Pg->m_strCmdBootstrapUrl = cmd.m_strBootstrapUrl;
    Jx_PreRenderManager::GetManager()->Init();
    Jx_PreRenderManager::GetManager()->Start();
    Jx_PlatformLoads::InstallOn(*m_Pg);
    m_Windows = Jx_StartupWindows::InstallOn(*m_Pg);
    m_Pg->OpenCache();
    m_OpenedSession = m_Pg->GetCacheManager() ? m_Pg->GetCacheManager()->GetBaseSession() : -1;
    EXPECT_EQ(m_Pg->CreatePlatformWindow(), 0);
    EXPECT_EQ(m_Pg->InitializeScriptContext(0), 0);
    m_Pg->CreateSplashWindow();
    m_Pg->SetLoadMessage(Jx_XString(u"Load the application (bootstrapping)"));
    EXPECT_EQ(m_Pg->StartManagers(), 0);
    return m_Pg->GetBootstrap()->Download(cmd.m_strBootstrapUrl);
  }
  // The launcher's end of a run, in its order.
  void End() {
    delete m_Windows;
    m_Windows = nullptr;
    Jx_Object::Release(m_Pg);
    m_Pg = nullptr;
    Jx_PreRenderManager::GetManager()->Stop();
    Jx_VGFontFace::FreeFontManager();
    Jx_SkTextUtil::FreeRunManager();
    // Nothing of the run is left: no engine, window, plug-in library or
    // thread beyond those of the first run's end (the engine's platform
    // stays for the process).
    EXPECT_FALSE(v8::Isolate::GetCurrent());
    EXPECT_EQ(Jx_Window::WindowHandleMap().GetCount(), 0);
    EXPECT_FALSE(Mapped(m_Plugins.ToUtf8()));
    static const int threadsAfterFirstRun = ThreadCount();
    EXPECT_EQ(ThreadCount(), threadsAfterFirstRun);
  }

  Jx_SplashWindow* Splash() { return m_Windows ? m_Windows->GetSplashWindow() : nullptr; }
  std::string SplashText() { return Splash() ? Splash()->GetLoadMessage().ToUtf8() : "<no splash>"; }
  std::string Script(const char16_t* text) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> result;
    if (m_Pg->RunScript(u"t.js", text, result) != 0 || result.IsEmpty()) return "<failed>";
    return *v8::String::Utf8Value(isolate, result);
  }
  // Runs the UI thread's loop until the splash is held (the failure of a
  // load reaches it as a load message).
  void RunUntilHeld() {
    Jx_PortMsg msg;
    while (Splash() && !Splash()->m_bHold && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  }
  // A held splash is dismissed by a release; the loop then ends.
  void DismissHeldSplash() {
    ASSERT_TRUE(Splash() && Splash()->m_bHold);
    Splash()->OnLButtonUp(0, 0);
    Jx_PortMsg msg;
    int got = 1;
    while ((got = JxPortGetMessage(&msg, nullptr, 0, 0)) > 0) JxPortDispatchMessage(&msg);
    EXPECT_EQ(got, 0);
  }

  std::mutex m_Lock;
  std::map<std::string, std::string> m_Files;
  JxTestHttpServer m_Server{[this](const std::string& request) { return Reply(request); }};
  Jx_XString m_Plugins;
  Jx_PlatformGlobal* m_Pg = nullptr;
  int m_OpenedSession = -1;  // the cache session the early open counted
  Jx_StartupWindows* m_Windows = nullptr;
};

TEST_F(StartupSequence, ModulesComeThroughTheCacheAndTheFrameworkLoadsTheApplication) {
  ASSERT_EQ(Start(), 1000u);
  EXPECT_EQ(SplashText(), "Load the application (bootstrapping)");
  ASSERT_EQ(m_Pg->PrepareExecutionEnvironment(m_Plugins), 0);
  // The bootstrap first, then one request for each module: they go out
  // together, so they may reach the server in any order.
  std::vector<std::string> paths = Paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), "/boot.json");
  std::sort(paths.begin() + 1, paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/boot.json", "/app.vadl.js", "/comp.js", "/env.js", "/fw.js"}));
  EXPECT_EQ(SplashText(), "Load the application (executing the framework)");
  EXPECT_EQ(Script(u"'' + globalThis.compRan + globalThis.envRan + typeof drovana._loadADL"), "11function");

  // The modules went through the cache database.
  Jx_CacheManager* cache = m_Pg->GetCacheManager();
  ASSERT_NE(cache, nullptr);
  ASSERT_TRUE(cache->IsOpen());
  // Opened once: early, beside the toolkit's start, and not again with
  // the managers (each open counts a session).
  EXPECT_EQ(cache->GetBaseSession(), m_OpenedSession);
  for (const char* name : {"/fw.js", "/comp.js", "/env.js"}) {
    Jx_Buffer stored;
    ASSERT_EQ(cache->GetCacheData(Jx_XString::FromUtf8(m_Server.Url(name)), stored), 0) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.GetData()), stored.GetLength()), m_Files[name]) << name;
  }

  EXPECT_EQ(m_Pg->LoadGlobalValueFile(), 0);
  const Jx_XString vadl = m_Pg->GetBootstrap()->GetVADL();
  EXPECT_EQ(vadl.ToUtf8(), m_Server.Url("/app.vadl.js"));
  ASSERT_EQ(m_Pg->LoadApplication(u"seqapp", vadl, u"", 0), 0);
  EXPECT_EQ(Script(u"drovana.seen + ' ' + drovana.loaded"), "D|" + vadl.ToUtf8() + " 0");
  EXPECT_EQ(Splash()->m_bHold, 0);

  // The application's first window is up: the splash goes through the
  // platform window.
  m_Pg->CloseSplashWindow();
  Jx_PortMsg msg;
  while (Splash() && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
  EXPECT_EQ(Splash(), nullptr);
}

// Each row a whole run: what the server lacks, and what the run ends with.
TEST_F(StartupSequence, AMissingFileHoldsItsFailureOnTheSplash) {
  const struct {
    const char* missing;
    unsigned download;
    int startResult;  // after the module passes
    const char* text;
  } rows[] = {
      {"/boot.json", 1003u, 1003, "Cannot find the bootstrap files. Click the window to exit"},
      {"/fw.js", 1000u, 1007, kFailedText},
      {"/comp.js", 1000u, 1008, kFailedText},
      // The application definition is the form pass's: no code of its own.
      {"/app.vadl.js", 1000u, 1000, kFailedText},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.missing);
    SetUp();
    Remove(r.missing);
    EXPECT_EQ(Start(), r.download);
    if (r.download == 1000u) {
      EXPECT_EQ(m_Pg->PrepareExecutionEnvironment(m_Plugins), -1);
    }
    EXPECT_EQ(m_Pg->m_nStartResult, r.startResult);
    // The failed load's own report reaches the splash as well; it holds
    // the same text.
    RunUntilHeld();
    EXPECT_EQ(SplashText(), r.text);
    DismissHeldSplash();
    End();
  }
}

// A load of the start-up (here one the framework makes before the
// application's first window) that fails holds the failure on the splash;
// once start-up is over a failed load shows nothing there.
TEST_F(StartupSequence, AFailedStartupLoadHoldsTheSplash) {
  ASSERT_EQ(Start(), 1000u);
  auto* loads = dynamic_cast<Jx_PlatformLoads*>(m_Pg->GetLoadLink());
  ASSERT_NE(loads, nullptr);
  {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    ASSERT_NE(loads->LoadStringData(Jx_XString::FromUtf8(m_Server.Url("/gone.txt")), 0, 1, {}, {}, {}, {}, 0, {}), 0);
  }
  RunUntilHeld();
  EXPECT_EQ(SplashText(), kFailedText);
  EXPECT_EQ(m_Pg->m_nStartErrorFlag, 1);
  DismissHeldSplash();
  End();

  ASSERT_EQ(Start(), 1000u);
  ASSERT_EQ(m_Pg->PrepareExecutionEnvironment(m_Plugins), 0);
  loads = dynamic_cast<Jx_PlatformLoads*>(m_Pg->GetLoadLink());
  {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    loads->LoadStringData(Jx_XString::FromUtf8(m_Server.Url("/gone.txt")), 0, 0, {}, {}, {}, {}, 0, {});
  }
  Jx_PortMsg msg;
  while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
  EXPECT_EQ(Splash()->m_bHold, 0);
  EXPECT_EQ(SplashText(), "Load the application (executing the framework)");
}

// The run ends (the main window closed) while loads are still on their way:
// the workers that carry them are stopped before the loads, the cache and
// the windows they would call into go.
TEST_F(StartupSequence, EndingWhileLoadsAreOnTheirWayLeavesNothingBehind) {
  ASSERT_EQ(Start(), 1000u);
  ASSERT_EQ(m_Pg->PrepareExecutionEnvironment(m_Plugins), 0);
  auto* loads = dynamic_cast<Jx_PlatformLoads*>(m_Pg->GetLoadLink());
  ASSERT_NE(loads, nullptr);
  {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    for (const char* name : {"/stall", "/stall?2", "/fw.js"})
      ASSERT_NE(loads->LoadStringData(Jx_XString::FromUtf8(m_Server.Url(name)), 0, 1, {}, {}, {}, {}, 0, {}), 0);
  }
  End();
}

// A hostile or careless server, one way at a time: each run ends within its
// bounds with a failed start and its text on the splash.
TEST_F(StartupSequence, HostileBootstrapsEndTheStart) {
  const std::string localModule = Home() + "/local.js";
  std::ofstream(localModule) << "globalThis.localRan = 1;";
  std::string many;
  for (int i = 0; i <= 2000; ++i) many += std::string(i ? "," : "") + "\"./m" + std::to_string(i) + ".js\"";
  Jx_Buffer blanks, packed;
  blanks.GetBuffer(50 << 20);
  memset(blanks.GetBuffer(50 << 20), ' ', 50 << 20);
  ASSERT_GE(Jx_Compress::Encode(blanks, packed), 0);
  blanks = Jx_Buffer();
  const std::string screen = R"({"runtime":{"screen":[{"type":"desktop","id":"D","httptimeout":"1"}],)"
                             R"("vadl":[{"launch":"./app.vadl.js"}],)";
  const char* const kFormatText = "The bootstrap files do not match the format. Click the window to exit.";
  const struct {
    const char* what;
    std::string boot;
    unsigned download;
    int startResult;
    const char* text;
    const char* logged;  // in the start-error log
  } rows[] = {
      {"a module that never ends", screen + R"("framework":["./trickle/fw.js"]}})", 1000u, 1007, kFailedText, ""},
      {"a local module", screen + R"("framework":["file://)" + localModule + R"("]}})", 1000u, 1007, kFailedText,
       "refused: a bootstrap from a server loads no local module"},
      {"too many modules", screen + R"("framework":[)" + many + "]}}", 1004u, 1004, kFormatText, ""},
      {"50 MB of blanks, packed", std::string(reinterpret_cast<const char*>(packed.GetData()), packed.GetLength()),
       1004u, 1004, kFormatText, ""},
      {"5 MB of blanks", std::string(5 << 20, ' '), 1004u, 1004, kFormatText, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    Serve("/boot.json", r.boot);
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(Start(), r.download);
    if (r.download == 1000u) {
      EXPECT_EQ(m_Pg->PrepareExecutionEnvironment(m_Plugins), -1);
    }
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    // Refused before it cost: no copy of the document was made.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 40 * 1024);
    EXPECT_EQ(m_Pg->m_nStartResult, r.startResult);
    EXPECT_NE(StartErrorLog().find(r.logged), std::string::npos);
    RunUntilHeld();
    EXPECT_EQ(SplashText(), r.text);
    DismissHeldSplash();
    End();
  }
  for (const std::string& path : Paths()) EXPECT_EQ(path.find("/m1"), std::string::npos) << path;
}

// The load of the bootstrap stops at its size limit: a document one byte
// longer is refused as too large, not reported as missing, whether it is a
// file or a server's answer; one of exactly the limit is read.
TEST_F(StartupSequence, ABootstrapPastItsSizeLimitIsTooLarge) {
  const int limit = 4 << 20;  // the platform object's own limit
  const std::string good = R"({"runtime":{"screen":[{"type":"desktop","id":"D"}],"vadl":[{"launch":"./app.vadl.js"}]}})";
  const std::string atLimit = good + std::string(static_cast<size_t>(limit) - good.size(), ' ');
  const std::string file = Home() + "/boot.json";
  const struct {
    const char* what;
    bool fromFile;
    std::string body;
    unsigned download;
  } rows[] = {
      {"a file at the limit", true, atLimit, 1000u},
      {"a file one byte over", true, atLimit + " ", 1004u},
      {"a server's answer at the limit", false, atLimit, 1000u},
      {"a server's answer one byte over", false, atLimit + " ", 1004u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    if (r.fromFile) std::ofstream(file, std::ios::binary | std::ios::trunc) << r.body;
    Serve("/boot.json", r.body);
    EXPECT_EQ(Start(r.fromFile ? "file://" + file : std::string()), r.download);
    ASSERT_EQ(m_Pg->m_nMaxBootstrapBytes, limit);
    EXPECT_EQ(m_Pg->m_nStartResult, r.download == 1000u ? 1000 : 1004);
    if (r.download != 1000u) {
      RunUntilHeld();
      EXPECT_EQ(SplashText(), "The bootstrap files do not match the format. Click the window to exit.");
      DismissHeldSplash();
    }
    End();
  }
}

}  // namespace
