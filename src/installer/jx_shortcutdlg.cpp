/*
 * Runs the dialog that offers desktop and start menu shortcuts, as a modal or a modeless window.
 * Both ways pass the object as user data to DialogProc, which records the window handle on
 * creation and routes messages to the methods. The caller's values in m_In must be filled in
 * before OK is pressed. OK first writes the launcher's settings, then makes the ticked shortcuts
 * and records their paths under the uninstall key.
 */
#include "installer/jx_shortcutdlg.h"

#include "installer/jx_installerdlg.h"
#include "installer/jx_installthread.h"
#include "installer/jx_registry.h"
#include "installer/jx_setupoptions.h"
#include "installer/jx_setupstrings.h"
#include "installer/jx_shortcut.h"

namespace {

// The texts are null because OnInitDialog sets them; the ids here must match the ones used there
// and in OnBnClickedOk.
const Jx_PortDlgItem kShortcutItems[] = {
    {1020, JX_DLGITEM_WHITERECT, 0, 0, 285, 28, nullptr},
    {1021, JX_DLGITEM_TEXT, 13, 5, 68, 8, nullptr},
    {1022, JX_DLGITEM_TEXT, 25, 15, 134, 8, nullptr},
    {1025, JX_DLGITEM_PICTURE, 253, 2, 27, 25, nullptr},
    {1023, JX_DLGITEM_TEXT, 24, 36, 232, 17, nullptr},
    {1013, JX_DLGITEM_CHECKBOX, 30, 52, 200, 10, nullptr},
    {1014, JX_DLGITEM_CHECKBOX, 30, 66, 200, 10, nullptr},
    {JX_IDOK, JX_DLGITEM_DEFBUTTON, 236, 151, 44, 12, nullptr},
};

Jx_PortDlgTemplate ShortcutTemplate() {
  return JxSetupDialogTemplate(kShortcutItems, 285, 168, JX_DLG_TOPMOST);
}

}  // namespace

CBQEngineInstallerShortCutDlg::CBQEngineInstallerShortCutDlg(Jx_InstallerDlgEnv* env) : m_Env(env) {
  // m_OwnEnv is set only when the caller passes no environment, so the destructor never deletes
  // the caller's.
  if (!m_Env) m_Env = m_OwnEnv = new Jx_InstallerDlgEnv;
}

CBQEngineInstallerShortCutDlg::~CBQEngineInstallerShortCutDlg() {
  // The window goes first, since its messages still reach this object through DialogProc.
  if (JxPortIsWindow(m_Hwnd)) JxPortDestroyWindow(m_Hwnd);
  delete m_OwnEnv;
}

int64_t CBQEngineInstallerShortCutDlg::DoModal(JX_HWND parent) {
  return JxPortDialogBox(ShortcutTemplate(), parent, DialogProc, this);
}

JX_HWND CBQEngineInstallerShortCutDlg::Create(JX_HWND parent) {
  return JxPortCreateDialog(ShortcutTemplate(), parent, DialogProc, this);
}

int64_t CBQEngineInstallerShortCutDlg::DialogProc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t,
                                                  void* user) {
  auto* self = static_cast<CBQEngineInstallerShortCutDlg*>(user);
  switch (msg) {
    case JX_WM_CREATE:
      // Stored before JX_WM_INITDIALOG is handled, because OnInitDialog addresses every control
      // through m_Hwnd.
      self->m_Hwnd = dialog;
      return 0;
    case JX_WM_INITDIALOG:
      return self->OnInitDialog();
    case JX_WM_COMMAND:
      // The low 16 bits of wParam hold the control id. Cancel closes the dialog without writing
      // settings or shortcuts.
      if ((wParam & 0xFFFF) == JX_IDOK) self->OnBnClickedOk();
      else if ((wParam & 0xFFFF) == JX_IDCANCEL) JxPortEndDialog(dialog, JX_IDCANCEL);
      return 0;
    case JX_WM_PAINT:
      JxPortSetDlgLines(dialog, JxInstallerDialogLines(dialog, 1020, JX_IDOK));
      return 0;
    case JX_WM_NCDESTROY:
      // Cleared so that the destructor does not act on a handle whose window is gone.
      self->m_Hwnd = nullptr;
      return 0;
    default:
      return 0;
  }
}

