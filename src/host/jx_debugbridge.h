// The IDE debugger bridge: one tool connection on a loopback port, carrying
// protocol messages in a length-prefixed framing (four bytes big-endian,
// top bit set, then the UTF-8 payload), run by an inspector client of its
// own. The load waits until the tool has connected and said run; the
// engine pauses at the first statement after each connect.
//
// Only the tool that started the run may attach. The runtime makes a key
// for each run (64 lower-case hexadecimal characters) and, once the port
// listens, writes it to a file only the user can read (jx_port_debugkey.h:
// "drovana-debug-<port>.key" in $XDG_RUNTIME_DIR). The tool's first frame
// must carry exactly that key as its payload; a connection whose first
// bytes are not such a frame (an HTTP request from a web page, another
// length, another key) is closed at once, before anything reaches the
// engine, and one whose frame is not whole within JX_DEBUG_KEY_WAIT_MS is
// closed then. Connections waiting for their key are read as their bytes
// come, beside further accepts: a silent one never keeps the tool out. The
// key gets no answer; the protocol messages follow it. One tool is served
// at a time; every attach, also a later one in the same run, is served as
// the first was.
//
// Threads: "dv-ins" accepts, reads and queues; it never touches the engine.
// Everything else (connect, dispatch, the waits, the pause loop and the
// sends inside the engine's callbacks) runs on the UI thread. Queued
// messages reach the UI thread through the wake event while a wait or a
// pause loop runs, otherwise through message 2560 to the platform window.
#ifndef JX_DEBUGBRIDGE_H
#define JX_DEBUGBRIDGE_H

#include <v8-inspector.h>
#include <v8.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_socket.h"
#include "basic/jx_thread.h"

class Jx_PlatformGlobal;

// Incoming messages larger than this close the connection; a message's
// buffer grows as its bytes arrive, never to the announced size first.
// At most JX_DEBUG_MAX_WAITING connections wait for their key at once
// (further ones wait in the listen queue).
enum : int {
  JX_DEBUG_MAX_MESSAGE = 64 * 1024 * 1024,
  JX_DEBUG_SEND_PIECE = 1460,
  JX_DEBUG_KEY_WAIT_MS = 5000,
  JX_DEBUG_MAX_WAITING = 16,
};

class Jx_DebugConnection {
 public:
  explicit Jx_DebugConnection(int id) : m_nId(id) {}
  // Reads what has come of the tool's first frame into `got` without
  // waiting: 1 once it is one whole frame whose payload is `key`, 0 while
  // more is to come, -1 when it cannot be (a wrong header or key, a closed
  // or failed connection). Reads no further than the frame's end.
  int ReadKey(const std::string& key, std::string& got);
  // One message: its length (0 for an empty one), -1 when the connection
  // failed, closed or announced too much.
  int Receive(Jx_Buffer& out);
  // The header, then the payload in pieces of at most 1,460 bytes. UI thread.
  int Send(const v8_inspector::StringView& text);

  int m_nId;
  Jx_Socket m_Socket;
  std::atomic<int> m_nConnected{0};
};

class Jx_DebugChannel : public v8_inspector::V8Inspector::Channel {
 public:
  explicit Jx_DebugChannel(std::shared_ptr<Jx_DebugConnection> connection) : m_pConnection(std::move(connection)) {}
  void sendResponse(int, std::unique_ptr<v8_inspector::StringBuffer> message) override {
    if (m_pConnection) m_pConnection->Send(message->string());
  }
  void sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) override {
    if (m_pConnection) m_pConnection->Send(message->string());
  }
  void flushProtocolNotifications() override {}

  std::shared_ptr<Jx_DebugConnection> m_pConnection;
  std::unique_ptr<v8_inspector::V8InspectorSession> m_pSession;
};

class Jx_DebugClient : public v8_inspector::V8InspectorClient {
 public:
  Jx_DebugClient(v8::Isolate* isolate, Jx_PlatformGlobal* platform, int port, int breakOnStart);
  ~Jx_DebugClient() override;

  void runMessageLoopOnPause(int contextGroupId) override;
  void quitMessageLoopOnPause() override;
  void runIfWaitingForDebugger(int contextGroupId) override;
  v8::Local<v8::Context> ensureDefaultContextInGroup(int contextGroupId) override;
  double currentTimeMS() override { return 0; }

