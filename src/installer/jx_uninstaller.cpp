#include "installer/jx_uninstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "basic/jx_path.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "installer/jx_shortcut.h"
#include "port/jx_port_error.h"
#include "port/jx_port_productcode.h"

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

void LowerSharedDllCounts(const Jx_XString& installFolder) {
  Jx_Registry key;
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, kSharedDlls, JX_KEY_ALL_ACCESS)) return;
  Jx_XString folder = installFolder;
  BQEngineInstallUtil::AddBackslash(folder);
  for (const JX_INSTALL_FILE* row = g_jxEngineFileTable; row->resourceId != -1; ++row) {
    Jx_XString value = folder;
    value.Append(row->fileName);
    uint32_t count = 0;
    if (!key.QueryDword(value.GetData(), count)) continue;
    if (count > 1)
      key.SetDword(value.GetData(), count - 1);
    else
      JxRegDeleteValue(key.GetKey(), value.GetData());
  }
  key.Close();
  JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, kSharedDlls);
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
  const Jx_XString location = JxWithoutTrailingSlash(Jx_Path::ToSlashes(ReadValue(key, u"InstallLocation")));
  const Jx_XString project = JxWithoutTrailingSlash(Jx_Path::ToSlashes(ReadValue(key, u"InstallProjectPath")));
  const Jx_XString launcher = ReadValue(key, u"ExcuteName");
  const Jx_XString desktop = Jx_Path::ToSlashes(ReadValue(key, u"ShortCutDeskTop"));
  const Jx_XString programsLink = Jx_Path::ToSlashes(ReadValue(key, u"ShortCutPrograms"));
  const Jx_XString shortcutIcon = Jx_Path::ToSlashes(ReadValue(key, u"ShortCutIcon"));
  key.Close();
  if (displayName.IsEmpty()) displayName = u"Drovana N";
  if (!quiet && !ui.Ask(Jx_XString::Format(u"Remove %s and all of its components?", displayName.GetData())))
    return JX_UNINSTALL_DECLINED;

  BQEngineInstallUtil util;
  const Jx_XString programs = JxWithoutTrailingSlash(util.GetProgramFilesFolder());
  for (const Jx_XString& link : {desktop, programsLink})
    if (IsRemovableShortcut(util, link)) RemoveFile(link);
  // The picture the shortcuts showed.
  JxRemoveDesktopIcon(shortcutIcon);
  if (IsRemovableFolder(programs, project)) {
    if (IsLink(project)) RemoveFile(project);
    else DeleteFolderTree(project);
  }
  if (IsRemovableFolder(programs, location)) {
    if (IsLink(location)) RemoveFile(location);
    else DeleteFolderTree(location);
    RemoveEmptyParents(programs, Jx_Path::GetPurePath(location));
    // The programs folder and those above it inside the home folder, when
    // the install made them and they hold nothing else.
    RemoveEmptyParents(HomeFolder(), programs);
  }
  // The applications folder that the Programs shortcut made, when it is
  // left empty.
  if (IsRemovableShortcut(util, programsLink)) RemoveFolder(Jx_Path::GetPurePath(programsLink));
  if (!launcher.IsEmpty() && launcher.Find(u'/') < 0) RemoveBrowserEmulation(launcher);
  LowerSharedDllCounts(location);
  JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, keyName);
  // The keys above the entry that only held it, and with the last of them
  // the store itself.
  JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, JX_UNINSTALL_KEY);
  return JX_UNINSTALL_DONE;
}
