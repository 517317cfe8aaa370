/*
 * Runs the setup's main window from its start checks to closing, and supplies the system calls it
 * makes through m_Env. OnCreate refuses unsuitable systems; OnInitDialog then fills the controls
 * and starts the install thread without waiting for a click. The thread posts its states to
 * OnInstallMessage, while progress and questions are sent and waited for, as they carry pointers
 * to the sender's data. Results pass through m_Back under m_BackLock. A final state must drop
 * m_Thread before OnBnClickedCancel runs, since with a thread held that call only requests
 * cancellation and does not close the window.
 */
#include "installer/jx_installerdlg.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "basic/jx_debugmsg.h"
#include "basic/jx_path.h"
#include "installer/jx_installproc.h"
#include "installer/jx_payload.h"
#include "installer/jx_registry.h"
#include "installer/jx_setupstrings.h"
#include "installer/jx_shortcutdlg.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_rescontainer.h"

namespace {

const char16_t kBoxCaption[] = u"DrovanaNSetup";

// Captions are null because OnInitDialog fills them in. Item 1015 spans the template's full width
// of 285, and JxInstallerDialogLines takes the length of the separator lines from it.
const Jx_PortDlgItem kMainItems[] = {
    {1015, JX_DLGITEM_WHITERECT, 0, 0, 285, 28, nullptr},
    {1017, JX_DLGITEM_TEXT, 13, 5, 76, 8, nullptr},
    {1018, JX_DLGITEM_TEXT, 25, 15, 206, 8, nullptr},
    {1024, JX_DLGITEM_PICTURE, 253, 2, 27, 25, nullptr},
    // The status line and the per-file text one above the other: a line of
    // the body font is taller than the seven units between their tops.
    {1019, JX_DLGITEM_TEXT, 25, 34, 235, 10, nullptr},
    {1009, JX_DLGITEM_TEXT, 25, 45, 235, 11, nullptr},
    {1016, JX_DLGITEM_PROGRESS, 25, 59, 235, 11, nullptr},
    {1008, JX_DLGITEM_DEFBUTTON, 187, 151, 44, 12, nullptr},
    {JX_IDCANCEL, JX_DLGITEM_BUTTON, 236, 151, 44, 12, nullptr},
};

const Jx_PortDlgItem kAboutItems[] = {
    {1024, JX_DLGITEM_PICTURE, 11, 14, 20, 20, nullptr},
    {1101, JX_DLGITEM_TEXT, 42, 14, 114, 8, u"Drovana N SetupEngine"},
    {1102, JX_DLGITEM_TEXT, 42, 26, 114, 8, u"Version 21.0.0.1800"},
    {JX_IDOK, JX_DLGITEM_DEFBUTTON, 113, 41, 50, 14, u"OK"},
};

// `user` points to the icon string in ShowAboutBox's frame, which stays alive for the whole modal
// call. Cancel ends the box just as OK does.
int64_t AboutProc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t, void* user) {
  if (msg == JX_WM_INITDIALOG) {
    const std::string* icon = static_cast<const std::string*>(user);
    JxPortSetDlgPicture(dialog, 0, icon->data(), icon->size());
    JxPortSetDlgPicture(dialog, 1024, icon->data(), icon->size());
  } else if (msg == JX_WM_COMMAND && (wParam == JX_IDOK || wParam == JX_IDCANCEL)) {
    JxPortEndDialog(dialog, static_cast<int64_t>(wParam));
  }
  return 0;
}

// The message the install thread sends to ask its question on the
// dialog's thread.
uint32_t AskMessage() {
  // The static is initialised once and thread-safely, which matters because the install thread
  // gets here through AskYesNo while the dialog's thread gets here through DialogProc; both must
  // see the same number.
  static const uint32_t number = JxPortRegisterWindowMessage(u"JxInstallerAskYesNo");
  return number;
}

// The message the install thread sends to show a row's progress on the
// dialog's thread.
uint32_t ProgressMessage() {
  static const uint32_t number = JxPortRegisterWindowMessage(u"JxInstallerProgress");
  return number;
}

// Only a pointer to the text travels, so a report is good just for the duration of a sent message;
// a posted one could be read after ShowProgress had returned.
struct ProgressReport {
  const Jx_XString* text;
  int total, position;
};

}  // namespace

