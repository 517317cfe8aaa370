// A 1 MB script compiled and run cold, beside the same script run with its
// code cache: handed to the engine directly, and read back from the cache
// database the way the script runner reads it.
//
// The engine keeps compiled scripts per isolate by source text; every run
// therefore gets a text of its own (a counter in a leading comment of fixed
// width), so that "cold" really compiles. The code cache only checks the
// text's length, which the counter leaves alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <v8.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "basic/jx_scriptutil.h"
#include "bench_v8.h"
#include "net/jx_cachemanager.h"

namespace {

std::string MakeScript() {
  std::string text = "/*00000000*/\n";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "function f" + n + "(a) { var x = a * " + n + "; for (var i = 0; i < 3; i++) { x += i; }" +
            " return [x, 's" + n + "', {k: x % 7}]; }\n";
  }
  text += "var total = 0; for (var j = 0; j < 100; j++) total += f0(j)[0]; total;\n";
  return text;
}

struct Engine {
  BenchV8 engine;
  v8::Isolate* isolate = engine.isolate;
  std::string script = MakeScript();
  unsigned counter = 0;

  // The script with a counter no earlier run used.
  Jx_XString NextText() {
    char head[16];
    std::snprintf(head, sizeof(head), "/*%08u*/", ++counter);
    script.replace(0, 12, head);
    return Jx_XString::FromUtf8(script);
  }
};

Engine& GetEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

const Jx_XString kUrl = u"file:///bench/big.js";

void Run(benchmark::State& state, Jx_Buffer* cache) {
  Engine& e = GetEngine();
  for (auto _ : state) {
    state.PauseTiming();
    const Jx_XString text = e.NextText();
    Jx_Buffer bytes = cache ? *cache : Jx_Buffer();
    state.ResumeTiming();
    v8::HandleScope scope(e.isolate);
    v8::Local<v8::Value> result;
    const int rc = cache ? Jx_ScriptUtil::CompileAndRun(kUrl, text, bytes, result)
                         : Jx_ScriptUtil::CompileAndRun(kUrl, text, result);
    if (rc != 0) state.SkipWithError("the script did not run");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(e.script.size()));
}

Jx_Buffer& CodeCache() {
  static Jx_Buffer bytes = [] {
    Engine& e = GetEngine();
    v8::HandleScope scope(e.isolate);
    v8::Local<v8::Value> result;
    Jx_Buffer made;
    Jx_ScriptUtil::CompileAndRun(kUrl, e.NextText(), made, result);
    return made;
  }();
  return bytes;
}

void BM_Cold(benchmark::State& state) { Run(state, nullptr); }

void BM_FromCodeCache(benchmark::State& state) {
  Jx_Buffer& bytes = CodeCache();
  state.counters["cache_bytes"] = bytes.GetLength();
  Run(state, &bytes);
}

// Read back from the cache database and its content file on each run.
void BM_FromCacheManager(benchmark::State& state) {
  Engine& e = GetEngine();
  char folder[] = "/tmp/codecache_bench_XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  {
    Jx_CacheManager manager;
    if (manager.Init(u"bench", Jx_XString::FromUtf8(std::string(folder) + "/"), u"", 0) != 0)
      return state.SkipWithError("the cache did not open");
    const Jx_XString key = u"file:///bench/big.js.ca";
    manager.AddCodeCacheData(key, u"", u"", u"T", 2, CodeCache());
    for (auto _ : state) {
      state.PauseTiming();
      const Jx_XString text = e.NextText();
      state.ResumeTiming();
      Jx_Buffer bytes;
      int updateType = 0;
      manager.GetCodeCacheData(key, bytes, 0, updateType, u"T");
      v8::HandleScope scope(e.isolate);
      v8::Local<v8::Value> result;
      if (updateType != 0 || Jx_ScriptUtil::CompileAndRun(kUrl, text, bytes, result) != 0)
        state.SkipWithError("the code cache was not used");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(e.script.size()));
  }
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCodeCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCacheManager)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
