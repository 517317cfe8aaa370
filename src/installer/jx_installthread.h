// The install thread: it prepares (ends running copies of the runtime when
// the user agrees, unpacks the payload into the setup's private temporary
// folder) and installs (puts each payload row in place, writes the argument
// file, the shortcuts, the browser emulation value and the uninstall entry)
// while the dialog shows its progress.
//
// The dialog names a step (1 prepare, 2 install) and wakes the thread; the
// thread runs each named step once and reports through its owner. The
// owner's calls come from the install thread; the step and the cancel flag
// are atomics; every value written back is handed over before the message
// that reports the install step's result.
#ifndef JX_INSTALLTHREAD_H
#define JX_INSTALLTHREAD_H

#include <atomic>
#include <map>
#include <memory>

#include "basic/jx_event.h"
#include "basic/jx_thread.h"
#include "basic/jx_xstring.h"
#include "installer/jx_installutil.h"
#include "installer/jx_payload.h"

class Jx_SetupOptions;
class Jx_ResContainer;

// What the thread writes back into the dialog.
struct Jx_InstallWriteBack {
  Jx_XString programName;
  Jx_XString launcherPath;
  Jx_XString shortcutType;
  Jx_XString iconPath;
  Jx_XString applicationKey;
  Jx_XString bootstrap;
  Jx_XString setupKey;
  Jx_XString splashImage;
  Jx_XString splashMessage;
  Jx_XString autoUpdate;
  Jx_XString errorText;
};

// Step results the thread reports (message 2025's first parameter).
enum : int {
  JX_INSTALL_STEP_PREPARE = 1,
  JX_INSTALL_STEP_INSTALL = 2,
  JX_INSTALL_DONE = 3,
  JX_INSTALL_CANCELLED = 5,
  JX_INSTALL_FAILED = -1,
};

// The dialog as the thread sees it. Every call comes from the install thread.
class Jx_InstallOwner {
 public:
  virtual ~Jx_InstallOwner() = default;
  // The step the dialog named last.
  virtual int GetStep() = 0;
  // Message 2025, posted: `step` 2 with `source` 0 after the preparation;
  // 3, 5 or -1 with `source` 1 after the install step.
  virtual void PostInstallMessage(int step, int source) = 0;
  // The per-file text "<name> ( i / n )" and the bar at `position` of `total`.
  virtual void ShowProgress(const Jx_XString& text, int total, int position) = 0;
  // The values written back; called right before the install step's report.
  virtual void SetWriteBack(const Jx_InstallWriteBack& values) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const Jx_XString& question) = 0;
  // The option record (read only; complete before the thread starts).
  virtual const Jx_SetupOptions& GetOptions() = 0;
};

// The thread's pauses between steps, replaceable for tests.
class Jx_InstallSleeper {
 public:
  virtual ~Jx_InstallSleeper() = default;
  virtual void Pause(int milliseconds) = 0;
};

// The question asked before running copies of the runtime are ended.
extern const char16_t kJxInstallEndCopiesQuestion[];

class CBQEngineInstallThread : public BQEngineInstallUtil {
 public:
  // `setupFile` carries the payload and the strings (empty: the running
  // program's own file). The sleeper, when given, outlives the thread.
  CBQEngineInstallThread(Jx_InstallOwner* owner, const Jx_XString& setupFile = Jx_XString(),
                         Jx_InstallSleeper* sleeper = nullptr);
  ~CBQEngineInstallThread();
  CBQEngineInstallThread(const CBQEngineInstallThread&) = delete;
  CBQEngineInstallThread& operator=(const CBQEngineInstallThread&) = delete;

  // Starts the thread; false without an owner or when no thread can start.
  bool Start();
  // The dialog named a new step: wake the thread.
  void StepNamed();
  // Message 2026: end the thread's loop.
  void Quit();
  // Waits for the thread to end (after the install step or Quit).
  void Join();
  // Cancel pressed: seen before the next payload row.
  void Cancel() { m_Cancel.store(1); }

  // The steps, also for tests that drive them without the thread.
  int InitInstance();
  int OnIdle();
  int PrepareInstall();
  int InstallEngine();
  void ExitInstance();
  // Removes what the preparation unpacked, and the private folder.
  void CleanupTempPayload();
  int SetupRuntime();
  void ReportProgress(int total, int index);
  // The entry names the window class of `applicationKey`, the key the
  // launcher reads from its argument file.
  bool CreateAppShortcut(const Jx_XString& name, const Jx_XString& target, const Jx_XString& icon,
                         const Jx_XString& folderKind, const Jx_XString& arguments, bool allUsers,
                         const Jx_XString& applicationKey);
  Jx_XString GetShortcutFolder(const Jx_XString& folderKind, bool allUsers);

  int GetInstallMode() const { return m_InstallMode; }
  int GetOutcome(int row) const { return m_Rows[row].outcome; }
  const Jx_XString& GetThreadErrorText() const { return m_ErrorText; }
  const Jx_XString& GetSetting(int id) { return m_Settings[id]; }
  const Jx_XString& GetDesktopShortcut() const { return m_DesktopShortcut; }
  const Jx_XString& GetProgramsShortcut() const { return m_ProgramsShortcut; }
  const Jx_XString& GetLocalProjectFolder() const { return m_LocalProjectFolder; }
  const Jx_XString& GetCachedProjectFolder() const { return m_CachedProjectFolder; }

 private:
  static unsigned ThreadProc(void* self);
  void Run();
  bool IsSettingSet(int id);
  bool OptionsLoaded();
  // The install location below the programs folder, the default one when
  // none is set.
  Jx_XString InstallLocation();
  Jx_XString InstallFolderOf(const JX_INSTALL_FILE& row);
  bool InstallRow(int index);
  bool RunKindAction(JX_INSTALL_FILE& row, const Jx_XString& target);
  void AdjustRowFlags();
  void WriteArgumentFileAndShortcuts();
  bool Fail(JX_INSTALL_FILE& row, uint32_t error);
  Jx_XString DisplayName(const JX_INSTALL_FILE& row);

  Jx_InstallOwner* m_Owner;
  Jx_XString m_SetupFile;
  std::unique_ptr<Jx_InstallSleeper> m_OwnSleeper;
  Jx_InstallSleeper* m_Sleeper;
  Jx_Thread m_Thread;
  Jx_SingleEvent m_Wake;
  std::atomic<int> m_Quit{0};
  std::atomic<int> m_Cancel{0};

  Jx_XString m_ErrorText;
  std::map<int, Jx_XString> m_Settings;
  int m_InstallMode = 0;
  int m_StepsRun = 0;
  JX_INSTALL_FILE m_Rows[kJxPayloadRows];

  // Results of the install step.
  Jx_InstallWriteBack m_Back;
  Jx_XString m_InstalledLauncher;
  Jx_XString m_InstalledUninstaller;
  Jx_XString m_InstalledIcon;
  Jx_XString m_DesktopShortcut;
  Jx_XString m_ProgramsShortcut;
  Jx_XString m_LastShortcut;
  Jx_XString m_LocalProjectFolder;
  Jx_XString m_CachedProjectFolder;
  Jx_XString m_ProgramFiles;
};

#endif  // JX_INSTALLTHREAD_H
