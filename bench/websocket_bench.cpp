// WebSocket echo over loopback: 10,000 text messages of 1 KB and 200 of
// 1 MB through the runtime's WebSocket client (its reader thread, frame
// reading and event posting, with the events counted where the window would
// take them), beside a libwebsockets client against the same echo server.
// Both write every message at once and wait for all echoes.
#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_astring.h"
#include "basic/jx_base64.h"
#include "basic/jx_wsframe.h"
#include "net/jx_websocketclient.h"
#include "port/http_test_server.h"
#include "port/jx_port_digest.h"

namespace {

// Echoes each connection's frames unmasked, each connection on a thread.
class EchoServer {
 public:
  EchoServer() : m_Port(JxTestServeEach(16, Serve)) {}
  int Port() const { return m_Port; }

 private:
  // Sends the whole buffer, since send may take only part of it and then returns how much it took.
  // MSG_NOSIGNAL turns a peer that has gone into a false result instead of a SIGPIPE that would
  // end the benchmark.
  static bool SendAll(int c, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t k = send(c, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  // Owns the socket c, so each way out closes it. It answers the HTTP upgrade first, then echoes
  // frames until the peer closes, a read or write fails, or the decoder reports an error.
  static void Serve(int c) {
    std::string head;
    std::vector<char> buf(1 << 16);
    size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(c, buf.data(), buf.size(), 0);
      if (n <= 0) return (void)close(c);
      head.append(buf.data(), static_cast<size_t>(n));
    }
    // Header names match in any case, so the search runs on a lowercased copy. Lowercasing keeps
    // each byte's position, so the key itself can be cut from head, where its case must stay
    // intact because it is base64.
    std::string lower = head;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // 18 is the length of "sec-websocket-key:", so the position lands just after the colon.
    size_t at = lower.find("sec-websocket-key:") + 18;
    while (head[at] == ' ') ++at;
    // The WebSocket standard fixes this suffix: the SHA-1 of key plus suffix, in base64, is the
    // accept value by which a client recognises a valid handshake.
    const std::string key = head.substr(at, head.find("\r\n", at) - at) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    JxPortSha1(key.data(), key.size(), digest);
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " +
                               std::string(Jx_AString::Adopt(Jx_Base64::Encode(digest, 20)).View()) + "\r\n\r\n";
    SendAll(c, answer.data(), answer.size());
    // The last read may already hold the start of the first frames. With 200 bytes read and the
    // blank line at 180, 200 - 180 - 4 = 16 bytes carry over; dropping them would lose the frame
    // boundaries.
    Jx_Buffer pending(head.data() + end + 4, static_cast<int>(head.size() - end - 4));
    for (;;) {
      Jx_Buffer payload;
      int opcode;
      // One read can bring several small frames or just a piece of a 1 MB one, so frames are
      // answered until the decoder needs more bytes, and only then does the socket get read again.
      while ((opcode = DecodeWebSocketFrame(pending, payload)) != JX_WS_MORE) {
        if (opcode == JX_WS_CLOSE || opcode == JX_WS_TOO_LARGE || opcode == JX_WS_BAD_OPCODE) {
          const Jx_Buffer frame = EncodeWebSocketFrame(JX_WS_CLOSE, payload);
          SendAll(c, frame.GetData(), static_cast<size_t>(frame.GetLength()));
          return (void)close(c);
        }
        const Jx_Buffer frame = EncodeWebSocketFrame(opcode & 0x0F, payload);
        if (!SendAll(c, frame.GetData(), static_cast<size_t>(frame.GetLength()))) return (void)close(c);
      }
      const ssize_t n = recv(c, buf.data(), buf.size(), 0);
      if (n <= 0) return (void)close(c);
      pending.Append(buf.data(), static_cast<int>(n));
    }
  }
  int m_Port = 0;
};

// Built on the first call and kept until the program ends, so both clients talk to the same
// server.
EchoServer& Server() {
  static EchoServer server;
  return server;
}

// Where the runtime's client posts its events: counted here in place of
// the window's queue.
struct Counter {
  // Guards the fields below, which CountEvent writes while the benchmark thread waits on them.
  std::mutex lock;
  std::condition_variable changed;
  // Characters echoed so far, summed over messages.
  int64_t chars = 0;
  bool open = false, closed = false;
};
// Points at the running iteration's Counter on the stack. CountEvent uses it unchecked, so it is
// set before Open and cleared only after the reader has been joined.
Counter* g_counter = nullptr;

int CountEvent(Jx_Object*, uint32_t id, Jx_WebSocketClient*, const Jx_XString& text) {
  std::lock_guard<std::mutex> hold(g_counter->lock);
  if (id == JX_WM_WEBSOCKET_OPEN) g_counter->open = true;
  if (id == JX_WM_WEBSOCKET_MESSAGE) g_counter->chars += text.GetLength();
  if (id == JX_WM_WEBSOCKET_CLOSE) g_counter->closed = true;
  g_counter->changed.notify_all();
  return 0;
}

void RuntimeClient(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
  // The text goes with its terminating zero: size - 1 characters.
  const Jx_XString message = Jx_XString::FromUtf8(std::string(static_cast<size_t>(size - 1), 'x'));
  const std::string url = "ws://127.0.0.1:" + std::to_string(Server().Port()) + "/";
  Jx_WebSocketClient::SetEventPoster(CountEvent);
  Jx_ObjectPtrT<Jx_Object> window(new Jx_Object);
  for (auto _ : state) {
    Counter counter;
    g_counter = &counter;
    Jx_ObjectPtrT<Jx_WebSocketClient> client(new Jx_WebSocketClient);
    client->SetPlatformWindow(window);
    client->Open(Jx_XString::FromUtf8(url), 30, 0, 60, 0, 0, 2, 0);
    {
      std::unique_lock<std::mutex> hold(counter.lock);
      // A close also ends the wait, or a connection that never opened would hang the run.
      counter.changed.wait(hold, [&] { return counter.open || counter.closed; });
    }
    for (int i = 0; i < count; ++i) client->Send(u"string", 0, Jx_XString(), Jx_XString(), message);
    {
      std::unique_lock<std::mutex> hold(counter.lock);
      // Completion is judged by characters: 10,000 messages of size 1024 give 10,000 * 1023 =
      // 10,230,000. The product is taken in 64 bits.
      counter.changed.wait(hold, [&] { return counter.chars >= int64_t(count) * (size - 1) || counter.closed; });
    }
    client->CloseWebSocketHandle();
    {
      // This block frees the lock before the join below. Holding it there could deadlock with a
      // reader still waiting for it in CountEvent.
      std::unique_lock<std::mutex> hold(counter.lock);
      counter.changed.wait(hold, [&] { return counter.closed; });
    }
    // The window's handling of the close event joins the reader.
    Jx_WebSocketClient::HandleWindowMessage(client.Get(), JX_WM_WEBSOCKET_CLOSE, Jx_XString());
    g_counter = nullptr;
  }
  // Counts one direction only, with the terminating zero included, so the figure matches the
  // libwebsockets row.
  state.SetBytesProcessed(state.iterations() * int64_t(count) * size);
}

// libwebsockets: one client connection on its own service loop.
struct LwsRun {
  // Needs no lock: the callback runs inside lws_service, on the benchmark's own thread.
  int count = 0, size = 0, sent = 0, received = 0;
  int64_t partial = 0;
  bool done = false, failed = false;
  std::vector<unsigned char> buffer;
};

int LwsCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  auto* run = static_cast<LwsRun*>(lws_context_user(lws_get_context(wsi)));
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      // libwebsockets wants writes made from the writeable callback, so this asks for the first
      // one.
      lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
      if (run->sent < run->count) {
        if (lws_write(wsi, run->buffer.data() + LWS_PRE, static_cast<size_t>(run->size), LWS_WRITE_TEXT) < 0)
          return -1;
        // One message goes out per callback, and each asks for the next. After the last, sent
        // equals count and no further callback is requested.
        if (++run->sent < run->count) lws_callback_on_writable(wsi);
      }
      break;
    case LWS_CALLBACK_CLIENT_RECEIVE:
      run->partial += static_cast<int64_t>(len);
      (void)in;
      // A 1 MB message arrives over many callbacks. It counts as one echo only when its final
      // fragment has no payload left to come.
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        run->partial = 0;
        if (++run->received == run->count) {
          run->done = true;
          return -1;  // done: drop the connection
        }
      }
      break;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      // Setting done as well lets the service loop end, after which the failure is reported.
      run->failed = run->done = true;
      break;
    case LWS_CALLBACK_CLIENT_CLOSED:
      run->done = true;
      break;
    default:
      break;
  }
  return 0;
}

