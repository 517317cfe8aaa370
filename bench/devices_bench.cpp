// Virtual files against what a program would otherwise use: a text file
// of DROVANA_BENCH_MB megabytes (200 by default) read line by line, in
// UTF-8 and in CP949, beside GLib's GDataInputStream reading and decoding
// the same lines; and a folder of 10,000 files listed as "fileattrlist"
// JSON beside find(1) printing the same fields.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "basic/jx_astring.h"
#include "basic/jx_objectptr.h"
#include "devices/jx_virtualfile.h"

namespace {

const std::string kFolder = "/tmp/drovana_devices_bench";

size_t TargetBytes() {
  const char* mb = std::getenv("DROVANA_BENCH_MB");
  // Shifting by 20 turns megabytes into bytes: 200 becomes 209715200. Text that atoi cannot read
  // counts as 0, which leaves the test file empty.
  return static_cast<size_t>(mb ? std::atoi(mb) : 200) << 20;
}

// The same lines in both encodings: Latin and Hangul text of varied length.
const std::string& TextFile(bool cp949) {
  static std::string paths[2];
  std::string& path = paths[cp949 ? 1 : 0];
  // Each encoding's file is written once per process, on the first call. Callers ask for it before
  // their timing loop, so writing it is not timed, and repeated calls by the benchmark library
  // reuse it.
  if (!path.empty()) return path;
  std::filesystem::create_directories(kFolder);
  path = kFolder + (cp949 ? "/lines_cp949.txt" : "/lines_utf8.txt");
  std::ofstream out(path, std::ios::binary);
  const Jx_XString hangul(u"\uD55C\uAE00 \uD14D\uC2A4\uD2B8 ");
  size_t written = 0;
  // The size is checked before each line, so the file ends with the first line that reaches the
  // target. Both encodings aim at the same byte count, so the more compact CP949 file holds more
  // lines.
  for (int i = 0; written < TargetBytes(); ++i) {
    Jx_XString line = Jx_XString::FromUtf8("line " + std::to_string(i) + " ");
    for (int k = 0; k < i % 5; ++k) line.Append(hangul);
    line.Append(u"\n");
    const Jx_AString bytes = Jx_AString::FromXStr(line, cp949 ? 949 : 65001);
    out.write(bytes.GetData(), bytes.GetLength());
    written += static_cast<size_t>(bytes.GetLength());
  }
  return path;
}

void VirtualFileLines(benchmark::State& state, bool cp949) {
  const std::string& path = TextFile(cp949);
  const Jx_XString charset(cp949 ? u"cp949" : u"utf-8");
  const Jx_XString separator(u"\n");
  for (auto _ : state) {
    Jx_ObjectPtrT<Jx_VirtualFile> file(new Jx_VirtualFile);
    file->SetInternalAccess(1);
    int ok = 0;
    file->Open(Jx_XString::FromUtf8(path), 0, ok, 1);
    Jx_XString line;
    // Starts at 1 so that the first read happens; the loop ends when ReadLine clears it or returns
    // something other than 0.
    int hasLine = 1;
    int64_t units = 0;
    while (hasLine && file->ReadLine(separator, charset, line, hasLine) == 0) units += line.GetLength();
    file->Close(ok);
    benchmark::DoNotOptimize(units);
  }
  // Uses the real file size, which can pass the target by part of a line. GLibLines does the same,
  // so both rates rest on the same bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void GLibLines(benchmark::State& state, bool cp949) {
  const std::string& path = TextFile(cp949);
  for (auto _ : state) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    GDataInputStream* data = g_data_input_stream_new(G_INPUT_STREAM(in));
    int64_t bytes = 0;
    for (;;) {
      gsize length = 0;
      // Null means the end of the file or a read error; no GError is asked for, so the two look
      // alike here. The returned line has no newline and must be freed.
      char* line = g_data_input_stream_read_line(data, &length, nullptr, nullptr);
      if (!line) break;
      // The same work as the virtual file: the line decoded to text.
      gsize read = 0, written = 0;
      gunichar2* text = nullptr;
      if (cp949) {
        // CP949 reaches UTF-16 in two steps, through UTF-8. The second step needs the length of
        // the converted text, written, and not that of the original line.
        char* utf8 = g_convert(line, static_cast<gssize>(length), "UTF-8", "CP949", &read, &written, nullptr);
        text = g_utf8_to_utf16(utf8, static_cast<glong>(written), nullptr, nullptr, nullptr);
        g_free(utf8);
      } else {
        text = g_utf8_to_utf16(line, static_cast<glong>(length), nullptr, nullptr, nullptr);
      }
      // This sum only gives the compiler a result to keep; the reported throughput does not use
      // it.
      bytes += static_cast<int64_t>(length);
      g_free(text);
      g_free(line);
    }
    g_object_unref(data);
    g_object_unref(in);
    g_object_unref(file);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

const std::string& ListFolder() {
  static const std::string folder = [] {
    const std::string f = kFolder + "/list";
    // Also creates the parent folder, so the listing benchmarks can run without the line
    // benchmarks.
    std::filesystem::create_directories(f);
    // Each stream is a temporary that closes at the end of its statement, so open files do not
    // pile up. Files from an earlier run are overwritten under the same names, and the count stays
    // at 10,000.
    for (int i = 0; i < 10000; ++i) std::ofstream(f + "/file_" + std::to_string(i) + ".dat") << i;
    return f;
  }();
  return folder;
}

void BM_VirtualFileList(benchmark::State& state) {
  const std::string& folder = ListFolder();
  // One file object serves all rounds, so its construction is not timed; the JSON string is new
  // each round.
  Jx_ObjectPtrT<Jx_VirtualFile> file(new Jx_VirtualFile);
  file->SetInternalAccess(1);
  for (auto _ : state) {
    Jx_XString json;
    file->GetFileList(Jx_XString::FromUtf8(folder), Jx_XString(), 0, json);
    benchmark::DoNotOptimize(json.GetLength());
  }
}

// Name, times, size, kind and mode of each entry, as the listing gives them.
void BM_FindPrintf(benchmark::State& state) {
  // The depth limits leave out the folder itself and keep find from descending, so it prints one
  // line per entry.
  const std::string command =
      "find '" + ListFolder() + "' -mindepth 1 -maxdepth 1 -printf '%f %A@ %C@ %T@ %s %y %m\\n'";
  for (auto _ : state) {
    // Each round also pays for starting a shell and find. Their CPU time belongs to other
    // processes, so compare this row by its wall time.
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[65536];
    size_t total = 0, n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) total += n;
    pclose(pipe);
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK_CAPTURE(VirtualFileLines, utf8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GLibLines, utf8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VirtualFileLines, cp949, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GLibLines, cp949, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
