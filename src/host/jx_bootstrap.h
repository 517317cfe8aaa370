// The bootstrap file: the JSON document that tells a run what to load.
//
// Download fetches it (through the platform object's bootstrap link),
// decodes it and parses it: the screen entry that fits this runtime best is
// chosen and applied to the platform object, the update description is
// read, the application definition and the framework, component,
// environment and form modules enter the module table, protocol adaptors
// are loaded and user fonts registered. LoadModules then submits the loads
// of one module kind; their completion (OnModuleLoaded) fills the table and
// signals the module event once every module of the kind has arrived.
//
// Start-up results: 1000 success, 1003 nothing downloaded, 1004 not JSON or
// its root not an object, 1005 no usable screen, 1006 no usable
// application-definition entry, 1010 a private certificate refused; -3 (from
// RequestModulesAndUpdates) an engine update ended the run.
//
// Threads: the UI thread, except OnModuleLoaded, which a load worker may
// call while the UI thread waits in WaitModules; the module table's lock
// covers both.
#ifndef JX_BOOTSTRAP_H
#define JX_BOOTSTRAP_H

#include <cstdint>
#include <functional>

#include "basic/jx_buffer.h"
#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"
#include "host/jx_bootstraplink.h"

struct json_t;
class Jx_PlatformGlobal;
class Jx_UpdateItemContext;

enum Jx_BootstrapModuleKind : int {
  JX_BOOTSTRAP_FRAMEWORK = 1,
  JX_BOOTSTRAP_COMPONENT = 2,
  JX_BOOTSTRAP_ENVIRONMENT = 3,
  JX_BOOTSTRAP_APPLICATION = 4,  // the application definition and its forms
};

// One entry of the module table.
struct Jx_BootstrapModule {
  int m_nKind = 0;
  Jx_XString m_strFileName;   // the listed address after its last '/'
  Jx_XString m_strUrl;        // where it is loaded from
  int m_nLoaded = 0;
  Jx_XString m_strText;
  Jx_Buffer m_Data;
  int m_nTextPresent = 0;
  Jx_XString m_strCertUrl;
  int m_nStatus = -1;
  int m_nCertFlag = 0;
  Jx_XString m_strCertText;
  // A certificate refused without a question: why, in words.
  Jx_XString m_strCertProblem;
  // A local address listed by a bootstrap from a server: never loaded.
  int m_nRefused = 0;
  // 1 once its load was submitted, -1 when that failed.
  int m_nSubmitted = 0;
};

class Jx_Bootstrap {
 public:
  explicit Jx_Bootstrap(Jx_PlatformGlobal* platform);
  ~Jx_Bootstrap();
  Jx_Bootstrap(const Jx_Bootstrap&) = delete;
  Jx_Bootstrap& operator=(const Jx_Bootstrap&) = delete;

  // Fetches, decodes and parses the bootstrap file; shows the failure text
  // of any code but 1000.
  unsigned Download(const Jx_XString& url);
  // 1000 or a start-up result code (see above).
  int ParseBootstrap(const Jx_XString& url, const Jx_XString& text);
  // The same for the document's UTF-8 bytes, parsed where they lie.
  int ParseBootstrapBytes(const Jx_XString& url, const char* data, size_t length);
  Jx_XString GetVADL() const { return m_strVadlUrl; }

  // Submits the loads of every module the table lists, all at once, the
  // framework's first and the application's own last; the passes then
  // wait for what is on its way (LoadModules submits nothing twice).
  void RequestModules();
  // RequestModules, then, while those loads are on their way, the engine
  // and module update checks the bootstrap asked for (a start from a
  // server, automatic updates on, an update description): -3 when an
  // engine update ends the run (its quit is posted), else 0.
  int RequestModulesAndUpdates();
  // Makes `kind` the kind the passes wait for and submits the loads of its
  // modules not yet submitted: 1 when all were submitted (or the kind has
  // none, except the framework), else 0.
  int LoadModules(int kind);
  // The entries of the kind whose load stopped at a certificate the run
  // now allows are submitted again (the pass waits for them anew): true
  // when there were any and they went out.
  bool LoadAllowedModulesAgain(int kind);
  // The completion of one module load: marks the entry and signals the
  // module event when every module of its kind has arrived. `text` null
  // when nothing arrived.
  void OnModuleLoaded(const Jx_XString& url, const Jx_XString* text, const Jx_BootstrapLoadResult& result);
  // Waits until every module of the kind submitted last has arrived, or
  // until none has arrived for longer than one load may take (its time-out
  // on every attempt, and a margin). False when the wait gave up: the
  // modules still missing count as not loaded. The windows stay alive
  // meanwhile and nothing of the application runs (jx_port_systemwait.h);
  // the wait ends at once, false, when the user leaves (JxPortLeaveAsked).
  bool WaitModules();
  // The address of the first module of the waited kind still missing.
  Jx_XString FirstAwaitedModule();

  // Shows the failure text of the start-up result code on the held splash
  // window, or without a splash.
  void HoldSplashWnd();
  void DestroySplashWnd();
  // Writes a framed block to the start-error log and the tool window.
  void PrintTraceLog(const Jx_XString& source, const Jx_XString& function, const Jx_XString& log);

  // The text of a start-up message id (the English string table).
  static Jx_XString GetStartupText(int id);

