/*
 * Runs a push client: it connects to one of the servers script names, reads frames on a reader
 * thread and brings them to the owner window. Outgoing commands and hand-overs travel as jobs; a
 * command job ends in RunSend on the connection, a hand-over job calls the window sender, and
 * RunPending handles the batch. The connect, reader and timer threads share the connection, the
 * pause state and a few atomic flags with the UI thread. A shutdown sets the flags and wakes the
 * waits first and joins the threads after that, since a thread still waiting could not be joined.
 */
#include "net/jx_pushobject.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "net/jx_jobqueue.h"

namespace {

std::atomic<Jx_PushObject::WindowSender> g_Sender{nullptr};
std::atomic<Jx_PushObject::WindowPoster> g_Poster{nullptr};
std::atomic<Jx_PushObject::MessageFilter> g_Filter{nullptr};
std::atomic<int32_t> g_QueueCounter{0};

// OnTimer tells the two timers apart by these ids.
constexpr int kKeepAliveTimerId = 65544;
constexpr int kLivenessTimerId = 65545;

// One queued command or delivery. It holds the client by a counted
// reference, so script may remove the client's handle while the job waits.
class Jx_PushJob : public Jx_QueueObject {
 public:
  int ShouldCancelWith(Jx_QueueObject*) override { return 1; }
  int IsSerialResponse() override { return 0; }
  int32_t m_nSendType = 0;
  Jx_XString m_Text;
  Jx_ObjectPtrT<Jx_PushObject> m_Client;
};

// Serves both kinds of job: a request sends a frame, a response runs a hand-over. The casts hold
// because AddJob, which makes this handler the owner, takes nothing but a Jx_PushJob.
class Jx_PushJobHandler : public Jx_JobHandler {
 public:
  int RunRequest(Jx_QueueObject* target, int) override {
    auto* job = static_cast<Jx_PushJob*>(target);
    if (job->m_Client) job->m_Client->RunSend(job->m_nSendType, job->m_Text);
    return 0;
  }
  int RunResponse(Jx_QueueObject* target, int) override {
    auto* job = static_cast<Jx_PushJob*>(target);
    if (job->m_Client) job->m_Client->HandOver();
    return 0;
  }
};

Jx_PushJobHandler& PushHandler() {
  static Jx_PushJobHandler handler;
  return handler;
}

// Gives each job a queue name of its own from a shared counter. A failed exchange reloads n, so
// two threads cannot take the same value. A counter at 7 yields QueueID_7 and becomes 8; at
// INT32_MAX it goes back to 0 instead of overflowing.
void AddJob(Jx_PushJob* job, int type) {
  int32_t n = g_QueueCounter.load();
  while (!g_QueueCounter.compare_exchange_weak(n, n == INT32_MAX ? 0 : n + 1)) {
  }
  job->m_pOwner = &PushHandler();
  job->m_nId = PushHandler().m_nNextId.fetch_add(1);
  // Keeps the job alive until QueueJob has returned.
  Jx_ObjectPtrT<Jx_PushJob> hold(job);
  GetPushJobManager()->QueueJob(Jx_XString::Format(u"QueueID_%d", n), type, job, JX_JOB_NOVALUE);
}

Jx_ObjectHandleMapT<Jx_PushObject>& HandleMap() {
  static Jx_ObjectHandleMapT<Jx_PushObject> map;
  return map;
}

}  // namespace

// ---------------------------------------------------------------- small records

Jx_PushTopic::Jx_PushTopic(const Jx_XString& type, const Jx_XString& ids) : m_Type(type), m_IdsText(ids) {
  SplitIds();
}

// m_Ids is derived from m_IdsText, so the two must change together: Subscribe extends the text and
// splits it again, Unsubscribe edits the list and rebuilds the text from it.
void Jx_PushTopic::SplitIds() { Jx_PushConnection::SplitCommaText(m_IdsText, m_Ids); }

// ---------------------------------------------------------------- timers

void Jx_PushTimer::Start(int intervalMs) {
  if (m_bRunning.load()) return;
  if (m_Thread.IsRunning()) Stop();
  {
    Jx_MutexLock lock(m_Lock);
    m_bSignalled = false;
  }
  m_nInterval.store(intervalMs);
  m_bRunning.store(true);
  if (m_Thread.CreateThread(ThreadProc, this) != 0) m_bRunning.store(false);
}

// A new value restarts the wait in full: changing 30000 to 10000 after 5 s gives a tick 10 s after
// the change. Setting the same value again returns early and leaves the current deadline alone.
void Jx_PushTimer::SetInterval(int intervalMs) {
  if (m_nInterval.exchange(intervalMs) == intervalMs) return;
  Jx_MutexLock lock(m_Lock);
  m_bSignalled = true;
  m_Wake.notify_all();
}

// m_bRunning is cleared before the signal, so the woken thread finds it false and leaves its loop.
// The join also waits for an OnTimer call that is still running.
void Jx_PushTimer::Stop() {
  m_bRunning.store(false);
  {
    Jx_MutexLock lock(m_Lock);
    m_bSignalled = true;
    m_Wake.notify_all();
  }
  // A thread that no longer runs but still has an id is joined too.
  if (m_Thread.IsRunning() || m_Thread.GetThreadId()) m_Thread.Join();
}

unsigned Jx_PushTimer::ThreadProc(void* param) {
  auto* self = static_cast<Jx_PushTimer*>(param);
  Jx_MutexLock lock(self->m_Lock);
  while (self->m_bRunning.load()) {
    const int interval = self->m_nInterval.load();
    bool timedOut;
    // A negative interval parks the thread until SetInterval or Stop signals it; no tick comes
    // from this branch.
    if (interval < 0) {
      while (!self->m_bSignalled) lock.Wait(self->m_Wake);
      timedOut = false;
    } else {
      // Waits are at least one second: 0 and 200 become 1000, 5000 stays 5000.
      const int waitMs = interval < 1000 ? 1000 : interval;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
      // The deadline is fixed before the loop, so a spurious wake-up neither ends the wait nor
      // lengthens it.
      while (!self->m_bSignalled) {
        if (!lock.WaitUntil(self->m_Wake, deadline)) break;
      }
      timedOut = !self->m_bSignalled;
    }
    self->m_bSignalled = false;
    if (timedOut && self->m_bRunning.load()) {
      // The callback runs without the mutex, so that SetInterval and Stop can signal in the
      // meantime. The loop then tests m_bRunning again before it waits.
      lock.Unlock();
      self->m_pClient->OnTimer(self->m_nId);
      lock.Lock();
    }
  }
  return 29781;
}

