// Shared strings and handle maps beside std::u16string and
// std::unordered_map, in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "basic/jx_handlemap.h"
#include "basic/jx_xstring.h"

namespace {

// These are named arrays because a string literal cannot be a template argument, while the address
// of an array with static storage can. Each text therefore becomes its own benchmark instance with
// its own name.
const char16_t kShort[] = u"element-handle";
const char16_t kLong[] =
    u"A longer text that does not fit any small-string buffer, as style values, addresses and script "
    u"sources usually do not.";

template <const char16_t* Text>
void BM_XStringCreateRelease(benchmark::State& state) {
  for (auto _ : state) {
    Jx_XString s(Text);
    // Passing the heap pointer on keeps the compiler from removing the string. It is destroyed at
    // the end of the loop body, so the release is timed along with the creation.
    benchmark::DoNotOptimize(s.GetHeap());
  }
}
template <const char16_t* Text>
void BM_U16StringCreateRelease(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s(Text);
    benchmark::DoNotOptimize(s.data());
  }
}

template <const char16_t* Text>
void BM_XStringCopy(benchmark::State& state) {
  // The source is built outside the loop and outlives each copy, so an iteration times one copy
  // and its release.
  const Jx_XString source(Text);
  for (auto _ : state) {
    Jx_XString copy = source;
    benchmark::DoNotOptimize(copy.GetHeap());
  }
}
template <const char16_t* Text>
void BM_U16StringCopy(benchmark::State& state) {
  const std::u16string source(Text);
  for (auto _ : state) {
    std::u16string copy = source;
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_XStringAppend(benchmark::State& state) {
  for (auto _ : state) {
    Jx_XString s;
    // Starts from an empty string each iteration, so growth up to 64 * 4 = 256 characters is part
    // of the time.
    for (int i = 0; i < 64; ++i) s.Append(u"abcd", 4);
    benchmark::DoNotOptimize(s.GetHeap());
  }
}
void BM_U16StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string s;
    for (int i = 0; i < 64; ++i) s.append(u"abcd", 4);
    benchmark::DoNotOptimize(s.data());
  }
}

// Insert n handles from the map's generator, look each up, remove each.
void BM_HandleMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<uint64_t> keys(n);
  int value = 0;
  for (auto _ : state) {
    // A new map per iteration, so growth from empty and the destructor are timed. The key vector
    // is allocated before the loop and reused.
    Jx_HandleMapT<int*> map;
    for (int i = 0; i < n; ++i) {
      keys[i] = map.CreateHandleValue();
      map.SetHandle(keys[i], &value);
    }
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(map.FromHandle(keys[i]));
    for (int i = 0; i < n; ++i) map.RemoveHandle(keys[i]);
  }
  // Each handle counts as three items, for insert, lookup and removal: n = 100 gives 300 items per
  // iteration.
  state.SetItemsProcessed(state.iterations() * n * 3);
}
void BM_UnorderedMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<uint64_t> keys(n);
  // The keys come from a handle sequence before the loop, so this benchmark times the map's own
  // operations on them.
  Jx_HandleSequence sequence;
  for (int i = 0; i < n; ++i) keys[i] = sequence.Next();
  int value = 0;
  for (auto _ : state) {
    std::unordered_map<uint64_t, int*> map;
    for (int i = 0; i < n; ++i) map[keys[i]] = &value;
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(map.find(keys[i]));
    for (int i = 0; i < n; ++i) map.erase(keys[i]);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_XStringCreateRelease, kShort);
BENCHMARK_TEMPLATE(BM_U16StringCreateRelease, kShort);
BENCHMARK_TEMPLATE(BM_XStringCreateRelease, kLong);
BENCHMARK_TEMPLATE(BM_U16StringCreateRelease, kLong);
BENCHMARK_TEMPLATE(BM_XStringCopy, kShort);
BENCHMARK_TEMPLATE(BM_U16StringCopy, kShort);
BENCHMARK_TEMPLATE(BM_XStringCopy, kLong);
BENCHMARK_TEMPLATE(BM_U16StringCopy, kLong);
BENCHMARK(BM_XStringAppend);
BENCHMARK(BM_U16StringAppend);
// Keep these sizes equal to those of BM_UnorderedMap, or the two rows cannot be compared.
BENCHMARK(BM_HandleMap)->Arg(100)->Arg(10000);
BENCHMARK(BM_UnorderedMap)->Arg(100)->Arg(10000);

BENCHMARK_MAIN();
