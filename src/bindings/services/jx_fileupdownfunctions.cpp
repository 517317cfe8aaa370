/*
 * Gives script its upload, download and file dialog objects. The create functions wrap a native
 * object together with its callbacks; the other functions find that object again from the wrapper
 * script passes in, and do nothing to it when the wrapper is of another kind. An upload gathers
 * named items, fills them through a file choice and is then sent as one list of files, while a
 * download hands its arguments to the object, which starts the transfer. Opening a dialog only
 * queues a command for the device worker. Transfers answer with a numeric ID, or null when nothing
 * was started.
 */
#include "bindings/services/jx_fileupdownfunctions.h"

#include <string>

#include "devices/jx_filedialogcommand.h"
#include "devices/jx_fileupload.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "window/jx_window.h"

namespace {

// Ends each entry of the file and ID lists, the last one included. An entry must not contain it.
constexpr char kSeparator = '\x1D';
// Stands in the file list as an entry of its own to show that a command's bytes travel with the
// upload.
constexpr char16_t kCommandMarker[] = u"**ds_command**";

template <class T>
T* Find(const Jx_NativeCall& info, int index) {
  // The cast is checked at run time, so a wrapper around another kind of object gives null just as
  // a missing argument does. Callers must test for null before use.
  return index < info.Length() ? dynamic_cast<T*>(Jx_V8WrapObject::FromValue(info[index])) : nullptr;
}

bool Absent(v8::Local<v8::Value> value) { return value->IsUndefined() || value->IsNull(); }

// A window handle argument: the window's native handle, or none.
JX_HWND OwnerOf(const Jx_NativeCall& info, int index) {
  uint32_t handle = 0;
  if (index >= info.Length() || info[index]->IsUndefined() || !JxArgUint32(info, index, handle)) return nullptr;
  Jx_Window* window = Jx_Window::WindowHandleMap().FromHandle(handle);
  return window ? window->m_hWnd : nullptr;
}

// A text argument that is read only when given (and, with `skipUndefined`,
// not undefined); otherwise the null text.
Jx_XString OptionalText(const Jx_NativeCall& info, int index, bool skipUndefined) {
  Jx_XString text;
  // Without `skipUndefined`, an undefined argument that was passed is still read as text by
  // JxArgText.
  if (index < info.Length() && !(skipUndefined && info[index]->IsUndefined())) JxArgText(info, index, text);
  return text;
}

v8::Local<v8::String> V8(v8::Isolate* isolate, const char16_t* text) { return Jx_XString(text).ToV8String(isolate); }

// An entry of a transfer's list: its UTF-8 text and the separator. False
// for a text that holds the separator itself, which would split it.
bool AppendEntry(std::string& list, const Jx_XString& text) {
  const std::string utf8 = text.ToUtf8();
  // The test comes before the list is touched, so a refused text leaves the list as it was. Two
  // accepted texts "a" and "b" give "a", separator, "b", separator.
  if (utf8.find(kSeparator) != std::string::npos) return false;
  list += utf8;
  list += kSeparator;
  return true;
}

// Zero means that no transfer was started and becomes null. Other IDs pass through uint32_t, so
// script never sees a negative number: -1 would arrive as 4294967295.
void ReturnId(const Jx_NativeCall& info, intptr_t id) {
  if (id != 0)
    info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), static_cast<double>(static_cast<uint32_t>(id))));
  else
    info.GetReturnValue().SetNull();
}

// Wraps the object with its receiver and callbacks, null when it cannot be
// made.
void ReturnWrapped(const Jx_NativeCall& info, Jx_DeviceServiceObject* object, v8::Local<v8::Value> receiver,
                   v8::Local<v8::Value> success) {
  // Null is set first and replaced only when a wrapper was really made, so each early way out
  // already has its answer. Note the order of the parameters: receiver first, then the callback,
  // while the create functions take them from script in differing orders.
  info.GetReturnValue().SetNull();
  if (!object) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Object> wrapper = Jx_DeviceServiceObject::Wrap(isolate, object, receiver, success, v8::Undefined(isolate));
  if (!wrapper.IsEmpty()) info.GetReturnValue().Set(wrapper);
}