// ---------------------------------------------------------------- client

void Jx_PushObject::SetWindowSender(WindowSender sender) { g_Sender.store(sender); }

void Jx_PushObject::SetWindowPoster(WindowPoster poster) { g_Poster.store(poster); }

// A report posted to the owner window. It keeps the client and the message
// for the window, and marks the report done when the window lets go of it.
class Jx_PushObject::Delivery : public Jx_Object {
 public:
  Delivery(Jx_PushObject* client, Jx_PushMessage* message, std::shared_ptr<bool> done)
      : m_pClient(client), m_pMessage(message), m_pDone(std::move(done)) {}
  // The flag changes under the mutex that Deliver waits with, so the wake-up cannot fall between
  // its check and its wait. m_pClient is still valid here because members are destroyed after the
  // destructor's body.
  ~Delivery() override {
    {
      Jx_MutexLock lock(m_pClient->m_DeliverMutex);
      *m_pDone = true;
    }
    m_pClient->m_Delivered.notify_all();
  }
  Jx_ObjectPtrT<Jx_PushObject> m_pClient;
  Jx_ObjectPtrT<Jx_PushMessage> m_pMessage;

 private:
  // Shared with the waiting thread, which may leave at a shutdown before this object is destroyed;
  // whichever goes last frees the flag.
  std::shared_ptr<bool> m_pDone;
};

// A null object or one of another type gives 0 and nothing is handled.
int Jx_PushObject::OnPushDelivery(Jx_Object* delivery) {
  auto* d = dynamic_cast<Delivery*>(delivery);
  return d ? OnPushFrames(d->m_pClient.Get(), d->m_pMessage.Get()) : 0;
}

// Callers set m_bShut first. Taking the mutex once then means that a thread in Deliver either sees
// the flag or is already waiting when the notification comes.
void Jx_PushObject::EndDeliveryWaits() {
  m_PostCancel.Cancel();
  { Jx_MutexLock lock(m_DeliverMutex); }
  m_Delivered.notify_all();
}

void Jx_PushObject::SetMessageFilter(MessageFilter filter) { g_Filter.store(filter); }

Jx_PushObject::Jx_PushObject(JX_HWND owner) : m_hOwner(owner) {
  m_pPlatform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
}

Jx_PushObject::~Jx_PushObject() {
  // Normally Shutdown ran on the UI thread; this only makes sure no thread
  // outlives the object (script handles are then left to the engine).
  m_bShut.store(true);
  m_bStopping.store(1);
  EndDeliveryWaits();
  m_Pending.Close();
  m_Connection.Close();
  m_ConnectThread.StopThread();  // its socket waits end at the request
  StopReader();
  StopTimers();
}

void Jx_PushObject::Shutdown() {
  // The exchange lets one caller through; a second call, or one made while the first still runs,
  // returns at once.
  if (m_bShut.exchange(true)) return;
  m_bStopping.store(1);
  // A reader waiting for the window to take its report goes on, so that
  // it can be joined below.
  EndDeliveryWaits();
  // What waits for the window is dropped, and a reader waiting for room
  // wakes up.
  m_Pending.Close();
  // Closed before the joins, so that a reader waiting on the socket comes back.
  m_Connection.Close();
  // The connect thread goes before the reader and the timers because Connect creates them at its
  // end; in the other order it could start new ones after they had been stopped.
  m_ConnectThread.StopThread();
  StopReader();
  StopTimers();
  EmptySubscriptions();
  m_Layout.RemoveAll();
  m_RefElement.Reset();
  m_OnTelvo.Reset();
  m_OnSuccess.Reset();
  m_OnError.Reset();
  m_OnKeepAlive.Reset();
  m_GetRandomIPInfo.Reset();
  m_SetError.Reset();
  for (auto& key : m_RecordKeys) key.Reset();
}

// An empty or undefined value leaves the slot empty, which callers test with IsEmpty. Other values
// are kept unchecked, null included, so a user of the slot must still test for a function.
void Jx_PushObject::Keep(v8::Global<v8::Value>& slot, v8::Local<v8::Value> value) {
  slot.Reset();
  if (!value.IsEmpty() && !value->IsUndefined()) slot.Reset(v8::Isolate::GetCurrent(), value);
}

// To be called before Connect(int), whose thread copies these strings without a lock when it
// starts.
void Jx_PushObject::SetConnectArgs(const Jx_XString& user, const Jx_XString& session, const Jx_XString& project) {
  m_StoredUser = user;
  m_StoredSession = session;
  m_StoredProject = project;
}

// Ends the waits the reader can be in before joining it: a pause or back-off through m_PauseWake,
// a full queue through Wake. The quit flag is set under m_PauseMutex so that BackOff cannot miss
// it.
void Jx_PushObject::StopReader() {
  {
    Jx_MutexLock lock(m_PauseMutex);
    m_bReaderQuit.store(true);
    m_bPaused = false;
    m_PauseWake.notify_all();
  }
  m_Pending.Wake();
  // On the reader's own thread the request is enough; joining itself would never return.
  if (m_ReaderThread.GetThreadId() == Jx_Thread::GetCurrentThreadId()) return;
  m_ReaderThread.StopThread();
}

// Deleting null is harmless, so this may run before a first connect or twice in a row.
void Jx_PushObject::StopTimers() {
  delete m_pKeepAliveTimer;
  m_pKeepAliveTimer = nullptr;
  delete m_pLivenessTimer;
  m_pLivenessTimer = nullptr;
}

void Jx_PushObject::EmptySubscriptions() {
  Jx_AutoLock lock(m_SubscriptionLock);
  m_Subscriptions.RemoveAll();
}

int Jx_PushObject::GetSubscriptionCount() {
  Jx_AutoLock lock(m_SubscriptionLock);
  return m_Subscriptions.GetSize();
}

// ---------------------------------------------------------------- queuing and reports

