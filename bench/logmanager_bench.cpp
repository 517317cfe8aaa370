// How long DestroyManager takes while 16 threads log in a tight loop: it
// waits only for the writes already inside, so the time stays small however
// fast the threads come back. Run it on two cores beside a busy neighbour
// to see the worst case:
//   taskset -c 0,1 sh -c 'while :; do :; done' &
//   taskset -c 0,1 build/bin/logmanager_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "basic/jx_xstring.h"
#include "host/jx_logmanager.h"

namespace {

void BM_DestroyWhileSixteenThreadsLog(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  const Jx_XString path = Jx_XString::FromUtf8(std::string(tmp && *tmp ? tmp : "/tmp") + "/logmanager_bench.log");
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 16; ++w)
    workers.emplace_back([&stop, w] {
      while (!stop.load(std::memory_order_relaxed)) Jx_LogManager::LogMessage(40000, "HTTP", u"worker %d", w);
    });
  double worst = 0;
  for (auto _ : state) {
    Jx_LogManager::CreateManager(path.GetData(), 0, 1, false);
    Jx_LogManager::GetInstance()->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the writers get going
    const auto start = std::chrono::steady_clock::now();
    Jx_LogManager::DestroyManager();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (seconds > worst) worst = seconds;
  }
  stop = true;
  for (std::thread& t : workers) t.join();
  state.counters["worst_ms"] = worst * 1000;
  state.SetLabel("16 writers in a tight loop");
}
BENCHMARK(BM_DestroyWhileSixteenThreadsLog)->UseManualTime()->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
