// The one platform object of a run.
//
// The launcher makes it and holds the reference that keeps it alive; every
// other part reaches it through its own back pointer or through the current
// script context (GetPlatformGlobalFromCurrentContext). It owns the script
// engine and the global context, the plug-in templates and the module
// agent, and the start-up settings of the run.
//
// More than one platform object may live in a process: the first sets the
// script engine up and the later ones share its isolate (the live-instance
// counter tells them apart).
//
// Threads: the UI thread, except TraceMessage, RequestOpenSource and
// SetupWindowHandleForDebug (any thread). The statics are plain words
// written on the UI thread.
#ifndef JX_PLATFORMGLOBAL_H
#define JX_PLATFORMGLOBAL_H

#include <cstdint>
#include <memory>

#include "basic/jx_array.h"
#include "basic/jx_lock.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_wndmsgparam.h"
#include "css/jx_cssstore.h"
#include "host/jx_moduleagent.h"
#include "host/jx_profilexml.h"

namespace v8 {
class Context;
class CpuProfiler;
template <class T>
class FunctionCallbackInfo;
class Object;
class Isolate;
class Message;
class Platform;
class TryCatch;
class Value;
template <class T>
class Local;
template <class T>
class Global;
}  // namespace v8

class Jx_ArrayBufferAllocator;
class Jx_Bootstrap;
class Jx_ImageObject;
class Jx_InspectorAgent;
class Jx_DebugBridge;
class Jx_EventHandler;
class Jx_StartupLink;
class Jx_Window;
struct Jx_PortMsg;
class Jx_BootstrapLink;
struct Jx_BootstrapModule;
class Jx_CacheManager;
class Jx_CookieManager;
class Jx_CodeCacheLink;
class Jx_LoadLink;
class Jx_ParsedCmd;
class Jx_ScriptContext;
class Jx_TemplateRegistry;
class Jx_TrustStoreLink;
class Jx_UserFontFamily;

class Jx_PlatformGlobal : public Jx_WndMsgTarget {
 public:
  Jx_PlatformGlobal();
  ~Jx_PlatformGlobal() override;
  Jx_PlatformGlobal(const Jx_PlatformGlobal&) = delete;
  Jx_PlatformGlobal& operator=(const Jx_PlatformGlobal&) = delete;

  // ---- statics
  static int GetDestroyCnt() { return s_nDestroyCnt; }
  static int GetDesignMode();
  static void SetDesignMode(int mode) { s_nDesignMode = mode; }
  // The process-wide default alone, whatever script context is current.
  static int GetDesignModeDefault() { return s_nDesignMode; }
  static int GetPreviewMode() { return m_bPreviewMode; }
  static void SetPreviewMode(int mode) { m_bPreviewMode = mode; }
  static void SetDuplicateExecutionMsg(unsigned id) { s_nDuplicateExecutionMsg = id; }
  static unsigned GetDuplicateExecutionMsg() { return s_nDuplicateExecutionMsg; }
  // The platform object stored in internal field 0 of the prototype of the
  // current context's global object; null without a context or field.
  static Jx_PlatformGlobal* GetPlatformGlobalFromCurrentContext();

  static int m_bPreviewMode;
  static int s_nToolTheme;
  // The studio window of a host that embeds the runtime; nothing here sets it.
  static uint64_t s_hDrovanaStudio;

  // ---- shutdown
  // Takes the run down (the destructor calls it): the bootstrap and the
  // user fonts, the script engine and the modules, the process-wide
  // managers for the last platform object, the profile, and the trace
  // log's end line.
  void Destroy();
  // Leaves and destroys the script context (contexts entered after it stay
  // entered), tears the templates down, disposes the engine's isolate when
  // this was the last platform object, then unloads the modules. Always 0.
  int DestroyExecutionEnvironment();
  // Stops the process-wide managers through the installed procedure.
  // Always 0.
  int StopManagers();
  // The managers live above the host: the part that starts them installs
  // the procedure that stops them (null: none).
  static void SetStopManagersProc(void (*proc)());
  // Stops (or cancels and joins) every worker and queue of the process that
  // can call into the loads, the cache or the windows: run for the last
  // platform object before any of those go (null: none).
  static void SetStopWorkersProc(void (*proc)());
  // The device command managers live above the host too: their start
  // (PrepareExecutionEnvironment, first platform object only) goes through
  // this procedure (null: none).
  static void SetStartDeviceManagersProc(void (*proc)());

