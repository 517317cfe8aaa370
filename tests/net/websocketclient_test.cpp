#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "basic/jx_socket.h"
#include "basic/jx_wsframe.h"
#include "net/jx_websocketclient.h"
#include "net/websocket_testutil.h"
#include "net/jx_websocketreader.h"
#include "port/jx_port_wsconn.h"

namespace {

// The events the readers posted; none is ever handled, as when the window
// went before the connection closed.
std::mutex g_eventsLock;
std::condition_variable g_eventsCond;
std::vector<uint32_t> g_events;

int TakeEvent(Jx_Object*, uint32_t id, Jx_WebSocketClient*, const Jx_XString&) {
  {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.push_back(id);
  }
  g_eventsCond.notify_all();
  return 0;
}

// The next whole frame on `peer` (read into `pending`): its opcode and
// payload; -1 when the connection ended, nothing came within 20 s or the
// bytes are no frame.
int NextFrame(Jx_Socket& peer, Jx_Buffer& pending, Jx_Buffer& payload) {
  for (;;) {
    const int opcode = DecodeWebSocketFrame(pending, payload);
    if (opcode == JX_WS_TOO_LARGE || opcode == JX_WS_BAD_OPCODE) return -1;
    if (opcode != JX_WS_MORE) return opcode;
    char chunk[4096];
    const int got = peer.Receive(chunk, sizeof chunk, 20000);
    if (got <= 0) return -1;
    pending.Append(chunk, got);
  }
}

bool WaitEvent(uint32_t id, int seconds) {
  std::unique_lock<std::mutex> hold(g_eventsLock);
  return g_eventsCond.wait_for(hold, std::chrono::seconds(seconds), [id] {
    return std::find(g_events.begin(), g_events.end(), id) != g_events.end();
  });
}

// A connection whose close event is never handled keeps its reader waiting
// for frames; the end of the run ends that reader and joins it before what
// it uses goes.
TEST(JxWebSocketClientEnd, StopAllReadersJoinsAReaderNobodyHandles) {
  Jx_Socket::InitSocketEnv();
  Jx_Socket listener;
  ASSERT_EQ(listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
  Jx_WebSocketClient::SetEventPoster(TakeEvent);
  Jx_ObjectPtrT<Jx_Object> window(new Jx_Object);
  Jx_ObjectPtrT<Jx_WebSocketClient> client(new Jx_WebSocketClient);
  client->SetPlatformWindow(window.Get());
  const Jx_XString url = Jx_XString::Format(u"ws://127.0.0.1:%d/", listener.GetLocalPort());
  ASSERT_EQ(client->Open(url, 0, 20, 20, 0, 0, 0, 0), 0);

  Jx_Socket peer;
  ASSERT_EQ(listener.Accept(peer, 20000), 0);
  ASSERT_TRUE(JxTestAnswerWebSocketUpgrade(peer));
  {
    std::unique_lock<std::mutex> hold(g_eventsLock);
    ASSERT_TRUE(g_eventsCond.wait_for(hold, std::chrono::seconds(20), [] { return !g_events.empty(); }));
    EXPECT_EQ(g_events.front(), JX_WM_WEBSOCKET_OPEN);
  }

  // The reader now waits for frames; the end of the run tells the peer it
  // goes (1001) and does not wait for its answer for long.
  Jx_WebSocketClient::StopAllReaders();
  EXPECT_EQ(client->GetCloseStatus(), JX_WS_STATUS_GOING_AWAY);
  Jx_Buffer pending, payload;
  EXPECT_EQ(NextFrame(peer, pending, payload), JX_WS_CLOSE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.GetData()), payload.GetLength()), "\x03\xe9");
  // Nothing is posted once the run ends, not even the close event.
  std::lock_guard<std::mutex> hold(g_eventsLock);
  EXPECT_EQ(g_events, std::vector<uint32_t>{JX_WM_WEBSOCKET_OPEN});
  g_events.clear();
  Jx_WebSocketClient::SetEventPoster(nullptr);
  Jx_Socket::CleanUpSocketEnv();
}

// A WebSocket server that sends nothing of its own and answers each ping,
// counting them, until the connection ends.
class QuietServer {
 public:
  QuietServer() {
    m_Listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR);
    m_Thread = std::thread([this] {
      Jx_Socket peer;
      if (m_Listener.Accept(peer, 20000) != 0 || !JxTestAnswerWebSocketUpgrade(peer)) return;
      Jx_Buffer pending, payload;
      for (int opcode; (opcode = NextFrame(peer, pending, payload)) >= 0 && opcode != JX_WS_CLOSE;) {
        if (opcode != JX_WS_PING) continue;
        ++m_nPings;
        peer.SendPacket(EncodeWebSocketFrame(JX_WS_PONG, payload));
      }
    });
  }
  ~QuietServer() { m_Thread.join(); }
  int Port() const { return m_Listener.GetLocalPort(); }
  int Pings() const { return m_nPings.load(); }

 private:
  Jx_Socket m_Listener;
  std::atomic<int> m_nPings{0};
  std::thread m_Thread;
};

