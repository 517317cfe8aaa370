/*
 * Carries out an installation on a worker thread, in steps that the owner names. Run hands the
 * owner's step to OnIdle: the prepare step deals with running programs and unpacks the payload
 * into a temporary folder, the install step takes it from there to the install folder and reports
 * the result. The table rows, the settings and the write-back record are shared by the methods and
 * change along the way, so a later step often reads what an earlier one stored. The shortcuts and
 * the uninstall entry therefore come after the rows, and the temporary files go last, however the
 * run ended.
 */
#include "installer/jx_installthread.h"

#include <sys/stat.h>
#include <time.h>

#include <string>

#include "basic/jx_archiveentry.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "installer/jx_exeresource.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "installer/jx_setupoptions.h"
#include "installer/jx_setupunzip.h"
#include "installer/jx_shortcut.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_rescontainer.h"

const char16_t kJxInstallEndCopiesQuestion[] =
    u"Programs that use the Drovana N runtime are running and must be closed to install it. Unsaved work in "
    u"them may be lost.\n\nClose them now? With No they keep running on the old files until they are restarted.";

namespace {

// The customisation strings the thread works with.
const int kSettingIds[] = {401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 601, 603,
                           700, 701, 702, 703, 704, 705, 706, 707, 708};

class RealSleeper : public Jx_InstallSleeper {
 public:
  void Pause(int milliseconds) override {
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep stores the time still to wait in its second argument when a signal interrupts it.
    // Passing the same variable twice makes the loop go on with the remainder, so 1500 ms (1 s and
    // 500000000 ns) stays 1500 ms in spite of signals.
    while (nanosleep(&t, &t) != 0) {
    }
  }
};

Jx_XString Joined(const Jx_XString& folder, const Jx_XString& name) {
  Jx_XString out = folder;
  BQEngineInstallUtil::AddBackslash(out);
  out.Append(name);
  return out;
}

// The part after the last separator ('\' counts as one).
Jx_XString FileNameOf(const Jx_XString& path) { return Jx_Path::GetFileName(Jx_Path::ToSlashes(path)); }

// A name that stays one component of the folder it is joined to.
bool IsPlainName(const Jx_XString& name) {
  // "." and ".." hold no separator, so they need tests of their own. The backslash is refused as
  // well because the path helpers turn it into a slash: "a.b" passes, "a\b" does not.
  return !name.IsEmpty() && name.Find(u'/') < 0 && name.Find(u'\\') < 0 && !(name == u".") && !(name == u"..");
}

}  // namespace

// Without a sleeper the object makes and owns a real one. A sleeper passed in is not owned and,
// like the owner, must outlive the thread.
CBQEngineInstallThread::CBQEngineInstallThread(Jx_InstallOwner* owner, const Jx_XString& setupFile,
                                               Jx_InstallSleeper* sleeper)
    : m_Owner(owner), m_SetupFile(setupFile), m_Sleeper(sleeper) {
  if (!m_Sleeper) {
    m_OwnSleeper = std::make_unique<RealSleeper>();
    m_Sleeper = m_OwnSleeper.get();
  }
  // The table is copied because AdjustRowFlags changes the flags and the install writes outcomes;
  // the global table stays as it was for the next installation.
  for (int i = 0; i < kJxPayloadRows; ++i) m_Rows[i] = g_jxPayloadTable[i];
  // The settings come from the setup's string table: its own file's, or the
  // one of the setup program named.
  Jx_ResContainer strings;
  // When a setup program is named but cannot be loaded, the settings below fall back to their
  // placeholders, which IsSettingSet counts as not set. The strings of the running program are
  // used only when no setup program is named.
  const bool named = !m_SetupFile.IsEmpty() && strings.Load(m_SetupFile) == JX_ERROR_SUCCESS;
  for (int id : kSettingIds) {
    std::u16string text;
    if (!m_SetupFile.IsEmpty()) {
      const char16_t* placeholder = JxSetupPlaceholder(id);
      m_Settings[id] = named && strings.FindString(static_cast<uint32_t>(id), text)
                           ? Jx_XString(std::u16string_view(text))
                           : Jx_XString(placeholder ? placeholder : u"");
    } else {
      m_Settings[id] = JxSetupCustomString(id);
    }
  }
  m_Wake.Create(false, false);
}

// Quit has to come before Join, or a thread asleep in Run would never end. It does not interrupt
// an installation in progress: InstallEngine looks at the cancel flag, not at the quit flag, so
// the destructor can wait until that step is finished.
CBQEngineInstallThread::~CBQEngineInstallThread() {
  Quit();
  Join();
}