  // ---- start-up settings
  // Copies the settings of the parsed command line. Always 1.
  int Init(Jx_ParsedCmd* cmd);
  // Appends a line to the start-error log (made on first use) and traces
  // it. The result of the trace.
  int InitializeErrorLog(const char16_t* format, ...);

  // ---- script engine
  // Sets the engine up (the first platform object of the process) and
  // makes and enters the global context. 0, or -1 without an isolate or a
  // ready context.
  int InitializeScriptContext(int codeCache);
  // Starts the engine's process set-up, this object's isolate and its
  // global context on a worker thread, so they run while the toolkit opens
  // its first window; InitializeScriptContext waits for them and takes the
  // isolate and the context over. Takes the script heap limit as it is now.
  // Does nothing when another platform object already has the engine, or
  // when called a second time.
  void PrestartScriptEngine();
  // Waits for the worker PrestartScriptEngine started, if any, and returns
  // the isolate it made (nullptr when none); the caller owns it. The
  // global context made in it goes to `context` when given, else is
  // dropped.
  v8::Isolate* JoinEnginePrestart(v8::Global<v8::Context>* context = nullptr);
  // 0, or the failure code of the compile and run.
  int RunScript(const Jx_XString& url, const Jx_XString& text, v8::Local<v8::Value>& result);
  int RunScript(const Jx_XString& url);
  // Runs the module scripts of the template registry. 0 or -1.
  int StartScripts();
  static void ScriptUncaughtExceptionListener(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
  static void TraceScriptExceptionMessage(v8::TryCatch* tryCatch);
  v8::CpuProfiler* GetV8CpuProfiler(v8::Isolate* isolate);
  void OnIdle() {}
  void OnIdle2();
  // A full collection that also hands the script engine's free pages back
  // to the system; nothing before the script engine runs.
  void ReleaseFreedMemory();
  v8::Isolate* GetIsolate() const { return m_pIsolate; }
  Jx_ScriptContext& GetScriptContext() { return *m_pScriptContext; }
  v8::Global<v8::Context>& GetGlobalScriptContext();
  void GetGlobalScriptContext(v8::Global<v8::Context>& out);
  // The old-space limit of the script heap, in megabytes (4096 unless set
  // before the engine starts).
  int GetScriptHeapLimit() const { return m_nScriptHeapLimit; }
  void SetScriptHeapLimit(int megabytes) { m_nScriptHeapLimit = megabytes > 0 ? megabytes : 4096; }

  // ---- cache manager
  // The cache manager, or null until one is installed. The platform object
  // cannot make it (it lives above the host): the loading subsystem makes
  // it and installs it here with the interface the script runner uses
  // (the same object seen through its base). The platform object owns it
  // from then on and deletes it through `link` when it is destroyed or
  // replaced.
  Jx_CacheManager* GetCacheManager() const { return m_pCacheManager; }
  // The cookie store that the run's HTTP loads and script cookies share
  // (lent; the loading side that starts the managers sets it).
  Jx_CookieManager* GetCookieManager() const { return m_pCookieManager; }
  void SetCookieManager(Jx_CookieManager* cookies) { m_pCookieManager = cookies; }
  Jx_CodeCacheLink* GetCodeCacheLink() const { return m_pCodeCacheLink; }
  void SetCacheManager(Jx_CacheManager* manager, Jx_CodeCacheLink* link);
  // The always-allow answers and accepted module digests (the cache
  // manager, installed with it; not owned). Null until one is installed:
  // every trust question is then answered no and nothing is stored.
  Jx_TrustStoreLink* GetTrustStore() const { return m_pTrustStore; }
  void SetTrustStore(Jx_TrustStoreLink* store) { m_pTrustStore = store; }

  // ---- loads
  // The loads of this platform object, or null until the loading
  // subsystem installs them (owned from then on; a replaced link is
  // deleted).
  Jx_LoadLink* GetLoadLink() const { return m_pLoadLink; }
  void SetLoadLink(Jx_LoadLink* link);
  // 0 when the pending load was found and canceled, non-zero otherwise.
  int CancelLoad(uint32_t id);
  // A file transfer on the load road: requestType JX_REQTYPE_DOWNLOAD (the
  // body holds the target file's path in UTF-8; the answer is written there
  // only when the load succeeds) or JX_REQTYPE_UPLOAD_MULTIPART (the body,
  // then `extra`, lists the files as UTF-8 entries each followed by U+001D;
  // "**ds_command**" makes the next entry the form command; `fileIds` names
  // the parts by position; `textBody` holds extra form fields). Progress and
  // the end reach `callback` on this thread with `target` as `this`. The
  // load's id, or 0 when none was made (also without loads).
  intptr_t LoadFileUpDownload(const Jx_XString& url, int cacheLevel, int async, const Jx_XString& referer,
                              const Jx_Buffer& body, int requestType, v8::Local<v8::Value> target,
                              v8::Local<v8::Value> callback, const Jx_Buffer* extra, const Jx_XString* headerLines,
                              const Jx_XString* textBody, const Jx_Buffer* fileIds);

  // ---- trust and sandbox rules: 1 yes, 0 no
  // kind 0 files, 1 network: 0 when that secure level confines the
  // application to its private area; any other kind 1.
  int CanAccessNonPrivate(int kind) const;
  // Whether the address belongs to the application's own domain: the
  // bootstrap's host, its subdomains, or a sibling host under a parent
  // domain of two labels or more. A bootstrap given as a local file or
  // path allows every address.
  int CheckValidDomain(const Jx_XString& url);
  // Whether the login user always allowed the address's host (the same
  // matching against each stored domain; a stored address covers its /24).
  int IsTrustDomain(const Jx_XString& url);
  // Whether the login user always allowed the folder or a folder above it,
  // comparing canonical paths by whole components.
  int IsTrustPath(const Jx_XString& folder);
  // Whether an update may write into the folder (made canonical first; a
  // "file://" prefix is dropped): the application's own folders, the
  // personal folder, or a folder the user trusts.
  int IsUpdateTargetAllowed(const Jx_XString& folder);
  int IsTrustObject(const Jx_XString& id);
  // As IsTrustDomain, with the certificate's SHA-1 text (any case) and
  // stored addresses matched in all four parts. A certificate the user
  // allowed during this run for exactly that host and port holds too.
  int IsTrustPrivateCert(const Jx_XString& url, const Jx_XString& sha1);
  // The user allowed the certificate for the address's host and port (443
  // when it names none) for the rest of this run.
  void AllowPrivateCertForRun(const Jx_XString& url, const Jx_XString& sha1);
  // Whether `name` resolves to an address in the /24 network of `address`
  // (dotted decimal). Names resolve once per platform object.
  int MatchHostAddress(const Jx_XString& name, const Jx_XString& address);
  void ResolveHostAddresses(const Jx_XString& name, Jx_XStrArray& out);
  // The login user the answers are stored for ("__Guest__" when unknown).
  static Jx_XString GetTrustUserName();
  // The unsigned decimal text of the djb2 hash of the lower-cased text.
  static Jx_XString TrustTextHash(const Jx_XString& text);

  // ---- user confirmation: 1 when the user answered "Yes"
  // kind 0 a local file (`text` its path; an always-allow answer covers its
  // folder), 1 a domain, 2 a private certificate (`sha1` its SHA-1 text).
  // `flag` 0: texts from the error table, handlers called; else built-in
  // texts and no handlers.
  int CallUserConfirm(const Jx_XString& text, int type, int flag, const Jx_XString& sha1);
  int CallUserConfirmObject(const Jx_XString& id, int flag);
  // The platform object's own table of named script handlers: script fills
  // it with "__observeGlobalEvent"; the prompts call its
  // "onbeforeuserconfirm" and "onafteruserconfirm". Made on first use, it
  // goes with Destroy (its handlers before the engine).
  Jx_EventHandler* GetEventHandler();
  // Calls a script handler as the prompts do: with no arguments and, as
  // `this`, the object that "drovana.getApplication()" returns; nothing is
  // called without one. The handler's result read as a boolean.
  bool CallScriptConfirmHandler(v8::Local<v8::Value> handler);
  // Calls the table's handler of the name, when it is a function; its
  // result does not change the prompt.
  void CallUserConfirmHandler(const Jx_XString& name);

  // The stamp of a local script: the file's last-write time as local time
  // "%04d%02d%02d%02d%02d%02d%03d" for a "file://" address (any case) or a
  // plain path; empty for other addresses and for files that cannot be read.
  static Jx_XString GetScriptFileStamp(const Jx_XString& url);
  // After a successful compile with the code cache: queues on `link` what
  // the update type asks for. `given` is the cache handed to the engine,
  // `bytes` what it holds afterwards (new code when the engine refused or
  // had none). The start-up list (`startList` 1) clears an entry left
  // without code at once and leaves the writer's start to its caller.
  static void QueueCodeCache(Jx_CodeCacheLink* link, int updateType, const Jx_XString& key, const Jx_XString& stamp,
                             const Jx_Buffer& given, const Jx_Buffer& bytes, int startList);

  // ---- plug-in binding
  // Binds "BFrameworkLib", then "drovanaWinRTLib", from `folder`, then
  // submits the bootstrap's framework modules. Nonzero when both were bound
  // and the modules were submitted.
  int LoadPluginLibraries(const Jx_XString& frameworkFolder, const Jx_XString& folder);
  Jx_TemplateRegistry& GetTemplateRegistry() { return *m_pTemplateRegistry; }
  Jx_ModuleAgent& GetModuleAgent() { return m_ModuleAgent; }

  // ---- extension modules and protocol adaptors
  // Loads the library at `path` (aliases resolved; ".dll" added to a file
  // name without a dot, found as lib<name>.so or <name>.so in its folder)
  // as an extension, after the native-module check, and makes the script
  // object its template installer builds, in the current context. 1 with
  // `out` set, else 0. A library whose initialisation fails is unloaded.
  int AddExtensionModule(v8::Isolate* isolate, v8::Local<v8::Object>& out, const Jx_XString& path);
  void RemoveExtensionModule(const Jx_XString& path);
  void ClearExtensionModules();
  // Loads the adaptor library of `protocol` from the folder, after the
  // native-module check. 0, or -1.
  int LoadProtocolAdaptor(const Jx_XString& moduleName, const Jx_XString& targetPath, const Jx_XString& protocol);
  // Whether the library may be loaded: its SHA-256 digest accepted before,
  // a signature by a trusted signer, or the user's "Yes" (`caption` names
  // it). An accepted digest is remembered. 1 or 0.
  int CheckNativeModule(const Jx_XString& file, const Jx_XString& caption);
  // The accepted-module digests (through the trust store). 1 present, else 0.
  int FindLoadModuleHash(Jx_XString hash);
  int AddLoadModuleHash(Jx_XString hash);

  // ---- bootstrap and updates
  Jx_Bootstrap* GetBootstrap() const { return m_pBootstrap; }
  // What the bootstrap loads and shows through (not owned); null: the
  // host's own file loads, no splash and no engine update.
  Jx_BootstrapLink* GetBootstrapLink() const { return m_pBootstrapLink; }
  void SetBootstrapLink(Jx_BootstrapLink* link) { m_pBootstrapLink = link; }
  // The id of the screen entry the bootstrap chose; 1 when non-empty.
  int GetMatchedScreenID(Jx_XString& out) const;
  // The applied screen entry as name/value pairs; a script object is made
  // of them when an engine is running.
  void ReplaceScreenObject(const Jx_XStrArray& pairs);
  void DestroyScreenObject();
  const Jx_XStrArray& GetScreenValues() const { return m_ScreenValues; }
  // The screen script object, or null before a screen was applied or
  // without an engine.
  v8::Global<v8::Object>* GetScreenObject() const { return m_pScreenObject; }
  // Whether a module whose server certificate was not trusted may run: 0
  // when its certificate is trusted or the user allows it, else -1 (the
  // failure text is shown).
  int CheckModuleCertificate(Jx_BootstrapModule& entry);
  // The start-error log and the trace say why the certificate of `url` was
  // refused (m_strCertProblem, in words).
  void LogCertificateProblem(const Jx_XString& url);
  // The local copy of the project: its folder below the application data,
  // and the local "file://" address of a module below the bootstrap's
  // folder (empty for other addresses, or one that climbs out).
  int MakeCloneLocalProjectPath();
  Jx_XString TransCloseLocalPath(const Jx_XString& url) const;
  // Whether the developer profile leaves the engine update on.
  int IsEngineUpdateAllowed() const;
  // The installed runtime's folder, from its uninstall entry; the component
  // path when either text is absent or the entry cannot be read.
  void SetSetupEnginePath(const Jx_XString& engineVersion, const Jx_XString& toolKey);
  // 0 when an engine update was started (the run is to end), else -1.
  int UpdateEngine(const Jx_XString& version, const Jx_XString& url, const Jx_XString& setupKey);
  // Puts one downloaded resource in place, asking what to do when running
  // programs hold the target. 0 when it is in place, -1 when not.
  int CompletedUpdateResource(const Jx_XString& url, const Jx_XString& type, const Jx_XString& targetPath);
  // Files to delete at the next start (in place of a replace at reboot),
  // and the deletion itself, which the bootstrap download runs first.
  static int MarkDeleteAtNextStart(const Jx_XString& path);
  static void RunPendingDeletes();
  // The paths a pending-delete list names, one a line (blank lines are
  // skipped), without deleting anything. 0, or -1 when the list cannot be read.
  static int ReadPendingDeletes(const Jx_XString& list, Jx_XStrArray& paths);

  // ---- tool window
  // A trace text as the caller means it (no "%" doubled beforehand): the
  // debugger output (level 4) and the studio window get it as it is, the
  // tool window's records with every "%" doubled, the form the caller's
  // text is left in.
  int TraceMessage(Jx_XString& text, int level, int outputMode);
  int RequestOpenSource(const Jx_XString& text);
  int SetupWindowHandleForDebug(uint64_t window);

  // ---- accessors
  int GetPluginFlag() const { return m_nRunFlags; }
  // 1 when the application's update description lists the device bridge's
  // app bundle (set by the module update; read by the launcher and the
  // device bridge), else 0.
  int GetAppBundle() const { return m_nAppBundle; }
  void SetAppBundle(int flag) { m_nAppBundle = flag ? 1 : 0; }
  int ExistWebBrowserControl() const { return m_nWebBrowserCount != 0 ? 1 : 0; }
  Jx_XString GetSetupEnginePath() const { return m_strSetupEnginePath; }
  Jx_XString GetCloneLocalProjectPath() const { return m_strLocalProjectPath; }
  void SetRtlDirection(int rtl) { m_nRtlDirection = rtl; }
  void SetHttpRetry(int n) { m_nHttpRetry = n < 0 ? 0 : n; }
  void SetHttpTimeout(int n) { m_nHttpTimeout = n < 0 ? 0 : n; }
  void SetUseHttpKeepAlive(int b) { m_nKeepAlive = b ? 1 : 0; }
  int SetLogLevel(int level);
  int SetTraceDuration(int days);
  void SetTraceMode(Jx_XString& mode) { m_strTraceMode = mode; }

  int GetPrivateProfile(const Jx_XString& name, Jx_XString& value, int common);
  int SetPrivateProfile(const Jx_XString& name, Jx_XString& value, int common);
  int RemovePrivateProfile(const Jx_XString& name, int common);

  // Adds a local face to the user-font table (bootstrap font settings).
  void AddUserFont(const Jx_XString& family, const Jx_XString& style, const Jx_XString& weight,
                   const Jx_XString& localFamily);
  int GetUserFontCount() const { return m_UserFonts.GetSize(); }
  Jx_UserFontFamily* GetUserFontAt(int i) const { return m_UserFonts[i]; }
  // The weight bit of a weight text ("100" 2 ... "900" 512, "bold" 128,
  // anything else 16).
  static int GetUserFontWeightBit(const Jx_XString& weight);

  // The face that serves `family` from the user-font table: `italic` 0 or
  // JX_USERFONT_ITALIC, `weight` a weight bit (0 normal, 1 bold). The null
  // string when the table has nothing for the family.
  Jx_XString GetUserFontFaceName(const Jx_XString& family, int italic, int weight) const;

  // ---- style sheets: the store's own rules and results apply
  // A type above 9 parses the bytes as CSS text and consumes them.
  int AddCss(const Jx_XString& url, Jx_Buffer& data, int type) { return m_CSSStore.AddCss(url, data, type); }
  int AddCss(const Jx_XString& url, const Jx_XString& text, int type) { return m_CSSStore.AddCss(url, text, type); }
  int AddCssList(Jx_CSSList& list, int start, int count, int type) {
    return m_CSSStore.AddCssList(list, start, count, type);
  }
  int ClearCss() { return m_CSSStore.ClearCss(); }
  int FindCssList(Jx_CSSSearchList& list, Jx_CSSNodeInfo& node) { return m_CSSStore.FindCssList(list, node); }
  Jx_CSSData* GetInlineCssData(int index) const { return m_CSSStore.GetInlineCssData(index); }
  Jx_XString GetCSSFontName(int& poolIndex, short& sheetRef, int mode) {
    return m_CSSStore.GetCSSFontName(poolIndex, sheetRef, mode);
  }
  Jx_XString GetCSSImageUrl(int& poolIndex, short& sheetRef, int mode) {
    return m_CSSStore.GetCSSImageUrl(poolIndex, sheetRef, mode);
  }
  int SetCSSFontName(int& poolIndex, short& sheetRef, Jx_XString& text, int mode) {
    return m_CSSStore.SetCSSFontName(poolIndex, sheetRef, text, mode);
  }
  int SetCSSImageUrl(int& poolIndex, short& sheetRef, Jx_XString& text, int mode) {
    return m_CSSStore.SetCSSImageUrl(poolIndex, sheetRef, text, mode);
  }
  Jx_CSSStore& GetCSSStore() { return m_CSSStore; }

  // The local time as `clockFormat` (strftime) gives it, then ":" and the
  // milliseconds as three digits.
  static Jx_XString LocalTimeText(const char* clockFormat);

  // ---- members, in the order of the platform object
  Jx_ModuleAgent m_ModuleAgent;
  Jx_ScriptContext* m_pScriptContext;
  Jx_TemplateRegistry* m_pTemplateRegistry;
  Jx_ProfileXml m_Profile;
  Jx_XString m_strAppKey;
  Jx_XString m_strBootstrapUrl;
  Jx_XString m_strCmdBootstrapUrl;
  Jx_XString m_strComponentPath;
  Jx_XString m_strCachePath;
  Jx_XString m_strComponentUrl;
  Jx_XString m_strEnvironmentPath;
  Jx_XString m_strQuickViewUrl;
  Jx_XString m_strFrameworkPath;
  Jx_XString m_strGlobalValueFile;
  Jx_XString m_strGlobalValue;
  int m_nGlobalValueFileState = 0;
  int m_nCommThreadCount = 5;
  int m_nCommWaitTime = -1;
  int m_nConnectTimeout = 60;
  int64_t m_hToolWindow = 0;
  int m_nMobileMode = 0;
  int m_nQuickViewMode = 0;
  int m_nDesignMode = 0;
  int m_nDebugMode = 0;
  int m_nSingleInstance = 0;
  int m_nAppBundle = 0;
  int m_nRunFlags = 1;
  int m_nDebugPort = -1;
  Jx_XString m_strScreenId;
  Jx_XString m_strSO;
  Jx_XString m_strSplashImage;
  Jx_XString m_strSplashMessage;
  Jx_XString m_strAutoUpdate;
  Jx_ArrayT<int32_t> m_WindowRect;
  int m_nDevSwitch1[5] = {};
  int m_nLogLevel = 4;
  Jx_XString m_strTraceMode;
  int m_nTraceDuration = -1;
  // Index 3 is the engine update, which is on unless a profile turns it off.
  int m_nDevSwitch2[5] = {0, 0, 0, 1, 0};
  int m_nMouseHoverDelay = 500;
  Jx_XString m_strTraceLogFile;
  // The platform window the trace file's start line names (set with the
  // file at start-up); the end line names the same one, although the
  // window is gone by then.
  uint64_t m_nTraceWindowHandle = 0;
  int m_nScreenCaptureDisabled = 0;
  int m_nClipboardDisabled = 0;
  int m_nCacheDisabled = 0;
  int m_nCookieDisabled = 0;
  int m_nAccessibilityEnabled = 0;
  int m_nAccessibilityType = 1;
  Jx_ArrayBufferAllocator* m_pArrayBufferAllocator;
  v8::Platform* m_pScriptPlatform = nullptr;
  v8::Isolate* m_pIsolate = nullptr;
  struct EnginePrestart;
  EnginePrestart* m_pEnginePrestart = nullptr;  // until InitializeScriptContext or the end takes it
  v8::CpuProfiler* m_pCpuProfiler = nullptr;
  Jx_XString m_strStartErrorLog;
  int m_nFileSecureLevel = 1;
  int m_nNetworkSecureLevel = 1;
  int m_nLastLoadError = 0;
  int m_nStartErrorFlag = 0;
  int m_nWebBrowserCount = 0;
  int m_nKeepAlive = 0;
  int m_nHttpTimeout = 30;
  int m_nHttpRetry = 0;
  int m_nStartResult = 1000;
  // Limits on what a bootstrap may cost: its decoded size in bytes and the
  // number of modules it lists. A bootstrap past either is refused.
  int m_nMaxBootstrapBytes = 4 * 1024 * 1024;
  int m_nMaxBootstrapModules = 2000;
  // The selector index and the three sheet lists; made with the inline
  // sheet "inline" in place.
  Jx_CSSStore m_CSSStore;
  Jx_ArrayT<Jx_UserFontFamily*> m_UserFonts;
  Jx_XString m_strSetupEnginePath;
  Jx_XString m_strAppIconUrl;
  Jx_XString m_strLocalProjectPath;
  int m_nUpdateType = 0;
  int m_nCodeCache = 1;
  int m_nCodeCacheMode = -1;
  int m_nDnsQuery = 0;
  int m_nEnableInspector = 0;
  Jx_XString m_strDevToolsHost;
  int m_nDevToolsPort = -1;
  int m_nBreakOnStart = 0;
  // The DevTools bridge: made by PrepareExecutionEnvironment when the
  // DevTools port is set, stopped by DestroyExecutionEnvironment.
  std::unique_ptr<Jx_InspectorAgent> m_pInspectorAgent;
  // The IDE debugger bridge ("-D"): made by PrepareExecutionEnvironment,
  // stopped by DestroyExecutionEnvironment.
  std::unique_ptr<Jx_DebugBridge> m_pDebugBridge;
  // Holds the load of the application definition until the front end
  // says run (break on start); -1 when no wait was due.
  int WaitForDebugger();
  int m_nRtlDirection = 0;
  int m_nSSLState = 0;
  Jx_XString m_strCertDescription;
  // Why a certificate was refused without a question (another name, a
  // date), in words for the failure text; empty otherwise.
  Jx_XString m_strCertProblem;
  int m_nScriptHeapLimit = 4096;
  Jx_CacheManager* m_pCacheManager = nullptr;
  Jx_CookieManager* m_pCookieManager = nullptr;
  // The address of the application definition the run was started with.
  Jx_XString m_strAdlUrl;
  Jx_CodeCacheLink* m_pCodeCacheLink = nullptr;
  Jx_TrustStoreLink* m_pTrustStore = nullptr;
  // "host:port sha1" (lower case) of each certificate the user allowed in
  // this run: the loads of the run that meet it again go through. Asked
  // on the loads' workers during their handshakes.
  static Jx_XString RunCertKey(const Jx_XString& url, const Jx_XString& sha1);
  mutable Jx_Mutex m_RunCertLock;
  Jx_XStrArray m_RunAllowedCerts JX_GUARDED_BY(m_RunCertLock);
  Jx_Bootstrap* m_pBootstrap = nullptr;
  Jx_BootstrapLink* m_pBootstrapLink = nullptr;
  // The modules load from the local project copy when they exist there.
  int m_nLocalCopyMode = 0;
  // How long an update keeps trying to put a file in place after ending the
  // programs that held it (ms).
  int m_nUpdateCopyWaitMs = 3000;
  Jx_XStrArray m_ScreenValues;
  v8::Global<v8::Object>* m_pScreenObject = nullptr;
  Jx_LoadLink* m_pLoadLink = nullptr;

  // ---- start-up sequence and private messages
  // The launcher calls these in this order after Init: OpenCache,
  // CreatePlatformWindow, InitializeScriptContext, CreateSplashWindow,
  // SetLoadMessage, StartManagers, the bootstrap download,
  // PrepareExecutionEnvironment, LoadGlobalValueFile, LoadApplication.
  // The windows, queues and cache live above the host and are reached
  // through the start-up link (not owned; null: no platform window and no
  // splash).
  Jx_StartupLink* GetStartupLink() const { return m_pStartupLink; }
  void SetStartupLink(Jx_StartupLink* link) { m_pStartupLink = link; }
  // The application's main window, recorded when script creates it (not
  // owned: the window takes itself out when it is destroyed).
  void SetMainWindow(Jx_Window* window) { m_pMainWindow = window; }
  Jx_Window* GetMainWindow() const { return m_pMainWindow; }
  Jx_Window* m_pMainWindow = nullptr;
  // 0 (also when it exists), -1 when the window could not be made.
  int CreatePlatformWindow();
  // Always 0; a splash image "none" makes no splash.
  int CreateSplashWindow();
  void CloseSplashWindow();
  void SetLoadMessage(const Jx_XString& text);
  // A start-up text of the core library's string table.
  void SetLoadMessage(int id);
  // Shows the text in a message box, then ends the splash.
  void SetDestroySplashMsg(int id);
  // A start-up failure text: held on the splash (`hold` 1, unless the
  // splash message is "none"), else in a message box that ends the splash.
  // What the bootstrap link's ShowStartupText forwards to.
  void ShowStartupText(const Jx_XString& text, int hold);
  // The start-up text `id` of the core library ("" when unknown).
  static Jx_XString LoadStartupText(int id);
  // Starts opening the cache database (when the run keeps one) on a thread
  // of its own; the launcher calls it before CreatePlatformWindow, so that
  // the open overlaps the toolkit's start. StartManagers opens it otherwise.
  void OpenCache();
  // Always 0.
  int StartManagers();
  // Binds the plug-ins and runs the four module passes and the module
  // scripts. 0, or -1 (the start-up result tells why).
  int PrepareExecutionEnvironment(const Jx_XString& folder);
  // 0 (nothing to read, or read), -1 (missing, empty or a refused name).
  int LoadGlobalValueFile();
  int DeleteGlobalValueFile();
  // Calls the framework's "_initEnvironment" and "_loadADL". 0 or -1.
  int LoadApplication(const Jx_XString& key, const Jx_XString& adlUrl, const Jx_XString& argument, int flags);
  // The private messages of the platform window. Clears both parameters.
  int WindowMessageProc(unsigned id, Jx_WndMsgParam p1, Jx_WndMsgParam p2) override;
  // 1 when the message's window is a framework window (handed straight to
  // its procedure), else 0.
  int PreTranslateMessage(Jx_PortMsg* msg);
  // Asks the user before a plug-in method that opens the local path
  // `methodName` runs (on the platform window's thread, later);
  // `pluginObject` is the plug-in object's handle number, looked up again
  // once the user answered. `flag` has no effect.
  void SendPluginConfirmMessage(void* pluginObject, Jx_XString methodName, int flag,
                                const v8::FunctionCallbackInfo<v8::Value>& args);
  // A new decoded image (the caller owns it); "svg" parses an SVG document.
  Jx_ImageObject* GetImageObject(const Jx_Buffer& data);
  Jx_ImageObject* GetImageObject(const Jx_Buffer& data, Jx_XString type);
  // A data address decodes into a new image (the caller owns it); any other
  // address is looked up in the image cache (owned there), else null.
  Jx_ImageObject* GetImageObject(const Jx_XString& url, int width, int height, const Jx_XString& mode, int sized);
  // Empties the cache database and opens it again; the opening's result.
  int deleteCacheDB();
  // Calls the plug-in method a confirmed message 2049 carries with the
  // script arguments; installed by the plug-in hosting (none: the confirmed
  // call does nothing).
  typedef void (*PluginMethodCaller)(void* pluginObject, const Jx_XString& method,
                                     v8::Global<v8::Value>* arguments, int count);
  static void SetPluginMethodCaller(PluginMethodCaller caller) { s_pPluginMethodCaller = caller; }
  Jx_StartupLink* m_pStartupLink = nullptr;
  static PluginMethodCaller s_pPluginMethodCaller;

 private:
  // Whether the run keeps a cache database (not in design mode, and with
  // an application key).
  bool UsesCache() const;
  // Fills the two texts of a prompt and runs the dialog; stores nothing.
  int RunConfirmDialog(const Jx_XString& message, const Jx_XString& label, int checked, int topmost,
                       int& answerChecked);
  int MatchHostList(const Jx_XString& host, const Jx_XStrArray& stored, const Jx_XStrArray* sha1s,
                    const Jx_XString& sha1);

  // host name -> its addresses, filled once per name
  Jx_StringMapT<Jx_XStrArray> m_NameCache JX_GUARDED_BY(m_NameCacheLock);
  Jx_ThreadMutex m_NameCacheLock;
  Jx_EventHandler* m_pEventHandler = nullptr;

  // True when scripts go through the code cache: the switch is on, the
  // variant is -1 or 1, and a cache manager is installed.
  bool UsesCodeCache() const;
  // What the style engine and the system utilities reach the platform
  // object through; installed by the first construction in the process.
  static void InstallProcessLinks();
  int LoadProfileOnce();
  void DestroyUserFonts();

  static int s_nDestroyCnt;
  static int s_nDesignMode;
  static unsigned s_nDuplicateExecutionMsg;
};

#endif  // JX_PLATFORMGLOBAL_H
