/*
 * Runs an engine update from the version check to the start of the setup program. Update drives
 * the rest: it resolves and checks the address, reads the installed version from the registry,
 * looks into the option archive for a later setup version, then downloads the setup program and
 * starts it through RunSetup. The platform object set by SetPlatformGlobal is the one state the
 * methods share and has to be there first. Downloads meet in the engine update's folder, except
 * the option archives stored for the setup program, which go to the user's own "SetupResource"
 * folder.
 */
#include "sysutil/platform/jx_updateengine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_process.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_resource.h"
#include "sysutil/jx_registrykey.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_unzip.h"
#include "sysutil/jx_updateitem.h"
#include "sysutil/platform/jx_updatedownload.h"

namespace {

// The cache level passed with each load in this class, for the archives and the setup program
// alike.
constexpr int kEngineTypeCode = 4;
// The uninstall entry's values are read into 260 bytes; longer texts are
// not ones the setup program wrote.
constexpr int kMaxValueChars = 129;

// The option section of a setup edition; null for an unknown one.
const char16_t* SetupSection(const Jx_XString& setupName) {
  static const struct {
    const char16_t* name;
    const char16_t* section;
  } kEditions[] = {{u"DrovanaNSetup_x86", u"Windows_x86"},
                   {u"DrovanaNSetup_x64", u"Windows_x64"},
                   {u"DrovanaNSetup_XP", u"Windows_XP"}};
  // The edition name is compared without regard to case. For a name not in the table
  // GetSetupVersion gives up before it unpacks anything.
  for (const auto& e : kEditions) {
    if (setupName.CompareNoCase(e.name) == 0) return e.section;
  }
  return nullptr;
}

// Keeps the slash, so a file name can be appended directly: "a/b/Setup.exe" gives "a/b/". Empty
// when there is no slash.
Jx_XString FolderOf(const Jx_XString& url) {
  const int slash = url.ReverseFind(u'/');
  return slash < 0 ? Jx_XString() : url.GetLeft(slash + 1);
}

Jx_XString Cat(const Jx_XString& a, const Jx_XString& b) {
  Jx_XString joined = a;
  joined.Append(b);
  return joined;
}

// Both kinds count: a single quote ends a value inside the launch text, a double quote ends the
// argument RunSetup wraps around that text.
bool HoldsQuote(const Jx_XString& text) { return text.Find(u'\'') >= 0 || text.Find(u'"') >= 0; }

// Makes the folder anew, the user's alone. Whatever stands in its place
// goes first: a link itself (what it points to is never emptied), a
// folder with everything below it (links inside removed, not followed).
bool MakeFreshFolder(const Jx_XString& folder) {
  const std::string path = Jx_Path::ToSystemPath(folder);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      Jx_Dir::DeleteDir(folder, true);
    else
      unlink(path.c_str());
  }
  // mkdir fails when something still stands at the path, so a removal that did not work ends in
  // false and not in a reused folder.
  return mkdir(path.c_str(), JX_PRIVATE_FOLDER_MODE) == 0;
}

