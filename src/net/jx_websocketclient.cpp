#include "net/jx_websocketclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "basic/jx_ascii.h"
#include "basic/jx_astring.h"
#include "basic/jx_base64.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_wsframe.h"
#include "net/jx_commmanager.h"
#include "net/jx_httpcertcheck.h"
#include "net/jx_httpproxyfinder.h"
#include "net/jx_httpstatus.h"
#include "net/jx_websocketreader.h"
#include "port/jx_port_digest.h"
#include "port/jx_port_peer.h"
#include "port/jx_port_wsconn.h"

namespace {

constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// The wrapper's private property that holds [receiver, event, error].
constexpr char kScriptValuesKey[] = "drovana.websocket.callbacks";
constexpr int kMaxHeaderBytes = 16384;
// How long the peer may take to answer the upgrade without a time-out of
// the caller's, and the closing handshake.
constexpr int kAnswerMs = 60000;
constexpr int kCloseAnswerMs = 10000;
// At the end of the run: how long the close may wait for room, and for the
// peer's answer (the readers end side by side, so the waits do not add up).
constexpr int kEndSendMs = 1000;
constexpr int kEndAnswerMs = 1000;

std::atomic<uint32_t> g_nextHandle{0};
std::atomic<Jx_WebSocketClient::EventPoster> g_poster{nullptr};

// The clients whose reader holds its reference (started and not yet
// joined), for StopAllReaders.
Jx_Mutex g_readersLock;
std::vector<Jx_WebSocketClient*>& Readers() JX_REQUIRES(g_readersLock) {
  static std::vector<Jx_WebSocketClient*> readers;
  return readers;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Base64(const void* data, int length) {
  return std::string(Jx_AString::Adopt(Jx_Base64::Encode(data, length)).View());
}

std::string AcceptFor(const std::string& key) {
  const std::string text = key + kGuid;
  unsigned char digest[20];
  if (!JxPortSha1(text.data(), text.size(), digest)) return std::string();
  return Base64(digest, 20);
}

// The value of a header line of `head` (names compared in any case).
std::string HeaderValue(const std::string& head, const char* name) {
  const std::string lower = JxLowerAscii(head), key = std::string("\r\n") + JxLowerAscii(name) + ":";
  const size_t at = lower.find(key);
  if (at == std::string::npos) return std::string();
  size_t begin = at + key.size();
  const size_t end = head.find("\r\n", begin);
  while (begin < end && (head[begin] == ' ' || head[begin] == '\t')) ++begin;
  size_t last = end;
  while (last > begin && (head[last - 1] == ' ' || head[last - 1] == '\t')) --last;
  return head.substr(begin, last - begin);
}

}  // namespace

Jx_WebSocketClient::Jx_WebSocketClient() : m_nHandle(++g_nextHandle), m_Reader(u"ws-read") {
  m_pConn = new JxPortWsConnection;
}

Jx_WebSocketClient::~Jx_WebSocketClient() {
  // The reader holds a reference while it runs: here it has ended, and its
  // hold on the wrapper went with it.
  m_Reader.StopThread(0);
  delete m_pConn;
  if (v8::Isolate::TryGetCurrent()) m_Hold.Reset();
}

void Jx_WebSocketClient::SetPlatformWindow(Jx_Object* window) { m_pWindow = window; }

void Jx_WebSocketClient::SetEventPoster(EventPoster poster) { g_poster = poster; }

v8::Local<v8::Object> Jx_WebSocketClient::WrapForScript(v8::Isolate* isolate, v8::Local<v8::Value> receiver,
                                                        v8::Local<v8::Value> event, v8::Local<v8::Value> error) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Object> wrapper = MakeWrapObject(isolate, this);
  if (wrapper.IsEmpty()) return {};
  v8::Local<v8::Value> items[3] = {receiver, event, error};
  if (!KeepScriptValues(isolate, wrapper, kScriptValuesKey, items, 3)) return {};
  m_pIsolate = isolate;
  if (m_bThreadRef) m_Hold.Reset(isolate, wrapper);
  return scope.Escape(wrapper);
}

void Jx_WebSocketClient::SetCloseReason(const Jx_XString& reason) {
  Jx_MutexLock hold(m_ReasonLock);
  m_strCloseReason = reason;
}

Jx_XString Jx_WebSocketClient::GetCloseReason() {
  Jx_MutexLock hold(m_ReasonLock);
  return m_strCloseReason;
}