// A forwarder of the test's own for one connection: it passes bytes both
// ways until Stop, and from then on passes nothing but holds both
// connections open, as a route that forgot them does.
class Forwarder {
 public:
  explicit Forwarder(int upstream) {
    m_Listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR);
    m_Thread = std::thread([this, upstream] {
      Jx_Socket in;
      if (m_Listener.Accept(in, 20000) != 0) return;
      const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(upstream));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) Pump(in.GetHandle(), out);
      // Held until the test ends, passing nothing.
      while (!m_bEnd) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(out);
    });
  }
  ~Forwarder() {
    m_bEnd = m_bStopped = true;
    m_Thread.join();
  }
  int Port() const { return m_Listener.GetLocalPort(); }
  void Stop() { m_bStopped = true; }

 private:
  void Pump(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char chunk[65536];
    while (!m_bStopped) {
      if (poll(fds, 2, 20) <= 0) continue;
      for (int i = 0; i < 2 && !m_bStopped; ++i) {
        if (!fds[i].revents) continue;
        const ssize_t got = recv(fds[i].fd, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
          const ssize_t n = send(fds[1 - i].fd, chunk + at, static_cast<size_t>(got - at), MSG_NOSIGNAL);
          if (n <= 0) return;
          at += n;
        }
      }
    }
  }
  Jx_Socket m_Listener;
  std::atomic<bool> m_bStopped{false}, m_bEnd{false};
  std::thread m_Thread;
};

// A connection on which nothing comes is asked with a ping after half its
// time-out. A peer that answers keeps it open past the time-out; once the
// route passes nothing more, the connection is given up with 901 within
// the time-out, with an error event before its close event.
TEST(JxWebSocketClientQuiet, APingKeepsAnAnsweringPeerAndASilentRouteIsGivenUp) {
  constexpr int kTimeoutSeconds = 2;
  Jx_Socket::InitSocketEnv();
  Jx_WebSocketClient::SetEventPoster(TakeEvent);
  Jx_ObjectPtrT<Jx_Object> window(new Jx_Object);
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent route" : "answering peer");
    {
      std::lock_guard<std::mutex> hold(g_eventsLock);
      g_events.clear();
    }
    QuietServer server;
    Forwarder route(server.Port());
    Jx_ObjectPtrT<Jx_WebSocketClient> client(new Jx_WebSocketClient);
    client->SetPlatformWindow(window.Get());
    const Jx_XString url = Jx_XString::Format(u"ws://127.0.0.1:%d/", route.Port());
    ASSERT_EQ(client->Open(url, 30, 0, kTimeoutSeconds, 0, 0, 2, 0), 0);
    ASSERT_TRUE(WaitEvent(JX_WM_WEBSOCKET_OPEN, 20));
    if (!silent) {
      // Three pings answered: the connection has been quiet but for them
      // for longer than its time-out, and stays open.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (server.Pings() < 3 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_GE(server.Pings(), 3);
      EXPECT_FALSE(WaitEvent(JX_WM_WEBSOCKET_CLOSE, 0));
      EXPECT_TRUE(client->IsOpen());
    } else {
      const auto stopped = std::chrono::steady_clock::now();
      route.Stop();
      ASSERT_TRUE(WaitEvent(JX_WM_WEBSOCKET_CLOSE, 60));
      const auto waited = std::chrono::steady_clock::now() - stopped;
      // The time-out counts from the last bytes, which came before the stop;
      // a second more for a busy machine to run the reader.
      EXPECT_LE(waited, std::chrono::seconds(kTimeoutSeconds + 1));
      EXPECT_EQ(client->GetCloseStatus(), JX_WS_STATUS_RECEIVE_FAILED);
      EXPECT_EQ(client->GetCloseReason().ToUtf8(), "Failure to receive message");
      std::lock_guard<std::mutex> hold(g_eventsLock);
      EXPECT_EQ(g_events, (std::vector<uint32_t>{JX_WM_WEBSOCKET_OPEN, JX_WM_WEBSOCKET_ERROR, JX_WM_WEBSOCKET_CLOSE}));
    }
    Jx_WebSocketClient::StopAllReaders();
  }
  Jx_WebSocketClient::SetEventPoster(nullptr);
  Jx_Socket::CleanUpSocketEnv();
}

// A peer that takes no bytes: a send waits for room. Closing the connection
// from another thread ends that wait at once (and the send fails), instead of
// leaving it on a descriptor whose number the next open may take.
TEST(JxWebSocketConnection, CloseEndsASendWaitingForRoom) {
  Jx_Socket::InitSocketEnv();
  Jx_Socket listener;
  ASSERT_EQ(listener.Listen(0, u"127.0.0.1", 10, JX_SOCK_REUSEADDR), 0);
  JxPortWsConnection conn;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.GetLocalPort()) + "/";
  ASSERT_EQ(conn.Connect(url, JxPortHttpSession::Settings(), 20000), 0u);
  Jx_Socket peer;
  ASSERT_EQ(listener.Accept(peer, 20000), 0);

  const std::string bytes(64 << 20, 'x');  // far more than both sides' buffers hold
  std::promise<bool> sent;
  std::future<bool> result = sent.get_future();
  std::thread sender([&] { sent.set_value(conn.Send(bytes.data(), bytes.size(), 0)); });
  // Once the peer's buffer stops filling, the sender waits for room.
  int queued = -1;
  for (int last = -2; queued != last && result.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready;) {
    last = queued;
    ioctl(peer.GetHandle(), FIONREAD, &queued);
  }
  conn.Close();
  const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) peer.Close();  // lets a sender stuck on the old socket go, so the test can end
  sender.join();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(result.get());
  Jx_Socket::CleanUpSocketEnv();
}

}  // namespace
