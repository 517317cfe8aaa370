#include <gtest/gtest.h>
#include <libplatform/libplatform.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_scriptutil.h"
#include "engine_fixture.h"
#include "host/jx_inspectoragent.h"

namespace {

using engine_fixture::Platform;
using engine_fixture::RunText;

// Keeps what the engine sends to the front end instead of sending it.
class RecordingAgent : public Jx_InspectorAgent {
 public:
  void SendToFrontend(int sessionId, const Jx_Buffer& bytes) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sent.push_back(std::to_string(sessionId) + " " +
                    std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength())));
    m_Changed.notify_all();
  }
  // Waits for a sent message containing `text`.
  std::string WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    std::string found;
    m_Changed.wait(lock, [&] {
      for (const std::string& s : m_Sent) {
        if (s.find(text) != std::string::npos) {
          found = s;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // The first sent message containing `text`, or empty.
  std::string Find(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::string& s : m_Sent)
      if (s.find(text) != std::string::npos) return s;
    return {};
  }
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Sent;
  }
  void Send(int session, const std::string& text) {
    OnFrontendMessage(session, Jx_Buffer(text.data(), static_cast<int>(text.size())));
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::string> m_Sent;
};

class InspectorAgentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Platform()->GetIsolate(), nullptr); }
  void Init(int breakOnStart, int listening) {
    Jx_PlatformGlobal* p = Platform();
    ASSERT_EQ(m_Agent.InitEngine(p->GetIsolate(), p->m_pScriptPlatform, nullptr, Jx_XString(), -1, breakOnStart,
                                listening),
              0);
  }
  void TearDown() override {
    m_Agent.Stop();
    // The tasks and the interrupt that name the agent run before it goes.
    RunText(u"0");
    while (v8::platform::PumpMessageLoop(Platform()->m_pScriptPlatform, Platform()->GetIsolate())) {
    }
  }
  RecordingAgent m_Agent;
};

TEST_F(InspectorAgentTest, KindsOfCallAndSessions) {
  Init(0, 0);
  m_Agent.OnSessionStarted(7);
  for (int id = 1; id <= 3; ++id)
    m_Agent.Send(7, "{\"id\":" + std::to_string(id) + ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" +
                       std::to_string(id) + "+40\"}}");
  m_Agent.Dispatch(JX_INSPCALL_TASK);  // the connect only
  EXPECT_TRUE(m_Agent.GetClient()->HasSession());
  EXPECT_TRUE(m_Agent.Sent().empty());
  m_Agent.Dispatch(JX_INSPCALL_INTERRUPT);  // one message
  ASSERT_EQ(m_Agent.Sent().size(), 1u);
  EXPECT_NE(m_Agent.Sent()[0].find("7 {\"id\":1,\"result\":{\"result\":{\"type\":\"number\",\"value\":41"),
            std::string::npos);
  m_Agent.Dispatch(JX_INSPCALL_PAUSE_LOOP);  // all the rest
  EXPECT_EQ(m_Agent.Sent().size(), 3u);

  // A new connect replaces the session; answers carry the new id whatever
  // session the message named.
  m_Agent.OnSessionStarted(8);
  m_Agent.Send(7, "{\"id\":4,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'x'\"}}");
  m_Agent.Dispatch(JX_INSPCALL_STOP);
  EXPECT_EQ(m_Agent.Sent().back().rfind("8 {\"id\":4,", 0), 0u) << m_Agent.Sent().back();

  // After a disconnect messages reach no session.
  m_Agent.OnSessionEnded(8);
  m_Agent.Send(8, "{\"id\":5,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"1\"}}");
  m_Agent.Dispatch(JX_INSPCALL_STOP);
  EXPECT_FALSE(m_Agent.GetClient()->HasSession());
  EXPECT_EQ(m_Agent.Sent().size(), 4u);
}

