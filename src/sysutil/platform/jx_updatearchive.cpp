#include "sysutil/platform/jx_updatearchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "port/jx_port_filelock.h"
#include "sysutil/jx_systemutil_unzip.h"
#include "sysutil/jx_zipreader.h"
#include "sysutil/platform/jx_updatecomponents.h"
#include "sysutil/platform/jx_updatedownload.h"
#include "sysutil/platform/jx_updatemodulefiles.h"

namespace Jx_UpdateArchive {

namespace {

// The phases a journal records. Staging: the live folder is untouched and
// the staging folder may be incomplete. Removing and moving: the staging
// folder is complete and the switch goes on from there.
const char16_t kStaging[] = u"staging";
const char16_t kRemoving[] = u"removing";
const char16_t kMoving[] = u"moving";

// A journal is four short lines; anything far larger is not one.
constexpr int kMaxJournalBytes = 64 * 1024;

StepProc g_step = nullptr;

void Step() {
  if (g_step) g_step();
}

// What an extraction learnt of its first failing entry.
struct Extraction {
  Jx_XStrArray* names = nullptr;
  Jx_XString why;
};

Jx_XString EntryFailure(unsigned result) {
  switch (result) {
    case JX_ZR_NAME: return u"its name is absolute or leaves the module's folder";
    case JX_ZR_FLATE: return u"its data cannot be decoded, or its size or CRC-32 is not the one declared";
    case JX_ZR_CORRUPT: return u"its header is corrupt or declares sizes past the archive's limits";
    case JX_ZR_PASSWORD: return u"it is encrypted";
    case JX_ZR_READ: return u"it could not be read from the archive";
    case JX_ZR_NOFILE:
    case JX_ZR_WRITE: return u"it could not be written";
    default: return Jx_XString::Format(u"it could not be extracted (0x%x)", result);
  }
}

// After each entry: the step, and the first failure's reason. The entry's
// result is the archive handle's last, which the extraction just set.
void EntryDone(void* context, int index) {
  auto* e = static_cast<Extraction*>(context);
  const unsigned result = Jx_ZipArchive::GetLastResult();
  if (e && e->why.IsEmpty() && result != JX_ZR_OK) {
    const Jx_XString name = e->names && index < e->names->GetSize() ? (*e->names)[index] : Jx_XString();
    e->why = Jx_XString::Format(u"entry \"%s\": %s", name.GetData(), EntryFailure(result).GetData());
  }
  Step();
}

Jx_XString Joined(const Jx_XString& a, const char16_t* b) {
  Jx_XString out = a;
  out.Append(b);
  return out;
}

Jx_XString WithSlash(const Jx_XString& folder) {
  if (!folder.IsEmpty() && folder.GetAt(folder.GetLength() - 1) == u'/') return folder;
  return Joined(folder, u"/");
}

// ".<folder>.<module>.staging/" in the parent of `target`; false for a
// target without a parent.
bool StagingFolderOf(const Jx_XString& target, const Jx_XString& name, Jx_XString& out) {
  Jx_XString bare = target;
  while (bare.GetLength() > 1 && bare.GetAt(bare.GetLength() - 1) == u'/') bare = bare.GetLeft(bare.GetLength() - 1);
  const int slash = bare.ReverseFind(u'/');
  if (slash < 0 || slash + 1 >= bare.GetLength()) return false;
  out = bare.GetLeft(slash + 1);
  out.Append(u".");
  out.Append(bare.GetMid(slash + 1));
  out.Append(u".");
  out.Append(name);
  out.Append(u".staging/");
  return true;
}

// One journal per module folder and name.
Jx_XString JournalOf(const Jx_XString& folder, const Jx_UpdateModule& module) {
  const std::string key = module.m_strTarget.ToUtf8() + '\n' + module.m_strName.ToUtf8();
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  Jx_XString out = folder;
  out.Append(Jx_XString::FromUtf8(text));
  out.Append(u".switch");
  return out;
}

bool WriteJournal(const Jx_XString& path, const char16_t* phase, const Jx_UpdateModule& module) {
  const Jx_XString text = Jx_XString::Format(u"%s\n%d\n%s\n%s\n", phase, module.m_nType, module.m_strName.GetData(),
                                             module.m_strTarget.GetData());
  return Jx_File::WriteFile(path, text) >= 0;
}

// The phase and the module a journal names; false when it is not one of
// ours (it is then dropped without touching any folder).
bool ReadJournal(const Jx_XString& path, Jx_XString& phase, Jx_UpdateModule& module) {
  Jx_XString text;
  if (Jx_File::ReadFile(path, text, JX_CP_UTF8, kMaxJournalBytes) != 0) return false;
  Jx_XStrArray lines;
  int start = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text.GetAt(i) != u'\n') continue;
    lines.Add(text.GetMid(start, i - start));
    start = i + 1;
  }
  if (lines.GetSize() != 4) return false;
  phase = lines[0];
  if (!(phase == kStaging) && !(phase == kRemoving) && !(phase == kMoving)) return false;
  if (lines[1].GetLength() != 1 || lines[1].GetAt(0) < u'0' || lines[1].GetAt(0) > u'4') return false;
  module.m_nType = lines[1].GetAt(0) - u'0';
  module.m_strName = lines[2];
  module.m_strTarget = lines[3];
  return Jx_UpdateDownload::IsPlainFileName(module.m_strName) && Jx_Path::IsAbsolute(module.m_strTarget) &&
         module.m_strTarget.GetAt(module.m_strTarget.GetLength() - 1) == u'/';
}