Jx_XString ProductVersion(const Jx_XString& path) {
  bool found = false;
  uint32_t high = 0, low = 0;
  if (JxPortReadFileVersion(path.GetData(), &found, &high, &low) != 0 || !found) return Jx_XString();
  return Jx_XString::Format(u"%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

}  // namespace

Jx_UpdateEngine::Jx_UpdateEngine() = default;
Jx_UpdateEngine::~Jx_UpdateEngine() = default;

// Null is accepted; Update, RunSetup and both downloads then return -1.
int Jx_UpdateEngine::SetPlatformGlobal(Jx_PlatformGlobal* platform) {
  if (m_pPlatform.Get() != platform) m_pPlatform = platform;
  return 0;
}

int Jx_UpdateEngine::GetTempFolder(Jx_XString& out) {
  // GetUpdateFolder empties its result on failure. The local copy keeps the caller's `out`
  // unchanged in that case.
  Jx_XString folder;
  if (Jx_UpdateDownload::GetUpdateFolder(u"EngineUpdate", folder) != 0) return -1;
  out = folder;
  return 0;
}

int Jx_UpdateEngine::CheckSetupDomain(const Jx_XString& url, Jx_XString& resolved) {
  return Jx_UpdateDownload::CheckDomain(m_pPlatform.Get(), url, resolved);
}

Jx_XString Jx_UpdateEngine::ReadUninstallValue(const Jx_XString& setupKey, const char16_t* name) {
  Jx_XString key = JX_UNINSTALL_KEY;
  if (!setupKey.IsEmpty() && setupKey.GetAt(0) == u'{') {
    key.Append(setupKey);
  } else {
    key.Append(u"{");
    key.Append(setupKey);
    key.Append(u"}");
  }
  RegistryKey reg;
  if (!reg.Open(2, key.GetData(), JX_KEY_READ)) return Jx_XString();
  char16_t buffer[130] = {};
  // The size is in bytes: 260 go in for the 130 characters, which is also the limit tested below,
  // 129 characters and the terminator.
  uint32_t size = sizeof buffer;
  if (!reg.GetStringValue(name, buffer, &size)) return Jx_XString();
  // A value that did not fit was cut: it is no version or name the setup
  // program wrote, so it counts as missing.
  if (size > kMaxValueChars * sizeof(char16_t) + sizeof(char16_t)) return Jx_XString();
  Jx_XString value(buffer);
  // One control character, a tab or line break included, discards the whole value, not just that
  // character.
  for (int i = 0; i < value.GetLength(); ++i) {
    if (value.GetAt(i) < 0x20) return Jx_XString();
  }
  return value;
}

Jx_XString Jx_UpdateEngine::GetInstalledVersion(const Jx_XString& setupKey) {
  return ReadUninstallValue(setupKey, u"DisplayVersion");
}

Jx_XString Jx_UpdateEngine::GetInstalledSetupName(const Jx_XString& setupKey) {
  return ReadUninstallValue(setupKey, u"InternalName");
}

int Jx_UpdateEngine::DownloadSetUpFile(const Jx_XString& url, const Jx_XString& name, Jx_XString& path, int show) {
  // The name is appended to the folder as it is, so it has to be checked before any path is built
  // from it.
  if (url.IsEmpty() || !m_pPlatform || !Jx_UpdateDownload::IsPlainFileName(name)) return -1;
  Jx_XString folder;
  if (GetTempFolder(folder) != 0) return -1;
  Jx_XString target = folder;
  target.Append(name);
  Jx_PlatformGlobal* platform = m_pPlatform.Get();
  // The program that will run must carry a trusted signature over exactly
  // its bytes; the option archive is only read.
  const int result = show ? Jx_UpdateDownload::LoadSignedFile(platform, url, kEngineTypeCode, target)
                          : Jx_UpdateDownload::LoadToFile(platform, url, kEngineTypeCode, target);
  // -2 (the signature) and -1 (the load) both reach the caller as -1, with `path` untouched; -2 is
  // also reported as a refusal. Without `show` a failed load leaves no trace here, since Update
  // can go on without the option archive.
  if (result != 0) {
    if (show) Jx_UpdateDownload::Trace(platform, u"Jx_UpdateEngine::DownloadSetUpFile", u"SetUpFile Download() FAIL");
    if (result == -2)
      Jx_UpdateDownload::Refused(platform, u"Jx_UpdateEngine::DownloadSetUpFile", name,
                                 Jx_XString::Format(u"the setup program from %s carries no trusted signature",
                                                    url.GetData()));
    return -1;
  }
  path = target;
  return 0;
}

Jx_XString Jx_UpdateEngine::GetSetupVersion(const Jx_XString& setupName, const Jx_XString& archive) {
  const char16_t* section = SetupSection(setupName);
  Jx_XString folder;
  if (!section || GetTempFolder(folder) != 0) return Jx_XString();
  // The slash follows only after MakeFreshFolder: with a trailing slash lstat would resolve a link
  // of that name instead of reporting the link itself.
  folder.Append(u"SetupResource");
  // The folder must start empty, or an option file left by an earlier archive could be read as
  // belonging to this one.
  if (!MakeFreshFolder(folder)) return Jx_XString();
  folder.Append(u"/");
  // Entries that would leave the folder are refused by the extraction.
  Jx_SystemUtil::Unzip(archive, folder, nullptr);
  // The result of the extraction is not looked at. If it yields neither file, the version stays
  // empty; if it yields both, the ini file wins.
  Jx_XString version;
  const Jx_XString ini = Cat(folder, u"SetupResource.ini");
  const Jx_XString json = Cat(folder, u"SetupResource.json");
  if (Jx_Dir::IsExist(ini)) {
    JxPortReadProfileString(ini, section, u"SetupVersion", u"", version);
  } else if (Jx_Dir::IsExist(json)) {
    ParseSetupJSON(json, Jx_XString(section), version);
  }
  // Removes the files but leaves the folders, which the next MakeFreshFolder clears.
  DeleteFolderFiles(folder, 1);
  return version;
}

int Jx_UpdateEngine::DownloadSetupResource(const Jx_XString& url, const Jx_XString& name, Jx_XString& path) {
  if (!m_pPlatform || !Jx_UpdateDownload::IsPlainFileName(name)) return -1;
  Jx_XString folder;
  Jx_SystemUtil::ConvertRealPath(u"%USERAPP%SetupResource/", Jx_XString(), folder, Jx_XString(), 0);
  if (folder.IsEmpty()) return -1;
  if (!Jx_Dir::IsDir(folder)) Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
  Jx_XString target = folder;
  // The converted path may come back without its slash. The test for an empty folder above keeps
  // the index valid.
  if (target.GetAt(target.GetLength() - 1) != u'/') target.Append(u"/");
  target.Append(name);
  if (Jx_UpdateDownload::LoadToFile(m_pPlatform.Get(), url, kEngineTypeCode, target) != 0) return -1;
  path = target;
  return 0;
}

// Needs the platform object: it is dereferenced without a test, which RunSetup makes beforehand.
Jx_XString Jx_UpdateEngine::MakeLaunchText() const {
  const Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_XString text = u" '/S' ";
  bool refused = false;
  // The option text already brings the value's opening quote, and the closing one is added here:
  // "'-k' '" with the value abc becomes "'-k' 'abc' ". A quote in a value only sets the flag; the
  // text is dropped at the end.
  auto add = [&](const char16_t* option, const Jx_XString& value) {
    if (HoldsQuote(value)) refused = true;
    text.Append(option);
    text.Append(value);
    text.Append(u"' ");
  };
  const Jx_XString yes = u"true";
  if (!p.m_strAppKey.IsEmpty()) add(u"'-k' '", p.m_strAppKey);
  if (!p.m_strCmdBootstrapUrl.IsEmpty()) add(u"'-s' '", p.m_strCmdBootstrapUrl);
  if (p.m_nSingleInstance) add(u"'-OO' '", yes);
  if (p.m_nDebugMode) add(u"'-d' '", Jx_XString::Format(u"%d", p.m_nDebugPort));
  if (!p.m_strComponentPath.IsEmpty()) add(u"'-c' '", p.m_strComponentPath);
  if (!p.m_strComponentUrl.IsEmpty()) add(u"'-cj' '", p.m_strComponentUrl);
  if (!p.m_strFrameworkPath.IsEmpty()) add(u"'-fj' '", p.m_strFrameworkPath);
  if (p.m_nQuickViewMode) add(u"'-vq' '", yes);
  if (!p.m_strQuickViewUrl.IsEmpty()) add(u"'-i' '", p.m_strQuickViewUrl);
  if (!p.m_strGlobalValueFile.IsEmpty()) add(u"'-gf' '", p.m_strGlobalValueFile);
  if (!p.m_strGlobalValue.IsEmpty()) add(u"'-v' '", p.m_strGlobalValue);
  // Settings with particular values are left out: 5 here, -1 for the two waits that follow. Other
  // values, 0 included, are handed on.
  if (p.m_nCommThreadCount != 5) add(u"'-thr' '", Jx_XString::Format(u"%d", p.m_nCommThreadCount));
  if (p.m_nCommWaitTime != -1) add(u"'-tw' '", Jx_XString::Format(u"%d", p.m_nCommWaitTime));
  if (p.m_nConnectTimeout != -1) add(u"'-ct' '", Jx_XString::Format(u"%d", p.m_nConnectTimeout));
  if (p.m_hToolWindow != 0) add(u"'-q' '", Jx_XString::Format(u"%lld", static_cast<long long>(p.m_hToolWindow)));
  if (p.m_nMobileMode) add(u"'-mm' '", yes);
  if (!p.m_strScreenId.IsEmpty()) add(u"'-scr' '", p.m_strScreenId);
  if (!p.m_strSO.IsEmpty()) add(u"'-so' '", p.m_strSO);
  if (!p.m_strSplashImage.IsEmpty()) add(u"'-sp' '", p.m_strSplashImage);
  add(u"'-US' '", yes);
  // The text begins with '/S' and so is never empty by itself. RunSetup can therefore take an
  // empty result as a refused quote.
  return refused ? Jx_XString() : text;
}

int Jx_UpdateEngine::RunSetup(const Jx_XString& setupPath) {
  if (!m_pPlatform) return -1;
  const Jx_XString text = MakeLaunchText();
  if (text.IsEmpty()) {
    // A quote would end its value early and hand the setup program (and
    // the launcher it starts) options nobody gave.
    Jx_UpdateDownload::Trace(m_pPlatform.Get(), u"Jx_UpdateEngine::RunSetup", u"a setting holds a quote");
    return -1;
  }
  // The setup program's command-line reader takes its launch text from the
  // one argument "/vISSCRIPTCMDLINE=\"...\"\"" (it drops the last two
  // characters); the leading empty quote pair keeps the quote count even
  // for its word splitting.
  Jx_XString argument = u"/vISSCRIPTCMDLINE=\"\"";
  argument.Append(text);
  // With no options but the fixed ones the argument reads /vISSCRIPTCMDLINE="" '/S' '-US' 'true'
  // "".
  argument.Append(u"\"\"");
  // The setup program was written as plain data, so it needs the execute permission before it can
  // start; 0700 gives it to the owner alone.
  chmod(setupPath.ToUtf8().c_str(), 0700);
  const char16_t* args[] = {argument.GetData()};
  uint32_t pid = 0;
  return JxPortCreateProcess(setupPath.GetData(), args, 1, true, &pid) == 0 ? 0 : -1;
}

int Jx_UpdateEngine::DeleteFolderFiles(const Jx_XString& folder, int depth) {
  Jx_XStrArray names;
  Jx_Dir::GetList(folder, names);
  for (int i = 0; i < names.GetSize(); ++i) {
    // Following "." would recurse without end, and ".." would delete files outside the folder.
    if (names[i] == u"." || names[i] == u"..") continue;
    Jx_XString path = folder;
    if (path.IsEmpty() || path.GetAt(path.GetLength() - 1) != u'/') path.Append(u"/");
    path.Append(names[i]);
    struct stat st;
    // A link is removed as a file, never followed into another folder.
    if (lstat(path.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      path.Append(u"/");
      DeleteFolderFiles(path, depth + 1);
    } else {
      Jx_File::Delete(path);
    }
  }
  return 0;
}

int Jx_UpdateEngine::Update(const Jx_XString& version, const Jx_XString& url, const Jx_XString& setupKey,
                            const Jx_XString& subKey) {
  if (version.IsEmpty() || url.IsEmpty() || setupKey.IsEmpty() || !m_pPlatform) return -1;
  Jx_PlatformGlobal* platform = m_pPlatform.Get();
  Jx_XString resolved;
  if (CheckSetupDomain(url, resolved) != 0) return -1;
  // Done before the address is split, so that the last separator is found whichever slash was
  // used. Name and folder both come from this resolved form, not from `url`.
  resolved.Replace(u"\\", u"/");
  const int slash = resolved.ReverseFind(u'/');
  if (slash < 0) return -1;
  const Jx_XString name = resolved.GetMid(slash + 1);
  if (!Jx_UpdateDownload::IsPlainFileName(name)) return -1;

  Jx_XString installed;
  // The sub key's entry is asked first and the main entry serves when it has no version. The
  // edition name comes from the main entry in either case.
  if (!subKey.IsEmpty()) installed = GetInstalledVersion(Cat(Cat(setupKey, u"\\"), subKey));
  if (installed.IsEmpty()) installed = GetInstalledVersion(setupKey);
  const Jx_XString setupName = GetInstalledSetupName(setupKey);
  // A runtime the setup program did not install is never updated.
  if (installed.IsEmpty()) return -1;
  int newer = Jx_UpdateVersionIsNewer(version, installed);

  const Jx_XString folder = FolderOf(resolved);
  // Remembers that the archive gave the reason for the update, which decides further down whether
  // the setup program's own version is tested.
  int resourceNewer = 0;
  Jx_XString archive;
  // A missing archive is no failure; the offered version then decides alone. Example: offered 2.0,
  // installed 2.0 and a setup version of 2.1 in the archive still lead to an update.
  if (DownloadSetUpFile(Cat(folder, u"SetupResource.zip"), u"SetupResource.zip", archive, 0) == 0) {
    const Jx_XString setupVersion = GetSetupVersion(setupName, archive);
    resourceNewer = Jx_UpdateVersionIsNewer(setupVersion, installed);
    Jx_File::Delete(archive);
    if (resourceNewer == 1) newer = 1;
  }
  if (newer != 1) return -1;

  platform->SetLoadMessage(200);
  Jx_XString setupPath;
  if (DownloadSetUpFile(resolved, name, setupPath, 1) != 0) return -1;
  // The signature file stays beside the program after a successful load, so the failure paths have
  // to delete both.
  const Jx_XString signature = Cat(setupPath, u".sig");

  if (resourceNewer == 1) {
    Jx_XString stored;
    // Fetched again into the folder meant for the setup program, since the first copy was deleted
    // once its version was read. The result is ignored: the update goes on without a stored
    // archive.
    DownloadSetupResource(Cat(folder, u"SetupResource.zip"), u"SetupResource.zip", stored);
    if (platform->m_nUpdateType == 16 || platform->m_nUpdateType == 17)
      DownloadSetupResource(Cat(folder, u"ProjectResource.zip"), u"ProjectResource.zip", stored);
  } else if (Jx_UpdateVersionIsNewer(ProductVersion(setupPath), installed) != 1) {
    Jx_File::Delete(setupPath);
    Jx_File::Delete(signature);
    return -1;
  }
  // On success the files stay, because the setup program has just been started from that path.
  if (RunSetup(setupPath) == 0) return 0;
  Jx_File::Delete(setupPath);
  Jx_File::Delete(signature);
  return -1;
}
