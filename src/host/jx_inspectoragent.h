// The inspector side of the DevTools bridge: joins the DevTools server's
// sessions to the engine's inspector on the UI thread.
//
// Threads: everything that touches the engine (Init, Stop, the dispatch,
// the pause loop, the channel, the exception report) runs on the UI thread.
// The server's threads call OnSessionStarted, OnFrontendMessage and
// OnSessionEnded, which only queue a message and wake the UI thread: with
// the wake event while a pause loop runs, otherwise with an engine task
// and message 2560 to the platform window.
#ifndef JX_INSPECTORAGENT_H
#define JX_INSPECTORAGENT_H

#include <v8-inspector.h>
#include <v8.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "host/jx_devtoolsserver.h"

class Jx_PlatformGlobal;
class Jx_InspectorAgent;
class Jx_InspectorClient;

// Kinds of queued message and kinds of dispatch call.
enum : int {
  JX_INSPMSG_CONNECT = 0,
  JX_INSPMSG_PROTOCOL = 1,
  JX_INSPMSG_DISCONNECT = 2,
};
enum : int {
  JX_INSPCALL_PAUSE_LOOP = 0,
  JX_INSPCALL_INTERRUPT = 1,
  JX_INSPCALL_TASK = 2,
  JX_INSPCALL_STOP = 3,
};

class Jx_InspectorMessage : public Jx_Object {
 public:
  Jx_InspectorMessage(int sessionId, int kind, const Jx_Buffer& payload)
      : m_nSessionId(sessionId), m_nKind(kind), m_Payload(payload) {}
  int m_nSessionId;
  int m_nKind;
  Jx_Buffer m_Payload;
};

class Jx_InspectorChannel : public v8_inspector::V8Inspector::Channel {
 public:
  Jx_InspectorChannel(int sessionId, Jx_InspectorAgent* agent) : m_nSessionId(sessionId), m_pAgent(agent) {}
  void sendResponse(int callId, std::unique_ptr<v8_inspector::StringBuffer> message) override;
  void sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) override;
  void flushProtocolNotifications() override {}

 private:
  void Forward(const v8_inspector::StringView& text);
  int m_nSessionId;
  Jx_InspectorAgent* m_pAgent;
};

class Jx_InspectorClient : public v8_inspector::V8InspectorClient {
 public:
  Jx_InspectorClient(v8::Isolate* isolate, v8::Platform* platform, Jx_PlatformGlobal* platformObject,
                     Jx_InspectorAgent* agent, int pauseOnEnable);
  ~Jx_InspectorClient() override;

  void runMessageLoopOnPause(int contextGroupId) override;
  void quitMessageLoopOnPause() override;
  void runIfWaitingForDebugger(int contextGroupId) override;
  v8::Local<v8::Context> ensureDefaultContextInGroup(int contextGroupId) override;
  double currentTimeMS() override;

  // Any thread.
  void QueueMessage(int sessionId, int kind, const Jx_Buffer& bytes);
  // UI thread. Holds the thread while the engine is paused or the load
  // waits for the front end, running only inspector messages and paints.
  void RunPauseLoop();
  void Disconnect();
  void ReportUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> exception);

  void SetWaiting(int waiting) { m_nWaiting = waiting; }
  bool IsPaused() const { return m_nPaused.load() != 0; }
  bool HasSession() const { return m_pSession != nullptr; }

 private:
  friend void DispatchInspectorMessages(Jx_InspectorClient* client, int kindOfCall);
  // Wakes the UI thread outside a pause loop: an engine task and message
  // 2560 to the platform window.
  void PostWake();

  v8::Isolate* m_pIsolate;
  v8::Platform* m_pPlatform;
  std::atomic<int> m_nDispatching{0};
  int m_nPauseOnEnable;
  std::atomic<int> m_nPaused{0};
  std::atomic<int> m_nWaiting{0};
  Jx_ThreadMutex m_Lock;  // guards the queue, the dispatching flag and the wake event
  Jx_EventHandle m_hWake JX_GUARDED_BY(m_Lock) = nullptr;  // exists only while a pause loop runs
  std::deque<Jx_ObjectPtrT<Jx_InspectorMessage>> m_Queue JX_GUARDED_BY(m_Lock);
  Jx_InspectorAgent* m_pAgent;
  std::unique_ptr<v8_inspector::V8Inspector> m_pInspector;
  std::unique_ptr<Jx_InspectorChannel> m_pChannel;
  std::unique_ptr<v8_inspector::V8InspectorSession> m_pSession;
  Jx_PlatformGlobal* m_pPlatformObject;
};

// Runs queued messages on the UI thread: all of them for a pause loop or a
// stop, one for an interrupt or a task. A nested call does nothing.
void DispatchInspectorMessages(Jx_InspectorClient* client, int kindOfCall);

// While the script is paused: takes one waiting input message without
// waiting. Keys, then mouse, then non-client mouse messages are dropped; a
// paint is dispatched, so the windows repaint but take no input.
void PassPausedInput();

// Removes the framework's trace functions from the top of a console
// message's stack, so that the front end shows the application's line.
void StripTraceFrames(Jx_Buffer& message);

class Jx_InspectorAgent : public Jx_InspectorServerDelegate {
 public:
  Jx_InspectorAgent() = default;
  ~Jx_InspectorAgent() override;

  // Binds the agent to the platform object's engine and creates the
  // client. 0, or -1 without a platform object.
  int Init(Jx_PlatformGlobal* platform, const Jx_XString& address, int port, int breakOnStart, int listening);
  // The same for an engine without a platform object (no platform window).
  int InitEngine(v8::Isolate* isolate, v8::Platform* platform, Jx_PlatformGlobal* platformObject,
                 const Jx_XString& address, int port, int breakOnStart, int listening);
  int StartServer();
  // Holds the load until the front end says run, once, when the server
  // listens with break-on-start. 0 after a wait, -1 when none was due.
  int WaitForDebugger();
  void Stop();
  void OnUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> exception);

  void SetListening(int listening) { m_nListening = listening; }
  void SetTarget(const Jx_XString& title, const Jx_XString& url) {
    m_strTitle = title;
    m_strUrl = url;
  }
  Jx_InspectorClient* GetClient() const { return m_pClient.get(); }
  Jx_DevToolsServer& GetServer() { return m_Server; }
  // Runs the client's queue for a task or an interrupt.
  void Dispatch(int kindOfCall);

  const char16_t* GetTitle() override;
  const char16_t* GetUrl() override;
  void OnSessionStarted(int sessionId) override;
  void OnSessionEnded(int sessionId) override;
  void SendToFrontend(int sessionId, const Jx_Buffer& bytes) override;
  void OnFrontendMessage(int sessionId, const Jx_Buffer& bytes) override;

 private:
  v8::Isolate* m_pIsolate = nullptr;
  v8::Platform* m_pPlatform = nullptr;
  int m_nListening = 0;
  int m_nBreakOnStart = 0;
  Jx_XString m_strAddress;
  int m_nPort = -1;
  Jx_XString m_strTitle;
  Jx_XString m_strUrl;
  std::unique_ptr<Jx_InspectorClient> m_pClient;
  Jx_DevToolsServer m_Server;
};

#endif  // JX_INSPECTORAGENT_H
