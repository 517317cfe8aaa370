// The platform object's side of the bootstrap: the chosen screen, module
// certificates, the local project copy, and the update hooks.
#include <v8.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "memalloc/jx_memalloc.h"
#include "host/jx_bootstrap.h"
#include "host/jx_bootstraplink.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_productcode.h"
#include "port/jx_port_registry.h"
#include "port/jx_port_window.h"
#include "sysutil/jx_registrykey.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_process.h"

// Handles the platform object's share of starting up and updating. Module certificates are
// accepted or refused here, an address on the server is mapped into a local project folder, and a
// downloaded file is moved over its target. Most of the outside work goes through m_pBootstrap and
// m_pBootstrapLink, and a missing link makes the update methods return -1. A download the user
// declines to install is written to a list on disk, which RunPendingDeletes later works through
// and removes. The local path must be made before addresses are translated, because the
// translation builds on m_strLocalProjectPath.
int Jx_PlatformGlobal::GetMatchedScreenID(Jx_XString& out) const {
  out = m_pBootstrap ? m_pBootstrap->GetMatchedScreenId() : Jx_XString();
  return out.IsEmpty() ? 0 : 1;
}

void Jx_PlatformGlobal::DestroyScreenObject() {
  if (!m_pScreenObject) return;
  // Once the engine is gone its handles went with it: only the block stays.
  if (m_pIsolate) {
    // The object was built by placement new in a block from _JxMemAlloc, so the destructor is
    // called by hand and the block is freed separately; delete would not match that allocation.
    m_pScreenObject->Reset();
    m_pScreenObject->~Global();
  }
  _JxMemFree(m_pScreenObject);
  m_pScreenObject = nullptr;
}

void Jx_PlatformGlobal::ReplaceScreenObject(const Jx_XStrArray& pairs) {
  // The values are stored before the engine is looked at, so they are kept even when no script
  // object can be made.
  m_ScreenValues = pairs;
  DestroyScreenObject();
  if (!m_pIsolate || !m_pIsolate->InContext()) return;
  v8::HandleScope scope(m_pIsolate);
  v8::Local<v8::Context> context = m_pIsolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(m_pIsolate);
  // Pairs lie flat as name, value, name, value. With 5 entries the loop takes 0 and 2 and stops at
  // 4, so a name without a value is dropped. A failed Set ends the filling, but the object keeps
  // what it already has.
  for (int i = 0; i + 1 < pairs.GetSize(); i += 2)
    if (object->Set(context, pairs[i].ToV8String(m_pIsolate), pairs[i + 1].ToV8String(m_pIsolate)).IsNothing()) break;
  void* block = _JxMemAlloc(sizeof(v8::Global<v8::Object>));
  if (block) m_pScreenObject = new (block) v8::Global<v8::Object>(m_pIsolate, object);
}

void Jx_PlatformGlobal::LogCertificateProblem(const Jx_XString& url) {
  Jx_XString line = Jx_XString::Format(u"[Bootstrap:FAIL] URL:%s certificate refused: %s\n", url.GetData(),
                                       m_strCertProblem.GetData());
  m_nStartErrorFlag = 1;
  // The finished line goes in as an argument to "%s", so a percent sign in the address is not read
  // as a format.
  InitializeErrorLog(u"%s", line.GetData());
  TraceMessage(line, 1, 255);
}

// Returns 0 to go on and -1 to refuse. The tests run from cheap to intrusive: a flag other than 1
// passes at once, then a stored trust answer, and only then is the user asked, with flag 1 for the
// built-in texts and no script handlers. The refusal path uses m_pBootstrap untested, so it must
// be set.
int Jx_PlatformGlobal::CheckModuleCertificate(Jx_BootstrapModule& entry) {
  if (!entry.m_strCertProblem.IsEmpty()) {
    // Another name or a date: refused without a question, and said.
    m_strCertProblem = entry.m_strCertProblem;
    LogCertificateProblem(entry.m_strCertUrl);
  } else if (entry.m_nCertFlag != 1 || IsTrustPrivateCert(entry.m_strCertUrl, entry.m_strCertText) ||
             CallUserConfirm(entry.m_strCertUrl, 2, 1, entry.m_strCertText)) {
    return 0;
  }
  m_nSSLState = -1;
  if (jx_wcsicmp(m_strSplashMessage.GetData(), u"none") == 0)
    m_pBootstrap->DestroySplashWnd();
  else
    m_pBootstrap->HoldSplashWnd();
  return -1;
}

