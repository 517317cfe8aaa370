/*
 * Decides which local files script may send or have written, and starts downloads. FindClick puts
 * the user's chosen files into an item and remembers their paths; MayUpload lets those pass and
 * puts other paths to the access rule in MayTouch. Download settles on a target: either script's
 * path, through TargetFile, MayTouch and CheckWritable in that order, or the user's choice in a
 * save dialog, through CheckWritable alone. The target's path then goes to the host's loader with
 * script's callbacks.
 */
#include "devices/jx_fileupload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "devices/jx_filedialog.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

bool IsPersonal(const Jx_XString& full) {
  Jx_XString docs;
  Jx_SystemUtil::GetMyDocumentPath(docs);
  // An empty documents path must not count as the parent of anything, hence the first test.
  return !docs.IsEmpty() && Jx_Path::IsPathUnder(docs, full);
}

// The file access rule of a local path outside the dialog's choice.
bool MayTouch(Jx_PlatformGlobal* host, const Jx_XString& full) {
  if (IsPersonal(full)) return true;
  if (!host || !host->CanAccessNonPrivate(0)) return false;
  // The user is asked only when IsTrustPath says no, and only the answer 1 lets the path through.
  // The path has to be canonical already, as both callers pass it.
  return host->IsTrustPath(Jx_Path::GetPurePath(full)) || host->CallUserConfirm(full, 0, 0, Jx_XString()) == 1;
}

void ShowDenied(const char16_t* text) { JxPortMessageBox(nullptr, text, u"File access is denied", JX_MB_OK | JX_MB_ICONERROR); }

}  // namespace

Jx_FileUploadItem* Jx_FileUpload::FindItem(const Jx_XString& name) const {
  for (const Jx_ObjectPtrT<Jx_FileUploadItem>& item : m_Items)
    if (item && item->GetName() == name) return item.Get();
  return nullptr;
}

int Jx_FileUpload::FindClick(Jx_FileUploadItem* item, int several, const Jx_XString& filter, int filterIndex) {
  if (!item) return -1;
  Jx_ObjectPtrT<Jx_FileDialog> dialog(new Jx_FileDialog());
  if (!dialog) return -1;
  dialog->SetOwnerWnd(m_hOwner);
  if (!filter.IsEmpty()) dialog->SetFilter(filter);
  dialog->SetFilterIndex(filterIndex);
  _FILEDIALOG_RETURN_VALUE result;
  result.nKind = 0;
  dialog->Open(Jx_XString(u"FileOpen"), several ? JX_FILE_DLG_OPENMULTI : JX_FILE_DLG_OPEN, Jx_XString(),
               Jx_XString(), result, -1, -1);
  std::vector<Jx_ObjectPtrT<Jx_VirtualFile>> chosen;
  if (result.nKind == JX_FILE_DLG_OPEN && result.pFile)
    chosen.push_back(result.pFile);
  else if (result.nKind == JX_FILE_DLG_OPENMULTI)
    chosen = result.files;
  // Leaving before the clear below is what keeps the item's old files after a cancelled dialog.
  if (chosen.empty()) return -1;
  item->m_Files.clear();
  for (const Jx_ObjectPtrT<Jx_VirtualFile>& file : chosen) {
    m_Chosen.push_back(file->GetStoredPath());
    item->m_Files.push_back(file);
  }
  return 0;
}

bool Jx_FileUpload::MayUpload(const Jx_XString& path) {
  const Jx_XString given = Jx_FileDialog::ToSlashes(path);
  // The chosen paths are compared as text before any link is resolved, so the path has to be given
  // as the dialog stored it, apart from the slashes.
  for (const Jx_XString& chosen : m_Chosen)
    if (chosen == given) return true;
  Jx_XString full;
  if (Jx_Path::GetCanonicalPath(given, full) != 0 || full.IsEmpty()) return false;
  return MayTouch(GetPlatformGlobal(), full);
}

// ---------------------------------------------------------------------------

void Jx_FileDownload::ChooseFilter(const Jx_XString& fileName, const Jx_XString& mode, const Jx_XString& filter,
                                   int filterIndex, Jx_XString& outFilter, int& outIndex) {
  outFilter = Jx_FileDialog::kDefaultFilter;
  outIndex = 0;
  if (mode.CompareNoCase(u"export") == 0 && !filter.IsEmpty()) {
    outFilter = filter;
    outIndex = filterIndex;
  } else if (!fileName.IsEmpty() && fileName.Find(u'.') >= 0) {
    // The last dot counts: "report.csv" gives "csv(*.csv)|*.csv|All(*.*)|*.*|" with index 0, and
    // "a.tar.gz" gives the extension "gz".
    const Jx_XString ext = fileName.GetMid(fileName.ReverseFind(u'.') + 1);
    outFilter = Jx_XString::Format(u"%s(*.%s)|*.%s|", ext.GetData(), ext.GetData(), ext.GetData());
    outFilter.Append(Jx_FileDialog::kDefaultFilter);
  } else if (fileName.IsEmpty()) {
    // Outside export mode only a missing file name brings the caller's filter in; a name without a
    // dot stays with the default filter and index 0.
    if (!filter.IsEmpty()) outFilter = filter;
    outIndex = filterIndex;
  }
}

