// The push client: one connection (plain or TLS) to the first server of a
// script-supplied list that accepts it, authentication, subscriptions,
// keep-alive, reconnect, and everything received handed to the owner window
// as window message 3360, where OnPushFrames calls the script callbacks.
//
// Threads: every script-facing operation, OnPushFrames and the callbacks
// run on the UI thread. The reader thread reads frames; the connect thread
// runs an asynchronous connect; two timer threads keep the connection
// alive; the single worker of "dv-pushq" sends queued commands and hands
// deliveries to the window, in queue order. Queued jobs hold the client by
// a counted reference. Threads are stopped cooperatively (a flag the thread
// checks, a socket close that wakes it, then a join), never killed.
//
// Locks, in the order taken: the connect lock, the connection's write lock,
// its read lock, the subscription lock, the push pool's lock.
#ifndef JX_PUSHOBJECT_H
#define JX_PUSHOBJECT_H

#include <v8.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_handlemap.h"
#include "basic/jx_lock.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_thread.h"
#include "basic/jx_xstring.h"
#include "net/jx_pushconnection.h"
#include "net/jx_pushdeliveryqueue.h"
#include "port/jx_port_window.h"

class Jx_PlatformGlobal;
class Jx_PushObject;

// Local message types (beside the received frames' 1, 9 ... 24).
enum : int {
  JX_PUSHMSG_ARMTIMERS = 4,
  JX_PUSHMSG_LOST = 5,
  JX_PUSHMSG_KEEPALIVE = 8,
  JX_PUSHMSG_STATE = 16,
  JX_PUSHMSG_ERROR = 17,
};

constexpr uint32_t kJxPushWindowMessage = 3360;

// A window sender's answer when the window's queue is full.
constexpr int JX_PUSH_WINDOW_BUSY = 1;

class Jx_PushResult : public Jx_Object {
 public:
  int32_t m_nCode = 0;
  int32_t m_nType = -1;
  Jx_XString m_Text1, m_Text2;
};

class Jx_PushTopic : public Jx_Object {
 public:
  Jx_PushTopic(const Jx_XString& type, const Jx_XString& ids);
  void SplitIds();
  Jx_XString m_Type;
  Jx_XString m_IdsText;
  Jx_XStrArray m_Ids;
};

struct Jx_PushServer {
  Jx_XString m_Type;
  Jx_XString m_Ip;
  int32_t m_nPort = 0;
};

class Jx_PushLayoutField : public Jx_Object {
 public:
  Jx_XString m_Id, m_Type;
  int32_t m_nSize = 0;
  int32_t m_bKey = 0;
  int32_t m_bCheck = 0;
};

class Jx_PushLayoutMessage : public Jx_Object {
 public:
  Jx_XString m_Id;
  int32_t m_bNoKey = 0;
  int32_t m_bRepeat = 0;
  int32_t m_bNoReg = 0;
  int32_t m_nCheckIndex = -1;
  Jx_ArrayT<Jx_ObjectPtrT<Jx_PushLayoutField>> m_Fields;
  Jx_ArrayT<Jx_XString> m_KeyFieldIds;
  Jx_ArrayT<int32_t> m_KeyFieldIndexes;
};

// One timer thread: waits its interval (without limit at -1, at least
// 1000 ms otherwise) and on each time-out lets the client act.
class Jx_PushTimer {
 public:
  Jx_PushTimer(int id, Jx_PushObject* client) : m_nId(id), m_pClient(client) {}
  ~Jx_PushTimer() { Stop(); }
  void Start(int intervalMs);
  void SetInterval(int intervalMs);
  void Stop();
  bool IsRunning() const { return m_bRunning.load(); }
  int GetInterval() const { return m_nInterval.load(); }

 private:
  static unsigned ThreadProc(void* self);
  int m_nId;
  Jx_PushObject* m_pClient;
  std::atomic<bool> m_bRunning{false};
  std::atomic<int> m_nInterval{-1};
  Jx_Mutex m_Lock;
  std::condition_variable m_Wake;
  bool m_bSignalled JX_GUARDED_BY(m_Lock) = false;
  Jx_Thread m_Thread;
};