void LibwebsocketsClient(benchmark::State& state) {
  lws_set_log_level(0, nullptr);
  const lws_protocols protocols[] = {{"echo", LwsCallback, 0, 1 << 16, 0, nullptr, 0},
                                     {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  // Context and connection are made anew within the timing, as the runtime row makes a new client
  // per iteration.
  for (auto _ : state) {
    LwsRun run;
    run.count = static_cast<int>(state.range(0));
    run.size = static_cast<int>(state.range(1));
    // libwebsockets writes the frame header into the LWS_PRE bytes ahead of the payload, so the
    // buffer must reserve them.
    run.buffer.assign(LWS_PRE + static_cast<size_t>(run.size), 'x');
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.user = &run;
    lws_context* context = lws_create_context(&info);
    lws_client_connect_info connect = {};
    connect.context = context;
    connect.address = "127.0.0.1";
    connect.port = Server().Port();
    connect.path = "/";
    connect.host = "127.0.0.1";
    connect.origin = "127.0.0.1";
    lws_client_connect_via_info(&connect);
    while (!run.done && lws_service(context, 0) >= 0) {
    }
    // Teardown can still invoke the callback with run, so the context must go before run leaves
    // scope.
    lws_context_destroy(context);
    if (run.failed) state.SkipWithError("libwebsockets could not connect");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

}  // namespace

// The arguments are message count and size in bytes. Wall time is used because much of the work
// happens on other threads, which the benchmark thread's CPU time would miss.
BENCHMARK(RuntimeClient)->Args({10000, 1024})->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibwebsocketsClient)->Args({10000, 1024})->Args({200, 1 << 20})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
