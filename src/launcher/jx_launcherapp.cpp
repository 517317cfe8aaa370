#include "launcher/jx_launcherapp.h"

#include <cstdio>
#include <cstdlib>

#include "basic/jx_dir.h"
#include "devices/jx_deviceapicommand.h"
#include "devices/jx_deviceapimanager.h"
#include "devices/jx_deviceserviceobject.h"
#include "host/jx_bootstrap.h"
#include "host/jx_configxml.h"
#include "host/jx_logmanager.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "host/jx_profilexml.h"
#include "host/jx_startuplink.h"
#include "net/jx_cachemanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_platformloads.h"
#include "net/jx_websocketclient.h"
#include "plugins/jx_pluginhosting.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_systemwait.h"
#include "port/jx_port_window.h"
#include "scenegraph/jx_prerendermanager.h"
#include "sysutil/jx_systemutil_deviceapi.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"
#include "text/jx_fontmanager.h"
#include "text/jx_skiafontface.h"
#include "text/jx_sktextutil.h"
#include "text/jx_vgfontface.h"
#include "window/jx_startupwindows.h"

namespace {

// The configuration asked for a trace log ("new" or "append"): once the
// platform window exists, the platform object takes the configured mode
// and days as its own and starts the application's trace file, whose end
// line shutdown writes.
void MakeTraceLog(Jx_PlatformGlobal* pg, Jx_ConfigXml* config) {
  Jx_StartupLink* link = pg->GetStartupLink();
  if (!config || !link || !link->GetPlatformWindowHandle()) return;
  pg->m_strTraceMode = config->GetTraceMode();
  pg->m_nTraceDuration = config->GetLogTraceDuration();
  pg->m_nTraceWindowHandle = link->GetPlatformWindowHandle();
  Jx_XString path;
  Jx_SystemUtil::MakeTraceLogFile(path, pg, pg->m_strTraceMode, pg->m_nTraceDuration);
}

// The command text has no escape for a quotation mark inside a quoted
// value, and the argument file's values may hold one (a home folder's name
// does): they travel as a noncharacter, which no text holds, and are put
// back once the text is parsed.
const char16_t kQuoteStandIn[] = {0xFDD0, 0};

// The argument file's part for one option: " -x " (no blank before the
// first) and the value in quotation marks.
void AppendOption(Jx_XString& line, const char16_t* option, const Jx_XString& value) {
  if (!line.IsEmpty()) line.Append(u" ");
  line.Append(option);
  line.Append(u" \"");
  Jx_XString carried = value;
  carried.Replace(u"\"", kQuoteStandIn);
  line.Append(carried);
  line.Append(u"\"");
}

void RestoreArgumentQuotes(Jx_ParsedCmd& cmd) {
  for (Jx_XString* text : {&cmd.m_strAppKey, &cmd.m_strBootstrapUrl, &cmd.m_strSplashImage, &cmd.m_strSplashMessage,
                           &cmd.m_strAutoUpdate})
    text->Replace(kQuoteStandIn, u"\"");
}

Jx_XString ReadIni(const Jx_XString& iniPath, const char16_t* key) {
  Jx_XString value;
  JxPortReadProfileString(iniPath, u"ARGUMENTS", key, u"", value);
  return value;
}

// The threads the launcher started, stopped for the last platform object
// before the loads, the cache and the windows they call into go. The UI
// loop has ended: loaders that are sending to it are released with a
// failure before their queue is joined, or the join would wait for them for
// ever.
void StopProcessWorkers() {
  Jx_PreRenderManager::GetManager()->Stop();
  JxPortRefuseSends(true);
  Jx_DeviceManagers::StopAll();
  // What script still holds (a database, a file, a socket) is closed now,
  // whatever refers to it: the engine runs no finalizer at its end.
  Jx_DeviceServiceObject::CloseAllForEnd();
  GetCommJobManager()->Stop(1000);
  GetLoadJobManager()->Stop(-1);
  GetPushJobManager()->Stop(1000);
  Jx_WebSocketClient::StopAllReaders();
  JxPortRefuseSends(false);
}

// What is left once the workers (the device command threads among them)
// ended and the cache database closed.
void StopProcessManagers() { Jx_CacheManager::ShutdownEngine(); }

// GTK's display set-up probes OpenGL to choose its visuals: it loads the
// system's GL driver (for software rendering a whole code generator with
// it), which costs the start more time and memory than anything else the
// display set-up does. The runtime draws its windows with Cairo and uses
// no GL of its own, so the launcher turns the probe off for its own
// display set-up, unless the user chose a GDK_GL setting. The variable goes
// again once the display is open: programs the runtime starts keep their
// GL. It is set while no other thread runs, and being the last entry of
// the environment its removal moves no other entry under a reader.
bool g_glProbeOff = false;

void TurnGlProbeOff() {
  if (getenv("GDK_GL") == nullptr) g_glProbeOff = setenv("GDK_GL", "disable", 0) == 0;
}

void RestoreGlProbe() {
  if (g_glProbeOff) unsetenv("GDK_GL");
  g_glProbeOff = false;
}

// The display named by the environment could not be opened: said on the
// standard error, where a user who started the program from a terminal, or
// the session's journal, shows it.
void ReportNoDisplay() {
  const char* name = getenv("DISPLAY");
  std::fprintf(stderr, "drovana: cannot open display '%s'%s\n", name ? name : "",
               name && *name ? "" : " (DISPLAY is not set)");
}

Jx_XString ResourceText(int id, const char16_t* fallback) {
  Jx_XString text;
  if (Jx_SystemUtil::LoadResourceString(nullptr, id, text) != 0 || text.IsEmpty()) text = fallback;
  return text;
}

}  // namespace

