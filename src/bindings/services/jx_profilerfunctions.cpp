/*
 * Script brackets a stretch of work with a start and an end call; the end call copies the engine's
 * profile into plain script objects, frees it and writes them as JSON. A heap snapshot skips the
 * script objects: the engine serialises it straight into a file stream. Both kinds of file land in
 * the folder that JxProfileFolder makes, and titles and application keys pass through
 * JxFileNameSafe before they enter a path. Script is not told when no file results. The heap
 * statistics touch no file and come back as an object.
 */
#include "bindings/services/jx_profilerfunctions.h"

#include <fcntl.h>
#include <unistd.h>
#include <v8-profiler.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_window.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"

namespace {

std::atomic<int> g_ProfileCounter{0};

v8::Local<v8::String> Text(v8::Isolate* isolate, const char* text) {
  return v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
}

// The developer tools count lines and columns from 0, the engine from 1;
// the engine's 0 means unknown, which the tools read as -1.
int ZeroBased(int oneBased) { return oneBased > 0 ? oneBased - 1 : -1; }

void Set(v8::Local<v8::Context> context, v8::Local<v8::Object> object, const char* key, v8::Local<v8::Value> value) {
  object->Set(context, Text(context->GetIsolate(), key), value).Check();
}

// The node, then its subtree, depth first, appended to `nodes`.
void AddNode(v8::Local<v8::Context> context, const v8::CpuProfileNode* node, v8::Local<v8::Array> nodes) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> out = v8::Object::New(isolate);
  // The nodes end up in one flat array, so the tree survives only through these ids: children and
  // samples refer to them.
  Set(context, out, "id", v8::Integer::NewFromUnsigned(isolate, node->GetNodeId()));
  v8::Local<v8::Object> frame = v8::Object::New(isolate);
  Set(context, frame, "functionName", node->GetFunctionName());
  Set(context, frame, "scriptId", Text(isolate, std::to_string(node->GetScriptId()).c_str()));
  Set(context, frame, "url", node->GetScriptResourceName());
  Set(context, frame, "lineNumber", v8::Integer::New(isolate, ZeroBased(node->GetLineNumber())));
  Set(context, frame, "columnNumber", v8::Integer::New(isolate, ZeroBased(node->GetColumnNumber())));
  Set(context, out, "callFrame", frame);
  Set(context, out, "hitCount", v8::Integer::NewFromUnsigned(isolate, node->GetHitCount()));
  const int count = node->GetChildrenCount();
  if (count > 0) {
    v8::Local<v8::Array> children = v8::Array::New(isolate, count);
    for (int i = 0; i < count; ++i)
      children->Set(context, i, v8::Integer::NewFromUnsigned(isolate, node->GetChild(i)->GetNodeId())).Check();
    Set(context, out, "children", children);
  }
  const unsigned lines = node->GetHitLineCount();
  if (lines > 0) {
    // The buffer holds exactly the count just asked for; GetLineTicks refuses one that is too
    // small, and the node then goes out without positionTicks.
    std::vector<v8::CpuProfileNode::LineTick> ticks(lines);
    if (node->GetLineTicks(ticks.data(), lines)) {
      v8::Local<v8::Array> positions = v8::Array::New(isolate, static_cast<int>(lines));
      for (unsigned i = 0; i < lines; ++i) {
        v8::Local<v8::Object> tick = v8::Object::New(isolate);
        Set(context, tick, "line", v8::Integer::New(isolate, ticks[i].line));
        Set(context, tick, "ticks", v8::Integer::NewFromUnsigned(isolate, ticks[i].hit_count));
        positions->Set(context, i, tick).Check();
      }
      Set(context, out, "positionTicks", positions);
    }
  }
  // Length is the next free index, and the node goes in before its children, so the root is
  // element 0 and a parent precedes its subtree.
  nodes->Set(context, nodes->Length(), out).Check();
  for (int i = 0; i < count; ++i) AddNode(context, node->GetChild(i), nodes);
}

