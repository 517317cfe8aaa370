/*
 * Runs the desktop's file dialogs for script and turns their answers into virtual files or a
 * folder path. Open copies the settings under the lock, builds a request from them with the static
 * rule functions, waits in JxPortRunFileDialog and then fills the caller's record. Cancelling and
 * success both return 0, so callers tell them apart by the record's nKind or its file. For
 * script's command the outcome travels on as an event, and OnFileDialogCallback turns that into
 * the arguments of the script function.
 */
#include "devices/jx_filedialog.h"

#include <algorithm>

#include "basic/jx_dir.h"
#include "basic/jx_path.h"
#include "basic/jx_scriptutil.h"
#include "devices/jx_deviceapicommand.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_sysinfo.h"

namespace {

// The parts of a text between "|" (or another separator), in order; the
// empty text after a trailing separator is not one.
std::vector<Jx_XString> Split(const Jx_XString& text, char16_t separator) {
  std::vector<Jx_XString> parts;
  const std::u16string_view view = text.View();
  size_t start = 0;
  // An empty text between two separators is kept, so names and patterns stay paired by position:
  // "a||b|" gives "a", "" and "b".
  while (start < view.size()) {
    size_t end = view.find(separator, start);
    if (end == std::u16string_view::npos) end = view.size();
    parts.emplace_back(view.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A pattern that lets every file through gives no extension.
bool AllowsEveryFile(const Jx_XString& extension) { return extension == u".*" || extension == u"*"; }

}  // namespace

Jx_FileDialog::Jx_FileDialog() : m_strFilter(kDefaultFilter) {}

Jx_XString Jx_FileDialog::ToSlashes(const Jx_XString& text) {
  std::u16string s(text.View());
  std::replace(s.begin(), s.end(), u'\\', u'/');
  return Jx_XString(s);
}

Jx_FileDialog::~Jx_FileDialog() = default;

int Jx_FileDialog::SetFilter(const Jx_XString& filter) {
  Jx_MutexLock hold(m_SettingsLock);
  m_strFilter = filter;
  return 0;
}

int Jx_FileDialog::GetFilter(Jx_XString& filter) const {
  Jx_MutexLock hold(m_SettingsLock);
  filter = m_strFilter;
  return 0;
}

int Jx_FileDialog::SetFilterIndex(const int& index) {
  Jx_MutexLock hold(m_SettingsLock);
  // Counts the name and pattern pairs from 0, the way CompleteExtension reads it.
  m_nFilterIndex = index;
  return 0;
}

int Jx_FileDialog::GetFilterIndex(int& index) const {
  Jx_MutexLock hold(m_SettingsLock);
  index = m_nFilterIndex;
  return 0;
}

int Jx_FileDialog::SetDefaultExtension(const int& on) {
  Jx_MutexLock hold(m_SettingsLock);
  m_nDefaultExtension = on;
  return 0;
}

int Jx_FileDialog::GetDefaultExtension(int& on) const {
  Jx_MutexLock hold(m_SettingsLock);
  on = m_nDefaultExtension;
  return 0;
}

int Jx_FileDialog::SetOwnerWnd(JX_HWND owner) {
  Jx_MutexLock hold(m_SettingsLock);
  m_hOwner = owner;
  return 0;
}

JX_HWND Jx_FileDialog::GetOwnerWnd() const {
  Jx_MutexLock hold(m_SettingsLock);
  return m_hOwner;
}

std::vector<Jx_PortFileFilter> Jx_FileDialog::ParseFilter(const Jx_XString& filter) {
  std::vector<Jx_PortFileFilter> out;
  const std::vector<Jx_XString> parts = Split(filter, u'|');
  // Steps over two parts at a time: "Text|*.txt|Rest" gives one pair, as "Rest" has no part after
  // it.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    Jx_PortFileFilter f;
    f.name = parts[i].ToUtf8();
    for (const Jx_XString& p : Split(parts[i + 1], u';')) {
      std::string pattern = p.ToUtf8();
      // For a pattern of blanks alone the search gives npos, and erase then takes the whole text;
      // the empty pattern is left out below.
      pattern.erase(0, pattern.find_first_not_of(' '));
      if (!pattern.empty()) f.patterns.push_back(pattern);
    }
    out.push_back(f);
  }
  return out;
}

Jx_XString Jx_FileDialog::CompleteExtension(const Jx_XString& filter, int index, const Jx_XString& path) {
  if (index < 0) return path;
  const std::vector<Jx_XString> parts = Split(filter, u'|');
  // Starting with the pattern for every file gets the loop to its first entry. With
  // "All|*.*|Page|*.htm;*.html|" and index 0, entry 0 gives ".*" and the loop goes on; entry 1
  // gives ".htm;*.html", cut to ".htm" below, so "/a/report" becomes "/a/report.htm". An index
  // past the list never enters the loop and the path stays as it is.
  Jx_XString extension(u".*");
  for (size_t entry = static_cast<size_t>(index); AllowsEveryFile(extension) && 2 * entry + 1 < parts.size(); ++entry) {
    const Jx_XString& pattern = parts[2 * entry + 1];
    const int dot = pattern.Find(u'.');
    extension = dot < 0 ? pattern : pattern.GetMid(dot);
  }
  if (AllowsEveryFile(extension)) return path;
  // Of a pattern list ("*.htm;*.html") the first extension counts.
  const int semicolon = extension.Find(u';');
  if (semicolon >= 0) extension = extension.GetLeft(semicolon);
  const int slash = path.ReverseFind(u'/');
  // Without a name after the last slash there is nothing to extend.
  if (slash < 0 || slash + 1 >= path.GetLength()) return path;
  const std::u16string_view name = path.View().substr(static_cast<size_t>(slash) + 1);
  const std::u16string_view ext = extension.View();
  // The comparison is exact, so "A.HTM" does not count as ending with ".htm".
  if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext) return path;
  Jx_XString out = path;
  out.Append(extension.GetData());
  return out;
}

bool Jx_FileDialog::PlaceDialog(int kind, int width, int height, int screenWidth, int screenHeight, int& x, int& y,
                                int& w, int& h) {
  if (width < 0 && height < 0) return false;
  const bool folder = kind == JX_FILE_DLG_FOLDER;
  // An open dialog asked for at 800 by -1 on a 1920 by 1080 screen gets 800 by 356 at x 560, y
  // 362. The screen limit comes after the minimum, so a small screen wins over it.
  w = std::max(width, folder ? 369 : 648);
  h = std::max(height, folder ? 338 : 356);
  if (screenWidth > 0) w = std::min(w, screenWidth);
  if (screenHeight > 0) h = std::min(h, screenHeight);
  x = (screenWidth - w) / 2;
  y = (screenHeight - h) / 2;
  return true;
}

Jx_XString Jx_FileDialog::StartFolder(const Jx_XString& given) {
  // Slashes are turned first so that ".\data" meets the "./" test below.
  const Jx_XString folder = ToSlashes(given);
  if (folder.IsEmpty()) return folder;
  if (folder.GetLeft(2) == u"./") {
    Jx_XString docs;
    Jx_SystemUtil::GetMyDocumentPath(docs);
    std::u16string out(folder.View());
    const std::u16string with(docs.View());
    // The search goes on behind the inserted text; a documents path that itself holds "./" would
    // otherwise be replaced again and again.
    for (size_t at = out.find(u"./"); at != std::u16string::npos; at = out.find(u"./", at + with.size()))
      out.replace(at, 2, with);
    return Jx_Path::NormalizePath(Jx_XString(out));
  }
  if (folder.GetAt(0) == u'%') {
    Jx_XString real;
    Jx_SystemUtil::ConvertRealPath(folder, Jx_XString(), real, Jx_XString());
    return real;
  }
  return Jx_Dir::IsDir(folder) ? folder : Jx_XString();
}

int Jx_FileDialog::Open(const Jx_XString& title, int kind, const Jx_XString& initialFolder,
                        const Jx_XString& fileName, _FILEDIALOG_RETURN_VALUE& result, const int& width,
                        const int& height) {
  if (kind < JX_FILE_DLG_OPEN || kind > JX_FILE_DLG_FOLDER) return 0;
  Jx_XString filter;
  int filterIndex = 0, defaultExtension = 1;
  Jx_PortFileDialogRequest request;
  {
    // The block ends before the dialog opens, so script can change settings while the user is
    // still choosing; this opening works on the copies.
    Jx_MutexLock hold(m_SettingsLock);
    filter = m_strFilter;
    filterIndex = m_nFilterIndex;
    defaultExtension = m_nDefaultExtension;
    request.owner = m_hOwner;
  }
  request.kind = kind;
  request.title = title.HasBlock() ? title.ToUtf8() : std::string("Select File");
  request.filters = ParseFilter(filter);
  request.filterIndex = filterIndex;
  if (initialFolder.HasBlock()) request.folder = StartFolder(initialFolder).ToUtf8();
  request.fileName = fileName.ToUtf8();
  int screenWidth = 0, screenHeight = 0;
  // The screen is only measured when a size was asked for; otherwise PlaceDialog returns before
  // using it.
  if (width >= 0 || height >= 0)
    Jx_SystemUtil::GetScreenSize(Jx_SystemUtil::GetMonitorIndex(0, 0), screenWidth, screenHeight);
  request.placed = PlaceDialog(kind, width, height, screenWidth, screenHeight, request.x, request.y, request.width,
                               request.height);

  Jx_PortFileDialogResult answer;
  JxPortRunFileDialog(request, &answer);
  // The filter the user ended with stays for the next opening (for several
  // files also when the user cancelled).
  if (answer.filterIndex >= 0 && (answer.chosen || kind == JX_FILE_DLG_OPENMULTI)) {
    Jx_MutexLock hold(m_SettingsLock);
    m_nFilterIndex = answer.filterIndex;
    // The local index follows too, since a saved file gets the extension of the filter the user
    // ended with.
    filterIndex = answer.filterIndex;
  }
  if (!answer.chosen || answer.paths.empty()) return 0;
  auto makeFile = [](const std::string& path, int mark) {
    Jx_ObjectPtrT<Jx_VirtualFile> file(new Jx_VirtualFile());
    if (file) {
      file->SetStoredPath(Jx_XString::FromUtf8(path));
      file->SetDialogMark(mark);
    }
    return file;
  };
  switch (kind) {
    case JX_FILE_DLG_OPEN:
      // The desktop's dialog has no read-only box: its state is always 0.
      result.pFile = makeFile(answer.paths[0], 0);
      break;
    case JX_FILE_DLG_SAVE: {
      Jx_XString path = Jx_XString::FromUtf8(answer.paths[0]);
      if (defaultExtension) path = CompleteExtension(filter, filterIndex, path);
      result.pFile = makeFile(path.ToUtf8(), 2);
      break;
    }
    case JX_FILE_DLG_OPENMULTI:
      result.files.clear();
      for (const std::string& p : answer.paths)
        if (Jx_ObjectPtrT<Jx_VirtualFile> file = makeFile(p, 0)) result.files.push_back(file);
      break;
    default:
      result.folderPath = Jx_XString::FromUtf8(answer.paths[0]);
      break;
  }
  // Set after the other fields; a cancelled dialog never gets here and leaves the kind the caller
  // put in.
  result.nKind = kind;
  return 0;
}

int Jx_FileDialog::OnFileDialogCallback(Jx_DeveiceAPIEventInfo* base) {
  auto* record = dynamic_cast<Jx_FileDialogEventInfo*>(base);
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  // The cast gives null for a record of another type; without a current isolate no script value
  // can be made.
  if (!record || !isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return 0;
  v8::Local<v8::Array> files = v8::Array::New(isolate, static_cast<int>(record->m_Files.size()));
  uint32_t index = 0;
  for (const Jx_ObjectPtrT<Jx_VirtualFile>& file : record->m_Files) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    Jx_XString name, path, full;
    file->GetFileName(name);
    file->GetPath(path);
    file->GetFullPath(full);
    // The two arrays run in parallel and need the same order. A property that cannot be set ends
    // the call with 0, before the script function runs.
    const char16_t* names[3] = {u"filename", u"path", u"fullpath"};
    const Jx_XString* values[3] = {&name, &path, &full};
    for (int i = 0; i < 3; ++i)
      if (entry->Set(context, Jx_XString(names[i]).ToV8String(isolate), values[i]->ToV8String(isolate)).IsNothing())
        return 0;
    if (files->Set(context, index++, entry).IsNothing()) return 0;
  }
  // With no files chosen the third argument is an empty array, not undefined, so script can read
  // its length either way.
  v8::Local<v8::Value> argv[3] = {
      v8::Number::New(isolate, record->m_nReason),
      record->m_bHasFolderPath ? v8::Local<v8::Value>(record->m_strFolderPath.ToV8String(isolate))
                               : v8::Local<v8::Value>(v8::Undefined(isolate)),
      files};
  return CallCallback(true, 3, argv);
}