bool Jx_FileDownload::TargetFile(const Jx_XString& targetPath, const Jx_XString& fileName, Jx_XString& out) {
  out.Empty();
  const std::u16string_view name = fileName.View();
  // The file name from script is one name inside the checked place.
  if (name == u"." || name == u".." || name.find_first_of(u"/\\") != std::u16string_view::npos ||
      name.find(u'\0') != std::u16string_view::npos)
    return false;
  Jx_XString real;
  Jx_SystemUtil::ConvertRealPath(targetPath, Jx_XString(), real, Jx_XString());
  Jx_XString path = Jx_FileDialog::ToSlashes(real);
  if (Jx_Dir::IsDir(path) && path.GetAt(path.GetLength() - 1) != u'/') path.Append(u"/");
  if (!fileName.IsEmpty()) path.Append(fileName);
  const Jx_XString made = Jx_SystemUtil::MakeFileName(Jx_Path::NormalizePath(path).GetData());
  if (made.IsEmpty() || Jx_Path::GetCanonicalPath(made, out) != 0 || out.IsEmpty()) {
    out.Empty();
    return false;
  }
  return true;
}

int Jx_FileDownload::CheckWritable(const Jx_XString& path) {
  const std::string sys = Jx_Path::ToSystemPath(path);
  if (sys.empty() || sys.back() == '/') return EISDIR;
  struct stat st{};
  if (stat(sys.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Renaming needs write access to the folder alone, so this test is what keeps a
    // write-protected file from being replaced.
    if (access(sys.c_str(), W_OK) != 0) return errno;
  } else if (errno != ENOENT) {
    // A missing file is fine, as it will be created; other failures, such as a folder on the way
    // that may not be searched, are reported.
    return errno;
  }
  // The finished file is made beside the target and renamed into place.
  const size_t slash = sys.find_last_of('/');
  // For "/a.txt" the part before the slash is empty, so the root is named outright.
  const std::string folder = slash == 0 ? "/" : sys.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

intptr_t Jx_FileDownload::Download(Jx_PlatformGlobal* host, const Jx_XString& url, const Jx_XString& fileName,
                                   const Jx_XString& targetPath, const Jx_XString* headerLines,
                                   const Jx_XString* additionalPostData, const Jx_XString* spare,
                                   Jx_XString* startFolder, Jx_XString filter, int filterIndex, Jx_XString mode) {
  (void)spare;
  if (!host) return 0;
  Jx_ObjectPtrT<Jx_FileDialog> dialog(new Jx_FileDialog());
  if (!dialog) return 0;
  Jx_XString dialogFilter;
  int dialogIndex = 0;
  ChooseFilter(fileName, mode, filter, filterIndex, dialogFilter, dialogIndex);
  dialog->SetFilter(dialogFilter);
  dialog->SetFilterIndex(dialogIndex);
  dialog->SetOwnerWnd(m_hOwner);

  Jx_XString target;
  // The text "undefined" counts as no target, as it is what a script's undefined turns into when
  // made a string.
  if (!targetPath.IsEmpty() && targetPath.CompareNoCase(u"undefined") != 0) {
    if (startFolder) startFolder->Empty();
    // The check decides on the file that will be written, as it will be
    // written: normalised, links resolved.
    if (!TargetFile(targetPath, fileName, target) || !MayTouch(host, target)) return 0;
    if (const int err = CheckWritable(target)) {
      const Jx_XString text = Jx_XString::Format(u"%s\nfilename : %s", Jx_XString::FromUtf8(strerror(err)).GetData(),
                                                 target.GetData());
      ShowDenied(text.GetData());
      return 0;
    }
  } else {
    for (;;) {
      // A fresh record for each round, so that a file from the round before is not taken for a new
      // choice after a cancel.
      _FILEDIALOG_RETURN_VALUE result;
      result.nKind = 0;
      dialog->Open(Jx_XString(u"FileSave"), JX_FILE_DLG_SAVE, startFolder ? *startFolder : Jx_XString(), fileName,
                   result, -1, -1);
      if (!result.pFile) return 0;
      const Jx_XString chosen = result.pFile->GetStoredPath();
      const int err = CheckWritable(chosen);
      if (err == 0) {
        target = chosen;
        break;
      }
      const Jx_XString text =
          Jx_XString::Format(u"%s\nChange the file to other?\n", Jx_XString::FromUtf8(strerror(err)).GetData());
      if (JxPortMessageBox(nullptr, text.GetData(), u"File access is denied", JX_MB_YESNO | JX_MB_ICONQUESTION) !=
          JX_IDYES)
        return 0;
    }
    // Only a path that passed the check is handed back; a cancelled dialog leaves the caller's
    // start folder as it was.
    if (startFolder) *startFolder = target;
  }

  // What goes along as body is the target's path in UTF-8, not the content of a file.
  const std::string utf8 = target.ToUtf8();
  const Jx_Buffer body(utf8.data(), static_cast<int>(utf8.size()));
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate) return 0;
  // The two handles below need an open scope, which has to last until the load was started.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> receiver, function;
  GetCallbacks(isolate, &receiver, &function);
  return host->LoadFileUpDownload(url, 0, 1, Jx_XString(), body, JX_REQTYPE_DOWNLOAD, receiver, function, nullptr,
                                  headerLines, additionalPostData, nullptr);
}
