// The platform object's script engine: set-up, the global context, running
// scripts and reporting their exceptions.
#include <libplatform/libplatform.h>
#include <v8-profiler.h>
#include <v8.h>

#include <pthread.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_arraybufferallocator.h"
#include "host/jx_codecachelink.h"
#include "host/jx_logmanager.h"
#include "host/jx_inspectoragent.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "host/jx_templateregistry.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// The engine (platform, flags, initialisation) is set up once per process;
// a later first platform object only makes a new isolate. The set-up may run
// on a worker thread (PrestartScriptEngine), hence the lock. It serialises
// the engine's set-up calls, no member the analysis could check.
Jx_Mutex g_engineStartLock;

using Jx_ScriptUtil::CurrentIsolate;

// Sets the engine up unless it is already; returns the platform it made,
// or nullptr when there was nothing to do. The heap limit is a flag the
// isolates made afterwards read.
v8::Platform* StartEngineOnce(int heapLimitMb) {
  Jx_MutexLock hold(g_engineStartLock);
  if (Jx_ScriptUtil::EngineStarted()) return nullptr;
  Jx_XString folder;
  Jx_SystemUtil::GetExecuteFolderPath(folder);
  v8::V8::InitializeICUDefaultLocation(folder.ToUtf8().c_str(), nullptr);
  v8::Platform* platform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                            v8::platform::InProcessStackDumping::kDisabled, nullptr)
                               .release();
  v8::V8::InitializePlatform(platform);
  v8::V8::Initialize();
  std::string flags = Jx_XString::Format(u"--max_old_space_size=%d --expose_gc", heapLimitMb).ToUtf8();
  v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
  Jx_ScriptUtil::MarkEngineStarted();
  return platform;
}

v8::Isolate* NewIsolate(Jx_ArrayBufferAllocator* allocator) {
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = allocator;
  params.allow_atomics_wait = true;
  return v8::Isolate::New(params);
}

// The platform object's global context: its global's prototype keeps the
// platform object in its one internal field, and script has "gc". The
// isolate must be entered; empty when the engine refused.
v8::Local<v8::Context> NewGlobalContext(v8::Isolate* isolate) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  global->SetInternalFieldCount(1);
  const char* extensions[] = {"v8/gc"};
  v8::ExtensionConfiguration config(1, extensions);
  v8::Local<v8::Context> context = v8::Context::New(isolate, &config, global);
  return context.IsEmpty() ? context : scope.Escape(context);
}

// The engine's default stack size for scripts, in KB (its --stack-size,
// which this program does not change).
constexpr uintptr_t kScriptStackKb = 984;

// The stack limit the engine gives an isolate made on the calling thread:
// that much below the current frame, kept inside this thread's stack.
__attribute__((noinline)) uintptr_t StackLimitForThisThread() {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t room = kScriptStackKb * 1024;
  uintptr_t limit = here > room ? here - room : 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    // Room for the guard page and the native code that runs below a script.
    const uintptr_t margin = 64 * 1024;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
      const uintptr_t floor = reinterpret_cast<uintptr_t>(low) + margin;
      if (limit < floor && floor < here) limit = floor;
    }
    pthread_attr_destroy(&attr);
  }
  return limit;
}

// One line to the start-error log and the trace.
void WriteScriptError(Jx_PlatformGlobal* platform, const char16_t* prefix, Jx_XString text) {
  Jx_XString stamp = Jx_XString::Format(u"%s %s", prefix, Jx_PlatformGlobal::LocalTimeText("%H:%M:%S").GetData());
  platform->InitializeErrorLog(u"%s %s\n", stamp.GetData(), text.GetData());
  platform->TraceMessage(text, 1, 255);
}

}  // namespace

// What the worker made, read by the toolkit thread only after joining it.
struct Jx_PlatformGlobal::EnginePrestart {
  std::thread worker;
  v8::Platform* platform = nullptr;
  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Context> context;  // the global context, in the isolate
};

