// The platform object: construction, the links the style engine and the
// system utilities reach it through, start-up settings, accessors, the
// private profile, the user-font table and the start-error log.
#include "host/jx_platformglobal.h"

#include <sys/time.h>

#include <cstdarg>
#include <ctime>
#include <new>

#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_scriptcontext.h"
#include "css/jx_cssuserfont.h"
#include "host/jx_arraybufferallocator.h"
#include "host/jx_bootstrap.h"
#include "host/jx_codecachelink.h"
#include "host/jx_debugbridge.h"
#include "host/jx_inspectoragent.h"
#include "host/jx_logmanager.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_templateregistry.h"
#include "css/jx_userfont.h"
#include "render/jx_imageloader.h"
#include "sysutil/jx_platformlink.h"
#include "sysutil/jx_systemutil_path.h"

int Jx_PlatformGlobal::s_nDestroyCnt = 0;
int Jx_PlatformGlobal::s_nDesignMode = 0;
int Jx_PlatformGlobal::m_bPreviewMode = 0;
int Jx_PlatformGlobal::s_nToolTheme = 0;
uint64_t Jx_PlatformGlobal::s_hDrovanaStudio = 0;
unsigned Jx_PlatformGlobal::s_nDuplicateExecutionMsg = 0;

namespace {

// Owned parts that carry engine types are made on the pooled allocator.
template <class T, class... Args>
T* MakeOwned(Args... args) {
  // The memory comes from _JxMemAlloc, so the object must be released with FreeOwned and never
  // with delete. When the allocation fails the result is null and no constructor runs, so users of
  // these parts must reckon with null.
  void* block = _JxMemAlloc(sizeof(T));
  return block ? new (block) T(args...) : nullptr;
}

// Runs the destructor by hand before giving the block back, the counterpart of placement new. The
// pointer is taken by reference and set to null, so a second call does nothing.
template <class T>
void FreeOwned(T*& p) {
  if (!p) return;
  p->~T();
  _JxMemFree(p);
  p = nullptr;
}

}  // namespace

Jx_PlatformGlobal::Jx_PlatformGlobal()
    : m_pScriptContext(MakeOwned<Jx_ScriptContext>()),
      m_pTemplateRegistry(MakeOwned<Jx_TemplateRegistry>()),
      m_strTraceMode(u"none"),
      m_pArrayBufferAllocator(MakeOwned<Jx_ArrayBufferAllocator>()) {
  // A static local is initialised once per process, even when threads race to it, so the links are
  // installed by the first platform object and later ones skip the call.
  static const bool linked = (InstallProcessLinks(), true);
  (void)linked;
  // Made in the body and not in the initialiser list because it receives this object: by now every
  // member has been initialised.
  m_pBootstrap = MakeOwned<Jx_Bootstrap>(this);
  // Counts the platform objects alive: up here, down in the destructor.
  ++s_nDestroyCnt;
}

// The links are lambdas and functions that capture nothing and get the platform as an argument, so
// they serve every platform object and don't hang on the first one.
void Jx_PlatformGlobal::InstallProcessLinks() {
  // The value printers have only a platform object, or none for the one of
  // the current script context.
  Jx_CSSStore::SetResolver([](Jx_PlatformGlobal* host) -> Jx_CSSStore* {
    if (!host) host = GetPlatformGlobalFromCurrentContext();
    return host ? &host->m_CSSStore : nullptr;
  });

  Jx_SysUtilPlatformLink link;
  link.fromCurrentContext = &GetPlatformGlobalFromCurrentContext;
  // An empty key names no component folder of its own.
  link.getApplicationKey = [](Jx_PlatformGlobal* platform, Jx_XString& out) {
    if (!platform || platform->m_strAppKey.IsEmpty()) return false;
    out = platform->m_strAppKey;
    return true;
  };
  // The framework window installs its own entry (it lives above this
  // folder); keep it when the window came first.
  link.fromWindow = Jx_SystemUtil::GetPlatformLink().fromWindow;
  // The access rules and the user's confirmation.
  link.canAccessNonPrivate = [](Jx_PlatformGlobal* platform, int kind) {
    // This link and the two below answer 0 when there is no platform object.
    return platform ? platform->CanAccessNonPrivate(kind) : 0;
  };
  link.isTrustPath = [](Jx_PlatformGlobal* platform, const Jx_XString& folder) {
    return platform ? platform->IsTrustPath(folder) : 0;
  };
  link.callUserConfirm = [](Jx_PlatformGlobal* platform, const Jx_XString& text, int kind, int flag,
                            const Jx_XString& extra) {
    return platform ? platform->CallUserConfirm(text, kind, flag, extra) : 0;
  };
  Jx_SystemUtil::SetPlatformLink(link);
}

