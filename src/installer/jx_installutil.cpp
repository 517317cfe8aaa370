/*
 * Finds and makes the setup's folders, expands path macros and carries out the file operations of
 * the install. The constructor asks the platform layer for the base folders and keeps them in
 * members, from which GetSpecialFolder answers; GetAppDataFolder, which the macros build on, asks
 * again on each call and creates what it names. Deletions look with lstat first, so a link is
 * removed and not followed. One private temporary folder is shared by the whole process behind a
 * lock: the first GetTempFolder clears leftovers of ended setups and makes it, and
 * RemoveTempFolder deletes it and forgets its path.
 */
#include "installer/jx_installutil.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/jx_dir.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "port/jx_port_display.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_sysinfo.h"

// The closing row has null texts, so a loop over the table must test the resource id before it
// reads a name or folder, and new rows go above it.
const JX_INSTALL_FILE g_jxEngineFileTable[] = {
    {0, JX_INSTALLFILE_PROGRAM, u"drovana", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_LIBRARY, u"libBBasicLib.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_LIBRARY, u"libBFrameworkLib.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_LIBRARY, u"libBMemLib.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_LIBRARY, u"libdrovanalib.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_LIBRARY, u"libdrovanaWinRTLib.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    // The web-view plug-in, which the runtime loads on first use.
    {0, JX_INSTALLFILE_LIBRARY, u"libdrovanawebkit.so", u"Kwendorf/Drovana N/21", u"Uvx", u"", 0},
    {0, JX_INSTALLFILE_PROGRAM, u"DrovanaN_Uninstaller", u"Kwendorf/Drovana N/21", u"Uax", u"", 0},
    {-1, 0, nullptr, nullptr, nullptr, nullptr, 0},
};

namespace {

// The port's result code is dropped: callers recognise a missing folder by the empty text.
Jx_XString Known(Jx_PortFolder folder) {
  Jx_XString out;
  JxPortGetKnownFolder(folder, out);
  return out;
}

// A known folder, created when missing: a base folder of the user's own
// data is made the user's alone, as the base-directory rules ask.
Jx_XString KnownMade(Jx_PortFolder folder) {
  Jx_XString out = Known(folder);
  // With no known folder there is nothing to make. The result of MakeDir is not looked at, so a
  // path coming back does not prove that the folder exists.
  if (!out.IsEmpty())
    Jx_Dir::MakeDir(out, folder == Jx_PortFolder::kCommonAppData ? JX_DIR_SHARED : JX_DIR_PRIVATE);
  return out;
}

// Looks at the entry itself and not at a link's target, so a link that points nowhere still counts
// as present and can be deleted.
bool LStat(const Jx_XString& path, struct stat& st) {
  std::string p = Jx_Path::ToSystemPath(path);
  return !p.empty() && lstat(p.c_str(), &st) == 0;
}

// Expansions of one path; a macro whose value holds itself (a component
// folder "%COMPONENT%") would otherwise expand for ever.
constexpr int kMaxMacroExpansions = 64;

}  // namespace

// "/a/b//" becomes "/a/b" and "///" becomes "/": the length test keeps the root from turning into
// an empty path.
Jx_XString JxWithoutTrailingSlash(Jx_XString path) {
  while (path.GetLength() > 1 && path.GetAt(path.GetLength() - 1) == u'/') path.Delete(path.GetLength() - 1, 1);
  return path;
}

bool JxSettingIsSet(const Jx_XString& text, const char16_t* placeholder) {
  return !text.IsEmpty() && text.CompareNoCase(placeholder) != 0;
}

BQEngineInstallUtil::BQEngineInstallUtil() { InitFolders(); }

void BQEngineInstallUtil::InitFolders() {
  JxPortGetUserName(m_UserName);
  // A programs folder that is already set is kept; GetProgramFilesFolder stores its answer in
  // m_ProgramFiles itself.
  if (m_ProgramFiles.IsEmpty()) GetProgramFilesFolder();
  m_RoamingData = KnownMade(Jx_PortFolder::kRoamingAppData);
  m_LocalData = KnownMade(Jx_PortFolder::kLocalAppData);
  m_LocalLow = KnownMade(Jx_PortFolder::kLocalAppDataLow);
  // The user's own folders are made only when something goes into them (a
  // shortcut makes its folder): a setup that fails leaves none behind.
  m_Desktop = Known(Jx_PortFolder::kDesktop);
  // The start menu and its programs folder are one folder here.
  m_StartMenu = Known(Jx_PortFolder::kStartMenuPrograms);
  m_Programs = m_StartMenu;
  m_Personal = Known(Jx_PortFolder::kDocuments);
}

// Numbers with a member are answered from it, the rest through GetSpecialFolderPath. The error
// value has its top bit set, so as an int it is negative. Note that 0 means success here but
// failure in GetSpecialFolderPath.
int BQEngineInstallUtil::GetSpecialFolder(int csidl, Jx_XString& out) {
  switch (csidl) {
    case JX_CSIDL_DESKTOP: out = m_Desktop; break;
    case JX_CSIDL_PROGRAMS: out = m_Programs; break;
    case JX_CSIDL_PERSONAL: out = m_Personal; break;
    case JX_CSIDL_STARTMENU: out = m_StartMenu; break;
    case JX_CSIDL_APPDATA: out = m_RoamingData; break;
    case JX_CSIDL_LOCAL_APPDATA: out = m_LocalData; break;
    // This member and m_SystemFolder stay empty, so both numbers end in the error at the bottom.
    case JX_CSIDL_WINDOWS: out = m_WindowsFolder; break;
    case JX_CSIDL_SYSTEM: out = m_SystemFolder; break;
    case JX_CSIDL_PROGRAM_FILES: out = GetProgramFilesFolder(); break;
    default: {
      Jx_XString folder;
      if (!GetSpecialFolderPath(csidl, folder)) {
        out.Empty();
        return static_cast<int>(0x80080000u | JX_ERROR_FILE_NOT_FOUND);
      }
      out = folder;
      return 0;
    }
  }
  return out.IsEmpty() ? static_cast<int>(0x80080000u | JX_ERROR_FILE_NOT_FOUND) : 0;
}

Jx_XString BQEngineInstallUtil::GetAppDataFolder(int type) {
  switch (type) {
    case 1: return KnownMade(Jx_PortFolder::kCommonAppData);
    case 2: return KnownMade(Jx_PortFolder::kLocalAppData);
    // Any type other than 1 and 2 lands here, not just 0.
    default: return KnownMade(Jx_PortFolder::kLocalAppDataLow);
  }
}

Jx_XString BQEngineInstallUtil::GetProgramFilesFolder() {
  if (m_ProgramFiles.IsEmpty()) m_ProgramFiles = Known(Jx_PortFolder::kPrograms);
  return m_ProgramFiles;
}

// Each round replaces the first macro, together with all text before it, by a full folder path and
// then scans the result again. With type 2, "old/%CACHE%img" becomes the version folder under the
// local data folder, followed by "Cache/img". Since earlier text is dropped, the last macro of a
// path decides where it points.
Jx_XString BQEngineInstallUtil::ExpandPathMacro(const Jx_XString& path, const Jx_XString& componentFolder,
                                                int type) {
  Jx_XString result = Jx_Path::ToSlashes(path);
  // After the last permitted round the text is returned as it is, with any macro still in it.
  for (int round = 0; round < kMaxMacroExpansions && !result.IsEmpty(); ++round) {
    int open = result.Find(u'%');
    if (open < 0) break;
    int close = result.Find(u'%', open + 1);
    // A single percent sign without a partner is ordinary text and stays.
    if (close < 0) break;
    Jx_XString name = result.GetMid(open + 1, close - open - 1);
    // Asked for before the name is known, so the base folder of `type` gets created even when the
    // macro, such as %EXECUTE%, does not use it.
    Jx_XString base = GetAppDataFolder(type);
    Jx_XString version = base;
    version.Append(JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER u"/");
    Jx_XString replacement;
    if (name.CompareNoCase(u"INSTALLROOT") == 0) {
      replacement = base;
      replacement.Append(JX_INSTALL_PRODUCT_FOLDER);
    } else if (name.CompareNoCase(u"COMPONENT") == 0) {
      if (!componentFolder.IsEmpty()) {
        // Taken without a slash being added, so the text after the macro must bring its own: "/c"
        // with "%COMPONENT%/x" gives "/c/x". The default below already ends with one.
        replacement = Jx_Path::ToSlashes(componentFolder);
      } else {
        replacement = version;
        replacement.Append(u"Component/");
      }
    } else if (name.CompareNoCase(u"USERAPP") == 0) {
      replacement = GetAppDataFolder(0);
      AddBackslash(replacement);
      replacement.Append(JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER u"/");
    } else if (name.CompareNoCase(u"ALLUSERAPP") == 0) {
      replacement = GetAppDataFolder(1);
      AddBackslash(replacement);
    } else if (name.CompareNoCase(u"USERAPPLOCAL") == 0) {
      replacement = GetAppDataFolder(2);
      AddBackslash(replacement);
    } else if (name.CompareNoCase(u"THEME") == 0) {
      replacement = version;
      replacement.Append(u"Cache/Theme/");
    } else if (name.CompareNoCase(u"CACHE") == 0) {
      replacement = version;
      replacement.Append(u"Cache/");
    } else if (name.CompareNoCase(u"MYDOCUMENT") == 0 || name.CompareNoCase(u"DOCUMENT") == 0) {
      // The macro works on its own copy, so the added slash does not change m_Personal, which
      // GetSpecialFolder hands out.
      if (m_MacroDocuments.IsEmpty()) m_MacroDocuments = m_Personal;
      AddBackslash(m_MacroDocuments);
      replacement = m_MacroDocuments;
    } else if (name.CompareNoCase(u"EXECUTE") == 0) {
      if (m_MacroExecutable.IsEmpty()) m_MacroExecutable = GetModuleFolder();
      AddBackslash(m_MacroExecutable);
      replacement = m_MacroExecutable;
    } else {
      // Unknown names, and the empty name in "%%", stand for the version folder.
      replacement = version;
    }
    replacement.Append(result.GetMid(close + 1));
    result = replacement;
  }
  return result;
}

// Tries the deepest folder first and climbs only when its parent is missing. For "/a/b/c" with
// just "/a" present, mkdir of c fails with ENOENT, the recursive call makes "/a/b", and the final
// call makes c.
int BQEngineInstallUtil::CreateDirectoryTree(const Jx_XString& path) {
  Jx_XString folder = JxWithoutTrailingSlash(Jx_Path::ToSlashes(path));
  std::string p = Jx_Path::ToSystemPath(folder);
  if (p.empty()) return static_cast<int>(0x80004005u);
  struct stat st;
  // stat follows links, so a link to a folder is accepted as the folder.
  if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  if (mkdir(p.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err == EEXIST) return 0;
  uint32_t error = JxPortErrorFromErrno(err);
  // Only ENOENT can be cured by making the parent; errors such as a denied permission are reported
  // at once.
  if (err != ENOENT) return static_cast<int>(0x80070000u | error);
  int slash = folder.ReverseFind(u'/');
  if (slash <= 0) return static_cast<int>(0x80004005u);
  int parent = CreateDirectoryTree(folder.GetLeft(slash));
  if (parent < 0) return parent;
  return CreateDirectoryTree(folder);
}

int BQEngineInstallUtil::DeleteFolderTree(const Jx_XString& path) {
  // The slash has to go before the lstat: with "link/" the system would resolve the link and the
  // test below would see the target folder.
  Jx_XString folder = JxWithoutTrailingSlash(Jx_Path::ToSlashes(path));
  struct stat st;
  // Nothing to remove answers 0, the same as a failed removal.
  if (folder.IsEmpty() || !LStat(folder, st)) return 0;
  // A link in the place of the folder is removed itself: what it points to
  // belongs to someone else.
  if (S_ISLNK(st.st_mode)) return unlink(Jx_Path::ToSystemPath(folder).c_str()) == 0 ? 1 : 0;
  if (!S_ISDIR(st.st_mode)) return 0;
  return Jx_Dir::DeleteDir(folder, true);
}

int BQEngineInstallUtil::DeleteFileForce(const Jx_XString& path) {
  struct stat st;
  if (!LStat(path, st)) return 0;
  // unlink takes away a link and leaves its target alone.
  return unlink(Jx_Path::ToSystemPath(path).c_str()) == 0 ? 1 : 0;
}

int BQEngineInstallUtil::PathExists(const Jx_XString& path) { return Jx_Dir::IsExist(path); }

int BQEngineInstallUtil::IsDirectory(const Jx_XString& path) { return Jx_Dir::IsDir(path); }

// An empty text means "no folder"; adding a slash would turn it into the root.
void BQEngineInstallUtil::AddBackslash(Jx_XString& text) {
  if (!text.IsEmpty() && text.GetAt(text.GetLength() - 1) != u'/') text.Append(u"/", 1);
}

Jx_XString BQEngineInstallUtil::PathToFileUrl(const Jx_XString& path) {
  Jx_XString url = path;
  url.Trim();
  // Encoded, so that a folder whose name holds "?", "#" or "%" is read back
  // as the same path by the launcher's loads.
  return url.Find(u"://") >= 0 ? url : Jx_Path::ToFileUrl(url);
}

// Characters are dropped, not replaced: "a.b/c?" becomes "abc". Different texts can therefore give
// the same name, and a text made up of these characters gives an empty one.
Jx_XString BQEngineInstallUtil::MakeSafeFileName(const Jx_XString& text) {
  std::u16string out;
  for (char16_t c : text.View()) {
    if (std::u16string_view(u"\\/:*?<>|.").find(c) == std::u16string_view::npos) out.push_back(c);
  }
  return Jx_XString(std::u16string_view(out));
}

int IsExist(const Jx_XString& path) {
  if (path.IsEmpty()) return 0;
  Jx_XString p = Jx_Path::ToSlashes(path);
  if (p.GetLength() > 1 && p.GetAt(p.GetLength() - 1) == u'/') p.Delete(p.GetLength() - 1, 1);
  if (p.GetLength() >= 7 && p.GetLeft(7).CompareNoCase(u"file://") == 0) p.Delete(0, 7);
  return BQEngineInstallUtil::PathExists(p);
}

int IsDirectory(const Jx_XString& path) { return BQEngineInstallUtil::IsDirectory(path); }

int DeleteFolderTree(const Jx_XString& path) {
  return path.IsEmpty() ? 0 : BQEngineInstallUtil::DeleteFolderTree(path);
}

int CreateFolderTree(const Jx_XString& path) {
  Jx_Dir::MakeDir(Jx_Path::ToSlashes(path));
  return 1;
}

// rmdir refuses a folder that still holds something, so no content is lost through this call.
int RemoveFolder(const Jx_XString& path) {
  std::string p = Jx_Path::ToSystemPath(path);
  return !p.empty() && rmdir(p.c_str()) == 0 ? 1 : 0;
}

namespace {
// Held while the folder is made as well as while it is read, so two threads asking at once cannot
// make two folders.
Jx_Mutex g_tempLock;
Jx_XString g_tempFolder JX_GUARDED_BY(g_tempLock);

// Shared by the code that names the folder and the code that searches for leftovers; the search
// expects a process id and '-' right after it.
constexpr char kTempPrefix[] = "drovana-setup-";

// Removes the private folders that setups ended before their cleanup (a
// killed setup) left in `base`: the user's own folders of the setup's name
// whose process no longer runs.
void RemoveAbandonedTempFolders(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (!dir) return;
  // Paths are gathered first and deleted after closedir, so the listing does not change while it
  // is being read.
  std::vector<std::string> abandoned;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + sizeof kTempPrefix - 1, &end, 10);
    // A name like "<prefix>4711-Ab3xYz" yields 4711. Names without a number yield 0 and are
    // skipped; kill would also take 0 or a negative number as a process group.
    if (pid <= 0 || !end || *end != '-') continue;
    struct stat st;
    const std::string path = base + name;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    // Signal 0 delivers nothing and just tests whether the process exists. ESRCH alone proves that
    // it is gone: EPERM means that it runs under another user. errno is meaningful here because it
    // is read only after kill has failed.
    if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    abandoned.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : abandoned) BQEngineInstallUtil::DeleteFolderTree(Jx_XString::FromUtf8(path));
}

}  // namespace

