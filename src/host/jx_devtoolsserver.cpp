/*
 * Runs a debugging endpoint for a script engine on a loopback port. A listen thread accepts
 * connections and gives each a reference-counted session with its own reader thread, which parses
 * HTTP requests and answers the discovery paths under /json. A list request records the session's
 * target id with the server, and a WebSocket upgrade must name a recorded id, so listing comes
 * first. After the upgrade the reader passes messages to the delegate, while replies are queued
 * and written by a sender thread. The server's lock guards sessions, connections and listed ids;
 * where both locks are needed, the session's is taken before the server's.
 */
#include "host/jx_devtoolsserver.h"

#include <jansson.h>
#include <strings.h>
#include <v8.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "basic/jx_base64.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_digest.h"
#include "port/jx_port_peer.h"

namespace {

#include "host/jx_devtoolsprotocol.inc"

const char kBadRequest[] =
    "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nWebSockets request was expected\r\n";
// The address from MakeDebuggerAddress is appended directly, so this text has to end with the ws
// parameter.
const char kFrontendPrefix[] = "chrome-devtools://devtools/bundled/inspector.html?experiments=true&v8only=true&ws=";
// A request larger than this is not a discovery request or an upgrade.
const int kMaxRequestBytes = 1 << 20;
// Connections served at once; more are closed when accepted. Discovery
// requests end within the request time limit and one front end is
// attached at a time, so these are only ever all taken by a flood.
const size_t kMaxConnections = 16;
// How many listed target ids an upgrade may name.
const size_t kListedTargets = 32;

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Null and empty both give an empty string, so callers can choose a default by testing the result
// alone.
std::string Utf8(const char16_t* text) {
  if (!text || !*text) return std::string();
  return Jx_XString(text).ToUtf8();
}

// Loopback host names, as a listen address and as a request's Host.
bool IsLoopbackName(const std::string& host) {
  return host == "127.0.0.1" || EqualsNoCase(host, "localhost") || host == "::1" || host == "[::1]";
}

// "localhost", "127.0.0.1:9229", "[::1]:9229": the host without its port.
bool IsLoopbackHostHeader(const std::string& value) {
  std::string host = value;
  // An IPv6 host contains colons itself, so the port is looked for only behind the bracket:
  // "[::1]:9229" has its bracket at 4, leaves ":9229" to check and keeps "[::1]".
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) return false;
    host = host.substr(0, close + 1);
  } else {
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      // "localhost:9229" has its colon at 9; only digits may follow, and the host is then cut to
      // nine characters. An empty port passes.
      if (host.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
      host.resize(colon);
    }
  }
  // IsLoopbackName also takes the bare ::1 used as a listen address; in a Host header an IPv6
  // address needs its brackets.
  return host != "::1" && IsLoopbackName(host);
}

