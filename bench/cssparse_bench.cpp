// Style-sheet parsing throughput on the application theme of the CSS tests,
// beside GTK's CSS provider reading the same text. Both start from UTF-8
// bytes and build their whole parsed form; both read every rule (GTK
// reports this system's own properties and states as errors and goes on).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "bench_theme.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssparser.h"

namespace {

void BM_DrovanaSheetParser(benchmark::State& state) {
  const std::string& theme = BenchTheme();
  Jx_Buffer bytes(theme.data(), static_cast<int>(theme.size()));
  for (auto _ : state) {
    Jx_CSSData* sheet = Jx_CSSParser::ParseBuffer(bytes, 0);
    if (!sheet) state.SkipWithError("the theme did not parse");
    benchmark::DoNotOptimize(sheet);
    Jx_CSSData::Destroy(sheet);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(theme.size()));
}
BENCHMARK(BM_DrovanaSheetParser);

void IgnoreError(GtkCssProvider*, GtkCssSection*, GError*, gpointer) {}

void BM_GtkCssProvider(benchmark::State& state) {
  const std::string& theme = BenchTheme();
  for (auto _ : state) {
    GtkCssProvider* provider = gtk_css_provider_new();
    g_signal_connect(provider, "parsing-error", G_CALLBACK(IgnoreError), nullptr);
    gtk_css_provider_load_from_data(provider, theme.data(), static_cast<gssize>(theme.size()), nullptr);
    g_object_unref(provider);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(theme.size()));
}
BENCHMARK(BM_GtkCssProvider);

}  // namespace

BENCHMARK_MAIN();