// A failure is not remembered, so the next call tries again.
Jx_XString GetTempFolder() {
  Jx_MutexLock hold(g_tempLock);
  if (!g_tempFolder.IsEmpty()) return g_tempFolder;
  Jx_XString base = Known(Jx_PortFolder::kTemp);
  if (base.IsEmpty()) return Jx_XString();
  RemoveAbandonedTempFolders(Jx_Path::ToSystemPath(base));
  // The process id in the name tells a later setup whether its owner still
  // runs.
  std::string pattern = Jx_Path::ToSystemPath(base) + kTempPrefix + std::to_string(getpid()) + "-XXXXXX";
  // mkdtemp makes the folder with mode 0700 under a fresh name.
  if (!mkdtemp(pattern.data())) return Jx_XString();
  // mkdtemp has written the final name over the X characters, so `pattern` now holds the real
  // path.
  g_tempFolder = Jx_XString::FromUtf8(pattern + "/");
  return g_tempFolder;
}

void RemoveTempFolder() {
  // The lock stays held during the deletion, so no thread is handed the folder while it
  // disappears. Once the path is emptied, a later GetTempFolder makes a fresh one.
  Jx_MutexLock hold(g_tempLock);
  if (g_tempFolder.IsEmpty()) return;
  BQEngineInstallUtil::DeleteFolderTree(g_tempFolder);
  g_tempFolder.Empty();
}

