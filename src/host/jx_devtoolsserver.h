// The DevTools server: HTTP discovery under "/json" and WebSocket sessions
// that carry protocol messages between a front end and the inspector.
//
// Only loopback clients of the same user reach it: it listens on a loopback
// address only, answers only requests addressed to a loopback host, upgrades
// only the path of a target it has listed, refuses upgrades from any web
// origin other than the front end's own, and closes connections whose peer
// socket belongs to another user.
//
// No client holds up another: every connection is read by a thread of its
// own, a request that is not complete within a few seconds ends its
// connection, and a frame longer than a protocol message may be is refused
// at its header. One front end is attached at a time: an upgrade closes the
// session it takes over from.
//
// Threads: "dv-ins-listen" accepts connections; one "dv-ins-read" per
// connection reads it and calls the delegate's OnSessionStarted,
// OnFrontendMessage and OnSessionEnded, holding the server lock (they must
// only queue). One "dv-ins-out" per upgraded session writes what
// SendToSession queued. Start, Stop and SendToSession are called by the
// owner's thread.
// Lock order: attach lock, then session lock, then server lock, then a
// send-queue lock.
#ifndef JX_DEVTOOLSSERVER_H
#define JX_DEVTOOLSSERVER_H

#include <http_parser.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "basic/jx_buffer.h"
#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_thread.h"
#include "host/jx_inspectorsocket.h"

class Jx_InspectorServerDelegate {
 public:
  virtual ~Jx_InspectorServerDelegate() = default;
  // The target's title and address, or null.
  virtual const char16_t* GetTitle() = 0;
  virtual const char16_t* GetUrl() = 0;
  virtual void OnSessionStarted(int sessionId) = 0;
  virtual void OnSessionEnded(int sessionId) = 0;
  virtual void SendToFrontend(int sessionId, const Jx_Buffer& bytes) = 0;
  virtual void OnFrontendMessage(int sessionId, const Jx_Buffer& bytes) = 0;
};

class Jx_DevToolsServer;

// One HTTP request (or, after the upgrade, one WebSocket message) as the
// listen thread reads it.
struct Jx_DevToolsRequest {
  Jx_DevToolsRequest();

  // Parses more bytes: the count parsed once the request is complete, 0
  // while it is not, -9 when the parser rejects it.
  int Feed(const uint8_t* data, int length);
  // The value of a header: `exactCase` matches the name as written.
  const std::string* FindHeader(const char* name, bool exactCase) const;

  int mode = 0;  // 0 HTTP, 1 WebSocket message
  int method = -1;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  Jx_Buffer body;  // or the WebSocket message
  Jx_Buffer rest;  // bytes received after the request (a client's first frames)
  int upgrade = 0;
  int complete = 0;
  int received = 0;

  // The parser's working state.
  int lastPart = 0;  // 11 header field, 12 header value, 20 body
  std::string headerName, headerValue;
  http_parser parser;
};

class Jx_DevToolsSession : public Jx_Object {
 public:
  enum State { kIdle = 0, kHttp = 1, kWebSocket = 2, kClosed = 3 };

  Jx_DevToolsSession(Jx_DevToolsServer* server, int id);
  ~Jx_DevToolsSession() override;

  // The next request on the connection: its byte count, or < 1 when the
  // connection is to end.
  int ReadRequest(Jx_DevToolsRequest& request);
  // Answers one request: negative when the connection is to end.
  int HandleRequest(Jx_DevToolsRequest& request);
  void Close();

  // Queues one outgoing protocol message for the sender thread.
  void Queue(const Jx_Buffer& bytes);

  int GetId() const { return m_nId; }
  int GetState() const { return m_nState.load(); }
  const std::string& GetTargetId() const { return m_TargetId; }

 private:
  friend class Jx_DevToolsServer;
  int ServeJson(const std::string& path);
  int Upgrade(const Jx_DevToolsRequest& request, const std::string& key);
  int SendJson(const std::string& body);
  int SendBadRequest();
  static unsigned SenderThreadProc(void* param);
  // Serves the connection's requests until it ends.
  static unsigned ReaderThreadProc(void* param);