// --- The system's side -------------------------------------------------------

uint32_t Jx_InstallerDlgEnv::CheckSetupFile() {
  Jx_XString self;
  if (JxPortGetExecutablePath(self) != 0) return JX_ERROR_FILE_NOT_FOUND;
  Jx_ResContainer own;
  // The container's check sum covers every payload file; a setup without
  // the launcher among them was cut before its payload.
  const uint32_t error = own.Load(self);
  if (error != JX_ERROR_SUCCESS) return error;
  return own.Find(u"XFILES", static_cast<uint32_t>(JX_PAYLOAD_ID_LAUNCHER)) ? JX_ERROR_SUCCESS : JX_ERROR_BAD_FORMAT;
}

// The :: is needed: without it the method would call itself.
int Jx_InstallerDlgEnv::IsUserAdmin() { return ::IsUserAdmin(); }

Jx_XString Jx_InstallerDlgEnv::GetOsName() {
  Jx_XString name;
  return ::GetOsName(name);
}

int Jx_InstallerDlgEnv::GetDiskFreeMB(const Jx_XString& folder, uint32_t& freeMB) {
  // The programs folder may not exist before the first install: its
  // volume is the one of its nearest existing parent.
  Jx_XString path = Jx_Path::ToSlashes(folder);
  // Climbs one name at a time: with only /opt present, /opt/a/b becomes /opt/a, then /opt.
  // Trailing slashes go first so that each cut removes a name; "/x" leads to "/", and a relative
  // path with no slash left ends the loop empty.
  while (!path.IsEmpty() && !::IsDirectory(path)) {
    while (path.GetLength() > 1 && path.GetAt(path.GetLength() - 1) == u'/') path = path.GetLeft(path.GetLength() - 1);
    const int slash = path.ReverseFind(u'/');
    path = slash > 0 ? path.GetLeft(slash) : Jx_XString(slash == 0 ? u"/" : u"");
  }
  return ::GetDiskFreeMB(path, freeMB);
}

