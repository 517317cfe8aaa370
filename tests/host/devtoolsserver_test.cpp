/*
 * Runs a real DevTools server on a loopback port and talks to it over plain sockets, checking the
 * bytes of its HTTP answers and the events it reports. A client first lists the targets to learn
 * an id, then upgrades to a WebSocket on a path with that id; from then on its frames reach the
 * delegate, and SendToSession carries messages back. The delegate records events under a lock, and
 * tests wait for a number of them before looking, because they arrive independently of the
 * client's own calls. The fixture starts a server for each test and stops it afterwards.
 */
#include <gtest/gtest.h>
#include <jansson.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "basic/jx_socket.h"
#include "basic/jx_wsframe.h"
#include "host/jx_devtoolsserver.h"

namespace {

// Records what the server tells its delegate.
class RecordingDelegate : public Jx_InspectorServerDelegate {
 public:
  // The title holds a quote that must come through the JSON unchanged; the URL below holds a
  // backslash and a quote, which the server replaces with underscores.
  const char16_t* GetTitle() override { return u"app\"title"; }
  const char16_t* GetUrl() override { return u"file:///a\\b\"c.xml"; }
  void OnSessionStarted(int id) override { Note("started " + std::to_string(id)); }
  void OnSessionEnded(int id) override { Note("ended " + std::to_string(id)); }
  void SendToFrontend(int, const Jx_Buffer&) override {}
  void OnFrontendMessage(int id, const Jx_Buffer& bytes) override {
    // The bytes are taken by their length, so the message needs no terminating zero.
    Note("message " + std::to_string(id) + " " +
         std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength())));
  }
  // Waits until `count` events have been recorded.
  std::vector<std::string> WaitFor(size_t count) {
    // The count covers all events since the delegate was made, not those since the last call: a
    // test that waited for 2 waits for 3 to see one more. Events recorded before the call are seen
    // at once, as the condition is checked before sleeping.
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] { return m_Events.size() >= count; });
    return m_Events;
  }

 private:
  void Note(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.push_back(event);
    m_Changed.notify_all();
  }
  // Guards m_Events; WaitFor hands out a copy so that callers can read it without the lock.
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::string> m_Events;
};

// A raw client connection to the server.
class Client {
 public:
  explicit Client(int port) { m_Connected = m_Socket.Connect(u"127.0.0.1", port, -1, 5000) == 0; }
  bool connected() const { return m_Connected; }
  void Send(const std::string& bytes) { m_Socket.SendPacket(bytes.data(), static_cast<int>(bytes.size())); }
  // One response: the head, and the body its Content-Length gives; or
  // what came before the server closed the connection.
  std::string Response() {
    // An answer is complete when the head and Content-Length bytes of body are there; a 101 has no
    // body and is complete at its head. Any other answer without a length, such as kBad, is
    // returned only when reading ends.
    for (;;) {
      const size_t head = m_Data.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t cl = m_Data.find("Content-Length: ");
        size_t want = head + 4;
        // The length counts only if it stands within the head, not in the body's text.
        // "Content-Length: " is 16 characters, and stoul stops at the line end after the digits.
        if (cl != std::string::npos && cl < head) want += std::stoul(m_Data.substr(cl + 16));
        if (m_Data.size() >= want && (cl != std::string::npos || m_Data.find("HTTP/1.1 101 ") == 0)) {
          std::string out = m_Data.substr(0, want);
          // Bytes past this answer stay for the next call, as several answers may share a
          // connection and frames may follow a 101.
          m_Data.erase(0, want);
          return out;
        }
      }
      if (!Read()) {
        std::string out;
        out.swap(m_Data);
        return out;
      }
    }
  }
  // The next frame the server sent.
  int Frame(std::string& body) {
    for (;;) {
      // Decoding works on a copy and takes the used bytes off its front. With 20 bytes held and 5
      // left over, the 15 of the frame are erased from m_Data; an incomplete frame leaves m_Data
      // as it was.
      Jx_Buffer pending(m_Data.data(), static_cast<int>(m_Data.size())), payload;
      const int code = DecodeWebSocketFrame(pending, payload);
      if (code != JX_WS_MORE) {
        body.assign(reinterpret_cast<const char*>(payload.GetData()), static_cast<size_t>(payload.GetLength()));
        m_Data.erase(0, m_Data.size() - static_cast<size_t>(pending.GetLength()));
        return code;
      }
      if (!Read()) return -1;
    }
  }
  bool Read() {
    char buf[8192];
    const int n = m_Socket.Receive(buf, sizeof buf, 10000);
    // False covers a closed connection, an error and a timeout alike; ClosedByServer is the one
    // that tells them apart.
    if (n <= 0) return false;
    m_Data.append(buf, static_cast<size_t>(n));
    return true;
  }
  // Whether the server ends the connection (what it sends first is read
  // and dropped); false when it is still open after a generous wait.
  bool ClosedByServer() {
    char buf[8192];
    for (;;) {
      const int n = m_Socket.Receive(buf, sizeof buf, 30000);
      if (n == 0) return true;
      // A reset also counts as an end by the server; only running out of time means that the
      // connection is still open.
      if (n < 0) return m_Socket.GetLastError() != JX_WSAETIMEDOUT;
    }
  }
  Jx_Socket m_Socket;

 private:
  bool m_Connected = false;
  std::string m_Data;
};