int32_t Jx_LauncherApp::s_nIdlePeriod = 0;

Jx_LauncherApp::Jx_LauncherApp() = default;

Jx_LauncherApp::~Jx_LauncherApp() {
  // No later copy is answered once the run ends: it waits for the lock
  // and starts when this process is gone.
  m_SingleCopy.StopListening();
  // Cleared first, then released: the destructor of the last reference
  // finds no launcher pointing at it.
  Jx_PlatformGlobal* pg = m_pPlatformGlobal.Get();
  Jx_Object::AddRef(pg);
  m_pPlatformGlobal = nullptr;
  // The window side reads the platform object as it goes: it unbinds the
  // loads and closes the splash and the platform window first.
  delete m_pStartupWindows;
  m_pStartupWindows = nullptr;
  Jx_Object::Release(pg);
  // The pre-render thread draws text with the font and run managers until
  // the platform object's shutdown stops it: they go after it has ended.
  Jx_PreRenderManager::GetManager()->Stop();
  Jx_VGFontFace::FreeFontManager();
  Jx_SkTextUtil::FreeRunManager();
  Jx_SystemUtil::CloseDeviceAPI();
  Jx_LogManager::DestroyManager();
  Jx_ProfileXml::WaitForBackgroundSaves();
  m_SingleCopy.Release();
}

Jx_PlatformGlobal* Jx_LauncherApp::GetPlatformGlobal() const { return m_pPlatformGlobal.Get(); }

void Jx_LauncherApp::SetPlatformGlobal(Jx_PlatformGlobal* pg) { m_pPlatformGlobal = pg; }

Jx_XString Jx_LauncherApp::BuildArgumentCommandLine(const Jx_XString& iniPath) {
  const Jx_XString key = ReadIni(iniPath, u"applicationkey");
  const Jx_XString bootstrap = ReadIni(iniPath, u"bjson");
  const Jx_XString splashImage = ReadIni(iniPath, u"splashimage");
  const Jx_XString splashMessage = ReadIni(iniPath, u"splashmessage");
  const Jx_XString autoUpdate = ReadIni(iniPath, u"autoupdate");
  Jx_XString line;
  if (key.IsEmpty() || bootstrap.IsEmpty()) return line;
  AppendOption(line, u"-k", key);
  AppendOption(line, u"-s", bootstrap);
  AppendOption(line, u"-sp", splashImage.IsEmpty() ? Jx_XString(u"DEFAULT_SPLASH") : splashImage);
  AppendOption(line, u"-sm", Jx_XString(splashMessage.CompareNoCase(u"none") == 0 ? u"none" : u"default"));
  if (!autoUpdate.IsEmpty()) AppendOption(line, u"-au", autoUpdate);
  const Jx_XString onlyOne = ReadIni(iniPath, u"onlyone");
  if (!onlyOne.IsEmpty()) AppendOption(line, u"-oo", onlyOne);
  return line;
}

Jx_XString Jx_LauncherApp::ReadArgument(const Jx_XString& key) {
  Jx_XString exe;
  if (JxPortGetExecutablePath(exe) != 0) return Jx_XString();
  const Jx_XString ini = JxPortLauncherIniPath(exe);
  if (!Jx_Dir::IsExist(ini)) return Jx_XString();
  Jx_XString value;
  JxPortReadProfileString(ini, u"ARGUMENTS", key.GetData(), u"", value);
  return value;
}

