// 100,000 pushed records (one frame each) from a loopback push server:
// - BM_PushToScript: the client connects, subscribes and every record
//   reaches the script callback as a record object, through the reader
//   thread, the job queue and the owner window's hand-over;
// - BM_RawLoopbackRead: the ceiling, a plain socket that authenticates,
//   subscribes and reads the same bytes to the end mark without decoding
//   them (no other client speaks this protocol).
// The server is the tests' python3 push server; run from the source tree or
// with DROVANA_SOURCE_DIR set.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bench_v8.h"
#include "net/jx_jobqueue.h"
#include "net/push_testutil.h"

namespace {

// Times the same flood of records twice, once through the full push client into script and once
// through a bare socket, so the gap between the two rates is the cost of decoding, queuing and
// script calls. Both cases start a fresh server in each iteration, connect and authenticate with
// the clock paused, then time from the subscription until the end record arrives. The script case
// keeps its state in script globals that are reset each round, and its engine must be set up
// before a client exists.
constexpr int kRecords = 100000;

const char kLayout[] = "<Message_Layout><message id='NOTI'><f id='x' key='true'/><f id='y'/></message></Message_Layout>";

// The static initialiser does the one-time setup on the first call: job manager, window sender,
// then the test window. The engine is never deleted, so it outlives every benchmark.
BenchV8& Engine() {
  static BenchV8* engine = [] {
    auto* e = new BenchV8;
    GetPushJobManager()->Start(1);
    Jx_PushObject::SetWindowSender(&JxPushTestWindow::Send);
    JxPushTestWindow::Get().Open();
    return e;
  }();
  return *engine;
}

// The result is a local handle, so the caller needs an open HandleScope. A script that fails to
// compile or throws aborts the process in ToLocalChecked.
v8::Local<v8::Value> Run(const char* source) {
  v8::Isolate* isolate = Engine().isolate;
  v8::Local<v8::Context> context = Engine().context.Get(isolate);
  return v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked())
      .ToLocalChecked()
      ->Run(context)
      .ToLocalChecked();
}

std::string ServerMode() { return "flood:" + std::to_string(kRecords); }

void BM_PushToScript(benchmark::State& state) {
  v8::HandleScope scope(Engine().isolate);
  // The end record sets done without being counted, so count must equal kRecords exactly. pick
  // hands out the server object once and leaves null behind, which is why each round assigns it
  // again.
  Run("var count = 0, done = false, server = null;"
      "function onTelvo(r) { if (r.type == 'NOTI' && r.datalist[0].item == 'end') done = true; else ++count; }"
      "function pick() { var s = server; server = null; return s; }");
  for (auto _ : state) {
    state.PauseTiming();
    JxPushTestServer server(ServerMode(), "/tmp/drovana_push_bench.log");
    Run(("count = 0; done = false; server = {type: 'tcp', ip: '127.0.0.1', port: " + std::to_string(server.Port()) +
         "};")
            .c_str());
    Jx_ObjectPtrT<Jx_PushObject> client(new Jx_PushObject(reinterpret_cast<JX_HWND>(uintptr_t{1})));
    client->SetCallOnTelvo(Run("onTelvo"));
    client->SetCallGetRandomIPInfo(Run("pick"));
    client->SetTimeout(10);
    client->SetConnectArgs(u"u1", u"s1", u"p1");
    client->ParseLayout(Jx_Buffer(kLayout, sizeof kLayout - 1));
    if (client->Connect(0) != 1) return state.SkipWithError("no connection");
    state.ResumeTiming();
    client->Command(u"ADDF", u"NOTI", u"id1", u"", u"", u"");
    JxPushTestWindow::Get().PumpUntil([] { return Run("done")->IsTrue(); });
    state.PauseTiming();
    if (Run("count")->Int32Value(Engine().context.Get(Engine().isolate)).FromJust() != kRecords)
      return state.SkipWithError("records lost");
    client->Shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The big-endian length covers code, payload and the closing 0xff, but not the six header bytes:
// AUTH with a five-byte payload gives 10. The prefix needs its explicit size because it starts
// with a NUL.
std::string Frame(const std::string& code, const std::string& payload) {
  const std::string body = code + payload + "\xff";
  std::string out("\x00\x02", 2);
  const uint32_t n = htonl(static_cast<uint32_t>(body.size()));
  out.append(reinterpret_cast<const char*>(&n), 4);
  return out + body;
}

void BM_RawLoopbackRead(benchmark::State& state) {
  // The literal is split because the e of the second "end" would otherwise be read as part of the
  // hex escape.
  const std::string end = Frame("NOTI", "end\x11" "end");
  for (auto _ : state) {
    state.PauseTiming();
    JxPushTestServer server(ServerMode(), "/tmp/drovana_push_bench.log");
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return state.SkipWithError("no connection");
    }
    const std::string hello = Frame("AUTH", "u1\x11s1");
    if (write(fd, hello.data(), hello.size()) < 0) return state.SkipWithError("write failed");
    char buffer[1 << 16];
    read(fd, buffer, sizeof buffer);  // the AUTH answer
    state.ResumeTiming();
    const std::string subscribe = Frame("ADDF", "NOTI\x11id1");
    if (write(fd, subscribe.data(), subscribe.size()) < 0) return state.SkipWithError("write failed");
    std::string tail;
    size_t bytes = 0;
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes += static_cast<size_t>(n);
      tail.append(buffer, static_cast<size_t>(n));
      // Keeping only the last 18 bytes, the length of the end frame, finds the mark even when it
      // is split across two reads.
      if (tail.size() > end.size()) tail.erase(0, tail.size() - end.size());
      if (tail == end) break;
    }
    state.PauseTiming();
    close(fd);
    benchmark::DoNotOptimize(bytes);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Wall-clock time is used because much of the work happens outside the benchmark's own thread.
BENCHMARK(BM_PushToScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawLoopbackRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
