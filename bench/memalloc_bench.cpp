// Small-block churn (sizes 16 to 1040): BMemLib against glibc malloc,
// jemalloc and mimalloc. jemalloc and mimalloc are opened privately
// (RTLD_LOCAL) and called through their own entry points, so that neither
// replaces the process's malloc, which BMemLib itself builds on.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

#include "memalloc/jx_memalloc.h"

namespace {

using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);

struct Allocator {
  AllocFn alloc = nullptr;
  FreeFn release = nullptr;
};

void* JxAlloc(size_t n) { return _JxMemAlloc(n); }
void JxFree(void* p) { _JxMemFree(p); }

using MallocxFn = void* (*)(size_t, int);
using DallocxFn = void (*)(void*, int);
MallocxFn g_mallocx;
DallocxFn g_dallocx;
void* JeAlloc(size_t n) { return g_mallocx(n, 0); }
void JeFree(void* p) { g_dallocx(p, 0); }

Allocator OpenLibrary(const char* file, const char* allocName, const char* freeName) {
  void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return {};
  return {reinterpret_cast<AllocFn>(dlsym(lib, allocName)), reinterpret_cast<FreeFn>(dlsym(lib, freeName))};
}

Allocator Jemalloc() {
  static Allocator a = [] {
    void* lib = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return Allocator{};
    g_mallocx = reinterpret_cast<MallocxFn>(dlsym(lib, "mallocx"));
    g_dallocx = reinterpret_cast<DallocxFn>(dlsym(lib, "dallocx"));
    return g_mallocx && g_dallocx ? Allocator{JeAlloc, JeFree} : Allocator{};
  }();
  return a;
}

Allocator Mimalloc() {
  static Allocator a = OpenLibrary("libmimalloc.so.2", "mi_malloc", "mi_free");
  return a;
}

// Each thread keeps a window of live blocks and replaces one at random per
// step: one free and one allocation, sizes spread over every pooled class.
void Churn(benchmark::State& state, Allocator a) {
  if (!a.alloc || !a.release) {
    state.SkipWithError("allocator not installed");
    return;
  }
  constexpr size_t kLive = 4096;
  constexpr size_t kSteps = 1 << 16;
  std::mt19937 rng(42 + state.thread_index());
  std::vector<uint32_t> sizes(kSteps), slots(kSteps);
  for (size_t i = 0; i < kSteps; ++i) {
    sizes[i] = 16 + rng() % (1040 - 16 + 1);
    slots[i] = rng() % kLive;
  }
  std::vector<void*> live(kLive);
  for (size_t i = 0; i < kLive; ++i) live[i] = a.alloc(sizes[i]);
  size_t step = 0;
  for (auto _ : state) {
    size_t i = step++ & (kSteps - 1);
    void*& slot = live[slots[i]];
    a.release(slot);
    slot = a.alloc(sizes[i]);
    *static_cast<char*>(slot) = 1;  // touch the block, as a user would
    benchmark::DoNotOptimize(slot);
  }
  for (void* p : live) a.release(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_BMemLib(benchmark::State& s) { Churn(s, {JxAlloc, JxFree}); }
void BM_GlibcMalloc(benchmark::State& s) { Churn(s, {malloc, free}); }
void BM_Jemalloc(benchmark::State& s) { Churn(s, Jemalloc()); }
void BM_Mimalloc(benchmark::State& s) { Churn(s, Mimalloc()); }

BENCHMARK(BM_BMemLib)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Jemalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Mimalloc)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // jemalloc uses initial-exec TLS; opening it after start-up needs room in
  // the static TLS block, which only a tunable set before start gives.
  const char* tunables = getenv("GLIBC_TUNABLES");
  if (!tunables || !strstr(tunables, "optional_static_tls")) {
    setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=16384", 1);
    execv("/proc/self/exe", argv);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
