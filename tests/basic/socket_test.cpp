#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_asyncsocket.h"
#include "basic/jx_socket.h"
#include "basic/jx_syserror.h"
#include "basic/jx_thread.h"

namespace {

using namespace std::chrono_literals;

std::string Received(Jx_Socket& s, int want) {
  std::string out;
  char buf[4096];
  while (static_cast<int>(out.size()) < want) {
    int n = s.Receive(buf, sizeof buf, 2000);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class JxSocketLoopback : public ::testing::TestWithParam<const char16_t*> {
 protected:
  void SetUp() override {
    Jx_Socket::InitSocketEnv();
    if (m_Listener.Listen(0, GetParam(), 10, JX_SOCK_REUSEADDR | JX_SOCK_NODELAY) != 0) {
      if (std::u16string_view(GetParam()) == u"::1") GTEST_SKIP() << "no IPv6 loopback here";
      FAIL() << "listen failed: " << m_Listener.GetLastError();
    }
    m_Port = m_Listener.GetLocalPort();
    ASSERT_GT(m_Port, 0);
  }
  void TearDown() override { Jx_Socket::CleanUpSocketEnv(); }

  Jx_Socket m_Listener;
  int m_Port = 0;
};

TEST_P(JxSocketLoopback, ConnectSendReceiveClose) {
  Jx_Socket client, server;
  ASSERT_EQ(client.Connect(GetParam(), m_Port, -1, 2000), 0) << client.GetLastError();
  ASSERT_EQ(m_Listener.Accept(server, 2000), 0);

  std::string big(300000, 'q');  // larger than the socket buffers: sent in pieces
  std::thread sender([&] { EXPECT_EQ(client.SendPacket(big.data(), static_cast<int>(big.size())), 300000); });
  EXPECT_EQ(Received(server, 300000), big);
  sender.join();

  Jx_Buffer reply("pong", 4);
  EXPECT_EQ(server.SendPacket(reply), 4);
  EXPECT_EQ(client.WaitForRead(2000), 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(client.GetAvailable(), 4);
  EXPECT_EQ(Received(client, 4), "pong");

  // Nothing more: the wait runs out with status 10060.
  EXPECT_EQ(client.WaitForRead(30), 0);
  EXPECT_EQ(client.GetLastError(), JX_WSAETIMEDOUT);
  EXPECT_EQ(client.Receive(nullptr, 0, -1), -1);

  // The peer's close reads as 0 bytes.
  server.Close();
  char b;
  EXPECT_EQ(client.Receive(&b, 1, 2000), 0);
  client.Close();
  EXPECT_FALSE(client.IsValid());
  EXPECT_EQ(client.SendPacket("x", 1), -1);
  EXPECT_EQ(client.GetLastError(), JX_WSAENOTSOCK);
  EXPECT_EQ(client.Close(), 0);  // closing twice does nothing
}

TEST_P(JxSocketLoopback, CloseFromAnotherThreadEndsAccept) {
  std::atomic<int> result{1};
  std::thread waiter([&] {
    Jx_Socket s;
    result = m_Listener.Accept(s);
  });
  std::this_thread::sleep_for(50ms);
  m_Listener.Close();
  waiter.join();
  EXPECT_EQ(result, -1);
}

// A close from another thread while a send is under way: the send fails,
// and its descriptor stays open until the send has left it, so that a
// connection opened meanwhile (which the freed number could name) never
// gets the send's bytes.
TEST_P(JxSocketLoopback, CloseDuringSendNeverReachesAnotherConnection) {
  Jx_Socket client, server;
  ASSERT_EQ(client.Connect(GetParam(), m_Port, -1, 2000), 0) << client.GetLastError();
  ASSERT_EQ(m_Listener.Accept(server, 2000), 0);
  const int old = client.GetHandle();
  // Far beyond the socket buffers: the send waits for a peer that never reads.
  const std::string big(64 << 20, 'q');
  std::atomic<int> sent{0};
  std::thread sender([&] { sent = client.SendPacket(big.data(), static_cast<int>(big.size())); });
  // The send is under way once its first bytes wait at the peer.
  ASSERT_EQ(server.WaitForRead(20000), 1);
  EXPECT_EQ(client.Close(), 0);
  Jx_Socket other, otherPeer;
  ASSERT_EQ(other.Connect(GetParam(), m_Port, -1, 2000), 0) << other.GetLastError();
  ASSERT_EQ(m_Listener.Accept(otherPeer, 2000), 0);
  sender.join();
  EXPECT_EQ(sent, -1);
  EXPECT_NE(client.GetLastError(), 0);
  EXPECT_EQ(otherPeer.WaitForRead(-1), 0) << "bytes of the closed socket reached another connection";
  // Once the send has left, nothing holds the descriptor open.
  if (other.GetHandle() != old && otherPeer.GetHandle() != old) {
    EXPECT_EQ(::fcntl(old, F_GETFD), -1);
  }
}

// Any wait of zero or below means without limit for Accept.
TEST_P(JxSocketLoopback, AcceptWithNegativeWaitWaits) {
  Jx_Socket client, server;
  std::thread late([&] {
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client.Connect(GetParam(), m_Port, -1, 2000), 0);
  });
  EXPECT_EQ(m_Listener.Accept(server, -1), 0) << m_Listener.GetLastError();
  late.join();
  EXPECT_TRUE(server.IsValid());
}

TEST_P(JxSocketLoopback, RefusedAndBadArguments) {
  int port = m_Port;
  m_Listener.Close();
  Jx_Socket c;
  EXPECT_EQ(c.Connect(GetParam(), port, -1, 2000), -1);
  EXPECT_EQ(c.GetLastError(), JX_WSAECONNREFUSED);
  EXPECT_EQ(c.Connect(GetParam(), 0, -1, 2000), -1);
  EXPECT_EQ(c.Connect(nullptr, port, -1, 2000), -1);
  EXPECT_EQ(c.Listen(70000, GetParam(), 10, 0), -1);
  Jx_Socket a, b;
  ASSERT_EQ(a.Listen(0, GetParam(), 10, 0), 0);
  EXPECT_EQ(b.Listen(a.GetLocalPort(), GetParam(), 10, 0), -1);
  EXPECT_EQ(b.GetLastError(), 10048);  // address in use
}

TEST(JxSysErrorStr, TextsForTheReportedNumbers) {
  EXPECT_EQ(JxSysErrorStr(JX_WSAECONNRESET).ToUtf8(), "The connection was reset by the peer.");
  EXPECT_EQ(JxSysErrorStr(JX_WSAEDISCON).ToUtf8(), "The peer closed the connection.");
  EXPECT_EQ(JxSysErrorStr(2).ToUtf8(), "The file does not exist.");
  EXPECT_EQ(JxSysErrorStr(-7).ToUtf8(), "Unknown error -7.");
}

INSTANTIATE_TEST_SUITE_P(Loopback, JxSocketLoopback, ::testing::Values(u"127.0.0.1", u"::1"),
                         [](const auto& info) { return info.index == 0 ? "IPv4" : "IPv6"; });

TEST(JxSocket, ListenOnEveryInterfaceTakesLoopback) {
  Jx_Socket l, c, s;
  ASSERT_EQ(l.Listen(0, u"*", 0, JX_SOCK_REUSEADDR), 0);
  ASSERT_EQ(c.Connect(u"127.0.0.1", l.GetLocalPort(), -1, 2000), 0);
  ASSERT_EQ(l.Accept(s, 2000), 0);
  EXPECT_EQ(c.SendPacket("hi", 2), 2);
  EXPECT_EQ(Received(s, 2), "hi");
}

// Records what an async socket reports, for the test thread to wait on.
struct Events {
  std::mutex lock;
  std::condition_variable cond;
  int connected = 0;
  int lastCount = 0;
  std::vector<int> errors;

  // Waits for the report however long a loaded machine takes; a report
  // that never comes hangs the test, which the test runner's limit ends.
  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> l(lock);
    cond.wait(l, pred);
    return true;
  }
  static void OnConnected(void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> g(e->lock);
    e->connected++;
    e->cond.notify_all();
  }
  static void OnData(void* ctx, int count) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> g(e->lock);
    e->lastCount = count;
    e->cond.notify_all();
  }
  static void OnError(void* ctx, int error) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> g(e->lock);
    e->errors.push_back(error);
    e->cond.notify_all();
  }
};

class JxAsyncSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
    m_Sock.SetConnectedCallProc(&m_Events, Events::OnConnected);
    m_Sock.SetDataArrivedCallProc(&m_Events, Events::OnData);
    m_Sock.SetSocketErrorCallProc(&m_Events, Events::OnError);
  }
  Jx_Socket m_Listener;
  Events m_Events;
  Jx_AsyncSocket m_Sock;
};

TEST_F(JxAsyncSocket, ConnectsReadsLinesAndData) {
  ASSERT_EQ(m_Sock.Connect(u"127.0.0.1", m_Listener.GetLocalPort(), JX_ASOCK_CONNECT_THREAD, 0), 0);
  Jx_Socket peer;
  ASSERT_EQ(m_Listener.Accept(peer, 3000), 0);
  ASSERT_TRUE(m_Events.WaitFor([&] { return m_Events.connected == 1; }));
  EXPECT_EQ(m_Sock.IsOpen(), 1);

  Jx_Buffer out;
  EXPECT_EQ(m_Sock.RecvData(out, 0, 0), 0);  // nothing yet, size 0: no failure
  EXPECT_EQ(peer.SendPacket("line one\r\nline two\npart", 23), 23);
  ASSERT_TRUE(m_Events.WaitFor([&] { return m_Events.lastCount == 23; }));
  EXPECT_EQ(m_Sock.RecvLine(out, 100, 0), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), "line one");
  EXPECT_EQ(m_Sock.RecvLine(out, 100, 0), 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), "line two");
  EXPECT_EQ(m_Sock.RecvLine(out, 100, 0), 0);  // "part" has no line end yet
  EXPECT_EQ(m_Sock.RecvLine(out, 2, 0), 2);    // but a size limit takes pieces
  EXPECT_EQ(m_Sock.RecvData(out, 10, 0), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), "rt");

  Jx_Buffer hello("hello", 5);
  EXPECT_EQ(m_Sock.SendPacket(hello), 0);
  EXPECT_EQ(Received(peer, 5), "hello");

  // The peer closes: the rest is still readable, then the end is reported.
  EXPECT_EQ(peer.SendPacket("tail", 4), 4);
  peer.Close();
  ASSERT_TRUE(m_Events.WaitFor([&] { return !m_Events.errors.empty(); }));
  EXPECT_EQ(m_Events.errors[0], JX_WSAEDISCON);
  EXPECT_EQ(m_Sock.RecvLine(out, 100, 0), 4);
  EXPECT_EQ(m_Sock.RecvData(out, 10, 0), -1);
  EXPECT_EQ(m_Sock.IsOpen(), 0);
  EXPECT_EQ(m_Sock.Close(), 0);
  EXPECT_EQ(m_Events.errors.size(), 1u);
}

