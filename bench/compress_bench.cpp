/*
 * Measures how fast Jx_Compress decompresses beside plain zlib, in two pairings: a whole buffer
 * decoded in one call, and a gzip stream fed in 16 KiB pieces. The text is built once on first use
 * and packed before each timing loop, so compression is not measured. Throughput counts
 * decompressed bytes on both sides, which keeps the rows comparable whatever size each packed form
 * has.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "basic/jx_compress.h"

namespace {

// About 1 MiB of JSON-like text, the kind of body the runtime loads.
const std::string& Text() {
  static const std::string text = [] {
    std::string s;
    // The fixed seed gives the same text in every run, so figures can be compared between builds.
    std::mt19937 rng(3);
    while (s.size() < (1 << 20)) {
      s += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"item" + std::to_string(rng() % 977) +
           "\",\"tags\":[\"a\",\"b\"]},";
    }
    return s;
  }();
  return text;
}

// One deflate call finishes the stream because the output has at least deflateBound bytes;
// total_out then trims the rest. Window bits of 31 are 15 for the window plus 16 for a gzip
// wrapper.
std::string Gzip(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void BM_JxDecodeOwnForm(benchmark::State& state) {
  Jx_Buffer packed;
  Jx_Compress::Encode(Jx_Buffer(Text().data(), static_cast<int>(Text().size())), packed);
  for (auto _ : state) {
    Jx_Buffer out;
    benchmark::DoNotOptimize(Jx_Compress::Decode(packed, out));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
  std::vector<Bytef> packed(compressBound(Text().size()));
  uLongf packedSize = packed.size();
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(Text().data()), Text().size(),
            Z_DEFAULT_COMPRESSION);
  std::vector<Bytef> out(Text().size());
  for (auto _ : state) {
    // uncompress takes size as the room in out and overwrites it with the bytes produced, so it is
    // set afresh each round.
    uLongf size = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packedSize));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

// A gzip body arriving in 16 KiB pieces, as HTTP hands it over.
void BM_JxDecodeGzipPieces(benchmark::State& state) {
  std::string gz = Gzip(Text());
  for (auto _ : state) {
    // One codec takes all pieces of a body in order. A body of 40000 bytes would arrive as 16384,
    // 16384 and 7232.
    Jx_Compress codec;
    Jx_Buffer out;
    for (size_t at = 0; at < gz.size(); at += 16384) {
      int n = static_cast<int>(std::min<size_t>(16384, gz.size() - at));
      codec.DecodeData(gz.data() + at, n, out);
    }
    benchmark::DoNotOptimize(out.GetLength());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_ZlibInflateGzipPieces(benchmark::State& state) {
  std::string gz = Gzip(Text());
  std::string out;
  std::vector<char> chunk(65536);
  for (auto _ : state) {
    out.clear();
    z_stream z{};
    inflateInit2(&z, 31);
    for (size_t at = 0; at < gz.size(); at += 16384) {
      z.next_in = reinterpret_cast<Bytef*>(gz.data() + at);
      z.avail_in = static_cast<uInt>(std::min<size_t>(16384, gz.size() - at));
      // A full chunk may mean that inflate still holds output for this piece, so it is called
      // again until room is left.
      do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        inflate(&z, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

}  // namespace

BENCHMARK(BM_JxDecodeOwnForm);
BENCHMARK(BM_ZlibUncompress);
BENCHMARK(BM_JxDecodeGzipPieces);
BENCHMARK(BM_ZlibInflateGzipPieces);
BENCHMARK_MAIN();