class Jx_PushObject : public Jx_Object {
 public:
  // Hands a message to the owner window and waits until the UI thread has
  // handled it; installed by the window layer. A null message stands for
  // the messages waiting in the client's queue. 0 when delivered,
  // JX_PUSH_WINDOW_BUSY when the window's queue was full (try again), any
  // other value when it cannot be delivered.
  using WindowSender = int (*)(JX_HWND owner, Jx_PushObject* client, Jx_PushMessage* message);
  static void SetWindowSender(WindowSender sender);
  // Posts a delivery to the owner window without waiting; installed by the
  // window layer. The window hands it to OnPushDelivery on its thread and
  // lets go of it afterwards, or when it drops the message unrun. 0 when
  // posted; `cancel` ends a wait for room in a full queue. Reports that
  // other threads make while script waits for each (async 0) go this way
  // and are waited for by the client, so that a shutdown ends the wait.
  using WindowPoster = int (*)(JX_HWND owner, Jx_Object* delivery, const Jx_PortPostCancel* cancel);
  static void SetWindowPoster(WindowPoster poster);
  // Runs before a message is dispatched by the loop that a synchronous
  // connect runs; true when it handled the message (accelerators, dialog
  // keys). Installed by the window layer.
  using MessageFilter = bool (*)(const Jx_PortMsg& msg);
  static void SetMessageFilter(MessageFilter filter);

  explicit Jx_PushObject(JX_HWND owner);
  ~Jx_PushObject() override;
  // UI thread, before the client's last script reference goes: stops every
  // thread of the client and drops its script handles. Jobs still queued
  // then find the client shut and do nothing.
  void Shutdown();
  bool IsShut() const { return m_bShut.load(); }

  // ---- configuration (UI thread)
  void SetRefElement(v8::Local<v8::Value> value) { Keep(m_RefElement, value); }
  void SetCallOnTelvo(v8::Local<v8::Value> value) { Keep(m_OnTelvo, value); }
  void SetCallOnSuccess(v8::Local<v8::Value> value) { Keep(m_OnSuccess, value); }
  void SetCallOnError(v8::Local<v8::Value> value) { Keep(m_OnError, value); }
  void SetCallOnKeepAlive(v8::Local<v8::Value> value) { Keep(m_OnKeepAlive, value); }
  void SetCallGetRandomIPInfo(v8::Local<v8::Value> value) { Keep(m_GetRandomIPInfo, value); }
  void SetCallSetError(v8::Local<v8::Value> value) { Keep(m_SetError, value); }
  void SetRetry(int value) { m_nRetry = value; }
  void SetTimeout(int value) { m_nTimeout = value; }
  void SetKeepTimeout(int value) { m_nKeepTimeout = value; }
  void SetKeepAliveTime(int value) { m_nKeepAliveTime = value; }
  // The time a received frame has to arrive whole, in milliseconds; 0 (the
  // default) derives it from the keep-alive time and keep timeout.
  void SetFrameTimeout(int ms) { m_nFrameTimeoutMs = ms; }
  void SetControlRetry(int value) { m_nControlRetry = value; }
  void SetDebug(int value) { m_nDebug = value; }
  void SetAsync(int value) { m_nAsync = value; }
  void SetProtocolVersion(int value) {
    if (value == 2 || value == 3) m_nProtocolSetting = value;
  }
  void SetConnectArgs(const Jx_XString& user, const Jx_XString& session, const Jx_XString& project);
  const Jx_XString& GetConnectUserID() const { return m_StoredUser; }
  const Jx_XString& GetConnectSessionID() const { return m_StoredSession; }
  const Jx_XString& GetConnectProjectID() const { return m_StoredProject; }
  int GetProtocolVersion() const { return m_nProtocolSetting == 3 ? 3 : 2; }
  Jx_PlatformGlobal* GetPlatform() const { return m_pPlatform; }
  void SetPlatform(Jx_PlatformGlobal* platform) { m_pPlatform = platform; }