v8::Local<v8::Object> ProfileObject(v8::Local<v8::Context> context, const v8::CpuProfile* profile) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> out = v8::Object::New(isolate);
  v8::Local<v8::Array> nodes = v8::Array::New(isolate);
  AddNode(context, profile->GetTopDownRoot(), nodes);
  Set(context, out, "nodes", nodes);
  Set(context, out, "startTime", v8::Number::New(isolate, static_cast<double>(profile->GetStartTime())));
  Set(context, out, "endTime", v8::Number::New(isolate, static_cast<double>(profile->GetEndTime())));
  const int count = profile->GetSamplesCount();
  v8::Local<v8::Array> samples = v8::Array::New(isolate, count);
  v8::Local<v8::Array> deltas = v8::Array::New(isolate, count);
  // Each delta is the gap to the sample before it, for the first one to the profile's start: start
  // 1000 with samples at 1100 and 1250 gives 100 and 150. Entry i belongs to entry i of samples.
  int64_t previous = profile->GetStartTime();
  for (int i = 0; i < count; ++i) {
    samples->Set(context, i, v8::Integer::NewFromUnsigned(isolate, profile->GetSample(i)->GetNodeId())).Check();
    const int64_t at = profile->GetSampleTimestamp(i);
    deltas->Set(context, i, v8::Number::New(isolate, static_cast<double>(at - previous))).Check();
    previous = at;
  }
  Set(context, out, "samples", samples);
  Set(context, out, "timeDeltas", deltas);
  return out;
}

Jx_XString LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
  return Jx_XString::FromUtf8(text);
}

// The snapshot into a file in 64 KiB chunks; a chunk that does not reach
// the file whole ends the output.
class FileStream : public v8::OutputStream {
 public:
  explicit FileStream(FILE* file) : m_pFile(file) {}
  void EndOfStream() override {}
  int GetChunkSize() override { return 65536; }
  WriteResult WriteAsciiChunk(char* data, int size) override {
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
      const size_t n = std::fwrite(data + done, 1, size - done, m_pFile);
      if (n == 0 || std::ferror(m_pFile) || std::feof(m_pFile)) {
        // An error counts as a failure even if some bytes went out. kAbort stops the serialiser,
        // and the flag tells WriteSnapshot, since Serialize returns nothing.
        m_bFailed = true;
        return kAbort;
      }
      done += n;
    }
    return kContinue;
  }
  WriteResult WriteHeapStatsChunk(v8::HeapStatsUpdate*, int) override { return kAbort; }
  bool Failed() const { return m_bFailed; }

 private:
  FILE* m_pFile;
  bool m_bFailed = false;
};

// The snapshot as the file, the user's alone (it holds whatever the script
// held); a file that could not be written whole is removed.
void WriteSnapshot(const v8::HeapSnapshot* snapshot, const Jx_XString& path) {
  const std::string name = path.ToUtf8();
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, JX_PRIVATE_FILE_MODE);
  if (fd < 0) return;
  FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    std::remove(name.c_str());
    return;
  }
  FileStream stream(file);
  snapshot->Serialize(&stream, v8::HeapSnapshot::kJSON);
  // Buffered bytes may fail to reach the file only now. Both results are taken before they are
  // judged, so the file is closed even when the flush failed.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (stream.Failed() || !flushed || !closed) std::remove(name.c_str());
}

}  // namespace

Jx_XString JxFileNameSafe(const Jx_XString& text) {
  std::u16string out(text.View());
  for (char16_t& c : out) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      c = u'_';
  }
  // Only runs of two or more dots are replaced: "a..b.c" becomes "a__b.c". Adding 1 on the left
  // keeps the test right for an empty text, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != u'.' || out[i + 1] != u'.') continue;
    size_t j = i;
    while (j < out.size() && out[j] == u'.') out[j++] = u'_';
  }
  // A name made of one dot names the folder itself.
  if (out == u".") out = u"_";
  return Jx_XString(out.data(), static_cast<int>(out.size()));
}

Jx_XString JxProfileFolder(Jx_PlatformGlobal* platform) {
  Jx_XString folder, key;
  Jx_SystemUtil::GetTraceLogFile(folder, key, platform);
  if (folder.IsEmpty()) return Jx_XString();
  const Jx_XString app = platform ? JxFileNameSafe(platform->m_strAppKey) : Jx_XString();
  // No separator is put after the trace folder, so that text has to bring its own. With no
  // platform object the application part is empty, and the path names the Profile folder itself.
  Jx_XString path = Jx_XString::Format(u"%sProfile/%s/", folder.GetData(), app.GetData());
  if (!Jx_Dir::IsExist(path) && !Jx_Dir::MakeDir(path, JX_DIR_PRIVATE)) return Jx_XString();
  return path;
}