Jx_PlatformGlobal::~Jx_PlatformGlobal() {
  --s_nDestroyCnt;
  // Destroy comes before the four releases, so it still finds the owned parts in place. The
  // bootstrap, which was given this object, is the first of them to go.
  Destroy();
  FreeOwned(m_pBootstrap);
  FreeOwned(m_pTemplateRegistry);
  FreeOwned(m_pScriptContext);
  FreeOwned(m_pArrayBufferAllocator);
}

int Jx_PlatformGlobal::WaitForDebugger() {
  // Without an inspector agent, or in debug mode, there is nothing to wait on here and the answer
  // is -1.
  return m_pInspectorAgent && !m_nDebugMode ? m_pInspectorAgent->WaitForDebugger() : -1;
}

// The link is owned and deleted when another takes its place; the manager is only pointed to and
// is never deleted here. Passing the same link again keeps both it and the trust store.
void Jx_PlatformGlobal::SetCacheManager(Jx_CacheManager* manager, Jx_CodeCacheLink* link) {
  Jx_CodeCacheLink* old = m_pCodeCacheLink;
  if (old != link) m_pTrustStore = nullptr;  // it lived in the manager that goes
  m_pCacheManager = manager;
  m_pCodeCacheLink = link;
  if (old && old != link) delete old;
}