// The file and ID lists of a submit with a file-list argument: an array of
// arrays whose elements are an ID text followed by its path, or an object
// with "id" and "fullpath". Other elements are skipped.
bool CollectListed(const Jx_NativeCall& info, v8::Local<v8::Value> value, Jx_FileUpload* upload, std::string& files,
                   std::string& ids) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // A value that is not an array is no error: both lists stay empty, and the submit then goes
  // ahead only if it has a command.
  if (!value->IsArray()) return true;
  v8::Local<v8::Array> outer = value.As<v8::Array>();
  for (uint32_t i = 0; i < outer->Length(); ++i) {
    v8::Local<v8::Value> innerValue;
    if (!outer->Get(context, i).ToLocal(&innerValue) || !innerValue->IsArray()) continue;
    v8::Local<v8::Array> inner = innerValue.As<v8::Array>();
    for (uint32_t j = 0; j < inner->Length(); ++j) {
      v8::Local<v8::Value> element;
      if (!inner->Get(context, j).ToLocal(&element)) continue;
      Jx_XString id, path;
      bool hasPath = false;
      if (element->IsString()) {
        id.Set(element);
        v8::Local<v8::Value> next;
        // The element after an ID text is consumed here by ++j, even when it turns out not to be
        // text. So ["f1", "/a/x", "f2", "/a/y"] gives two pairs, while in ["f1", 5, "f2", "/a/y"]
        // the ID "f1" stays without a path and "f2" is still read as an ID.
        if (j + 1 < inner->Length() && inner->Get(context, ++j).ToLocal(&next) && next->IsString()) {
          path.Set(next);
          hasPath = true;
        }
      } else if (element->IsObject()) {
        v8::Local<v8::Object> object = element.As<v8::Object>();
        v8::Local<v8::Value> idValue, pathValue;
        if (object->Get(context, V8(isolate, u"id")).ToLocal(&idValue)) id.Set(idValue);
        // The two properties are read independently, so an object without a usable "fullpath" can
        // still contribute its ID.
        if (object->Get(context, V8(isolate, u"fullpath")).ToLocal(&pathValue)) hasPath = path.Set(pathValue) != 0;
      } else {
        continue;
      }
      // IDs and paths go into separate lists, and an entry that lacks one of them adds only the
      // other. The lists can therefore differ in length. A refused entry ends the whole submit,
      // not just that file.
      if (!id.IsEmpty() && !AppendEntry(ids, id)) return false;
      if (hasPath && !path.IsEmpty()) {
        // Script names the file: it goes only under the file access rules,
        // unless the user chose it.
        if (!upload->MayUpload(path) || !AppendEntry(files, path)) return false;
      }
    }
  }
  return true;
}

}  // namespace

void JxCreateFileUploadHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  Jx_XString name;
  JxArgText(info, 0, name);
  auto* upload = new Jx_FileUpload(name);
  if (upload) {
    upload->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
    upload->SetOwnerWnd(OwnerOf(info, 3));
  }
  // Script passes the name, the callback, the receiver and the owner window in that order, so the
  // last two arguments here are swapped against their positions. V8 gives undefined for arguments
  // that were left out.
  ReturnWrapped(info, upload, info[2], info[1]);
}

void JxDestroyFileUploadHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  // The wrapper reaches nothing from now on; the object goes with its last
  // holder.
  if (Find<Jx_DeviceServiceObject>(info, 0)) Jx_DeviceServiceObject::DetachWrapper(info[0]);
}

void JxAppendFileUploadItem(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileUpload* upload = Find<Jx_FileUpload>(info, 4);
  Jx_XString name;
  if (!upload || !JxArgText(info, 1, name)) return;
  // The counted pointer shares the item with the upload's list, so the item lives on when this
  // function ends. Names are not checked for duplicates; removal by name acts on the first match.
  Jx_ObjectPtrT<Jx_FileUploadItem> item(new Jx_FileUploadItem(name));
  if (item) upload->Items().push_back(item);
}

