// Script calls from native code and the guards around them.
#include "basic/jx_scriptutil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "basic/jx_file.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"

namespace {

std::atomic<int> g_timeLimit{0};
// Why the engine was told to stop the current outermost run (0: it was not).
std::atomic<int> g_stopReason{0};
thread_local int t_depth = 0;

// One thread that stops the script thread's run when its time is up.
class Watchdog {
 public:
  void Arm(v8::Isolate* isolate, int milliseconds) {
    Jx_MutexLock lock(m_Lock);
    if (!m_Started) {
      std::thread(&Watchdog::Loop, this).detach();
      m_Started = true;
    }
    m_Isolate = isolate;
    m_Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    m_Armed = true;
    ++m_Generation;
    m_Cv.notify_one();
  }
  void Disarm() {
    Jx_MutexLock lock(m_Lock);
    m_Armed = false;
    ++m_Generation;
    m_Cv.notify_one();
  }

 private:
  void Loop() {
    Jx_MutexLock lock(m_Lock);
    for (;;) {
      if (!m_Armed) {
        lock.Wait(m_Cv);
        continue;
      }
      const uint64_t generation = m_Generation;
      if (!lock.WaitUntil(m_Cv, m_Deadline) && m_Armed && generation == m_Generation) {
        g_stopReason.store(JX_SCRIPT_ETIMEOUT);
        m_Isolate->TerminateExecution();  // safe from any thread
        m_Armed = false;
      }
    }
  }

  Jx_Mutex m_Lock;
  std::condition_variable m_Cv;
  v8::Isolate* m_Isolate JX_GUARDED_BY(m_Lock) = nullptr;
  std::chrono::steady_clock::time_point m_Deadline JX_GUARDED_BY(m_Lock);
  uint64_t m_Generation JX_GUARDED_BY(m_Lock) = 0;
  bool m_Armed JX_GUARDED_BY(m_Lock) = false;
  bool m_Started JX_GUARDED_BY(m_Lock) = false;
};

// Never destroyed: its detached thread may still wait on it at exit.
Watchdog* GetWatchdog() {
  static Watchdog* watchdog = new Watchdog;
  return watchdog;
}

// The one count of script entries of a thread: true for the outermost.
bool EnterScript() { return t_depth++ == 0; }

// Leaves an entry; the outermost runs the pending microtasks, unless the
// script is being stopped.
void LeaveScript(v8::Isolate* isolate, bool outer) {
  --t_depth;
  if (outer && !isolate->IsExecutionTerminating() &&
      isolate->GetMicrotasksPolicy() == v8::MicrotasksPolicy::kExplicit)
    isolate->PerformMicrotaskCheckpoint();
}

// Marks one script run. The outermost run of a thread arms the time limit,
// runs the microtasks when it ends and clears a termination it caused, so
// the next run starts clean.
class RunScope {
 public:
  explicit RunScope(v8::Isolate* isolate) : m_Isolate(isolate), m_Outer(EnterScript()) {
    if (!m_Outer) return;
    g_stopReason.store(0);
    const int limit = g_timeLimit.load();
    if (limit > 0) {
      GetWatchdog()->Arm(isolate, limit);
      m_Armed = true;
    }
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope() {
    LeaveScript(m_Isolate, m_Outer);
    if (!m_Outer) return;
    if (m_Armed) GetWatchdog()->Disarm();
    // A stop asked for after the script's last check is still pending
    // though nothing is terminating; the next run would inherit it.
    if (m_Isolate->IsExecutionTerminating() || g_stopReason.load() != 0) m_Isolate->CancelTerminateExecution();
  }
  // The failure to report: the stop reason when the run was stopped.
  int Failure(int code) const {
    const int reason = g_stopReason.load();
    return reason ? reason : code;
  }

 private:
  v8::Isolate* m_Isolate;
  bool m_Outer;
  bool m_Armed = false;
};

Jx_XString ValueToXString(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value.IsEmpty()) return {};
  v8::String::Value text(isolate, value);
  if (!*text) return {};
  return Jx_XString(reinterpret_cast<const char16_t*>(*text), text.length());
}

// The script text of a local address: "file://" (any case) or a plain path.
int ReadScriptFile(const Jx_XString& url, Jx_XString& text) {
  Jx_XString path = url;
  if (url.GetLength() >= 7 && jx_wcsnicmp(url.GetData(), u"file://", 7) == 0)
    path = Jx_Path::FromFileUrl(url);
  else if (url.Find(u"://") >= 0)
    return -1;
  if (path.IsEmpty()) return -1;
  return Jx_File::ReadFile(path, text) == 0 ? 0 : -1;
}

int Run(const Jx_XString& url, const Jx_XString& text, Jx_Buffer* cache, v8::Local<v8::Value>& result) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return JX_SCRIPT_EARGS;
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return JX_SCRIPT_EARGS;
  Jx_XString source = text;
  if (source.IsEmpty() && ReadScriptFile(url, source) != 0) return JX_SCRIPT_ESOURCE;

  RunScope run(isolate);
  v8::ScriptOrigin origin(isolate, url.ToV8String(isolate));
  v8::ScriptCompiler::CachedData* cached = nullptr;
  if (cache && !cache->IsEmpty())  // the source object takes it over
    cached = new v8::ScriptCompiler::CachedData(cache->GetData(), cache->GetLength());
  v8::ScriptCompiler::Source compileSource(source.ToV8String(isolate), origin, cached);
  v8::Local<v8::Script> script;
  if (!v8::ScriptCompiler::Compile(context, &compileSource,
                                   cached ? v8::ScriptCompiler::kConsumeCodeCache
                                          : v8::ScriptCompiler::kNoCompileOptions)
           .ToLocal(&script))
    return run.Failure(JX_SCRIPT_ECOMPILE);
  if (cache && (!cached || compileSource.GetCachedData()->rejected)) {
    v8::ScriptCompiler::CachedData* made = v8::ScriptCompiler::CreateCodeCache(script->GetUnboundScript());
    if (made) {
      cache->SetData(made->data, made->length);
      delete made;
    } else {
      cache->Empty();
    }
  }
  v8::Local<v8::Value> value;
  if (!script->Run(context).ToLocal(&value)) return run.Failure(JX_SCRIPT_ETHROW);
  result = scope.Escape(value);
  return JX_SCRIPT_OK;
}

