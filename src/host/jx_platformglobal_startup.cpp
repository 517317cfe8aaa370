// The platform object's side of start-up: the platform window, the splash
// window and its texts, the worker queues, the execution environment (the
// plug-ins, the four module passes and the module scripts), the
// global-value hand-over file and the loading of the application through
// the framework's script entry points.
#include <v8.h>

#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_strutil.h"
#include "host/jx_bootstrap.h"
#include "host/jx_coreresources.h"
#include "host/jx_debugbridge.h"
#include "host/jx_inspectoragent.h"
#include "host/jx_platformglobal.h"
#include "host/jx_startuplink.h"
#include "host/jx_templateregistry.h"
#include "port/jx_port_systemwait.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_touchapihandler.h"

namespace {

void (*g_startDeviceManagers)() = nullptr;

bool IsNone(const Jx_XString& s) { return jx_wcsicmp(s.GetData(), u"none") == 0; }

// Failure of a pass that shows its text: on the held splash, or without
// one when the splash message is "none".
void ShowPassFailure(Jx_PlatformGlobal& p) {
  if (!p.GetBootstrap()) return;
  if (IsNone(p.m_strSplashMessage))
    p.GetBootstrap()->DestroySplashWnd();
  else
    p.GetBootstrap()->HoldSplashWnd();
}

// The plug-ins or a pass could not even be submitted: everything bound so
// far goes and the code is kept. No text is chosen here.
int AbortStartup(Jx_PlatformGlobal& p, int code) {
  p.GetTemplateRegistry().TearDownAll();
  p.GetModuleAgent().Destroy();
  p.m_nStartResult = code;
  return -1;
}

// Result of one pass over the module table.
enum PassResult { PASS_OK, PASS_CERT_REFUSED, PASS_INCOMPLETE, PASS_LOAD_AGAIN };

// kind 1: every entry needs a text; kind 2: a text or an arrived empty
// file; kind 3: no completeness check; kind 4: a text, and the entry is
// emptied afterwards (the forms are not kept here).
PassResult CheckModulePass(Jx_PlatformGlobal& p, int kind) {
  Jx_Bootstrap* bootstrap = p.GetBootstrap();
  if (!bootstrap) return kind == JX_BOOTSTRAP_ENVIRONMENT ? PASS_OK : PASS_INCOMPLETE;
  Jx_StringMapT<Jx_BootstrapModule>& modules = bootstrap->GetModules();
  // Every certificate of the pass is decided before any entry is used; a
  // load its certificate stopped, now allowed, is made again.
  for (int i = 0; i < modules.GetCount(); ++i) {
    Jx_BootstrapModule& m = modules.GetValueAt(i);
    if (m.m_nKind == kind && p.CheckModuleCertificate(m) == -1) return PASS_CERT_REFUSED;
  }
  if (bootstrap->LoadAllowedModulesAgain(kind)) return PASS_LOAD_AGAIN;
  int entries = 0, counted = 0;
  for (int i = 0; i < modules.GetCount(); ++i) {
    Jx_BootstrapModule& m = modules.GetValueAt(i);
    if (m.m_nKind != kind) continue;
    ++entries;
    const bool hasText = !m.m_strText.IsEmpty();
    if (kind == JX_BOOTSTRAP_APPLICATION) {
      if (hasText) ++counted;
      m.m_strUrl.Empty();
      m.m_strText.Empty();
      m.m_strFileName.Empty();
      continue;
    }
    if (hasText) p.GetTemplateRegistry().AddModuleScript(m.m_strUrl.GetData(), m.m_strText.GetData());
    if (hasText || (kind == JX_BOOTSTRAP_COMPONENT && m.m_nTextPresent)) ++counted;
  }
  if (kind == JX_BOOTSTRAP_ENVIRONMENT) return PASS_OK;
  return counted == entries ? PASS_OK : PASS_INCOMPLETE;
}

// Waits until every module of the pass has arrived and checks them. 0 to
// go on; -1 after a refused certificate (its text is shown) or an
// incomplete pass (`code`, when non-zero, becomes the start-up result and
// its failure text is shown).
int FinishModulePass(Jx_PlatformGlobal& p, int kind, int code) {
  PassResult pass;
  do {
    // The user left during the wait: the start ends without a failure to tell.
    if (!p.GetBootstrap()->WaitModules() && JxPortLeaveAsked()) return -1;
    pass = CheckModulePass(p, kind);
  } while (pass == PASS_LOAD_AGAIN);
  if (pass == PASS_OK) return 0;
  if (pass == PASS_INCOMPLETE) {
    if (code) p.m_nStartResult = code;
    ShowPassFailure(p);
  }
  return -1;
}

// The global-value file: only a bare file name in the cache folder. A name
// with a separator or ".." could reach (and later delete) any user file.
bool GlobalValuePath(const Jx_XString& name, Jx_XString& path) {
  if (name.IsEmpty() || name.Find(u'/') >= 0 || name.Find(u'\\') >= 0 || name.Find(u"..") >= 0 ||
      name.Find(u':') >= 0)
    return false;
  Jx_XString folder;
  Jx_SystemUtil::ConvertRealPath(u"%CACHE%", Jx_XString(), folder, Jx_XString());
  if (!folder.IsEmpty() && folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/");
  path = folder;
  path.Append(name);
  return true;
}

void SetProperty(v8::Local<v8::Context> context, v8::Local<v8::Object> object, const char16_t* name,
                 v8::Local<v8::Value> value) {
  if (object->Set(context, ToV8String(name), value).IsNothing()) return;
}

}  // namespace

// ---------------------------------------------------------------- windows

int Jx_PlatformGlobal::CreatePlatformWindow() {
  // Without the window side there is no window to receive the private
  // messages: report the failure rather than pretend.
  if (!m_pStartupLink) return -1;
  return m_pStartupLink->CreatePlatformWindow(this);
}

int Jx_PlatformGlobal::CreateSplashWindow() {
  if (IsNone(m_strSplashImage)) {
    m_strSplashMessage = u"none";
    return 0;
  }
  if (!m_pStartupLink) return 0;
  const Jx_XString image = m_strSplashImage.IsEmpty() ? Jx_XString(u"DEFAULT_SPLASH") : m_strSplashImage;
  m_pStartupLink->CreateSplashWindow(this, image, (m_nRunFlags & 0xF) == 1 ? 1 : 0);
  return 0;
}

void Jx_PlatformGlobal::CloseSplashWindow() {
  if (!m_pStartupLink || !m_pStartupLink->HasSplashWindow() || m_pStartupLink->IsSplashHeld()) return;
  m_pStartupLink->CloseSplashWindow();
}

Jx_XString Jx_PlatformGlobal::LoadStartupText(int id) {
  Jx_XString text;
  if (Jx_SystemUtil::LoadResourceString(JxCoreModule(), id, text) != 0) text = Jx_Bootstrap::GetStartupText(id);
  return text;
}

void Jx_PlatformGlobal::SetLoadMessage(const Jx_XString& text) {
  if (IsNone(m_strSplashMessage) || !m_pStartupLink || !m_pStartupLink->HasSplashWindow()) return;
  m_pStartupLink->SetSplashText(text);
}

void Jx_PlatformGlobal::SetLoadMessage(int id) {
  if (IsNone(m_strSplashMessage)) return;
  SetLoadMessage(LoadStartupText(id));
}

void Jx_PlatformGlobal::SetDestroySplashMsg(int id) { ShowStartupText(LoadStartupText(id), 0); }

void Jx_PlatformGlobal::ShowStartupText(const Jx_XString& text, int hold) {
  if (!m_pStartupLink) return;
  if (hold && !IsNone(m_strSplashMessage) && m_pStartupLink->HasSplashWindow()) {
    m_pStartupLink->SetSplashText(text);
    m_pStartupLink->HoldSplash();
    return;
  }
  // Without a splash to hold the text the user still sees it, and the run
  // does not go on without a window.
  m_pStartupLink->ShowMessageBox(text, u"drovana");
  if (m_pStartupLink->HasSplashWindow()) m_pStartupLink->DestroySplashWindow();
}

// ---------------------------------------------------------------- managers

bool Jx_PlatformGlobal::UsesCache() const { return m_nDesignMode == 0 && !m_strAppKey.IsEmpty(); }

void Jx_PlatformGlobal::OpenCache() {
  if (m_pStartupLink && UsesCache()) m_pStartupLink->OpenCache(this);
}

int Jx_PlatformGlobal::StartManagers() {
  if (m_pStartupLink) m_pStartupLink->StartManagers(this, UsesCache() ? 1 : 0);
  return 0;
}

// ---------------------------------------------------------------- environment

void Jx_PlatformGlobal::SetStartDeviceManagersProc(void (*proc)()) { g_startDeviceManagers = proc; }

int Jx_PlatformGlobal::PrepareExecutionEnvironment(const Jx_XString& folder) {
  if (m_nDesignMode) {
    m_nCodeCache = 0;
    m_nCodeCacheMode = 0;
  }
  // The device, connectivity and extended-API command managers
  // ("dv-dapi", "dv-cm", "dv-eapi") start before any plug-in can queue a
  // command; later platform objects share them.
  // Every module the bootstrap names is asked for at once, and the update
  // checks run while they load; the passes below still take them, and run
  // them, in their order. An engine update ends the start here.
  if (m_pBootstrap && m_pBootstrap->RequestModulesAndUpdates() == -3) return -1;
  if (GetDestroyCnt() <= 1 && g_startDeviceManagers) g_startDeviceManagers();
  SetLoadMessage(203);
  SetLoadMessage(204);
  m_ModuleAgent.SetPlatformGlobal(this);

  // Framework modules (kind 1) are submitted with the plug-ins.
  if (!LoadPluginLibraries(m_strFrameworkPath, folder)) return AbortStartup(*this, 1007);
  if (FinishModulePass(*this, JX_BOOTSTRAP_FRAMEWORK, 1007) != 0) return -1;
  if (!m_pBootstrap->LoadModules(JX_BOOTSTRAP_COMPONENT)) return AbortStartup(*this, 1008);
  if (FinishModulePass(*this, JX_BOOTSTRAP_COMPONENT, 1008) != 0) return -1;
  if (!m_pBootstrap->LoadModules(JX_BOOTSTRAP_ENVIRONMENT)) return AbortStartup(*this, 1009);
  if (FinishModulePass(*this, JX_BOOTSTRAP_ENVIRONMENT, 1009) != 0) return -1;

  v8::Isolate* isolate = m_pIsolate;
  if (!isolate || !m_pScriptContext->IsReady()) return -1;
  {
    v8::HandleScope scope(isolate);
    if (GetDestroyCnt() == 1) {
      isolate->AddMessageListener(ScriptUncaughtExceptionListener);
      isolate->SetCaptureStackTraceForUncaughtExceptions(true, 10);
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (context.IsEmpty()) return -1;
    v8::Local<v8::Object> global = context->Global();
    v8::Local<v8::Value> prototype = global->GetPrototype();
    if (prototype->IsObject() && prototype.As<v8::Object>()->InternalFieldCount() > 0)
      prototype.As<v8::Object>()->SetAlignedPointerInInternalField(0, this);
    if (!m_pTemplateRegistry->InstallTemplates(global)) return -1;
    m_pTemplateRegistry->TearDownTemplates();
    if (m_nDebugMode) {
      if (!m_pDebugBridge) m_pDebugBridge = std::make_unique<Jx_DebugBridge>();
      m_pDebugBridge->Start(this, m_nDebugPort, 1);
    }
  }

  m_pBootstrap->m_nState2 = 1;
  if (!m_pBootstrap->LoadModules(JX_BOOTSTRAP_APPLICATION)) {
    m_pTemplateRegistry->TearDownAll();
    m_ModuleAgent.Destroy();
    return -1;
  }
  // The forms set no start-up code of their own.
  if (FinishModulePass(*this, JX_BOOTSTRAP_APPLICATION, 0) != 0) return -1;

  m_pBootstrap->m_nState1 = 1;
  if (m_pStartupLink) m_pStartupLink->EndStartupLoads(this);
  SetLoadMessage(209);
  Jx_TouchApiHandler::Load();
  if (!m_nDebugMode && m_nDevToolsPort > 0) {
    JxDebugMsg(u"%s", u"chrome inspector 03 : init inspector agent & set opts ...\r\n");
    if (!m_pInspectorAgent) m_pInspectorAgent = std::make_unique<Jx_InspectorAgent>();
    m_pInspectorAgent->Init(this, m_strDevToolsHost, m_nDevToolsPort, m_nBreakOnStart, 0);
  }
  return StartScripts();
}

// ---------------------------------------------------------------- global values

int Jx_PlatformGlobal::LoadGlobalValueFile() {
  if (m_strGlobalValueFile.IsEmpty()) return 0;
  Jx_XString path;
  if (!GlobalValuePath(m_strGlobalValueFile, path)) return -1;
  Jx_XString text;
  if (!Jx_Dir::IsExist(path) || Jx_File::ReadFile(path, text) != 0 || text.GetLength() <= 0) return -1;
  if (!m_strGlobalValue.IsEmpty()) {
    m_strGlobalValue.Append(u",");
    m_strGlobalValue.Append(text);
  } else {
    m_strGlobalValue = text;
  }
  m_nGlobalValueFileState = 1;
  return 0;
}

int Jx_PlatformGlobal::DeleteGlobalValueFile() {
  Jx_XString path;
  if (m_nGlobalValueFileState == 1 && GlobalValuePath(m_strGlobalValueFile, path)) {
    Jx_File::Delete(path);
    m_nGlobalValueFileState = 2;
  }
  return 0;
}

// ---------------------------------------------------------------- application

int Jx_PlatformGlobal::LoadApplication(const Jx_XString& key, const Jx_XString& adlUrl, const Jx_XString& argument,
                                       int flags) {
  (void)key;
  (void)flags;
  m_strAdlUrl = adlUrl;
  // In debug mode the run waits here until the tool says run (not when
  // its port could not be listened on).
  if (m_nDebugMode && m_pDebugBridge) m_pDebugBridge->WaitForConnection(0);
  DeleteGlobalValueFile();
  SetLoadMessage(204);

  bool failed = true;
  v8::Isolate* isolate = m_pIsolate;
  if (isolate && m_pScriptContext->IsReady()) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> value;
    v8::Local<v8::Object> obj;
    if (!context.IsEmpty() && context->Global()->Get(context, ToV8String(u"drovana")).ToLocal(&value) &&
        value->IsObject())
      obj = value.As<v8::Object>();
    if (obj.IsEmpty()) {
      // No framework object: the framework plug-in did not install it.
      if (tryCatch.HasCaught()) TraceScriptExceptionMessage(&tryCatch);
    } else {
      if (!m_strComponentUrl.IsEmpty()) SetProperty(context, obj, u"_arg_compurl", m_strComponentUrl.ToV8String(isolate));
      if (!m_strQuickViewUrl.IsEmpty())
        SetProperty(context, obj, u"_quickview_formurl", m_strQuickViewUrl.ToV8String(isolate));
      if (m_nQuickViewMode) SetProperty(context, obj, u"_quickview_mode", v8::True(isolate));
      if (!m_strGlobalValue.IsEmpty()) SetProperty(context, obj, u"_globalvalue", m_strGlobalValue.ToV8String(isolate));
      if (m_hToolWindow) SetProperty(context, obj, u"_viewtoollog", v8::True(isolate));

      v8::Local<v8::Value> screen = v8::Undefined(isolate);
      if (m_pScreenObject && !m_pScreenObject->IsEmpty()) {
        v8::Local<v8::Object> so = m_pScreenObject->Get(isolate);
        SetProperty(context, so, u"key", m_strAppKey.ToV8String(isolate));
        SetProperty(context, so, u"vadl", adlUrl.ToV8String(isolate));
        SetProperty(context, so, u"id", m_strScreenId.ToV8String(isolate));
        screen = so;
      }

      v8::Local<v8::Value> fn;
      if (!obj->Get(context, ToV8String(u"_initEnvironment")).ToLocal(&fn) || tryCatch.HasCaught()) {
        TraceScriptExceptionMessage(&tryCatch);
        tryCatch.Reset();
      } else if (fn->IsFunction()) {
        Jx_ScriptUtil::CallFunction(fn, obj, 1, &screen);
      }

      if (!obj->Get(context, ToV8String(u"_loadADL")).ToLocal(&fn) || tryCatch.HasCaught()) {
        TraceScriptExceptionMessage(&tryCatch);
      } else {
        tryCatch.Reset();
        v8::Local<v8::Value> arg;
        if (!argument.IsEmpty()) arg = argument.ToV8String(isolate);
        // A missing "_loadADL" fails the start like one that throws; so
        // does a non-zero numeric (or true) answer.
        v8::Local<v8::Value> answer;
        const int rc = fn->IsFunction()
                           ? Jx_ScriptUtil::CallFunction(fn, obj, argument.IsEmpty() ? 0 : 1, &arg, &answer)
                           : JX_SCRIPT_EARGS;
        if (tryCatch.HasCaught()) TraceScriptExceptionMessage(&tryCatch);
        const bool nonZero = !answer.IsEmpty() && (answer->IsNumber() || answer->IsBoolean()) &&
                             answer->Int32Value(context).FromMaybe(0) != 0;
        failed = rc != JX_SCRIPT_OK || tryCatch.HasCaught() || nonZero;
      }
    }
  }

  if (failed) {
    if (m_pStartupLink && m_pStartupLink->HasSplashWindow() && !m_pStartupLink->IsSplashHeld()) {
      SetLoadMessage(210);
      m_pStartupLink->HoldSplash();
    }
    return -1;
  }
  if (!m_nDebugMode && m_nDevToolsPort > 0) {
    JxDebugMsg(u"%s", m_nEnableInspector == 1 ? u"chrome inspector 05 : listen...\r\n"
                                              : u"chrome inspector 05 : PROP enableinspector wasn't set.\r\n");
    if (m_nEnableInspector == 1 && m_pInspectorAgent) {
      m_pInspectorAgent->SetListening(1);
      m_pInspectorAgent->SetTarget(m_strAppKey, adlUrl);
      m_pInspectorAgent->StartServer();
    }
  }
  return 0;
}
