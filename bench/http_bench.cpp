// 200 small files from a loopback server: loads submitted the way the host
// submits them (load pool, comm pool, HTTP transactions, completion posted
// to the UI side), beside what a program would otherwise write with libcurl:
// its multi interface, and easy calls on as many threads as comm workers.
// The transactions alone on those threads show what the queues add.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/jx_commmanager.h"
#include "net/jx_httptransaction.h"
#include "net/jx_loadrequest.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

// Four rows fetch the same kFiles URLs from one in-process server, and an iteration ends only when
// every file of the round is finished, so items per second means files per second. The server
// closes each connection after one reply, so no client gains from keep-alive. The queue row
// submits everything and sleeps on an event, the two thread rows share out file numbers through an
// atomic counter, and the multi row drives all transfers from the calling thread.
constexpr int kFiles = 200;
// Used as the comm pool size, the thread count and the multi connection limit, so the rows compete
// with equal parallelism.
constexpr int kWorkers = 4;

// A loopback server that answers each connection on its own thread, so that
// the clients' parallel requests are served in parallel.
class ParallelServer {
 public:
  ParallelServer() : m_Port(JxTestServeEach(256, Serve)) {}
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

 private:
  // Owns the socket and closes it. The path is never looked at, so every URL gets the same
  // 2048-byte body.
  static void Serve(int c) {
    static const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 2048\r\nConnection: close\r\n\r\n" + std::string(2048, 'a');
    std::string req;
    char buf[4096];
    // The header may arrive split over several reads, so the search runs over all bytes collected
    // so far.
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    size_t off = 0;
    while (off < reply.size()) {
      // send may take only part of the reply, hence the offset. MSG_NOSIGNAL turns writing to a
      // closed peer into an error instead of a SIGPIPE that would end the process.
      const ssize_t n = send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    close(c);
  }

  int m_Port = 0;
};

ParallelServer& Server() {
  // Starts on the first FileUrl call, which may come from several workers at once; initialization
  // of a local static is thread-safe.
  static ParallelServer server;
  return server;
}

std::string FileUrl(int i) { return Server().Url("/f" + std::to_string(i) + ".js"); }

// The UI side: counts completions and wakes the bench after the last one.
class CountingSink : public Jx_LoadMessageSink {
 public:
  CountingSink() { done.Create(true, false); }
  bool IsAlive() override { return true; }
  int PostLoadMessage(unsigned message, intptr_t, Jx_ResourceItem*) override {
    // A failed load still counts, so Wait returns even then. The flag is set before the count, so
    // the bench sees it after waking.
    if (message != JX_WM_LOAD_COMPLETE) failed = true;
    if (++count == kFiles) done.Set();
    return 1;
  }
  int SendLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    return PostLoadMessage(message, value, item);
  }
  std::atomic<int> count{0};
  std::atomic<bool> failed{false};
  Jx_SingleEvent done;
};

void BM_LoadsThroughQueues(benchmark::State& state) {
  JobManager loadPool(u"dv-loadq-bench"), commPool(u"dv-commq-bench");
  JxPortHttpSession session(kJxHttpUserAgent);
  Jx_LoadManager loads;
  Jx_CommManager comm;
  Jx_LoadHost host;
  Jx_ResourceManager resources;
  loads.SetPool(&loadPool);
  loads.SetCommSubmitter(&comm);
  comm.SetPools(&commPool, &loadPool);
  comm.SetSession(&session);
  // The pools are wired before Start, so no worker runs without its handler.
  commPool.SetHandler(&comm);
  loadPool.Start(2);
  commPool.Start(kWorkers);
  for (auto _ : state) {
    // Items point to this local sink, so the iteration must not leave the scope before Wait
    // returns.
    CountingSink sink;
    std::vector<Jx_ObjectPtrT<Jx_LoadRequest>> requests(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      Jx_ObjectPtrT<Jx_ResourceItem> item(new Jx_ResourceItem);
      item->SetKind(JX_RESKIND_STRING);
      item->SetSink(&sink);
      Jx_LoadParams p;
      p.url = Jx_XString::FromUtf8(FileUrl(i));
      p.cacheLevel = 0;
      SubmitLoadRequest(&loads, p, item, &resources, &host, requests[i]);
    }
    sink.done.Wait();
    if (sink.failed) state.SkipWithError("a load failed");
  }
  // The comm pool stops first because comm also holds the load pool.
  commPool.Stop(-1);
  loadPool.Stop(-1);
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_TransactionsOnThreads(benchmark::State& state) {
  JxPortHttpSession session(kJxHttpUserAgent);
  Jx_HttpTransactionRunner runner(&session, nullptr, nullptr);
  for (auto _ : state) {
    std::atomic<int> next{0}, ok{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        // Each number is claimed once. Four threads start with 0 to 3, and the first to finish
        // takes 4; each thread also draws one number past the end, leaving next at 204.
        for (int i = next++; i < kFiles; i = next++) {
          Jx_HttpLoad load;
          load.url = Jx_XString::FromUtf8(FileUrl(i));
          if (runner.Run(load).closeCode == 0) ++ok;
        }
      });
    }
    // Joining comes before reading ok, and before the counters captured by reference go away.
    for (auto& t : workers) t.join();
    if (ok != kFiles) state.SkipWithError("a load failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// libcurl treats a return value other than the size it passed as a write error and aborts the
// transfer.
size_t Keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_CurlEasyOnThreads(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<int> next{0}, ok{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        // An easy handle must not be used by two threads at once, so each worker has its own and
        // reuses it.
        CURL* e = curl_easy_init();
        for (int i = next++; i < kFiles; i = next++) {
          std::string body, url = FileUrl(i);
          curl_easy_setopt(e, CURLOPT_URL, url.c_str());
          curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Keep);
          curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
          if (curl_easy_perform(e) == CURLE_OK && body.size() == 2048) ++ok;
        }
        curl_easy_cleanup(e);
      });
    }
    for (auto& t : workers) t.join();
    if (ok != kFiles) state.SkipWithError("a load failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_CurlMulti(benchmark::State& state) {
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kWorkers));
    std::vector<CURL*> easies;
    // Sized up front and never resized, because libcurl keeps a pointer to each element.
    std::vector<std::string> bodies(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      CURL* e = curl_easy_init();
      std::string url = FileUrl(i);
      // libcurl copies the URL, so the local string may die before the transfer runs.
      curl_easy_setopt(e, CURLOPT_URL, url.c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Keep);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &bodies[i]);
      curl_multi_add_handle(multi, e);
      easies.push_back(e);
    }
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      // Sleeps until a socket is ready or a second has passed, instead of spinning.
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (CURL* e : easies) {
      curl_multi_remove_handle(multi, e);
      curl_easy_cleanup(e);
    }
    curl_multi_cleanup(multi);
    for (const std::string& b : bodies)
      if (b.size() != 2048) state.SkipWithError("a load failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// Real time is used because the transfers run on other threads, which the main thread's CPU time
// would miss.
BENCHMARK(BM_LoadsThroughQueues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransactionsOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEasyOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
