// 256 MB from a loopback server through the TCP client's socket (its reader
// thread and receive buffer, read by the owner as the script's reads do),
// beside socat copying the same stream to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_asyncsocket.h"
#include "port/http_test_server.h"

namespace {

constexpr int64_t kBytes = 256ll << 20;

// Sends kBytes to each connection, then closes it.
class StreamServer {
 public:
  StreamServer()
      : m_Port(JxTestServeEach(16, [](int c) {
          const std::vector<char> block(1 << 20, 'a');
          for (int64_t left = kBytes; left > 0;) {
            const ssize_t n = send(c, block.data(), static_cast<size_t>(std::min<int64_t>(left, block.size())), MSG_NOSIGNAL);
            if (n <= 0) break;
            left -= n;
          }
          close(c);
        })) {}
  int Port() const { return m_Port; }

 private:
  int m_Port = 0;
};

StreamServer& Server() {
  static StreamServer server;
  return server;
}

void RuntimeTcpClient(benchmark::State& state) {
  for (auto _ : state) {
    Jx_AsyncSocket socket;
    if (socket.Connect(u"127.0.0.1", Server().Port(), JX_ASOCK_CONNECT_HERE, 10000) != 0) {
      state.SkipWithError("no connection");
      break;
    }
    int64_t total = 0;
    Jx_Buffer chunk;
    for (int got; (got = socket.RecvData(chunk, 0, 1000)) >= 0;) total += got;
    socket.Close();
    if (total != kBytes) state.SkipWithError("short stream");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void Socat(benchmark::State& state) {
  const std::string command = "socat -u TCP:127.0.0.1:" + std::to_string(Server().Port()) + " - >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("socat failed (scripts/install-bench-deps.sh)");
  state.SetBytesProcessed(state.iterations() * kBytes);
}

}  // namespace

BENCHMARK(RuntimeTcpClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Socat)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
