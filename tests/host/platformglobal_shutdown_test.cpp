// The end of a run: platform objects sharing the engine end in any order,
// the engine starts again after the last one ended, and the trace log gets
// its end line.
#include <gtest/gtest.h>
#include <v8.h>

#include <fstream>
#include <sstream>
#include <string>

#include "basic/jx_objectptr.h"
#include "basic/jx_scriptcontext.h"
#include "common/test_home.h"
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

TEST_F(ShutdownTest, TraceLogGetsItsEndLine) {
  const std::string path = g_home + "/trace.log";
  {
    Jx_ObjectPtrT<Jx_PlatformGlobal> pg(new Jx_PlatformGlobal);
    pg->m_strTraceLogFile = Jx_XString::FromUtf8(path);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string line = text.str();
  ASSERT_EQ(line.rfind("===", 0), 0u);
  EXPECT_NE(line.find(" end drovana:"), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

}  // namespace
