// The platform object's script engine: set-up, the global context, running
// scripts and reporting their exceptions.
#include <libplatform/libplatform.h>
#include <v8-profiler.h>
#include <v8.h>

#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "host/jx_arraybufferallocator.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "host/jx_templateregistry.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// The engine (platform, flags, initialisation) is set up once per process;
// a later first platform object only makes a new isolate.
bool g_engineStarted = false;

// The isolate entered on this thread. Before the engine started there is
// none to ask for: its thread-local slot does not exist yet.
v8::Isolate* CurrentIsolate() { return g_engineStarted ? v8::Isolate::GetCurrent() : nullptr; }

// One line to the start-error log and the trace.
void WriteScriptError(Jx_PlatformGlobal* platform, const char16_t* prefix, Jx_XString text) {
  Jx_XString stamp = Jx_XString::Format(u"%s %s", prefix, Jx_PlatformGlobal::LocalTimeText("%H:%M:%S").GetData());
  platform->InitializeErrorLog(u"%s %s\n", stamp.GetData(), text.GetData());
  platform->TraceMessage(text, 1, 255);
}

}  // namespace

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
  if (s_nDestroyCnt > 1) {
    isolate = CurrentIsolate();  // another platform object set the engine up
  } else {
    if (!g_engineStarted) {
      Jx_XString folder;
      Jx_SystemUtil::GetExecuteFolderPath(folder);
      v8::V8::InitializeICUDefaultLocation(folder.ToUtf8().c_str(), nullptr);
      m_pScriptPlatform = v8::platform::NewDefaultPlatform(0, v8::platform::IdleTaskSupport::kDisabled,
                                                           v8::platform::InProcessStackDumping::kDisabled, nullptr)
                              .release();
      v8::V8::InitializePlatform(m_pScriptPlatform);
      v8::V8::Initialize();
      std::string flags = Jx_XString::Format(u"--max_old_space_size=%d --expose_gc", m_nScriptHeapLimit).ToUtf8();
      v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
      g_engineStarted = true;
    }
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = m_pArrayBufferAllocator;
    params.allow_atomics_wait = true;
    isolate = v8::Isolate::New(params);
    if (isolate) {
      // Microtasks run when native code hands control back (Jx_ScriptUtil).
      isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
      Jx_ScriptUtil::InstallHeapGuard(isolate);
    }
    m_pIsolate = isolate;
  }
  if (!isolate) return -1;

  isolate->Enter();  // stays entered until the execution environment ends
  v8::HandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  global->SetInternalFieldCount(1);
  const char* extensions[] = {"v8/gc"};
  m_pScriptContext->CreateContext(isolate, extensions, 1, global);
  if (!m_pScriptContext->IsReady()) return -1;
  m_pScriptContext->EnterContext();
  return 0;
}

int Jx_PlatformGlobal::RunScript(const Jx_XString& url, const Jx_XString& text, v8::Local<v8::Value>& result) {
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return JX_SCRIPT_EARGS;
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Value> value;
  // With the code cache on (switch set, variant -1 or 1) the run goes
  // through the cache manager's cached code once the cache manager joins
  // the platform object; until then every run takes the uncached road.
  int code = Jx_ScriptUtil::CompileAndRun(url, text, value);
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
  // With the code-cache switch on, the cache manager and the update type
  // are attached to the module-script table here (and the cache
  // transaction opened) once the cache manager joins the platform object.
  if (!m_pTemplateRegistry->RunModuleScripts()) return -1;
  m_pTemplateRegistry->TearDownTemplates();
  m_pTemplateRegistry->RemoveModuleScripts();
  // The code-cache writer starts here once the cache manager exists.
  return 0;
}

void Jx_PlatformGlobal::ScriptUncaughtExceptionListener(v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
  Jx_PlatformGlobal* platform = GetPlatformGlobalFromCurrentContext();
  if (!platform) return;
  WriteScriptError(platform, u"SE", Jx_ScriptUtil::PrintUncaughtException(message, data));
  // The inspector's client and the platform window (message 1797, which
  // holds the failure on the splash window) hear of it here once they join
  // the platform object; without them nothing more is done.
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
  // The cache manager's idle commit comes first once it joins.
  if (!m_pScriptContext->IsReady()) return;
  v8::Isolate* isolate = CurrentIsolate();
  if (!isolate) return;
  isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);  // allowed by --expose_gc
  isolate->LowMemoryNotification();
}