// The largest single object the engine makes on its heap (arrays and
// strings stop near 1 GB), with some spare.
const size_t kLargestObjectRoom = size_t{1100} << 20;

size_t OnNearHeapLimit(void* data, size_t current, size_t /*initial*/) {
  // Room for the script to unwind, and for the one allocation that may be
  // waiting now: without it the engine ends the process. The initial limit
  // comes back once the heap has shrunk again.
  g_stopReason.store(JX_SCRIPT_EMEMORY);
  static_cast<v8::Isolate*>(data)->TerminateExecution();
  return current + std::max(current / 2, kLargestObjectRoom);
}

}  // namespace

namespace Jx_ScriptUtil {

ScriptEntry::ScriptEntry(v8::Isolate* isolate) : m_Isolate(isolate), m_Outer(isolate && EnterScript()) {}

ScriptEntry::~ScriptEntry() {
  if (m_Isolate) LeaveScript(m_Isolate, m_Outer);
}

int CompileAndRun(const Jx_XString& url, const Jx_XString& text, v8::Local<v8::Value>& result) {
  return Run(url, text, nullptr, result);
}

int CompileAndRun(const Jx_XString& url, const Jx_XString& text, Jx_Buffer& cache, v8::Local<v8::Value>& result) {
  return Run(url, text, &cache, result);
}

int CallFunction(v8::Local<v8::Value> function, v8::Local<v8::Value> receiver, int argc, v8::Local<v8::Value> argv[],
                 v8::Local<v8::Value>* result) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || function.IsEmpty() || !function->IsFunction() || argc < 0 || (argc > 0 && !argv))
    return JX_SCRIPT_EARGS;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return JX_SCRIPT_EARGS;
  if (receiver.IsEmpty()) receiver = v8::Undefined(isolate);
  RunScope run(isolate);
  v8::TryCatch tryCatch(isolate);
  tryCatch.SetVerbose(true);  // the message listeners hear of it
  v8::Local<v8::Value> value;
  if (!function.As<v8::Function>()->Call(context, receiver, argc, argv).ToLocal(&value))
    return run.Failure(JX_SCRIPT_ETHROW);
  if (result) *result = value;
  return JX_SCRIPT_OK;
}

Jx_XString PrintUncaughtException(v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return {};
  v8::HandleScope scope(isolate);
  if (message.IsEmpty()) return ValueToXString(isolate, data);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  Jx_XString text = ValueToXString(isolate, message->Get());
  Jx_XString name = ValueToXString(isolate, message->GetScriptResourceName());
  const int line = context.IsEmpty() ? 0 : message->GetLineNumber(context).FromMaybe(0);
  const int column = message->GetStartColumn() + 1;
  Jx_XString out = Jx_XString::Format(u"%s [%s:%d:%d]", text.GetData(), name.GetData(), line, column);
  v8::Local<v8::StackTrace> stack = message->GetStackTrace();
  const int frames = stack.IsEmpty() ? 0 : stack->GetFrameCount();
  for (int i = 0; i < frames; ++i) {
    v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, i);
    Jx_XString function = ValueToXString(isolate, frame->GetFunctionName());
    Jx_XString script = ValueToXString(isolate, frame->GetScriptNameOrSourceURL());
    out.Append(Jx_XString::Format(u"\n    at %s (%s:%d:%d)", function.IsEmpty() ? u"<anonymous>" : function.GetData(),
                                  script.GetData(), frame->GetLineNumber(), frame->GetColumn()));
  }
  return out;
}

Jx_XString PrintCatchException(const v8::TryCatch* tryCatch) {
  if (!tryCatch || !tryCatch->HasCaught()) return {};
  if (tryCatch->HasTerminated()) {
    switch (g_stopReason.load()) {
      case JX_SCRIPT_ETIMEOUT: return u"Script stopped: it ran longer than its time limit";
      case JX_SCRIPT_EMEMORY: return u"Script stopped: the script heap reached its limit";
      default: return u"Script stopped";
    }
  }
  return PrintUncaughtException(tryCatch->Message(), tryCatch->Exception());
}

void CallGarbageCollector(v8::Isolate* isolate) {
  // Full collections; unlike the testing request this needs no engine flag.
  if (isolate) isolate->LowMemoryNotification();
}

void SetTimeLimit(int milliseconds) { g_timeLimit.store(milliseconds > 0 ? milliseconds : 0); }
int GetTimeLimit() { return g_timeLimit.load(); }

void InstallHeapGuard(v8::Isolate* isolate) {
  if (!isolate) return;
  isolate->AddNearHeapLimitCallback(OnNearHeapLimit, isolate);
  isolate->AutomaticallyRestoreInitialHeapLimit(0.5);
}

namespace {
std::atomic<bool> g_engineStarted{false};
}  // namespace

v8::Isolate* CurrentIsolate() { return g_engineStarted.load() ? v8::Isolate::GetCurrent() : nullptr; }

bool EngineStarted() { return g_engineStarted.load(); }

void MarkEngineStarted() { g_engineStarted.store(true); }

}  // namespace Jx_ScriptUtil