void Jx_InstallerDlgEnv::Pause(JX_HWND dialog, int milliseconds) {
  // The sleep holds up the dialog's own thread, so pending drawing is pushed out first; otherwise
  // a status set just before might not show until the pause was over.
  JxPortUpdateWindow(dialog);
  JxPortFlushWindows();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Jx_InstallerDlgEnv::SetTimer(JX_HWND dialog, int id, uint32_t milliseconds) {
  JxPortSetTimer(dialog, static_cast<uint64_t>(id), milliseconds, nullptr);
}

void Jx_InstallerDlgEnv::KillTimer(JX_HWND dialog, int id) { JxPortKillTimer(dialog, static_cast<uint64_t>(id)); }

int Jx_InstallerDlgEnv::MessageBox(JX_HWND owner, const Jx_XString& text, uint32_t type) {
  return JxPortMessageBox(owner, text.GetData(), kBoxCaption, type);
}

std::vector<Jx_XString> Jx_InstallerDlgEnv::Arguments() {
  std::vector<Jx_XString> args;
  std::string all;
  // Linux lists the arguments here with a NUL after each, the program's own name first, so argv
  // need not be handed in; if the file cannot be opened the list is empty.
  if (FILE* f = fopen("/proc/self/cmdline", "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    fclose(f);
  }
  size_t start = 0;
  // Empty arguments are kept: for "setup", "" and "x" the starts are 0, 6 and 7. After the last
  // NUL, start equals the size, so no extra entry is added.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(Jx_XString::FromUtf8(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

void Jx_InstallerDlgEnv::StartProgram(const std::vector<Jx_XString>& args) { RunProcessAndWait(args, false); }

int Jx_InstallerDlgEnv::UiPrimaryLanguage() {
  // The first variable that is set and not empty decides, even when it names neither language:
  // LANGUAGE=en with LANG=ja_JP gives 0x09, while LANG=ja_JP alone gives 0x11.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    const std::string v(value);
    return v.compare(0, 2, "ja") == 0 ? 0x11 : v.compare(0, 2, "ko") == 0 ? 0x12 : 0x09;
  }
  return 0x09;
}

std::string Jx_InstallerDlgEnv::IconBytes() {
  Jx_XString self;
  if (JxPortGetExecutablePath(self) != 0) return std::string();
  Jx_ResContainer own;
  if (own.Load(self) != 0) return std::string();
  const Jx_ResEntry* icon = own.Find(u"XFILES", 243u);
  return icon ? icon->data : std::string();
}

std::unique_ptr<CBQEngineInstallThread> Jx_InstallerDlgEnv::MakeInstallThread(Jx_InstallOwner* owner) {
  return std::make_unique<CBQEngineInstallThread>(owner);
}

void Jx_InstallerDlgEnv::RunShortcutDialog(CBQEngineInstallerShortCutDlg& dialog, JX_HWND parent) {
  dialog.DoModal(parent);
}

// The template refers to `items` by pointer, so the array must outlive the dialog; both callers
// pass namespace-scope constants.
Jx_PortDlgTemplate JxSetupDialogTemplate(const Jx_PortDlgItem* items, int count, int cx, int cy, uint32_t flags) {
  Jx_PortDlgTemplate t;
  t.caption = u"";
  t.cx = cx;
  t.cy = cy;
  t.fontFace = u"Malgun Gothic";
  t.fontPoints = 10;
  t.flags = flags;
  t.items = items;
  t.itemCount = count;
  return t;
}

void Jx_InstallerDlgEnv::ShowAboutBox(JX_HWND parent) {
  Jx_PortDlgTemplate about = JxSetupDialogTemplate(kAboutItems, 170, 62, 0);
  about.caption = u"Drovana N SetupEngine";
  std::string icon = IconBytes();
  JxPortDialogBox(about, parent, AboutProc, &icon);
}

Jx_InstallerFonts JxInstallerFontsFor(int primaryLanguage) {
  // Only 0x11 has its own font; Korean, 0x12, shares Arial and its sizes with everything else.
  if (primaryLanguage == 0x11) return Jx_InstallerFonts{u"Meiryo", 16, 15, 14};
  return Jx_InstallerFonts{u"Arial", 15, 14, 14};
}

std::vector<Jx_PortDlgLine> JxInstallerDialogLines(JX_HWND dialog, int bandId, int buttonId) {
  Jx_PortWndRect band, button, client;
  std::vector<Jx_PortDlgLine> lines;
  if (!JxPortGetDlgItemRect(dialog, bandId, &band) || !JxPortGetDlgItemRect(dialog, buttonId, &button) ||
      !JxPortGetClientRect(dialog, &client))
    return lines;
  const int width = band.right - band.left, bandHeight = band.bottom - band.top;
  // For a band 56 high, a client bottom of 336 and a button 24 high, the lines lie at y = 57 and y
  // = 336 - 24 - 20 = 292, each one unit thick.
  const int y2 = client.bottom - (button.bottom - button.top) - 20;
  for (int y : {bandHeight + 1, y2}) {
    Jx_PortDlgLine line;
    line.rect = Jx_PortWndRect{0, y, width, y + 1};
    line.colour = 0x9D9D9D;
    lines.push_back(line);
  }
  return lines;
}

// --- The dialog ------------------------------------------------------------

CBQEngineInstallerDlg::CBQEngineInstallerDlg(Jx_InstallerDlgEnv* env) : m_Env(env) {
  // Without a supplied environment the dialog makes and owns one; a supplied one stays the
  // caller's and has to outlive the dialog.
  if (!m_Env) {
    m_OwnEnv = std::make_unique<Jx_InstallerDlgEnv>();
    m_Env = m_OwnEnv.get();
  }
  JxDebugMsg("@@>> [SetupRuntime] CBQEngineInstallerDlg()\n");
}

CBQEngineInstallerDlg::~CBQEngineInstallerDlg() {
  // The window goes first, so that a thread waiting on it is answered; a
  // run still going is told to stop and waited for.
  if (JxPortIsWindow(m_Hwnd)) JxPortDestroyWindow(m_Hwnd);
  // The thread was given this object as its owner, so it has to be gone before the members its
  // calls use, such as m_Back and its lock, are destroyed.
  if (m_Thread) {
    m_Thread->Cancel();
    m_Thread->Quit();
  }
  m_Thread.reset();
}

namespace {
Jx_PortDlgTemplate MainTemplate() {
  return JxSetupDialogTemplate(kMainItems, 285, 168, JX_DLG_MINIMIZEBOX | JX_DLG_TOPMOST);
}
}  // namespace

int64_t CBQEngineInstallerDlg::DoModal() { return JxPortDialogBox(MainTemplate(), nullptr, DialogProc, this); }

JX_HWND CBQEngineInstallerDlg::Create() { return JxPortCreateDialog(MainTemplate(), nullptr, DialogProc, this); }

int64_t CBQEngineInstallerDlg::DialogProc(JX_HWND dialog, uint32_t msg, uint64_t wParam, int64_t lParam, void* user) {
  auto* self = static_cast<CBQEngineInstallerDlg*>(user);
  switch (msg) {
    case JX_WM_CREATE:
      // OnCreate already shows message boxes owned by m_Hwnd, so the handle has to be stored
      // first.
      self->m_Hwnd = dialog;
      return self->OnCreate();
    case JX_WM_INITDIALOG:
      return self->OnInitDialog();
    case JX_WM_COMMAND:
      if ((wParam & 0xFFFF) == 1008) self->OnBnClickedInstall();
      else if ((wParam & 0xFFFF) == JX_IDCANCEL) self->OnBnClickedCancel();
      return 0;
    case JX_WM_INSTALL_STATE:
      // PostInstallMessage widened the step with its sign; going back through int64_t keeps a
      // negative state negative.
      self->OnInstallMessage(static_cast<int>(static_cast<int64_t>(wParam)), static_cast<int>(lParam));
      return 0;
    case JX_WM_TIMER:
      self->OnTimer(static_cast<int>(wParam));
      return 0;
    case JX_WM_SYSCOMMAND:
      self->OnSysCommand(static_cast<uint32_t>(wParam));
      return 0;
    case JX_WM_LBUTTONDOWN:
      // Each coordinate is a signed 16-bit half: 0xFFFB is -5, not 65531.
      self->OnLButtonDown(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      return 0;
    case JX_WM_PAINT:
      self->OnPaint();
      return 0;
    case JX_WM_NCDESTROY:
      self->m_Hwnd = nullptr;
      return 0;
    default:
      // Registered numbers are known only at run time and so cannot be case labels. Zero is ruled
      // out so that message 0 is not mistaken for a report and its wParam read as a pointer.
      if (msg == ProgressMessage() && msg != 0) {
        const auto* report = reinterpret_cast<const ProgressReport*>(wParam);
        self->SetProgress(*report->text, report->total, report->position);
        return 0;
      }
      if (msg == AskMessage() && msg != 0) {
        const auto* question = reinterpret_cast<const Jx_XString*>(wParam);
        return self->m_Env->MessageBox(dialog, *question, JX_MB_YESNO | JX_MB_ICONQUESTION);
      }
      return 0;
  }
}

// The key from the setup's options wins over custom string 702. The version check and the launcher
// start both come here, so they look under the same uninstall key; OnCreate must load the options
// before either.
Jx_XString CBQEngineInstallerDlg::SetupKey() {
  if (m_Options.m_OptionsLoaded == 1 && !m_Options.m_EngineSetupKey.IsEmpty()) return m_Options.m_EngineSetupKey;
  return JxSetupCustomString(702);
}

// Returns -1 to give up the window, 0 to go on. The order matters: the options must be loaded
// before CheckInstalledVersion, which picks version and key from them, and m_Quiet is copied only
// after the command line is read.
int CBQEngineInstallerDlg::OnCreate() {
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 111\n");
  // A cut or damaged setup says so before anything is made, not later as
  // a missing file the user never named.
  if (m_Env->CheckSetupFile() != JX_ERROR_SUCCESS) {
    m_Env->MessageBox(m_Hwnd, JxSetupString(317), JX_MB_OK | JX_MB_ICONERROR);
    return -1;
  }
  if (!m_Env->IsUserAdmin()) {
    m_Env->MessageBox(m_Hwnd, Jx_XString::Format(JxSetupString(315).GetData(), GetProgramFilesFolder().GetData()),
                      JX_MB_OK | JX_MB_ICONINFORMATION);
    return -1;
  }
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 222\n");
  m_Options.m_OptionsLoaded = m_Options.FindSetupResource(*this) == 1 ? 1 : 0;
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 333\n");
  m_Options.ReadCommandLine(m_Env->Arguments());
  m_Quiet = m_Options.m_Quiet;
  m_String602 = JxSetupCustomString(602);
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 444\n");
  if (JxSetupIs(m_Env->GetOsName(), u"Windows XP")) {
    m_Env->MessageBox(m_Hwnd, JxSetupString(316), JX_MB_OK | JX_MB_ICONINFORMATION);
    return -1;
  }
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 555\n");
  if (!CheckInstalledVersion()) return -1;
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 666\n");
  if (!CheckDiskSpace()) return -1;
  JxDebugMsg("@@>> [SetupRuntime] OnCreate() 777\n");
  return 0;
}

bool CBQEngineInstallerDlg::CheckInstalledVersion() {
  Jx_XString version = m_Options.m_OptionsLoaded == 1 && !m_Options.m_SetupVersion.IsEmpty()
                           ? m_Options.m_SetupVersion
                           : JxSetupCustomString(701);
  if (JxSetupIs(version, u"DEFAULT_VERSION")) version = u"21.0.0.1800";
  Jx_Registry key;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, UninstallKeyName(SetupKey()), JX_KEY_ALL_ACCESS)) return true;
  char16_t buffer[128];
  uint32_t bytes = sizeof buffer;
  if (!key.QueryString(u"DisplayVersion", buffer, &bytes)) return true;
  const Jx_XString installed(buffer);
  // An equal version may be installed again; only an older setup is refused, such as 21.0.0.1800
  // over an installed 22.0.0.0. A key or value that cannot be read counts as nothing installed.
  if (CompareVersions(version, installed) >= 0) return true;
  m_Env->MessageBox(m_Hwnd, Jx_XString::Format(JxSetupString(312).GetData(), version.GetData(), installed.GetData()),
                    JX_MB_OK);
  return false;
}

bool CBQEngineInstallerDlg::CheckDiskSpace() {
  uint32_t freeMB = 0;
  if (!m_Env->GetDiskFreeMB(GetProgramFilesFolder(), freeMB)) return false;
  // Exactly 30 is enough; 29 is refused with both figures in the message. When the free space
  // cannot be read, the refusal above shows no message.
  if (freeMB >= 30) return true;
  m_Env->MessageBox(m_Hwnd, Jx_XString::Format(JxSetupString(310).GetData(), freeMB, 30u),
                    JX_MB_OK | JX_MB_ICONINFORMATION);
  return false;
}

int CBQEngineInstallerDlg::OnInitDialog() {
  JxDebugMsg("@@>> [SetupRuntime] OnInitDialog() 111\n");
  if (m_Quiet) {
    JxPortMinimizeDialog(m_Hwnd, true);
    JxPortPostMessage(m_Hwnd, JX_WM_SHOWWINDOW, 0, 4);
  }
  const Jx_InstallerFonts fonts = JxInstallerFontsFor(m_Env->UiPrimaryLanguage());
  JxPortSetDlgItemFont(m_Hwnd, 1017, fonts.face, fonts.title, true);
  for (int id : {1018, 1019, 1009}) JxPortSetDlgItemFont(m_Hwnd, id, fonts.face, fonts.body, false);
  for (int id : {1008, static_cast<int>(JX_IDCANCEL)}) JxPortSetDlgItemFont(m_Hwnd, id, fonts.face, fonts.button, false);
  JxDebugMsg("@@>> [SetupRuntime] OnInitDialog() 222\n");
  // The progress bar is one of the template's controls.
  JxDebugMsg("@@>> [SetupRuntime] OnInitDialog() 333\n");
  const Jx_XString about = JxSetupString(101);
  if (!about.IsEmpty()) JxPortAppendDlgMenu(m_Hwnd, JX_IDM_ABOUTBOX, about.GetData());
  const std::string icon = m_Env->IconBytes();
  JxPortSetDlgPicture(m_Hwnd, 0, icon.data(), icon.size());
  JxPortSetDlgPicture(m_Hwnd, 1024, icon.data(), icon.size());
  JxPortSetWindowText(m_Hwnd, JxSetupString(800).GetData());
  const std::pair<int, int> texts[] = {{1017, 801}, {1018, 802}, {1008, 320}, {JX_IDCANCEL, 321}};
  for (const auto& [id, string] : texts) JxPortSetDlgItemText(m_Hwnd, id, JxSetupString(string).GetData());
  for (int id : {1009, 1017, 1018, 1019}) JxPortSetDlgItemColors(m_Hwnd, id, 0x191919, id == 1017 || id == 1018, 0xFFFFFF);
  OnPaint();
  JxDebugMsg("@@>> [SetupRuntime] OnInitDialog() 444\n");
  // This comes last because it does not return at once: it sends the PREPARE state, whose handler
  // pauses for a second and hides the buttons, so texts, fonts and colours have to be in place
  // already.
  OnBnClickedInstall();
  JxDebugMsg("@@>> [SetupRuntime] OnInitDialog() 555\n");
  return 1;
}

void CBQEngineInstallerDlg::OnPaint() { JxPortSetDlgLines(m_Hwnd, JxInstallerDialogLines(m_Hwnd, 1015, JX_IDCANCEL)); }

void CBQEngineInstallerDlg::OnBnClickedInstall() {
  // A held m_Thread means a run is under way, and a second click does nothing. After ForgetThread
  // the button can start a new run.
  if (m_Thread) return;
  m_Thread = m_Env->MakeInstallThread(this);
  if (!m_Thread) return;
  JxPortSendDlgItemMessage(m_Hwnd, 1016, JX_PBM_SETSTATE, JX_PBST_NORMAL, 0);
  if (!m_Thread->Start()) {
    m_Thread.reset();
    return;
  }
  JxPortSendMessage(m_Hwnd, JX_WM_INSTALL_STATE, JX_INSTALL_STEP_PREPARE, 0);
}

void CBQEngineInstallerDlg::SetStatus(const Jx_XString& text) { JxPortSetDlgItemText(m_Hwnd, 1019, text.GetData()); }

void CBQEngineInstallerDlg::ForgetThread() {
  // The thread has reported its last state and ends by itself.
  m_Thread.reset();
}

void CBQEngineInstallerDlg::OnInstallMessage(int state, int source) {
  // Recorded before the state is handled, because OnBnClickedCancel, called from below, starts the
  // launcher only when the step is JX_INSTALL_DONE.
  m_Step.store(state);
  if (m_Thread && (state == JX_INSTALL_STEP_PREPARE || state == JX_INSTALL_STEP_INSTALL)) m_Thread->StepNamed();
  switch (state) {
    case JX_INSTALL_STEP_PREPARE:
      SetStatus(JxSetupString(201));
      m_Env->Pause(m_Hwnd, 1000);
      for (int id : {1008, static_cast<int>(JX_IDCANCEL), 1016}) JxPortShowDlgItem(m_Hwnd, id, false);
      break;
    case JX_INSTALL_STEP_INSTALL:
      SetStatus(JxSetupString(202));
      m_Env->Pause(m_Hwnd, 1000);
      break;
    case JX_INSTALL_DONE: {
      SetStatus(JxSetupString(203));
      JxPortEnableDlgItem(m_Hwnd, JX_IDCANCEL, false);
      m_Env->Pause(m_Hwnd, 500);
      ForgetThread();
      CreateShortcutsFromSetupInfo();
      JxPortMinimizeDialog(m_Hwnd, true);
      JxPortPostMessage(m_Hwnd, JX_WM_SHOWWINDOW, 0, 4);
      const Jx_InstallWriteBack back = GetWriteBack();
      // Either source can ask for the shortcut dialog: the run's own shortcut type counts only
      // when the setup's options were loaded, custom string 404 counts regardless.
      if ((m_Options.m_OptionsLoaded == 1 && JxSetupIs(back.shortcutType, u"userselect")) ||
          JxSetupIs(JxSetupCustomString(404), u"userselect"))
        ShowShortcutDialog();
      OnBnClickedCancel();
      break;
    }
    case JX_INSTALL_CANCELLED:
      SetStatus(JxSetupString(208));
      JxPortShowDlgItem(m_Hwnd, 1016, false);
      JxPortShowDlgItem(m_Hwnd, 1008, true);
      ForgetThread();
      // Source 0 closes the window; any other value keeps it open with the Install button shown
      // for another try.
      if (source == 0) {
        m_Env->Pause(m_Hwnd, 500);
        OnBnClickedCancel();
      }
      break;
    case JX_INSTALL_FAILED: {
      // The status line holds one line: the detail takes the per-file
      // text's place below it.
      SetStatus(JxSetupString(210));
      JxPortSetDlgItemText(m_Hwnd, 1009, GetWriteBack().errorText.GetData());
      JxPortShowDlgItem(m_Hwnd, 1009, true);
      JxPortShowDlgItem(m_Hwnd, 1016, false);
      JxPortShowDlgItem(m_Hwnd, 1008, true);
      ForgetThread();
      // Timers, unlike Pause, leave the dialog handling messages while the error is shown: 500 ms,
      // then 5000 ms, so it closes about 5.5 seconds after the failure.
      m_Env->SetTimer(m_Hwnd, JX_INSTALL_TIMER_ERROR, 500);
      break;
    }
    default:
      break;
  }
}

void CBQEngineInstallerDlg::OnTimer(int id) {
  if (id == JX_INSTALL_TIMER_ERROR) {
    m_Env->KillTimer(m_Hwnd, JX_INSTALL_TIMER_ERROR);
    m_Env->SetTimer(m_Hwnd, JX_INSTALL_TIMER_CLOSE, 5000);
  } else if (id == JX_INSTALL_TIMER_CLOSE) {
    // Ending the dialog can destroy the window, and JX_WM_NCDESTROY then clears m_Hwnd, so the
    // calls below need this copy.
    const JX_HWND hwnd = m_Hwnd;
    OnBnClickedCancel();
    m_Env->KillTimer(hwnd, JX_INSTALL_TIMER_CLOSE);
    // The dialog is closed before the message: it goes away now, not when
    // its loop next runs after the message.
    if (JxPortIsWindow(hwnd)) JxPortShowWindow(hwnd, JX_SW_HIDE);
    m_Env->MessageBox(nullptr, JxSetupString(210), JX_MB_OK | JX_MB_ICONERROR);
  }
}

void CBQEngineInstallerDlg::OnBnClickedCancel() {
  // While a run is held this only asks it to stop; the window stays until the thread's state
  // message comes back through OnInstallMessage.
  if (m_Thread) {
    JxPortSendDlgItemMessage(m_Hwnd, 1016, JX_PBM_SETSTATE, JX_PBST_PAUSED, 0);
    m_Thread->Cancel();
    return;
  }
  if (m_Step.load() == JX_INSTALL_DONE && !m_Options.m_LaunchText.IsEmpty()) RunInstalledLauncher();
  JxPortEndDialog(m_Hwnd, JX_IDCANCEL);
}

void CBQEngineInstallerDlg::RunInstalledLauncher() {
  Jx_Registry key;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, UninstallKeyName(SetupKey()), JX_KEY_ALL_ACCESS)) return;
  // Whole values: a cut path would name another program.
  char16_t location[2048], name[2048];
  uint32_t bytes = sizeof location;
  if (!key.QueryString(u"InstallLocation", location, &bytes)) return;
  // The size is passed by address, so it is set again rather than trusted to have kept its value
  // after the first query.
  bytes = sizeof name;
  if (!key.QueryString(u"ExcuteName", name, &bytes)) return;
  key.Close();
  Jx_XString command = Jx_Path::ToSlashes(Jx_XString(location));
  // "/opt/app" and "run" give "/opt/app/run"; a location that already ends in a slash gets no
  // second one.
  if (!command.IsEmpty() && command.GetAt(command.GetLength() - 1) != u'/') command.Append(u"/");
  command.Append(Jx_XString(name));
  if (Jx_XString(name).IsEmpty() || !IsExist(command) || ::IsDirectory(command)) return;
  // The launcher by its path, the launch text as its arguments: no shell
  // reads them.
  std::vector<Jx_XString> args{command};
  for (const Jx_XString& word : SplitCommandText(m_Options.m_LaunchText)) args.push_back(word);
  m_Env->StartProgram(args);
}

