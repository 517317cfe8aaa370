// Style-sheet parsing throughput on the application theme of the CSS tests,
// beside GTK's CSS provider and lightningcss reading the same bytes. The
// sides do different work, and each row's label says which: ours types the
// properties it knows into their values; GTK types its own properties into
// its provider's rule sets; lightningcss (run by Node.js, see
// cssparse_lightningcss.js) builds a full tree of the sheet, merges its rules
// and declarations and prints it again. All read every rule: GTK and
// lightningcss report this system's own properties and states and go on.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_theme.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssindex.h"
#include "css/jx_csslist.h"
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
  state.SetLabel("types the known properties");
}
BENCHMARK(BM_DrovanaSheetParser);

// Bytes the C heap (under the allocator's pools) has handed out.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What a large sheet holds once parsed and indexed, per byte of its text.
// Argument 0: the theme written out 40 times (about 2 MB), each copy under
// class names of its own so that the index files every rule. Argument 1:
// 100000 short rules of one declaration each (about 2 MB).
std::string LargeSheet(int kind) {
  std::string text;
  if (kind == 1) {
    for (int i = 0; i < 100000; ++i) text += ".c" + std::to_string(i) + " s" + std::to_string(i) + "{color:red}";
    return text;
  }
  for (int copy = 0; copy < 40; ++copy) {
    std::string part = BenchTheme();
    const std::string tag = "c" + std::to_string(copy);
    for (size_t at = part.find('{'); at != std::string::npos; at = part.find('{', at + tag.size() + 2)) {
      part.insert(at, "." + tag);
    }
    text += part;
  }
  return text;
}

void BM_DrovanaSheetMemory(benchmark::State& state) {
  const std::string text = LargeSheet(static_cast<int>(state.range(0)));
  double ratio = 0;
  for (auto _ : state) {
    Jx_CSSList list;
    Jx_Buffer bytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    const size_t before = HeapInUse();
    if (list.AddSheet(u"big.css", bytes, true) != 0) state.SkipWithError("the sheet did not parse");
    // The sheet alone: the rest of the ratio is the index.
    state.counters["sheet_alone_per_sheet_byte"] =
        static_cast<double>(HeapInUse() - before) / static_cast<double>(text.size());
    Jx_CSSIndex index;
    index.AddSheets(list, 0, -1, 0);
    ratio = static_cast<double>(HeapInUse() - before) / static_cast<double>(text.size());
  }
  state.counters["held_per_sheet_byte"] = ratio;
  state.SetLabel(state.range(0) == 0 ? "theme rules: sheet and index, heap bytes per byte of CSS"
                                     : "one-declaration rules: sheet and index, heap bytes per byte of CSS");
}
BENCHMARK(BM_DrovanaSheetMemory)->Arg(0)->Arg(1)->Iterations(1);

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
  state.SetLabel("types its own properties into rule sets");
}
BENCHMARK(BM_GtkCssProvider);

// The Node.js process that runs lightningcss, started once: a line with a
// count goes in, a line with the nanoseconds those runs took comes out, so
// the figures hold lightningcss's own work and not the pipe's.
class LightningCss {
 public:
  static LightningCss& Get() {
    static LightningCss peer;
    return peer;
  }
  const std::string& Error() const { return m_Error; }
  // Nanoseconds of `count` runs, or -1.
  double Run(int count) {
    if (!m_Error.empty()) return -1;
    std::fprintf(m_To, "%d\n", count);
    std::fflush(m_To);
    char line[128];
    long long nanoseconds = -1;
    if (!std::fgets(line, sizeof line, m_From) || std::sscanf(line, "%lld", &nanoseconds) != 1) {
      m_Error = "lightningcss stopped answering";
      return -1;
    }
    return static_cast<double>(nanoseconds);
  }

 private:
  LightningCss() {
    const std::string deps = DROVANA_BENCH_DEPS_DIR "/lightningcss";
    if (access((deps + "/node_modules/lightningcss/package.json").c_str(), R_OK) != 0) {
      m_Error = "lightningcss not installed: run scripts/install-bench-deps.sh <build dir>";
      return;
    }
    // A peer that dies mid-run ends its benchmark with an error, not the
    // whole program with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      m_Error = "no pipe";
      return;
    }
    const std::string script = std::string(DROVANA_SOURCE_DIR) + "/bench/cssparse_lightningcss.js";
    const std::string sheet = std::string(DROVANA_SOURCE_DIR) + "/tests/css/fixtures/theme.css";
    m_Pid = fork();
    if (m_Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("node", "node", script.c_str(), deps.c_str(), sheet.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_To = fdopen(in[1], "w");
    m_From = fdopen(out[0], "r");
    char line[128];
    if (m_Pid < 0 || !m_To || !m_From || !std::fgets(line, sizeof line, m_From) || std::string(line).rfind("ready", 0))
      m_Error = "lightningcss did not start (is node on the PATH?)";
  }
  ~LightningCss() {
    if (m_To) std::fclose(m_To);  // the script ends with its input
    if (m_From) std::fclose(m_From);
    if (m_Pid > 0) waitpid(m_Pid, nullptr, 0);
  }

  FILE* m_To = nullptr;
  FILE* m_From = nullptr;
  pid_t m_Pid = -1;
  std::string m_Error;
};

void BM_LightningCss(benchmark::State& state) {
  const std::string& theme = BenchTheme();
  LightningCss& peer = LightningCss::Get();
  for (auto _ : state) {
    const double nanoseconds = peer.Run(1);
    if (nanoseconds < 0) {
      state.SkipWithError(peer.Error().c_str());
      break;
    }
    state.SetIterationTime(nanoseconds / 1e9);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(theme.size()));
  state.SetLabel("builds a full tree, merges and prints");
}
BENCHMARK(BM_LightningCss)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
