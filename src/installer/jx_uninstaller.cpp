#include "installer/jx_uninstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "basic/jx_path.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "installer/jx_shortcut.h"
#include "port/jx_port_error.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_profile.h"

namespace {

const char16_t kSharedDlls[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

Jx_XString ReadValue(Jx_Registry& key, const char16_t* name) {
  char16_t buffer[2048];
  uint32_t bytes = sizeof buffer;
  return key.QueryString(name, buffer, &bytes) ? Jx_XString(buffer) : Jx_XString();
}

bool IsLink(const Jx_XString& path) {
  struct stat st;
  return lstat(Jx_Path::ToSystemPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder strictly inside the programs folder, reached without a link in
// its own name.
bool IsRemovableFolder(const Jx_XString& programs, const Jx_XString& folder) {
  if (folder.IsEmpty() || !Jx_Path::IsAbsolute(folder)) return false;
  if (Jx_Path::IsSamePath(programs, folder) || !Jx_Path::IsPathUnder(programs, folder)) return false;
  Jx_XString parent = Jx_Path::GetPurePath(folder);
  // The folder's parent must itself resolve inside the programs folder, so
  // that the path names what lies there (the last part may be a link,
  // which is then removed itself).
  return Jx_Path::IsPathUnder(programs, parent);
}

// A shortcut file directly inside the user's desktop or applications
// folder.
bool IsRemovableShortcut(BQEngineInstallUtil& util, const Jx_XString& path) {
  if (path.IsEmpty() || !Jx_Path::IsAbsolute(path)) return false;
  const Jx_XString name = Jx_Path::GetFileName(path);
  if (name.IsEmpty() || name == u"." || name == u"..") return false;
  const Jx_XString parent = Jx_Path::GetPurePath(path);
  for (int csidl : {JX_CSIDL_DESKTOP, JX_CSIDL_PROGRAMS}) {
    Jx_XString folder;
    if (util.GetSpecialFolder(csidl, folder) == 0 && Jx_Path::IsSamePath(folder, parent)) return true;
  }
  return false;
}

void RemoveFile(const Jx_XString& path) { unlink(Jx_Path::ToSystemPath(path).c_str()); }

Jx_XString Joined(Jx_XString folder, const Jx_XString& name) {
  BQEngineInstallUtil::AddBackslash(folder);
  folder.Append(name);
  return folder;
}

// A path as the uninstall entries are compared: canonical when it can be
// made so, else as written with '/' and without a trailing one.
std::string PathKey(const Jx_XString& path) {
  if (path.IsEmpty()) return std::string();
  const Jx_XString slashes = JxWithoutTrailingSlash(Jx_Path::ToSlashes(path));
  Jx_XString canonical;
  return (Jx_Path::GetCanonicalPath(slashes, canonical) == 0 ? canonical : slashes).ToUtf8();
}

// The values of an entry that name what its application uses.
struct EntryFiles {
  Jx_XString location, launcher, argumentFile, uninstaller, icon, splash, project, desktop, programs;
};

EntryFiles ReadEntryFiles(Jx_Registry& key) {
  EntryFiles f;
  const auto path = [&](const char16_t* name) {
    return JxWithoutTrailingSlash(Jx_Path::ToSlashes(ReadValue(key, name)));
  };
  f.location = path(u"InstallLocation");
  const Jx_XString launcherName = ReadValue(key, u"ExcuteName");
  // A name, not a path: anything else names no launcher of this install.
  if (!f.location.IsEmpty() && !launcherName.IsEmpty() && launcherName.Find(u'/') < 0 && launcherName.Find(u'\\') < 0 &&
      !(launcherName == u".") && !(launcherName == u"..")) {
    f.launcher = Joined(f.location, launcherName);
    f.argumentFile = JxPortLauncherIniPath(f.launcher);
  }
  f.uninstaller = path(u"UninstallString");
  f.icon = path(u"ShortCutIcon");
  f.splash = path(u"SplashImage");
  f.project = path(u"InstallProjectPath");
  f.desktop = path(u"ShortCutDeskTop");
  f.programs = path(u"ShortCutPrograms");
  return f;
}

// What the other installed applications (every other uninstall entry) use:
// their files and their install folders.
struct OthersUse {
  std::set<std::string> files, folders;
  bool Uses(const Jx_XString& path) const { return !path.IsEmpty() && files.count(PathKey(path)) != 0; }
};

OthersUse ReadOtherEntries(const Jx_XString& ownKeyName) {
  OthersUse use;
  JX_HKEY parent = nullptr;
  if (JxRegOpenKeyEx(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY, 0, JX_KEY_READ, &parent) != JX_ERROR_SUCCESS) return use;
  for (uint32_t i = 0;; ++i) {
    char16_t name[2048];
    uint32_t chars = sizeof name / sizeof name[0];
    if (JxRegEnumKeyEx(parent, i, name, &chars) != JX_ERROR_SUCCESS) break;
    Jx_XString subKey(JX_UNINSTALL_KEY);
    subKey.Append(name);
    if (subKey.CompareNoCase(ownKeyName) == 0) continue;
    Jx_Registry key;
    if (!key.Open(JX_HKEY_LOCAL_MACHINE, subKey, JX_KEY_READ)) continue;
    const EntryFiles f = ReadEntryFiles(key);
    for (const Jx_XString* file : {&f.launcher, &f.argumentFile, &f.uninstaller, &f.icon, &f.splash, &f.project,
                                   &f.desktop, &f.programs})
      if (!file->IsEmpty()) use.files.insert(PathKey(*file));
    if (!f.location.IsEmpty()) use.folders.insert(PathKey(f.location));
  }
  JxRegCloseKey(parent);
  return use;
}

// Lowers the counts of the runtime's files in the install folder (a count
// that reaches 0 is deleted). The names of the files that no install
// counts any longer, and of those that had no count at all.
void LowerSharedDllCounts(const Jx_XString& installFolder, std::set<std::u16string>& released,
                          std::set<std::u16string>& uncounted) {
  Jx_Registry key;
  const bool open = key.Open(JX_HKEY_LOCAL_MACHINE, kSharedDlls, JX_KEY_ALL_ACCESS);
  for (const JX_INSTALL_FILE* row = g_jxEngineFileTable; row->resourceId != -1; ++row) {
    const Jx_XString value = Joined(installFolder, row->fileName);
    uint32_t count = 0;
    if (!open || !key.QueryDword(value.GetData(), count)) {
      uncounted.insert(row->fileName);
    } else if (count > 1) {
      key.SetDword(value.GetData(), count - 1);
    } else {
      JxRegDeleteValue(key.GetKey(), value.GetData());
      released.insert(row->fileName);
    }
  }
  if (!open) return;
  key.Close();
  JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, kSharedDlls);
}

bool IsRuntimeFile(const Jx_XString& name) {
  for (const JX_INSTALL_FILE* row = g_jxEngineFileTable; row->resourceId != -1; ++row)
    if (name == row->fileName) return true;
  return false;
}

Jx_XString HomeFolder() {
  const char* home = getenv("HOME");
  return home && home[0] == '/' ? JxWithoutTrailingSlash(Jx_XString::FromUtf8(home)) : Jx_XString();
}

// Removes the empty folders from `folder` up to, not including, `top`.
void RemoveEmptyParents(const Jx_XString& top, Jx_XString folder) {
  while (!folder.IsEmpty() && Jx_Path::IsPathUnder(top, folder) && !Jx_Path::IsSamePath(top, folder)) {
    if (!RemoveFolder(folder)) break;
    folder = Jx_Path::GetPurePath(JxWithoutTrailingSlash(folder));
  }
}

}  // namespace

int JxUninstall(const Jx_XString& setupKey, bool quiet, Jx_UninstallUi& ui) {
  const Jx_XString keyName = UninstallKeyName(setupKey);
  Jx_Registry key;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, keyName, JX_KEY_ALL_ACCESS)) {
    ui.Tell(u"Drovana N is not installed: there is nothing to remove.");
    return JX_UNINSTALL_NO_ENTRY;
  }
  Jx_XString displayName = ReadValue(key, u"DisplayName");
  const EntryFiles own = ReadEntryFiles(key);
  const Jx_XString launcherName = ReadValue(key, u"ExcuteName");
  key.Close();
  if (displayName.IsEmpty()) displayName = u"Drovana N";
  if (!quiet && !ui.Ask(Jx_XString::Format(u"Remove %s and all of its components?", displayName.GetData())))
    return JX_UNINSTALL_DECLINED;