int Jx_LauncherApp::CleanApplicationKey(Jx_XString& key) {
  key.Replace(u"./", u"");
  key.Replace(u"..\\", u"");
  if (key.Find(u"..") >= 0 || key.Find(u'/') >= 0 || key.Find(u'\\') >= 0) return -1;
  return 0;
}

Jx_XString Jx_LauncherApp::UsageText() {
  return Jx_XString(
      u"Input error. Please Check input arguments.\n \n drovana.exe -K \"Key\" -S \"Bootstrap\" \n");
}

int Jx_LauncherApp::EndOrKeepSplash(const Jx_ParsedCmd& cmd) {
  // The user left while the start waited (the session's end, a close box):
  // the loop ends the run as it would without the wait.
  if (JxPortLeaveAsked()) return 1;
  if (cmd.m_nCloseOnError == 1 || cmd.m_strSplashImage.CompareNoCase(u"none") == 0) return 0;
  // Without a splash window nothing would show the failure, and a hidden
  // window the user cannot close would keep the process running.
  // Without a display nobody can dismiss the splash either.
  if (JxPortWndGetBackend() == JX_PORT_WND_HEADLESS) return 0;
  Jx_PlatformGlobal* pg = m_pPlatformGlobal.Get();
  Jx_StartupLink* link = pg ? pg->GetStartupLink() : nullptr;
  if (!link || !link->HasSplashWindow()) return 0;
  // An engine update ended the start on purpose: its quit code stands.
  m_bStartFailed = pg->m_nStartResult != kJxStartResultEngineUpdate;
  return 1;
}

int Jx_LauncherApp::ExitCode(int loopCode) const { return m_bStartFailed ? kJxExitStartFailed : loopCode; }

int Jx_LauncherApp::InitInstance(int, const Jx_XString& commandLineIn) {
  TurnGlProbeOff();
  Jx_ParsedCmd cmd;
  Jx_XString commandLine = commandLineIn;
  const bool fromArgumentFile = commandLine.IsEmpty();
  if (fromArgumentFile) {
    Jx_XString exe;
    if (JxPortGetExecutablePath(exe) == 0) {
      const Jx_XString ini = JxPortLauncherIniPath(exe);
      if (Jx_Dir::IsExist(ini)) commandLine = BuildArgumentCommandLine(ini);
    }
  }
  cmd.ParseCommandLineWithOption(commandLine);
  if (fromArgumentFile) RestoreArgumentQuotes(cmd);
  const bool valid = cmd.IsValid() && CleanApplicationKey(cmd.m_strAppKey) == 0;
  // The application's windows are its own to the desktop, grouped apart
  // from other applications' and matched to its desktop entries: named
  // before the display opens, whose first window takes the name then.
  if (valid) JxPortSetWindowClass(JxPortWindowClassOfApplication(std::u16string(cmd.m_strAppKey.View())));
  // The display next: without one nobody would see the run, and nothing
  // of it (profile, cache, logs, fonts' caches) is written before.
  if (JxPortWndGetBackend() == JX_PORT_WND_NONE) {
    ReportNoDisplay();
    return 0;
  }
  if (!valid) {
    JxPortMessageBox(nullptr, UsageText().GetData(), u"drovana", JX_MB_OK);
    return 0;
  }
  // The first form needs fonts: their set-up runs while the rest starts.
  JxFontManagerPrepare();
  Jx_SkiaFontFace::Startup();
  const Jx_XString key = cmd.m_strAppKey;
  const Jx_XString bootstrap = cmd.m_strBootstrapUrl;

  Jx_ProfileXml profile;
  profile.Load(key, bootstrap, Jx_XString(u"drovana.xml"));
  cmd.UpdateSettingFromProfileXml(&profile);
  cmd.UpdateSettingToProfileXml(&profile);
  // The settings reach the disk while the start goes on: waiting for the
  // flush here held the toolkit's start for a disk round trip.
  profile.SaveInBackground();
  profile.Close();
  {
    Jx_ProfileXml developer;
    developer.Load(key, bootstrap, Jx_XString(u"drovana_dev.xml"));
    cmd.UpdateSettingFromProfileXml(&developer);
    developer.Close();
  }

  if (cmd.m_nOnlyOne == 1 && CheckDuplicateExecution(key, bootstrap, cmd, profile) == 1) return 0;

  if (InitBootstrap(cmd) == 0) return EndOrKeepSplash(cmd);
  // The app-bundle step installs a package of another system; it never
  // applies here.

  Jx_PlatformGlobal* pg = m_pPlatformGlobal.Get();
  if (pg->PrepareExecutionEnvironment(Jx_XString()) != 0) {
    Jx_LogManager::LogMessage(50000, "START", u"(InitPlatform) Failed to start PrepareExecutionEnvironment()");
    return EndOrKeepSplash(cmd);
  }
  pg->LoadGlobalValueFile();
  if (pg->LoadApplication(key, cmd.m_strADLUrl, Jx_XString(), 0) != 0) {
    // The splash window shows the failure; without one the run ends.
    return EndOrKeepSplash(cmd);
  }
  Jx_XString traceMode = pg->m_strTraceMode;
  if (Jx_ConfigXml::CreateConfigXml(&cmd, pg->m_nLogLevel, traceMode, pg->m_nTraceDuration) == 0) {
    Jx_LogManager::CreateManager(cmd.GetConfigXml());
    Jx_LogManager::LogMessage(20000, "START", u"(InitInstance) Start Drovana(%s)", bootstrap.GetData());
    MakeTraceLog(pg, cmd.GetConfigXml());
  }
  SetGiveBackAfter(kGiveBackAfterMs);
  return 1;
}

