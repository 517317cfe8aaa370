// The setup's main dialog: while it is created it checks the user's rights,
// reads the options and the command line, and refuses older setups and full
// disks; once shown it installs at once on the install thread, shows the
// thread's progress, makes the shortcuts, optionally starts the installed
// application and closes itself.
//
// Everything runs on the dialog's thread except the Jx_InstallOwner calls,
// which come from the install thread (see jx_installthread.h).
#ifndef JX_INSTALLERDLG_H
#define JX_INSTALLERDLG_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"
#include "installer/jx_installthread.h"
#include "installer/jx_installutil.h"
#include "installer/jx_setupoptions.h"
#include "port/jx_port_dialog.h"

class CBQEngineInstallerShortCutDlg;

// The installer's private message: the install thread's state (wParam) and
// where it came from (lParam: 0 start or preparation, 1 install step).
enum : uint32_t { JX_WM_INSTALL_STATE = 2025 };
// The about box's entry in the dialog's menu.
enum : uint32_t { JX_IDM_ABOUTBOX = 16 };
enum : int { JX_INSTALL_TIMER_ERROR = 103, JX_INSTALL_TIMER_CLOSE = 104 };

// What the dialogs ask of the system; tests replace parts of it.
class Jx_InstallerDlgEnv {
 public:
  virtual ~Jx_InstallerDlgEnv() = default;
  // JX_ERROR_SUCCESS when the setup program's payload is whole, else the
  // error of reading it.
  virtual uint32_t CheckSetupFile();
  virtual int IsUserAdmin();
  virtual Jx_XString GetOsName();
  // 1 and the MiB free on the volume that holds `folder` (or its nearest
  // existing parent), or 0.
  virtual int GetDiskFreeMB(const Jx_XString& folder, uint32_t& freeMB);
  // The dialog's pauses: shows what changed, then waits.
  virtual void Pause(JX_HWND dialog, int milliseconds);
  virtual void SetTimer(JX_HWND dialog, int id, uint32_t milliseconds);
  virtual void KillTimer(JX_HWND dialog, int id);
  virtual int MessageBox(JX_HWND owner, const Jx_XString& text, uint32_t type);
  // The program's arguments, its own name first.
  virtual std::vector<Jx_XString> Arguments();
  // Starts a program with its arguments (no shell, no wait).
  virtual void StartProgram(const std::vector<Jx_XString>& args);
  // The primary language of the user's interface language (0x11 Japanese).
  virtual int UiPrimaryLanguage();
  // The bytes of the setup's icon; empty when it has none.
  virtual std::string IconBytes();
  virtual std::unique_ptr<CBQEngineInstallThread> MakeInstallThread(Jx_InstallOwner* owner);
  // Runs the shortcut dialog modally over `parent`.
  virtual void RunShortcutDialog(CBQEngineInstallerShortCutDlg& dialog, JX_HWND parent);
  virtual void ShowAboutBox(JX_HWND parent);
};

// A template of the setup's dialogs: their font, the size in dialog units
// and the controls.
Jx_PortDlgTemplate JxSetupDialogTemplate(const Jx_PortDlgItem* items, int count, int cx, int cy, uint32_t flags);
template <int N>
Jx_PortDlgTemplate JxSetupDialogTemplate(const Jx_PortDlgItem (&items)[N], int cx, int cy, uint32_t flags) {
  return JxSetupDialogTemplate(items, N, cx, cy, flags);
}

// The fonts of the dialogs by the interface language.
struct Jx_InstallerFonts {
  const char16_t* face;
  int title;
  int body;
  int button;
};
Jx_InstallerFonts JxInstallerFontsFor(int primaryLanguage);

// The dialogs' lines: under the header band and above the buttons.
std::vector<Jx_PortDlgLine> JxInstallerDialogLines(JX_HWND dialog, int bandId, int buttonId);

class CBQEngineInstallerDlg : public BQEngineInstallUtil, public Jx_InstallOwner {
 public:
  // `env` outlives the dialog; null uses the system's.
  explicit CBQEngineInstallerDlg(Jx_InstallerDlgEnv* env = nullptr);
  ~CBQEngineInstallerDlg() override;
  CBQEngineInstallerDlg(const CBQEngineInstallerDlg&) = delete;
  CBQEngineInstallerDlg& operator=(const CBQEngineInstallerDlg&) = delete;

  // Runs the dialog modally; -1 when its creation checks refused it.
  int64_t DoModal();
  // Makes the dialog without running a loop (tests pump messages
  // themselves); null when refused.
  JX_HWND Create();
  JX_HWND GetHwnd() const { return m_Hwnd; }
  // True once the install step reported a failure.
  bool InstallFailed() const { return m_Step.load() == JX_INSTALL_FAILED; }

  // Handlers.
  int OnCreate();
  int OnInitDialog();
  void OnBnClickedInstall();
  void OnBnClickedCancel();
  void OnInstallMessage(int state, int source);
  void OnTimer(int id);
  void OnSysCommand(uint32_t command);
  void OnLButtonDown(int x, int y);
  void OnPaint();
  bool CheckInstalledVersion();
  bool CheckDiskSpace();
  void RunInstalledLauncher();
  void CreateShortcutsFromSetupInfo();
  void ShowShortcutDialog();

  // Jx_InstallOwner (install thread).
  int GetStep() override { return m_Step.load(); }
  void PostInstallMessage(int step, int source) override;
  void ShowProgress(const Jx_XString& text, int total, int position) override;
  // The same on the dialog's own thread.
  void SetProgress(const Jx_XString& text, int total, int position);
  void SetWriteBack(const Jx_InstallWriteBack& values) override;
  bool AskYesNo(const Jx_XString& question) override;
  const Jx_SetupOptions& GetOptions() override { return m_Options; }

  Jx_SetupOptions& Options() { return m_Options; }
  bool HasInstallThread() const { return m_Thread != nullptr; }
  Jx_InstallWriteBack GetWriteBack();

 private:
  static int64_t DialogProc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t lParam, void* user);
  Jx_XString SetupKey();
  void SetStatus(const Jx_XString& text);
  void ForgetThread();

  Jx_InstallerDlgEnv* m_Env;
  std::unique_ptr<Jx_InstallerDlgEnv> m_OwnEnv;
  JX_HWND m_Hwnd = nullptr;
  std::atomic<int> m_Step{0};
  Jx_SetupOptions m_Options;
  int m_Quiet = 0;
  Jx_XString m_String602;
  Jx_Mutex m_BackLock;
  Jx_InstallWriteBack m_Back JX_GUARDED_BY(m_BackLock);  // written by the install thread
  Jx_XString m_SplashConfig;
  std::unique_ptr<CBQEngineInstallThread> m_Thread;
};

// The setup-info file's shortcuts whose "-K" and "-S" match the setup's
// own: made again, pointing at the installed launcher. Shortcuts stay in
// the user's desktop and applications folders.
void JxCreateShortcutsFromSetupInfo(const std::vector<Jx_XString>& args, const Jx_XString& launcherPath);
// The launcher path the setup-info shortcuts point at.
Jx_XString JxSetupInfoLauncherPath(BQEngineInstallUtil& util);

#endif  // JX_INSTALLERDLG_H