void CBQEngineInstallerDlg::OnSysCommand(uint32_t command) {
  // The low four bits are masked off, as window systems may use them for their own purposes in a
  // system command; the menu's number must therefore have them zero.
  if ((command & 0xFFF0) == JX_IDM_ABOUTBOX) m_Env->ShowAboutBox(m_Hwnd);
}

void CBQEngineInstallerDlg::OnLButtonDown(int x, int y) { JxPortBeginDialogMove(m_Hwnd, x, y); }

void CBQEngineInstallerDlg::PostInstallMessage(int step, int source) {
  // Posted, so the install thread does not wait for the handler and its pauses.
  JxPortPostMessage(m_Hwnd, JX_WM_INSTALL_STATE, static_cast<uint64_t>(static_cast<int64_t>(step)), source);
}

void CBQEngineInstallerDlg::ShowProgress(const Jx_XString& text, int total, int position) {
  const ProgressReport report{&text, total, position};
  JxPortSendMessage(m_Hwnd, ProgressMessage(), reinterpret_cast<uint64_t>(&report), 0);
}

void CBQEngineInstallerDlg::SetProgress(const Jx_XString& text, int total, int position) {
  // The preparation hid the bar; the first row brings it back with the
  // per-file text.
  for (int id : {1009, 1016}) JxPortShowDlgItem(m_Hwnd, id, true);
  JxPortSetDlgItemText(m_Hwnd, 1009, text.GetData());
  // The range goes before the position, so that the new position is not held to the limits of the
  // previous range.
  JxPortSendDlgItemMessage(m_Hwnd, 1016, JX_PBM_SETRANGE32, 0, total);
  JxPortSendDlgItemMessage(m_Hwnd, 1016, JX_PBM_SETSTEP, 1, 0);
  JxPortSendDlgItemMessage(m_Hwnd, 1016, JX_PBM_SETPOS, static_cast<uint64_t>(position), 0);
}