  int m_nId;
  std::atomic<int> m_nState{kIdle};
  std::string m_TargetId;
  std::string m_Title;
  std::string m_Url;
  Jx_DevToolsServer* m_pServer;
  Jx_InspectorSocket m_Socket;
  // Keeps the state's changes together with the socket's attach, upgrade
  // and close; the socket itself is also used by the reader and the sender
  // without it, so it names no member.
  Jx_ThreadMutex m_Lock;
  Jx_ThreadMutex m_SendQueueLock;
  Jx_SingleEvent m_SendEvent;
  std::deque<Jx_Buffer> m_SendQueue JX_GUARDED_BY(m_SendQueueLock);
  Jx_Thread m_SenderThread;
  Jx_Thread m_ReaderThread;
};

class Jx_DevToolsServer {
 public:
  Jx_DevToolsServer();
  ~Jx_DevToolsServer();
  Jx_DevToolsServer(const Jx_DevToolsServer&) = delete;
  Jx_DevToolsServer& operator=(const Jx_DevToolsServer&) = delete;

  // Listens on `address` (null: "127.0.0.1"; only a loopback address is
  // taken) at `port` (0: a free port, see GetPort) and starts the listen
  // thread. 0, the listen's failure, or -1 (no delegate, already running,
  // an address that is not loopback).
  int Start(Jx_InspectorServerDelegate* delegate, int port, const char16_t* address);
  void Stop();
  void SendToSession(int sessionId, const Jx_Buffer& bytes);
  void DeliverToDelegate(int sessionId, const Jx_Buffer& bytes);

  bool IsRunning() const { return m_bRunning.load(); }
  int GetPort() const { return m_nPort; }
  // How long a connection may take to send a whole HTTP request (5 s);
  // set before Start.
  void SetRequestTimeLimit(int ms) { m_nRequestTimeMs = ms; }

  // "127.0.0.1:9229/<target id>", as advertised.
  std::string MakeDebuggerAddress(const std::string& targetId) const;
  // The protocol description, inflated; empty when it cannot be.
  static std::string GetProtocolDocument();

 private:
  friend class Jx_DevToolsSession;
  static unsigned ListenThreadProc(void* param);
  // No session when the accept failed, or when the peer was refused
  // (`refused` set): the listen thread ends only on the former.
  Jx_ObjectPtrT<Jx_DevToolsSession> AcceptSession(bool& refused);
  // Under the server lock: the delegate hears of a session that is still
  // this server's.
  void OnUpgraded(int id, Jx_DevToolsSession* session);
  // An upgraded session becomes the attached one: the one it replaces is
  // closed first, so the delegate hears of its end before the new start.
  void Attach(int id, Jx_DevToolsSession* session);
  // Drops the connections whose reader has ended; the count still served.
  size_t ReapConnections();
  void OnClosed(int id, Jx_DevToolsSession* session, bool wasWebSocket);
  void AddSession(int id, Jx_DevToolsSession* session);
  bool HasSession(int id, Jx_DevToolsSession* session) JX_REQUIRES(m_Lock);
  // Target ids sent in a target list; an upgrade must name one of them.
  void RememberTarget(const std::string& id);
  bool IsListedTarget(const std::string& id);

  int m_nPort = -1;
  std::string m_Address = "127.0.0.1";
  Jx_InspectorServerDelegate* m_pDelegate = nullptr;
  std::atomic<bool> m_bRunning{false};
  Jx_InspectorSocket m_ListenSocket;
  Jx_ThreadMutex m_Lock JX_ACQUIRED_AFTER(m_AttachLock);
  Jx_Thread m_ListenThread;
  std::map<int, Jx_ObjectPtrT<Jx_DevToolsSession>> m_Sessions JX_GUARDED_BY(m_Lock);
  std::deque<std::string> m_ListedTargets JX_GUARDED_BY(m_Lock);
  // Every connection whose reader was started, until the reader has ended
  // and the listen thread (or Stop) drops it.
  std::vector<Jx_ObjectPtrT<Jx_DevToolsSession>> m_Connections JX_GUARDED_BY(m_Lock);
  Jx_ThreadMutex m_AttachLock;  // one upgrade at a time takes over
  int m_nRequestTimeMs = 5000;
  int m_nNextSessionId = 1;  // the listen thread's alone
};

#endif  // JX_DEVTOOLSSERVER_H
