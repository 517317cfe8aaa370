// The launcher: turns its command line (or its argument file) into the
// start-up settings, refuses a second copy when asked to, drives the
// platform object through its start-up and runs the UI thread's message
// loop until WM_QUIT.
//
// Threads: the UI thread only (the single-copy listener posts to it).
#ifndef JX_LAUNCHERAPP_H
#define JX_LAUNCHERAPP_H

#include <cstdint>
#include <set>

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_singlecopy.h"
#include "port/jx_port_window.h"

class Jx_ParsedCmd;
class Jx_PlatformGlobal;
class Jx_ProfileXml;
class Jx_StartupWindows;

// The texts of the launcher's string table.
inline constexpr const char16_t* kJxLauncherInstallText = u"Install Drovana UWP App";        // 300
inline constexpr const char16_t* kJxLauncherBootstrapText = u"Load the application (bootstrapping)";  // 301

// The exit code of a run that did not reach its application: a bad command
// line, a second copy, no display, or a failed start, whether it ended at
// once or its splash window showed the failure until it was clicked away.
inline constexpr int kJxExitStartFailed = -2;
// The start-up result of a bootstrap whose engine update ended the run
// (its quit code, 0, is the exit code).
inline constexpr int kJxStartResultEngineUpdate = -3;

// How long the application is quiet before the memory it freed goes back.
inline constexpr uint32_t kGiveBackAfterMs = 5000;

// Makes every heap of the process give its freed top back to the system as
// soon as it passes 128 KB, whatever blocks were freed before. Called first
// thing, before any thread starts.
void JxKeepHeapTopsSmall();

class Jx_LauncherApp {
 public:
  Jx_LauncherApp();
  virtual ~Jx_LauncherApp();
  Jx_LauncherApp(const Jx_LauncherApp&) = delete;
  Jx_LauncherApp& operator=(const Jx_LauncherApp&) = delete;

  // Nonzero to run the message loop, 0 to end (exit code kJxExitStartFailed).
  int InitInstance(int showCommand, const Jx_XString& commandLine);
  // 1 when the bootstrap file was fetched and parsed, else 0.
  int InitBootstrap(Jx_ParsedCmd& cmd);
  // The key's value in the argument file beside the program; empty when
  // the file or the key is missing.
  Jx_XString ReadArgument(const Jx_XString& key);
  // 1 when another copy of the application runs (and was told to come to
  // the front), else 0.
  int CheckDuplicateExecution(const Jx_XString& key, const Jx_XString& bootstrap, Jx_ParsedCmd& cmd,
                              Jx_ProfileXml& profile);

  // The message loop: the exit code of WM_QUIT.
  int Run();
  // The program's exit code once the loop ended with `loopCode`: that code,
  // or kJxExitStartFailed when the start failed and the splash window
  // showed the failure until it was clicked away.
  int ExitCode(int loopCode) const;
  // Nonzero to ask for another idle call, 0 to end the idle phase.
  virtual int OnIdle(int count);
  // Once the application has been quiet (no input or other message of its
  // own, timers and paints aside) for `ms`, GiveBackMemory runs, once per
  // quiet spell; 0 (the default until InitInstance sets it): never.
  void SetGiveBackAfter(uint32_t ms) { m_nGiveBackAfterMs = ms; }
  // The script engine collects and returns its free pages, and the heaps
  // return what they freed to the system.
  virtual void GiveBackMemory();

  // ---- the pieces of the start-up, on their own for the tests
  // The command line the argument file `iniPath` stands for; empty when it
  // lacks the application key or the bootstrap address.
  static Jx_XString BuildArgumentCommandLine(const Jx_XString& iniPath);
  // Removes every "./", then every "..\" from the key. 0, or -1 when what
  // is left could still leave its folder ("..", a separator): the key
  // names folders of the user's settings.
  static int CleanApplicationKey(Jx_XString& key);
  // The usage text of the message box shown for a bad command line.
  static Jx_XString UsageText();

  Jx_PlatformGlobal* GetPlatformGlobal() const;
  // Takes a reference (tests give the launcher a platform object of their
  // own).
  void SetPlatformGlobal(Jx_PlatformGlobal* pg);
  uint32_t GetDuplicateExecutionMsg() const { return m_nDuplicateExecutionMsg; }

  // Completed idle phases since the last reset (a process-wide counter).
  static int32_t s_nIdlePeriod;

 private:
  // A failed start-up ends the process unless a splash window stays on
  // screen to show the failure (the run is then marked as failed).
  int EndOrKeepSplash(const Jx_ParsedCmd& cmd);
  // The frame windows come to the front for a later copy's request.
  void RaiseFrameWindows();
  // The session asked the run to end: the frame windows not closed so
  // before close as a close that cannot be refused closes them. True when
  // one did.
  bool CloseFramesForEnd();
  // The pre-translation of a message for a window the framework did not
  // make (a hosted component's): true when it was consumed.
  static bool PreTranslateForeign(const Jx_PortMsg& msg);

  // Arms the quiet timer at the end of an idle phase unless the memory
  // went back since the last activity; true for the quiet timer's tick
  // (which gives it back when the spell was long enough).
  void ArmGiveBack();
  bool OnGiveBackTick(const Jx_PortMsg& msg);

  uint32_t m_nDuplicateExecutionMsg = 0;
  bool m_bStartFailed = false;
  uint32_t m_nGiveBackAfterMs = 0;
  uint64_t m_nGiveBackTimer = 0;
  bool m_bGaveBack = false;
  uint32_t m_nLastActive = 0;
  Jx_ObjectPtrT<Jx_PlatformGlobal> m_pPlatformGlobal;
  // The window side of start-up (platform window, splash, queues): the
  // platform object only holds it; it goes just before the platform object.
  Jx_StartupWindows* m_pStartupWindows = nullptr;
  Jx_PortSingleCopy m_SingleCopy;
  std::set<uint64_t> m_EndClosed;  // the window handles CloseFramesForEnd closed
};

#endif  // JX_LAUNCHERAPP_H