void Jx_PushObject::QueueSend(const Jx_XString& text, int sendType) {
  auto* job = new Jx_PushJob;
  job->m_nSendType = sendType;
  job->m_Text = text;
  job->m_Client = this;
  AddJob(job, JOB_PUSHREQUEST);
}

void Jx_PushObject::QueueMessage(int type, Jx_Object* payload) {
  Jx_ObjectPtrT<Jx_PushMessage> message(new Jx_PushMessage);
  message->m_nType = type;
  message->m_Payload = payload;
  // Only the reader waits for room: it is the one that can flood the
  // window, and nothing the UI thread does waits for it.
  const bool reader = Jx_Thread::GetCurrent() == &m_ReaderThread;
  // The queue calls this condition with its mutex held, so it reads atomics and must not call back
  // into m_Pending. Whoever sets one of the flags has to call Wake or Close afterwards, or the
  // reader goes on waiting.
  const int rc = reader ? m_Pending.Put(message.Get(), [this] { return m_bReaderQuit.load() || m_bShut.load(); })
                        : m_Pending.Put(message.Get());
  // One producer per hand-over gets this result. Messages queued behind it go with the hand-over
  // on its way, and a dropped one is released when this method returns.
  if (rc == Jx_PushDeliveryQueue::JX_PUSHQ_HANDOVER) QueueHandOver();
}

void Jx_PushObject::QueueHandOver() {
  auto* job = new Jx_PushJob;
  job->m_Client = this;
  AddJob(job, JOB_PUSHRESPONSE);
}

int Jx_PushObject::RunSend(int sendType, const Jx_XString& text) {
  if (m_bShut.load()) return -1;
  const Jx_Buffer frame = Jx_PushConnection::BuildFrame(m_Connection.m_nVersion, text, sendType);
  return m_Connection.Send(frame);  // a failed send is noticed by the reader
}

// Runs one hand-over as a job: the window is called until it accepts, then FinishHandOver decides
// whether another job is needed. On the paths that return early the queue is closed or the client
// is shut down, so the missing FinishHandOver leaves no producer waiting.
void Jx_PushObject::HandOver() {
  WindowSender sender = g_Sender.load();
  if (m_bShut.load()) return;
  if (!m_hOwner || !sender) {
    // Nobody would ever take them: no producer may wait for that.
    m_Pending.Close();
    return;
  }
  int rc;
  // A full window queue slows the delivery down; it never drops it.
  do {
    // The null message stands for the batch waiting in m_Pending; Deliver passes a single message
    // instead.
    rc = sender(m_hOwner, this, nullptr);
  } while (rc == JX_PUSH_WINDOW_BUSY && !m_bShut.load());
  // A busy result reaches this line only when a shutdown ended the loop, so it does not count as a
  // lost window.
  if (rc != 0 && rc != JX_PUSH_WINDOW_BUSY) {
    m_Pending.Close();  // the window is gone
    return;
  }
  // Records that arrived while the batch ran go in a later hand-over, so
  // that commands queued meanwhile are sent in between.
  if (m_Pending.FinishHandOver()) QueueHandOver();
}

// TakeAll empties the queue before the first message is handled, so a reader waiting for room goes
// on during the batch. IsShut is asked before each message; once it holds, the rest is released
// unhandled.
void Jx_PushObject::RunPending() {
  std::vector<Jx_ObjectPtrT<Jx_PushMessage>> batch;
  m_Pending.TakeAll(batch);
  for (auto& message : batch) {
    if (IsShut()) return;
    HandleMessage(message.Get());
  }
}

void Jx_PushObject::Deliver(Jx_PushMessage* message) {
  WindowSender sender = g_Sender.load();
  WindowPoster poster = g_Poster.load();
  if (m_bShut.load() || !m_hOwner) return;
  // On the window's own thread the sender is called directly. Posting and waiting there would
  // block the very thread that has to take the message.
  if (!poster || JxPortGetWindowThreadId(m_hOwner) == JxPortGetCurrentThreadId()) {
    if (sender) sender(m_hOwner, this, message);
    return;
  }
  // Another thread: the report is posted and waited for here, where a
  // shutdown (whose thread then waits for this one) ends the wait.
  auto done = std::make_shared<bool>(false);
  {
    // The block drops this thread's reference before the wait below. With it still held, the
    // Delivery would not be destroyed and its flag would stay false.
    Jx_ObjectPtrT<Jx_Object> delivery(new Delivery(this, message, done));
    if (!delivery || poster(m_hOwner, delivery.Get(), &m_PostCancel) != 0) return;
  }
  Jx_MutexLock lock(m_DeliverMutex);
  while (!*done && !m_bShut.load()) lock.Wait(m_Delivered);
}

// With m_nAsync set the report joins the queue behind the frames already there; otherwise it
// bypasses the queue and the caller waits until the window has let go of it. Callers on the reader
// or connect thread must therefore hold no lock that the window's thread needs to finish the
// report.
void Jx_PushObject::Report(Jx_PushMessage* message) {
  if (m_nAsync.load()) {
    QueueMessage(message->m_nType, message->m_Payload.Get());
  } else {
    Jx_ObjectPtrT<Jx_PushMessage> hold(message);
    Deliver(message);
  }
}

// The type goes along with the code: the subscribe paths pass 11, the unsubscribe paths 12, and
// the connection errors -1.
void Jx_PushObject::SendSetError(int code, int type, const Jx_XString& text1, const Jx_XString& text2) {
  Jx_ObjectPtrT<Jx_PushResult> result(new Jx_PushResult);
  result->m_nCode = code;
  result->m_nType = type;
  result->m_Text1 = text1;
  result->m_Text2 = text2;
  Jx_ObjectPtrT<Jx_PushMessage> message(new Jx_PushMessage);
  message->m_nType = JX_PUSHMSG_ERROR;
  message->m_Payload = result.Get();
  Report(message.Get());
}

// Connect reports 1, Disconnect 2, Resume 3 and Suspend 4.
void Jx_PushObject::FireState(int code) {
  Jx_ObjectPtrT<Jx_PushResult> result(new Jx_PushResult);
  result->m_nCode = code;
  Jx_ObjectPtrT<Jx_PushMessage> message(new Jx_PushMessage);
  message->m_nType = JX_PUSHMSG_STATE;
  message->m_Payload = result.Get();
  Report(message.Get());
}