bool CBQEngineInstallThread::Start() {
  if (!m_Owner) return false;
  return m_Thread.Start(ThreadProc, this, u"dv-install") == 0;
}

unsigned CBQEngineInstallThread::ThreadProc(void* self) {
  static_cast<CBQEngineInstallThread*>(self)->Run();
  return 0;
}

// OnIdle runs before the first wait, so a step named before the thread started is still picked up.
// The second look at the quit flag is needed because the install step sets that flag itself
// without waking anyone; without it the thread would go back to sleep.
void CBQEngineInstallThread::Run() {
  if (!InitInstance()) {
    ExitInstance();
    return;
  }
  while (!m_Quit.load()) {
    OnIdle();
    if (m_Quit.load()) break;
    m_Wake.Wait();
  }
  ExitInstance();
}

// Only wakes the thread. The step itself is read from the owner, which must therefore have changed
// it before this call.
void CBQEngineInstallThread::StepNamed() { m_Wake.Set(); }

void CBQEngineInstallThread::Quit() {
  // The flag is stored before the wake-up so that the woken loop finds it set.
  m_Quit.store(1);
  m_Wake.Set();
}

void CBQEngineInstallThread::Join() { m_Thread.Join(); }

bool CBQEngineInstallThread::OptionsLoaded() { return m_Owner && m_Owner->GetOptions().m_OptionsLoaded == 1; }

// A string counts as set when it is neither empty nor still the placeholder of its id. An id
// without a placeholder is set as soon as it holds text.
bool CBQEngineInstallThread::IsSettingSet(int id) {
  const Jx_XString& value = m_Settings[id];
  const char16_t* placeholder = JxSetupPlaceholder(id);
  return !value.IsEmpty() && !(placeholder && JxSetupIs(value, placeholder));
}

// Chooses the install mode, from the options when they are loaded, else from settings 705
// (bootstrap) and 707 (application files). Mode 1 unpacks the application below the install
// folder, mode 2 into a project folder in the application data, modes 0 and 3 unpack no
// application. A bootstrap that is not local gives 2 with an archive and 3 without; a local one
// gives 1 or 0.
int CBQEngineInstallThread::InitInstance() {
  if (!m_Owner) return 0;
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  if (OptionsLoaded()) {
    const bool archive = !options.m_ApplicationArchive.IsEmpty();
    if (options.m_BootstrapJson.IsEmpty()) m_InstallMode = 0;
    else if (options.m_BootstrapIsLocal) m_InstallMode = archive ? 1 : 0;
    else m_InstallMode = archive ? 2 : 3;
  } else {
    const bool bootstrap = IsSettingSet(705), files = IsSettingSet(707);
    m_InstallMode = files ? (bootstrap ? 2 : 1) : (bootstrap ? 3 : 0);
  }
  // Outcome 0 means not handled, 1 installed or already in place, -1 failed.
  for (JX_INSTALL_FILE& row : m_Rows) row.outcome = 0;
  return 1;
}

// The last step run is remembered, so waking the thread again for the same step does nothing. The
// prepare step only posts a message; the install starts once the owner has moved to that step and
// woken the thread.
int CBQEngineInstallThread::OnIdle() {
  if (!m_Owner) return 1;
  const int step = m_Owner->GetStep();
  if (step == m_StepsRun) return 1;
  if (step == JX_INSTALL_STEP_PREPARE) {
    m_StepsRun = step;
    PrepareInstall();
    m_Owner->PostInstallMessage(JX_INSTALL_STEP_INSTALL, 0);
  } else if (step == JX_INSTALL_STEP_INSTALL) {
    m_StepsRun = step;
    const int result = InstallEngine();
    if (result == JX_INSTALL_FAILED) m_Back.errorText = m_ErrorText;
    // The write-back is handed over before the result is posted, so the owner has it when the
    // message arrives. It carries an error text only after a failure, not after a cancellation.
    m_Owner->SetWriteBack(m_Back);
    m_Owner->PostInstallMessage(result, 1);
    m_Quit.store(1);
  }
  return 1;
}

void CBQEngineInstallThread::ExitInstance() {
  m_Cancel.store(0);
  CleanupTempPayload();
}