// Each line in extra must bring its own line end, since the blank line that closes the head
// follows directly. An empty extra gives a request without a Host.
std::string Get(const std::string& path, const std::string& extra = "Host: 127.0.0.1\r\n") {
  return "GET " + path + " HTTP/1.1\r\n" + extra + "\r\n";
}

std::string Body(const std::string& response) {
  const size_t head = response.find("\r\n\r\n");
  return head == std::string::npos ? std::string() : response.substr(head + 4);
}

// The start of a good answer, up to where its Content-Length may follow, so tests look for it at
// position 0. kBad is a whole answer and is compared in full.
const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nCache-Control: no-cache\r\n";
const char kBad[] =
    "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nWebSockets request was expected\r\n";

class DevToolsServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, which clients then get from GetPort.
  void SetUp() override { ASSERT_EQ(m_Server.Start(&m_Delegate, 0, nullptr), 0); }
  void TearDown() override { m_Server.Stop(); }
  // The target id a fresh connection lists.
  std::string ListTarget() {
    // The listing connection is a temporary one, yet the id it was given still serves for an
    // upgrade on another connection.
    Client c(m_Server.GetPort());
    c.Send(Get("/json/list"));
    json_t* list = json_loads(Body(c.Response()).c_str(), 0, nullptr);
    // The text belongs to the parsed list, so it is copied before the list is released.
    std::string id = list ? json_string_value(json_object_get(json_array_get(list, 0), "id")) : "";
    json_decref(list);
    return id;
  }
  std::string Upgrade(const std::string& path, const std::string& extra) {
    return "GET " + path +
           " HTTP/1.1\r\nHost: localhost:" + std::to_string(m_Server.GetPort()) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + extra + "\r\n";
  }

  // Declared ahead of the server so that it is destroyed after it: the server holds a pointer to
  // it.
  RecordingDelegate m_Delegate;
  Jx_DevToolsServer m_Server;
};

TEST_F(DevToolsServerTest, TargetListUnderEachSpelling) {
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // The path is matched without regard to case, and the slash before "list" may be missing.
  for (const char* path : {"/json", "/json/", "/json/list", "/JSON/LIST", "/jsonlist"}) {
    SCOPED_TRACE(path);
    Client c(m_Server.GetPort());
    c.Send(Get(path));
    const std::string response = c.Response();
    EXPECT_EQ(response.find(kOk), 0u) << response;
    json_t* list = json_loads(Body(response).c_str(), 0, nullptr);
    ASSERT_TRUE(json_is_array(list));
    json_t* t = json_array_get(list, 0);
    const std::string id = json_string_value(json_object_get(t, "id"));
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    const std::string address = "127.0.0.1:" + std::to_string(m_Server.GetPort()) + "/" + id;
    std::vector<std::string> keys;
    for (void* it = json_object_iter(t); it; it = json_object_iter_next(t, it)) keys.push_back(json_object_iter_key(it));
    // The order of the keys is checked along with their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"description", "id", "title", "url", "type", "devtoolsFrontendUrl",
                                              "webSocketDebuggerUrl"}));
    EXPECT_STREQ(json_string_value(json_object_get(t, "title")), "app\"title");
    EXPECT_STREQ(json_string_value(json_object_get(t, "url")), "file:///a_b_c.xml");
    EXPECT_STREQ(json_string_value(json_object_get(t, "type")), "node");
    EXPECT_EQ(json_string_value(json_object_get(t, "webSocketDebuggerUrl")), "ws://" + address);
    EXPECT_EQ(json_string_value(json_object_get(t, "devtoolsFrontendUrl")),
              "chrome-devtools://devtools/bundled/inspector.html?experiments=true&v8only=true&ws=" + address);
    json_decref(list);
  }
  // Each call opens its own connection, and so must get its own id.
  EXPECT_NE(ListTarget(), ListTarget());  // fresh per connection
}