// ---------------------------------------------------------------- servers and connect

int Jx_PushObject::CallGetRandomIPInfo() {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || m_GetRandomIPInfo.IsEmpty()) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> function = m_GetRandomIPInfo.Get(isolate);
  if (context.IsEmpty() || !function->IsFunction()) return 0;
  Jx_ScriptUtil::ScriptEntry entry(isolate);
  // Catches what the function throws, so the connect goes on with the servers collected so far.
  v8::TryCatch tryCatch(isolate);
  v8::Local<v8::Value> receiver = m_RefElement.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate))
                                                         : m_RefElement.Get(isolate);
  v8::Local<v8::Value> result;
  if (!function.As<v8::Function>()->Call(context, receiver, 0, nullptr).ToLocal(&result) || !result->IsObject())
    return 0;
  v8::Local<v8::Object> info = result.As<v8::Object>();
  v8::Local<v8::Value> type, ip, port;
  if (!info->Get(context, v8::String::NewFromUtf8Literal(isolate, "type")).ToLocal(&type) ||
      !info->Get(context, v8::String::NewFromUtf8Literal(isolate, "ip")).ToLocal(&ip) ||
      !info->Get(context, v8::String::NewFromUtf8Literal(isolate, "port")).ToLocal(&port))
    return 0;
  m_CurrentType.Set(type);
  m_CurrentIp.Set(ip);
  // The port may be a number or a numeric string, so "8080" gives 8080; a conversion that throws
  // gives 0.
  m_nCurrentPort = port->Int32Value(context).FromMaybe(0);
  return 1;
}

// Calls script, so it has to run on the thread that owns the isolate. Connect(int) does this
// before it starts the connect thread, which then just takes entries from the list.
void Jx_PushObject::CollectServers() {
  m_Servers.RemoveAll();
  // A bound, so that a function that never returns a non-object ends.
  for (int i = 0; i < 1024 && CallGetRandomIPInfo(); ++i) {
    Jx_PushServer server;
    server.m_Type = m_CurrentType;
    server.m_Ip = m_CurrentIp;
    server.m_nPort = m_nCurrentPort;
    m_Servers.Add(server);
  }
}

// Takes servers from the end: a list of A, B, C is tried as C, B, A. With an empty list it returns
// 0 and leaves the current address as it was.
int Jx_PushObject::NextServer() {
  const int n = m_Servers.GetSize();
  if (n == 0) return 0;
  m_CurrentType = m_Servers[n - 1].m_Type;
  m_CurrentIp = m_Servers[n - 1].m_Ip;
  m_nCurrentPort = m_Servers[n - 1].m_nPort;
  m_Servers.Delete(n - 1);
  return 1;
}

unsigned Jx_PushObject::ConnectThreadProc(void* param) {
  auto* self = static_cast<Jx_PushObject*>(param);
  std::shared_ptr<ConnectTicket> ticket;
  {
    // Takes the ticket of the attempt that started this thread, so the result below reaches the
    // callers waiting for that attempt.
    Jx_MutexLock lock(self->m_ConnectMutex);
    ticket = self->m_pConnectTicket;
  }
  const Jx_XString user = self->m_StoredUser, session = self->m_StoredSession, project = self->m_StoredProject;
  const int rc = self->Connect(user, session, project, 1);
  {
    Jx_MutexLock lock(self->m_ConnectMutex);
    // Result and done change under one lock, so a waiter that sees done also reads the right
    // result.
    ticket->result = rc;
    ticket->done = true;
  }
  self->m_ConnectDone.notify_all();
  // Wakes a UI thread that runs its messages until the connect is over.
  if (const uint64_t waiter = self->m_nConnectWaiter.load()) JxPortPostThreadMessage(waiter, JX_WM_NULL, 0, 0);
  return 0;
}

// Runs the calling thread's message loop until the ticket is done. Script and window procedures
// run inside it, so on return a caller must expect the client to have been shut down or connected
// anew.
void Jx_PushObject::WaitForConnect(const std::shared_ptr<ConnectTicket>& ticket) {
  auto done = [&] {
    Jx_MutexLock lock(m_ConnectMutex);
    return ticket->done;
  };
  // The calling thread's queue must exist before the connect thread may
  // post the wake-up to it.
  Jx_PortMsg msg;
  JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_NOREMOVE);
  // Registered before the first look at done: a connect that ended earlier is seen by done(), and
  // one that ends later finds this thread and posts the message that gets JxPortGetMessage to
  // return.
  const uint64_t outer = m_nConnectWaiter.exchange(JxPortGetCurrentThreadId());
  MessageFilter filter = g_Filter.load();
  while (!done()) {
    const int got = JxPortGetMessage(&msg, nullptr, 0, 0);
    if (got < 0) continue;
    if (got == 0) {
      // The application is ending: the outer loop gets its WM_QUIT back,
      // and the connect, bounded by its own time-outs, is waited for.
      JxPortPostQuitMessage(static_cast<int>(msg.wParam));
      Jx_MutexLock lock(m_ConnectMutex);
      while (!ticket->done) lock.Wait(m_ConnectDone);
      break;
    }
    if (filter && filter(msg)) continue;
    JxPortTranslateMessage(&msg);
    JxPortDispatchMessage(&msg);
  }
  // A connect waited for inside another one's loop hands the wake-up back.
  m_nConnectWaiter.store(outer);
}