int CBQEngineInstallThread::PrepareInstall() {
  Jx_InstallNameFolderMap names;
  for (const JX_INSTALL_FILE& row : m_Rows) {
    // The whole folder the files go to: only programs running from there
    // are the runtime's.
    names[std::u16string(row.fileName)] = std::u16string(JxWithoutTrailingSlash(InstallFolderOf(row)).View());
  }
  Jx_InstallProcessMap found;
  m_Sleeper->Pause(1500);
  FindProcessesUsingEngine(names, found);
  if (!found.empty()) {
    m_Sleeper->Pause(1500);
    // The second search decides: a program that closed by itself during the pause is not asked
    // about. The map is cleared so that its process id cannot remain and be ended later.
    found.clear();
    FindProcessesUsingEngine(names, found);
  }
  // Their users may have unsaved work: end them only when told to. Every
  // file is replaced by a rename, so a copy left running keeps its old
  // files until it restarts.
  if (!found.empty() && m_Owner->AskYesNo(kJxInstallEndCopiesQuestion)) {
    // The result is not looked at, so the installation goes on even when a program could not be
    // ended. With the default wait, each one may take 5 seconds before it is ended by force.
    for (const auto& process : found) EndProcessRemotely(process.first);
  }
  SetupRuntime();
  return 1;
}

// Fills the temporary folder from the setup program's resources; InstallRow later takes its
// sources from there. Gives 1, or 0x80080000 combined with a system error code.
int CBQEngineInstallThread::SetupRuntime() {
  const Jx_XString temp = GetTempFolder();
  if (temp.IsEmpty()) return static_cast<int>(0x80080000u | JX_ERROR_ACCESS_DENIED);
  CreateFolderTree(temp);
  Jx_XString source = m_SetupFile;
  if (source.IsEmpty()) JxPortGetExecutablePath(source);
  Jx_ResContainer payload;
  payload.Load(source);
  const Jx_XString binaries = Joined(temp, u"BinaryDLL.zip");
  CreateFileFromResource(payload, JX_PAYLOAD_ID_BINARIES, binaries, u"XFILES");
  if (UnzipToFolder(binaries, temp) < 0) {
    // An archive that is there but does not unpack is reported as badly formed, one that was never
    // written as not found.
    const uint32_t error = IsExist(binaries) ? JX_ERROR_BAD_FORMAT : JX_ERROR_FILE_NOT_FOUND;
    return static_cast<int>(0x80080000u | error);
  }
  for (const JX_INSTALL_FILE& row : m_Rows) {
    if (row.kind == JX_PAYLOAD_SPLASH && !IsSettingSet(408)) continue;
    CreateFileFromResource(payload, row.resourceId, Joined(temp, row.fileName), u"XFILES");
  }
  return 1;
}

// Used only without loaded options. "Hax" does not begin with 'U', so InstallEngine passes the row
// over: with setting 707 unset, row 2 is skipped. The numbers are positions in the payload table
// and must follow any change of its order.
void CBQEngineInstallThread::AdjustRowFlags() {
  const struct {
    int row, marker;
  } markers[] = {{1, 708}, {2, 707}, {3, 403}, {4, 408}};
  for (const auto& m : markers)
    if (!IsSettingSet(m.marker)) m_Rows[m.row].flags = u"Hax";
}

Jx_XString CBQEngineInstallThread::InstallLocation() {
  // An empty location is the default folder, as the placeholder is: never
  // the programs folder itself.
  return JxInstallLocationOrDefault(OptionsLoaded() ? m_Owner->GetOptions().m_InstallLocation : m_Settings[706]);
}

Jx_XString CBQEngineInstallThread::InstallFolderOf(const JX_INSTALL_FILE& row) {
  // Every row's own folder is the default one.
  const Jx_XString location = IsSettingSet(706) || OptionsLoaded() ? InstallLocation() : Jx_XString(row.folder);
  Jx_XString folder = Joined(GetProgramFilesFolder(), location);
  AddBackslash(folder);
  return folder;
}

// Gives only the name shown in the progress text. The name a file is installed under is chosen in
// InstallRow and can differ, as for a renamed launcher.
Jx_XString CBQEngineInstallThread::DisplayName(const JX_INSTALL_FILE& row) {
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  const bool local = options.m_BootstrapIsLocal != 0;
  if (row.kind == JX_PAYLOAD_PROJECT) {
    if (local && !options.m_ApplicationArchive.IsEmpty()) return FileNameOf(options.m_ApplicationArchive);
    if (IsSettingSet(707)) return FileNameOf(m_Settings[707]);
  } else if (row.kind == JX_PAYLOAD_ICON && local && !options.m_ShortcutIconFile.IsEmpty()) {
    return FileNameOf(options.m_ShortcutIconFile);
  } else if (row.kind == JX_PAYLOAD_SPLASH && local && !options.m_SplashImagePath.IsEmpty()) {
    return FileNameOf(options.m_SplashImagePath);
  }
  return Jx_XString(row.fileName);
}