TEST_F(JxAsyncSocket, CloseStopsQuietlyAndReconnects) {
  int port = m_Listener.GetLocalPort();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(m_Sock.Connect(u"127.0.0.1", port, JX_ASOCK_CONNECT_HERE, 2000), 0);
    Jx_Socket peer;
    ASSERT_EQ(m_Listener.Accept(peer, 3000), 0);
    ASSERT_TRUE(m_Events.WaitFor([&] { return m_Events.connected == round + 1; }));
    EXPECT_EQ(m_Sock.Connect(u"127.0.0.1", port, JX_ASOCK_CONNECT_HERE, 2000), -1);  // already open
    EXPECT_EQ(m_Sock.Close(), 0);
    EXPECT_EQ(m_Sock.IsOpen(), 0);
  }
  EXPECT_TRUE(m_Events.errors.empty());  // an own close is no error
}

TEST_F(JxAsyncSocket, RefusedConnectionIsReported) {
  int port = m_Listener.GetLocalPort();
  m_Listener.Close();
  ASSERT_EQ(m_Sock.Connect(u"127.0.0.1", port, JX_ASOCK_CONNECT_THREAD, 2000), 0);
  ASSERT_TRUE(m_Events.WaitFor([&] { return !m_Events.errors.empty(); }));
  EXPECT_EQ(m_Events.errors[0], JX_WSAECONNREFUSED);
  EXPECT_EQ(m_Events.connected, 0);
  Jx_Buffer out;
  EXPECT_EQ(m_Sock.RecvData(out, 10, 0), -1);
  EXPECT_EQ(m_Sock.Connect(nullptr, port, 1, 0), -1);
}

}  // namespace
