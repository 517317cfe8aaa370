#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "basic/jx_objectptr.h"
#include "basic/jx_socket.h"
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

  // The reader now waits for frames without limit.
  Jx_WebSocketClient::StopAllReaders();
  EXPECT_EQ(client->GetCloseStatus(), JX_WS_STATUS_GOING_AWAY);
  // Nothing is posted once the run ends, not even the close event.
  std::lock_guard<std::mutex> hold(g_eventsLock);
  EXPECT_EQ(g_events, std::vector<uint32_t>{JX_WM_WEBSOCKET_OPEN});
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