void CBQEngineInstallThread::ReportProgress(int total, int index) {
  // The total covers the whole table, skipped rows included, so the shown number can jump. With 12
  // rows, index 3 gives "name ( 4 / 12 )".
  const Jx_XString text = Jx_XString::Format(u"%s ( %d / %d )", DisplayName(m_Rows[index]).GetData(), index + 1, total);
  m_Owner->ShowProgress(text, total, index + 1);
  m_Sleeper->Pause(300);
}

// The result is false in every case, so a caller can mark the row, set the error text and leave in
// one return statement.
bool CBQEngineInstallThread::Fail(JX_INSTALL_FILE& row, uint32_t error) {
  row.outcome = -1;
  m_ErrorText = Jx_XString::Format(u"* %d: %s", static_cast<int>(error), GetErrorText(error).GetData());
  return false;
}

int CBQEngineInstallThread::InstallEngine() {
  const bool loaded = OptionsLoaded();
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  m_ProgramFiles = GetProgramFilesFolder();
  if (!loaded) AdjustRowFlags();
  m_InstalledLauncher.Empty();
  m_InstalledUninstaller.Empty();
  m_InstalledIcon.Empty();
  m_DesktopShortcut.Empty();
  m_ProgramsShortcut.Empty();
  m_LocalProjectFolder.Empty();
  m_CachedProjectFolder.Empty();
  m_Back = Jx_InstallWriteBack();
  if (loaded) {
    // From here on the later steps read the settings, whether the values came from the options or
    // from the string table.
    m_Settings[700] = options.m_ProgramName;
    m_Settings[704] = options.m_ApplicationKey;
    m_Settings[705] = options.m_BootstrapJson;
    m_Settings[702] = options.m_EngineSetupKey;
    m_Settings[701] = options.m_SetupVersion;
    // The files go where the options say; the uninstall entry, its strings
    // and the shared counts must name that same folder.
    m_Settings[706] = InstallLocation();
  }
  if (m_InstallMode == 2) {
    Jx_XString folder = GetAppDataFolder(0);
    folder.Append(JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER u"/projects/");
    folder.Append(m_Settings[700]);
    AddBackslash(folder);
    Jx_XString bootstrap;
    // Drops separators, dots, colons, spaces and quotes, so that the bootstrap's address becomes a
    // single folder name: "a.b/start.json" gives "abstartjson". The folder must exist before the
    // rows run, because their archives are unpacked into it.
    for (char16_t c : m_Settings[705].View())
      if (std::u16string_view(u"\\/. :'\"").find(c) == std::u16string_view::npos) bootstrap.Append(&c, 1);
    folder.Append(bootstrap);
    AddBackslash(folder);
    if (!IsDirectory(folder)) CreateDirectoryTree(folder);
    m_CachedProjectFolder = folder;
  }
  for (int i = 0; i < kJxPayloadRows; ++i) {
    if (m_Rows[i].flags[0] != u'U') continue;
    m_Sleeper->Pause(100);
    // Cancelling takes effect between rows, so no row is left half done by it. Rows already
    // installed stay; nothing is rolled back.
    if (m_Cancel.load()) return JX_INSTALL_CANCELLED;
    ReportProgress(kJxPayloadRows, i);
    if (!InstallRow(i)) return JX_INSTALL_FAILED;
  }
  if (m_InstallMode == 2) {
    // Puts back the project's own list, which RunKindAction set aside, after the last archive has
    // been unpacked. The saved copy goes only when the restore worked.
    const Jx_XString second = Joined(m_CachedProjectFolder, u"Include_Files2.txt");
    if (IsExist(second) && CopyEngineFile(second, Joined(m_CachedProjectFolder, u"Include_Files.txt")))
      DeleteEngineFile(second);
  }
  if (IsSettingSet(403) && !loaded) {
    for (const Jx_XString* program : {&m_InstalledLauncher, &m_InstalledUninstaller}) {
      // Clears any error left by an earlier call, so the message below cannot report one that has
      // nothing to do with the icon.
      JxPortSetLastError(JX_ERROR_SUCCESS);
      if (!ReplaceExeIcon(*program, m_InstalledIcon)) {
        const uint32_t error = JxPortGetLastError();
        m_ErrorText = Jx_XString::Format(u"* %d: %s", static_cast<int>(error), GetErrorText(error).GetData());
        return JX_INSTALL_FAILED;
      }
    }
  }
  // The shared counts are touched only when this setup key has no uninstall entry yet, so
  // installing again does not count the files twice. The test must come before
  // WriteUninstallEntry, which would make it fail on a first installation too.
  if (!IsUninstallEntryPresent(m_Settings[702])) UpdateSharedDllCounts(m_ProgramFiles, m_Settings[706]);
  // Must run before the uninstall entry is filled in, because it sets the shortcut paths recorded
  // there. It reports no result: a shortcut that could not be made does not fail the installation.
  WriteArgumentFileAndShortcuts();
  if (!options.m_UpdateBrowser.IsEmpty()) m_Settings[601] = options.m_UpdateBrowser;
  SetBrowserEmulation(m_Settings[601], m_InstalledLauncher.IsEmpty() ? Jx_XString(u"drovana")
                                                                      : FileNameOf(m_InstalledLauncher));
  Jx_UninstallInputs entry;
  entry.programName = m_Settings[700];
  entry.version = m_Settings[701];
  entry.setupKey = m_Settings[702];
  entry.launcherName = m_Settings[703];
  entry.installLocation = m_Settings[706];
  entry.installMode = m_InstallMode;
  entry.localProjectFolder = m_LocalProjectFolder;
  entry.cachedProjectFolder = m_CachedProjectFolder;
  entry.desktopShortcut = m_DesktopShortcut;
  entry.programsShortcut = m_ProgramsShortcut;
  entry.iconPath = m_InstalledIcon;
  // By now this is the path of the installed image; the splash row replaced the source path with
  // it.
  entry.splashImage = m_Settings[408];
  entry.splashConfig = m_Settings[410];
  WriteUninstallEntry(entry, m_ProgramFiles);
  return JX_INSTALL_DONE;
}