void CBQEngineInstallerDlg::SetWriteBack(const Jx_InstallWriteBack& values) {
  Jx_MutexLock hold(m_BackLock);
  m_Back = values;
}

Jx_InstallWriteBack CBQEngineInstallerDlg::GetWriteBack() {
  Jx_MutexLock hold(m_BackLock);
  // Returned by value: the caller reads its own copy after the lock is released, even if
  // SetWriteBack runs meanwhile.
  return m_Back;
}

bool CBQEngineInstallerDlg::AskYesNo(const Jx_XString& question) {
  // Anything but JX_IDYES counts as no, including a 0 from a message that was not answered by the
  // question box.
  return JxPortSendMessage(m_Hwnd, AskMessage(), reinterpret_cast<uint64_t>(&question), 0) == JX_IDYES;
}

void CBQEngineInstallerDlg::CreateShortcutsFromSetupInfo() {
  JxCreateShortcutsFromSetupInfo(m_Env->Arguments(), JxSetupInfoLauncherPath(*this));
}

void CBQEngineInstallerDlg::ShowShortcutDialog() {
  CBQEngineInstallerShortCutDlg dialog(m_Env);
  const Jx_InstallWriteBack back = GetWriteBack();
  // The reference leads into the dialog object, so the inputs must be filled before
  // RunShortcutDialog. The splash configuration and the only-one setting come from this dialog's
  // own members, the rest from the write-back copy.
  Jx_ShortcutDlgInputs& in = dialog.Inputs();
  in.programName = back.programName;
  in.launcherPath = back.launcherPath;
  in.iconPath = back.iconPath;
  in.applicationKey = back.applicationKey;
  in.bootstrap = back.bootstrap;
  in.splashImage = back.splashImage;
  in.splashMessage = back.splashMessage;
  in.setupKey = back.setupKey;
  in.autoUpdate = back.autoUpdate;
  in.splashConfig = m_SplashConfig;
  in.onlyOne = m_Options.m_OnlyOne;
  m_Env->RunShortcutDialog(dialog, m_Hwnd);
}
