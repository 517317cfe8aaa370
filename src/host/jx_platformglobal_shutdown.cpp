// The end of a run: the order in which the platform object takes the
// engine, the modules and the process-wide managers down.
#include <v8-profiler.h>
#include <v8.h>

#include <vector>

#include "basic/jx_astring.h"
#include "basic/jx_file.h"
#include "basic/jx_scriptcontext.h"
#include "memalloc/jx_memalloc.h"
#include "host/jx_arraybufferallocator.h"
#include "host/jx_bootstrap.h"
#include "host/jx_debugbridge.h"
#include "host/jx_eventhandler.h"
#include "host/jx_inspectoragent.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "host/jx_templateregistry.h"
#include "sysutil/jx_touchapihandler.h"

namespace {

void (*g_stopManagers)() = nullptr;
void (*g_stopWorkers)() = nullptr;

// The allocator of an isolate whose creator went first while other
// platform objects still use the isolate: freed with the isolate.
Jx_ArrayBufferAllocator* g_orphanAllocator = nullptr;

void FreeAllocator(Jx_ArrayBufferAllocator*& p) {
  if (!p) return;
  p->~Jx_ArrayBufferAllocator();
  _JxMemFree(p);
  p = nullptr;
}

// Leaves `sc`'s context and destroys it. Contexts that later platform
// objects entered on top of it are left first and entered again after, so
// that every exit is of the innermost context.
void LeaveAndDestroy(Jx_ScriptContext& sc) {
  v8::Isolate* isolate = sc.GetIsolate();
  if (!isolate || sc.GetEnterCount() == 0) {
    sc.DestroyContext();
    return;
  }
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> mine = sc.GetLocalContext();
  std::vector<v8::Global<v8::Context>> above;  // innermost first
  while (isolate->InContext()) {
    v8::Local<v8::Context> current = isolate->GetCurrentContext();
    if (current == mine) break;
    above.emplace_back(isolate, current);
    current->Exit();
  }
  sc.DestroyContext();
  for (auto it = above.rbegin(); it != above.rend(); ++it) it->Get(isolate)->Enter();
}

}  // namespace

void Jx_PlatformGlobal::SetStopManagersProc(void (*proc)()) { g_stopManagers = proc; }

void Jx_PlatformGlobal::SetStopWorkersProc(void (*proc)()) { g_stopWorkers = proc; }

void Jx_PlatformGlobal::Destroy() {
  // The trace's end line names the platform window as it was at the start.
  const uint64_t platformWindow = m_nTraceWindowHandle      ? m_nTraceWindowHandle
                                  : m_pStartupLink ? m_pStartupLink->GetPlatformWindowHandle()
                                                   : 0;
  if (m_pBootstrap) {
    m_pBootstrap->~Jx_Bootstrap();
    _JxMemFree(m_pBootstrap);
    m_pBootstrap = nullptr;
  }
  DestroyUserFonts();
  // Its handlers are handles of the engine, which goes below.
  delete m_pEventHandler;
  m_pEventHandler = nullptr;
  if (m_nSingleInstance) DeleteGlobalValueFile();
  // The splash and platform windows go with the start-up link that made
  // them; the debugging bridges stop with the execution environment.
  DestroyExecutionEnvironment();
  m_Profile.Close();
  if (!m_strTraceLogFile.IsEmpty()) {
    const Jx_XString line = Jx_XString::Format(u"===%s end drovana:%0x\r\n", LocalTimeText("%Y/%m/%d %H:%M:%S").GetData(),
                                               static_cast<unsigned>(platformWindow));
    Jx_File file;
    if (file.Open(m_strTraceLogFile, JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE) == JX_FILE_OK) {
      Jx_AString utf8 = Jx_AString::FromXStr(line);
      file.Write(utf8.GetData(), utf8.GetLength());
      file.Close();
    }
  }
  if (m_nStartErrorFlag) InitializeErrorLog(u"\r\n");
}

int Jx_PlatformGlobal::DestroyExecutionEnvironment() {
  const bool last = s_nDestroyCnt <= 0;
  // An isolate made ahead that no context ever used.
  if (v8::Isolate* unused = JoinEnginePrestart()) unused->Dispose();
  // Load workers hold requests whose items call into the loads and the
  // cache: the workers end first, then the loads go, then the cache
  // database closes before the process-wide managers stop. A worker that
  // waits for room in the platform window's queue, which no loop empties
  // any more, is let go first.
  if (Jx_LoadLink* loads = GetLoadLink()) loads->CloseLoadMessages();
  if (last && g_stopWorkers) g_stopWorkers();
  SetLoadLink(nullptr);
  SetCacheManager(nullptr, nullptr);
  if (last) {
    Jx_TouchApiHandler::Release();
    StopManagers();
  }

  v8::Isolate* isolate = m_pScriptContext->GetIsolate();
  if (!isolate) isolate = m_pIsolate;
  // The debugging bridges let go of the engine before its context goes.
  if (m_pInspectorAgent) m_pInspectorAgent->Stop();
  if (m_pDebugBridge) m_pDebugBridge->Stop();
  if (isolate) {
    if (last) {
      isolate->SetCaptureStackTraceForUncaughtExceptions(false, 10, v8::StackTrace::kOverview);
      isolate->RemoveMessageListeners(ScriptUncaughtExceptionListener);
    }
    {
      v8::HandleScope scope(isolate);
      DestroyScreenObject();
      if (m_pScriptContext->IsReady()) {
        isolate->LowMemoryNotification();
        LeaveAndDestroy(*m_pScriptContext);
      }
      if (m_pTemplateRegistry) {
        m_pTemplateRegistry->TearDownTemplates();
        m_pTemplateRegistry->TearDownTemplates();
        m_pTemplateRegistry->TearDownAll();
      }
      if (m_pCpuProfiler) {
        m_pCpuProfiler->Dispose();
        m_pCpuProfiler = nullptr;
      }
    }
    // Every platform object entered the isolate once when it set its
    // context up.
    if (isolate->IsInUse()) isolate->Exit();
    if (last) {
      // The engine goes before the modules: its objects may still point
      // into the plug-in libraries. The engine's platform stays for the
      // process, which cannot start it a second time.
      isolate->Dispose();
      FreeAllocator(g_orphanAllocator);
    } else if (m_pIsolate) {
      // Later platform objects share the isolate this one made.
      g_orphanAllocator = m_pArrayBufferAllocator;
      m_pArrayBufferAllocator = nullptr;
    }
    m_pIsolate = nullptr;
  } else if (m_pTemplateRegistry) {
    m_pTemplateRegistry->TearDownAll();
  }
  m_ModuleAgent.Destroy();
  return 0;
}

int Jx_PlatformGlobal::StopManagers() {
  if (g_stopManagers) g_stopManagers();
  return 0;
}