// Installs one row: chooses source and target by kind, leaves an up-to-date file alone, copies,
// then runs the kind's own action. The launcher's row stores the launcher name that the
// uninstaller's row writes into its strings, so with loaded options it has to come first.
bool CBQEngineInstallThread::InstallRow(int index) {
  JX_INSTALL_FILE& row = m_Rows[index];
  const bool loaded = OptionsLoaded();
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  const Jx_XString folder = InstallFolderOf(row);
  const int made = CreateDirectoryTree(folder);
  // Keeps the low 16 bits, the plain system code: 0x80070005 becomes 5.
  if (made != 0) return Fail(row, static_cast<uint32_t>(made) & 0xFFFF);
  const Jx_XString temp = GetTempFolder();
  Jx_XString target = Joined(folder, row.fileName), source = Joined(temp, row.fileName);

  if (row.resourceId == JX_PAYLOAD_ID_LAUNCHER) {
    if (loaded) m_Settings[703] = options.m_RenameExecutable;
    // Programs carry no extension here: the name stands as it is.
    if (IsSettingSet(703)) {
      if (!IsPlainName(m_Settings[703])) return Fail(row, JX_ERROR_INVALID_PARAMETER);
      target = Joined(folder, m_Settings[703]);
    }
    m_InstalledLauncher = target;
    m_Back.programName = m_Settings[700];
    m_Back.launcherPath = target;
    m_Back.applicationKey = m_Settings[704];
    m_Back.setupKey = m_Settings[702];
  } else if (row.resourceId == JX_PAYLOAD_ID_UNINSTALLER) {
    if (loaded) m_Settings[700] = options.m_ProgramName;
    if (IsSettingSet(700)) {
      Jx_XString name = m_Settings[700];
      name.Append(u"_Uninstaller");
      if (!IsPlainName(name)) return Fail(row, JX_ERROR_INVALID_PARAMETER);
      target = Joined(folder, name);
    }
    Jx_UninstallInputs strings;
    strings.programName = m_Settings[700];
    strings.launcherName = m_Settings[703];
    strings.installLocation = m_Settings[706];
    strings.setupKey = m_Settings[702];
    // The strings are written into the temporary copy, before it is installed, so the target
    // receives them with the file. The call fills the error text itself, which is why Fail is not
    // used here.
    if (!WriteCustomStrings(source, strings, m_ErrorText)) {
      row.outcome = -1;
      return false;
    }
    m_InstalledUninstaller = target;
  } else if (row.kind == JX_PAYLOAD_ICON) {
    // An icon named by the options but not found on disk is passed over, and the payload's icon is
    // installed instead.
    if (loaded && !options.m_ShortcutIconFile.IsEmpty() && IsExist(options.m_ShortcutIconFile)) {
      source = options.m_ShortcutIconFile;
      target = Joined(folder, FileNameOf(source));
    }
    m_InstalledIcon = target;
    m_Back.iconPath = target;
  } else if (row.kind == JX_PAYLOAD_SPLASH) {
    if (loaded) {
      m_Settings[408] = options.m_SplashImagePath;
      m_Settings[409] = options.m_SplashShowMessage;
    }
    m_Back.splashMessage = m_Settings[409];
    if (!IsSettingSet(408)) {
      m_Back.splashImage.Empty();
      // Having no splash image is no error: the row succeeds without copying and its outcome stays
      // 0.
      return true;
    }
    target = Joined(folder, FileNameOf(m_Settings[408]));
    if (loaded) source = m_Settings[408];
    // The setting changes its meaning here, from the source image to the installed one, which the
    // argument file and the uninstall entry need. The source must therefore be taken from it
    // first.
    m_Settings[408] = target;
    m_Back.splashImage = target;
  } else if (IsSettingSet(409)) {
    m_Back.splashMessage = m_Settings[409];
  }

  // The copy in place is the one compared: a launcher installed under a
  // name of its own is not passed over because another application's
  // launcher of the same version sits beside it.
  if (row.flags[1] == u'v' && !IsNewerVersion(temp, row.fileName, folder, FileNameOf(target))) {
    // Nothing newer to install is no failure while a copy is in place; a
    // payload copy without a version (or none at all) that leaves the row
    // with nothing installed is.
    if (!IsExist(target)) return Fail(row, IsExist(source) ? JX_ERROR_BAD_FORMAT : JX_ERROR_FILE_NOT_FOUND);
    // Leaving here also skips the kind's action, so an archive passed over as not newer is not
    // unpacked again.
    row.outcome = 1;
    return true;
  }
  // The old file stays in place until the new one is whole.
  if (!CopyEngineFile(source, target)) return Fail(row, JxPortGetLastError());
  // The launcher and the other programs need the execute permission: 0755 lets everybody read and
  // run the file and only its owner change it.
  if (row.kind == JX_INSTALLFILE_PROGRAM) chmod(Jx_Path::ToSystemPath(target).c_str(), 0755);
  if (!RunKindAction(row, target)) return false;
  row.outcome = 1;
  return true;
}

