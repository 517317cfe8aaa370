// A 512 MB file uploaded as a multipart form to a loopback server that
// reads and drops the body: once through the runtime's upload transaction
// (the road the upload binding's loads take: the length counted first,
// the file streamed in 64 KiB pieces), once by the curl program's form
// upload (-F) of the same file to the same server. Each upload runs in a
// child process, so that its peak resident memory is its own; the rows
// carry the wall time and that peak ("peak_rss_mb").
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "net/jx_httptransaction.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

extern char** environ;

namespace {

constexpr size_t kFileBytes = 512u << 20;

// The file, made once and removed when the program ends.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

const std::string& UploadFile() {
  static TempFile file;
  static const std::string path = [] {
    const std::string p = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/upload_bench.bin";
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
    file.path = p;
    return p;
  }();
  return path;
}

// Reads each request whole (headers, then Content-Length bytes dropped)
// and answers 200.
class SinkServer {
 public:
  SinkServer() {
    m_Fd = JxTestListen(&m_Port);
    m_Thread = std::thread([this] {
      for (;;) {
        const int c = accept(m_Fd, nullptr, nullptr);
        if (c < 0) return;
        Serve(c);
        close(c);
      }
    });
  }
  ~SinkServer() {
    shutdown(m_Fd, SHUT_RDWR);
    close(m_Fd);
    m_Thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/up"; }

 private:
  static void Serve(int c) {
    std::string head;
    static thread_local char buf[1 << 16];
    size_t end = std::string::npos;
    while (end == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
      end = head.find("\r\n\r\n");
    }
    size_t want = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
      const size_t at = head.find(name);
      if (at != std::string::npos && at < end) want = std::strtoull(head.c_str() + at + 16, nullptr, 10);
    }
    size_t have = head.size() - end - 4;
    while (have < want) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      have += static_cast<size_t>(n);
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
  }

  int m_Fd = -1;
  int m_Port = 0;
  std::thread m_Thread;
};

SinkServer& Server() {
  static SinkServer server;
  return server;
}

// Waits for the child; its peak resident memory in MB, or -1 when it failed.
double Reap(pid_t child) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, double peak) {
  if (peak < 0) state.SkipWithError("the upload failed");
  state.counters["peak_rss_mb"] = peak;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_RuntimeUpload(benchmark::State& state) {
  const std::string file = UploadFile();
  const std::string url = Server().Url();
  double peak = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      JxPortHttpSession session("bench/1");
      Jx_HttpTransactionRunner runner(&session, nullptr, nullptr);
      Jx_HttpLoad load;
      load.url = Jx_XString::FromUtf8(url);
      load.kind = 6;
      load.method = "POST";
      load.hasBody = true;
      load.timeoutSeconds = 120;
      load.multipart = true;
      load.uploadItems = file + "\x1D";
      _exit(runner.Run(load).closeCode == 0 ? 0 : 1);
    }
    peak = Reap(child);
  }
  Report(state, peak);
}
BENCHMARK(BM_RuntimeUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_CurlProgramFormUpload(benchmark::State& state) {
  const std::string file = "file=@" + UploadFile();
  const std::string url = Server().Url();
  double peak = 0;
  for (auto _ : state) {
    const char* argv[] = {"curl", "-s", "-o", "/dev/null", "-H", "Expect:", "-F", file.c_str(), url.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("no curl program");
      return;
    }
    peak = Reap(child);
  }
  Report(state, peak);
}
BENCHMARK(BM_CurlProgramFormUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