TEST_F(DevToolsServerTest, VersionProtocolAndActivation) {
  // This one connection carries five requests in turn, so it must stay open after each answer and
  // after the unanswered one.
  Client c(m_Server.GetPort());
  c.Send(Get("/json/version"));
  json_t* version = json_loads(Body(c.Response()).c_str(), 0, nullptr);
  ASSERT_TRUE(json_is_object(version));
  // Together with the three lookups below, this rules out any further key.
  EXPECT_EQ(json_object_size(version), 3u);
  EXPECT_STREQ(json_string_value(json_object_get(version, "Browser")), "v8shell/0.1");
  EXPECT_STREQ(json_string_value(json_object_get(version, "Protocol-Version")), "1.1");
  EXPECT_TRUE(json_is_string(json_object_get(version, "V8-Version")));
  json_decref(version);

  // An unknown path under /json gets no answer; the next request does.
  c.Send(Get("/json/foo"));
  c.Send(Get("/json/protocol"));
  // Had /json/foo been answered, that answer would be read here and the length check below would
  // fail.
  const std::string response = c.Response();
  const std::string doc = Jx_DevToolsServer::GetProtocolDocument();
  ASSERT_FALSE(doc.empty());
  EXPECT_NE(response.find("Content-Length: " + std::to_string(doc.size()) + "\r\n"), std::string::npos);
  json_t* protocol = json_loads(Body(response).c_str(), 0, nullptr);
  std::vector<std::string> domains;
  json_t* d;
  size_t i;
  json_array_foreach(json_object_get(protocol, "domains"), i, d) domains.push_back(json_string_value(json_object_get(d, "domain")));
  EXPECT_EQ(domains, (std::vector<std::string>{"Schema", "Runtime", "Debugger", "Console", "Profiler", "HeapProfiler"}));
  json_decref(protocol);

  // Activation matches the id listed on the same connection only.
  c.Send(Get("/json/list"));
  json_t* list = json_loads(Body(c.Response()).c_str(), 0, nullptr);
  const std::string id = json_string_value(json_object_get(json_array_get(list, 0), "id"));
  json_decref(list);
  c.Send(Get("/json/activate/" + id));
  EXPECT_EQ(Body(c.Response()), "Target activated");
  c.m_Socket.Close();
  // The id is a real one, but this connection has not listed it.
  Client other(m_Server.GetPort());
  other.Send(Get("/json/activate/" + id));
  EXPECT_EQ(other.Response(), kBad);
}