bool CBQEngineInstallThread::RunKindAction(JX_INSTALL_FILE& row, const Jx_XString& target) {
  const bool loaded = OptionsLoaded();
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  const Jx_XString folder = InstallFolderOf(row);
  Jx_XString local = Joined(folder, m_Settings[700]);
  AddBackslash(local);
  const std::u16string_view name(row.fileName);
  // An archive the options deliver takes the place of the payload's own.
  auto replacement = [&](const Jx_XString& delivered) {
    // Gives the path of the archive to use. When the delivered one is taken, the payload's copy is
    // deleted at once; the caller deletes the returned path after use, so a delivered archive is
    // used up as well.
    if (loaded && IsExist(delivered)) {
      DeleteEngineFile(target);
      return delivered;
    }
    return target;
  };
  if (row.kind == JX_PAYLOAD_PROJECT) {
    const Jx_XString archive = replacement(options.m_ApplicationArchive);
    if (m_InstallMode == 1) {
      UnzipToFolder(archive, local);
      m_LocalProjectFolder = local;
    } else if (m_InstallMode == 2) {
      UnzipToFolder(archive, m_CachedProjectFolder);
      // Saves the project's list under a second name, because the resource archive's row deletes
      // Include_Files.txt after unpacking. InstallEngine restores it at the end.
      CopyEngineFile(Joined(m_CachedProjectFolder, u"Include_Files.txt"),
                     Joined(m_CachedProjectFolder, u"Include_Files2.txt"));
    }
    DeleteEngineFile(archive);
  } else if (row.kind == JX_PAYLOAD_ARCHIVE && (name == u"drovanalib.zip" || name == u"Resource.zip")) {
    const bool resources = name == u"Resource.zip";
    const Jx_XString archive = replacement(resources ? options.m_ResourceArchive : options.m_FrameworkArchive);
    if (m_InstallMode == 1) {
      UnzipToFolder(archive, local);
    } else if (m_InstallMode == 2) {
      UnzipToFolder(archive, m_CachedProjectFolder);
      if (resources) DeleteEngineFile(Joined(m_CachedProjectFolder, u"Include_Files.txt"));
    }
    DeleteEngineFile(archive);
  } else if (row.kind == JX_PAYLOAD_ARCHIVE && name == u"BinaryDLL.zip") {
    // Unlike the application's archives, this one is unpacked in every mode, straight into the
    // install folder.
    UnzipToFolder(target, folder);
    DeleteEngineFile(target);
  } else if (row.kind == JX_PAYLOAD_BOOTSTRAP) {
    const Jx_XString start = replacement(options.m_StartFile);
    const Jx_XString cache = ExpandPathMacro(u"%CACHE%", Jx_XString(), 0);
    if (m_InstallMode == 1) {
      m_Settings[705] = Joined(local, u"start.json");
      const Jx_XString& program = m_Settings[700];
      // Without a name of its own the application has no cache folder to
      // clear: the cache folder itself holds every application's.
      if (IsPlainName(program)) {
        const Jx_XString appCache = Joined(cache, program);
        if (IsDirectory(appCache)) DeleteFolderTree(appCache);
      }
      // The cache database named after the bootstrap's address goes; an
      // earlier setup wrote that address unencoded.
      Jx_XString rawAddress(u"file://");
      rawAddress.Append(Jx_Path::ToSlashes(m_Settings[705]));
      for (const Jx_XString& address : {PathToFileUrl(m_Settings[705]), rawAddress}) {
        Jx_XString database = MakeSafeFileName(address);
        database.Append(u"_");
        database.Append(MakeSafeFileName(program));
        database.Append(u".db");
        const Jx_XString databasePath = Joined(cache, database);
        if (IsExist(databasePath)) DeleteEngineFile(databasePath);
      }
      if (!CopyEngineFile(start, m_Settings[705])) return Fail(row, JxPortGetLastError());
    } else if (m_InstallMode == 2) {
      if (!CopyEngineFile(start, Joined(m_CachedProjectFolder, u"start.json"))) return Fail(row, JxPortGetLastError());
    }
    // The launcher is started from anywhere: in mode 1 it finds the
    // installed bootstrap by its absolute file address.
    m_Back.bootstrap = m_InstallMode == 1 ? PathToFileUrl(m_Settings[705]) : m_Settings[705];
    // The bootstrap now lies in the project folder in modes 1 and 2, so the file it was copied
    // from goes. In modes 0 and 3 it is removed without having been copied.
    DeleteEngineFile(start);
  }
  return true;
}