void JxRemoveFileUploadItem(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileUpload* upload = Find<Jx_FileUpload>(info, 2);
  Jx_XString name;
  if (!upload || !JxArgText(info, 1, name)) return;
  auto& items = upload->Items();
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (!*it || (*it)->GetName() != name) continue;
    // With exactly four arguments and an index of 0 or more, only one file leaves the item and the
    // item itself stays. For an item with three files, index 1 removes the second file, index 5
    // changes nothing, and -1 falls through to remove the whole item.
    if (info.Length() == 4 && !Absent(info[3])) {
      int32_t index = 0;
      JxArgInt32(info, 3, index);
      if (index >= 0) {
        auto& files = (*it)->m_Files;
        if (index < static_cast<int32_t>(files.size())) files.erase(files.begin() + index);
        return;
      }
    }
    // Erasing invalidates the iterator, so the loop has to end here. A second item of the same
    // name is kept.
    items.erase(it);
    return;
  }
}

void JxFindclickFileUploadHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  Jx_FileUpload* upload = Find<Jx_FileUpload>(info, 2);
  Jx_XString name;
  if (!upload || !JxArgText(info, 1, name)) return;
  Jx_FileUploadItem* item = upload->FindItem(name);
  if (!item) return;
  // Keeps the item alive while the user chooses and while its files are read below, even if it is
  // taken out of the upload meanwhile.
  Jx_ObjectPtrT<Jx_FileUploadItem> hold(item);
  const int several = JxArgBool(info, 3) ? 1 : 0;
  const Jx_XString filter = info.Length() > 5 ? OptionalText(info, 5, false) : Jx_XString();
  int32_t filterIndex = 0;
  if (info.Length() >= 7) JxArgInt32(info, 6, filterIndex);
  // A result other than 0 leaves the answer null, which lets script tell it from a choice.
  if (upload->FindClick(item, several, filter, filterIndex) != 0) return;

  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The answer describes all files the item holds after the choice. Both arrays are made with this
  // length and filled by the same index, so entry i of one belongs to entry i of the other.
  const int count = static_cast<int>(item->m_Files.size());
  v8::Local<v8::Array> list = v8::Array::New(isolate, count);
  v8::Local<v8::Array> names = v8::Array::New(isolate, count);
  Jx_XString joined;
  for (int i = 0; i < count; ++i) {
    Jx_VirtualFile* file = item->m_Files[static_cast<size_t>(i)].Get();
    Jx_XString fileName, full, path;
    file->GetFileName(fileName);
    file->GetFullPath(full);
    file->GetPath(path);
    // The comma goes before every path but the first, so two files give "/a/x.txt,/a/y.txt" with
    // none at the end.
    if (i > 0) joined.Append(u",");
    joined.Append(full);
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    // In V8 a Set that yields nothing has an exception pending. Returning at once lets it reach
    // script, and the answer remains null instead of a half-filled object.
    if (entry->Set(context, V8(isolate, u"name"), fileName.ToV8String(isolate)).IsNothing() ||
        entry->Set(context, V8(isolate, u"fullpath"), full.ToV8String(isolate)).IsNothing() ||
        entry->Set(context, V8(isolate, u"path"), path.ToV8String(isolate)).IsNothing() ||
        list->Set(context, static_cast<uint32_t>(i), entry).IsNothing() ||
        names->Set(context, static_cast<uint32_t>(i), fileName.ToV8String(isolate)).IsNothing())
      return;
  }
  // Script receives the joined full paths as "itemvalue", one object per file as "filelist", and
  // the bare names as "newvalue".
  v8::Local<v8::Object> choice = v8::Object::New(isolate);
  if (choice->Set(context, V8(isolate, u"itemvalue"), joined.ToV8String(isolate)).IsNothing() ||
      choice->Set(context, V8(isolate, u"filelist"), list).IsNothing() ||
      choice->Set(context, V8(isolate, u"newvalue"), names).IsNothing())
    return;
  info.GetReturnValue().Set(choice);
}

void JxSubmitFileUploadHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  Jx_FileUpload* upload = Find<Jx_FileUpload>(info, 2);
  Jx_XString url;
  if (!upload || !JxArgText(info, 1, url)) return;
  Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  const int argc = info.Length();
  std::string files, ids;
  // With fewer than seven arguments the files come from the upload's own items, and those without
  // a stored path are skipped. With seven or more, the list in argument 6 is used instead and the
  // items are ignored.
  if (argc < 7) {
    for (const auto& item : upload->Items())
      for (const auto& file : item->m_Files)
        if (!file->GetStoredPath().IsEmpty() && !AppendEntry(files, file->GetStoredPath())) return;
  } else if (!CollectListed(info, info[6], upload, files, ids)) {
    return;
  }
  Jx_Buffer extra;
  bool hasCommand = false;
  if (argc >= 4 && !Absent(info[3])) {
    Jx_XString command;
    JxArgText(info, 3, command);
    // The marker follows the files already gathered, and the command text itself travels
    // separately as UTF-8 in `extra`. The marker also makes the list non-empty, so a command
    // without any file passes the test below.
    AppendEntry(files, Jx_XString(kCommandMarker));
    const std::string utf8 = command.ToUtf8();
    extra = Jx_Buffer(utf8.data(), static_cast<int>(utf8.size()));
    hasCommand = true;
  }
  // This test has to come after the command is handled: a submit with neither files nor a command
  // is not sent and answers null.
  if (!host || files.empty()) return;
  const Jx_XString headerLines = argc > 5 ? OptionalText(info, 5, false) : Jx_XString();
  const Jx_XString additional = argc > 7 ? OptionalText(info, 7, false) : Jx_XString();
  v8::Local<v8::Value> receiver, function;
  // The receiver and function are those given when the upload was created, so the submit itself
  // takes no callbacks.
  upload->GetCallbacks(isolate, &receiver, &function);
  // The buffers are built with explicit lengths, which include the separator that ends the last
  // entry.
  const Jx_Buffer fileList(files.data(), static_cast<int>(files.size()));
  const Jx_Buffer idList(ids.data(), static_cast<int>(ids.size()));
  // An empty command still counts as one: `extra` is then passed with no bytes, while a null
  // pointer means that no command was given.
  ReturnId(info, host->LoadFileUpDownload(url, 0, 1, Jx_XString(), fileList, JX_REQTYPE_UPLOAD_MULTIPART, receiver,
                                          function, hasCommand ? &extra : nullptr, &headerLines, &additional,
                                          &idList));
}

void JxCreateFileDownloadHandle(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  auto* download = new Jx_FileDownload();
  if (download) {
    download->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
    download->SetOwnerWnd(OwnerOf(info, 2));
  }
  // A download has no name argument, so the callback, receiver and owner window sit at positions
  // 0, 1 and 2, one place earlier than for an upload.
  ReturnWrapped(info, download, info[1], info[0]);
}

// The upload version looks the object up by the base class that downloads share, so it detaches a
// download's wrapper just as well.
void JxDestroyFileDownloadHandle(const Jx_NativeCall& info) { JxDestroyFileUploadHandle(info); }

void JxDownloadFileDownloadHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().SetNull();
  Jx_FileDownload* download = Find<Jx_FileDownload>(info, 1);
  Jx_XString url;
  if (!download || !JxArgText(info, 0, url)) return;
  Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  if (!host) return;
  // The optional arguments from 2 to 7 treat undefined like a missing argument and pass on the
  // null text, so script can skip one and still give a later one.
  const Jx_XString fileName = OptionalText(info, 2, true);
  const Jx_XString targetPath = OptionalText(info, 3, true);
  // Header lines are sent as they stand: an undefined argument is none,
  // not a header line "undefined".
  const Jx_XString headerLines = OptionalText(info, 4, true);
  const Jx_XString additional = OptionalText(info, 5, true);
  const Jx_XString spare = OptionalText(info, 6, true);
  Jx_XString startFolder = OptionalText(info, 7, true);
  const Jx_XString filter = OptionalText(info, 8, false);
  int32_t filterIndex = 0;
  if (info.Length() >= 10) JxArgInt32(info, 9, filterIndex);
  const Jx_XString mode = OptionalText(info, 10, false);
  // Holds a reference of its own during the call, so the download stays alive even if its wrapper
  // is detached before Download returns.
  Jx_ObjectPtrT<Jx_FileDownload> hold(download);
  ReturnId(info, download->Download(host, url, fileName, targetPath, &headerLines, &additional, &spare, &startFolder,
                                    filter, filterIndex, mode));
}