  // ---- operations
  int Connect(int async);
  int Connect(const Jx_XString& user, const Jx_XString& session, const Jx_XString& project, int notify);
  int Disconnect(int notify, int sendBye);
  void Command(const Jx_XString& code, const Jx_XString& a1, const Jx_XString& a2, const Jx_XString& a3,
               const Jx_XString& a4, const Jx_XString& a5);
  void RequestMessage(const Jx_XString& topicType, const Jx_XStrArray& ids);
  void SendAck(const Jx_XString& messageId);
  void SendResponse(const Jx_XString& text);
  int Suspend();
  int Resume();
  void SendSetError(int code, int type, const Jx_XString& text1, const Jx_XString& text2);
  bool IsConnected() const { return m_Connection.IsConnected(); }
  int GetSubscriptionCount();
  // Messages waiting for the owner window.
  int GetPendingCount() { return m_Pending.GetCount(); }

  // ---- layout and delivery (UI thread)
  int SetLayoutURL(const Jx_XString& url);
  // Appends the messages of a layout document: 1, or 0 when it is no
  // layout (not XML, no root, wrong root tag, a root without children).
  int ParseLayout(const Jx_Buffer& xml);
  int FindLayoutMessage(const Jx_XString& id);
  int GetLayoutCount() const { return m_Layout.GetSize(); }
  // The handler of window message 3360: the message, or with a null
  // message every message waiting for the window, in order. Returns 0.
  static int OnPushFrames(Jx_PushObject* client, Jx_PushMessage* message);
  // The handler of a posted delivery. Returns 0.
  static int OnPushDelivery(Jx_Object* delivery);

  // ---- used by the jobs and threads of the client
  int RunSend(int sendType, const Jx_XString& text);
  // On the push worker: hands the waiting messages to the owner window.
  void HandOver();
  void Deliver(Jx_PushMessage* message);
  void OnTimer(int timerId);

 private:
  class Delivery;
  // Ends the waits of reports posted to the window (shutting down).
  void EndDeliveryWaits();
  static void Keep(v8::Global<v8::Value>& slot, v8::Local<v8::Value> value);
  static unsigned ReaderThreadProc(void* self);
  static unsigned ConnectThreadProc(void* self);
  void ReaderThread();
  struct ConnectTicket {
    bool done = false;
    int result = 0;
  };
  bool IsConnecting();
  // Runs the calling thread's messages until the ticket's connect is done.
  void WaitForConnect(const std::shared_ptr<ConnectTicket>& ticket);
  void CollectServers();
  int CallGetRandomIPInfo();
  int NextServer();
  int Reconnect(int fromReader);
  int DispatchFrame(Jx_PushFrame* frame);
  // The reader's wait before its reconnect after the failures-th rejected
  // frame in a row; false when the reader is to end.
  bool BackOff(int failures);
  void OnReaderEvent(int code);
  void QueueSend(const Jx_XString& text, int sendType);
  void QueueMessage(int type, Jx_Object* payload);
  void QueueHandOver();
  void FireState(int code);
  void Report(Jx_PushMessage* message);
  void EmptySubscriptions();
  void StopTimers();
  void StopReader();
  void WaitWhilePaused();
  bool PauseReader();
  bool ResumeReader();
  bool IsReaderPaused();
  int Subscribe(const Jx_XString& type, const Jx_XString& ids, const Jx_XString& mode);
  int Unsubscribe(const Jx_XString& type, const Jx_XString& ids);
  Jx_XString ProjectUserPrefix(const Jx_XString& project, const Jx_XString& user) const;

  // UI-thread delivery.
  void RunPending();
  void HandleMessage(Jx_PushMessage* message);
  void DeliverData(Jx_PushMessage* message);
  void DeliverResult(int type, const Jx_XString& payload);
  void DeliverListResult(int type, const Jx_XString& payload);
  void CallScript(v8::Global<v8::Value>& callback, int argc, v8::Local<v8::Value> argv[]);
  enum : int {
    JX_PUSHKEY_ID,
    JX_PUSHKEY_ITEM,
    JX_PUSHKEY_KEY,
    JX_PUSHKEY_CHECKFIELD,
    JX_PUSHKEY_TYPE,
    JX_PUSHKEY_DATALIST,
    JX_PUSHKEY_ACTION,
    JX_PUSHKEY_MSGID,
    JX_PUSHKEY_COUNT
  };
  // The property names of a pushed record's objects.
  v8::Local<v8::String> RecordKey(v8::Isolate* isolate, int which);
  void ArmTimer(Jx_PushTimer* timer);

