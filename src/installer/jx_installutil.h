// The installer's utility layer: the table of well-known folders, the path
// macros between percent signs, file and folder operations, disk space, file
// dates and facts about the system.
//
// The setup installs per user, as the user who runs it: the programs folder
// is $HOME/.local/opt/, the desktop, start menu and Startup folders are the
// user's own, and "administrator" means the right to create and write the
// programs folder and the registry store. The Windows folder, the system
// folder and the system drive have no counterpart here and stay empty.
//
// Folder texts end with '/'. Texts that come from option files or strings
// may use '\': it turns into '/' where such a path enters these functions.
// Operations answer 1 for yes or success and 0 for no or failure unless
// their comment says otherwise.
#ifndef JX_INSTALLUTIL_H
#define JX_INSTALLUTIL_H

#include <cstdint>

#include "basic/jx_xstring.h"

// The path without its trailing slashes; "/" stays.
Jx_XString JxWithoutTrailingSlash(Jx_XString path);

// True when a setting holds a value: neither empty nor the placeholder the
// setup program was built with (in any ASCII case).
bool JxSettingIsSet(const Jx_XString& text, const char16_t* placeholder);

// Shell folder numbers that callers pass to GetSpecialFolder.
enum : int {
  JX_CSIDL_DESKTOP = 0,
  JX_CSIDL_PROGRAMS = 2,
  JX_CSIDL_PERSONAL = 5,
  JX_CSIDL_STARTUP = 7,
  JX_CSIDL_STARTMENU = 11,
  JX_CSIDL_COMMON_PROGRAMS = 23,
  JX_CSIDL_COMMON_STARTUP = 24,
  JX_CSIDL_COMMON_DESKTOPDIRECTORY = 25,
  JX_CSIDL_APPDATA = 26,
  JX_CSIDL_LOCAL_APPDATA = 28,
  JX_CSIDL_COMMON_APPDATA = 35,
  JX_CSIDL_WINDOWS = 36,
  JX_CSIDL_SYSTEM = 37,
  JX_CSIDL_PROGRAM_FILES = 38,
};

// Kind bits of a row of a file table.
enum : uint32_t {
  JX_INSTALLFILE_LIBRARY = 1,
  JX_INSTALLFILE_PROGRAM = 2,
  JX_INSTALLFILE_DATA = 0x2000,
};

// One row of a file table: what to install and how. A resource id of -1
// ends a table.
struct JX_INSTALL_FILE {
  int resourceId;
  uint32_t kind;
  const char16_t* fileName;
  const char16_t* folder;
  const char16_t* flags;
  const char16_t* extra;
  int outcome;
};

// The runtime's own files, as the Linux runtime installs them, ended by a
// row with resource id -1.
extern const JX_INSTALL_FILE g_jxEngineFileTable[];

// The product folder and the version folder below it.
#define JX_INSTALL_PRODUCT_FOLDER u"Kwendorf/Drovana N/"
#define JX_INSTALL_VERSION_FOLDER u"21"

class BQEngineInstallUtil {
 public:
  BQEngineInstallUtil();

  // 0 with the folder in `out`, or 0x80080000 | error when there is no such
  // folder. Folders of the table come from it; others are asked each time.
  int GetSpecialFolder(int csidl, Jx_XString& out);
  // The base folder of type 0 (the user's low-integrity data folder), 1 (all
  // users' data) or 2 (the user's local data), ending with '/', created when
  // missing.
  Jx_XString GetAppDataFolder(int type);
  Jx_XString GetProgramFilesFolder();
  // Expands every %NAME% of the path (names without regard to case); the
  // text before a macro is dropped, as the install paths expect.
  Jx_XString ExpandPathMacro(const Jx_XString& path, const Jx_XString& componentFolder, int type);