int Jx_PlatformGlobal::MakeCloneLocalProjectPath() {
  Jx_XString folder;
  Jx_SystemUtil::GetAppFolderPath(folder);
  if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/");
  folder.Append(u"Kwendorf/Drovana N/21/projects/");
  folder.Append(m_strAppKey);
  folder.Append(u"/");
  Jx_XString address = m_strCmdBootstrapUrl;
  // Separators and punctuation are taken out so that the whole address becomes one folder name:
  // "a:/b.c" gives "abc".
  for (const char16_t* c : {u"\\", u"/", u".", u" ", u":", u"'", u"\""}) address.Replace(c, u"");
  folder.Append(address);
  folder.Append(u"/");
  m_strLocalProjectPath = folder;
  return 1;
}

// Returns the local file address for a server address below the bootstrap's own folder, or an
// empty string when there is none. With own "h/app/start.xml", n is 5; "H/App/ui/a.js" matches on
// those 5 characters regardless of case, and "ui/a.js" is put behind the local project path.
Jx_XString Jx_PlatformGlobal::TransCloseLocalPath(const Jx_XString& url) const {
  const Jx_XString& own = m_strCmdBootstrapUrl;
  const int n = own.ReverseFind(u'/');
  if (n < 0 || url.GetLength() <= n || jx_wcsnicmp(url.GetData(), own.GetData(), static_cast<size_t>(n)) != 0)
    return Jx_XString();
  Jx_XString rest = url.GetMid(n + 1);
  rest.Replace(u"\\", u"/");
  // The address comes from the server: it may name files below the local
  // copy, never above it.
  const Jx_XString normal = Jx_Path::NormalizePath(rest);
  if (normal.IsEmpty() || normal.GetAt(0) == u'/' || normal == u".." || normal.Find(u"../") == 0)
    return Jx_XString();
  // The folder is a path, the rest is already an address's path.
  Jx_XString out = Jx_Path::ToFileUrl(m_strLocalProjectPath);
  out.Append(rest);
  return out;
}

int Jx_PlatformGlobal::IsEngineUpdateAllowed() const { return m_nDevSwitch2[3] != 0 ? 1 : 0; }

void Jx_PlatformGlobal::SetSetupEnginePath(const Jx_XString& engineVersion, const Jx_XString& toolKey) {
  // The component path is the default that every early return leaves in place; only a non-empty
  // InstallLocation replaces it.
  m_strSetupEnginePath = m_strComponentPath;
  if (!engineVersion.HasBlock() || !toolKey.HasBlock()) return;
  Jx_XString name(JX_UNINSTALL_KEY);
  name.Append(JX_DROVANA_PRODUCT_CODE);
  // A tool key that has a block but is empty is allowed: the product's own key is then read, with
  // no sub key.
  if (!toolKey.IsEmpty()) {
    name.Append(u"\\");
    // The sub key needs braces, so "AB" becomes "{AB}" while "{AB}" is taken as it is.
    if (toolKey.GetAt(0) == u'{') {
      name.Append(toolKey);
    } else {
      name.Append(u"{");
      name.Append(toolKey);
      name.Append(u"}");
    }
  }
  RegistryKey key;
  if (!key.Open(2, name.GetData(), JX_KEY_READ)) return;
  char16_t buffer[261] = {};
  // The size is in bytes, not characters: 261 characters of 2 bytes give 522.
  uint32_t size = sizeof buffer;
  if (key.GetStringValue(u"InstallLocation", buffer, &size) && buffer[0]) m_strSetupEnginePath = buffer;
  key.Close();
}

int Jx_PlatformGlobal::UpdateEngine(const Jx_XString& version, const Jx_XString& url, const Jx_XString& setupKey) {
  if (setupKey.IsEmpty() || url.IsEmpty() || version.IsEmpty() || !m_pBootstrapLink) return -1;
  const int result = m_pBootstrapLink->RunEngineUpdate(this, version, url, setupKey);
  // Results 0 and -3 both end in a quit request and success; with anything else the program keeps
  // running and the caller gets -1.
  if (result != 0 && result != -3) return -1;
  m_pBootstrapLink->PostQuit(0);
  return 0;
}