void Jx_PlatformGlobal::PrestartScriptEngine() {
  if (m_pEnginePrestart || m_pIsolate || s_nDestroyCnt > 1) return;
  auto* job = new (std::nothrow) EnginePrestart;
  if (!job) return;  // InitializeScriptContext does it all itself
  const int heapLimitMb = m_nScriptHeapLimit;
  Jx_ArrayBufferAllocator* allocator = m_pArrayBufferAllocator;
  try {
    job->worker = std::thread([job, heapLimitMb, allocator] {
      job->platform = StartEngineOnce(heapLimitMb);
      job->isolate = NewIsolate(allocator);
      if (!job->isolate) return;
      // The global context too: the toolkit's start keeps the UI thread
      // busy for longer than the isolate takes. The isolate is left
      // unentered on this thread.
      v8::Isolate::Scope entered(job->isolate);
      v8::HandleScope scope(job->isolate);
      v8::Local<v8::Context> context = NewGlobalContext(job->isolate);
      if (!context.IsEmpty()) job->context.Reset(job->isolate, context);
    });
  } catch (const std::system_error&) {
    delete job;  // no thread: InitializeScriptContext does it all itself
    return;
  }
  m_pEnginePrestart = job;
}

v8::Isolate* Jx_PlatformGlobal::JoinEnginePrestart(v8::Global<v8::Context>* context) {
  EnginePrestart* job = m_pEnginePrestart;
  if (!job) return nullptr;
  m_pEnginePrestart = nullptr;
  job->worker.join();
  if (job->platform) m_pScriptPlatform = job->platform;
  v8::Isolate* isolate = job->isolate;
  if (context) *context = std::move(job->context);
  job->context.Reset();  // before the caller may dispose the isolate
  delete job;
  return isolate;
}

Jx_PlatformGlobal* Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext() {
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return nullptr;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return nullptr;
  v8::Local<v8::Value> prototype = context->Global()->GetPrototype();
  if (prototype.IsEmpty() || !prototype->IsObject()) return nullptr;
  v8::Local<v8::Object> object = prototype.As<v8::Object>();
  if (object->InternalFieldCount() < 1 || object->GetInternalField(0)->IsUndefined()) return nullptr;
  return static_cast<Jx_PlatformGlobal*>(object->GetAlignedPointerFromInternalField(0));
}

int Jx_PlatformGlobal::GetDesignMode() {
  Jx_PlatformGlobal* platform = GetPlatformGlobalFromCurrentContext();
  return platform ? platform->m_nDesignMode : s_nDesignMode;
}

v8::Global<v8::Context>& Jx_PlatformGlobal::GetGlobalScriptContext() { return m_pScriptContext->GetContext(); }

void Jx_PlatformGlobal::GetGlobalScriptContext(v8::Global<v8::Context>& out) {
  out.Reset();
  if (!m_pScriptContext->IsReady()) return;
  v8::Isolate* isolate = m_pScriptContext->GetIsolate();
  v8::HandleScope scope(isolate);
  out.Reset(isolate, m_pScriptContext->GetLocalContext());
}

int Jx_PlatformGlobal::InitializeScriptContext(int codeCache) {
  if (m_nDesignMode || m_nDebugMode) {
    m_nCodeCache = 0;
    m_nCodeCacheMode = 0;
  } else {
    m_nCodeCache = codeCache;
  }

  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Context> prestartedContext;
  v8::Isolate* prestarted = JoinEnginePrestart(&prestartedContext);
  if (s_nDestroyCnt > 1) {
    // Another platform object set the engine up; one made ahead is not needed.
    prestartedContext.Reset();
    if (prestarted) prestarted->Dispose();
    prestarted = nullptr;
    isolate = CurrentIsolate();
  } else {
    if (prestarted) {
      isolate = prestarted;
    } else {
      if (v8::Platform* platform = StartEngineOnce(m_nScriptHeapLimit)) m_pScriptPlatform = platform;
      isolate = NewIsolate(m_pArrayBufferAllocator);
    }
    if (isolate) {
      // Microtasks run when native code hands control back (Jx_ScriptUtil).
      isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
      Jx_ScriptUtil::InstallHeapGuard(isolate);
    }
    m_pIsolate = isolate;
  }
  if (!isolate) return -1;

  isolate->Enter();  // stays entered until the execution environment ends
  // The engine computed the isolate's stack limit for the worker's stack;
  // scripts run on this thread's.
  if (isolate == prestarted) isolate->SetStackLimit(StackLimitForThisThread());
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context =
      prestartedContext.IsEmpty() ? NewGlobalContext(isolate) : prestartedContext.Get(isolate);
  prestartedContext.Reset();
  m_pScriptContext->AdoptContext(isolate, context);
  if (!m_pScriptContext->IsReady()) return -1;
  m_pScriptContext->EnterContext();
  return 0;
}

