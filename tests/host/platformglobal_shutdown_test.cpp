// The end of a run: platform objects sharing the engine end in any order,
// the engine starts again after the last one ended, and the trace log gets
// its end line.
#include <gtest/gtest.h>
#include <v8.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "basic/jx_objectptr.h"
#include "basic/jx_scriptcontext.h"
#include "common/test_home.h"
#include "common/test_startuplink.h"
#include "host/jx_platformglobal.h"

namespace {

std::string g_home;

std::string RunIn(Jx_PlatformGlobal* pg, const char16_t* text) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> result;
  if (pg->RunScript(u"t.js", text, result) != 0 || result.IsEmpty()) return "<failed>";
  return *v8::String::Utf8Value(isolate, result);
}

int g_stops = 0;

class ShutdownTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("shutdown_test_", JxTestXdg::kAtHome);
    Jx_PlatformGlobal::SetStopManagersProc([] { ++g_stops; });
  }
};

TEST_F(ShutdownTest, ObjectsSharingTheEngineEndInCreationOrderAndTheEngineStartsAgain) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    g_stops = 0;
    Jx_ObjectPtrT<Jx_PlatformGlobal> first(new Jx_PlatformGlobal);
    ASSERT_EQ(first->InitializeScriptContext(0), 0);
    EXPECT_EQ(RunIn(first, u"var who = 'first'; who"), "first");
    Jx_ObjectPtrT<Jx_PlatformGlobal> second(new Jx_PlatformGlobal);
    ASSERT_EQ(second->InitializeScriptContext(0), 0);
    EXPECT_EQ(RunIn(second, u"typeof who"), "undefined");  // a context of its own
    // The first goes while the second's context is entered on top of it.
    first = nullptr;
    EXPECT_EQ(g_stops, 0);  // the managers stay for the second
    EXPECT_EQ(RunIn(second, u"1 + 2"), "3");
    second = nullptr;
    EXPECT_EQ(g_stops, 1);
    EXPECT_FALSE(v8::Isolate::GetCurrent());
  }
}

// The launcher makes the isolate and its global context on a worker thread
// while the toolkit starts; scripts then run on this thread, whose stack the
// engine must guard: deep recursion stops with a RangeError instead of
// overrunning the stack, and ordinary depth still runs. The context is the
// platform object's own (its global's prototype holds the object, "gc" is
// there). An isolate made ahead and never used goes with its platform
// object.
TEST_F(ShutdownTest, EngineMadeAheadOnAWorkerGuardsTheStackOfTheThreadThatRunsScripts) {
  {
    Jx_ObjectPtrT<Jx_PlatformGlobal> unused(new Jx_PlatformGlobal);
    unused->PrestartScriptEngine();
  }
  Jx_ObjectPtrT<Jx_PlatformGlobal> pg(new Jx_PlatformGlobal);
  pg->PrestartScriptEngine();
  ASSERT_EQ(pg->InitializeScriptContext(0), 0);
  {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> prototype = isolate->GetCurrentContext()->Global()->GetPrototype();
    ASSERT_TRUE(prototype->IsObject());
    EXPECT_EQ(prototype.As<v8::Object>()->InternalFieldCount(), 1);
  }
  EXPECT_EQ(RunIn(pg, u"typeof gc"), "function");
  EXPECT_EQ(RunIn(pg, u"function deep(n) { return n ? deep(n - 1) + 1 : 0; } deep(3000)"), "3000");
  EXPECT_EQ(RunIn(pg, u"function f() { return f() + 1; }"
                      u"try { f(); 'returned' } catch (e) { e instanceof RangeError ? 'RangeError' : String(e) }"),
            "RangeError");
  pg = nullptr;
  EXPECT_FALSE(v8::Isolate::GetCurrent());
}

// A start-up link with only a platform window, whose handle it reports.
class PlatformWindowLink : public JxTestStartupLink {
 public:
  explicit PlatformWindowLink(uint64_t handle) : m_Handle(handle) {}
  bool HasPlatformWindow() override { return m_Handle != 0; }
  uint64_t GetPlatformWindowHandle() override { return m_Handle; }

 private:
  uint64_t m_Handle;
};

TEST_F(ShutdownTest, TraceLogGetsItsEndLineNamingThePlatformWindow) {
  const struct {
    uint64_t handle;
    const char* ending;
  } kCases[] = {{0x1a2b0, " end drovana:1a2b0\r\n"}, {0, " end drovana:0\r\n"}};
  for (const auto& c : kCases) {
    const std::string path = g_home + "/trace.log";
    std::remove(path.c_str());
    PlatformWindowLink link(c.handle);
    {
      Jx_ObjectPtrT<Jx_PlatformGlobal> pg(new Jx_PlatformGlobal);
      pg->m_strTraceLogFile = Jx_XString::FromUtf8(path);
      pg->SetStartupLink(&link);
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = text.str();
    ASSERT_EQ(line.rfind("===", 0), 0u);
    ASSERT_GE(line.size(), strlen(c.ending));
    EXPECT_EQ(line.substr(line.size() - strlen(c.ending)), c.ending);
  }
}

}  // namespace