  Jx_PushConnection m_Connection;
  Jx_Thread m_ReaderThread{u"PushReader"};
  Jx_Thread m_ConnectThread{u"PushConnect"};
  Jx_PlatformGlobal* m_pPlatform = nullptr;
  v8::Global<v8::Value> m_RefElement, m_OnTelvo, m_OnSuccess, m_OnError, m_OnKeepAlive, m_GetRandomIPInfo,
      m_SetError;
  v8::Global<v8::String> m_RecordKeys[JX_PUSHKEY_COUNT];
  Jx_PushTimer* m_pKeepAliveTimer = nullptr;  // 65544
  Jx_PushTimer* m_pLivenessTimer = nullptr;   // 65545
  JX_HWND m_hOwner = nullptr;
  int32_t m_nControlRetry = 0;
  std::atomic<int32_t> m_nKeepAliveTime{30};
  std::atomic<int32_t> m_nKeepTimeout{60};
  std::atomic<int32_t> m_nFrameTimeoutMs{0};
  std::atomic<int32_t> m_nRetry{1};
  std::atomic<int32_t> m_nTimeout{30};
  int32_t m_nProtocolSetting = 0;
  Jx_XString m_CurrentIp;
  int32_t m_nCurrentPort = 0;
  Jx_XString m_CurrentType;
  std::atomic<int32_t> m_nDebug{0};
  std::atomic<int32_t> m_nAsync{1};
  std::atomic<int32_t> m_bStopping{0};
  std::atomic<bool> m_bShut{false};
  // Set while the reader is asked to end; its waits for room and for a
  // reconnect end at it.
  std::atomic<bool> m_bReaderQuit{false};
  // The connect thread's ticket, under m_ConnectMutex; the thread fills it
  // in, then wakes m_ConnectDone and the waiting thread's message loop. The
  // ticket's fields are under it too, out of the analysis' sight (a ticket
  // is reached through a shared pointer).
  Jx_Mutex m_ConnectMutex;
  std::condition_variable m_ConnectDone;
  std::shared_ptr<ConnectTicket> m_pConnectTicket JX_GUARDED_BY(m_ConnectMutex);
  std::atomic<uint64_t> m_nConnectWaiter{0};
  // Messages on their way to the owner window.
  Jx_PushDeliveryQueue m_Pending;
  // Posted reports that a thread waits for: each is done when the window
  // let go of it, and every wait ends once the client is shut. It guards
  // each report's done flag, which the waiter and the report share through
  // a pointer the analysis cannot follow.
  Jx_Mutex m_DeliverMutex;
  std::condition_variable m_Delivered;
  Jx_PortPostCancel m_PostCancel;
  // The reader's pause: it waits while set, between frames. The same
  // mutex and condition wake its wait before a reconnect.
  Jx_Mutex m_PauseMutex;
  std::condition_variable m_PauseWake;
  bool m_bPaused JX_GUARDED_BY(m_PauseMutex) = false;
  Jx_ArrayT<Jx_ObjectPtrT<Jx_PushTopic>> m_Subscriptions JX_GUARDED_BY(m_SubscriptionLock);
  Jx_ArrayT<Jx_ObjectPtrT<Jx_PushLayoutMessage>> m_Layout;
  Jx_XString m_LayoutText;
  Jx_ThreadMutex m_SubscriptionLock;
  // One connect at a time: the connection and its reader are set up as one
  // sequence of calls, which the analysis cannot follow.
  Jx_ThreadMutex m_ConnectLock;
  Jx_XString m_StoredUser, m_StoredSession, m_StoredProject;
  Jx_ArrayT<Jx_PushServer> m_Servers;
};

// The script handles of push clients; UI thread only.
class Jx_PushObjectHandleManager {
 public:
  static uint32_t CreateHandleValue(Jx_PushObject* client);
  static void SetHandle(uint32_t handle, Jx_PushObject* client);
  static Jx_PushObject* FromHandle(uint32_t handle);
  // Shuts the client down and drops the map's reference.
  static void RemoveHandle(uint32_t handle);
  static int GetCount();
};

#endif  // JX_PUSHOBJECT_H