int Jx_WebSocketClient::Open(const Jx_XString& url, int, int, int timeoutSeconds, int, int, int, int) {
  if (m_bThreadRef || !m_pWindow || !g_poster || !(url.Findi(u"ws://") == 0 || url.Findi(u"wss://") == 0)) return -1;
  // The address goes into the upgrade request as it stands: no blank or
  // control character may add a line to it.
  for (int i = 0; i < url.GetLength(); ++i)
    if (url.GetData()[i] <= u' ' || url.GetData()[i] == 0x7F) return -1;
  m_strUrl = url;
  m_nTimeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0;
  // The reader's own reference: dropped on the UI thread once it has ended.
  Jx_Object::AddRef(this);
  m_bThreadRef = true;
  {
    Jx_MutexLock hold(g_readersLock);
    Readers().push_back(this);
  }
  if (m_Reader.CreateThread(&Jx_WebSocketClient::ReaderProc, this) != 0) {
    JoinReader();  // the caller holds its own reference
    return -1;
  }
  return 0;
}

void Jx_WebSocketClient::JoinReader() {
  m_Reader.StopThread(0);
  if (!m_bThreadRef) return;
  {
    Jx_MutexLock hold(g_readersLock);
    std::vector<Jx_WebSocketClient*>& readers = Readers();
    readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
  }
  m_bThreadRef = false;
  m_Hold.Reset();
  Jx_Object::Release(this);
}

void Jx_WebSocketClient::StopAllReaders() {
  std::vector<Jx_WebSocketClient*> readers;
  {
    Jx_MutexLock hold(g_readersLock);
    readers = Readers();
  }
  // Each reader's reference keeps its client until JoinReader drops it.
  for (Jx_WebSocketClient* client : readers) {
    client->m_bStopping = true;
    client->m_pConn->Wake();
  }
  for (Jx_WebSocketClient* client : readers) {
    client->m_bClosed = true;
    client->JoinReader();
  }
}

unsigned Jx_WebSocketClient::ReaderProc(void* self) {
  static_cast<Jx_WebSocketClient*>(self)->Run();
  return 0;
}

void Jx_WebSocketClient::Fail(uint16_t status, const Jx_XString& reason) {
  uint16_t none = 0;
  if (m_nCloseStatus.compare_exchange_strong(none, status)) SetCloseReason(reason);
}

bool Jx_WebSocketClient::Post(uint32_t id, const Jx_XString& text) {
  const EventPoster poster = g_poster;
  // Stopping at the end of the run: nobody handles events any more.
  return !m_bStopping && m_pWindow && poster && poster(m_pWindow, id, this, text) == 0;
}

// ---- the reader thread