  // Applications installed beside this one share the runtime's folder and
  // may share files with it: nothing another entry names is removed.
  const OthersUse others = ReadOtherEntries(keyName);
  const bool folderShared = !own.location.IsEmpty() && others.folders.count(PathKey(own.location)) != 0;
  BQEngineInstallUtil util;
  const Jx_XString programs = JxWithoutTrailingSlash(util.GetProgramFilesFolder());
  for (const Jx_XString& link : {own.desktop, own.programs})
    if (IsRemovableShortcut(util, link) && !others.Uses(link)) RemoveFile(link);
  // The picture the shortcuts showed.
  if (!others.Uses(own.icon)) JxRemoveDesktopIcon(own.icon);
  if (IsRemovableFolder(programs, own.project) && !others.Uses(own.project)) {
    if (IsLink(own.project)) RemoveFile(own.project);
    else DeleteFolderTree(own.project);
  }
  // The counts first: a runtime file goes only when no install counts it
  // any longer (or none ever did and no other application uses the
  // folder).
  std::set<std::u16string> released, uncounted;
  LowerSharedDllCounts(own.location, released, uncounted);
  if (IsRemovableFolder(programs, own.location)) {
    if (IsLink(own.location)) {
      if (!folderShared) RemoveFile(own.location);
    } else {
      const auto unused = [&](const Jx_XString& name) {
        return !IsRuntimeFile(name) || released.count(std::u16string(name.View())) != 0 ||
               (!folderShared && uncounted.count(std::u16string(name.View())) != 0);
      };
      // This application's own files, directly in the folder.
      for (const Jx_XString& file : {own.launcher, own.argumentFile, own.uninstaller, own.icon, own.splash}) {
        if (file.IsEmpty() || !Jx_Path::IsSamePath(Jx_Path::GetPurePath(file), own.location)) continue;
        if (!others.Uses(file) && unused(Jx_Path::GetFileName(file))) RemoveFile(file);
      }
      for (const JX_INSTALL_FILE* row = g_jxEngineFileTable; row->resourceId != -1; ++row) {
        const Jx_XString file = Joined(own.location, row->fileName);
        if (!others.Uses(file) && unused(Jx_XString(row->fileName))) RemoveFile(file);
      }
      // The folder, and the empty ones above it, only when nothing is left.
      if (RemoveFolder(own.location)) {
        RemoveEmptyParents(programs, Jx_Path::GetPurePath(own.location));
        // The programs folder and those above it inside the home folder,
        // when the install made them and they hold nothing else.
        RemoveEmptyParents(HomeFolder(), programs);
      }
    }
  }
  // The applications folder that the Programs shortcut made, when it is
  // left empty.
  if (IsRemovableShortcut(util, own.programs)) RemoveFolder(Jx_Path::GetPurePath(own.programs));
  if (!launcherName.IsEmpty() && launcherName.Find(u'/') < 0 && !others.Uses(own.launcher))
    RemoveBrowserEmulation(launcherName);
  JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, keyName);
  // The keys above the entry that only held it, and with the last of them
  // the store itself.
  JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY);
  return JX_UNINSTALL_DONE;
}
