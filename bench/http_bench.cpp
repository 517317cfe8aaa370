#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/jx_httptransaction.h"
#include "port/http_test_server.h"
#include "port/jx_port_http.h"

namespace {

constexpr int kFiles = 200;
constexpr int kWorkers = 4;

JxTestHttpServer& Server() {
  static JxTestHttpServer server([](const std::string&) {
    static const std::string body(2048, 'a');
    return JxTestReply{"HTTP/1.1 200 OK\r\nContent-Length: 2048\r\nConnection: close\r\n\r\n" + body};
  });
  return server;
}

void BM_Transactions(benchmark::State& state) {
  JxPortHttpSession session("bench/1");
  Jx_HttpTransactionRunner runner(&session, nullptr, nullptr);
  for (auto _ : state) {
    std::atomic<int> next{0}, ok{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        for (int i = next++; i < kFiles; i = next++) {
          Jx_HttpLoad load;
          load.url = Jx_XString::FromUtf8(Server().Url("/f" + std::to_string(i) + ".js"));
          if (runner.Run(load).closeCode == 0) ++ok;
        }
      });
    }
    for (auto& t : workers) t.join();
    if (ok != kFiles) state.SkipWithError("a load failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

size_t Sink(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlMulti(benchmark::State& state) {
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kWorkers));
    std::vector<CURL*> easies;
    for (int i = 0; i < kFiles; ++i) {
      CURL* e = curl_easy_init();
      std::string url = Server().Url("/f" + std::to_string(i) + ".js");
      curl_easy_setopt(e, CURLOPT_URL, url.c_str());
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Sink);
      curl_multi_add_handle(multi, e);
      easies.push_back(e);
    }
    int running = 1;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (CURL* e : easies) {
      curl_multi_remove_handle(multi, e);
      curl_easy_cleanup(e);
    }
    curl_multi_cleanup(multi);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_Transactions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