// Collects the servers here, then connects on a thread of its own. With async set it returns 0 as
// soon as the thread was started; otherwise it waits and returns what the connect gave, 1 for
// success.
int Jx_PushObject::Connect(int async) {
  // Messages run while this waits: script may drop the client meanwhile.
  Jx_ObjectPtrT<Jx_PushObject> hold(this);
  // A connect under way ends first; the window keeps running meanwhile.
  for (;;) {
    std::shared_ptr<ConnectTicket> running;
    {
      Jx_MutexLock lock(m_ConnectMutex);
      if (m_pConnectTicket && !m_pConnectTicket->done) running = m_pConnectTicket;
    }
    if (!running) break;
    WaitForConnect(running);
  }
  // A shutdown may have come with the messages handled above.
  if (m_bShut.load()) return 0;
  CollectServers();
  m_ConnectThread.Join();
  auto ticket = std::make_shared<ConnectTicket>();
  {
    // The ticket must be in place before the thread starts, because the thread reads it first.
    Jx_MutexLock lock(m_ConnectMutex);
    m_pConnectTicket = ticket;
  }
  if (m_ConnectThread.CreateThread(ConnectThreadProc, this) != 0) {
    {
      Jx_MutexLock lock(m_ConnectMutex);
      // No thread will finish this ticket, so it is marked here; a later Connect would otherwise
      // wait for it forever.
      ticket->done = true;
    }
    return async ? 0 : Connect(m_StoredUser, m_StoredSession, m_StoredProject, 1);
  }
  if (async) return 0;
  // Connecting and waiting for the server's answer take up to the time-out
  // for each server: the window keeps painting and taking input meanwhile.
  WaitForConnect(ticket);
  Jx_MutexLock lock(m_ConnectMutex);
  return ticket->result;
}

// Tries the servers in turn until one answers, then starts the timers and the reader.
// m_ConnectLock lets one attempt run at a time, and an existing connection is reported as -302 and
// left alone. Returns 1 when connected, otherwise 0.
int Jx_PushObject::Connect(const Jx_XString& user, const Jx_XString& session, const Jx_XString& project,
                           int notify) {
  Jx_AutoLock lock(m_ConnectLock);
  if (m_Connection.IsConnected()) {
    SendSetError(-302, -1, Jx_XString(), Jx_XString());
    return 0;
  }
  // A reader left from an earlier connection has ended or ends now.
  StopReader();
  m_Connection.m_UserId = user;
  m_Connection.m_SessionId = session;
  m_Connection.m_ProjectId = project;
  m_Connection.m_nKeepTimeout.store(m_nKeepTimeout.load());
  m_Connection.m_nKeepAliveTime.store(m_nKeepAliveTime.load());
  m_Connection.m_nFrameTimeoutMs.store(m_nFrameTimeoutMs.load());
  m_Connection.m_nVersion = static_cast<int16_t>(GetProtocolVersion());
  EmptySubscriptions();
  // The result does not matter here: with an empty list the current address is tried.
  NextServer();
  const int tls = m_CurrentType.CompareNoCase(u"tcps") == 0;
  int rc = 0, mapped = 0;
  bool connected = false;
  for (;;) {
    if (m_bShut.load()) break;
    rc = m_Connection.Connect(m_CurrentIp, m_nCurrentPort, m_nRetry.load() + 1, m_nTimeout.load(), 0, tls);
    if (rc == 0) {
      connected = true;
      break;
    }
    switch (rc) {
      case -7: mapped = -801; break;
      case -4: mapped = -300; break;
      // Reported twice: -101 here and then -300 after the switch.
      case -8:
        SendSetError(-101, -1, Jx_XString(), Jx_XString());
        mapped = -300;
        break;
      case -5: mapped = -301; break;
      case -3: mapped = -202; break;
      default: break;
    }
    SendSetError(mapped, -1, Jx_XString(), Jx_XString());
    if ((rc == -7 || rc == -5 || rc == -3 || rc == -2 || rc == -6 || rc == -1) && m_Connection.IsConnected())
      m_Connection.Close();
    if (!NextServer()) break;
  }
  if (!connected) {
    // A last result of -3 was already reported as -202, so the closing -201 is left out for it.
    if (rc != -3) SendSetError(-201, -1, Jx_XString(), Jx_XString());
    return 0;
  }
  if (m_bShut.load()) {
    // Shut down while the server answered: no thread may start now.
    m_Connection.Close();
    return 0;
  }
  // Cleared before the threads start. While it is set, OnTimer ignores its ticks and the reader
  // takes a lost connection for a wanted disconnect.
  m_bStopping.store(0);
  StopTimers();
  m_pKeepAliveTimer = new Jx_PushTimer(kKeepAliveTimerId, this);
  m_pLivenessTimer = new Jx_PushTimer(kLivenessTimerId, this);
  // Both timers start parked at -1 and tick once SetInterval gives them a real interval.
  m_pKeepAliveTimer->Start(-1);
  m_pLivenessTimer->Start(-1);
  m_ReaderThread.Join();
  // StopReader above left this set. A new reader would have its messages dropped by Put, since the
  // condition for giving up would hold from the start.
  m_bReaderQuit.store(false);
  m_ReaderThread.CreateThread(ReaderThreadProc, this);
  QueueSend(Jx_XString(), JX_PUSHSEND_KEEPALIVE);
  if (notify == 1) FireState(1);
  return 1;
}

// Tries the current address and then the servers left in the list, without asking script for new
// ones. Returns 0 or -201. Every way out calls resume first, or a paused reader would stay paused.
int Jx_PushObject::Reconnect(int fromReader) {
  // The reader pauses while another thread reconnects.
  const bool pause = !fromReader && PauseReader();
  auto resume = [&] {
    if (pause) ResumeReader();
  };
  if (m_CurrentIp.IsEmpty()) {
    resume();
    return -201;
  }
  if (m_Connection.IsConnected()) {
    m_Connection.Close();
    EmptySubscriptions();
  }
  const int tls = m_CurrentType.CompareNoCase(u"tcps") == 0;
  for (;;) {
    // retry + 1 tries give retry socket connects, as a first connect makes.
    const int rc = m_Connection.Connect(m_CurrentIp, m_nCurrentPort, m_nRetry.load() + 1, m_nTimeout.load(), 0, tls);
    if ((rc == -5 || rc == -3) && m_Connection.IsConnected()) {
      m_Connection.Close();
      EmptySubscriptions();
    }
    if (rc == 0) {
      resume();
      QueueSend(Jx_XString(), JX_PUSHSEND_KEEPALIVE);
      return 0;
    }
    if (m_Connection.IsConnected()) m_Connection.Close();
    if (!NextServer()) {
      resume();
      return -201;
    }
  }
}