void JxProfileStart(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::String> title;
  if (info.Length() > 0) {
    // The conversion can run script and throw; the exception then stays pending and no profile
    // starts.
    if (!info[0]->ToString(isolate->GetCurrentContext()).ToLocal(&title)) return;
  } else {
    // The counter moves on every call without a title, host or not.
    const int n = ++g_ProfileCounter;
    title = Text(isolate, ("Profile-" + std::to_string(n)).c_str());
  }
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host) return;
  v8::CpuProfiler* profiler = host->GetV8CpuProfiler(isolate);
  if (!profiler) return;
  // In microseconds, ten times finer than the engine's default; it has to be set before profiling
  // starts.
  profiler->SetSamplingInterval(100);
  // True records the individual samples; without them samples and timeDeltas would come out empty.
  profiler->StartProfiling(title, true);
}

void JxProfileEnd(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The engine takes an empty title as the profile started last, so an end call without an
  // argument closes that one.
  v8::Local<v8::String> title = v8::String::Empty(isolate);
  if (info.Length() > 0 && !info[0]->ToString(context).ToLocal(&title)) return;
  Jx_PlatformGlobal* host = JxNativeHost();
  if (!host || !host->m_pCpuProfiler) return;
  v8::CpuProfile* profile = host->m_pCpuProfiler->StopProfiling(title);
  if (!profile) return;
  // Read from the profile, not from the argument, which may be absent; a profile started without a
  // title gives its counter name, such as Profile-1.
  Jx_XString name;
  name.Set(profile->GetTitle());
  v8::Local<v8::Object> json = ProfileObject(context, profile);
  // The node tree belongs to the profile, so it can be deleted only after the copy. Done here,
  // ahead of the folder check, no later return leaks it.
  profile->Delete();

  const Jx_XString folder = JxProfileFolder(host);
  if (folder.IsEmpty()) return;
  const Jx_XString path = Jx_XString::Format(u"%s%s-%s.drovana.cpuprofile", folder.GetData(),
                                             JxFileNameSafe(name).GetData(), LocalTimeText().GetData());
  v8::Local<v8::String> text;
  if (!v8::JSON::Stringify(context, json).ToLocal(&text)) return;
  Jx_XString body;
  body.Set(text);
  Jx_File::WriteFile(path, body, 65001u, static_cast<int>(JX_WRITE_ATOMIC | JX_WRITE_PRIVATE));
}

void JxRecordHeapSnapshot(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  // Without an argument the snapshot is written. A false argument still takes one, with the
  // garbage collection that implies, and then drops it.
  const bool write = info.Length() == 0 || JxArgBool(info, 0);
  v8::HeapProfiler* profiler = isolate->GetHeapProfiler();
  if (!profiler) return;
  const v8::HeapSnapshot* snapshot = profiler->TakeHeapSnapshot(nullptr, nullptr, true);
  Jx_PlatformGlobal* host = JxNativeHost();
  if (snapshot && write && host) {
    const Jx_XString folder = JxProfileFolder(host);
    const uint64_t n = JxPortGetTickCount();
    if (!folder.IsEmpty()) {
      // The tick count is split at a million, without padding: 12345678 gives heap-12.345678 and
      // 12000005 gives heap-12.5.
      const Jx_XString path =
          Jx_XString::Format(u"%sheap-%lu.%lu.heapsnapshot", folder.GetData(),
                             static_cast<unsigned long>(static_cast<uint32_t>(n / 1000000)),
                             static_cast<unsigned long>(n % 1000000));
      WriteSnapshot(snapshot, path);
    }
  }
  if (snapshot) const_cast<v8::HeapSnapshot*>(snapshot)->Delete();
  profiler->DeleteAllHeapSnapshots();
}

// Script can't take large figures at face value, because only 32 bits of each are kept: 3 GiB, or
// 3221225472 bytes, arrives as -1073741824.
void JxGetHeapStatistics(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::HeapStatistics stats;
  isolate->GetHeapStatistics(&stats);
  const struct {
    const char* key;
    size_t value;
  } rows[] = {
      {"total_heap_size", stats.total_heap_size()},
      {"total_heap_size_executable", stats.total_heap_size_executable()},
      {"total_physical_size", stats.total_physical_size()},
      {"total_available_size", stats.total_available_size()},
      {"used_heap_size", stats.used_heap_size()},
      {"heap_size_limit", stats.heap_size_limit()},
      {"malloced_memory", stats.malloced_memory()},
      {"peak_malloced_memory", stats.peak_malloced_memory()},
      {"does_zap_garbage", stats.does_zap_garbage()},
  };
  v8::Local<v8::Object> out = v8::Object::New(isolate);
  // The figures' low 32 bits, as the engine's signed 32-bit integers.
  for (const auto& r : rows)
    Set(context, out, r.key, v8::Integer::New(isolate, static_cast<int32_t>(static_cast<uint32_t>(r.value))));
  info.GetReturnValue().Set(out);
}