// Two tests decide. The argument file is written when setting 401 is "true", when the type is
// neither "none" nor "userselect", or when it is "none" and there is a splash image or message.
// Shortcuts need one of the first two. So "none" with a splash image gives the file but no
// shortcut, and an empty type also gives the file alone, as it names neither place.
void CBQEngineInstallThread::WriteArgumentFileAndShortcuts() {
  const Jx_SetupOptions& options = m_Owner->GetOptions();
  const bool always = JxSetupIs(m_Settings[401], u"true");
  const bool splashImage = IsSettingSet(408), splashMessage = IsSettingSet(409);
  const bool allUsers = JxSetupIs(m_Settings[407], u"true");
  Jx_XString type = m_Settings[404];
  if (OptionsLoaded()) {
    type = options.m_ShortcutInstallType;
    m_Settings[704] = options.m_ApplicationKey;
    m_Settings[705] = options.m_BootstrapJson;
    m_Settings[603] = options.m_AutoUpdate;
    m_Back.shortcutType = type;
  }
  // A bootstrap packed in the setup (mode 1) was installed with the
  // application: the option names only its file, which the launcher could
  // not find; the argument file gets the installed file's address.
  if (m_InstallMode == 1 && !m_Back.bootstrap.IsEmpty()) m_Settings[705] = m_Back.bootstrap;
  // Set before the first return, so the owner gets the value even when no argument file is
  // written.
  m_Back.autoUpdate = m_Settings[603];
  const bool byType = !JxSetupIs(type, u"none") && !JxSetupIs(type, u"userselect");
  if (!always && !byType && !(JxSetupIs(type, u"none") && (splashImage || splashMessage))) return;
  if (!IsExist(m_InstalledLauncher) || !IsSettingSet(704) || !IsSettingSet(705)) return;
  if (!WriteLauncherIni(m_InstalledLauncher, m_Settings[704], m_Settings[705], m_Settings[408], m_Settings[409],
                        m_Settings[603], m_Settings[410], options.m_OnlyOne))
    return;
  if (!always && !byType) return;
  const Jx_XString name = IsSettingSet(700) ? m_Settings[700] : Jx_XString(u"Drovana N");
  const bool desktop = JxSetupIs(type, u"all") || JxSetupIs(type, u"desktop");
  const bool programs = JxSetupIs(type, u"all") || JxSetupIs(type, u"startmenu");
  const Jx_XString& key = m_Settings[704];
  // CreateAppShortcut leaves the path in m_LastShortcut, which the next call overwrites, so it is
  // copied at once. After a failure the field stays empty and the uninstall entry names no such
  // shortcut.
  if (desktop &&
      CreateAppShortcut(name, m_InstalledLauncher, m_InstalledIcon, u"DeskTop", Jx_XString(), allUsers, key))
    m_DesktopShortcut = m_LastShortcut;
  if (programs &&
      CreateAppShortcut(name, m_InstalledLauncher, m_InstalledIcon, u"Programs", Jx_XString(), allUsers, key))
    m_ProgramsShortcut = m_LastShortcut;
}