// Formats 16 random bytes as a version 4 UUID of 36 characters. When no random bytes can be had
// the id is empty, and RememberTarget ignores it, so such a session's id cannot be used for an
// upgrade.
std::string MakeTargetId() {
  uint8_t bytes[16];
  if (!JxPortRandomBytes(bytes, sizeof bytes)) return std::string();
  uint16_t w[8];
  for (int i = 0; i < 8; ++i) w[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  char text[40];
  // The masks put in the version and variant bits: 0xABCD in w[3] becomes 0x4BCD, and 0xFFFF in
  // w[4] becomes 0xBFFF.
  std::snprintf(text, sizeof text, "%04x%04x-%04x-%04x-%04x-%04x%04x%04x", w[0], w[1], w[2], (w[3] & 0x0FFF) | 0x4000,
                (w[4] & 0x3FFF) | 0x8000, w[5], w[6], w[7]);
  return text;
}

// The WebSocket handshake answer: SHA-1 over the client's key and the protocol's fixed GUID, in
// base64. The 20 digest bytes give 28 characters.
std::string MakeWebSocketAccept(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[20];
  if (!JxPortSha1(text.data(), text.size(), digest)) {
    JxDebugMsg("Failed to get hash value. (%d)\r\n", -1);
    return std::string();
  }
  const Jx_AString encoded = Jx_AString::Adopt(Jx_AStrHeap::_EncodeBase64(digest, 20));
  return std::string(encoded.View());
}

// Replaces one character by one, so the length stays: a"b becomes a_b.
std::string EscapeJsonUrl(std::string url) {
  for (char& c : url) {
    if (c == '"' || c == '\\') c = '_';
  }
  return url;
}

// Takes over the caller's reference: the value must not be used afterwards. A failed dump gives an
// empty string.
std::string DumpJson(json_t* value) {
  char* text = json_dumps(value, JSON_INDENT(2) | JSON_PRESERVE_ORDER);
  json_decref(value);
  std::string out = text ? text : "";
  free(text);
  return out;
}

// ---------------------------------------------------------------- parser callbacks

Jx_DevToolsRequest* RequestOf(http_parser* p) { return static_cast<Jx_DevToolsRequest*>(p->data); }

int OnMessageBegin(http_parser* p) {
  Jx_DevToolsRequest* r = RequestOf(p);
  r->lastPart = 0;
  r->url.clear();
  r->headerName.clear();
  r->headerValue.clear();
  r->body.Empty();
  r->headers.clear();
  return 0;
}
int OnUrl(http_parser* p, const char* at, size_t n) {
  RequestOf(p)->url.append(at, n);
  return 0;
}
// The parser may deliver one name in several pieces when a read splits it. lastPart tells a
// continuation from a new name: "Ho" then "st" both arrive with 11 set and join to "Host", while a
// name after a value starts afresh.
int OnHeaderField(http_parser* p, const char* at, size_t n) {
  Jx_DevToolsRequest* r = RequestOf(p);
  if (r->lastPart != 11) r->headerName.clear();
  r->lastPart = 11;
  r->headerName.append(at, n);
  return 0;
}
int OnHeaderValue(http_parser* p, const char* at, size_t n) {
  Jx_DevToolsRequest* r = RequestOf(p);
  if (r->lastPart != 12) r->headerValue.clear();
  r->lastPart = 12;
  r->headerValue.append(at, n);
  // The entry is written after each piece, so a split value is stored first in part and then
  // overwritten by the longer text. A name repeated in the same spelling keeps its place and takes
  // the later value.
  for (auto& entry : r->headers) {
    if (entry.first == r->headerName) {
      entry.second = r->headerValue;
      return 0;
    }
  }
  r->headers.emplace_back(r->headerName, r->headerValue);
  return 0;
}
int OnBody(http_parser* p, const char* at, size_t n) {
  Jx_DevToolsRequest* r = RequestOf(p);
  if (r->lastPart != 20) r->body.Empty();
  r->lastPart = 20;
  r->body.Append(at, static_cast<int>(n));
  return 0;
}
int OnMessageComplete(http_parser* p) {
  RequestOf(p)->complete = 1;
  // Stop at the end of the request: what follows belongs to the next one.
  return 1;
}

const http_parser_settings& Settings() {
  // Reader threads of several sessions may get here at once; a function-local static is
  // initialised exactly once even then.
  static const http_parser_settings settings = [] {
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_message_begin = OnMessageBegin;
    s.on_url = OnUrl;
    s.on_header_field = OnHeaderField;
    s.on_header_value = OnHeaderValue;
    s.on_body = OnBody;
    s.on_message_complete = OnMessageComplete;
    return s;
  }();
  return settings;
}

}  // namespace

// ---------------------------------------------------------------- request

Jx_DevToolsRequest::Jx_DevToolsRequest() {
  http_parser_init(&parser, HTTP_REQUEST);
  // The callbacks find the request through this pointer, so a copied or moved object would have
  // them write into the old one.
  parser.data = this;
}