// With break-on-start the load waits for the front end's run request, and
// the first Debugger.enable makes the engine pause at the next statement;
// the pause loop runs the front end's messages until it resumes.
TEST_F(InspectorAgentTest, BreakOnStartWaitsAndPauses) {
  Init(1, 1);
  std::thread frontend([&] {
    m_Agent.OnSessionStarted(3);
    m_Agent.Send(3, "{\"id\":1,\"method\":\"Debugger.enable\"}");
    m_Agent.Send(3, "{\"id\":2,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
    m_Agent.WaitFor("\"method\":\"Debugger.paused\"");
    m_Agent.Send(3, "{\"id\":3,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"6*7\"}}");
    m_Agent.WaitFor("\"id\":3,");
    m_Agent.Send(3, "{\"id\":4,\"method\":\"Debugger.resume\"}");
  });
  EXPECT_EQ(m_Agent.WaitForDebugger(), 0);
  EXPECT_EQ(m_Agent.WaitForDebugger(), -1);  // once only
  std::string value;
  EXPECT_EQ(RunText(u"var held = 1;\nheld + 1", &value), JX_SCRIPT_OK);  // pauses, then resumes
  frontend.join();
  EXPECT_EQ(value, "2");
  EXPECT_NE(m_Agent.WaitFor("\"id\":3,").find("\"value\":42"), std::string::npos);
  EXPECT_NE(m_Agent.WaitFor("Debugger.paused").find("Break on start"), std::string::npos);
  EXPECT_FALSE(m_Agent.GetClient()->IsPaused());
}

// The promise callbacks a message queued run once it is dispatched, by a
// task or an interrupt alike: an awaited chain answers with no further
// message, and a callback an evaluation queued has run.
TEST_F(InspectorAgentTest, PromisesQueuedByAMessageSettleAfterIt) {
  Init(0, 0);
  m_Agent.OnSessionStarted(2);
  m_Agent.Send(2, "{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":"
                 "\"Promise.resolve(5).then(v => v + 1)\",\"awaitPromise\":true}}");
  m_Agent.Send(2, "{\"id\":2,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":"
                 "\"globalThis.queuedRan = 0; Promise.resolve(7).then(v => { globalThis.queuedRan = v; })\"}}");
  m_Agent.Dispatch(JX_INSPCALL_TASK);       // the connect
  m_Agent.Dispatch(JX_INSPCALL_TASK);       // the awaited evaluation
  m_Agent.Dispatch(JX_INSPCALL_INTERRUPT);  // the evaluation that queues
  EXPECT_NE(m_Agent.Find("\"id\":1,").find("\"value\":6"), std::string::npos) << m_Agent.Find("\"id\":1,");
  std::string ran;
  EXPECT_EQ(RunText(u"globalThis.queuedRan", &ran), JX_SCRIPT_OK);
  EXPECT_EQ(ran, "7");
}

// A session that ends while an evaluation awaits a promise that never
// settles: the end answers the evaluation through the ended session's
// channel, and the next session is served.
TEST_F(InspectorAgentTest, ASessionEndedDuringAnAwaitLeavesTheNextServed) {
  Init(0, 0);
  m_Agent.OnSessionStarted(4);
  m_Agent.Send(4, "{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":"
                 "\"new Promise(function () {})\",\"awaitPromise\":true}}");
  m_Agent.Dispatch(JX_INSPCALL_PAUSE_LOOP);
  EXPECT_TRUE(m_Agent.Sent().empty());
  m_Agent.OnSessionEnded(4);
  m_Agent.Dispatch(JX_INSPCALL_PAUSE_LOOP);
  EXPECT_FALSE(m_Agent.GetClient()->HasSession());
  EXPECT_EQ(m_Agent.Find("\"id\":1,").rfind("4 ", 0), 0u) << m_Agent.Find("\"id\":1,");
  m_Agent.OnSessionStarted(5);
  m_Agent.Send(5, "{\"id\":2,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"6*7\"}}");
  m_Agent.Dispatch(JX_INSPCALL_PAUSE_LOOP);
  const std::string next = m_Agent.Find("\"id\":2,");
  EXPECT_EQ(next.rfind("5 ", 0), 0u) << next;
  EXPECT_NE(next.find("\"value\":42"), std::string::npos) << next;
}

TEST_F(InspectorAgentTest, UncaughtExceptionIsReported) {
  Init(0, 0);
  m_Agent.OnSessionStarted(1);
  m_Agent.Send(1, "{\"id\":1,\"method\":\"Runtime.enable\"}");
  m_Agent.Dispatch(JX_INSPCALL_STOP);
  v8::Isolate* isolate = Platform()->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::TryCatch tryCatch(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Script> script =
      v8::Script::Compile(context, v8::String::NewFromUtf8Literal(isolate, "throw new Error('boom')")).ToLocalChecked();
  EXPECT_TRUE(script->Run(context).IsEmpty());
  m_Agent.OnUncaughtException(tryCatch.Message(), tryCatch.Exception());
  const std::string sent = m_Agent.WaitFor("Runtime.exceptionThrown");
  EXPECT_NE(sent.find("boom"), std::string::npos);
}

TEST(StripTraceFrames, RemovesTheTraceFunctionsOnTop) {
  const std::string app = "{\"functionName\":\"appFunction\",\"lineNumber\":4}";
  const std::string trace = "{\"functionName\":\"drovana._trace\",\"lineNumber\":10,\"columnNumber\":1}";
  const std::string write = "{\"functionName\":\"drovana._writeTraceLog\",\"lineNumber\":20,\"columnNumber\":1}";
  auto console = [](const std::string& frames) {
    return "{\"method\":\"Runtime.consoleAPICalled\",\"params\":{\"stackTrace\":{\"callFrames\":[" + frames + "]}}}";
  };
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"trace chain", console(write + "," + trace + "," + app), console(app)},
      {"one frame", console(write), console(write)},
      {"application frames only", console(app + "," + app), console(app + "," + app)},
      {"not at the start", "{\"id\":1,\"x\":0,\"method\":\"Runtime.consoleAPICalled\"," + console(write + "," + trace + "," + app).substr(37),
       "{\"id\":1,\"x\":0,\"method\":\"Runtime.consoleAPICalled\"," + console(write + "," + trace + "," + app).substr(37)},
      {"a response", "{\"id\":2,\"result\":{\"callFrames\":[" + write + "," + trace + "]}}",
       "{\"id\":2,\"result\":{\"callFrames\":[" + write + "," + trace + "]}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_Buffer message(c.in.data(), static_cast<int>(c.in.size()));
    StripTraceFrames(message);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.GetData()), static_cast<size_t>(message.GetLength())),
              c.out);
  }
}

}  // namespace