int CBQEngineInstallerShortCutDlg::OnInitDialog() {
  const Jx_InstallerFonts fonts = JxInstallerFontsFor(m_Env->UiPrimaryLanguage());
  JxPortSetDlgItemFont(m_Hwnd, 1021, fonts.face, fonts.title, true);
  for (int id : {1022, 1023, 1013, 1014}) JxPortSetDlgItemFont(m_Hwnd, id, fonts.face, fonts.body, false);
  JxPortSetDlgItemFont(m_Hwnd, JX_IDOK, fonts.face, fonts.button, false);
  // Both boxes start ticked, so pressing OK at once asks for both shortcuts.
  for (int id : {1013, 1014}) JxPortSendDlgItemMessage(m_Hwnd, id, JX_BM_SETCHECK, JX_BST_CHECKED, 0);
  for (int id : {403, 700, 701, 702, 703, 704, 705, 706, 707, 708}) m_Strings[id] = JxSetupCustomString(id);
  const std::string icon = m_Env->IconBytes();
  JxPortSetDlgPicture(m_Hwnd, 0, icon.data(), icon.size());
  JxPortSetDlgPicture(m_Hwnd, 1025, icon.data(), icon.size());
  JxPortSetWindowText(m_Hwnd, JxSetupString(810).GetData());
  // Each pair is a control id and its string id: checkbox 1013 shows string 814, " Desktop".
  const std::pair<int, int> texts[] = {{1021, 811}, {1022, 812}, {1023, 813}, {1013, 814}, {1014, 815}, {JX_IDOK, 816}};
  for (const auto& [id, string] : texts) JxPortSetDlgItemText(m_Hwnd, id, JxSetupString(string).GetData());
  for (int id : {1021, 1022, 1023}) JxPortSetDlgItemColors(m_Hwnd, id, 0x191919, id != 1023, 0xFFFFFF);
  JxPortSetDlgLines(m_Hwnd, JxInstallerDialogLines(m_Hwnd, 1020, JX_IDOK));
  return 1;
}

bool CBQEngineInstallerShortCutDlg::MakeShortcut(const Jx_XString& name, const char16_t* folderKind) {
  // The install thread's shortcut rule: its strings, its folders.
  CBQEngineInstallThread maker(nullptr);
  if (!maker.CreateAppShortcut(name, m_In.launcherPath, m_In.iconPath, folderKind, Jx_XString(), false,
                               m_In.applicationKey))
    return false;
  // Rebuilds the path of the shortcut just made: folder "/home/u/Desktop" and name "Shop" give
  // "/home/u/Desktop/Shop.desktop". m_LastShortcut is updated only on success, so use it only
  // after a true result.
  Jx_XString link = maker.GetShortcutFolder(folderKind, false);
  AddBackslash(link);
  link.Append(name);
  m_LastShortcut = JxShortcutFileName(link);
  return true;
}

void CBQEngineInstallerShortCutDlg::OnBnClickedOk() {
  const Jx_XString name = JxSetupIs(m_In.programName, u"DEFAULT_NAME") ? Jx_XString(u"Drovana N") : m_In.programName;
  Jx_XString splashMessage = m_In.splashMessage;
  // The tests run left to right, so the settings are written only when the launcher exists and
  // neither the key nor the bootstrap is still its placeholder. If any step fails, no shortcut is
  // made, yet the dialog still closes with JX_IDOK.
  const bool ready = IsExist(m_In.launcherPath) && !JxSetupIs(m_In.applicationKey, u"DEFAULT_APPLICATION_KEY") &&
                     !JxSetupIs(m_In.bootstrap, u"DEFAULT_BOOTSTRAP_JSON") &&
                     WriteLauncherIni(m_In.launcherPath, m_In.applicationKey, m_In.bootstrap, m_In.splashImage,
                                      splashMessage, m_In.autoUpdate, m_In.splashConfig, m_In.onlyOne);
  if (ready) {
    // Each box is handled on its own, so a failed desktop shortcut does not stop the start menu
    // one. The path is recorded straight away because the next MakeShortcut overwrites
    // m_LastShortcut.
    if (JxPortSendDlgItemMessage(m_Hwnd, 1013, JX_BM_GETCHECK, 0, 0) == JX_BST_CHECKED &&
        MakeShortcut(name, u"DeskTop"))
      WriteUninstallValue(u"ShortCutDeskTop", m_LastShortcut);
    if (JxPortSendDlgItemMessage(m_Hwnd, 1014, JX_BM_GETCHECK, 0, 0) == JX_BST_CHECKED &&
        MakeShortcut(name, u"Programs"))
      WriteUninstallValue(u"ShortCutPrograms", m_LastShortcut);
  }
  JxPortEndDialog(m_Hwnd, JX_IDOK);
}

int CBQEngineInstallerShortCutDlg::WriteUninstallValue(const Jx_XString& name, const Jx_XString& value) {
  Jx_XString setupKey = m_In.setupKey;
  // An empty or placeholder key falls back to customisation string 702, which then names the
  // uninstall key.
  if (setupKey.IsEmpty() || JxSetupIs(setupKey, u"DEFAULT_SETUPKEY")) setupKey = JxSetupCustomString(702);
  Jx_Registry key;
  if (key.Open(JX_HKEY_LOCAL_MACHINE, UninstallKeyName(setupKey), JX_KEY_ALL_ACCESS)) {
    // Values of 260 characters or more are passed with a length of 259; a 300-character path is
    // thus limited to 259, while one of 259 goes with -1.
    key.SetString(name.GetData(), value.GetData(), value.GetLength() < 260 ? -1 : 259);
    key.Close();
  }
  return 1;
}
