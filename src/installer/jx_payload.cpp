/*
 * Lists the files the setup installs and does the work on them: comparing versions, deleting,
 * copying and counting shared files. Delete and copy turn a failed call's errno into the port's
 * last error, which the caller can read after a false or 0. The counting step walks a different
 * table, g_jxEngineFileTable, and gets its folder through JxInstallLocationOrDefault, so a
 * placeholder setting leads to the product's own folder.
 */
#include "installer/jx_payload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "installer/jx_installproc.h"
#include "installer/jx_registry.h"
#include "port/jx_port_error.h"

#define JX_PAYLOAD_FOLDER JX_INSTALL_PRODUCT_FOLDER JX_INSTALL_VERSION_FOLDER

const JX_INSTALL_FILE g_jxPayloadTable[kJxPayloadRows] = {
    {JX_PAYLOAD_ID_LAUNCHER, JX_INSTALLFILE_PROGRAM, u"drovana", JX_PAYLOAD_FOLDER, u"Uvx", u"", 0},
    {257, JX_PAYLOAD_ARCHIVE, u"drovanalib.zip", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {268, JX_PAYLOAD_PROJECT, u"Archive00.vzip", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {243, JX_PAYLOAD_ICON, u"DrovanaN_SetupEngine.ico", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {327, JX_PAYLOAD_SPLASH, u"drovana_splash.png", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {323, JX_PAYLOAD_ARCHIVE, u"Resource.zip", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {320, JX_PAYLOAD_BOOTSTRAP, u"start.json", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {JX_PAYLOAD_ID_UNINSTALLER, JX_INSTALLFILE_PROGRAM, u"DrovanaN_Uninstaller", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
    {JX_PAYLOAD_ID_BINARIES, JX_PAYLOAD_ARCHIVE, u"BinaryDLL.zip", JX_PAYLOAD_FOLDER, u"Uax", u"", 0},
};

bool IsNewerVersion(const Jx_XString& tempFolder, const Jx_XString& newName, const Jx_XString& installFolder,
                    const Jx_XString& oldName) {
  Jx_XString fresh, installed;
  if (GetFileVersionString(newName, tempFolder, fresh) != 0) return false;
  if (GetFileVersionString(oldName, installFolder, installed) != 0) return false;
  if (fresh.IsEmpty()) return false;
  // This has to stay behind the test of fresh: with no version on either side the answer is false,
  // not true.
  if (installed.IsEmpty()) return true;
  return CompareVersions(fresh, installed) >= 1;
}

bool DeleteEngineFile(const Jx_XString& path) {
  const std::string p = Jx_Path::ToSystemPath(path);
  if (p.empty()) return false;
  if (unlink(p.c_str()) == 0) return true;
  // Kept at once, because the lstat below can overwrite errno.
  const int err = errno;
  struct stat st;
  // A path that was missing already counts as deleted. lstat looks at the link itself, so a link
  // whose target is gone still counts as a file left there.
  if (lstat(p.c_str(), &st) != 0 && errno == ENOENT) return true;
  JxPortSetLastError(JxPortErrorFromErrno(err));
  return false;
}

int CopyEngineFile(const Jx_XString& source, const Jx_XString& target) {
  // Cleared so that an older error is not reported; a copy that fails without setting errno gives
  // EIO.
  errno = 0;
  if (Jx_File::Copy(source, target, false, JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK)) return 1;
  JxPortSetLastError(JxPortErrorFromErrno(errno ? errno : EIO));
  return 0;
}

Jx_XString JxInstallLocationOrDefault(const Jx_XString& setting) {
  if (setting.IsEmpty() || setting.CompareNoCase(u"DEFAULT_INSTALL_PATH") == 0) return Jx_XString(JX_PAYLOAD_FOLDER);
  return Jx_Path::ToSlashes(setting);
}

void UpdateSharedDllCounts(const Jx_XString& programsFolder, const Jx_XString& installLocation) {
  Jx_Registry key;
  const char16_t* name = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, name, JX_KEY_ALL_ACCESS) &&
      !key.Create(JX_HKEY_LOCAL_MACHINE, name, JX_KEY_ALL_ACCESS))
    return;
  Jx_XString folder = programsFolder;
  BQEngineInstallUtil::AddBackslash(folder);
  folder.Append(JxInstallLocationOrDefault(installLocation));
  BQEngineInstallUtil::AddBackslash(folder);
  // The table ends with a row whose resourceId is -1.
  for (const JX_INSTALL_FILE* row = g_jxEngineFileTable; row->resourceId != -1; ++row) {
    Jx_XString value = folder;
    value.Append(row->fileName);
    uint32_t count = 0;
    // A missing value counts as 0 and is stored as 1. A value of another type stays as it is,
    // because SetDword refuses it.
    if (!key.QueryDword(value.GetData(), count)) count = 0;
    key.SetDword(value.GetData(), count + 1);
  }
  key.Close();
}
