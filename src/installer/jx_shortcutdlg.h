// The shortcut dialog: after an install whose shortcut type is
// "userselect" the user picks desktop and applications-menu shortcuts; Finish
// rewrites the launcher's argument file, makes the chosen shortcuts and
// records them in the uninstall entry.
#ifndef JX_SHORTCUTDLG_H
#define JX_SHORTCUTDLG_H

#include <map>

#include "basic/jx_xstring.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_dialog.h"

class Jx_InstallerDlgEnv;

// What the main dialog hands over (the install thread's results).
struct Jx_ShortcutDlgInputs {
  Jx_XString programName;
  Jx_XString launcherPath;
  Jx_XString iconPath;
  Jx_XString applicationKey;
  Jx_XString bootstrap;
  Jx_XString splashImage;
  Jx_XString splashMessage;
  Jx_XString setupKey;
  Jx_XString autoUpdate;
  Jx_XString splashConfig;
  Jx_XString onlyOne;
};

class CBQEngineInstallerShortCutDlg : public BQEngineInstallUtil {
 public:
  // `env` outlives the dialog; null uses the system's.
  explicit CBQEngineInstallerShortCutDlg(Jx_InstallerDlgEnv* env = nullptr);
  ~CBQEngineInstallerShortCutDlg();
  CBQEngineInstallerShortCutDlg(const CBQEngineInstallerShortCutDlg&) = delete;
  CBQEngineInstallerShortCutDlg& operator=(const CBQEngineInstallerShortCutDlg&) = delete;

  Jx_ShortcutDlgInputs& Inputs() { return m_In; }
  int64_t DoModal(JX_HWND parent);
  // The dialog without a loop of its own (tests); null when it cannot be made.
  JX_HWND Create(JX_HWND parent);
  JX_HWND GetHwnd() const { return m_Hwnd; }

  int OnInitDialog();
  void OnBnClickedOk();
  int WriteUninstallValue(const Jx_XString& name, const Jx_XString& value);
  const Jx_XString& GetLastShortcut() const { return m_LastShortcut; }

 private:
  static int64_t DialogProc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t lParam, void* user);
  bool MakeShortcut(const Jx_XString& name, const char16_t* folderKind);

  Jx_InstallerDlgEnv* m_Env;
  Jx_InstallerDlgEnv* m_OwnEnv = nullptr;
  JX_HWND m_Hwnd = nullptr;
  std::map<int, Jx_XString> m_Strings;
  Jx_XString m_LastShortcut;
  Jx_ShortcutDlgInputs m_In;
};

#endif  // JX_SHORTCUTDLG_H
