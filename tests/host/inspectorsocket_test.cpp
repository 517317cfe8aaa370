#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "basic/jx_wsframe.h"
#include "host/jx_inspectorsocket.h"

namespace {

const uint8_t kMask[4] = {1, 2, 3, 4};

std::string Str(const Jx_Buffer& b) {
  return b.GetLength() ? std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()))
                       : std::string();
}

// A client socket joined to an upgraded server-side inspector socket.
class InspectorSocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    Jx_Socket::InitSocketEnv();
    ASSERT_EQ(m_Listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
    ASSERT_EQ(m_Client.Connect(u"127.0.0.1", m_Listener.GetLocalPort(), -1, 2000), 0);
    ASSERT_EQ(m_Listener.Accept(m_Server, 2000), 0);
    m_Server.m_nWebSocketMode = 1;
  }
  void TearDown() override { Jx_Socket::CleanUpSocketEnv(); }

  void SendMasked(int opcode, const std::string& body) {
    const Jx_Buffer f = EncodeWebSocketFrame(opcode, body.data(), static_cast<int>(body.size()), kMask);
    ASSERT_EQ(m_Client.SendPacket(f), f.GetLength());
  }
  // The next frame the server sent to the client.
  int ReadFrame(std::string& body) {
    Jx_Buffer payload;
    for (;;) {
      const int code = DecodeWebSocketFrame(m_FromServer, payload);
      if (code != JX_WS_MORE) {
        body = Str(payload);
        return code;
      }
      char buf[4096];
      const int n = m_Client.Receive(buf, sizeof buf, 5000);
      if (n <= 0) return -1;
      m_FromServer.Append(buf, n);
    }
  }

  Jx_Socket m_Listener, m_Client;
  Jx_InspectorSocket m_Server;
  Jx_Buffer m_FromServer;
};

TEST_F(InspectorSocketPair, SplitMessagePingAndTextAreTold) {
  const Jx_Buffer text = EncodeWebSocketFrame(JX_WS_TEXT, "{\"id\":1}", 8, kMask);
  // A ping before a text frame that comes byte by byte: the ping gets its
  // pong and only the text is delivered.
  SendMasked(JX_WS_PING, "are you there");
  std::thread feeder([&] {
    for (int i = 0; i < text.GetLength(); ++i) m_Client.SendPacket(text.GetData() + i, 1);
  });
  Jx_Buffer out;
  EXPECT_EQ(ReceiveWebSocketMessage(m_Server, out, 5), 8);
  EXPECT_EQ(Str(out), "{\"id\":1}");
  feeder.join();
  std::string body;
  EXPECT_EQ(ReadFrame(body), JX_WS_PONG);
  EXPECT_EQ(body, "are you there");

  // A text frame without its final bit is a message of its own.
  const Jx_Buffer part = EncodeWebSocketFrame(JX_WS_TEXT, "ab", 2, kMask);
  Jx_Buffer partial(part);
  partial.GetBuffer(part.GetLength())[0] = 0x01;
  ASSERT_EQ(m_Client.SendPacket(partial), partial.GetLength());
  EXPECT_EQ(ReceiveWebSocketMessage(m_Server, out, 5), 2);
  EXPECT_EQ(m_Server.GetLastError(), JX_INSPSOCK_FRAGMENT);

  // What the server sends is one unmasked text frame.
  EXPECT_EQ(SendOnSocket(m_Server, "reply", 5), 7);
  EXPECT_EQ(ReadFrame(body), JX_WS_TEXT);
  EXPECT_EQ(body, "reply");
}

TEST_F(InspectorSocketPair, CloseIsAnsweredAndEndsTheConnection) {
  SendMasked(JX_WS_CLOSE, std::string("\x03\xE8", 2) + "bye");
  Jx_Buffer out;
  EXPECT_EQ(ReceiveWebSocketMessage(m_Server, out, 5), -1);
  std::string body;
  EXPECT_EQ(ReadFrame(body), JX_WS_CLOSE);
  EXPECT_EQ(body, std::string("\x03\xE8", 2));
}

TEST_F(InspectorSocketPair, UnreadableFramesAndPeerCloseEndTheRead) {
  struct Case {
    std::string bytes;
    int result;
    int status;
  } cases[] = {
      {std::string("\x83\x80\x01\x02\x03\x04", 6), -1, JX_INSPSOCK_BAD_FRAME},  // opcode 3
      {std::string("\x81\xFF\0\0\0\0\x80\0\0\0", 10), -1, JX_INSPSOCK_BAD_FRAME},  // 2^31 bytes
      // Refused at the header, without waiting for the payload: 1.5 GB,
      // and one byte over the message limit (8 MB).
      {std::string("\x81\xFF\0\0\0\0\x59\x68\x2F\0\1\2\3\4ab", 16), -1, JX_INSPSOCK_BAD_FRAME},
      {std::string("\x81\xFF\0\0\0\0\0\x80\0\x01\1\2\3\4ab", 16), -1, JX_INSPSOCK_BAD_FRAME},
  };
  for (const Case& c : cases) {
    m_Server.m_Pending.Empty();
    ASSERT_EQ(m_Client.SendPacket(c.bytes.data(), static_cast<int>(c.bytes.size())), static_cast<int>(c.bytes.size()));
    Jx_Buffer out;
    EXPECT_EQ(ReceiveWebSocketMessage(m_Server, out, 5), c.result);
    EXPECT_EQ(m_Server.GetLastError(), c.status);
  }
  m_Server.m_Pending.Empty();
  m_Client.Close();
  Jx_Buffer out;
  EXPECT_EQ(ReceiveWebSocketMessage(m_Server, out, 5), 0);
}

}  // namespace