void JxCreateFileDialogObject(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  auto* dialog = new Jx_FileDialog();
  if (dialog) {
    dialog->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  }
  // The receiver comes first here and the callback second, the reverse of the upload and download
  // functions.
  ReturnWrapped(info, dialog, info[0], info[1]);
}

void JxSetFileDialogHandleDefaultExtension(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileDialog* dialog = Find<Jx_FileDialog>(info, 0);
  if (dialog) dialog->SetDefaultExtension(JxArgBool(info, 1) ? 1 : 0);
  // The answer tells only whether the first argument was a file dialog. The filter and index
  // setters below answer true as well when their value could not be read and the dialog was left
  // unchanged.
  info.GetReturnValue().Set(dialog != nullptr);
}

void JxSetFileDialogHandleFilter(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileDialog* dialog = Find<Jx_FileDialog>(info, 0);
  Jx_XString filter;
  if (dialog && JxArgText(info, 1, filter)) dialog->SetFilter(filter);
  info.GetReturnValue().Set(dialog != nullptr);
}

void JxSetFileDialogHandleFilterIndex(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileDialog* dialog = Find<Jx_FileDialog>(info, 0);
  int32_t index = 0;
  // The index is passed on as given, with no range check at this point.
  if (dialog && JxArgInt32(info, 1, index)) dialog->SetFilterIndex(index);
  info.GetReturnValue().Set(dialog != nullptr);
}

void JxSetFileDialogHandleAsync(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  Jx_FileDialog* dialog = Find<Jx_FileDialog>(info, 0);
  // This flag is kept by the dialog and does not change where JxOpenFileDialogHandle runs it.
  if (dialog) dialog->set_async(JxArgBool(info, 1) ? 1 : 0);
  info.GetReturnValue().Set(dialog != nullptr);
}

void JxOpenFileDialogHandle(const Jx_NativeCall& info) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  Jx_FileDialog* dialog = Find<Jx_FileDialog>(info, 0);
  Jx_Window* window =
      Jx_DeviceServiceObject::PlatformWindowOf(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  // Both are needed: the dialog receives the outcome, and the command is built on the platform
  // window. Without either, the answer stays false and nothing is queued.
  if (!dialog || !window) return;
  auto* command = new Jx_DCMD_FileDialog_Open(window, dialog);
  if (!command) return;
  // The owner may be null, for instance when the handle is missing or belongs to no window; the
  // dialog is queued all the same.
  command->m_hOwner = OwnerOf(info, 1);
  JxArgText(info, 2, command->m_strTitle);
  int32_t number = 0;
  JxArgInt32(info, 3, number);
  command->m_nKind = number;
  // A folder or file name that was not passed becomes an empty text here, not the null text that
  // OptionalText would give.
  command->m_strInitialFolder = info.Length() > 4 ? OptionalText(info, 4, false) : Jx_XString(u"");
  command->m_strFileName = info.Length() > 5 ? OptionalText(info, 5, false) : Jx_XString(u"");
  // Width and height are stored only when they were given and could be read; otherwise the command
  // keeps its own starting values.
  if (info.Length() > 6 && JxArgInt32(info, 6, number)) command->m_nWidth = number;
  if (info.Length() > 7 && JxArgInt32(info, 7, number)) command->m_nHeight = number;
  // The result kind starts at -1 and is set before the request, because the worker may use the
  // command as soon as it is queued.
  command->m_Result.nKind = -1;
  // Always on the device worker: the dialog must not hold the script
  // thread, whatever the dialog's async flag says.
  Jx_DeviceServices::RequestDeviceCommand(command, 0);
  // True means that the command was handed over, not that the user chose a file.
  info.GetReturnValue().Set(true);
}