void Jx_WebSocketClient::Run() {
  Jx_Buffer pending;
  if (Connect()) {
    // The address: scheme, authority, then the path and query (or "/").
    const std::string url = m_strUrl.ToUtf8();
    const size_t from = url.find("://") + 3;
    const size_t cut = url.find_first_of("/?#", from);
    const std::string authority = url.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    std::string path = cut == std::string::npos || url[cut] == '#' ? "/" : url.substr(cut);
    if (path[0] == '?') path = "/" + path;
    if (const size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    const int refused = Upgrade(authority, path, pending);
    if (refused != 0) {
      Fail(static_cast<uint16_t>(refused), refused == JX_WS_STATUS_BAD_GATEWAY ? u"" : u"Connect Failed");
    } else {
      m_bOpen = true;
      Post(JX_WM_WEBSOCKET_OPEN);
      ReadFrames(pending);
    }
  } else if (const uint32_t refusal = m_pConn->ProxyRefusal()) {
    // The proxy's answer, in words, as a page load behind it tells it.
    const std::string words = JxHttpProxyRefusalText(refusal);
    JxDebugMsg("[(%u) %s::%s]\n", refusal, m_strUrl.ToUtf8().c_str(), words.c_str());
    Fail(JX_WS_STATUS_CONNECT_FAILED, Jx_XString::FromUtf8(words));
  } else {
    Fail(JX_WS_STATUS_CONNECT_FAILED, u"Connect Failed");
  }
  m_pConn->Close();
  if (m_nCloseStatus != JX_WS_STATUS_NORMAL) Post(JX_WM_WEBSOCKET_ERROR);
  Post(JX_WM_WEBSOCKET_CLOSE);
}

bool Jx_WebSocketClient::Connect() {
  const std::string url = m_strUrl.ToUtf8();
  const bool secure = JxLowerAscii(url.substr(0, 4)) == "wss:";
  const std::string address = (secure ? "https" : "http") + url.substr(secure ? 3 : 2);
  Jx_CommManager* comm = GetCommManager();
  JxPortHttpSession::Settings settings = comm && comm->GetSession() ? comm->GetSession()->GetSettings()
                                                                     : JxPortHttpSession::Settings();
  if (settings.userAgent.empty()) settings.userAgent = kJxHttpUserAgent;
  // The live connection goes the way a page load to its address goes.
  Jx_HttpProxyFinder finder;
  if (finder.ResolveProxy(m_strUrl) == 0) {
    const bool named = finder.AccessType() == JX_WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    m_pConn->SetProxy(named ? JxPortHttpProxyMode::kNamed : JxPortHttpProxyMode::kNone, finder.ProxyList(),
                      finder.BypassList());
  }
  return m_pConn->Connect(address, settings, m_nTimeoutMs) == 0;
}

int Jx_WebSocketClient::Upgrade(const std::string& authority, const std::string& path, Jx_Buffer& rest) {
  uint8_t nonce[16];
  if (!JxPortRandomBytes(nonce, sizeof nonce)) return JX_WS_STATUS_CONNECT_FAILED;
  const std::string key = Base64(nonce, sizeof nonce);
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + authority +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                        "\r\nSec-WebSocket-Version: 13\r\n";
  Jx_CommManager* comm = GetCommManager();
  std::string agent = comm && comm->GetSession() ? comm->GetSession()->GetSettings().userAgent : "";
  if (agent.empty()) agent = kJxHttpUserAgent;
  request += "User-Agent: " + agent + "\r\n";
  if (comm && comm->GetCookieManager()) {
    // The cookies the HTTP layer would send to the same address.
    const std::string url = m_strUrl.ToUtf8();
    const bool secure = JxLowerAscii(url.substr(0, 4)) == "wss:";
    const Jx_XString address = Jx_XString::FromUtf8((secure ? "https" : "http") + url.substr(secure ? 3 : 2));
    const std::string cookie = Jx_HttpMakeRequestCookie(*comm->GetCookieManager(), address).ToUtf8();
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  }
  request += "\r\n";
  if (!m_pConn->Send(request.data(), request.size(), m_nTimeoutMs)) return JX_WS_STATUS_CONNECT_FAILED;

  std::string head;
  char chunk[4096];
  size_t end;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHeaderBytes) return JX_WS_STATUS_CONNECT_FAILED;
    const int got = m_pConn->Recv(chunk, sizeof chunk, m_nTimeoutMs > 0 ? m_nTimeoutMs : kAnswerMs);
    if (got <= 0) return JX_WS_STATUS_CONNECT_FAILED;
    head.append(chunk, static_cast<size_t>(got));
  }
  rest = Jx_Buffer(head.data() + end + 4, static_cast<int>(head.size() - end - 4));
  head.resize(end + 2);  // every header line ends in CR LF
  return CheckUpgradeAnswer(head, key);
}

int Jx_WebSocketClient::CheckUpgradeAnswer(const std::string& head, const std::string& key) {
  // "HTTP/1.1 101 Switching Protocols"
  const size_t space = head.find(' ');
  const int status = space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
  if (status == 502) return JX_WS_STATUS_BAD_GATEWAY;
  if (status != 101) return JX_WS_STATUS_CONNECT_FAILED;
  if (JxLowerAscii(HeaderValue(head, "Upgrade")) != "websocket" ||
      JxLowerAscii(HeaderValue(head, "Connection")).find("upgrade") == std::string::npos ||
      HeaderValue(head, "Sec-WebSocket-Accept") != AcceptFor(key))
    return JX_WS_STATUS_CONNECT_FAILED;
  return 0;
}