// Moves every file below the folder `from` to the same place below `to`,
// making the folders on the way; a link or a file in `to` where a folder
// goes is never followed (what would go below it stays). False when
// something could not be moved.
bool MoveTree(int from, int to) {
  const int listing = dup(from);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool whole = true;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st;
    if (fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      whole = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (renameat(from, name, to, name) != 0) whole = false;
      else Step();
      continue;
    }
    if (mkdirat(to, name, 0777) != 0 && errno != EEXIST) {
      whole = false;
      continue;
    }
    const int source = openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int destination = openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0 || destination < 0 || !MoveTree(source, destination)) whole = false;
    if (source >= 0) close(source);
    if (destination >= 0) close(destination);
  }
  closedir(dir);
  return whole;
}

// Takes a recorded switch from its phase to its end: the installed files
// removed, the staged ones moved in, staging folder and journal gone.
bool Switch(const Jx_XString& journal, const Jx_XString& phase, const Jx_UpdateModule& module,
            const Jx_XString& staging) {
  if (phase == kRemoving) {
    Jx_UpdateModuleFiles::RemoveInstalled(module);
    if (!WriteJournal(journal, kMoving, module)) return false;
    Step();
  }
  // The archive's own list of its files becomes the module's, read when
  // the next version replaces this one.
  const Jx_XString list = Joined(staging, u"Include_Files.txt");
  if (module.m_nType == JX_UPDATEFILE_FILE && Jx_Dir::IsExist(list)) {
    Jx_XString kept = module.m_strTarget;
    kept.Append(module.m_strName);
    kept.Append(u"_Include_Files.txt");
    Jx_File::Move(list, kept);
  }
  bool whole = false;
  const int from = open(Jx_Path::ToSystemPath(staging).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  Jx_Dir::MakeDir(module.m_strTarget);
  const int to = open(Jx_Path::ToSystemPath(module.m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from >= 0 && to >= 0) whole = MoveTree(from, to);
  if (from >= 0) close(from);
  if (to >= 0) close(to);
  // What could not be moved stays out: the state keeps the old version,
  // and the next run brings the new one again.
  Jx_Dir::DeleteDir(staging, true);
  Jx_File::Delete(journal);
  return whole;
}

}  // namespace

void SetStepProc(StepProc proc) { g_step = proc; }

int Install(const Jx_XString& journalFolder, const Jx_UpdateModule& module, const Jx_XString& archive,
            Jx_XStrArray* names, Jx_XString* why) {
  Jx_XStrArray own;
  Extraction extraction;
  extraction.names = names ? names : &own;
  auto fail = [&](const char16_t* reason) {
    if (why) *why = extraction.why.IsEmpty() ? Jx_XString(reason) : extraction.why;
    return -1;
  };
  Jx_UpdateModule place;
  place.m_nType = module.m_nType;
  place.m_strName = module.m_strName;
  place.m_strTarget = WithSlash(module.m_strTarget);
  Jx_XString staging;
  const Jx_XString folder = WithSlash(journalFolder);
  if (!StagingFolderOf(place.m_strTarget, place.m_strName, staging) || !Jx_Dir::MakeDir(folder))
    return fail(u"its folders could not be made");
  Jx_PortFileLock lock;
  lock.Open(Joined(folder, u"switch.lock"));
  Jx_PortFileLockHolder hold(lock);
  const Jx_XString journal = JournalOf(folder, place);
  // Recorded before the staging folder is made, so that no kill can leave
  // one that the next start does not know of.
  Jx_Dir::DeleteDir(staging, true);
  if (!WriteJournal(journal, kStaging, place)) return fail(u"its switch could not be recorded");
  if (!Jx_Dir::MakeDir(staging) ||
      Jx_SystemUtil::Unzip(archive, staging, extraction.names, &EntryDone, &extraction) != 0 ||
      !WriteJournal(journal, kRemoving, place)) {
    Jx_Dir::DeleteDir(staging, true);
    Jx_File::Delete(journal);
    return fail(u"the archive could not be opened or staged");
  }
  Step();
  return Switch(journal, kRemoving, place, staging) ? 0 : fail(u"its files could not all be moved in");
}

void FinishInterrupted(const Jx_XString& journalFolder) {
  const Jx_XString folder = WithSlash(journalFolder);
  if (!Jx_Dir::IsDir(folder)) return;
  Jx_PortFileLock lock;
  lock.Open(Joined(folder, u"switch.lock"));
  Jx_PortFileLockHolder hold(lock);
  Jx_XStrArray journals;
  Jx_Dir::GetFileList(folder, u"*.switch", journals);
  for (int i = 0; i < journals.GetSize(); ++i) {
    const Jx_XString journal = Joined(folder, journals[i].GetData());
    Jx_XString phase, staging;
    Jx_UpdateModule module;
    if (!ReadJournal(journal, phase, module) || !StagingFolderOf(module.m_strTarget, module.m_strName, staging)) {
      Jx_File::Delete(journal);
      continue;
    }
    if (phase == kStaging) {
      Jx_Dir::DeleteDir(staging, true);
      Jx_File::Delete(journal);
    } else {
      Switch(journal, phase, module, staging);
    }
  }
}

}  // namespace Jx_UpdateArchive
