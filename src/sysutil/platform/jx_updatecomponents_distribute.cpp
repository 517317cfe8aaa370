// The module update's run: the domain check, the downloads into the module
// update's own folder, and putting each module in place.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_platformglobal.h"
#include "net/jx_cachemanager.h"
#include "port/jx_port_process.h"
#include "port/jx_port_window.h"
#include "sysutil/jx_systemutil_process.h"
#include "sysutil/jx_systemutil_unzip.h"
#include "sysutil/jx_systemutil_url.h"
#include "sysutil/jx_updateitem.h"
#include "sysutil/platform/jx_updatearchive.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/platform/jx_updatedownload.h"
#include "sysutil/platform/jx_updatemodulefiles.h"

namespace {

constexpr int kModuleTypeCode = 0;

Jx_UpdateComponents::AskProc g_ask = nullptr;

const char16_t kInUseText[] =
    u"Update has failed as there is a Process in execution. Select 'Yes' to quit the Process automatically, "
    u"'Retry' to quit the Process manually and preceed, or 'Cancel' to apply the Update after Restart.";

bool UpdatecomponentsDistributeBeginsWithNoCase(const Jx_XString& text, const char16_t* head) {
  const Jx_XString h(head);
  return text.GetLength() >= h.GetLength() && text.GetLeft(h.GetLength()).CompareNoCase(head) == 0;
}

bool IsPending(const Jx_UpdateModule* m) {
  return m && m->m_nType != JX_UPDATEFILE_ENGINE && m->m_nState != JX_UPDATESTATE_CURRENT &&
         m->m_nState != JX_UPDATESTATE_RECORDED;
}

Jx_XString Joined(const Jx_XString& a, const Jx_XString& b) {
  Jx_XString out = a;
  out.Append(b);
  return out;
}

int Ask(const Jx_XString& text) {
  if (g_ask) return g_ask(text);
  return JxPortMessageBox(nullptr, text.GetData(), u"Update", JX_MB_YESNOCANCEL);
}

// Asks the programs to end, then ends those still running after the wait.
void EndProcesses(Jx_ArrayT<_PROCESSINFO>& processes, int waitMs) {
  for (int i = 0; i < processes.GetSize(); ++i) kill(static_cast<pid_t>(processes[i].m_dwProcessId), SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (int i = 0; i < processes.GetSize(); ++i) {
    while (JxPortIsProcessActive(processes[i].m_dwProcessId) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Jx_SystemUtil::KillProcesses(processes);
}

// Where the switches of archives are recorded until they are done.
Jx_XString SwitchFolder() {
  Jx_XString folder;
  if (Jx_UpdateDownload::GetUpdateFolder(u"ModuleUpdate", folder) != 0) return Jx_XString();
  folder.Append(u"Switches/");
  return folder;
}

// The module update's run, installed where the update description lives.
int RunModuleUpdate(Jx_UpdateItemContext* context, const Jx_XString& address, Jx_PlatformGlobal* platform) {
  if (!platform || platform->m_nDesignMode) return 0;
  Jx_UpdateComponents components(context);
  components.UpdateModule(address, platform);
  return 0;
}

}  // namespace

void Jx_UpdateComponents::SetAskProc(AskProc proc) { g_ask = proc; }

void Jx_UpdateComponents::Install() {
  // A run killed while it put an archive in place is finished (or its
  // staging discarded) before the application reads any of it.
  const Jx_XString switches = SwitchFolder();
  if (!switches.IsEmpty()) Jx_UpdateArchive::FinishInterrupted(switches);
  Jx_SetModuleUpdateProc(&RunModuleUpdate);
}

int Jx_UpdateComponents::CheckValidDomain(const Jx_XString& address, Jx_XString& resolved,
                                          Jx_PlatformGlobal* platform) {
  if (!m_pContext || Jx_UpdateDownload::CheckDomain(platform, address, resolved) != 0) return -1;
  if (resolved.IsEmpty() || (resolved.GetAt(resolved.GetLength() - 1) != u'/' &&
                             resolved.GetAt(resolved.GetLength() - 1) != u'\\'))
    resolved.Append(u"/");
  return 0;
}

int Jx_UpdateComponents::UpdateModule(const Jx_XString& address, Jx_PlatformGlobal* platform) {
  Jx_XString resolved;
  if (CheckValidDomain(address, resolved, platform) != 0) {
    Jx_UpdateDownload::Trace(platform, u"Jx_UpdateComponents::UpdateModule", u"CheckValidDomain() Fail");
    return -1;
  }
  if (GetLocalFileFullName(platform) != 0) {
    Jx_UpdateDownload::Trace(platform, u"Jx_UpdateComponents::UpdateModule", u"GetLocalFileFullName() Fail");
    return -1;
  }
  LoadStateXml(platform);
  const int chosen = CheckUpdateResourceList(resolved, platform);
  if (chosen == 0) return 0;
  platform->SetLoadMessage(202);
  if (m_Modules.GetCount() > 0 && DownLoadToTempFolder(platform, resolved, m_Modules) != 0) {
    Jx_UpdateDownload::Trace(platform, u"Jx_UpdateComponents::UpdateModule", u"DownLoadToTempFolder() FAIL");
    SaveStateXml(platform, 0);
    return -1;
  }
  if (DistributeToRealFolder(platform, chosen) != -1) DeleteTempFiles(m_Modules);
  SaveStateXml(platform, 0);
  return 0;
}

int Jx_UpdateComponents::DownLoadToTempFolder(Jx_PlatformGlobal* platform, const Jx_XString& address,
                                              Jx_UpdateModuleArray& modules) {
  const Jx_XString folder = GetTempFolder();
  if (folder.IsEmpty()) return -1;
  int result = 0;
  for (int i = 0; i < modules.GetCount(); ++i) {
    Jx_UpdateModule* m = modules.ModuleAt(i);
    if (!IsPending(m)) continue;
    // Once one download failed, the rest wait for the next start with the
    // versions they had.
    if (result != 0) {
      m->RevertVersion();
      continue;
    }
    if (m->m_strAddress.IsEmpty()) {
      m->m_strAddress = address;
      if (address.IsEmpty() || address.GetAt(address.GetLength() - 1) != u'/') m->m_strAddress.Append(u"/");
      m->m_strAddress.Append(m->m_strName);
      if (m->m_strAddress.Find(u".dll") < 0 && m->m_nType == JX_UPDATEFILE_OBJECT) m->m_strAddress.Append(u".dll");
    }
    const Jx_XString temp = Joined(folder, m->m_strName);
    // Native code runs in the process: a library comes only with a trusted
    // signature over its exact bytes. The installed file stays in place
    // until its replacement is there.
    const int loaded = m->m_nType == JX_UPDATEFILE_OBJECT
                           ? Jx_UpdateDownload::LoadSignedFile(platform, m->m_strAddress, kModuleTypeCode, temp)
                           : Jx_UpdateDownload::LoadToFile(platform, m->m_strAddress, kModuleTypeCode, temp);
    if (loaded == -2)
      Jx_UpdateDownload::Refused(platform, u"Jx_UpdateComponents::DownLoadToTempFolder", m->m_strName,
                                 Jx_XString::Format(u"the library from %s carries no trusted signature",
                                                    m->m_strAddress.GetData()));
    if (loaded != 0) {
      m->RevertVersion();
      result = -1;
      continue;
    }
    m->m_nState = JX_UPDATESTATE_LOADED;
  }
  return result;
}

int Jx_UpdateComponents::DistributeToRealFolder(Jx_PlatformGlobal* platform, int chosen) {
  if (chosen != 1 || m_Modules.GetCount() == 0) return 0;
  int answer = -1;
  if (DistributeModuleToRealFolder(platform, platform->m_strComponentPath, answer, m_Modules, 1) != 0) {
    Jx_UpdateDownload::Trace(platform, u"Jx_UpdateComponents::DistributeToRealFolder",
                             u"DistributeModuleToRealFolder() FAIL");
    return -1;
  }
  return 0;
}

int Jx_UpdateComponents::PutInPlace(Jx_PlatformGlobal* platform, Jx_UpdateModule& module, const Jx_XString& source,
                                    const Jx_XString& destination, int& answer) {
  if (answer == JX_IDCANCEL) {
    Jx_PlatformGlobal::MarkDeleteAtNextStart(source);
    return -1;
  }
  // Written beside and renamed: the old file stays whole until the new one
  // is complete, and a running program does not stop the rename.
  if (Jx_File::Copy(source, destination, false, JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK)) return 0;
  if (answer != -1) return -1;
  Jx_ArrayT<_PROCESSINFO> found, processes;
  Jx_SystemUtil::CheckRunningProcess(destination, found, 1);
  // This run itself may hold the file; it is never among those ended.
  for (int i = 0; i < found.GetSize(); ++i) {
    if (found[i].m_dwProcessId > 1 && found[i].m_dwProcessId != static_cast<uint32_t>(getpid()))
      processes.Add(found[i]);
  }
  // Only a program holding the file is worth asking about.
  if (processes.GetSize() == 0) return -1;
  Jx_XString names;
  for (int i = 0; i < processes.GetSize(); ++i) {
    if (i) names.Append(u",");
    names.Append(processes[i].m_strName);
    Jx_UpdateDownload::Trace(
        platform, u"Jx_UpdateComponents::DistributeModuleToRealFolder",
        Jx_XString::Format(u"CheckRunningProcess() Fail. TargetModulePath : %s, RunningProcess : %s [%d]",
                           destination.GetData(), names.GetData(), static_cast<int>(processes[i].m_dwProcessId)));
  }
  answer = Ask(Jx_XString::Format(u"[%s] %s", names.GetData(), kInUseText));
  (void)module;
  if (answer == JX_IDYES) {
    EndProcesses(processes, platform->m_nUpdateCopyWaitMs);
  } else if (answer != JX_IDNO) {
    answer = JX_IDCANCEL;
    Jx_PlatformGlobal::MarkDeleteAtNextStart(source);
    return -1;
  }
  return Jx_File::Copy(source, destination, false, JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) ? 0 : -1;
}

int Jx_UpdateComponents::DistributeModuleToRealFolder(Jx_PlatformGlobal* platform, const Jx_XString& folder,
                                                      int& answer, Jx_UpdateModuleArray& modules, int create) {
  const Jx_XString temp = GetTempFolder();
  for (int i = 0; i < modules.GetCount(); ++i) {
    Jx_UpdateModule* m = modules.ModuleAt(i);
    if (!IsPending(m)) continue;
    const Jx_XString source = Joined(temp, m->m_strName);
    Jx_XString target = m->m_strTarget;
    if (target.IsEmpty()) target = platform->m_nLocalCopyMode ? platform->GetCloneLocalProjectPath() : folder;
    if (UpdatecomponentsDistributeBeginsWithNoCase(target, u"file://")) target = target.GetMid(7);
    if (target.IsEmpty() || target.GetAt(target.GetLength() - 1) != u'/') target.Append(u"/");
    if (create && !Jx_Dir::IsDir(target)) Jx_Dir::MakeDir(target);

    int placed = -1;
    // An archive's old files go in its switch, once the new ones are all
    // staged.
    if (answer != JX_IDCANCEL && !m->m_nArchive &&
        (m->m_nType == JX_UPDATEFILE_RESOURCE || m->m_nType == JX_UPDATEFILE_MODULE))
      RemoveInstalledFiles(m);
    if (m->m_nArchive) {
      // Entries that would leave the target are refused by the extraction,
      // and then none of the archive is put in place.
      Jx_XStrArray names;
      Jx_UpdateModule place;
      place.m_nType = m->m_nType;
      place.m_strName = m->m_strName;
      place.m_strTarget = target;
      Jx_XString why;
      placed = Jx_UpdateArchive::Install(SwitchFolder(), place, source, &names, &why);
      if (placed != 0)
        Jx_UpdateDownload::Refused(platform, u"Jx_UpdateComponents::DistributeModuleToRealFolder", m->m_strName, why);
      Jx_CacheManager* cache = platform->GetCacheManager();
      for (int n = 0; cache && placed == 0 && n < names.GetSize(); ++n) {
        const Jx_XString& name = names[n];
        if (name.GetLength() <= 3 || name.GetRight(3) != u".js") continue;
        const Jx_XString path = Jx_Path::NormalizePath(Joined(target, name));
        cache->ClearCodeCacheFile(Joined(Jx_SystemUtil::TransURL(path, path), u".ca"), 1);
      }
    } else {
      placed = PutInPlace(platform, *m, source, Joined(target, Jx_UpdateModuleFiles::InstalledName(*m)), answer);
    }
    if (answer == JX_IDCANCEL && !m->m_nArchive) {
      m->m_nState = JX_UPDATESTATE_LOADED;
      m->RevertVersion();
    } else {
      m->m_nState = JX_UPDATESTATE_CURRENT;
      // The state file records the offered version only for a module in place.
      if (placed != 0) m->RevertVersion();
    }
  }
  return answer == JX_IDCANCEL ? -1 : 0;
}

int Jx_UpdateComponents::DeleteTempFiles(Jx_UpdateModuleArray& modules) {
  const Jx_XString temp = GetTempFolder();
  for (int i = 0; i < modules.GetCount(); ++i) {
    const Jx_UpdateModule* m = modules.ModuleAt(i);
    if (!m || m->m_nState != JX_UPDATESTATE_CURRENT) continue;
    const Jx_XString path = Joined(temp, m->m_strName);
    Jx_File::Delete(path);
    Jx_File::Delete(Joined(path, u".sig"));
  }
  return 0;
}