void Jx_WebSocketClient::ReadFrames(Jx_Buffer& pending) {
  Jx_WebSocketReader reader(kReceiveBufferSize, kMaxFrameSize);
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  int64_t closeDeadline = 0, stopDeadline = 0;
  // When the peer's last bytes came, and whether a ping asked for more since.
  int64_t lastHeard = NowMs();
  bool pinged = false;
  for (;;) {
    Jx_WebSocketReader::Found found;
    reader.Read(pending, found);
    for (const Jx_XString& text : found.messages) {
      // The poster waits while the window's queue is full; it fails only
      // when the window is gone, and then nobody is left to read more.
      if (!Post(JX_WM_WEBSOCKET_MESSAGE, text)) {
        SendClose(JX_WS_STATUS_GOING_AWAY, "", kEndSendMs);
        Fail(JX_WS_STATUS_GOING_AWAY, u"");
        return;
      }
    }
    for (const Jx_Buffer& ping : found.pings)
      if (!SendFrame(JX_WS_PONG, ping.GetData(), ping.GetLength())) break;
    if (found.failed) {
      SendClose(found.code, "");
      Fail(found.code, found.reason.GetData());
      return;
    }
    if (found.ended) {
      // The peer's close: answered with its code, which becomes the status
      // unless one was set before.
      if (!m_bCloseSent) SendClose(found.code == JX_WS_STATUS_NONE ? JX_WS_STATUS_NORMAL : found.code, "");
      uint16_t none = 0;
      if (m_nCloseStatus.compare_exchange_strong(none, found.code)) SetCloseReason(found.reason);
      return;
    }
    if (m_bCloseRequested && !m_bCloseSent) SendClose(JX_WS_STATUS_NORMAL, GetCloseReason().ToUtf8());
    if (m_bSendFailed) return;
    // What the next wait waits for, and until when (-1: no limit).
    const int64_t now = NowMs();
    int64_t due = -1;
    if (m_bStopping) {
      // The end of the run: the peer is told, and its answer gets a moment.
      if (!m_bCloseSent) SendClose(JX_WS_STATUS_GOING_AWAY, "", kEndSendMs);
      Fail(JX_WS_STATUS_GOING_AWAY, u"");
      if (stopDeadline == 0) stopDeadline = now + kEndAnswerMs;
      if (now >= stopDeadline) return;
      due = stopDeadline;
    } else if (m_bCloseSent) {
      // The close went out: the peer's answer gets its time.
      if (closeDeadline == 0) closeDeadline = now + kCloseAnswerMs;
      if (now >= closeDeadline) {
        Fail(JX_WS_STATUS_NORMAL, u"");
        return;
      }
      due = closeDeadline;
    } else if (m_nTimeoutMs > 0) {
      // Quiet for half the time-out: a ping, which the peer answers; quiet
      // for all of it: the peer or the way to it is gone.
      if (now - lastHeard >= m_nTimeoutMs) {
        Fail(JX_WS_STATUS_RECEIVE_FAILED, u"Failure to receive message");
        return;
      }
      const int64_t pingAt = lastHeard + m_nTimeoutMs / 2;
      if (!pinged && now >= pingAt) {
        pinged = true;
        if (!SendFrame(JX_WS_PING, nullptr, 0, static_cast<int>(lastHeard + m_nTimeoutMs - now))) {
          Fail(JX_WS_STATUS_RECEIVE_FAILED, u"Failure to receive message");
          return;
        }
      }
      due = pinged ? lastHeard + m_nTimeoutMs : pingAt;
    }
    const int waitMs = due < 0 ? -1 : static_cast<int>(std::max<int64_t>(due - now, 0));
    const int got = m_pConn->Recv(buffer.data(), buffer.size(), waitMs);
    if (got < 0) {
      // Closing, the peer may drop the connection without its answer.
      if (m_bCloseSent) Fail(JX_WS_STATUS_NORMAL, u"");
      Fail(JX_WS_STATUS_RECEIVE_FAILED, u"Failure to receive message");
      return;
    }
    if (got > 0) {
      pending.Append(buffer.data(), got);
      lastHeard = NowMs();
      pinged = false;
    }
  }
}

bool Jx_WebSocketClient::SendFrame(int opcode, const void* payload, int length, int limitMs) {
  uint8_t mask[4];
  if (!JxPortRandomBytes(mask, sizeof mask)) return false;
  const Jx_Buffer frame = EncodeWebSocketFrame(opcode, payload, length, mask);
  if (frame.GetLength() == 0) return false;
  Jx_MutexLock hold(m_SendLock);
  return m_pConn->Send(frame.GetData(), static_cast<size_t>(frame.GetLength()),
                       limitMs >= 0 ? std::max(limitMs, 1) : m_nTimeoutMs);
}

bool Jx_WebSocketClient::SendClose(uint16_t code, const std::string& reason, int limitMs) {
  if (m_bCloseSent.exchange(true)) return true;
  std::string body;
  body += static_cast<char>(code >> 8);
  body += static_cast<char>(code & 0xFF);
  // A control frame carries 125 bytes at most; the reason is cut before a
  // character that would not fit whole, so that it stays UTF-8.
  size_t keep = std::min<size_t>(reason.size(), 123);
  while (keep > 0 && keep < reason.size() && (static_cast<unsigned char>(reason[keep]) & 0xC0) == 0x80) --keep;
  body.append(reason, 0, keep);
  return SendFrame(JX_WS_CLOSE, body.data(), static_cast<int>(body.size()), limitMs);
}

// ---- script's calls (UI thread)