int Jx_PlatformGlobal::Init(Jx_ParsedCmd* cmd) {
  // Null changes nothing and still returns 1, so the result doesn't tell whether settings were
  // taken over.
  if (!cmd) return 1;
  m_strAppKey = cmd->m_strAppKey;
  // Two addresses are kept apart: this one is set by the launcher after the bootstrap download,
  // the next is the "-S" text from the command line, which the start-error log prints.
  m_strBootstrapUrl = cmd->m_strADLUrl;
  m_strCmdBootstrapUrl = cmd->m_strBootstrapUrl;
  m_strComponentPath = cmd->m_strComponentPath;
  m_strCachePath = cmd->m_strCachePath;
  m_strComponentUrl = cmd->m_strComponentUrl;
  m_strQuickViewUrl = cmd->m_strQuickViewUrl;
  m_strFrameworkPath = cmd->m_strFrameworkPath;
  m_strGlobalValueFile = cmd->m_strGlobalValueFile;
  m_strGlobalValue = cmd->m_strGlobalValue;
  m_nCommThreadCount = cmd->m_nCommThreadCount;
  m_nCommWaitTime = cmd->m_nCommWaitTime;
  // One option, "-CT", feeds both the connect and the request timeout.
  m_nConnectTimeout = cmd->m_nHttpTimeout;
  m_nHttpTimeout = cmd->m_nHttpTimeout;
  m_hToolWindow = cmd->m_nToolWindow;
  m_nMobileMode = cmd->m_nMobileMode;
  m_nQuickViewMode = cmd->m_nQuickView;
  m_nDebugMode = cmd->m_nDebugMode;
  // Not given (-1) and off (0) both become 0.
  m_nSingleInstance = cmd->m_nOnlyOne == 1 ? 1 : 0;
  if (cmd->m_nDebugMode) m_nDebugPort = cmd->m_nDebugPort;
  m_strScreenId = cmd->m_strScreenId;
  m_strSO = cmd->m_strSO;
  m_strSplashImage = cmd->m_strSplashImage;
  m_strSplashMessage = cmd->m_strSplashMessage;
  m_strAutoUpdate = cmd->m_strAutoUpdate;
  // A switch the profiles did not give (-1) stays off.
  for (int i = 0; i < 5; ++i) {
    // Relies on the order of Jx_DevSwitch: the first array takes switches 0 to 4, SSL unlock to
    // the trace log, and the second takes 5 to 9, the dump log to the local framework. Switch 10,
    // keep-alive, is copied after the loop. A value inserted in the enum would shift what the
    // slots mean.
    if (cmd->m_nDevSwitch[JX_DEV_SSLUNLOCK + i] >= 0) m_nDevSwitch1[i] = cmd->m_nDevSwitch[JX_DEV_SSLUNLOCK + i];
    if (cmd->m_nDevSwitch[JX_DEV_DUMPHTTPLOG + i] >= 0) m_nDevSwitch2[i] = cmd->m_nDevSwitch[JX_DEV_DUMPHTTPLOG + i];
  }
  if (cmd->m_nDevSwitch[JX_DEV_USEHTTPKEEPALIVE] >= 0) m_nKeepAlive = cmd->m_nDevSwitch[JX_DEV_USEHTTPKEEPALIVE];
  m_nCodeCache = cmd->m_nCodeCache;
  m_nCodeCacheMode = cmd->m_nCodeCacheMode;
  m_strDevToolsHost = cmd->m_strDevToolsHost;
  m_nDevToolsPort = cmd->m_nDevToolsPort;
  m_nBreakOnStart = cmd->m_nBreakOnStart;
  // 0 means not given and keeps the default. The cast fits because the parser caps the value at
  // 1024 megabytes, 2^30 bytes.
  if (cmd->m_nMaxBootstrapBytes > 0) m_nMaxBootstrapBytes = static_cast<int>(cmd->m_nMaxBootstrapBytes);
  if (cmd->m_nMaxBootstrapModules > 0) m_nMaxBootstrapModules = static_cast<int>(cmd->m_nMaxBootstrapModules);
  // The picture limits are set on the loader class and not on this object, so they are not kept
  // per platform.
  if (cmd->m_nMaxImageBytes > 0) Jx_ImageLoader::SetDecodeLimit(cmd->m_nMaxImageBytes);
  if (cmd->m_nImagesInFlightBytes > 0) Jx_ImageLoader::SetInFlightDecodeLimit(cmd->m_nImagesInFlightBytes);

  if (m_strBootstrapUrl.GetLength() > 7 && jx_wcsnicmp(m_strBootstrapUrl.GetData(), u"file://", 7) == 0)
    m_nRunFlags |= 0x20;
  // Left, top, width and height, in this order; a side that was not given goes in as -9999.
  m_WindowRect.Add(cmd->m_nLeft);
  m_WindowRect.Add(cmd->m_nTop);
  m_WindowRect.Add(cmd->m_nWidth);
  m_WindowRect.Add(cmd->m_nHeight);
  for (const Jx_XString* folder : {&m_strComponentPath, &m_strCachePath})
    if (!folder->IsEmpty() && !Jx_Dir::IsExist(*folder)) Jx_Dir::MakeDir(*folder, JX_DIR_PRIVATE);
  // Debug mode overrules the code cache and developer tools settings, so this block has to follow
  // the copies above. It also keeps the port message below from being printed.
  if (m_nDebugMode) {
    m_nCodeCache = 0;
    m_strDevToolsHost.Empty();
    m_nDevToolsPort = -1;
    m_nBreakOnStart = 0;
  }
  if (m_nDevToolsPort > 0) JxDebugMsg(u"%s", u"chrome inspector 01 : set port\r\n");
  return 1;
}

int Jx_PlatformGlobal::SetLogLevel(int level) {
  // The level is remembered even when there is no log manager; -1 then says that it was not passed
  // on.
  m_nLogLevel = level;
  Jx_LogManager* manager = Jx_LogManager::GetInstance();
  return manager ? manager->SetLogLevel(level) : -1;
}

int Jx_PlatformGlobal::SetTraceDuration(int days) {
  m_nTraceDuration = days;
  Jx_LogManager* manager = Jx_LogManager::GetInstance();
  return manager ? manager->SetTraceDuration(days) : -1;
}

// ---------------------------------------------------------------- profile

int Jx_PlatformGlobal::LoadProfileOnce() {
  // The key element serves as the mark of a loaded profile. A load that yields none is tried again
  // at the next use, and so is one after SaveProfileChange has closed the document. The load needs
  // the key and address that Init sets.
  if (m_Profile.HasKeyNode()) return 0;
  return m_Profile.Load(m_strAppKey, m_strBootstrapUrl, u"drovana.xml");
}

