#include "host/jx_debugbridge.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_wndmsgparam.h"
#include "host/jx_confirmrequest.h"
#include "host/jx_inspectoragent.h"
#include "host/jx_inspectortext.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "port/jx_port_debugkey.h"
#include "port/jx_port_endsignal.h"
#include "port/jx_port_peer.h"

namespace {

// Reads exactly `length` bytes; false when the connection failed or closed.
bool ReceiveExact(Jx_Socket& socket, uint8_t* data, int length) {
  int got = 0;
  while (got < length) {
    const int n = socket.Receive(data + got, length - got, 0);
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- connection

int Jx_DebugConnection::Receive(Jx_Buffer& out) {
  uint8_t header[4];
  if (!ReceiveExact(m_Socket, header, 4)) return -1;
  if (!(header[0] & 0x80)) {
    // Unframed bytes: the four and whatever else is waiting form one message.
    const int waiting = m_Socket.GetAvailable();
    out.SetData(header, 4);
    if (waiting > 0) {
      Jx_Buffer rest;
      uint8_t* data = rest.GetBuffer(waiting);
      if (!data || !ReceiveExact(m_Socket, data, waiting)) return -1;
      out.Append(data, waiting);
    }
    return out.GetLength();
  }
  const uint32_t length =
      ((static_cast<uint32_t>(header[0]) & 0x7F) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
  // The peer's word is not a reason to allocate gigabytes.
  if (length > static_cast<uint32_t>(JX_DEBUG_MAX_MESSAGE)) {
    JxDebugMsg("IDE debugger: a message of %u bytes was refused\r\n", length);
    return -1;
  }
  out.Empty();
  // The buffer grows with what arrives, not with what was announced.
  uint8_t piece[16384];
  for (uint32_t got = 0; got < length;) {
    const int want = static_cast<int>(std::min<uint32_t>(sizeof piece, length - got));
    const int n = m_Socket.Receive(piece, want, 0);
    if (n <= 0) return -1;
    out.Append(piece, n);
    got += static_cast<uint32_t>(n);
  }
  return static_cast<int>(length);
}

int Jx_DebugConnection::ReadKey(const std::string& key, std::string& got) {
  const size_t whole = 4 + key.size();
  if (key.empty() || got.size() >= whole) return -1;
  char bytes[4 + 128];
  const size_t want = std::min(whole - got.size(), sizeof bytes);
  const int n = m_Socket.Receive(bytes, static_cast<int>(want), -1);
  if (n == 0) return -1;  // closed
  if (n < 0) {
    const int status = m_Socket.GetLastError();
    return status == JX_WSAETIMEDOUT || status == JX_WSAEWOULDBLOCK ? 0 : -1;
  }
  got.append(bytes, static_cast<size_t>(n));
  if (got.size() >= 4) {
    const auto* h = reinterpret_cast<const uint8_t*>(got.data());
    const uint32_t length = ((static_cast<uint32_t>(h[0]) & 0x7F) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
    if (!(h[0] & 0x80) || length != key.size()) return -1;
  }
  if (got.size() < whole) return 0;
  // Every byte is compared, so the time taken tells nothing of the key.
  unsigned diff = 0;
  for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(got[4 + i] ^ key[i]);
  return diff == 0 ? 1 : -1;
}

int Jx_DebugConnection::Send(const v8_inspector::StringView& text) {
  if (!m_nConnected.load()) return -1;
  Jx_Buffer bytes;
  JxInspectorBytes(text, bytes);
  const uint32_t length = static_cast<uint32_t>(bytes.GetLength()) | 0x80000000u;
  const uint8_t header[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  int rc = m_Socket.SendPacket(header, 4);
  for (int at = 0; rc >= 0 && at < bytes.GetLength(); at += JX_DEBUG_SEND_PIECE) {
    const int piece = bytes.GetLength() - at < JX_DEBUG_SEND_PIECE ? bytes.GetLength() - at : JX_DEBUG_SEND_PIECE;
    rc = m_Socket.SendPacket(bytes.GetData() + at, piece);
  }
  if (rc < 0) {
    // A reset connection is closed; the reading thread then ends it.
    if (m_Socket.GetLastError() == JX_WSAECONNRESET) m_Socket.Close();
    return -1;
  }
  m_Socket.SetLastError(0);
  return 0;
}

// ---------------------------------------------------------------- client

Jx_DebugClient::Jx_DebugClient(v8::Isolate* isolate, Jx_PlatformGlobal* platform, int /*port*/, int breakOnStart)
    : m_nBreakOnStart(breakOnStart), m_pIsolate(isolate), m_pPlatform(platform) {
  m_pInspector = v8_inspector::V8Inspector::create(isolate, this);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!context.IsEmpty()) m_Context.Reset(isolate, context);
  AnnounceContext();
}

void Jx_DebugClient::AnnounceContext() {
  if (m_bContextAnnounced || m_Context.IsEmpty()) return;
  v8::HandleScope scope(m_pIsolate);
  m_pInspector->contextCreated(
      v8_inspector::V8ContextInfo(m_Context.Get(m_pIsolate), 1, JxInspectorView(u"v8 Inspector Context")));
  m_bContextAnnounced = true;
}

Jx_DebugClient::~Jx_DebugClient() {
  m_pChannel.reset();
  m_pInspector.reset();
  m_Context.Reset();
  Jx_AutoLock hold(m_Lock);
  m_Queue.clear();
  if (m_hWake) JxCloseEvent(m_hWake);
  m_hWake = nullptr;
}

void Jx_DebugClient::runMessageLoopOnPause(int) { RunPauseLoop(); }

void Jx_DebugClient::quitMessageLoopOnPause() {
  Jx_AutoLock hold(m_Lock);
  m_nQuit = 1;
  if (m_hWake) JxSetEvent(m_hWake);
}

void Jx_DebugClient::runIfWaitingForDebugger(int) {
  Jx_AutoLock hold(m_Lock);
  m_nWaiting = 0;
  if (m_hWake) JxSetEvent(m_hWake);
}

v8::Local<v8::Context> Jx_DebugClient::ensureDefaultContextInGroup(int) {
  return m_Context.IsEmpty() ? v8::Local<v8::Context>() : m_Context.Get(m_pIsolate);
}

void Jx_DebugClient::Queue(Item item) {
  {
    Jx_AutoLock hold(m_Lock);
    m_Queue.push_back(std::move(item));
    // The event is made and closed under this lock: never set after its close.
    if (m_hWake) {
      JxSetEvent(m_hWake);
      return;
    }
  }
  if (m_pPlatform) {
    if (Jx_StartupLink* link = m_pPlatform->GetStartupLink()) {
      Jx_WndMsgParam none;
      // The platform object handles the message; with no target the
      // platform window would take it and drop it.
      link->PostPlatformMessage(JX_PGMSG_PUMP_SCRIPT_TASKS, none, none, m_pPlatform);
    }
  }
}

void Jx_DebugClient::QueueConnect(std::shared_ptr<Jx_DebugConnection> connection) {
  Queue(Item{0, Jx_Buffer(), std::move(connection)});
}
void Jx_DebugClient::QueueMessage(const Jx_Buffer& payload) { Queue(Item{1, payload, nullptr}); }
void Jx_DebugClient::QueueDisconnect() { Queue(Item{2, Jx_Buffer(), nullptr}); }

void Jx_DebugClient::Connect(const std::shared_ptr<Jx_DebugConnection>& connection) {
  if (m_nConnected.load()) Disconnect();
  // The last tool's leave reported the context destroyed; this tool must
  // find it as the first one did.
  AnnounceContext();
  auto channel = std::make_unique<Jx_DebugChannel>(connection);
  channel->m_pSession = m_pInspector->connect(1, channel.get(), v8_inspector::StringView());
  m_pChannel = std::move(channel);
  m_nConnected = 1;
  // The engine keeps a scheduled pause only while its debugger is on, so
  // the pause is asked for once the tool has turned it on.
  m_nPauseOnEnable = m_nBreakOnStart;
}

bool Jx_DebugClient::DispatchOne() {
  Item item;
  bool more;
  {
    Jx_AutoLock hold(m_Lock);
    if (m_Queue.empty()) return false;
    item = std::move(m_Queue.front());
    m_Queue.pop_front();
    more = !m_Queue.empty();
    if (more && m_hWake) JxSetEvent(m_hWake);
  }
  v8::HandleScope scope(m_pIsolate);
  // The tool's message is an entry into script: what it queued runs when it
  // ends, unless the script is paused further up the stack.
  Jx_ScriptUtil::ScriptEntry entry(m_pIsolate);
  switch (item.kind) {
    case 0:
      Connect(item.connection);
      break;
    case 1:
      if (m_pChannel && m_pChannel->m_pSession) {
        m_pChannel->m_pSession->dispatchProtocolMessage(
            v8_inspector::StringView(item.payload.GetData(), static_cast<size_t>(item.payload.GetLength())));
        const std::string_view text(reinterpret_cast<const char*>(item.payload.GetData()),
                                    static_cast<size_t>(item.payload.GetLength()));
        if (m_nPauseOnEnable && text.find("Debugger.enable") != std::string_view::npos) {
          m_nPauseOnEnable = 0;
          m_pChannel->m_pSession->schedulePauseOnNextStatement(JxInspectorView(u"Break on Start"), JxInspectorView(u"Break on Start"));
        }
      }
      break;
    default:
      Disconnect();
      break;
  }
  return true;
}

bool Jx_DebugClient::OpenWake() {
  Jx_AutoLock hold(m_Lock);
  if (m_hWake) return false;
  m_hWake = JxCreateEvent(false, !m_Queue.empty());
  return m_hWake != nullptr;
}

void Jx_DebugClient::CloseWake() {
  Jx_AutoLock hold(m_Lock);
  if (m_hWake) JxCloseEvent(m_hWake);
  m_hWake = nullptr;
}

int Jx_DebugClient::WaitForDebugger() {
  if (m_nWaiting.load()) {
    m_nWaiting = 0;
    return -1;
  }
  m_nWaiting = 1;
  if (!OpenWake()) {
    m_nWaiting = 0;
    return -1;
  }
  // Only this thread makes and closes the wake event.
  Jx_EventHandle wake;
  {
    Jx_AutoLock hold(m_Lock);
    wake = m_hWake;
  }
  // The tool's messages (breakpoints, say) run one by one until it says
  // run, or until the session asks the program to end (looked at between
  // waits of this length).
  constexpr uint32_t kEndLookMs = 100;
  while (m_nWaiting.load() && !JxPortGetEndSignal()) {
    const uint32_t woke = JxWaitForEvent(wake, kEndLookMs);
    if (woke == JX_WAIT_TIMEOUT) continue;
    if (woke != JX_WAIT_OBJECT_0) break;
    DispatchOne();
  }
  while (DispatchOne()) {
  }
  CloseWake();
  m_nWaiting = 0;
  return 0;
}

void Jx_DebugClient::RunPauseLoop() {
  if (!m_pChannel || m_nInPause) return;
  const bool ownWake = OpenWake();
  m_nInPause = 1;
  m_nQuit = 0;
  Jx_EventHandle wake;  // made and closed by this thread alone
  {
    Jx_AutoLock hold(m_Lock);
    wake = m_hWake;
  }
  while (!m_nQuit.load() && !JxPortGetEndSignal()) {
    const uint32_t woke = JxWaitForEvent(wake, 10);
    if (m_nQuit.load()) break;
    bool pending;
    {
      Jx_AutoLock hold(m_Lock);
      pending = !m_Queue.empty();
    }
    if (woke == JX_WAIT_OBJECT_0 || pending) {
      DispatchOne();
    } else if (woke != JX_WAIT_TIMEOUT) {
      break;
    } else {
      PassPausedInput();
    }
  }
  m_nQuit = 0;
  m_nInPause = 0;
  if (ownWake) CloseWake();
}

void Jx_DebugClient::Disconnect() {
  if (!m_nConnected.load()) return;
  m_nConnected = 0;
  quitMessageLoopOnPause();
  if (m_pInspector && m_pIsolate && !m_Context.IsEmpty()) {
    v8::HandleScope scope(m_pIsolate);
    m_pInspector->contextDestroyed(m_Context.Get(m_pIsolate));
    m_bContextAnnounced = false;
  }
  m_pChannel.reset();
}

// ---------------------------------------------------------------- bridge

int Jx_DebugBridge::Start(Jx_PlatformGlobal* platform, int port, int breakOnStart) {
  if (!platform) return -1;
  return StartEngine(platform->GetIsolate(), platform, port, breakOnStart);
}

int Jx_DebugBridge::StartEngine(v8::Isolate* isolate, Jx_PlatformGlobal* platform, int port, int breakOnStart) {
  if (!isolate || m_pClient) return -1;
  m_pClient = std::make_unique<Jx_DebugClient>(isolate, platform, port, breakOnStart);
  Jx_Socket::InitSocketEnv();
  // Listening here rather than on the thread lets the load know at once
  // that no tool can ever connect, instead of waiting for one.
  if (m_Listen.Listen(port, u"127.0.0.1", 10, 48) != 0) {
    JxDebugMsg("IDE debugger: port %d cannot be listened on; the run goes on without a debugger\r\n", port);
    m_Listen.Close();
    Jx_Socket::CleanUpSocketEnv();
    return -1;
  }
  // The key file is written only once the port is this run's, so a key
  // of another run on the same port is never replaced.
  if (WriteKey() != 0) {
    JxDebugMsg("IDE debugger: the key of port %d cannot be written; the run goes on without a debugger\r\n",
               m_Listen.GetLocalPort());
  } else if (m_Thread.Start(DebugThreadProc, this, u"dv-ins") == 0) {
    return 0;
  }
  RemoveKey();
  m_Listen.Close();
  Jx_Socket::CleanUpSocketEnv();
  return -1;
}

int Jx_DebugBridge::WriteKey() {
  uint8_t bytes[32];
  if (!JxPortRandomBytes(bytes, sizeof bytes)) return -1;
  static const char kHex[] = "0123456789abcdef";
  m_Key.clear();
  for (uint8_t b : bytes) {
    m_Key.push_back(kHex[b >> 4]);
    m_Key.push_back(kHex[b & 15]);
  }
  const int port = m_Listen.GetLocalPort();
  if (JxPortWriteDebugKey(port, m_Key.data(), static_cast<int>(m_Key.size())) != 0) return -1;
  m_nKeyPort = port;
  return 0;
}

void Jx_DebugBridge::RemoveKey() {
  if (m_nKeyPort) JxPortRemoveDebugKey(m_nKeyPort);
  m_nKeyPort = 0;
}

unsigned Jx_DebugBridge::DebugThreadProc(void* param) {
  auto* self = static_cast<Jx_DebugBridge*>(param);
  while (!Jx_Thread::IsCurrentStopRequested()) {
    const std::shared_ptr<Jx_DebugConnection> tool = self->AcceptTool();
    if (!tool) break;
    self->Serve(tool);
  }
  return 0;
}

std::shared_ptr<Jx_DebugConnection> Jx_DebugBridge::AcceptTool() {
  // A connection that has not shown the key yet: what came of its first
  // frame, and until when the rest may take.
  struct Newcomer {
    std::shared_ptr<Jx_DebugConnection> connection;
    std::string got;
    std::chrono::steady_clock::time_point deadline;
  };
  std::vector<Newcomer> waiting;
  std::vector<Jx_Socket*> sockets;
  std::vector<uint8_t> ready;
  auto refuse = [](Newcomer& n, const char* why) {
    JxDebugMsg("IDE debugger: a connection %s was refused\r\n", why);
    n.connection->m_Socket.Close();
  };
  for (;;) {
    // The listener only while there is room: further connections wait in
    // its queue rather than in descriptors of this process.
    const bool listen = waiting.size() < static_cast<size_t>(JX_DEBUG_MAX_WAITING);
    sockets.clear();
    if (listen) sockets.push_back(&m_Listen);
    auto first = std::chrono::steady_clock::time_point::max();
    for (Newcomer& n : waiting) {
      sockets.push_back(&n.connection->m_Socket);
      first = std::min(first, n.deadline);
    }
    int waitMs = 0;  // without limit while nobody waits for a key
    if (!waiting.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()).count();
      waitMs = left < 1 ? 1 : static_cast<int>(left);
    }
    ready.assign(sockets.size(), 0);
    if (Jx_Socket::WaitForAnyRead(sockets.data(), static_cast<int>(sockets.size()), waitMs, ready.data()) < 0) break;
    const auto now = std::chrono::steady_clock::now();
    std::shared_ptr<Jx_DebugConnection> tool;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Newcomer& n = waiting[i];
      int step = 0;
      if (ready[i + (listen ? 1 : 0)]) step = n.connection->ReadKey(m_Key, n.got);
      // A web page can make the user's browser send to this port: whatever
      // does not open with the run's key is cut off before the engine sees it.
      if (step < 0) {
        refuse(n, "without the run's key");
      } else if (step > 0 && !tool) {
        tool = n.connection;
      } else if (step == 0 && now >= n.deadline) {
        refuse(n, "that did not show the run's key in time");
      }
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const Newcomer& n) { return !n.connection->m_Socket.IsValid() || n.connection == tool; }),
                  waiting.end());
    if (tool) {
      // One tool is served at a time: the others are not kept waiting on it.
      for (Newcomer& n : waiting) refuse(n, "beside an attached tool");
      return tool;
    }
    if (listen && ready[0]) {
      auto connection = std::make_shared<Jx_DebugConnection>(m_nNextConnectionId);
      if (m_Listen.Accept(connection->m_Socket, 10) != 0) {
        if (!m_Listen.IsValid()) break;
        continue;
      }
      // Another user's process must not drive the engine as this user.
      if (!JxPortPeerIsSameUser(connection->m_Socket.GetHandle())) {
        JxDebugMsg("%s", "IDE debugger: a connection from another user was refused\r\n");
        connection->m_Socket.Close();
        continue;
      }
      waiting.push_back(
          Newcomer{connection, std::string(), now + std::chrono::milliseconds(m_nKeyWaitMs)});
    }
  }
  for (Newcomer& n : waiting) n.connection->m_Socket.Close();
  return nullptr;
}

void Jx_DebugBridge::Serve(const std::shared_ptr<Jx_DebugConnection>& tool) {
  ++m_nNextConnectionId;
  tool->m_nConnected = 1;
  m_pClient->QueueConnect(tool);
  for (;;) {
    Jx_Buffer message;
    const int n = tool->Receive(message);
    if (n < 0) break;
    if (n > 0) m_pClient->QueueMessage(message);
  }
  tool->m_nConnected = 0;
  tool->m_Socket.Close();
  m_pClient->QueueDisconnect();
}

int Jx_DebugBridge::WaitForConnection(int) {
  if (!m_pClient || !m_Listen.IsValid()) return -1;
  return m_pClient->WaitForDebugger();
}

void Jx_DebugBridge::OnPumpMessage() {
  if (m_pClient) m_pClient->DispatchOne();
}

int Jx_DebugBridge::Stop() {
  if (m_pClient) m_pClient->Disconnect();
  const bool listening = m_Listen.IsValid();
  m_Listen.Close();
  const int rc = m_Thread.StopThread(0);
  RemoveKey();
  if (listening) Jx_Socket::CleanUpSocketEnv();
  m_pClient.reset();
  return rc;
}
