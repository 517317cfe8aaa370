// SSV datasets: parse (SSV text -> binary form) and write (binary form ->
// SSV text) throughput on about 50 MB of typical business rows, beside
// Debian's libcsv splitting and writing the same rows as CSV, Debian's
// libfccp reading them into typed values (integers, doubles, a day number
// for the date, the texts in place), and a memcpy of the text as the
// memory-bandwidth ceiling. Throughput is counted in bytes of the dataset's
// UTF-8 text, so that the rows compare one for one. CPU time is that of the
// whole process, so that work a peer hands to a thread of its own counts.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <libfccp/csv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basic/jx_xstring.h"
#include "net/jx_ssvconvert.h"

namespace {

constexpr size_t kTargetBytes = 50u << 20;

struct Data {
  std::string ssvUtf8;
  Jx_XString ssv;
  Jx_Buffer bin;
  std::string csv;
  std::vector<std::string> csvFields;  // the same fields, for writing
  size_t rows = 0;
};

const Data& GetData() {
  static const Data* data = [] {
    auto* d = new Data;
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed](uint32_t n) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return static_cast<uint32_t>(seed % n);
    };
    static const char* const kCities[] = {"Berlin", "Köln", "München", "Zürich", "Paris", "Lyon", "東京", "Seoul"};
    static const char* const kStatus[] = {"open", "paid", "shipped", "cancelled"};
    const std::string rs = "\x1E", us = "\x1F";
    d->ssvUtf8 = "SSV" + rs + "Dataset:Orders" + rs +
                 "_RowType_" + us + "id:INT(10)" + us + "customer:STRING(40)" + us + "city:STRING(20)" + us +
                 "amount:BIGDECIMAL(12)" + us + "price:FLOAT(8)" + us + "qty:INT(6)" + us + "ordered:DATE(8)" + us +
                 "status:STRING(10)" + rs;
    d->csv = "id,customer,city,amount,price,qty,ordered,status\n";
    std::vector<std::string> f(8);
    while (d->ssvUtf8.size() < kTargetBytes) {
      const size_t id = ++d->rows;
      f[0] = std::to_string(100000 + id);
      f[1] = "Customer " + std::to_string(next(90000) + 10000) + (next(3) ? " GmbH" : " Ltd");
      f[2] = kCities[next(8)];
      f[3] = std::to_string(next(1000000)) + "." + std::to_string(10 + next(90));
      f[4] = std::to_string(next(500)) + "." + std::to_string(next(10)) + "9";
      f[5] = std::to_string(1 + next(200));
      char date[16];
      std::snprintf(date, sizeof date, "20%02u-%02u-%02u", 10 + next(15), 1 + next(12), 1 + next(28));
      f[6] = date;
      f[7] = kStatus[next(4)];
      d->ssvUtf8 += "n";
      for (size_t i = 0; i < f.size(); ++i) {
        d->ssvUtf8 += us + f[i];
        d->csv += (i ? "," : "") + f[i];
        d->csvFields.push_back(f[i]);
      }
      d->ssvUtf8 += rs;
      d->csv += "\n";
    }
    d->ssvUtf8 += rs;
    d->ssv = Jx_XString::FromUtf8(d->ssvUtf8);
    ConvertStreamData_SSVtoBIN(d->ssv, d->bin);
    return d;
  }();
  return *data;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetData().ssvUtf8.size()));
  state.counters["rows"] = static_cast<double>(GetData().rows);
}