// Returns -9 for a malformed or oversized request, 0 while more bytes are needed, and a positive
// number once the request is whole. May be called repeatedly with successive reads; the parser
// keeps its place between them.
int Jx_DevToolsRequest::Feed(const uint8_t* data, int length) {
  received += length;
  const size_t parsed =
      http_parser_execute(&parser, &Settings(), reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  const auto err = HTTP_PARSER_ERRNO(&parser);
  // Our own stop at the end of the request shows as a callback failure.
  if (err != HPE_OK && !(complete && err == HPE_CB_message_complete)) return -9;
  method = static_cast<int>(parser.method);
  upgrade = parser.upgrade;
  if (parser.upgrade && !complete) complete = 1;  // the parser stops after an upgrade's headers
  // The limit applies to a request that is still unfinished: after 1,048,576 bytes without an end
  // it may go on, one byte more gives -9.
  if (!complete) return received > kMaxRequestBytes ? -9 : 0;
  // Bytes behind the request are kept for Upgrade: of 300 received with 280 parsed, the last 20 go
  // into rest.
  if (parsed < static_cast<size_t>(length)) rest.SetData(data + parsed, length - static_cast<int>(parsed));
  // At least 1, because ReadRequest takes 0 to mean that the request is unfinished.
  return static_cast<int>(parsed) > 0 ? static_cast<int>(parsed) : 1;
}

// The first match wins. The pointer leads into headers and is good only until that list changes.
const std::string* Jx_DevToolsRequest::FindHeader(const char* name, bool exactCase) const {
  for (const auto& entry : headers) {
    if (exactCase ? entry.first == name : EqualsNoCase(entry.first, name)) return &entry.second;
  }
  return nullptr;
}

// ---------------------------------------------------------------- session

Jx_DevToolsSession::Jx_DevToolsSession(Jx_DevToolsServer* server, int id)
    : m_nId(id),
      m_TargetId(MakeTargetId()),
      m_pServer(server),
      m_SenderThread(u"dv-ins-out"),
      m_ReaderThread(u"dv-ins-read") {
  m_SendEvent.Create(false, false);
}

// Running threads hold references of their own, so both have left their loops by now. The last
// Release may come from either of them, and then this runs on that thread.
Jx_DevToolsSession::~Jx_DevToolsSession() {
  Close();
  m_SenderThread.StopThread(0);
}

// Fills the request with one WebSocket message (mode 1) or one whole HTTP request. A result below
// 1 ends the reader's loop. Feed returns 0 until the request is whole, so a timeout or a closed
// connection halfway leaves the sum at 0 and ends it too.
int Jx_DevToolsSession::ReadRequest(Jx_DevToolsRequest& request) {
  const int state = m_nState.load();
  if (state == kWebSocket) {
    Jx_Buffer message;
    const int n = ReceiveWebSocketMessage(m_Socket, message, 0);
    if (n > 0) {
      request.mode = 1;
      request.body = message;
    }
    return n;
  }
  if (state != kHttp) return -1;
  // The whole request, not each read, has a time limit: a client that
  // sends nothing, or a byte now and then, does not keep the connection.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_pServer->m_nRequestTimeMs);
  int sum = 0;
  for (;;) {
    // Each wait gets only what is left of the limit: were it 5,000 ms and the first bytes came
    // after 4,200, the next wait would last at most 800.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || m_Socket.WaitForRead(static_cast<int>(left)) != 1) return sum;
    Jx_Buffer bytes;
    if (ReceiveWebSocketMessage(m_Socket, bytes, 0) <= 0) return sum;
    const int r = request.Feed(bytes.GetData(), bytes.GetLength());
    if (r < 0) {
      if (r == -9) SendBadRequest();
      return r;
    }
    sum += r;
    if (r > 0) return sum;
  }
}

// A negative result makes the reader close the connection; 0 or more lets it read the next
// request. WebSocket messages go to the delegate as they are, HTTP requests are either discovery
// or an upgrade.
int Jx_DevToolsSession::HandleRequest(Jx_DevToolsRequest& request) {
  if (m_nState.load() == kWebSocket) {
    if (request.mode != 1 || request.body.IsEmpty()) return -1;
    m_pServer->DeliverToDelegate(m_nId, request.body);
    return 0;
  }
  if (request.method != HTTP_GET) return -1;
  // A request that names another host may come from a web page whose name
  // was pointed at this machine; it gets nothing it could use.
  const std::string* host = request.FindHeader("Host", false);
  if (!host || !IsLoopbackHostHeader(*host)) {
    SendBadRequest();
    return -1;
  }
  const std::string* key = request.FindHeader("Sec-WebSocket-Key", true);
  if (!request.upgrade) {
    int rc;
    {
      // Keeps Close from shutting the socket between the header and the body. The block ends
      // before SendBadRequest, which takes the same lock.
      Jx_AutoLock hold(m_Lock);
      rc = ServeJson(request.url);
    }
    if (rc == -1) {
      SendBadRequest();
      return -1;
    }
    return rc;
  }
  if (!key || Upgrade(request, *key) == -1) {
    SendBadRequest();
    return -1;
  }
  return 0;
}

// REQUIRES: m_Lock held. Words are matched by prefix and without regard to case: "/json" and
// "/json/" leave nothing and mean the list, "/json/version" leaves "version". On -1 the caller
// answers with a bad request.
int Jx_DevToolsSession::ServeJson(const std::string& path) {
  if (path.size() < 5 || strncasecmp(path.c_str(), "/json", 5) != 0) return -1;
  size_t at = 5;
  if (path.size() > 5 && path[5] == '/') at = 6;
  const std::string rest = path.substr(at);
  auto startsWith = [&rest](const char* word) { return strncasecmp(rest.c_str(), word, std::strlen(word)) == 0; };

  if (rest.empty() || startsWith("list")) {
    const std::string address = m_pServer->MakeDebuggerAddress(m_TargetId);
    json_t* target = json_object();
    json_object_set_new(target, "description", json_string("drovana instance"));
    json_object_set_new(target, "id", json_string(m_TargetId.c_str()));
    json_object_set_new(target, "title", json_stringn(m_Title.data(), m_Title.size()));
    const std::string url = EscapeJsonUrl(m_Url);
    json_object_set_new(target, "url", json_stringn(url.data(), url.size()));
    json_object_set_new(target, "type", json_string("node"));
    json_object_set_new(target, "devtoolsFrontendUrl", json_string((kFrontendPrefix + address).c_str()));
    json_object_set_new(target, "webSocketDebuggerUrl", json_string(("ws://" + address).c_str()));
    json_t* list = json_array();
    json_array_append_new(list, target);
    // Recorded before the answer leaves, so a client that upgrades as soon as it has read the id
    // finds it on the list.
    m_pServer->RememberTarget(m_TargetId);
    return SendJson(DumpJson(list));
  }
  if (startsWith("protocol")) {
    const std::string doc = Jx_DevToolsServer::GetProtocolDocument();
    // Empty means that the built-in document did not unpack.
    if (doc.empty()) return -1;
    return SendJson(doc);
  }
  if (startsWith("version")) {
    json_t* version = json_object();
    json_object_set_new(version, "Browser", json_string("v8shell/0.1"));
    json_object_set_new(version, "Protocol-Version", json_string("1.1"));
    json_object_set_new(version, "V8-Version", json_string(v8::V8::GetVersion()));
    return SendJson(DumpJson(version));
  }
  if (startsWith("activate")) {
    std::string id = rest.substr(8);
    if (!id.empty() && id[0] == '/') id.erase(0, 1);
    // The slash is already gone: "activate/ab" leaves "ab". Without the test for an empty own id,
    // a bare "activate" would match a session that has none.
    if (m_TargetId.empty() || id != m_TargetId) return -1;
    return SendJson("Target activated");
  }
  return 0;
}

// REQUIRES: m_Lock held, as header and body are two sends. A failed send gives a negative result,
// which travels through HandleRequest and ends the reader.
int Jx_DevToolsSession::SendJson(const std::string& body) {
  char header[200];
  const int n = std::snprintf(header, sizeof header,
                              "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n"
                              "Cache-Control: no-cache\r\nContent-Length: %zu\r\n\r\n",
                              body.size());
  int rc = SendOnSocket(m_Socket, header, n);
  if (rc >= 0) rc = SendOnSocket(m_Socket, body.data(), static_cast<int>(body.size()));
  return rc;
}

int Jx_DevToolsSession::SendBadRequest() {
  Jx_AutoLock hold(m_Lock);
  // The array's size counts the terminating zero, which must not go out.
  return SendOnSocket(m_Socket, kBadRequest, static_cast<int>(sizeof kBadRequest - 1));
}

int Jx_DevToolsSession::Upgrade(const Jx_DevToolsRequest& request, const std::string& key) {
  // Only the front end of this system may attach, and only to a target
  // that this server has listed.
  if (const std::string* origin = request.FindHeader("Origin", false)) {
    // Tested only when the header is present: browsers send Origin with a WebSocket handshake,
    // other tools may leave it out.
    if (*origin != "devtools://devtools" && *origin != "chrome-devtools://devtools") {
      JxDebugMsg("DevTools: upgrade from origin %s refused\r\n", origin->c_str());
      return -1;
    }
  }
  // The path is a slash and the target id; a lone slash would name an empty id.
  if (request.url.size() < 2 || request.url[0] != '/' || !m_pServer->IsListedTarget(request.url.substr(1))) {
    return -1;
  }
  int rc;
  {
    // Held over the answer, the change of state and the sender's start, so Close comes either
    // before or after all of them.
    Jx_AutoLock hold(m_Lock);
    const std::string accept = MakeWebSocketAccept(key);
    char response[256];
    const int n = std::snprintf(response, sizeof response,
                                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: %s\r\n\r\n",
                                accept.c_str());
    {
      Jx_MutexLock send(m_Socket.m_SendLock);
      rc = m_Socket.SendPacket(response, n);
    }
    if (rc < 0) return -1;
    // Changed only after the 101 answer has gone out, since up to there the stream is still HTTP.
    m_nState = kWebSocket;
    m_Socket.m_nWebSocketMode = 1;
    // Frames the client sent right behind its request.
    m_Socket.m_Pending = request.rest;
    // Taken before the start, because the thread may run to its own Release before Start returns.
    // If it does not start, the reference is given back here.
    Jx_Object::AddRef(this);  // the sender thread's
    if (m_SenderThread.Start(SenderThreadProc, this, u"dv-ins-out") != 0) Jx_Object::Release(this);
  }
  // Called without the session's lock: Attach closes other sessions under their locks, and two
  // upgrades at the same time could otherwise wait for each other forever.
  m_pServer->Attach(m_nId, this);
  return rc;
}

void Jx_DevToolsSession::Queue(const Jx_Buffer& bytes) {
  {
    Jx_AutoLock hold(m_SendQueueLock);
    m_SendQueue.push_back(bytes);
  }
  // Set after the push, so a sender woken by it finds the item.
  m_SendEvent.Set();
}

// Waits only after seeing the queue empty, so several pushes that cause a single wake are all sent
// before the next wait.
unsigned Jx_DevToolsSession::SenderThreadProc(void* param) {
  auto* self = static_cast<Jx_DevToolsSession*>(param);
  for (;;) {
    Jx_Buffer next;
    bool have = false;
    {
      Jx_AutoLock hold(self->m_SendQueueLock);
      if (!self->m_SendQueue.empty()) {
        next = self->m_SendQueue.front();
        self->m_SendQueue.pop_front();
        have = true;
      }
    }
    // Tested after the item was taken: once the session has closed, whatever is still queued is
    // dropped.
    if (self->m_nState.load() != kWebSocket || Jx_Thread::IsCurrentStopRequested()) break;
    if (!have) {
      if (self->m_SendEvent.Wait() != JX_WAIT_OBJECT_0) break;
      continue;
    }
    // Sent outside the queue's lock. Queue runs under the server's lock, so holding it here would
    // let one slow client block the whole server.
    if (SendOnSocket(self->m_Socket, next) < 0) break;
  }
  Jx_Object::Release(self);
  return 0;
}

unsigned Jx_DevToolsSession::ReaderThreadProc(void* param) {
  auto* self = static_cast<Jx_DevToolsSession*>(param);
  Jx_Socket::InitSocketEnv();
  for (;;) {
    // A new object for each round, so no parser state carries over from the last request.
    Jx_DevToolsRequest request;
    if (self->ReadRequest(request) < 1 || self->HandleRequest(request) < 0) break;
  }
  self->Close();
  Jx_Socket::CleanUpSocketEnv();
  Jx_Object::Release(self);
  return 0;
}

// May be called from several threads and more than once. The old state is read and changed under
// the lock, so just one caller finds the session open and goes on to tell the server.
void Jx_DevToolsSession::Close() {
  int was;
  {
    Jx_AutoLock hold(m_Lock);
    was = m_nState.load();
    if (was == kHttp || was == kWebSocket) {
      m_Socket.Close();
      m_nState = kClosed;
    } else {
      m_nState = kIdle;
    }
  }
  if (was != kHttp && was != kWebSocket) return;
  m_SendEvent.Set();  // the sender sees the closed state and ends
  // After the session's lock is released, as OnClosed takes the server's lock and calls the
  // delegate.
  m_pServer->OnClosed(m_nId, this, was == kWebSocket);
}

// ---------------------------------------------------------------- server

Jx_DevToolsServer::Jx_DevToolsServer() : m_ListenThread(u"dv-ins-listen") {}

Jx_DevToolsServer::~Jx_DevToolsServer() { Stop(); }

// Returns 0 once the listen thread runs; -1 without a delegate, while already running or for an
// address beyond loopback; otherwise the error of the listen or thread start. A null or empty
// address means 127.0.0.1.
int Jx_DevToolsServer::Start(Jx_InspectorServerDelegate* delegate, int port, const char16_t* address) {
  if (!delegate || m_bRunning.load()) return -1;
  const std::string host = address && *address ? Utf8(address) : std::string("127.0.0.1");
  // Anyone who reaches this port can run code as the user: never listen
  // beyond this machine.
  if (!IsLoopbackName(host)) {
    JxDebugMsg("DevTools server: listen address %s is not a loopback address; the server does not start\r\n",
               host.c_str());
    return -1;
  }
  m_ListenThread.StopThread(0);  // a thread that ended on its own
  m_pDelegate = delegate;
  // Stored without brackets; MakeDebuggerAddress puts them back.
  m_Address = host == "[::1]" ? "::1" : host;
  const Jx_XString listenAt = Jx_XString::FromUtf8(m_Address);
  const int rc = m_ListenSocket.Listen(port, listenAt.GetData(), 10, 48);
  if (rc != 0) return rc;
  // With port 0 the real number is known only after listening, and the addresses given to clients
  // need it.
  m_nPort = port > 0 ? port : m_ListenSocket.GetLocalPort();
  // Set before the thread starts, because the thread clears it when it ends; set afterwards, it
  // could hide that an accept had already failed.
  m_bRunning = true;
  const int started = m_ListenThread.Start(ListenThreadProc, this, u"dv-ins-listen");
  if (started != 0) {
    m_bRunning = false;
    m_ListenSocket.Close();
    return started;
  }
  return 0;
}

// The exchange lets only one of Stop and the ending listen thread close the listen socket. All
// sessions are closed before any thread is waited for, so they wind down side by side.
void Jx_DevToolsServer::Stop() {
  // No connection is accepted once the listen thread has ended, so the
  // list below is complete.
  if (m_bRunning.exchange(false)) m_ListenSocket.Close();
  m_ListenThread.StopThread(0);
  // Copies, because Close comes back through OnClosed and takes the server's lock. Declared before
  // the last lock below, they also keep sessions alive past the clear, so no destructor runs under
  // that lock.
  std::map<int, Jx_ObjectPtrT<Jx_DevToolsSession>> sessions;
  std::vector<Jx_ObjectPtrT<Jx_DevToolsSession>> connections;
  {
    Jx_AutoLock hold(m_Lock);
    sessions = m_Sessions;
    connections.swap(m_Connections);
  }
  for (auto& entry : sessions) entry.second->Close();
  for (auto& session : connections) session->Close();
  // The readers call the delegate: none may run once Stop returns. Nor
  // may a sender, which may hold the last reference to its session and
  // free it after the program's end has begun.
  for (auto& session : connections) {
    session->m_ReaderThread.StopThread(0);
    session->m_SenderThread.StopThread(0);
  }
  Jx_AutoLock hold(m_Lock);
  m_Sessions.clear();
}

unsigned Jx_DevToolsServer::ListenThreadProc(void* param) {
  auto* self = static_cast<Jx_DevToolsServer*>(param);
  Jx_Socket::InitSocketEnv();
  for (;;) {
    bool refused = false;
    Jx_ObjectPtrT<Jx_DevToolsSession> session = self->AcceptSession(refused);
    if (!session) {
      // A refused peer costs only its own connection; a null session without that mark means the
      // listening itself has ended.
      if (refused) continue;
      break;
    }
    // Counted before the new one is added: with 16 still served, the 17th is closed, which also
    // takes it out of m_Sessions.
    if (self->ReapConnections() >= kMaxConnections) {
      JxDebugMsg("%s", "DevTools server: too many connections; one was closed\r\n");
      session->Close();
      continue;
    }
    {
      Jx_AutoLock hold(self->m_Lock);
      // ReapConnections runs on this thread only, so the session cannot be taken for an ended one
      // before its reader starts.
      self->m_Connections.push_back(session);
    }
    Jx_Object::AddRef(session.Get());  // the reader's
    if (session->m_ReaderThread.Start(Jx_DevToolsSession::ReaderThreadProc, session.Get(), u"dv-ins-read") != 0) {
      Jx_Object::Release(session.Get());
      session->Close();
    }
  }
  self->ReapConnections();
  // An accept that failed on its own leaves the server stopped.
  if (self->m_bRunning.exchange(false)) self->m_ListenSocket.Close();
  Jx_Socket::CleanUpSocketEnv();
  return 0;
}

Jx_ObjectPtrT<Jx_DevToolsSession> Jx_DevToolsServer::AcceptSession(bool& refused) {
  Jx_InspectorSocket accepted;
  if (m_ListenSocket.Accept(accepted) != 0 || !m_pDelegate) return nullptr;
  // Another user's process on this machine would get code execution as
  // this user.
  if (!JxPortPeerIsSameUser(accepted.GetHandle())) {
    JxDebugMsg("%s", "DevTools server: a connection from another user was refused\r\n");
    refused = true;
    return nullptr;
  }
  Jx_ObjectPtrT<Jx_DevToolsSession> session(new Jx_DevToolsSession(this, m_nNextSessionId++));
  session->m_Title = Utf8(m_pDelegate->GetTitle());
  session->m_Url = Utf8(m_pDelegate->GetUrl());
  if (session->m_Title.empty()) session->m_Title = "DrovanaN";
  if (session->m_Url.empty()) session->m_Url = "file://";
  {
    // Socket and state are set before the session enters the map, so whoever finds it there sees
    // an open one.
    Jx_AutoLock lock(session->m_Lock);
    session->m_Socket.Attach(accepted.Detach());
    session->m_nState = Jx_DevToolsSession::kHttp;
    AddSession(session->m_nId, session.Get());
  }
  return session;
}

void Jx_DevToolsServer::AddSession(int id, Jx_DevToolsSession* session) {
  Jx_ObjectPtrT<Jx_DevToolsSession> old;
  {
    Jx_AutoLock hold(m_Lock);
    auto it = m_Sessions.find(id);
    if (it != m_Sessions.end()) {
      if (it->second.Get() == session) return;
      old = it->second;
      m_Sessions.erase(it);
    }
    m_Sessions[id] = session;
  }
  // Closed outside the server's lock, which OnClosed needs. The map no longer holds the old
  // session by then, so OnClosed leaves the new entry alone and does not call the delegate.
  if (old) old->Close();
}

// Returns how many connections are still served. One stays listed until both its threads have
// ended, because Stop finds the threads it must wait for through this list.
size_t Jx_DevToolsServer::ReapConnections() {
  std::vector<Jx_ObjectPtrT<Jx_DevToolsSession>> ended;  // dropped outside the lock
  Jx_AutoLock hold(m_Lock);
  for (auto it = m_Connections.begin(); it != m_Connections.end();) {
    if ((*it)->m_ReaderThread.IsRunning() || (*it)->m_SenderThread.IsRunning()) {
      ++it;
    } else {
      ended.push_back(*it);
      it = m_Connections.erase(it);
    }
  }
  const size_t served = m_Connections.size();
  hold.Unlock();
  return served;
}

// Compares the pointer as well as the id, so a replaced session is not taken for its successor.
bool Jx_DevToolsServer::HasSession(int id, Jx_DevToolsSession* session) {
  m_Lock.AssertHeld();
  auto it = m_Sessions.find(id);
  return it != m_Sessions.end() && it->second.Get() == session;
}

void Jx_DevToolsServer::OnUpgraded(int id, Jx_DevToolsSession* session) {
  Jx_AutoLock hold(m_Lock);
  // The session may have been closed since its 101 answer went out; then the delegate is not told
  // of a start.
  if (HasSession(id, session) && m_pDelegate) m_pDelegate->OnSessionStarted(id);
}

// Closes the other WebSocket sessions before announcing the new one, so the delegate hears of the
// ends made here first. m_AttachLock lets one upgrade at a time do this; the list is copied
// because each Close needs the server's lock.
void Jx_DevToolsServer::Attach(int id, Jx_DevToolsSession* session) {
  Jx_AutoLock attach(m_AttachLock);
  std::vector<Jx_ObjectPtrT<Jx_DevToolsSession>> attached;
  {
    Jx_AutoLock hold(m_Lock);
    for (auto& entry : m_Sessions) {
      if (entry.second.Get() != session && entry.second->GetState() == Jx_DevToolsSession::kWebSocket)
        attached.push_back(entry.second);
    }
  }
  for (auto& other : attached) other->Close();
  OnUpgraded(id, session);
}

void Jx_DevToolsServer::OnClosed(int id, Jx_DevToolsSession* session, bool wasWebSocket) {
  Jx_ObjectPtrT<Jx_DevToolsSession> keep;  // dropped outside the lock
  Jx_AutoLock hold(m_Lock);
  if (!HasSession(id, session)) return;
  // Plain discovery connections end without a word to the delegate.
  if (wasWebSocket && m_pDelegate) m_pDelegate->OnSessionEnded(id);
  keep = m_Sessions[id];
  m_Sessions.erase(id);
  hold.Unlock();
}

// Only queues, so the caller does not wait for the network. Bytes for an unknown or ended session
// are dropped.
void Jx_DevToolsServer::SendToSession(int sessionId, const Jx_Buffer& bytes) {
  if (sessionId < 0) return;
  Jx_AutoLock hold(m_Lock);
  auto it = m_Sessions.find(sessionId);
  if (it != m_Sessions.end()) it->second->Queue(bytes);
}

void Jx_DevToolsServer::DeliverToDelegate(int sessionId, const Jx_Buffer& bytes) {
  Jx_AutoLock hold(m_Lock);
  // Called under the lock that OnClosed takes too, so no message follows OnSessionEnded for the
  // same id. The delegate must not wait in here for a thread that needs this lock.
  if (m_Sessions.count(sessionId) && m_pDelegate) m_pDelegate->OnFrontendMessage(sessionId, bytes);
}

void Jx_DevToolsServer::RememberTarget(const std::string& id) {
  if (id.empty()) return;
  Jx_AutoLock hold(m_Lock);
  m_ListedTargets.push_back(id);
  // The 33rd entry pushes out the oldest.
  if (m_ListedTargets.size() > kListedTargets) m_ListedTargets.pop_front();
}

// An id stays listed after its session has ended, as the upgrade may come on another connection
// than the list request.
bool Jx_DevToolsServer::IsListedTarget(const std::string& id) {
  Jx_AutoLock hold(m_Lock);
  for (const std::string& listed : m_ListedTargets) {
    if (listed == id) return true;
  }
  return false;
}

std::string Jx_DevToolsServer::MakeDebuggerAddress(const std::string& targetId) const {
  // A colon marks an IPv6 address, which needs brackets before a port: "::1" with port 9229 gives
  // "[::1]:9229/" and the id.
  std::string host = m_Address.find(':') != std::string::npos ? "[" + m_Address + "]" : m_Address;
  return host + ":" + std::to_string(m_nPort) + "/" + targetId;
}

// The unpacked length is known beforehand, so one inflate call fills the whole string. An empty
// result means failure.
std::string Jx_DevToolsServer::GetProtocolDocument() {
  std::string doc(kDevToolsProtocolLength, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::string();
  z.next_in = const_cast<Bytef*>(kDevToolsProtocolZ);
  z.avail_in = sizeof kDevToolsProtocolZ;
  z.next_out = reinterpret_cast<Bytef*>(doc.data());
  z.avail_out = static_cast<uInt>(doc.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // Both tests are needed: the stream must have ended, and with exactly the expected length.
  // total_out lies in z itself and outlives inflateEnd.
  if (rc != Z_STREAM_END || z.total_out != doc.size()) return std::string();
  return doc;
}