int Jx_PlatformGlobal::GetPrivateProfile(const Jx_XString& name, Jx_XString& value, int common) {
  // The result of the load isn't tested: the getter's own result is what the caller sees. A
  // nonzero common picks the shared values instead of the application's own.
  LoadProfileOnce();
  return common ? m_Profile.GetPublicProfileValue(name, value) : m_Profile.GetPrivateProfileValue(name, value);
}

namespace {

// Saves a change of the profile; when the file cannot take it (a full
// disk), the change is forgotten with the rest of the document, which the
// next use loads again, so that what script reads is what the file holds.
int SaveProfileChange(Jx_ProfileXml& profile) {
  if (profile.Save() == 0) return 0;
  profile.Close();
  return -1;
}

}  // namespace

int Jx_PlatformGlobal::SetPrivateProfile(const Jx_XString& name, Jx_XString& value, int common) {
  LoadProfileOnce();
  // A value that can't be set returns before the save, so the file isn't written.
  if ((common ? m_Profile.SetPublicProfileValue(name, value) : m_Profile.SetPrivateProfileValue(name, value)) != 0)
    return -1;
  return SaveProfileChange(m_Profile);
}

int Jx_PlatformGlobal::RemovePrivateProfile(const Jx_XString& name, int common) {
  LoadProfileOnce();
  if ((common ? m_Profile.RemovePublicProfileValue(name) : m_Profile.RemovePrivateProfileValue(name)) != 0) return -1;
  return SaveProfileChange(m_Profile);
}

// ---------------------------------------------------------------- user fonts

int Jx_PlatformGlobal::GetUserFontWeightBit(const Jx_XString& weight) {
  // A weight of n hundred has the bit 1 << n, so "700" is 1 << 7 = 128. "bold" and "normal" share
  // the bits of 700 and 400, and a text not listed, such as "350", counts as 400.
  static const struct {
    const char16_t* name;
    int bit;
  } kWeights[] = {{u"100", 2},   {u"200", 4},   {u"300", 8},   {u"400", 16},   {u"500", 32},   {u"600", 64},
                  {u"700", 128}, {u"800", 256}, {u"900", 512}, {u"bold", 128}, {u"normal", 16}};
  for (const auto& w : kWeights)
    if (jx_wcsicmp(weight.GetData(), w.name) == 0) return w.bit;
  return 16;
}

// Files a font under family, then upright or italic, then weight, making each level only when it
// isn't there. Adding one family upright in "400" and then in "bold" gives one family with one
// style that holds two sources and the weight bits 16 | 128 = 144.
void Jx_PlatformGlobal::AddUserFont(const Jx_XString& family, const Jx_XString& style, const Jx_XString& weight,
                                    const Jx_XString& localFamily) {
  const int italic = jx_wcsicmp(style.GetData(), u"italic") == 0 ? JX_USERFONT_ITALIC : 0;
  const int bit = GetUserFontWeightBit(weight);
  Jx_UserFontFamily* entry = nullptr;
  for (int i = 0; i < m_UserFonts.GetSize() && !entry; ++i)
    if (jx_wcsicmp(m_UserFonts[i]->m_strFamily.GetData(), family.GetData()) == 0) entry = m_UserFonts[i];
  if (!entry) {
    entry = new Jx_UserFontFamily(family);
    if (!entry) return;
    // The array holds plain pointers, so an entry it did not take has to be deleted here. The same
    // goes for the style and the source below; a failure there leaves the levels already added in
    // place.
    if (m_UserFonts.Add(entry) < 0) {
      delete entry;
      return;
    }
  }
  Jx_UserFontStyle* styleEntry = nullptr;
  // Only the italic bit is compared, because the weight bits of the sources are merged into the
  // same field.
  for (int i = 0; i < entry->m_Styles.GetSize() && !styleEntry; ++i)
    if ((entry->m_Styles[i]->m_nStyleBits & JX_USERFONT_ITALIC) == italic) styleEntry = entry->m_Styles[i];
  if (!styleEntry) {
    styleEntry = new Jx_UserFontStyle(italic);
    if (!styleEntry) return;
    if (entry->m_Styles.Add(styleEntry) < 0) {
      delete styleEntry;
      return;
    }
  }
  auto* source = new Jx_UserFontSource(bit, localFamily);
  if (!source) return;
  if (styleEntry->m_Sources.Add(source) < 0) {
    delete source;
    return;
  }
  // Set last, once the source is stored, so that a style doesn't announce a weight it has no
  // source for.
  styleEntry->m_nStyleBits |= bit;
}