int Jx_PushObject::Disconnect(int notify, int sendBye) {
  // Stopping before the bye goes out: the server's answer closes the
  // connection, and the reader must not take that for a loss. A reader
  // waiting before a reconnect gives it up.
  {
    Jx_MutexLock lock(m_PauseMutex);
    m_bStopping.store(1);
    m_PauseWake.notify_all();
  }
  // After a bye that went out the socket stays open for the answer, which the reader sees as BYEC
  // and closes on. When sending fails no answer can be expected, so the connection is closed here
  // and -401 reported.
  if (sendBye) {
    const int rc = m_Connection.SendBye(1000);
    if (rc < 0) {
      m_Connection.Close();
      SendSetError(-401, -1, Jx_XString(), Jx_XString());
    } else if (notify == 1) {
      FireState(2);
    }
  } else {
    m_Connection.Close();
  }
  EmptySubscriptions();
  return 1;
}

// Sets the flag without waiting for the reader, which stops at its next WaitWhilePaused; a frame
// it is reading is still finished and queued. Returns false when no reader runs, and then nothing
// is paused.
bool Jx_PushObject::PauseReader() {
  Jx_MutexLock lock(m_PauseMutex);
  if (!m_ReaderThread.IsRunning()) return false;
  m_bPaused = true;
  return true;
}

// Clears the pause in any case, but returns true only if a running reader was paused. Resume turns
// false into error -601.
bool Jx_PushObject::ResumeReader() {
  Jx_MutexLock lock(m_PauseMutex);
  const bool was = m_bPaused && m_ReaderThread.IsRunning();
  m_bPaused = false;
  m_PauseWake.notify_all();
  return was;
}

int Jx_PushObject::Suspend() {
  if (!PauseReader()) {
    SendSetError(-501, -1, Jx_XString(), Jx_XString());
    return 0;
  }
  FireState(4);
  return 1;
}

int Jx_PushObject::Resume() {
  if (!ResumeReader()) {
    SendSetError(-601, -1, Jx_XString(), Jx_XString());
    return 0;
  }
  FireState(3);
  return 1;
}

bool Jx_PushObject::IsReaderPaused() {
  Jx_MutexLock lock(m_PauseMutex);
  return m_bPaused;
}

void Jx_PushObject::WaitWhilePaused() {
  Jx_MutexLock lock(m_PauseMutex);
  while (m_bPaused && !m_ReaderThread.IsStopRequested()) lock.Wait(m_PauseWake);
}

// ---------------------------------------------------------------- reader

unsigned Jx_PushObject::ReaderThreadProc(void* param) {
  static_cast<Jx_PushObject*>(param)->ReaderThread();
  return 0;
}

// Waits for data, reads one frame and dispatches it until a stop is requested or the connection is
// lost. The stop request is tested after each blocking step, because the step may have ended just
// for that reason.
void Jx_PushObject::ReaderThread() {
  // Decides whether the end was wanted: after Disconnect m_bStopping is set, so it is cleared and
  // nothing is reported. Otherwise the loss is reported as -100.
  auto lost = [this] {
    if (m_bStopping.load())
      m_bStopping.store(0);
    else
      OnReaderEvent(-100);
  };
  int rejected = 0;  // frames rejected in a row
  for (;;) {
    WaitWhilePaused();
    if (m_ReaderThread.IsStopRequested()) return;
    if (!m_Connection.WaitForData()) {
      if (m_ReaderThread.IsStopRequested()) return;
      // A reconnect of another thread closed the socket under the wait.
      if (IsReaderPaused()) {
        WaitWhilePaused();
        // The other thread succeeded, so reading goes on with the new connection; if not, this
        // counts as a loss.
        if (m_Connection.IsConnected()) continue;
      }
      lost();
      return;
    }
    // A pause may have begun during the wait for data. What has arrived then stays unread until
    // Resume.
    WaitWhilePaused();
    if (m_ReaderThread.IsStopRequested()) return;
    Jx_ObjectPtrT<Jx_PushFrame> frame(new Jx_PushFrame);
    const int rc = m_Connection.ReadFrame(frame.Get(), m_nTimeout.load());
    if (m_ReaderThread.IsStopRequested()) return;
    if (rc == 0) {
      rejected = 0;
      if (DispatchFrame(frame.Get()) == -1) {
        lost();
        return;
      }
    } else if (rc == -6) {
      // Script hears of every rejected frame, and a server that answers
      // with one again and again is called back less and less often.
      SendSetError(-801, -1, Jx_XString(), Jx_XString());
      if (m_Connection.IsConnected()) {
        m_Connection.Close();
        EmptySubscriptions();
      }
      if (!BackOff(++rejected)) return;
      if (m_bStopping.load()) {
        lost();  // a disconnect came meanwhile
        return;
      }
      WaitWhilePaused();
      if (m_ReaderThread.IsStopRequested()) return;
      // Another thread may have connected again while this one waited.
      if (!m_Connection.IsConnected() && Reconnect(1) != 0) {
        OnReaderEvent(-100);
        return;
      }
      OnReaderEvent(100);
    } else if (rc == -7) {
      OnReaderEvent(-801);
    } else {
      lost();
      return;
    }
  }
}

