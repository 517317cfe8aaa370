#include "host/jx_inspectoragent.h"

#include <libplatform/libplatform.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_wndmsgparam.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_inspectortext.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_window.h"

namespace {

v8_inspector::StringView View8(const char* text) {
  return v8_inspector::StringView(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// Runs the queue for a posted engine task. It reaches the client through
// the agent, which outlives the engine, so a task that runs after the
// client was deleted finds none.
class Jx_InspectorTask : public v8::Task {
 public:
  explicit Jx_InspectorTask(Jx_InspectorAgent* agent) : m_pAgent(agent) {}
  void Run() override { m_pAgent->Dispatch(JX_INSPCALL_TASK); }

 private:
  Jx_InspectorAgent* m_pAgent;
};

void OnInterrupt(v8::Isolate*, void* data) { static_cast<Jx_InspectorAgent*>(data)->Dispatch(JX_INSPCALL_INTERRUPT); }

}  // namespace

void PassPausedInput() {
  static const uint32_t dropped[][2] = {
      {0x0100, 0x0109},  // keyboard, up to the Unicode character
      {0x0200, 0x020D},  // mouse, up to the extra button's double click
      {0x00A0, 0x00A9},  // non-client mouse
  };
  Jx_PortMsg msg;
  for (const auto& range : dropped) {
    if (JxPortPeekMessage(&msg, nullptr, range[0], range[1], JX_PM_REMOVE)) return;
  }
  if (JxPortPeekMessage(&msg, nullptr, JX_WM_PAINT, JX_WM_PAINT, JX_PM_REMOVE)) {
    JxPortTranslateMessage(&msg);
    JxPortDispatchMessage(&msg);
  }
}

namespace {

size_t Find(const std::string& text, const char* what, size_t from) {
  return from > text.size() ? std::string::npos : text.find(what, from);
}

// Removes the frame object that starts at the first "{" at or after
// `from` and ends at the first "}" at or after `end`, with a "," behind
// it. False when the frame cannot be told.
bool RemoveFrame(std::string& text, size_t from, size_t end) {
  const size_t open = Find(text, "{", from);
  const size_t close = Find(text, "}", end);
  if (open == std::string::npos || close == std::string::npos || close + 1 >= text.size() || open > close) return false;
  const size_t stop = text[close + 1] == ',' ? close + 2 : close + 1;
  text.erase(open, stop - open);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- trace frames

void StripTraceFrames(Jx_Buffer& message) {
  if (message.GetLength() <= 0) return;
  std::string text(reinterpret_cast<const char*>(message.GetData()), static_cast<size_t>(message.GetLength()));
  const size_t m = text.find("\"method\":\"Runtime.consoleAPICalled\"");
  if (m == std::string::npos || m > 9) return;
  const size_t s = Find(text, "\"stackTrace\"", m);
  const size_t c = Find(text, "\"callFrames\"", s);
  const size_t f1 = Find(text, "\"functionName\"", c);
  const size_t f2 = f1 == std::string::npos ? f1 : Find(text, "\"functionName\"", f1 + 14);
  if (s == std::string::npos || c == std::string::npos || f1 == std::string::npos || f2 == std::string::npos) return;
  bool removed = false;
  const size_t w = Find(text, "\"drovana._writeTraceLog\"", f1);
  if (w != std::string::npos) {
    if (w < f1 + 20) removed = RemoveFrame(text, c, w + 30);
    // The next frame is looked for in the message as it now stands.
    const size_t t = Find(text, "\"drovana._trace\"", w);
    if (t != std::string::npos && t < w + 20) removed = RemoveFrame(text, c, t + 30) || removed;
  }
  if (removed) message.SetData(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------- channel

void Jx_InspectorChannel::sendResponse(int, std::unique_ptr<v8_inspector::StringBuffer> message) {
  Forward(message->string());
}

void Jx_InspectorChannel::sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) {
  Forward(message->string());
}

void Jx_InspectorChannel::Forward(const v8_inspector::StringView& text) {
  if (!m_pAgent) return;
  Jx_Buffer bytes;
  JxInspectorBytes(text, bytes);
  m_pAgent->SendToFrontend(m_nSessionId, bytes);
}

// ---------------------------------------------------------------- client

Jx_InspectorClient::Jx_InspectorClient(v8::Isolate* isolate, v8::Platform* platform, Jx_PlatformGlobal* platformObject,
                                       Jx_InspectorAgent* agent, int pauseOnEnable)
    : m_pIsolate(isolate),
      m_pPlatform(platform),
      m_nPauseOnEnable(pauseOnEnable),
      m_pAgent(agent),
      m_pPlatformObject(platformObject) {
  m_pInspector = v8_inspector::V8Inspector::create(isolate, this);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!context.IsEmpty())
    m_pInspector->contextCreated(v8_inspector::V8ContextInfo(context, 1, JxInspectorView(u"Main Context")));
}

Jx_InspectorClient::~Jx_InspectorClient() {
  Disconnect();
  if (m_pInspector && m_pIsolate) {
    v8::HandleScope scope(m_pIsolate);
    v8::Local<v8::Context> context = m_pIsolate->GetCurrentContext();
    if (!context.IsEmpty()) m_pInspector->contextDestroyed(context);
  }
  m_pSession.reset();
  m_pChannel.reset();
  m_pInspector.reset();
  Jx_AutoLock hold(m_Lock);
  m_Queue.clear();
  if (m_hWake) JxCloseEvent(m_hWake);
  m_hWake = nullptr;
}

void Jx_InspectorClient::runMessageLoopOnPause(int) {
  m_nPaused = 1;
  RunPauseLoop();
}

void Jx_InspectorClient::quitMessageLoopOnPause() {
  Jx_AutoLock hold(m_Lock);
  m_nPaused = 0;
  if (m_hWake) JxSetEvent(m_hWake);
}

void Jx_InspectorClient::runIfWaitingForDebugger(int) {
  JxDebugMsg("%s", "chrome inspector 08 : runIfWaitingForDebugger...\r\n");
  Jx_AutoLock hold(m_Lock);
  m_nWaiting = 0;
  if (m_hWake) JxSetEvent(m_hWake);
}

v8::Local<v8::Context> Jx_InspectorClient::ensureDefaultContextInGroup(int) {
  return m_pIsolate ? m_pIsolate->GetCurrentContext() : v8::Local<v8::Context>();
}

double Jx_InspectorClient::currentTimeMS() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Jx_InspectorClient::QueueMessage(int sessionId, int kind, const Jx_Buffer& bytes) {
  {
    Jx_AutoLock hold(m_Lock);
    m_Queue.emplace_back(new Jx_InspectorMessage(sessionId, kind, bytes));
    // A running pause loop picks the message up. The event is made and
    // closed under this lock, so it is never set after its close.
    if (m_hWake) {
      JxSetEvent(m_hWake);
      return;
    }
  }
  PostWake();
}

void Jx_InspectorClient::PostWake() {
  if (m_pPlatform && m_pIsolate) {
    m_pPlatform->GetForegroundTaskRunner(m_pIsolate)->PostTask(std::make_unique<Jx_InspectorTask>(m_pAgent));
  }
  if (m_pPlatformObject) {
    if (Jx_StartupLink* link = m_pPlatformObject->GetStartupLink()) {
      Jx_WndMsgParam none;
      // The platform object handles the message; with no target the
      // platform window would take it and drop it.
      link->PostPlatformMessage(JX_PGMSG_PUMP_SCRIPT_TASKS, none, none, m_pPlatformObject);
    }
  }
}

void Jx_InspectorClient::RunPauseLoop() {
  Jx_EventHandle wake;  // closed by this loop alone
  {
    Jx_AutoLock hold(m_Lock);
    if (m_hWake) return;  // a loop runs further up the stack
    m_hWake = JxCreateEvent(false, !m_Queue.empty());
    if (!m_hWake) return;
    wake = m_hWake;
  }
  while (m_nPaused.load() || m_nWaiting.load()) {
    // Inspector messages wake the loop at once; input is looked at
    // between short waits so that the windows keep repainting.
    const uint32_t woke = JxWaitForEvent(wake, 10);
    if (!m_nPaused.load() && !m_nWaiting.load()) break;
    bool pending;
    {
      Jx_AutoLock hold(m_Lock);
      pending = !m_Queue.empty();
    }
    if (woke == JX_WAIT_OBJECT_0 || pending) {
      DispatchInspectorMessages(this, JX_INSPCALL_PAUSE_LOOP);
    } else {
      PassPausedInput();
    }
  }
  bool pending;
  {
    Jx_AutoLock hold(m_Lock);
    JxCloseEvent(m_hWake);
    m_hWake = nullptr;
    pending = !m_Queue.empty();
  }
  // Messages that came while the loop was ending go the usual way.
  if (pending) PostWake();
}

void Jx_InspectorClient::Disconnect() {
  quitMessageLoopOnPause();
  // The session's end answers what it still owes (an evaluation awaiting a
  // promise) through its channel, so the channel goes after it; those
  // answers name a session the server no longer holds and are dropped.
  m_pSession.reset();
  m_pChannel.reset();
}

void Jx_InspectorClient::ReportUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> exception) {
  if (!m_pInspector || !m_pIsolate || message.IsEmpty()) return;
  v8::HandleScope scope(m_pIsolate);
  v8::Local<v8::Context> context = m_pIsolate->GetCurrentContext();
  if (context.IsEmpty()) return;
  int scriptId = message->GetScriptOrigin().ScriptId();
  v8::Local<v8::StackTrace> stack = message->GetStackTrace();
  if (!stack.IsEmpty() && stack->GetFrameCount() > 0 && stack->GetFrame(m_pIsolate, 0)->GetScriptId() == scriptId)
    scriptId = 0;
  v8::String::Value detail(m_pIsolate, message->Get());
  v8::String::Value url(m_pIsolate, message->GetScriptResourceName());
  const int line = message->GetLineNumber(context).FromMaybe(0);
  const int column = message->GetStartColumn(context).FromMaybe(0);
  m_pInspector->exceptionThrown(
      context, View8("Uncaught"), exception,
      v8_inspector::StringView(reinterpret_cast<const uint16_t*>(*detail), static_cast<size_t>(detail.length())),
      v8_inspector::StringView(reinterpret_cast<const uint16_t*>(*url), static_cast<size_t>(url.length())),
      static_cast<unsigned>(line), static_cast<unsigned>(column), m_pInspector->createStackTrace(stack), scriptId);
}

void DispatchInspectorMessages(Jx_InspectorClient* client, int kindOfCall) {
  if (!client) return;
  // A pause loop runs inside the dispatch of the message that paused (a
  // breakpoint hit by an evaluation): it must dispatch the messages that
  // resume, so it alone enters a running dispatch.
  int outer;
  {
    Jx_AutoLock hold(client->m_Lock);
    outer = client->m_nDispatching.load();
    if (outer && kindOfCall != JX_INSPCALL_PAUSE_LOOP) return;
    client->m_nDispatching = 1;
  }
  v8::HandleScope scope(client->m_pIsolate);
  for (;;) {
    Jx_ObjectPtrT<Jx_InspectorMessage> message;
    {
      Jx_AutoLock hold(client->m_Lock);
      if (client->m_Queue.empty()) break;
      message = client->m_Queue.front();
      client->m_Queue.pop_front();
    }
    // Each message is an entry into script: the promise callbacks it queued
    // (those an awaited evaluation waits for among them) run when it ends,
    // unless the script is paused further up the stack. At the stop the
    // application is ending and its callbacks are left unrun.
    std::optional<Jx_ScriptUtil::ScriptEntry> entry;
    if (kindOfCall != JX_INSPCALL_STOP) entry.emplace(client->m_pIsolate);
    switch (message->m_nKind) {
      case JX_INSPMSG_CONNECT:
        if (client->m_pInspector) {
          client->m_pSession.reset();
          client->m_pChannel = std::make_unique<Jx_InspectorChannel>(message->m_nSessionId, client->m_pAgent);
          client->m_pSession = client->m_pInspector->connect(1, client->m_pChannel.get(), View8(""));
        }
        break;
      case JX_INSPMSG_PROTOCOL: {
        const Jx_Buffer& payload = message->m_Payload;
        if (client->m_pSession) {
          client->m_pSession->dispatchProtocolMessage(
              v8_inspector::StringView(payload.GetData(), static_cast<size_t>(payload.GetLength())));
        }
        const std::string_view text(reinterpret_cast<const char*>(payload.GetData()),
                                    static_cast<size_t>(payload.GetLength()));
        if (client->m_nPauseOnEnable && client->m_pSession && text.find("Debugger.enable") != std::string_view::npos) {
          client->m_nPauseOnEnable = 0;
          client->m_pSession->schedulePauseOnNextStatement(JxInspectorView(u"Break on start"), JxInspectorView(u"Break on start"));
        }
        break;
      }
      case JX_INSPMSG_DISCONNECT:
        if (client->m_pInspector) client->Disconnect();
        break;
      default:
        break;
    }
    if (kindOfCall == JX_INSPCALL_INTERRUPT || kindOfCall == JX_INSPCALL_TASK) break;
  }
  client->m_nDispatching = outer;
}

// ---------------------------------------------------------------- agent

Jx_InspectorAgent::~Jx_InspectorAgent() { Stop(); }

int Jx_InspectorAgent::Init(Jx_PlatformGlobal* platform, const Jx_XString& address, int port, int breakOnStart,
                            int listening) {
  if (!platform) return -1;
  return InitEngine(platform->GetIsolate(), platform->m_pScriptPlatform, platform, address, port, breakOnStart,
                    listening);
}

int Jx_InspectorAgent::InitEngine(v8::Isolate* isolate, v8::Platform* platform, Jx_PlatformGlobal* platformObject,
                                  const Jx_XString& address, int port, int breakOnStart, int listening) {
  m_pIsolate = isolate;
  m_pPlatform = platform;
  m_nPort = port;
  m_strAddress = address;
  m_nBreakOnStart = breakOnStart;
  m_nListening = listening;
  if (!isolate) return -1;
  {
    v8::HandleScope scope(isolate);
    m_pClient = std::make_unique<Jx_InspectorClient>(isolate, platform, platformObject, this, breakOnStart);
  }
  if (platform) platform->GetForegroundTaskRunner(isolate)->PostTask(std::make_unique<Jx_InspectorTask>(this));
  isolate->RequestInterrupt(OnInterrupt, this);
  if (platformObject) {
    m_strTitle = platformObject->m_strAppKey;
    m_strUrl = platformObject->m_strBootstrapUrl;
  }
  return 0;
}

int Jx_InspectorAgent::StartServer() {
  return m_Server.Start(this, m_nPort, m_strAddress.IsEmpty() ? nullptr : m_strAddress.GetData());
}

int Jx_InspectorAgent::WaitForDebugger() {
  if (!m_nListening || !m_nBreakOnStart || !m_pClient) return -1;
  m_nBreakOnStart = 0;
  m_pClient->SetWaiting(1);
  m_pClient->RunPauseLoop();
  return 0;
}

void Jx_InspectorAgent::Stop() {
  m_Server.Stop();
  if (!m_pClient) return;
  m_pClient->quitMessageLoopOnPause();
  DispatchInspectorMessages(m_pClient.get(), JX_INSPCALL_STOP);
  m_pClient.reset();
}

void Jx_InspectorAgent::Dispatch(int kindOfCall) { DispatchInspectorMessages(m_pClient.get(), kindOfCall); }

void Jx_InspectorAgent::OnUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> exception) {
  if (m_pClient) m_pClient->ReportUncaughtException(message, exception);
}

const char16_t* Jx_InspectorAgent::GetTitle() { return m_strTitle.IsEmpty() ? nullptr : m_strTitle.GetData(); }
const char16_t* Jx_InspectorAgent::GetUrl() { return m_strUrl.IsEmpty() ? nullptr : m_strUrl.GetData(); }

void Jx_InspectorAgent::OnSessionStarted(int sessionId) {
  if (m_pClient) m_pClient->QueueMessage(sessionId, JX_INSPMSG_CONNECT, Jx_Buffer());
}

void Jx_InspectorAgent::OnSessionEnded(int sessionId) {
  if (m_pClient) m_pClient->QueueMessage(sessionId, JX_INSPMSG_DISCONNECT, Jx_Buffer());
}

void Jx_InspectorAgent::OnFrontendMessage(int sessionId, const Jx_Buffer& bytes) {
  if (sessionId >= 0 && !bytes.IsEmpty() && m_pClient) m_pClient->QueueMessage(sessionId, JX_INSPMSG_PROTOCOL, bytes);
}

void Jx_InspectorAgent::SendToFrontend(int sessionId, const Jx_Buffer& bytes) {
  if (sessionId < 0 || bytes.IsEmpty()) return;
  Jx_Buffer message(bytes);
  StripTraceFrames(message);
  m_Server.SendToSession(sessionId, message);
}