bool Jx_PlatformGlobal::UsesCodeCache() const {
  return m_nCodeCache != 0 && (m_nCodeCacheMode == -1 || m_nCodeCacheMode == 1) && m_pCodeCacheLink;
}

Jx_XString Jx_PlatformGlobal::GetScriptFileStamp(const Jx_XString& url) {
  Jx_XString path;
  if (url.GetLength() >= 7 && jx_wcsnicmp(url.GetData(), u"file://", 7) == 0)
    path = Jx_Path::FromFileUrl(url);
  else if (url.Find(u"://") < 0)
    path = url;  // a plain path is a local script too
  if (path.IsEmpty()) return {};
  struct stat info;
  if (::stat(path.ToUtf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  struct tm local;
  if (!localtime_r(&info.st_mtim.tv_sec, &local)) return {};
  return Jx_XString::Format(u"%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour, local.tm_min, local.tm_sec,
                            static_cast<int>(info.st_mtim.tv_nsec / 1000000));
}

void Jx_PlatformGlobal::QueueCodeCache(Jx_CodeCacheLink* link, int updateType, const Jx_XString& key,
                                       const Jx_XString& stamp, const Jx_Buffer& given, const Jx_Buffer& bytes,
                                       int startList) {
  if (!link) return;
  Jx_CacheWriteItem item;
  item.strKey = key;
  if (startList && bytes.IsEmpty()) link->ClearCodeCacheFile(key, 1);
  if (updateType == JX_CODECACHE_REPLACE || updateType == JX_CODECACHE_ADD) {
    item.nKind = updateType;
    item.nCacheLevel = (startList || !bytes.IsEmpty()) ? 2 : 0;
    if (item.nCacheLevel == 2) item.strFileTime = stamp;
    item.bytes = bytes;
  } else if (updateType == JX_CODECACHE_VALID) {
    if (bytes.IsEmpty()) {
      if (startList) return;  // cleared above
      item.nKind = 0;  // the engine refused the cache and made none: clear the entry
    } else if (bytes.GetLength() != given.GetLength() ||
               std::memcmp(bytes.GetData(), given.GetData(), bytes.GetLength()) != 0) {
      // The engine refused the cache and compiled afresh: its new code
      // replaces the refused one, so the next run does not refuse it again.
      item.nKind = JX_CODECACHE_REPLACE;
      item.nCacheLevel = 2;
      item.strFileTime = stamp;
      item.bytes = bytes;
    } else {
      return;  // the cache was used: nothing to write
    }
  } else {
    return;
  }
  link->PushCodeCache(item);
  if (!startList) link->ThreadCodeCache();
}

int Jx_PlatformGlobal::RunScript(const Jx_XString& url, const Jx_XString& text, v8::Local<v8::Value>& result) {
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return JX_SCRIPT_EARGS;
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Value> value;
  int code;
  if (!UsesCodeCache()) {
    code = Jx_ScriptUtil::CompileAndRun(url, text, value);
  } else {
    Jx_XString key = url;
    key.Append(u".ca");
    const Jx_XString stamp = GetScriptFileStamp(url);
    Jx_Buffer bytes;
    int updateType = JX_CODECACHE_UNUSABLE;
    m_pCodeCacheLink->GetCodeCacheData(key, bytes, 0, updateType, stamp);
    const Jx_Buffer given = bytes;  // shares the block: tells a refused cache from a used one
    code = Jx_ScriptUtil::CompileAndRun(url, text, bytes, value);
    if (code == JX_SCRIPT_OK) QueueCodeCache(m_pCodeCacheLink, updateType, key, stamp, given, bytes, 0);
  }
  if (code == JX_SCRIPT_OK) {
    result = scope.Escape(value);
  } else if (code == JX_SCRIPT_ETIMEOUT || code == JX_SCRIPT_EMEMORY || code == JX_SCRIPT_ESOURCE) {
    // No exception reaches the listeners for these: say it here.
    Jx_XString why =
        Jx_XString::Format(u"%s: %s", url.GetData(),
                           code == JX_SCRIPT_ETIMEOUT  ? u"script stopped: it ran longer than its time limit"
                           : code == JX_SCRIPT_EMEMORY ? u"script stopped: the script heap reached its limit"
                                                       : u"script text could not be read");
    Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(RunScript) %s", why.GetData());
    WriteScriptError(this, u"SE", why);
  }
  return code;
}

int Jx_PlatformGlobal::RunScript(const Jx_XString& url) {
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return JX_SCRIPT_EARGS;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> result;
  return RunScript(url, Jx_XString(), result);
}

int Jx_PlatformGlobal::StartScripts() {
  Jx_CodeCacheLink* link = (m_nCodeCache != 0) ? m_pCodeCacheLink : nullptr;
  if (link) {
    m_pTemplateRegistry->AttachCodeCache(link, m_nUpdateType);
    link->SetUpdateType(m_nUpdateType);
    if (m_pTemplateRegistry->GetModuleScriptCount() > 0 &&
        link->CheckCodeCacheFile(m_pTemplateRegistry->GetModuleScriptAddress(0), 0) != 0) {
      // No current code cache: the scripts compile afresh.
      SetLoadMessage(208);
      link->PrepareCacheData();
    }
  }
  const int ran = m_pTemplateRegistry->RunModuleScripts();
  if (link) {
    link->SetUpdateType(0);
    m_pTemplateRegistry->AttachCodeCache(nullptr, 0);
  }
  if (!ran) return -1;
  m_pTemplateRegistry->TearDownTemplates();
  m_pTemplateRegistry->RemoveModuleScripts();
  if (link) link->ThreadCodeCache();
  return 0;
}

void Jx_PlatformGlobal::ScriptUncaughtExceptionListener(v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
  Jx_PlatformGlobal* platform = GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  WriteScriptError(platform, u"SE", Jx_ScriptUtil::PrintUncaughtException(message, data));
  if (platform->m_pInspectorAgent) platform->m_pInspectorAgent->OnUncaughtException(message, data);
  // The platform window holds the failure on the splash (1797).
  if (Jx_StartupLink* link = platform->GetStartupLink()) {
    Jx_WndMsgParam host, none;
    host.SetObject(platform);
    link->PostPlatformMessage(1797, host, none, nullptr);
  }
}

void Jx_PlatformGlobal::TraceScriptExceptionMessage(v8::TryCatch* tryCatch) {
  Jx_PlatformGlobal* platform = GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  WriteScriptError(platform, u"SD", Jx_ScriptUtil::PrintCatchException(tryCatch));
}

v8::CpuProfiler* Jx_PlatformGlobal::GetV8CpuProfiler(v8::Isolate* isolate) {
  if (isolate && !m_pCpuProfiler) m_pCpuProfiler = v8::CpuProfiler::New(isolate, v8::kDebugNaming, v8::kLazyLogging);
  return m_pCpuProfiler;
}

void Jx_PlatformGlobal::OnIdle2() {
  if (m_pCodeCacheLink) m_pCodeCacheLink->CommitOnIdle();
  if (!m_pScriptContext->IsReady()) return;
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return;
  isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);  // allowed by --expose_gc
  isolate->LowMemoryNotification();
}

void Jx_PlatformGlobal::ReleaseFreedMemory() {
  if (!m_pScriptContext->IsReady()) return;
  if (v8::Isolate* isolate = CurrentIsolate()) isolate->LowMemoryNotification();
}