Jx_XString GetModuleFolder() {
  Jx_XString folder;
  JxPortGetExecutableFolder(folder);
  return folder;
}

Jx_XString GetLocalLowFolder() {
  static const Jx_XString folder = KnownMade(Jx_PortFolder::kLocalAppDataLow);
  return folder;
}

// Several numbers share a folder: the common desktop is the user's own desktop, and the start menu
// is its programs folder. The port's 0 for success is turned into 1.
int GetSpecialFolderPath(int csidl, Jx_XString& out) {
  Jx_PortFolder folder;
  switch (csidl) {
    case JX_CSIDL_DESKTOP:
    case JX_CSIDL_COMMON_DESKTOPDIRECTORY: folder = Jx_PortFolder::kDesktop; break;
    case JX_CSIDL_PROGRAMS:
    case JX_CSIDL_STARTMENU: folder = Jx_PortFolder::kStartMenuPrograms; break;
    case JX_CSIDL_PERSONAL: folder = Jx_PortFolder::kDocuments; break;
    case JX_CSIDL_STARTUP: folder = Jx_PortFolder::kStartup; break;
    case JX_CSIDL_COMMON_PROGRAMS: folder = Jx_PortFolder::kCommonStartMenuPrograms; break;
    case JX_CSIDL_COMMON_STARTUP: folder = Jx_PortFolder::kCommonStartup; break;
    case JX_CSIDL_APPDATA: folder = Jx_PortFolder::kRoamingAppData; break;
    case JX_CSIDL_LOCAL_APPDATA: folder = Jx_PortFolder::kLocalAppData; break;
    case JX_CSIDL_COMMON_APPDATA: folder = Jx_PortFolder::kCommonAppData; break;
    case JX_CSIDL_PROGRAM_FILES: folder = Jx_PortFolder::kPrograms; break;
    default: out.Empty(); return 0;
  }
  return JxPortGetKnownFolder(folder, out) == 0 ? 1 : 0;
}

