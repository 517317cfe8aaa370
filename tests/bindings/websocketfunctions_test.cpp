// The three WebSocket functions through the engine with the real plug-in,
// against a WebSocket server of the test on loopback: what goes on the wire
// (the upgrade, masked frames, close codes) and what reaches script (events
// with their texts, codes and reasons), for good peers and bad ones.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_astring.h"
#include "basic/jx_base64.h"
#include "basic/jx_wsframe.h"
#include "device_services_fixture.h"
#include "framework_fixture.h"
#include "loopback_server.h"
#include "port/http_test_server.h"
#include "port/jx_port_digest.h"

namespace {

using framework_fixture::Script;

std::u16string U16(const std::string& s) { return std::u16string(Jx_XString::FromUtf8(s).View()); }

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// One accepted connection as the server side sees it.
class Peer {
 public:
  explicit Peer(int fd) : m_Fd(fd) {}
  // The request head, up to its blank line.
  std::string ReadRequest() {
    while (m_In.find("\r\n\r\n") == std::string::npos)
      if (!Fill()) return std::string();
    const size_t end = m_In.find("\r\n\r\n") + 4;
    std::string head = m_In.substr(0, end);
    m_In.erase(0, end);
    return head;
  }
  static std::string Accept(const std::string& head) {
    const size_t at = head.find("Sec-WebSocket-Key: ");
    const std::string key = head.substr(at + 19, head.find("\r\n", at) - at - 19) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    JxPortSha1(key.data(), key.size(), digest);
    return std::string(Jx_AString::Adopt(Jx_Base64::Encode(digest, 20)).View());
  }
  void Upgrade(const std::string& head, const std::string& accept = std::string()) {
    Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
          (accept.empty() ? Accept(head) : accept) + "\r\n\r\n");
  }
  void Write(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = send(m_Fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
  // Writes without blocking for as long as the client takes the bytes; the
  // first time it stops taking them, and at the latest when all are
  // written, `held` runs once.
  void WriteNotingStall(const std::string& bytes, const std::function<void()>& held) {
    bool told = false;
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = send(m_Fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        at += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
      if (!told) held();
      told = true;
      pollfd out{m_Fd, POLLOUT, 0};
      poll(&out, 1, -1);
    }
    if (!told) held();
  }
  static std::string Encoded(int opcode, const std::string& payload) {
    const Jx_Buffer frame = EncodeWebSocketFrame(opcode, payload.data(), static_cast<int>(payload.size()));
    return std::string(reinterpret_cast<const char*>(frame.GetData()), frame.GetLength());
  }
  void Frame(int opcode, const std::string& payload, bool fin = true) {
    const Jx_Buffer frame = EncodeWebSocketFrame(opcode, payload.data(), static_cast<int>(payload.size()));
    std::string bytes(reinterpret_cast<const char*>(frame.GetData()), frame.GetLength());
    if (!fin) bytes[0] = static_cast<char>(bytes[0] & 0x7F);
    Write(bytes);
  }
  // The next frame from the client: its opcode (-1 when the connection
  // ended), whether it was masked, and its unmasked payload.
  int Read(std::string& payload, bool* masked = nullptr) {
    for (;;) {
      Jx_Buffer pending(m_In.data(), static_cast<int>(m_In.size())), out;
      const bool isMasked = m_In.size() > 1 && (m_In[1] & 0x80);
      const int opcode = DecodeWebSocketFrame(pending, out);
      if (opcode != JX_WS_MORE) {
        m_In.erase(0, m_In.size() - static_cast<size_t>(pending.GetLength()));
        payload.assign(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
        if (masked) *masked = isMasked;
        return opcode;
      }
      if (!Fill()) return -1;
    }
  }
  // Echoes data frames and answers the close, until the connection ends.
  void Echo(std::vector<std::string>* seen = nullptr) {
    std::string payload;
    for (int opcode; (opcode = Read(payload)) >= 0;) {
      if (seen) seen->push_back(std::to_string(opcode) + ":" + payload);
      if (opcode == JX_WS_CLOSE) {
        Frame(JX_WS_CLOSE, payload);
        return;
      }
      if (opcode == JX_WS_TEXT || opcode == JX_WS_BINARY) Frame(opcode, payload);
    }
  }

 private:
  bool Fill() {
    char chunk[65536];
    const ssize_t n = recv(m_Fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    m_In.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int m_Fd;
  std::string m_In;
};

// A WebSocket server on 127.0.0.1 for one connection, served by `serve`.
class WsServer {
 public:
  explicit WsServer(std::function<void(Peer&)> serve)
      : m_Server([serve](int fd) {
          Peer peer(fd);
          serve(peer);
        }) {}
  std::u16string Url(const char* path = "/chat") const {
    return U16("ws://127.0.0.1:" + std::to_string(m_Server.Port()) + path);
  }
  int Port() const { return m_Server.Port(); }

 private:
  LoopbackServer m_Server;
};

// TLS in front of a plain server: a python3 process that takes one TLS
// connection with its certificate and relays its bytes to `port`.
class TlsRelay {
 public:
  TlsRelay(const std::string& cert, const std::string& key, int port) {
    static const char* kScript = R"PY(
import socket, ssl, sys, threading
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(sys.argv[1], sys.argv[2])
l = socket.create_server(('127.0.0.1', 0))
print(l.getsockname()[1], flush=True)
a, _ = l.accept()
try:
    t = c.wrap_socket(a, server_side=True)
except (ssl.SSLError, OSError):
    sys.exit(0)
b = socket.create_connection(('127.0.0.1', int(sys.argv[3])))
def pump(x, y):
    try:
        while True:
            d = x.recv(65536)
            if not d:
                break
            y.sendall(d)
    except OSError:
        pass
    for s in (x, y):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
threading.Thread(target=pump, args=(b, t), daemon=True).start()
pump(t, b)
)PY";
    m_Port = JxTestStartPython(kScript, {cert, key, std::to_string(port)}, m_Pid);
  }
  ~TlsRelay() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  int Port() const { return m_Port; }

 private:
  pid_t m_Pid = -1;
  int m_Port = 0;
};

class WebSocketFunctions : public DeviceServicesTest {
 protected:
  void SetUp() override {
    // The handle is a number whose value does not matter.
    Script(u"var calls = []; function on(e) { var o = Object.assign({}, e);"
           u"  if ('wshandle' in e) o.wshandle = typeof e.wshandle; calls.push(JSON.stringify(o)); }"
           u"function er(e) { calls.push('error ' + e.eventid); }");
  }
  // Opens `w` on the server and waits for its open event.
  void Open(const WsServer& server) {
    ASSERT_EQ(Script(u"var w = drovana.__createWebSocketHandle(null, '" + server.Url() + u"', on, er); typeof w"),
              "object");
    WaitForCalls(1);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0], "{\"eventid\":\"onopen\",\"wshandle\":\"number\"}");
  }
  // Waits for the close event and gives every call up to it.
  std::vector<std::string> UntilClose() {
    Jx_PortMsg msg;
    while (Script(u"calls.some(c => c.indexOf('onclose') >= 0)") != "true" && JxPortGetMessage(&msg, nullptr, 0, 0) > 0)
      JxPortDispatchMessage(&msg);
    return Calls();
  }
};

TEST_F(WebSocketFunctions, RefusedOrFailedConnectionsEndWithTheirCloseStatus) {
  const struct {
    const char* name;
    std::function<void(Peer&)> serve;
    const char* close;
  } cases[] = {
      {"404", [](Peer& p) { p.ReadRequest(), p.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
       "{\"eventid\":\"onclose\",\"code\":900,\"reason\":\"Connect Failed\"}"},
      {"502", [](Peer& p) { p.ReadRequest(), p.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"); },
       "{\"eventid\":\"onclose\",\"code\":1014,\"reason\":\"\"}"},
      {"wrong accept", [](Peer& p) { p.Upgrade(p.ReadRequest(), "dGhlIHNhbXBsZSBub25jZQ=="); },
       "{\"eventid\":\"onclose\",\"code\":900,\"reason\":\"Connect Failed\"}"},
      {"vanishes", [](Peer& p) { p.Upgrade(p.ReadRequest()); },
       "{\"eventid\":\"onclose\",\"code\":901,\"reason\":\"Failure to receive message\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsServer server(c.serve);
    Script(u"var w = drovana.__createWebSocketHandle(null, '" + server.Url() + u"', on, er);");
    std::vector<std::string> calls = UntilClose();
    if (std::string(c.name) == "vanishes") {
      ASSERT_FALSE(calls.empty());
      calls.erase(calls.begin());  // its open event
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"error onerror", c.close}));
  }
  // Nothing to connect to: the same as a refusal; no address, no client.
  const std::u16string nobody = WsServer([](Peer&) {}).Url();
  Script(u"var w = drovana.__createWebSocketHandle(null, '" + nobody + u"', on, er);");
  EXPECT_EQ(UntilClose(), (std::vector<std::string>{"error onerror",
                                                    "{\"eventid\":\"onclose\",\"code\":900,\"reason\":\"Connect Failed\"}"}));
  for (const char16_t* url : {u"http://127.0.0.1:1/", u"ws://127.0.0.1:1/a\\r\\nX-Added: 1", u"ws://127.0.0.1:1/a b"})
    EXPECT_EQ(Script(u"String(drovana.__createWebSocketHandle(null, '" + std::u16string(url) + u"', on, er))"), "null");
}

TEST_F(WebSocketFunctions, MessagesOfEverySizeTravelMaskedAndComeBackWhole) {
  std::vector<std::string> seen;
  std::string head;
  std::atomic<bool> allMasked{true};
  {
    WsServer server([&](Peer& p) {
      head = p.ReadRequest();
      p.Upgrade(head);
      std::string payload;
      bool masked = false;
      for (int opcode; (opcode = p.Read(payload, &masked)) >= 0;) {
        allMasked = allMasked && masked;
        seen.push_back(std::to_string(opcode) + ":" + std::to_string(payload.size()));
        if (opcode == JX_WS_CLOSE) {
          p.Frame(JX_WS_CLOSE, payload);
          return;
        }
        p.Frame(opcode, payload);
      }
    });
    Open(server);
    // Text goes with its terminating zero; received text stops at a zero.
    for (int size : {125, 126, 65536, 1 << 20})
      Script(u"drovana.__sendWebSocketHandle(w, 'String', 0, '', '', 'x'.repeat(" + U16(std::to_string(size - 1)) + u"))");
    Script(u"var all = ''; for (var i = 0; i < 256; ++i) all += String.fromCharCode(i);"
           u"drovana.__sendWebSocketHandle(w, 'binary', 0, '', '', all);"
           u"drovana.__sendWebSocketHandle(w, 'binary', 0, '', '', '\\u0100');"  // not a byte: nothing goes
           u"drovana.__sendWebSocketHandle(w, 'other', 0, '', '', 'nothing');"
           u"drovana.__sendWebSocketHandle(w, 'string', 0, '', '', '');"
           u"drovana.__desroyWebSocketHandle(w)");
    const std::vector<std::string> calls = UntilClose();
    // One event per 40960 bytes: the 1 MB text comes in 26 of them.
    std::vector<size_t> sizes;
    std::string binary;
    for (const std::string& c : calls) {
      if (c.rfind("{\"eventid\":\"onmessage\"", 0) != 0) continue;
      const size_t at = c.find("\"data\":\"") + 8;
      sizes.push_back(c.size() - at - 2);
      if (c.find("\\u0000") != std::string::npos) binary = c;
    }
    ASSERT_GE(sizes.size(), 4u);
    EXPECT_EQ(sizes[0], 124u);
    EXPECT_EQ(sizes[1], 125u);
    EXPECT_EQ(sizes[2], 40960u);
    EXPECT_EQ(sizes[3], 65535u - 40960u);
    EXPECT_EQ(sizes.size(), 4u + 26u + 1u);  // 1 MB in 26 events, then the binary message
    EXPECT_NE(binary.find("\\u0000\\u0001"), std::string::npos) << binary.substr(0, 80);
    EXPECT_EQ(calls.back(), "{\"eventid\":\"onclose\",\"code\":1000,\"reason\":\"\"}");
  }
  EXPECT_TRUE(allMasked);
  EXPECT_EQ(head.rfind("GET /chat HTTP/1.1\r\n", 0), 0u) << head;
  for (const char* line : {"\r\nUpgrade: websocket\r\n", "\r\nSec-WebSocket-Version: 13\r\n", "\r\nUser-Agent: "})
    EXPECT_NE(head.find(line), std::string::npos) << line;
  EXPECT_EQ(seen, (std::vector<std::string>{"1:125", "1:126", "1:65536", "1:1048576", "2:256", "1:1", "8:2"}));
}

TEST_F(WebSocketFunctions, ServerFramesOfEveryKindReachScriptAsTheProtocolSays) {
  std::vector<std::string> seen;
  {
    WsServer server([&](Peer& p) {
      p.Upgrade(p.ReadRequest());
      p.Frame(JX_WS_PING, "p1");
      // A fragmented text whose two-byte character is split between frames.
      p.Frame(JX_WS_TEXT, "h\xc3", false);
      p.Frame(JX_WS_CONTINUATION, "\xa9llo", false);
      p.Frame(JX_WS_CONTINUATION, "!");
      p.Frame(JX_WS_TEXT, std::string("cut\0here", 8));
      p.Frame(JX_WS_CLOSE, std::string("\x03\xe9going", 7));  // 1001
      std::string payload;
      for (int opcode; (opcode = p.Read(payload)) >= 0;) seen.push_back(std::to_string(opcode) + ":" + payload);
    });
    Open(server);
    const std::string message = "{\"eventid\":\"onmessage\",\"wshandle\":\"number\",\"data\":";
    // Each fragment is an event of its own; a character split between two
    // goes whole with the second; a server close other than 1000 adds an
    // error event.
    EXPECT_EQ(UntilClose(),
              (std::vector<std::string>{message + "\"h\"}", message + "\"\xc3\xa9llo\"}", message + "\"!\"}",
                                        message + "\"cut\"}", "error onerror",
                                        "{\"eventid\":\"onclose\",\"code\":1001,\"reason\":\"going\"}"}));
  }
  // The ping was answered and the close echoed with its code.
  EXPECT_EQ(seen, (std::vector<std::string>{"10:p1", std::string("8:\x03\xe9")}));
}

// Script's close reaches the server as a normal closure (1000) with its
// reason, cut between characters to fit the frame, whatever code script
// gave; script's close event reports script's own code. The server may close
// with any code. A frame beyond the limit ends the connection with 1009
// before it is read, one that a server may not send (masked, with a
// reserved bit, a control frame fragmented or over 125 bytes) with 1002, a
// text that is not UTF-8 with 1007: nothing of it reaches script.
TEST_F(WebSocketFunctions, ClosingCodesTravelBothWays) {
  const std::string close = "{\"eventid\":\"onclose\",\"code\":";
  const std::vector<std::string> protocolError = {"error onerror", close + "1002,\"reason\":\"Protocol error\"}"};
  const struct {
    const char* name;
    const char16_t* close;  // what script does once open
    std::string first;      // sent by the server after the upgrade
    std::vector<std::string> calls;
    std::string seen;  // the client's close frame
  } cases[] = {
      {"script's code", u"drovana.__desroyWebSocketHandle(w, 0x10000 + 4000, 'bye')", "",
       {"error onerror", close + "4000,\"reason\":\"bye\"}"}, "8:\x03\xe8" "bye"},
      {"script's forbidden code", u"drovana.__desroyWebSocketHandle(w, 1005)", "",
       {"error onerror", close + "1005,\"reason\":\"\"}"}, "8:\x03\xe8"},
      {"two-byte characters", u"drovana.__desroyWebSocketHandle(w, 1000, '\\u00e9'.repeat(62))", "",
       {close + "1000,\"reason\":\"" + Repeat("\xc3\xa9", 62) + "\"}"}, "8:\x03\xe8" + Repeat("\xc3\xa9", 61)},
      {"four-byte characters", u"drovana.__desroyWebSocketHandle(w, 1000, 'x' + '\\ud83d\\ude00'.repeat(31))", "",
       {close + "1000,\"reason\":\"x" + Repeat("\xf0\x9f\x98\x80", 31) + "\"}"},
       "8:\x03\xe8x" + Repeat("\xf0\x9f\x98\x80", 30)},
      {"plain close", u"drovana.__desroyWebSocketHandle(w)", "", {close + "1000,\"reason\":\"\"}"}, "8:\x03\xe8"},
      {"server's odd code", u"", std::string("\x88\x02\x0b\xb8", 4),
       {"error onerror", close + "3000,\"reason\":\"\"}"}, "8:\x0b\xb8"},
      {"oversized frame", u"", std::string("\x82\x7f\x00\x00\x00\x00\x10\x00\x00\x00", 10),
       {"error onerror", close + "1009,\"reason\":\"Message too big\"}"}, "8:\x03\xf1"},
      {"masked frame", u"", std::string("\x81\x82\x01\x02\x03\x04" "ab", 8), protocolError, "8:\x03\xea"},
      {"reserved bit 1", u"", std::string("\xc1\x02" "ab", 4), protocolError, "8:\x03\xea"},
      {"reserved bit 3", u"", std::string("\x91\x02" "ab", 4), protocolError, "8:\x03\xea"},
      {"long ping", u"", "\x89\x7e\x00\x7e" + std::string(126, 'p'), protocolError, "8:\x03\xea"},
      {"fragmented ping", u"", std::string("\x09\x01p", 3), protocolError, "8:\x03\xea"},
      {"fragmented close", u"", std::string("\x08\x02\x03\xe8", 4), protocolError, "8:\x03\xea"},
      {"text not UTF-8", u"", std::string("\x81\x03" "a\xc3(", 5),
       {"error onerror", close + "1007,\"reason\":\"Invalid frame payload data\"}"}, "8:\x03\xef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    {
      WsServer server([&](Peer& p) {
        p.Upgrade(p.ReadRequest());
        p.Write(c.first);
        p.Echo(&seen);
      });
      Open(server);
      if (*c.close) Script(c.close);
      EXPECT_EQ(UntilClose(), c.calls);
    }
    EXPECT_EQ(seen, std::vector<std::string>{c.seen});
  }
}

// A server that sends far more small messages than the window's queue
// holds, then closes, while script takes none of them yet: every message
// reaches script once, in order, and the close comes after the last.
TEST_F(WebSocketFunctions, ABurstOfMessagesArrivesWholeWithTheCloseLast) {
  constexpr int kCount = 100000;
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;  // the server wrote all, or the client stopped reading
  WsServer server([&](Peer& p) {
    p.Upgrade(p.ReadRequest());
    std::string burst;
    for (int i = 0; i < kCount; ++i) burst += Peer::Encoded(JX_WS_TEXT, std::string(1, static_cast<char>('a' + i % 26)));
    burst += Peer::Encoded(JX_WS_CLOSE, "\x03\xe8");
    p.WriteNotingStall(burst, [&] {
      std::lock_guard<std::mutex> hold(mu);
      held = true;
      cv.notify_all();
    });
    p.Echo();
  });
  Script(u"var n = 0, wrong = -1, ends = [];"
         u"function burst(e) {"
         u"  if (e.eventid != 'onmessage') { ends.push(e.eventid + (e.eventid == 'onclose' ? ' ' + e.code + ' after ' + n : '')); return; }"
         u"  if (wrong < 0 && e.data != String.fromCharCode(97 + n % 26)) wrong = n;"
         u"  ++n; }"
         u"var w = drovana.__createWebSocketHandle(null, '" + server.Url() + u"', burst, er);");
  {
    std::unique_lock<std::mutex> hold(mu);
    ASSERT_TRUE(cv.wait_for(hold, std::chrono::minutes(2), [&] { return held; }));
  }
  // Script is asked whether the close came only when the queue ran dry.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  const uint64_t tick = JxPortSetTimer(nullptr, 0, 500, nullptr);  // wakes the wait now and then
  Jx_PortMsg msg;
  for (;;) {
    while (JxPortPeekMessage(&msg, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&msg);
    if (Script(u"ends.length > 1") == "true" || std::chrono::steady_clock::now() > giveUp ||
        JxPortGetMessage(&msg, nullptr, 0, 0) <= 0)
      break;
    JxPortDispatchMessage(&msg);
  }
  JxPortKillTimer(nullptr, tick);
  EXPECT_EQ(Script(u"ends.join()"), "onopen,onclose 1000 after " + std::to_string(kCount));
  EXPECT_EQ(Script(u"String(n) + ' ' + wrong"), std::to_string(kCount) + " -1");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// An object that keeps its WebSocket object while the callbacks refer to
// it makes a cycle through the native client: while the connection is
// open the client keeps it (its events still come), and once the close
// event has been handled nothing native holds it, so the collector takes it.
TEST_F(WebSocketFunctions, AnObjectKeepingItsSocketIsCollectedOnceTheConnectionClosed) {
  WsServer server([](Peer& p) {
    p.Upgrade(p.ReadRequest());
    p.Frame(JX_WS_TEXT, "tick");
    p.Echo();
  });
  Script(u"var kept; (function () { var form = { ticks: 0 };"
         u"  form.ws = drovana.__createWebSocketHandle(null, '" + server.Url() + u"', function (e) {"
         u"    if (e.eventid == 'onmessage') { ++form.ticks; gc(); drovana.__desroyWebSocketHandle(form.ws); }"
         u"    on(e); }, er);"
         u"  kept = new WeakRef(form); })(); gc();");
  const std::vector<std::string> calls = UntilClose();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "{\"eventid\":\"onmessage\",\"wshandle\":\"number\",\"data\":\"tick\"}");
  EXPECT_EQ(calls[2], "{\"eventid\":\"onclose\",\"code\":1000,\"reason\":\"\"}");
  Script(u"gc()");
  EXPECT_EQ(Script(u"String(kept.deref())"), "undefined");
}

// "wss" is TLS verified against the trusted certificates (here the test's
// CA through SSL_CERT_FILE): a server whose certificate no trusted CA
// signed is never spoken to.
TEST_F(WebSocketFunctions, SecureConnectionsTrustOnlyVerifiedServers) {
  bool made = false;
  const std::string dir = JxTestTrustCertificates("drovana-wss-", made);
  ASSERT_TRUE(made);
  const struct {
    const char* cert;
    std::vector<std::string> calls;
  } cases[] = {
      {"good", {"{\"eventid\":\"onopen\",\"wshandle\":\"number\"}",
                "{\"eventid\":\"onmessage\",\"wshandle\":\"number\",\"data\":\"secret\"}",
                "{\"eventid\":\"onclose\",\"code\":1000,\"reason\":\"\"}"}},
      {"self", {"error onerror", "{\"eventid\":\"onclose\",\"code\":900,\"reason\":\"Connect Failed\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    const bool good = std::string(c.cert) == "good";
    WsServer server([&](Peer& p) {
      if (!good) return;  // the client must never get this far
      p.Upgrade(p.ReadRequest());
      p.Frame(JX_WS_TEXT, "secret");
      p.Echo();
    });
    TlsRelay relay(dir + "/" + c.cert + ".pem", dir + "/" + c.cert + ".key", server.Port());
    ASSERT_GT(relay.Port(), 0);
    // Once the message came, script closes.
    Script(u"function on2(e) { on(e); if (e.eventid == 'onmessage') drovana.__desroyWebSocketHandle(w); }"
           u"var w = drovana.__createWebSocketHandle(null, 'wss://127.0.0.1:" + U16(std::to_string(relay.Port())) +
           u"/chat', on2, er);");
    EXPECT_EQ(UntilClose(), c.calls);
  }
  JxTestForgetCertificates(dir);
}

}  // namespace