  // ---- read by the start-up sequence and the loading subsystem
  const Jx_XString& GetBaseFolder() const { return m_strBaseFolder; }
  const Jx_XString& GetVersion() const { return m_strVersion; }
  const Jx_XString& GetTargetOs() const { return m_strTargetOs; }
  const Jx_XString& GetText() const { return m_strText; }
  const Jx_XString& GetMatchedScreenId() const { return m_strMatchedScreenId; }
  Jx_StringMapT<Jx_BootstrapModule>& GetModules() { return m_Modules; }
  Jx_UpdateItemContext* GetUpdateContext() const { return m_pUpdateContext.Get(); }
  int GetHttpRetry() const { return m_nHttpRetry; }
  // The applied screen entry's name/value pairs, in member order: what the
  // screen script object is made of.
  const Jx_XStrArray& GetScreenValues() const { return m_ScreenValues; }

  int m_nState1 = 0;
  int m_nState2 = 0;

 private:
  int SearchScreenNode(json_t* runtime);
  int MakeScreenNode(json_t* runtime, const Jx_XString& id);
  int MakeVadlNode(json_t* runtime, const Jx_XString& screenId, Jx_XString* engine);
  int ParseModuleList(json_t* runtime, const char* member, int kind);
  int ParseEnvironment(json_t* runtime, Jx_XString& icon);
  int ParseProtocolAdaptors(json_t* runtime);
  int ParseUserFonts(json_t* runtime);
  void ParseResource(json_t* runtime, const Jx_XString& url);
  // The engine update, then the module update: -3 when the engine update
  // ends the run, else 0.
  int CheckEngineUpdate();
  static int ScoreScreenType(const Jx_XString& own, const Jx_XString& type);
  // Applies one screen entry's settings; `search` 1 also takes its "id".
  void ApplyScreen(json_t* screen, int search, Jx_XString& id);
  void AddModule(const Jx_XString& listed, int kind);
  // The address a listed module loads from; `refused` tells a local file
  // that a bootstrap from a server names.
  Jx_XString ModuleAddress(const Jx_XString& listed, int kind, bool& refused) const;
  json_t* ChooseScreen(json_t* runtime) const;
  static json_t* ScreenById(json_t* runtime, const Jx_XString& id);
  static json_t* ChooseVadl(json_t* runtime, const Jx_XString& screenId);
  // The modules of an application-definition entry: its definition (the
  // "launch" address, or "quickview" with a quick-view form) and, outside
  // quick view, its forms, each handed to `each` as listed. The listed
  // definition address (empty without one).
  Jx_XString VadlModules(json_t* entry, const std::function<void(const Jx_XString&)>& each) const;
  // Takes the modules of `kind` not yet submitted (marked submitted), under
  // the table's lock: 1; for a pass (`forPass`), 0 when one of them is
  // refused (its line is logged) and -1 when the submission of one failed
  // before. Outside a pass refused modules are passed over.
  int TakeUnsubmitted(int kind, Jx_XStrArray& addresses, bool forPass);
  // Submits the taken loads; a failure is marked on its entry. 0 at the
  // first failure.
  int SubmitTaken(const Jx_XStrArray& addresses);
  // The taken modules from `from` on count as not submitted again. Under
  // the table's lock.
  void Unmark(const Jx_XStrArray& addresses, int from);
  // The bootstrap's copy in the cache, from its last start, names what that
  // start loaded: those modules are asked for again while the bootstrap is
  // (their answers serve the modules once the bootstrap names them too).
  void RevalidateLastStart(const Jx_XString& url);
  // The remote modules a bootstrap's text lists, and the application
  // definition's address, without applying anything. The keep-alive
  // switch its screen gives, or -1 when the text is no usable bootstrap.
  int ListLastStart(const Jx_XString& url, const char* data, size_t length, Jx_XStrArray& addresses,
                    Jx_XString& definition);
  Jx_XString ReplaceDotSlash(const Jx_XString& address) const;
  // Ends the start for a certificate refused by the user or without a
  // question (its words logged): 1010.
  unsigned RefuseCertificate(const Jx_XString& url);
  void ShowFailureText(int hold);
  Jx_BootstrapLink& Link();

  Jx_XString m_strBaseFolder;
  Jx_XString m_strVersion;
  Jx_XString m_strTargetOs;
  Jx_XString m_strVadlUrl;
  Jx_XString m_strText;
  Jx_XString m_strMatchedScreenId;
  // Written by the parse before any module load starts, then read and
  // changed under m_ModuleLock by the loads' reports: no annotation, as the
  // parse needs no lock.
  Jx_StringMapT<Jx_BootstrapModule> m_Modules;
  Jx_ThreadMutex m_ModuleLock;
  Jx_SingleEvent m_ModuleEvent;
  int m_nWaitKind JX_GUARDED_BY(m_ModuleLock) = 0;
  int m_nArrived JX_GUARDED_BY(m_ModuleLock) = 0;  // module loads completed so far (any kind)
  bool m_bTooManyModules = false;  // the document listed more than the limit
  bool m_bUpdateDue = false;       // the update checks wait for the module requests
  Jx_ObjectPtrT<Jx_UpdateItemContext> m_pUpdateContext;
  Jx_PlatformGlobal* m_pPlatform;
  int m_nHttpRetry = 0;
  Jx_XStrArray m_ScreenValues;
  Jx_BootstrapFileLink m_FileLink;
};

// Reads the "setupversion" of the member `key` of a JSON file into `out`:
// a file that is not JSON, a root that is not an object or a member that
// is not an object empties it; a missing or non-string "setupversion"
// leaves it as it was.
void ParseSetupJSON(Jx_XString path, Jx_XString key, Jx_XString& out);

#endif  // JX_BOOTSTRAP_H