int Jx_PlatformGlobal::CompletedUpdateResource(const Jx_XString& url, const Jx_XString& type,
                                               const Jx_XString& targetPath) {
  Jx_XString fileName, tempFolder, targetFolder;
  if (!m_pBootstrapLink ||
      m_pBootstrapLink->GetUpdateTargetPath(url, targetPath, type, fileName, tempFolder, targetFolder) != 0)
    return -1;
  if (!Jx_Dir::IsExist(targetFolder)) Jx_Dir::MakeDir(targetFolder);
  if (jx_wcsicmp(m_strSplashMessage.GetData(), u"none") != 0)
    m_pBootstrapLink->SetLoadMessage(
        this, Jx_XString::Format(u"Copying resource files (name of the current file:%s)", fileName.GetData()));
  const Jx_XString from = Jx_Path::Join(tempFolder, fileName);
  const Jx_XString to = Jx_Path::Join(targetFolder, fileName);
  // The usual case ends here without a question; what follows is for a target that could not be
  // overwritten.
  if (Jx_File::Copy(from, to) == 1) return 0;

  Jx_ArrayT<_PROCESSINFO> running;
  Jx_SystemUtil::CheckRunningProcess(to, running, 0);
  Jx_XString names;
  for (int i = 0; i < running.GetSize(); ++i) {
    if (i) names.Append(u",");
    names.Append(running[i].m_strName);
  }
  // Yes ends the listed processes and retries, No makes one more attempt without ending anything,
  // and any other answer gives the update up. The box appears even when no process was found, with
  // an empty list of names.
  switch (JxPortMessageBox(nullptr, names.GetData(), u"Update", JX_MB_YESNOCANCEL)) {
    case JX_IDYES: {
      // Ending them waits until each has gone; what they held may take a
      // moment longer to let go, so the copy is tried again for a while.
      Jx_SystemUtil::KillProcesses(running);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nUpdateCopyWaitMs);
      // The copy comes before the time check, so even a wait of 0 ms gets one attempt. The steady
      // clock keeps the limit unaffected by changes to the system time.
      while (Jx_File::Copy(from, to) != 1) {
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return 0;
    }
    case JX_IDNO:
      break;
    default:
      // The old target stays; the download goes at the next start.
      MarkDeleteAtNextStart(from);
      return -1;
  }
  return Jx_File::Copy(from, to) == 1 ? 0 : -1;
}

namespace {

Jx_XString PendingDeleteList() {
  Jx_XString folder;
  Jx_SystemUtil::GetSettingXmlPath(folder);
  return Jx_Path::Join(folder, u"pendingdelete.lst");
}

}  // namespace

int Jx_PlatformGlobal::MarkDeleteAtNextStart(const Jx_XString& path) {
  const Jx_XString list = PendingDeleteList();
  Jx_XString text;
  // The read result is not tested because there may be no list yet; this path is then its first
  // entry.
  Jx_File::ReadFile(list, text);
  text.Append(path);
  text.Append(u"\n");
  return Jx_File::WriteFile(list, text, JX_CP_UTF8, JX_WRITE_ATOMIC | JX_WRITE_PRIVATE) == 0 ? 0 : -1;
}

int Jx_PlatformGlobal::ReadPendingDeletes(const Jx_XString& list, Jx_XStrArray& paths) {
  // Cleared first, so a caller never sees old paths after a failed read.
  paths.RemoveAll();
  Jx_XString text;
  if (Jx_File::ReadFile(list, text) != 0) return -1;
  paths.Parse(text.GetData(), u"\n", 0, 0, 1);
  return 0;
}

void Jx_PlatformGlobal::RunPendingDeletes() {
  const Jx_XString list = PendingDeleteList();
  Jx_XStrArray paths;
  if (ReadPendingDeletes(list, paths) != 0) return;
  for (int i = 0; i < paths.GetSize(); ++i) Jx_File::Delete(paths[i]);
  // The list goes whatever the single deletions returned, so each entry gets one attempt and is
  // not carried over to later starts.
  Jx_File::Delete(list);
}
