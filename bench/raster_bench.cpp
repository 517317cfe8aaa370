// Stretching a 1920 x 1080 image: the raw image's own bilinear stretch and
// nine-slice stretch beside Cairo painting the same image scaled with
// CAIRO_FILTER_BILINEAR into an image surface of the target size. Targets:
// down to 1280 x 720 and up to 2560 x 1440.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "render/jx_rawimage.h"

namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;

// A deterministic picture with some structure, straight alpha.
Jx_RawImage* MakeSource() {
  auto* image = new Jx_RawImage;
  image->Create(kSourceWidth, kSourceHeight, 4, 256);
  uint32_t* px = reinterpret_cast<uint32_t*>(image->GetPixels());
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceWidth; ++x)
      px[y * kSourceWidth + x] = 0xFF000000u | (uint32_t(x * 7 + y) & 0xFF) << 16 | (uint32_t(x ^ y) & 0xFF) << 8 |
                                 (uint32_t(y * 3) & 0xFF);
  return image;
}

const Jx_RawImage& Source() {
  static Jx_RawImage* const source = MakeSource();
  return *source;
}

void BM_RawImageBilinearStretch(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const Jx_RawImage& source = Source();
  for (auto _ : state) {
    Jx_RawImage* out = source.Scale(w, h);
    benchmark::DoNotOptimize(out->GetPixels());
    delete out;
  }
  state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
}

void BM_RawImageNineSlice(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const Jx_RawImage& source = Source();
  for (auto _ : state) {
    Jx_RawImage* out = source.StretchNineSlice(w, h, 64, 64);
    benchmark::DoNotOptimize(out->GetPixels());
    delete out;
  }
  state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
}

void BM_CairoScaledPaintBilinear(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const Jx_RawImage& source = Source();
  cairo_surface_t* from = cairo_image_surface_create_for_data(source.GetPixels(), CAIRO_FORMAT_ARGB32, kSourceWidth,
                                                              kSourceHeight, source.GetStride());
  for (auto _ : state) {
    // A new target each time, as Scale makes a new image each time.
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, double(w) / kSourceWidth, double(h) / kSourceHeight);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(to));
    cairo_surface_destroy(to);
  }
  cairo_surface_destroy(from);
  state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
}

#define SIZES ->Args({1280, 720})->Args({2560, 1440})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RawImageBilinearStretch) SIZES;
BENCHMARK(BM_RawImageNineSlice) SIZES;
BENCHMARK(BM_CairoScaledPaintBilinear) SIZES;

}  // namespace

BENCHMARK_MAIN();