int Jx_LauncherApp::InitBootstrap(Jx_ParsedCmd& cmd) {
  m_pPlatformGlobal = new Jx_PlatformGlobal;
  Jx_PlatformGlobal* pg = m_pPlatformGlobal.Get();
  if (!pg) return 0;
  pg->Init(&cmd);
  // The engine starts beside the toolkit's set-up and first window.
  pg->PrestartScriptEngine();
  pg->m_strCmdBootstrapUrl = cmd.m_strBootstrapUrl;
  Jx_PreRenderManager::GetManager()->Init();
  Jx_PreRenderManager::GetManager()->Start();
  Jx_PlatformGlobal::SetStopWorkersProc(StopProcessWorkers);
  Jx_PlatformGlobal::SetStopManagersProc(StopProcessManagers);
  Jx_DeviceServices::Install();
  Jx_PluginHosting::Install();
  Jx_PlatformGlobal::SetDuplicateExecutionMsg(m_nDuplicateExecutionMsg);
  // The loads (which the platform object deletes) and the window side of
  // start-up: the platform window, the splash and the worker queues.
  Jx_PlatformLoads::InstallOn(*pg);
  m_pStartupWindows = Jx_StartupWindows::InstallOn(*pg);
  // The cache database opens (mostly waiting for the disk) beside the
  // toolkit's start instead of holding up the first script.
  pg->OpenCache();
  pg->CreatePlatformWindow();
  const int engine = pg->InitializeScriptContext(cmd.m_nCodeCache);
  // After the engine's own start-up thread has ended.
  RestoreGlProbe();
  if (engine != 0) {
    Jx_LogManager::LogMessage(50000, "START", u"(InitBootstrap) Failed to start InitializeScriptContext()");
    return 0;
  }
  pg->CreateSplashWindow();
  pg->SetLoadMessage(ResourceText(301, kJxLauncherBootstrapText));
  if (pg->StartManagers() != 0) {
    Jx_LogManager::LogMessage(50000, "START", u"(InitBootstrap) Failed to start StartManagers()");
    return 0;
  }
  if (Jx_Bootstrap* bootstrap = pg->GetBootstrap()) {
    const unsigned code = bootstrap->Download(cmd.m_strBootstrapUrl);
    cmd.m_strADLUrl = bootstrap->GetVADL();
    if (code == 1000) return 1;
  }
  Jx_LogManager::LogMessage(50000, "START", u"(InitBootstrap) Failed to start InitBootstrap()");
  return 0;
}

int Jx_LauncherApp::CheckDuplicateExecution(const Jx_XString& key, const Jx_XString& bootstrap, Jx_ParsedCmd& cmd,
                                            Jx_ProfileXml& profile) {
  Jx_XString name = key;
  name.Append(bootstrap);
  name.Replace(u"\\", u"");
  name.Replace(u"/", u"");
  m_nDuplicateExecutionMsg = JxPortRegisterWindowMessage(name.GetData());
  if (m_SingleCopy.Claim(name, JxPortGetCurrentThreadId(), m_nDuplicateExecutionMsg) != 1) return 0;
  // The running copy reads the hand-over file when it is told to come to
  // the front: the file is written first. The start-up closed the profile
  // after recording its settings; it is opened again to name the file, or
  // the name could not be recorded and the value would be lost.
  if (!cmd.m_strGlobalValue.IsEmpty()) {
    profile.Load(key, bootstrap, Jx_XString(u"drovana.xml"));
    cmd.WriteGlobalValue(profile);
    profile.Save();
    profile.Close();
  }
  m_SingleCopy.NotifyHolder(JxPortStartupId());
  return 1;
}