// Any kind not tested for means the desktop; "DeskTop" gets there that way. The result is empty
// when the system folder cannot be found, and CreateAppShortcut then makes nothing.
Jx_XString CBQEngineInstallThread::GetShortcutFolder(const Jx_XString& kind, bool allUsers) {
  int csidl;
  if (JxSetupIs(kind, u"startmenu") || JxSetupIs(kind, u"start menu"))
    csidl = allUsers ? JX_CSIDL_COMMON_PROGRAMS : JX_CSIDL_STARTMENU;
  else if (JxSetupIs(kind, u"StartUp")) csidl = allUsers ? JX_CSIDL_COMMON_STARTUP : JX_CSIDL_STARTUP;
  else if (JxSetupIs(kind, u"Programs")) csidl = allUsers ? JX_CSIDL_COMMON_PROGRAMS : JX_CSIDL_PROGRAMS;
  else csidl = allUsers ? JX_CSIDL_COMMON_DESKTOPDIRECTORY : JX_CSIDL_DESKTOP;
  Jx_XString folder;
  if (GetSpecialFolder(csidl, folder) != 0) folder.Empty();
  return folder;
}

bool CBQEngineInstallThread::CreateAppShortcut(const Jx_XString& name, const Jx_XString& target,
                                               const Jx_XString& icon, const Jx_XString& folderKind,
                                               const Jx_XString& arguments, bool allUsers,
                                               const Jx_XString& applicationKey) {
  const Jx_XString folder = GetShortcutFolder(folderKind, allUsers);
  if (folder.IsEmpty() || !IsPlainName(name)) return false;
  const Jx_XString link = JxShortcutFileName(Joined(folder, name));
  // An empty icon and the word DEFAULT_PATH both mean no icon of its own; the shortcut is then
  // written without a description too.
  const bool hasIcon = !icon.IsEmpty() && !JxSetupIs(icon, u"DEFAULT_PATH");
  const Jx_XString description = IsSettingSet(700) ? m_Settings[700] : Jx_XString();
  // A shortcut that was not written is not recorded as made.
  const int result = hasIcon ? CreateShortcutByScript(link, target, arguments, icon, Jx_XString(), description,
                                                      allUsers, applicationKey)
                             : CreateShortcutByScript(link, target, arguments, Jx_XString(), Jx_XString(),
                                                      Jx_XString(), allUsers, applicationKey);
  if (result != 0) return false;
  m_LastShortcut = link;
  return true;
}

void CBQEngineInstallThread::CleanupTempPayload() {
  const Jx_XString temp = GetTempFolder();
  // Without a temporary folder the deletions below would work on bare names outside it.
  if (temp.IsEmpty()) return;
  for (const JX_INSTALL_FILE& row : m_Rows) {
    const Jx_XString file = Joined(temp, row.fileName);
    // The archive's entries are read before the archive itself is deleted further down, since they
    // tell which unpacked files to remove.
    if (std::u16string_view(row.fileName) == u"BinaryDLL.zip") {
      // Only names that stay inside the folder; the folder goes whole below.
      for (const Jx_XString& entry : ZipEntryNames(file)) {
        const Jx_XString relative = Jx_ArchiveEntry::SafeRelativeName(entry);
        if (!relative.IsEmpty() && relative.GetAt(relative.GetLength() - 1) != u'/')
          DeleteEngineFile(Joined(temp, relative));
      }
    }
    DeleteEngineFile(file);
  }
  for (const char16_t* sub : {u"SetupResource/", u"SetupResource_x64/", u"ProjectResource_x64/"}) {
    const Jx_XString folder = Joined(temp, sub);
    if (IsDirectory(folder)) DeleteFolderTree(folder);
  }
  Jx_XString user = ExpandPathMacro(u"%USERAPP%SetupResource", Jx_XString(), 0);
  AddBackslash(user);
  if (IsDirectory(user)) DeleteFolderTree(user);
  // Comes last, when the files and subfolders have been removed.
  RemoveTempFolder();
}