// Three failures double 250 twice to 1000, and the wait is drawn from 500 to 1000 ms. Eight
// failures reach 32000, which is cut to 30000, so the wait is 15000 to 30000 ms. Doubling ends at
// the cap, so a large count cannot overflow. Returns false when the reader has to quit; a
// disconnect ends the wait early but still returns true, and the caller tests m_bStopping itself.
bool Jx_PushObject::BackOff(int failures) {
  // 250 ms after the first failure, doubling up to 30 s; each wait is drawn
  // from its upper half, so that clients that failed together do not all
  // come back together.
  constexpr int kFirstMs = 250, kCapMs = 30000;
  int64_t delay = kFirstMs;
  for (int i = 1; i < failures && delay < kCapMs; ++i) delay *= 2;
  delay = std::min<int64_t>(delay, kCapMs);
  thread_local std::minstd_rand random(std::random_device{}());
  delay = delay / 2 + static_cast<int64_t>(random() % static_cast<uint64_t>(delay / 2 + 1));
  Jx_MutexLock lock(m_PauseMutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  while (!m_bReaderQuit.load() && !m_bShut.load() && m_bStopping.load() == 0) {
    if (!lock.WaitUntil(m_PauseWake, deadline)) break;
  }
  return !m_bReaderQuit.load() && !m_bShut.load();
}

// Returns -1 when the server said goodbye, which ends the reader, and 0 otherwise. The queue takes
// the frame itself as payload, so its bytes count towards the queue's bound.
int Jx_PushObject::DispatchFrame(Jx_PushFrame* frame) {
  const Jx_Buffer& code = frame->m_Code;
  if (code.GetLength() == 4 &&
      Jx_XString::FromAStr(reinterpret_cast<const char*>(code.GetData()), 4, JX_CP_ACP).CompareNoCase(u"BYEC") == 0) {
    m_Connection.Close();
    EmptySubscriptions();
    return -1;
  }
  // A frame without a code and at most one long is a keep-alive. It becomes two messages without
  // payload, the first to arm the timers again.
  if (frame->m_nLength <= 1 && code.GetLength() == 0) {
    QueueMessage(JX_PUSHMSG_ARMTIMERS, nullptr);
    QueueMessage(JX_PUSHMSG_KEEPALIVE, nullptr);
    return 0;
  }
  QueueMessage(Jx_PushConnection::MessageTypeOfCode(code), frame);
  return 0;
}

// Code 100 sends the held subscriptions to the server again; -100 and -801 close the connection
// and report its loss.
void Jx_PushObject::OnReaderEvent(int code) {
  if (code == 100) {
    if (!m_Connection.IsConnected()) return;
    Jx_ArrayT<Jx_Buffer> frames;
    {
      // The frames are built under the lock and sent after it is released, so a slow socket does
      // not block Subscribe on another thread.
      Jx_AutoLock lock(m_SubscriptionLock);
      for (int i = 0; i < m_Subscriptions.GetSize(); ++i)
        frames.Add(Jx_PushConnection::BuildSubscribeFrame(m_Connection.m_nVersion, m_Subscriptions[i]->m_Type,
                                                          m_Subscriptions[i]->m_Ids));
    }
    for (int i = 0; i < frames.GetSize(); ++i) m_Connection.Send(frames[i]);
    return;
  }
  if (code == -100 || code == -801) {
    // A socket error that was a time-out is reported as -101 in place of the code passed in.
    const int reported = m_Connection.GetLastSocketError() == JX_WSAETIMEDOUT ? -101 : code;
    // Closed before script hears of the loss, so that what it asks then
    // already says disconnected.
    m_bStopping.store(1);
    if (m_Connection.IsConnected()) {
      m_Connection.Close();
      EmptySubscriptions();
    }
    SendSetError(reported, -1, Jx_XString(), Jx_XString());
    QueueMessage(JX_PUSHMSG_LOST, nullptr);
  }
}

// Runs on the timer's thread, which Stop joins, so it must not wait for the window: both branches
// just queue something and return.
void Jx_PushObject::OnTimer(int timerId) {
  if (m_bStopping.load() || m_bShut.load()) return;
  if (timerId == kKeepAliveTimerId)
    QueueSend(Jx_XString(), JX_PUSHSEND_KEEPALIVE);
  else
    QueueMessage(JX_PUSHMSG_ARMTIMERS, nullptr);
}

// ---------------------------------------------------------------- commands

Jx_XString Jx_PushObject::ProjectUserPrefix(const Jx_XString& project, const Jx_XString& user) const {
  Jx_XString text;
  if (m_Connection.m_nVersion == 3) {
    text.Append(project.IsEmpty() ? m_Connection.m_ProjectId : project);
    text.Append(u",", 1);
  }
  text.Append(user.IsEmpty() ? m_Connection.m_UserId : user);
  return text;
}

// Maps a command word, in upper or lower case, to a subscription change or a queued send. For the
// table's words and RTID, a4 is the user and a5 the project. An unknown word does nothing.
void Jx_PushObject::Command(const Jx_XString& code, const Jx_XString& a1, const Jx_XString& a2,
                            const Jx_XString& a3, const Jx_XString& a4, const Jx_XString& a5) {
  if (code.CompareNoCase(u"ADDF") == 0) {
    if (Subscribe(a1, a2, a3) == -1) SendSetError(-701, 11, a1, a2);
    return;
  }
  if (code.CompareNoCase(u"DELF") == 0) {
    if (Unsubscribe(a1, a2) == -1) SendSetError(-701, 12, a1, a2);
    return;
  }
  static const struct {
    const char16_t* word;
    int sendType;
  } kPairs[] = {{u"ADUI", JX_PUSHSEND_ADUI}, {u"UNUI", JX_PUSHSEND_UNUI}, {u"MSGC", JX_PUSHSEND_MSGC}};
  for (const auto& p : kPairs) {
    if (code.CompareNoCase(p.word) != 0) continue;
    // For user U7, a1 = X and a2 = Y the text is "U7,X,Y", with the project in front in version 3.
    Jx_XString text = ProjectUserPrefix(a5, a4);
    text.Append(u",", 1);
    text.Append(a1);
    text.Append(u",", 1);
    text.Append(a2);
    QueueSend(text, p.sendType);
    return;
  }
  if (code.CompareNoCase(u"RTID") == 0) QueueSend(ProjectUserPrefix(a5, a4), JX_PUSHSEND_RTID);
}

// For user U7, type T and ids 1 and 2 the text is "U7,T,1,2", with the project in front in version
// 3. Without a connection nothing is queued and -902 is reported.
void Jx_PushObject::RequestMessage(const Jx_XString& topicType, const Jx_XStrArray& ids) {
  if (!IsConnected()) {
    SendSetError(-902, -1, Jx_XString(), Jx_XString());
    return;
  }
  Jx_XString text = ProjectUserPrefix(Jx_XString(), Jx_XString());
  text.Append(u",", 1);
  text.Append(topicType);
  for (int i = 0; i < ids.GetSize(); ++i) {
    text.Append(u",", 1);
    text.Append(ids[i]);
  }
  QueueSend(text, JX_PUSHSEND_REQD);
}

void Jx_PushObject::SendAck(const Jx_XString& messageId) {
  if (!IsConnected()) {
    SendSetError(-1140, -1, Jx_XString(), Jx_XString());
    return;
  }
  Jx_XString text = ProjectUserPrefix(Jx_XString(), Jx_XString());
  text.Append(u",", 1);
  text.Append(messageId);
  QueueSend(text, JX_PUSHSEND_ACKN);
}

void Jx_PushObject::SendResponse(const Jx_XString& response) {
  if (!IsConnected()) {
    SendSetError(-901, -1, Jx_XString(), Jx_XString());
    return;
  }
  Jx_XString text = ProjectUserPrefix(Jx_XString(), Jx_XString());
  text.Append(u",", 1);
  text.Append(response);
  QueueSend(text, JX_PUSHSEND_RECT);
}

// Merges the ids into the topic of the same type: with "A,B" held, "b,C" adds just C and the text
// becomes "A,B,C". Types are compared exactly, ids without regard to case.
int Jx_PushObject::Subscribe(const Jx_XString& type, const Jx_XString& ids, const Jx_XString& mode) {
  Jx_ObjectPtrT<Jx_PushTopic> topic(new Jx_PushTopic(type, ids));
  int added = 0;
  {
    Jx_AutoLock lock(m_SubscriptionLock);
    Jx_PushTopic* entry = nullptr;
    for (int i = 0; i < m_Subscriptions.GetSize() && !entry; ++i)
      if (m_Subscriptions[i]->m_Type == type) entry = m_Subscriptions[i].Get();
    if (!entry) {
      m_Subscriptions.Add(topic);
      added = topic->m_Ids.GetSize();
    } else {
      for (int i = 0; i < topic->m_Ids.GetSize(); ++i) {
        const Jx_XString& id = topic->m_Ids[i];
        bool held = false;
        for (int j = 0; j < entry->m_Ids.GetSize() && !held; ++j) held = entry->m_Ids[j].CompareNoCase(id) == 0;
        if (held) continue;
        if (!entry->m_IdsText.IsEmpty()) entry->m_IdsText.Append(u",", 1);
        entry->m_IdsText.Append(id);
        // Split again after each id, so that a repeated id in the same call is found as held the
        // next time round.
        entry->SplitIds();
        ++added;
      }
    }
  }
  // The lock is released by now, because the reports below may wait for the window. No new id
  // means there is nothing to register.
  if (added == 0) return -1;
  const int index = FindLayoutMessage(type);
  if (index < 0) {
    SendSetError(-703, 11, type, ids);
    return -1;
  }
  Jx_PushLayoutMessage* layout = m_Layout[index].Get();
  // The update modes need key fields in the layout, so a layout without them is refused.
  if ((mode.CompareNoCase(u"update") == 0 || mode.CompareNoCase(u"allupdate") == 0) &&
      layout->m_KeyFieldIds.GetSize() == 0) {
    SendSetError(-703, 11, type, ids);
    return -1;
  }
  // Such a layout is kept in the list here but not registered with the server.
  if (layout->m_bNoReg) return 0;
  if (IsConnected()) {
    Jx_XString text = type;
    text.Append(u",", 1);
    text.Append(ids);
    QueueSend(text, JX_PUSHSEND_ADDF);
    return 0;
  }
  if (Reconnect(0) == 0) OnReaderEvent(100);
  return -1;
}

// Returns -1 when no topic is held at all or the type has no layout, and 0 otherwise, also when
// none of the ids was held and nothing is sent.
int Jx_PushObject::Unsubscribe(const Jx_XString& type, const Jx_XString& ids) {
  Jx_ObjectPtrT<Jx_PushTopic> topic(new Jx_PushTopic(type, ids));
  int removed = 0;
  {
    Jx_AutoLock lock(m_SubscriptionLock);
    if (m_Subscriptions.GetSize() == 0) return -1;
    for (int i = 0; i < m_Subscriptions.GetSize(); ++i) {
      Jx_PushTopic* entry = m_Subscriptions[i].Get();
      if (!(entry->m_Type == type)) continue;
      for (int k = topic->m_Ids.GetSize() - 1; k >= 0; --k) {
        for (int j = 0; j < entry->m_Ids.GetSize(); ++j) {
          if (entry->m_Ids[j].CompareNoCase(topic->m_Ids[k]) != 0) continue;
          entry->m_Ids.Delete(j);
          ++removed;
          // Leaves the loop after the deletion, since the indexes behind j have moved. One entry
          // goes for each id asked for.
          break;
        }
      }
      // Rebuilds the text from the ids left, so "A,B,C" without B becomes "A,C".
      Jx_XString rest;
      for (int j = 0; j < entry->m_Ids.GetSize(); ++j) {
        if (j) rest.Append(u",", 1);
        rest.Append(entry->m_Ids[j]);
      }
      entry->m_IdsText = rest;
      // The entry goes with its last id and must not be used after this; the break below also
      // keeps the shifted index from being used.
      if (entry->m_Ids.GetSize() == 0) m_Subscriptions.Delete(i);
      break;
    }
  }
  if (removed == 0) return 0;
  const int index = FindLayoutMessage(type);
  if (index < 0) {
    SendSetError(-702, 12, type, ids);
    return -1;
  }
  if (m_Layout[index]->m_bNoReg) return 0;
  Jx_XString text = type;
  text.Append(u",", 1);
  text.Append(ids);
  QueueSend(text, JX_PUSHSEND_DELF);
  return 0;
}

// ---------------------------------------------------------------- handles

uint32_t Jx_PushObjectHandleManager::CreateHandleValue(Jx_PushObject*) {
  return static_cast<uint32_t>(HandleMap().CreateHandleValue());
}

// A handle already in the map keeps its client; the new one is ignored.
void Jx_PushObjectHandleManager::SetHandle(uint32_t handle, Jx_PushObject* client) {
  if (!HandleMap().Contains(handle)) HandleMap().SetHandle(handle, client);
}

Jx_PushObject* Jx_PushObjectHandleManager::FromHandle(uint32_t handle) { return HandleMap().FromHandle(handle); }

void Jx_PushObjectHandleManager::RemoveHandle(uint32_t handle) {
  // The counted reference keeps the client alive through Shutdown and the removal, even if the map
  // held the last other one. An unknown handle is ignored.
  Jx_ObjectPtrT<Jx_PushObject> client(HandleMap().FromHandle(handle));
  if (!client) return;
  client->Shutdown();
  HandleMap().RemoveHandle(handle);
}

int Jx_PushObjectHandleManager::GetCount() { return HandleMap().GetCount(); }