Jx_XString Jx_PlatformGlobal::GetUserFontFaceName(const Jx_XString& family, int italic, int weight) const {
  return JxCSSGetUserFontFaceName(m_UserFonts, family, italic, weight);
}

void Jx_PlatformGlobal::DestroyUserFonts() {
  // RemoveAll would drop only the pointers, so the families are deleted first.
  for (int i = 0; i < m_UserFonts.GetSize(); ++i) delete m_UserFonts[i];
  m_UserFonts.RemoveAll();
}

// ---------------------------------------------------------------- start-error log

Jx_XString Jx_PlatformGlobal::LocalTimeText(const char* clockFormat) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  char clock[64];
  // strftime leaves the buffer's content undefined when it returns 0, so the text is made empty by
  // hand.
  if (!strftime(clock, sizeof(clock), clockFormat, &local)) clock[0] = 0;
  // The microseconds become three digits of milliseconds: "12:34:56" with 7089 microseconds gives
  // "12:34:56:007".
  return Jx_XString::Format(u"%hs:%03hu", clock, static_cast<unsigned short>(now.tv_usec / 1000));
}

int Jx_PlatformGlobal::InitializeErrorLog(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Jx_XString text = Jx_XString::Adopt(Jx_XStrHeap::FormatV(format ? format : u"", args));
  va_end(args);

  // An empty path means that no first line has been written by this object yet. The path is stored
  // only after the file has been opened, so a failed attempt is repeated at the next message.
  if (m_strStartErrorLog.IsEmpty()) {
    // The trace-log folder: the settings folder of the runtime.
    Jx_XString folder;
    Jx_SystemUtil::GetAppFolderPath(folder);
    folder.Append(u"Kwendorf/Drovana N/21/");
    if (!Jx_Dir::IsExist(folder)) Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
    Jx_XString path = Jx_XString::Format(u"%s%s_startError.log", folder.GetData(), u"drovana");
    Jx_XString first = Jx_XString::Format(u"===%s start drovana: %s", LocalTimeText("%Y/%m/%d %H:%M:%S").GetData(),
                                          m_strCmdBootstrapUrl.GetData());
    Jx_File file;
    if (file.Open(path, JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE) == JX_FILE_OK) {
      Jx_AString utf8 = Jx_AString::FromXStr(first);
      file.Write(utf8.GetData(), utf8.GetLength());
      file.Close();
      m_strStartErrorLog = path;
    }
  }
  if (!m_strStartErrorLog.IsEmpty()) {
    Jx_File file;
    if (file.Open(m_strStartErrorLog, JX_FILE_WRITE | JX_FILE_APPEND | JX_FILE_PRIVATE) == JX_FILE_OK) {
      // The line break goes before the text: the first line is written without one, and so each
      // message starts a line of its own.
      Jx_XString line = u"\r\n";
      line.Append(text);
      Jx_AString utf8 = Jx_AString::FromXStr(line);
      file.Write(utf8.GetData(), utf8.GetLength());
      file.Close();
    }
  }
  // The message is traced whether or not the log file could be written.
  return TraceMessage(text, 4, 255);
}

// ---------------------------------------------------------------- plug-ins

int Jx_PlatformGlobal::LoadPluginLibraries(const Jx_XString& frameworkFolder, const Jx_XString& folder) {
  // Both libraries must be bound before the framework modules are loaded; one refusal ends the
  // call with 0 and no module is loaded.
  for (const char16_t* name : {u"BFrameworkLib", u"drovanaWinRTLib"}) {
    if (!m_pTemplateRegistry->BindPluginLibrary(m_ModuleAgent, name, folder)) {
      Jx_LogManager::LogMessage(40000, "PlatformGlobal", u"(LoadPluginLibraries) plug-in library %s refused", name);
      return 0;
    }
  }
  // The framework folder ("-FJ") already shaped the framework modules'
  // addresses when the bootstrap was parsed.
  (void)frameworkFolder;
  // Without a bootstrap object the answer is 0, as for a failed load.
  return m_pBootstrap && m_pBootstrap->LoadModules(JX_BOOTSTRAP_FRAMEWORK) ? 1 : 0;
}