void BM_SsvParse(benchmark::State& state) {
  const Data& d = GetData();
  for (auto _ : state) {
    Jx_Buffer out;
    benchmark::DoNotOptimize(ConvertStreamData_SSVtoBIN(d.ssv, out));
  }
  Report(state);
}
BENCHMARK(BM_SsvParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SsvWrite(benchmark::State& state) {
  const Data& d = GetData();
  for (auto _ : state) {
    Jx_XString out;
    benchmark::DoNotOptimize(ConvertStreamData_BINtoSSV(d.bin, out));
  }
  Report(state);
}
BENCHMARK(BM_SsvWrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same into an output kept from the previous conversion: the block is
// written over, so no fresh pages are faulted in.
void BM_SsvParseReusedOutput(benchmark::State& state) {
  const Data& d = GetData();
  Jx_Buffer out;
  ConvertStreamData_SSVtoBIN(d.ssv, out);  // the output to reuse, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(ConvertStreamData_SSVtoBIN(d.ssv, out));
  Report(state);
}
BENCHMARK(BM_SsvParseReusedOutput)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SsvWriteReusedOutput(benchmark::State& state) {
  const Data& d = GetData();
  Jx_XString out;
  ConvertStreamData_BINtoSSV(d.bin, out);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertStreamData_BINtoSSV(d.bin, out));
  Report(state);
}
BENCHMARK(BM_SsvWriteReusedOutput)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

struct CsvCount {
  size_t fields = 0;
  size_t bytes = 0;
  size_t rows = 0;
};

void BM_LibcsvParse(benchmark::State& state) {
  const Data& d = GetData();
  for (auto _ : state) {
    csv_parser p;
    csv_init(&p, 0);
    CsvCount count;
    auto field = [](void* s, size_t n, void* c) {
      auto* k = static_cast<CsvCount*>(c);
      ++k->fields;
      k->bytes += n;
      benchmark::DoNotOptimize(s);
    };
    auto row = [](int, void* c) { ++static_cast<CsvCount*>(c)->rows; };
    csv_parse(&p, d.csv.data(), d.csv.size(), field, row, &count);
    csv_fini(&p, field, row, &count);
    csv_free(&p);
    benchmark::DoNotOptimize(count);
  }
  Report(state);
}
BENCHMARK(BM_LibcsvParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// libcsv writes fields that are already text (quoting each), as bytes; our
// write formats the typed values of the binary form (integers, doubles,
// dates) and widens the texts to UTF-16, twice libcsv's bytes.
void BM_LibcsvWrite(benchmark::State& state) {
  const Data& d = GetData();
  // Written into one output kept across the runs, made outside the timing.
  std::string out(d.csv.size() * 2 + 64, '\0');
  for (auto _ : state) {
    out.resize(d.csv.size() * 2 + 64);
    char* o = out.data();
    size_t used = 0;
    for (size_t i = 0; i < d.csvFields.size(); ++i) {
      const std::string& s = d.csvFields[i];
      used += csv_write(o + used, out.size() - used, s.data(), s.size());
      o[used++] = (i % 8 == 7) ? '\n' : ',';
    }
    benchmark::DoNotOptimize(used);
  }
  Report(state);
}
BENCHMARK(BM_LibcsvWrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// libfccp as its users call it (default policies, its reading thread), over
// the CSV bytes in memory: each row into typed values. It has no date type:
// the date text is turned into a day number as our side does.
int DaysOfDate(const char* s) {
  auto num = [](const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
  };
  int y = num(s, 4);
  const unsigned m = static_cast<unsigned>(num(s + 5, 2)), d = static_cast<unsigned>(num(s + 8, 2));
  y -= m <= 2;
  const int era = y / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + static_cast<int>(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 693899;  // from 1899-12-30
}

void BM_LibfccpParseTyped(benchmark::State& state) {
  const Data& d = GetData();
  for (auto _ : state) {
    io::CSVReader<8> in("rows.csv", d.csv.data(), d.csv.data() + d.csv.size());
    in.read_header(io::ignore_extra_column, "id", "customer", "city", "amount", "price", "qty", "ordered", "status");
    int id = 0, qty = 0;
    double amount = 0, price = 0;
    char *customer = nullptr, *city = nullptr, *ordered = nullptr, *status = nullptr;
    double sum = 0;
    size_t rows = 0;
    while (in.read_row(id, customer, city, amount, price, qty, ordered, status)) {
      const int day = DaysOfDate(ordered);
      benchmark::DoNotOptimize(customer);
      benchmark::DoNotOptimize(city);
      benchmark::DoNotOptimize(status);
      sum += id + amount + price + qty + day;
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(rows);
  }
  Report(state);
}
BENCHMARK(BM_LibfccpParseTyped)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The ceiling: copying the UTF-16 text once.
void BM_MemcpyText(benchmark::State& state) {
  const Data& d = GetData();
  const size_t n = static_cast<size_t>(d.ssv.GetLength()) * 2;
  std::vector<char> to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), d.ssv.GetData(), n);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_MemcpyText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