int Jx_WebSocketClient::Send(const Jx_XString& type, int, const Jx_XString&, const Jx_XString&,
                             const Jx_XString& data) {
  Jx_Buffer bytes;
  int opcode;
  if (type.CompareNoCase(u"string") == 0) {
    std::string utf8 = data.ToUtf8();
    utf8 += '\0';  // the peers of this system read the zero that ends the text
    bytes = Jx_Buffer(utf8.data(), static_cast<int>(utf8.size()));
    opcode = JX_WS_TEXT;
  } else if (type.CompareNoCase(u"binary") == 0) {
    const int n = data.GetLength();
    uint8_t* out = bytes.GetBuffer(n);
    if (n > 0 && !out) return -1;
    for (int i = 0; i < n; ++i) {
      const char16_t unit = data.GetData()[i];
      if (unit > 0xFF) return -1;
      out[i] = static_cast<uint8_t>(unit);
    }
    opcode = JX_WS_BINARY;
  } else {
    return 0;
  }
  if (!IsOpen()) return -1;
  if (SendFrame(opcode, bytes.GetData(), bytes.GetLength())) return 0;
  Fail(JX_WS_STATUS_SEND_FAILED, u"Failed to send message");
  m_bSendFailed = true;
  m_pConn->Wake();
  return -1;
}

int Jx_WebSocketClient::CloseWebSocketHandle() {
  if (m_bClosed || m_bCloseSent) return 0;
  if (!m_bOpen) {
    // Still connecting: the reader closes once the upgrade is through.
    m_bCloseRequested = true;
    return 0;
  }
  // The code script gave is what its close event reports; the wire carries
  // a normal closure whatever it was (some codes may never be sent).
  if (!SendClose(JX_WS_STATUS_NORMAL, GetCloseReason().ToUtf8())) {
    Fail(JX_WS_STATUS_SEND_FAILED, u"Failed to send message");
    m_bSendFailed = true;
  }
  m_pConn->Wake();  // the reader now waits for the answer with a limit
  return 0;
}

// ---- the events on the UI thread

void Jx_WebSocketClient::HandleWindowMessage(void* client, uint32_t id, const Jx_XString& text) {
  auto* self = dynamic_cast<Jx_WebSocketClient*>(static_cast<Jx_Object*>(client));
  if (self) self->OnScriptEvent(id, text);
}

void Jx_WebSocketClient::OnScriptEvent(uint32_t id, const Jx_XString& text) {
  if (m_bClosed) return;
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  std::optional<v8::HandleScope> scope;
  v8::Local<v8::Value> function, receiver;
  if (isolate && isolate == m_pIsolate) {
    // Taken before the close lets the wrapper go.
    scope.emplace(isolate);
    v8::Local<v8::Object> wrapper = GetWrapper(isolate);
    function = KeptScriptValue(isolate, wrapper, kScriptValuesKey, id == JX_WM_WEBSOCKET_ERROR ? 2 : 1);
    receiver = KeptScriptValue(isolate, wrapper, kScriptValuesKey, 0);
  }
  if (id == JX_WM_WEBSOCKET_CLOSE) {
    // The reader posts the close event last: join it and drop its reference
    // (the message's own keeps this object alive to the end of the call).
    m_bClosed = true;
    JoinReader();
  }
  if (function.IsEmpty() || !function->IsFunction()) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) context = function.As<v8::Function>()->GetCreationContextChecked();
  v8::Context::Scope enter(context);
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  auto set = [&](const char16_t* name, v8::Local<v8::Value> value) {
    event->Set(context, Jx_XString(name).ToV8String(isolate), value).FromMaybe(false);
  };
  switch (id) {
    case JX_WM_WEBSOCKET_OPEN:
      set(u"eventid", Jx_XString(u"onopen").ToV8String(isolate));
      set(u"wshandle", v8::Number::New(isolate, m_nHandle));
      break;
    case JX_WM_WEBSOCKET_MESSAGE:
      set(u"eventid", Jx_XString(u"onmessage").ToV8String(isolate));
      set(u"wshandle", v8::Number::New(isolate, m_nHandle));
      set(u"data", text.ToV8String(isolate));
      break;
    case JX_WM_WEBSOCKET_CLOSE:
      set(u"eventid", Jx_XString(u"onclose").ToV8String(isolate));
      set(u"code", v8::Integer::New(isolate, m_nCloseStatus.load()));
      set(u"reason", GetCloseReason().ToV8String(isolate));
      break;
    case JX_WM_WEBSOCKET_ERROR:
      set(u"eventid", Jx_XString(u"onerror").ToV8String(isolate));
      break;
    default:
      return;
  }
  v8::Local<v8::Value> argv[1] = {event};
  Jx_ScriptUtil::CallFunction(function, receiver, 1, argv);
}