int GetDiskFreeMB(const Jx_XString& path, uint32_t& freeMB) {
  std::string p = Jx_Path::ToSystemPath(path);
  struct statvfs vfs;
  if (p.empty() || statvfs(p.c_str(), &vfs) != 0) return 0;
  // f_bavail leaves out blocks reserved for the superuser. The cast widens before the
  // multiplication: 524288 blocks of 4096 bytes are 2^31 bytes, and the shift by 20 gives 2048.
  unsigned long long mb = (static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize) >> 20;
  // Larger volumes are reported as the maximum instead of wrapping round to a small number.
  freeMB = mb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(mb);
  return 1;
}

// Whole seconds of the target's time when `path` is a link; `date` is left untouched on failure.
int GetFileDate(const Jx_XString& path, int64_t& date) {
  std::string p = Jx_Path::ToSystemPath(path);
  struct stat st;
  if (p.empty() || stat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  date = st.st_mtim.tv_sec;
  return 1;
}

int IsVistaOrLater() { return 1; }

Jx_XString GetDefaultGuiFontName() {
  Jx_XString name;
  JxPortGetDefaultGuiFontName(name);
  return name;
}

int IsUserAdmin() {
  // The programs folder, or the nearest folder above it that exists (the
  // install makes the rest), must be writable; nothing is made to find out.
  std::string programs = Jx_Path::ToSystemPath(JxWithoutTrailingSlash(Known(Jx_PortFolder::kPrograms)));
  struct stat st;
  while (!programs.empty() && lstat(programs.c_str(), &st) != 0) {
    // Just a missing entry sends the search upwards; a folder that cannot be looked at counts as
    // no right to install.
    if (errno != ENOENT) return 0;
    const size_t slash = programs.find_last_of('/');
    // With "/h/.local/opt" missing, "/h/.local" is tried next. The climb ends at "/" at the
    // latest, which exists.
    programs = slash == std::string::npos || slash == 0 ? std::string("/") : programs.substr(0, slash);
  }
  // The empty test must come first, as `st` is filled only when the loop has called lstat. Making
  // an entry in a folder takes both write and search permission.
  if (programs.empty() || !S_ISDIR(st.st_mode) || access(programs.c_str(), W_OK | X_OK) != 0) return 0;
  // The user's registry store must take a key; a key made for the probe is
  // removed again.
  JX_HKEY key = nullptr;
  uint32_t disposition = 0;
  if (JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, u"Software", JX_KEY_ALL_ACCESS, &key, &disposition) !=
      JX_ERROR_SUCCESS)
    return 0;
  JxRegCloseKey(key);
  // A key that was there before the probe may hold other entries and is left in place.
  if (disposition == JX_REG_CREATED_NEW_KEY) JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, u"Software");
  return 1;
}

// The name goes out twice, as the result and in `name`; "UNKNOWN" stands in when the port reports
// an error.
Jx_XString GetOsName(Jx_XString& name) {
  Jx_XString os;
  if (JxPortGetOsName(os) != 0) os = u"UNKNOWN";
  name = os;
  return os;
}

// Gives the same text as GetOsName, with no edition added.
Jx_XString GetOsEditionName() {
  Jx_XString name;
  return GetOsName(name);
}