// Requests that get the 400 answer, or nothing at all, and end the connection.
TEST_F(DevToolsServerTest, RefusedRequests) {
  // A listed id and a valid key are used wherever they are not the point of the case, so that each
  // request is refused for the reason its name gives.
  const std::string target = ListTarget();
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // An empty answer means that the connection ends without a single byte being sent.
  struct Case {
    const char* name;
    std::string request;
    std::string answer;
  } cases[] = {
      {"other path", Get("/other"), kBad},
      {"not HTTP", "\x01\x02 garbage\r\n\r\n", kBad},
      {"POST", "POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", ""},
      {"foreign Host", Get("/json", "Host: attacker.example:9229\r\n"), kBad},
      {"no Host", Get("/json", ""), kBad},
      {"host with a loopback prefix", Get("/json", "Host: 127.0.0.1.attacker.example\r\n"), kBad},
      {"upgrade without key", Upgrade("/" + target, ""), kBad},
      {"lower-case key name", Upgrade("/" + target, "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n"), kBad},
      {"unlisted target", Upgrade("/0f0f0f0f-0000-4000-8000-000000000000", key), kBad},
      {"no target", Upgrade("/", key), kBad},
      {"web page origin", Upgrade("/" + target, key + "Origin: http://example.com\r\n"), kBad},
      {"huge header", Get("/json", "Host: 127.0.0.1\r\nX-Big: " + std::string(200000, 'a') + "\r\n"), kBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new connection for each case, because a refusal ends the one it came on.
    Client client(m_Server.GetPort());
    ASSERT_TRUE(client.connected());
    client.Send(c.request);
    EXPECT_EQ(client.Response(), c.answer);
    EXPECT_FALSE(client.Read());  // closed
  }
}

TEST_F(DevToolsServerTest, UpgradeCarriesMessagesBothWays) {
  const std::string target = ListTarget();
  Client c(m_Server.GetPort());
  // The example request of the WebSocket standard, from the front end.
  c.Send(Upgrade("/" + target,
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: devtools://devtools\r\n"
                 "Sec-WebSocket-Version: 13\r\n"));
  // The accept value is the Base64 of a SHA-1 over the client's key and a fixed text from the
  // standard, so this key has exactly one right answer.
  EXPECT_EQ(c.Response(),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  // A client has to mask its frames. The four bytes are arbitrary, and the event below must show
  // the text unmasked.
  const uint8_t mask[4] = {9, 8, 7, 6};
  const Jx_Buffer frame = EncodeWebSocketFrame(JX_WS_TEXT, "{\"id\":1}", 8, mask);
  c.m_Socket.SendPacket(frame);
  const std::vector<std::string> events = m_Delegate.WaitFor(2);
  ASSERT_EQ(events.size(), 2u);
  // The server picks the session's number, so it is read from the first event: "started " is 8
  // characters long.
  const std::string id = events[0].substr(8);
  EXPECT_EQ(events[0], "started " + id);
  EXPECT_EQ(events[1], "message " + id + " {\"id\":1}");

  m_Server.SendToSession(std::stoi(id), Jx_Buffer("{\"result\":{}}", 13));
  std::string body;
  EXPECT_EQ(c.Frame(body), JX_WS_TEXT);
  EXPECT_EQ(body, "{\"result\":{}}");

  // The socket is simply closed, with no WebSocket close frame, and the session must still be
  // reported as ended.
  c.m_Socket.Close();
  EXPECT_EQ(m_Delegate.WaitFor(3)[2], "ended " + id);
}

// Nobody holds up another client: not a connection that sends nothing or
// only part of a request (it is closed once the request time is over), not
// an attached front end that stays silent. The next front end to attach
// takes over from it.
TEST_F(DevToolsServerTest, SilentClientsHoldNobodyUp) {
  // SetUp has already started the server, so it is stopped to set the shorter limit before it runs
  // again.
  m_Server.Stop();
  m_Server.SetRequestTimeLimit(1000);
  ASSERT_EQ(m_Server.Start(&m_Delegate, 0, nullptr), 0);
  Client idle(m_Server.GetPort());
  Client partial(m_Server.GetPort());
  // The blank line that would complete the request is left out.
  partial.Send("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  Client attached(m_Server.GetPort());
  // ListTarget uses a connection of its own, so it too has to be served while the silent ones are
  // waiting.
  attached.Send(Upgrade("/" + ListTarget(), key));
  EXPECT_EQ(attached.Response().find("HTTP/1.1 101 "), 0u);

  Client next(m_Server.GetPort());
  next.Send(Get("/json/version"));
  EXPECT_EQ(next.Response().find(kOk), 0u);
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_TRUE(partial.ClosedByServer());

  Client second(m_Server.GetPort());
  // Attaching while another front end holds the session must succeed, and it is the older
  // connection that gets closed.
  second.Send(Upgrade("/" + ListTarget(), key));
  EXPECT_EQ(second.Response().find("HTTP/1.1 101 "), 0u);
  ASSERT_TRUE(attached.ClosedByServer());
  const std::vector<std::string> events = m_Delegate.WaitFor(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].rfind("started ", 0), 0u);
  // The old session has to be reported as ended before the new one starts, and under the number it
  // started with.
  EXPECT_EQ(events[1], "ended " + events[0].substr(8));
  EXPECT_EQ(events[2].rfind("started ", 0), 0u);
  EXPECT_NE(events[2], events[0]);
}

// A frame that announces more than a protocol message may hold ends the
// session at its header, without its bytes being kept.
TEST_F(DevToolsServerTest, AnOversizedFrameEndsTheSession) {
  Client c(m_Server.GetPort());
  c.Send(Upgrade("/" + ListTarget(), "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
  EXPECT_EQ(c.Response().find("HTTP/1.1 101 "), 0u);
  // 1.5 GB announced, masked as a client sends it, and a first piece.
  c.Send(std::string("\x81\xFF\0\0\0\0\x59\x68\x2F\0\1\2\3\4", 14) + std::string(4096, 'x'));
  // The announced bytes never all arrive, so a server waiting for the whole frame would not close
  // here.
  ASSERT_TRUE(c.ClosedByServer());
  const std::vector<std::string> events = m_Delegate.WaitFor(2);
  EXPECT_EQ(events[1], "ended " + events[0].substr(8));
}

TEST(DevToolsServer, ListensOnLoopbackOnly) {
  RecordingDelegate delegate;
  // Wildcards, a LAN address and a host name other than localhost are all turned down, and a
  // failed start leaves the server not running.
  for (const char16_t* address : {u"*", u"0.0.0.0", u"::", u"192.168.1.10", u"example.com"}) {
    Jx_DevToolsServer server;
    EXPECT_EQ(server.Start(&delegate, 0, address), -1);
    EXPECT_FALSE(server.IsRunning());
  }
  Jx_DevToolsServer server;
  ASSERT_EQ(server.Start(&delegate, 0, u"localhost"), 0);
  // The second start is refused even with a port and address that would be accepted on their own;
  // only after Stop may the same object start again.
  EXPECT_EQ(server.Start(&delegate, 0, nullptr), -1);  // already running
  server.Stop();
  EXPECT_EQ(server.Start(&delegate, 0, nullptr), 0);  // started again
}

}  // namespace