  // Thread "dv-ins": a connection came, a message came, the connection ended.
  void QueueConnect(std::shared_ptr<Jx_DebugConnection> connection);
  void QueueMessage(const Jx_Buffer& payload);
  void QueueDisconnect();

  // UI thread: runs one queued item; false when the queue was empty.
  bool DispatchOne();
  // Holds the UI thread until the tool says run. 0, or -1 when a wait
  // runs already.
  int WaitForDebugger();
  void RunPauseLoop();
  void Disconnect();
  bool IsConnected() const { return m_nConnected.load() != 0; }

 private:
  struct Item {
    int kind;  // 0 connect, 1 message, 2 disconnect
    Jx_Buffer payload;
    std::shared_ptr<Jx_DebugConnection> connection;
  };
  void Queue(Item item);
  void Connect(const std::shared_ptr<Jx_DebugConnection>& connection);
  // Tells the inspector of the stored context, unless it knows it already.
  void AnnounceContext();
  // REQUIRES: UI thread. Makes the wake event (set when items wait).
  bool OpenWake();
  void CloseWake();

  std::atomic<int> m_nConnected{0};
  int m_nBreakOnStart;
  int m_nPauseOnEnable = 0;  // UI thread
  std::atomic<int> m_nWaiting{0};
  std::atomic<int> m_nQuit{0};
  int m_nInPause = 0;
  v8::Isolate* m_pIsolate;
  v8::Global<v8::Context> m_Context;
  bool m_bContextAnnounced = false;  // UI thread
  Jx_PlatformGlobal* m_pPlatform;
  Jx_ThreadMutex m_Lock;                                   // guards the queue and the wake event
  Jx_EventHandle m_hWake JX_GUARDED_BY(m_Lock) = nullptr;  // exists while a wait or a pause loop runs
  std::deque<Item> m_Queue JX_GUARDED_BY(m_Lock);
  std::unique_ptr<v8_inspector::V8Inspector> m_pInspector;
  std::unique_ptr<Jx_DebugChannel> m_pChannel;
};

class Jx_DebugBridge {
 public:
  Jx_DebugBridge() : m_Thread(u"dv-ins") {}
  ~Jx_DebugBridge() { Stop(); }

  // Makes the client, listens on the loopback port (0: a free one), writes
  // the run's key file and starts the thread. 0, or -1 when the port cannot
  // be listened on or the key cannot be written (the failure is logged and
  // no tool can connect).
  int Start(Jx_PlatformGlobal* platform, int port, int breakOnStart);
  int StartEngine(v8::Isolate* isolate, Jx_PlatformGlobal* platform, int port, int breakOnStart);
  // Holds the load until the tool says run; -1 at once without a client
  // or a listening port.
  int WaitForConnection(int timeoutMs);
  void OnPumpMessage();
  int Stop();

  int GetPort() const { return m_Listen.GetLocalPort(); }
  // How long a connection has to show the key (JX_DEBUG_KEY_WAIT_MS unless
  // set); before StartEngine.
  void SetKeyWaitMs(int ms) { m_nKeyWaitMs = ms; }
  Jx_DebugClient* GetClient() const { return m_pClient.get(); }

 private:
  static unsigned DebugThreadProc(void* param);
  // Thread "dv-ins": accepts and reads first frames until a connection
  // shows the key; null when the thread is to end.
  std::shared_ptr<Jx_DebugConnection> AcceptTool();
  // Thread "dv-ins": queues the tool's messages until its connection ends.
  void Serve(const std::shared_ptr<Jx_DebugConnection>& tool);
  // Makes the run's key and writes its file for the listening port. 0 or -1.
  int WriteKey();
  void RemoveKey();

  std::unique_ptr<Jx_DebugClient> m_pClient;
  Jx_Socket m_Listen;
  std::string m_Key;   // written before the thread starts, read-only after
  int m_nKeyPort = 0;  // the port whose key file exists, else 0
  Jx_Thread m_Thread;
  int m_nNextConnectionId = 1;
  int m_nKeyWaitMs = JX_DEBUG_KEY_WAIT_MS;
};

#endif  // JX_DEBUGBRIDGE_H