  // 0 when the folder exists afterwards, else 0x80070000 | error, or
  // 0x80004005 when a missing folder has no parent in its text.
  static int CreateDirectoryTree(const Jx_XString& path);
  // Removes the folder and what it holds; a symbolic link is removed itself,
  // never followed. 1 when the folder is gone.
  static int DeleteFolderTree(const Jx_XString& path);
  // 0 when the file does not exist, else whether deleting it succeeded.
  static int DeleteFileForce(const Jx_XString& path);
  static int PathExists(const Jx_XString& path);
  static int IsDirectory(const Jx_XString& path);
  // Appends '/' when the text does not end with one (an empty text stays empty).
  static void AddBackslash(Jx_XString& text);
  static Jx_XString PathToFileUrl(const Jx_XString& path);
  // The text without \ / : * ? < > | and '.'.
  static Jx_XString MakeSafeFileName(const Jx_XString& text);
  // Writes the argument file beside a launcher copy (see
  // JxPortLauncherIniPath), replacing an earlier one, and makes it
  // read-only. 1 when the application key and bootstrap address were
  // written, else 0. `splashMessage` becomes the value written.
  int WriteLauncherIni(const Jx_XString& launcherPath, const Jx_XString& applicationKey,
                       const Jx_XString& bootstrap, const Jx_XString& splashImage, Jx_XString& splashMessage,
                       const Jx_XString& autoUpdate, const Jx_XString& splashConfig, const Jx_XString& onlyOne);
  // Makes the shortcut file (see jx_shortcut.h, CreateShellLink) with its
  // folder: 0, or an error in the HRESULT form.
  int CreateShortcutByScript(const Jx_XString& link, const Jx_XString& target, const Jx_XString& arguments,
                             const Jx_XString& icon, const Jx_XString& workingFolder, const Jx_XString& description,
                             int elevate, const Jx_XString& applicationKey = Jx_XString());
  // No browser sandbox starts the setup here: always 0.
  int IsProtectedModeProcess() const { return 0; }
  int IsVistaOrLater() const { return 1; }
  int IsNT() const { return 1; }

  const Jx_XString& GetUserName() const { return m_UserName; }
  const Jx_XString& GetLocalLow() const { return m_LocalLow; }

 protected:
  void InitFolders();

  Jx_XString m_UserName;
  Jx_XString m_WindowsFolder;  // none here: stays empty
  Jx_XString m_SystemDrive;    // none here: stays empty
  Jx_XString m_SystemFolder;   // none here: stays empty
  Jx_XString m_ProgramFiles;
  Jx_XString m_RoamingData;
  Jx_XString m_LocalData;
  Jx_XString m_LocalLow;
  Jx_XString m_MacroDocuments;
  Jx_XString m_MacroExecutable;
  Jx_XString m_Desktop;
  Jx_XString m_StartMenu;
  Jx_XString m_Programs;
  Jx_XString m_Personal;
};

int IsExist(const Jx_XString& path);
int IsDirectory(const Jx_XString& path);
int DeleteFolderTree(const Jx_XString& path);
// Makes the folder and its missing parents; always 1.
int CreateFolderTree(const Jx_XString& path);
// 1 when the empty folder was removed.
int RemoveFolder(const Jx_XString& path);
// A folder this process made for itself under $TMPDIR or /tmp (fresh name,
// mode 0700), so that no other user can plant files in what the setup
// unpacks; the same answer for the rest of the process, ending with '/'.
// Empty when it cannot be made.
Jx_XString GetTempFolder();
// Removes the folder of GetTempFolder and what it holds (at the end of a run).
void RemoveTempFolder();
// The folder of the running program, ending with '/'.
Jx_XString GetModuleFolder();
// The user's low-integrity data folder, created, kept for the process.
Jx_XString GetLocalLowFolder();
int GetSpecialFolderPath(int csidl, Jx_XString& out);
// 1 and the MiB free to the caller on the volume of `path`, or 0.
int GetDiskFreeMB(const Jx_XString& path, uint32_t& freeMB);
// 1 and the last-write time in seconds since 1970, or 0 (also for a time
// before 1970).
int GetFileDate(const Jx_XString& path, int64_t& date);
int IsVistaOrLater();
// The face name of the desktop's font for controls (empty when none).
Jx_XString GetDefaultGuiFontName();
// 1 when the process may create and write the programs folder and the
// registry store.
int IsUserAdmin();
// The system's real name; also stored in `name`.
Jx_XString GetOsName(Jx_XString& name);
Jx_XString GetOsEditionName();

#endif  // JX_INSTALLUTIL_H
