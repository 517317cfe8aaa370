#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <chrono>
#include <string>
#include <thread>

#include "basic/jx_scriptutil.h"
#include "basic/jx_socket.h"
#include "engine_fixture.h"
#include "host/jx_debugbridge.h"
#include "port/jx_port_debugkey.h"

namespace {

using engine_fixture::Platform;
using engine_fixture::RunText;

// The run's key, read from its file as a tool would.
std::string Key(int port) {
  Jx_XString path;
  if (JxPortGetDebugKeyPath(port, path) != 0) return std::string();
  std::ifstream in(path.ToUtf8(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's side of the framing; a real tool presents the run's key first.
class Tool {
 public:
  explicit Tool(int port, bool presentKey = true) {
    EXPECT_EQ(m_Socket.Connect(u"127.0.0.1", port, -1, 5000), 0);
    if (presentKey) Send(Key(port));
  }
  static std::string Frame(const std::string& payload) {
    const uint32_t n = static_cast<uint32_t>(payload.size()) | 0x80000000u;
    const char header[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    return std::string(header, 4) + payload;
  }
  void Send(const std::string& payload, size_t piece = 0) {
    const std::string frame = Frame(payload);
    if (!piece) piece = frame.size();
    for (size_t at = 0; at < frame.size(); at += piece)
      m_Socket.SendPacket(frame.data() + at, static_cast<int>(std::min(piece, frame.size() - at)));
  }
  // The next message whose text contains `what` (others are skipped); empty
  // when the connection ends first.
  std::string Next(const std::string& what) {
    for (;;) {
      uint8_t h[4];
      if (!Read(h, 4)) return std::string();
      EXPECT_TRUE(h[0] & 0x80);
      const uint32_t n = ((h[0] & 0x7Fu) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
      std::string text(n, '\0');
      if (!Read(reinterpret_cast<uint8_t*>(text.data()), static_cast<int>(n))) return std::string();
      if (text.find(what) != std::string::npos) return text;
    }
  }
  void SendRaw(const std::string& bytes) { m_Socket.SendPacket(bytes.data(), static_cast<int>(bytes.size())); }
  // True when the runtime ends the connection (a close, or a reset when it
  // left bytes unread) rather than answering or waiting.
  bool Closed() {
    uint8_t byte;
    const int r = m_Socket.Receive(&byte, 1, 10000);
    return r == 0 || (r < 0 && m_Socket.GetLastError() != 10060);
  }
  bool Read(uint8_t* out, int n) {
    for (int got = 0; got < n;) {
      const int r = m_Socket.Receive(out + got, n - got, 10000);
      if (r <= 0) return false;
      got += r;
    }
    return true;
  }
  Jx_Socket m_Socket;
};

class DebugBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Platform()->GetIsolate(), nullptr);
    ASSERT_EQ(m_Bridge.StartEngine(Platform()->GetIsolate(), nullptr, 0, 1), 0);
  }
  void TearDown() override { m_Bridge.Stop(); }
  Jx_DebugBridge m_Bridge;
};

// The load waits for the tool's run request; what the tool sends before it
// runs in order; then the script pauses at its first statement until the
// tool resumes it. Messages cut into pieces and large answers pass whole.
TEST_F(DebugBridgeTest, LoadWaitsForRunThenBreaksOnStart) {
  std::string big;
  std::thread tool([&] {
    Tool t(m_Bridge.GetPort());
    t.Send("{\"id\":1,\"method\":\"Runtime.enable\"}");
    t.Send("{\"id\":2,\"method\":\"Debugger.enable\"}");
    t.Send("{\"id\":3,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
    EXPECT_NE(t.Next("\"id\":1,"), "");
    EXPECT_NE(t.Next("\"id\":2,"), "");
    EXPECT_NE(t.Next("\"id\":3,"), "");
    EXPECT_NE(t.Next("Debugger.paused").find("Break on Start"), std::string::npos);
    // A 4,000-byte request sent in pieces, with a 4,000-byte answer.
    const std::string pad(3900, ' ');
    t.Send("{\"id\":4,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'y'.repeat(3990)\"}}" + pad, 1000);
    big = t.Next("\"id\":4,");
    t.Send("{\"id\":5,\"method\":\"Debugger.resume\"}");
    EXPECT_NE(t.Next("\"id\":5,"), "");
  });
  EXPECT_EQ(m_Bridge.WaitForConnection(0), 0);
  std::string value;
  EXPECT_EQ(RunText(u"var started = 1;\nstarted + 1", &value), JX_SCRIPT_OK);
  tool.join();
  EXPECT_EQ(value, "2");
  EXPECT_NE(big.find(std::string(3990, 'y')), std::string::npos);
}

// A tool that leaves and comes back is served as the first one was: it
// evaluates in the same context, an awaited promise chain included. One
// that announces more than the limit is cut off.
TEST_F(DebugBridgeTest, ReconnectAndOversizedMessage) {
  for (int round = 0; round < 3; ++round) {
    std::string answer;
    std::thread tool([&] {
      Tool t(m_Bridge.GetPort());
      t.Send("{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":"
             "\"Promise.resolve(40).then(v => v + 2)\",\"awaitPromise\":true}}");
      t.Send("{\"id\":2,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
      answer = t.Next("\"id\":1,");
      EXPECT_NE(t.Next("\"id\":2,"), "");
    });
    EXPECT_EQ(m_Bridge.WaitForConnection(0), 0);
    tool.join();
    EXPECT_NE(answer.find("\"value\":42"), std::string::npos) << "round " << round << ": " << answer;
  }
  Tool t(m_Bridge.GetPort());
  const char header[4] = {static_cast<char>(0x84), 0, 0, 1};  // 64 MiB + 1
  t.m_Socket.SendPacket(header, 4);
  uint8_t byte;
  EXPECT_FALSE(t.Read(&byte, 1));  // closed
}

// What a web page can make the user's browser send, and anything else that
// does not open with the run's key, is cut off before the engine sees it;
// the tool with the key still attaches afterwards.
TEST_F(DebugBridgeTest, ConnectionsWithoutTheKeyAreClosedUnheard) {
  const int port = m_Bridge.GetPort();
  const std::string evaluate =
      Tool::Frame("{\"id\":1,\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"hijacked = 1\"}}");
  const std::string otherKey(Key(port).size(), 'a');
  const struct {
    const char* what;
    std::string head, body;  // the body goes once the head had its answer
  } kCases[] = {
      {"a browser's POST with a framed evaluate as its body",
       "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(evaluate.size()) + "\r\n\r\n",
       evaluate},
      {"a framed evaluate without the key", evaluate, ""},
      {"a frame of the key's length with another key", Tool::Frame(otherKey), evaluate},
      {"the key unframed", Key(port), evaluate},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Tool t(port, false);
    t.SendRaw(c.head);
    EXPECT_TRUE(t.Closed());
    if (!c.body.empty()) t.SendRaw(c.body);
  }
  while (m_Bridge.GetClient()->DispatchOne()) {
  }
  std::string type;
  EXPECT_EQ(RunText(u"typeof hijacked", &type), JX_SCRIPT_OK);
  EXPECT_EQ(type, "undefined");

  std::thread tool([&] {
    Tool t(port);
    t.Send("{\"id\":1,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
    EXPECT_NE(t.Next("\"id\":1,"), "");
  });
  EXPECT_EQ(m_Bridge.WaitForConnection(0), 0);
  tool.join();
}

// A connection that sends nothing, or 14 bytes of the key's frame and then
// nothing, keeps nobody out: with a time to show the key far longer than
// the test, the tool with the key still attaches beside both, and they are
// then let go. With a short time, each is closed once its time is over.
TEST(DebugBridgeSilent, SilentConnectionsKeepNobodyOutAndAreClosedInTime) {
  for (const int keyWaitMs : {600000, 200}) {
    SCOPED_TRACE(keyWaitMs);
    Jx_DebugBridge bridge;
    bridge.SetKeyWaitMs(keyWaitMs);
    ASSERT_EQ(bridge.StartEngine(Platform()->GetIsolate(), nullptr, 0, 1), 0);
    const int port = bridge.GetPort();
    Tool nothing(port, false), part(port, false);
    part.SendRaw(Tool::Frame(Key(port)).substr(0, 14));
    if (keyWaitMs > 10000) {
      Tool tool(port);
      // The tool's attach reaches the engine's thread as a queued connect.
      bool attached = false;
      for (int i = 0; i < 3000 && !attached; ++i) {
        bridge.GetClient()->DispatchOne();
        attached = bridge.GetClient()->IsConnected();
        if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(attached);
    }
    EXPECT_TRUE(nothing.Closed());
    EXPECT_TRUE(part.Closed());
    bridge.Stop();
  }
}

// The key is 64 hexadecimal characters in a file only the user may read,
// made anew for each run and gone with it.
TEST_F(DebugBridgeTest, KeyFileIsTheUsersAloneAndGoesWithTheRun) {
  const int port = m_Bridge.GetPort();
  Jx_XString path;
  ASSERT_EQ(JxPortGetDebugKeyPath(port, path), 0);
  struct stat st;
  ASSERT_EQ(lstat(path.ToUtf8().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string key = Key(port);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  m_Bridge.Stop();
  EXPECT_NE(lstat(path.ToUtf8().c_str(), &st), 0);

  Jx_DebugBridge again;
  ASSERT_EQ(again.StartEngine(Platform()->GetIsolate(), nullptr, port, 1), 0);
  EXPECT_NE(Key(port), key);
  again.Stop();
}

TEST(DebugBridge, PortInUseDoesNotHoldTheLoad) {
  Jx_Socket taken;
  ASSERT_EQ(taken.Listen(0, u"127.0.0.1", 10, 0), 0);
  Jx_DebugBridge bridge;
  EXPECT_EQ(bridge.StartEngine(Platform()->GetIsolate(), nullptr, taken.GetLocalPort(), 1), -1);
  EXPECT_EQ(bridge.WaitForConnection(0), -1);
}

}  // namespace
